/*
 * Trims a text, measures the trimmed view and hands back an owned copy or a validation error.
 * Because trimming comes first, surrounding white space never counts towards a limit.
 */
#include "core/validate.h"

#include "core/text.h"

namespace qalix {

Result<std::string> limit_text(std::string_view input, std::size_t max_chars) {
  const auto t = text::trim(input);
  if (text::char_count(t) > max_chars || text::has_refused_control(t)) return AppError::validation("errors.tooLong");
  return std::string(t);
}

Result<std::string> require_text(std::string_view input, std::size_t max_chars, std::string_view message_key) {
  const auto t = text::trim(input);
  const auto n = text::char_count(t);
  if (n == 0 || n > max_chars || text::has_refused_control(t)) return AppError::validation(std::string(message_key));
  return std::string(t);
}

Result<std::string> require_reason(std::string_view input) {
  const auto t = text::trim(input);
  const auto n = text::char_count(t);
  // Counted after the trim, so "  ab  " has 2 characters and is refused.
  if (n < 3 || n > 200 || text::has_refused_control(t)) return AppError::validation("errors.reasonRequired");
  return std::string(t);
}

}  // namespace qalix
