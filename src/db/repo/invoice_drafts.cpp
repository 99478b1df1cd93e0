/*
 * Runs one SELECT per call, keyed by an invoice id, a line id or a service name, and returns the
 * bare values. The two list reads share one helper and give an empty vector when nothing matches.
 * The single reads give an empty optional, except points and coupon code, which turn absence into
 * 0 and an empty string; a caller cannot tell an unknown invoice from one without points or a
 * coupon there.
 */
#include "db/repo/invoice_drafts.h"

namespace qalix::db::invoice_drafts {

namespace {

// The statement must take its only key as ?1 and have its text in the first column. Rows keep the
// order of the statement's own ORDER BY.
Result<std::vector<std::string>> texts_of(Connection& conn, std::string_view sql, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(sql));
  st.bind(1, id);
  std::vector<std::string> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.text_at(0)));
  return out;
}

}  // namespace

Result<std::optional<std::int64_t>> free_service_by_name(Connection& conn, std::string_view name) {
  // With id 3 inactive and id 8 active under one name, 8 wins; 3 is returned only when no active
  // row has the name.
  return conn.query_int("SELECT id FROM free_services WHERE name = ?1 ORDER BY is_active DESC, id LIMIT 1", name);
}

Result<std::vector<std::string>> line_serials(Connection& conn, std::int64_t invoice_item_id) {
  // The inner join drops lots that carry no serial, so a line sold only from batches gives an
  // empty list.
  return texts_of(conn,
                  "SELECT s.serial FROM invoice_item_lots l JOIN serials s ON s.id = l.serial_id "
                  "WHERE l.invoice_item_id = ?1 ORDER BY l.id",
                  invoice_item_id);
}

Result<std::vector<std::string>> line_tyre_positions(Connection& conn, std::int64_t invoice_item_id) {
  return texts_of(conn, "SELECT position FROM vehicle_tyres_fitted WHERE invoice_item_id = ?1 ORDER BY id",
                  invoice_item_id);
}

Result<std::optional<std::int64_t>> line_membership(Connection& conn, std::int64_t invoice_item_id) {
  // A use stamped with reversed_at no longer ties the line to its membership.
  return conn.query_int(
      "SELECT membership_id FROM membership_usage WHERE invoice_item_id = ?1 AND reversed_at IS NULL LIMIT 1",
      invoice_item_id);
}

Result<std::optional<Collection>> invoice_collection(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT amount_paisa, payment_type_id FROM customer_payments WHERE invoice_id = ?1 AND deleted_at IS NULL "
      "LIMIT 1"));
  st.bind(1, invoice_id);
  if (!QX_TRY(st.step())) return std::optional<Collection>{};
  return std::optional<Collection>{Collection{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1))}};
}

Result<std::optional<std::int64_t>> invoice_job_card(Connection& conn, std::int64_t invoice_id) {
  return conn.query_int("SELECT id FROM job_cards WHERE invoice_id = ?1", invoice_id);
}

Result<std::int64_t> invoice_points_redeemed(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int("SELECT loyalty_points_redeemed FROM invoices WHERE id = ?1", invoice_id));
  return v.value_or(0);
}

Result<std::string> invoice_coupon_code(Connection& conn, std::int64_t invoice_id) {
  auto code = QX_TRY(conn.query_text(
      "SELECT c.code FROM invoices i JOIN coupons c ON c.id = i.coupon_id WHERE i.id = ?1", invoice_id));
  return code.value_or(std::string());
}

}  // namespace qalix::db::invoice_drafts
