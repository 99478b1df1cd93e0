/*
 * Soft-deletes a row in one of a fixed set of tables and tells whether a business day is closed.
 */
#include "db/repo/records.h"

#include <string>

namespace qalix::db::records {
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

Result<bool> mark_row_deleted(Connection& conn, SoftDeleteTable table, std::int64_t id, std::string_view at,
                              std::int64_t user_id, std::string_view reason) {
  // The table name is joined into the text because SQLite cannot bind an identifier; the id and
  // the stamps are bound.
  const std::string sql =
      std::string("UPDATE ") + table_name(table) +
      " SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 WHERE id = ?1 AND deleted_at IS NULL";
  // A second deletion of the same row matches nothing, so the first time, user and reason stay as
  // they were.
  QX_CHECK(conn.execute(sql, id, at, user_id, reason));
  return conn.changes() != 0;
}

Result<bool> is_day_closed(Connection& conn, std::string_view business_date) {
  auto closed = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM day_closes WHERE business_date = ?1 AND status = 'closed')", business_date));
  return closed && *closed != 0;
}

}  // namespace qalix::db::records
