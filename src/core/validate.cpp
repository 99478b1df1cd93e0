#include "core/validate.h"

#include "core/text.h"

namespace qalix {

Result<std::string> limit_text(std::string_view input, std::size_t max_chars) {
  const auto t = text::trim(input);
  if (text::char_count(t) > max_chars) return AppError::validation("errors.tooLong");
  return std::string(t);
}

Result<std::string> require_text(std::string_view input, std::size_t max_chars, std::string_view message_key) {
  const auto t = text::trim(input);
  const auto n = text::char_count(t);
  if (n == 0 || n > max_chars) return AppError::validation(std::string(message_key));
  return std::string(t);
}

Result<std::string> require_reason(std::string_view input) {
  const auto t = text::trim(input);
  const auto n = text::char_count(t);
  if (n < 3 || n > 200) return AppError::validation("errors.reasonRequired");
  return std::string(t);
}

Status require_open_day(db::Connection& conn, std::string_view business_date) {
  if (QX_TRY(db::records::is_day_closed(conn, business_date))) return AppError::validation("errors.dayClosed");
  return {};
}

Status soft_delete_row(db::Connection& conn, SoftDeleteTable table, std::int64_t id, std::string_view at,
                       std::int64_t user_id, std::string_view reason) {
  if (!QX_TRY(db::records::mark_row_deleted(conn, table, id, at, user_id, reason)))
    return AppError(ErrorKind::NotFound);
  return {};
}

}  // namespace qalix
