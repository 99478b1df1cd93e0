/*
 * Answers the counter's questions about past visits with four independent read-only queries. The
 * two single-value lookups return an empty optional when nothing matches, and the two list loaders
 * return an empty vector, so "nothing found" is never reported as an error.
 */
#include "db/repo/visits.h"

namespace qalix::db::visits {

Result<std::optional<std::int64_t>> find_last_invoice_id(Connection& conn, std::optional<std::int64_t> vehicle_id,
                                                         std::optional<std::int64_t> customer_id) {
  // A given vehicle decides alone: if it has no live invoice the result is none, even when the
  // customer has some.
  if (vehicle_id)
    return conn.query_int(
        "SELECT id FROM invoices WHERE vehicle_id = ?1 AND deleted_at IS NULL ORDER BY seq DESC LIMIT 1",
        *vehicle_id);
  if (customer_id)
    return conn.query_int(
        "SELECT id FROM invoices WHERE customer_id = ?1 AND deleted_at IS NULL ORDER BY seq DESC LIMIT 1",
        *customer_id);
  return std::optional<std::int64_t>{};
}

// Both joins are inner, so a vehicle whose last_oil_variant_id is NULL produces no row.
Result<std::optional<std::string>> last_oil_name(Connection& conn, std::int64_t vehicle_id) {
  return conn.query_text(
      "SELECT p.name FROM vehicles ve JOIN product_variants pv ON pv.id = ve.last_oil_variant_id JOIN products p ON "
      "p.id = pv.product_id WHERE ve.id = ?1",
      vehicle_id);
}

Result<std::vector<MembershipRow>> load_active_memberships(Connection& conn,
                                                                           std::int64_t customer_id,
                                                                           std::string_view today) {
  // The CASE has no ELSE, so washesLeft stays empty for other kinds; a count plan with 10 washes
  // and 3 used gives 7. Dates compare as text, which works because YYYY-MM-DD sorts by date, and a
  // membership ending today still counts. The LEFT JOIN keeps memberships tied to no vehicle.
  auto st = QX_TRY(conn.prepare(
      "SELECT m.id, p.name, m.kind, CASE WHEN m.kind = 'count' THEN COALESCE(m.washes_total, 0) - m.washes_used END,"
      " m.ends_on, v.reg_no\n"
      "FROM memberships m JOIN products p ON p.id = m.plan_product_id LEFT JOIN vehicles v ON v.id = m.vehicle_id\n"
      "WHERE m.customer_id = ?1 AND m.status = 'active' AND (m.ends_on IS NULL OR m.ends_on >= ?2) ORDER BY m.id"));
  st.bind(1, customer_id).bind(2, today);
  std::vector<MembershipRow> out;
  while (QX_TRY(st.step())) {
    MembershipRow m;
    m.id = QX_TRY(st.int_at(0));
    m.plan = QX_TRY(st.text_at(1));
    m.kind = QX_TRY(st.text_at(2));
    m.washesLeft = QX_TRY(st.opt_int_at(3));
    m.endsOn = QX_TRY(st.opt_text_at(4));
    m.regNo = QX_TRY(st.opt_text_at(5));
    out.push_back(std::move(m));
  }
  return out;
}

Result<std::vector<FittedTyre>> load_fitted_tyres(Connection& conn, std::int64_t vehicle_id) {
  // The LEFT JOINs keep a tyre whose variant or product is not found, with an empty name.
  // Positions outside the six listed share rank 7, so their order among themselves is not fixed.
  auto st = QX_TRY(conn.prepare(
      "SELECT f.position, COALESCE(p.name, ''), f.fitted_on, f.odometer_km FROM vehicle_tyres_fitted f\n"
      "LEFT JOIN product_variants v ON v.id = f.variant_id LEFT JOIN products p ON p.id = v.product_id\n"
      "WHERE f.vehicle_id = ?1 AND f.removed_on IS NULL\n"
      "ORDER BY CASE f.position WHEN 'FL' THEN 1 WHEN 'FR' THEN 2 WHEN 'RL' THEN 3 WHEN 'RR' THEN 4 WHEN 'F' THEN 5 "
      "WHEN 'R' THEN 6 ELSE 7 END"));
  st.bind(1, vehicle_id);
  std::vector<FittedTyre> out;
  while (QX_TRY(st.step())) {
    FittedTyre t;
    t.position = QX_TRY(st.text_at(0));
    t.name = QX_TRY(st.text_at(1));
    t.fittedOn = QX_TRY(st.text_at(2));
    t.odometerKm = QX_TRY(st.opt_int_at(3));
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace qalix::db::visits
