// Statements shared by several record families: the soft delete of a row
// and whether a business day is closed.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::records {

// The tables whose rows are soft-deleted. Only these names reach the SQL.
enum class SoftDeleteTable { suppliers, vehicles, customers, products, brands, categories };

// Stamps deleted_at / deleted_by / delete_reason on the live row `id`;
// false when no live row has that id (already deleted or missing).
Result<bool> mark_row_deleted(Connection& conn, SoftDeleteTable table, std::int64_t id, std::string_view at,
                              std::int64_t user_id, std::string_view reason);

// Whether the business day has been closed.
Result<bool> is_day_closed(Connection& conn, std::string_view business_date);

}  // namespace qalix::db::records
