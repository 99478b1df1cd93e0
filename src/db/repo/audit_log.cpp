#include "db/repo/audit_log.h"

namespace qalix::db::audit_log {

Result<std::optional<std::string>> last_audit_hash(Connection& conn) {
  return conn.query_text("SELECT hash FROM audit_log ORDER BY id DESC LIMIT 1");
}

Status insert_audit_row(Connection& conn, const NewAuditRow& row) {
  return conn.execute(
      "INSERT INTO audit_log (at, user_id, action, entity, entity_id, before_json, after_json, reason, prev_hash, "
      "hash) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      row.at, row.user_id, row.action, row.entity, row.entity_id, row.before_json, row.after_json, row.reason,
      row.prev_hash, row.hash);
}

Status scan_audit_log(Connection& conn, const std::function<bool(const AuditLogView&)>& visit) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, at, user_id, action, entity, entity_id, before_json, after_json, reason, prev_hash, hash\n"
      "FROM audit_log ORDER BY id"));
  // Read leniently: the chain's check hashes the text of what is stored and
  // judges each row itself (a changed row is a broken link), so no stored
  // cell may fail the read. Each column is read once per row, so its view
  // stays valid until the next step.
  auto col = [&](int c) { return st.lenient_text_at(c); };
  while (QX_TRY(st.step())) {
    AuditLogView v;
    v.id = QX_TRY(st.int_at(0));
    v.at = col(1).value_or(std::string_view());
    v.user_id = QX_TRY(st.opt_int_at(2));
    v.action = col(3).value_or(std::string_view());
    v.entity = col(4).value_or(std::string_view());
    v.entity_id = col(5);
    v.before_json = col(6);
    v.after_json = col(7);
    v.reason = col(8);
    v.prev_hash = col(9).value_or(std::string_view());
    v.hash = col(10).value_or(std::string_view());
    if (!visit(v)) break;
  }
  return {};
}

}  // namespace qalix::db::audit_log
