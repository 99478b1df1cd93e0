// Warranties of a sale: what one bill line gets when it is saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"

namespace qalix::services::warranty {

// For a product line of positive quantity whose product has warranty months:
// one "active" warranty per serial the line sold (in the order of its
// portions), or one without a serial, from `business_date` to the same day
// `warranty_months` later (the last day of a shorter month). Other lines get
// none. Runs inside the caller's transaction.
Status create_line_warranties(db::Connection& conn, std::int64_t invoice_item_id, std::int64_t product_id,
                              std::int64_t qty_milli, bool is_product_line, std::optional<std::int64_t> customer_id,
                              std::string_view business_date, std::string_view at);

// Sets the status ("active", "claimed" or "void", already checked) and note
// of warranty `id`, with its audit entry. Refusals: not found;
// "errors.warrantyUnitBack" for "active" or "claimed" when the goods are no
// longer with the customer (db::warranties::warranty_goods_are_back).
Status set_warranty_status(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view status,
                           std::string_view note, std::string_view at);

}  // namespace qalix::services::warranty
