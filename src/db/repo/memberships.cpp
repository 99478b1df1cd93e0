#include "db/repo/memberships.h"

#include "core/ulid.h"

namespace qalix::db::memberships {

Status recount_membership_usage(Connection& conn, std::int64_t membership_id, std::string_view at) {
  return conn.execute(
      "UPDATE memberships SET washes_used = (SELECT COALESCE(SUM(count), 0) FROM membership_usage "
      "WHERE membership_id = ?1 AND reversed_at IS NULL), "
      "status = CASE WHEN status IN ('cancelled', 'expired') THEN status "
      "WHEN kind = 'count' AND (SELECT COALESCE(SUM(count), 0) FROM membership_usage WHERE membership_id = ?1 "
      "AND reversed_at IS NULL) >= COALESCE(washes_total, 0) THEN 'used_up' ELSE 'active' END, "
      "updated_at = ?2 WHERE id = ?1",
      membership_id, at);
}

Result<MembershipPlan> load_membership_plan(Connection& conn, std::int64_t product_id) {
  auto st = QX_TRY(conn.query_row(
      "SELECT membership_kind, membership_washes, membership_days FROM products WHERE id = ?1", product_id));
  return MembershipPlan{QX_TRY(st.opt_text_at(0)), QX_TRY(st.opt_int_at(1)), QX_TRY(st.opt_int_at(2))};
}

Status insert_membership(Connection& conn, const NewMembership& m, std::string_view at) {
  return conn.execute(
      "INSERT INTO memberships (uuid, customer_id, vehicle_id, plan_product_id, kind, washes_total, starts_on, "
      "ends_on, invoice_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
      new_ulid(), m.customer_id, m.vehicle_id, m.plan_product_id, m.kind, m.washes_total, m.starts_on, m.ends_on,
      m.invoice_id, at);
}

Status insert_membership_usage(Connection& conn, std::int64_t membership_id, std::int64_t invoice_id,
                               std::int64_t invoice_item_id, std::string_view used_on, std::int64_t count) {
  return conn.execute(
      "INSERT INTO membership_usage (membership_id, invoice_id, invoice_item_id, used_on, count) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      membership_id, invoice_id, invoice_item_id, used_on, count);
}

}  // namespace qalix::db::memberships
