/*
 * Writes membership rows and their usage rows, and derives each membership's washes_used and
 * status from the uses not reversed. A use is inserted first and recounted after, since the insert
 * leaves the membership row alone. Undoing a bill follows the same pattern: reverse its uses, then
 * recount the memberships that memberships_used_by_invoice lists. No function here opens a
 * transaction, so the caller's must span these steps.
 */
#include "db/repo/memberships.h"

#include "core/ulid.h"

namespace qalix::db::memberships {

// The sum is written out twice because SET expressions see the row as it was before the update, so
// the CASE cannot use the new washes_used. With washes_total 10 and live uses of 4 and 6, the row
// gets 10 and 'used_up'; after the 6 is reversed, a recount gives 4 and 'active'.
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

// The insert names neither status nor washes_used, so both come from the table's column defaults.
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

Result<std::vector<std::int64_t>> memberships_used_by_invoice(Connection& conn, std::int64_t invoice_id) {
  // DISTINCT gives one recount per membership even when several lines of the bill used it.
  // Reversed rows are listed too, so this works before or after the reversal.
  auto st = QX_TRY(conn.prepare("SELECT DISTINCT membership_id FROM membership_usage WHERE invoice_id = ?1"));
  st.bind(1, invoice_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

Status reverse_invoice_membership_uses(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute(
      "UPDATE membership_usage SET reversed_at = COALESCE(reversed_at, ?2), invoice_item_id = NULL "
      "WHERE invoice_id = ?1",
      invoice_id, at);
}

// The IS NULL test is needed because NULL <> ?1 is not true in SQL, and a use without a bill would
// otherwise go unnoticed.
Result<bool> membership_sold_is_used(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM membership_usage u JOIN memberships m ON m.id = u.membership_id "
      "WHERE m.invoice_id = ?1 AND u.reversed_at IS NULL AND (u.invoice_id IS NULL OR u.invoice_id <> ?1))",
      invoice_id));
  return v.value_or(0) != 0;
}

Status delete_sold_memberships(Connection& conn, std::int64_t invoice_id) {
  // Usage rows go first: the subquery finds them through the memberships that the next statement
  // deletes.
  QX_CHECK(conn.execute(
      "DELETE FROM membership_usage WHERE membership_id IN (SELECT id FROM memberships WHERE invoice_id = ?1)",
      invoice_id));
  return conn.execute("DELETE FROM memberships WHERE invoice_id = ?1", invoice_id);
}

}  // namespace qalix::db::memberships
