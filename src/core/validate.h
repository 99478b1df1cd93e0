// Shared input checks with fixed message keys, the closed-day guard and the
// soft delete. Texts are trimmed of Unicode white space at both ends and
// counted in Unicode scalar values (never bytes); the validators return the
// trimmed copy, which the command stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"
#include "db/repo/records.h"

namespace qalix {

// The trimmed text (may be empty), or Validation "errors.tooLong" when it has
// more than `max_chars` characters.
Result<std::string> limit_text(std::string_view text, std::size_t max_chars);

// The trimmed text, or Validation `message_key` when it is empty or longer
// than `max_chars` characters. Most callers pass "errors.nameRequired".
Result<std::string> require_text(std::string_view text, std::size_t max_chars, std::string_view message_key);

// The trimmed reason, or Validation "errors.reasonRequired" unless it has 3
// to 200 characters.
Result<std::string> require_reason(std::string_view text);

// A business date read back from the database: the date, or Internal
// "bad date" when the stored text did not parse.
template <class D>
Result<D> require_stored_date(std::optional<D> parsed) {
  if (!parsed) return AppError::internal("bad date");
  return *parsed;
}

// Success, or Validation "errors.dayClosed" when `business_date`
// ("YYYY-MM-DD") has a day_closes row with status 'closed'. Runs inside the
// caller's write transaction.
Status require_open_day(db::Connection& conn, std::string_view business_date);

// The tables whose rows are soft-deleted (see db/repo/records.h).
using db::records::SoftDeleteTable;

// Stamps deleted_at / deleted_by / delete_reason on the live row `id`;
// NotFound when no live row has that id (already deleted or missing). The
// caller has validated the reason and writes its own audit entry.
Status soft_delete_row(db::Connection& conn, SoftDeleteTable table, std::int64_t id, std::string_view at,
                       std::int64_t user_id, std::string_view reason);

}  // namespace qalix
