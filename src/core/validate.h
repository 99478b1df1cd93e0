// Shared input checks with fixed message keys. Texts are trimmed of Unicode
// white space at both ends and counted in Unicode scalar values (never
// bytes); the validators return the trimmed copy, which the command stores.
// Every validator refuses, with its own key, a text holding a control
// character other than tab and the line breaks (text::has_refused_control):
// a NUL or an escape code never reaches a stored row, an export or a print.
// A text a command stores goes through one of them.
// The checks that read the database (the closed-day guard, the soft delete)
// are services::guards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix {

// The trimmed text (may be empty), or Validation "errors.tooLong" when it has
// more than `max_chars` characters or holds a refused control character.
Result<std::string> limit_text(std::string_view text, std::size_t max_chars);

// The trimmed text, or Validation `message_key` when it is empty or longer
// than `max_chars` characters or holds a refused control character. Most
// callers pass "errors.nameRequired".
Result<std::string> require_text(std::string_view text, std::size_t max_chars, std::string_view message_key);

// The trimmed reason, or Validation "errors.reasonRequired" unless it has 3
// to 200 characters and no refused control character.
Result<std::string> require_reason(std::string_view text);

// A business date read back from the database: the date, or Internal
// "bad date" when the stored text did not parse.
template <class D>
Result<D> require_stored_date(std::optional<D> parsed) {
  if (!parsed) return AppError::internal("bad date");
  return *parsed;
}

}  // namespace qalix
