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
  auto closed = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM day_closes WHERE business_date = ?1 AND status = 'closed')", business_date));
  if (closed && *closed != 0) return AppError::validation("errors.dayClosed");
  return {};
}

namespace {
const char* table_name(SoftDeleteTable t) {
  switch (t) {
    case SoftDeleteTable::suppliers: return "suppliers";
    case SoftDeleteTable::vehicles: return "vehicles";
    case SoftDeleteTable::customers: return "customers";
    case SoftDeleteTable::products: return "products";
    case SoftDeleteTable::brands: return "brands";
    case SoftDeleteTable::categories: return "categories";
  }
  return "";
}
}  // namespace

Status soft_delete_row(db::Connection& conn, SoftDeleteTable table, std::int64_t id, std::string_view at,
                       std::int64_t user_id, std::string_view reason) {
  const std::string sql = std::string("UPDATE ") + table_name(table) +
                          " SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 WHERE id = ?1 AND deleted_at IS NULL";
  QX_CHECK(conn.execute(sql, id, at, user_id, reason));
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

}  // namespace qalix
