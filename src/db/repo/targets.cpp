/*
 * Keeps the sales targets in sales_targets, one row per staff member, year and month, and works
 * out the sales to hold against them. The targets are stored, but the achieved figure is summed
 * anew from invoices and returns on each call, so it follows later edits of those rows. A month
 * without a target has no row, and both the staff list and the twelve-month read rely on that.
 */
#include "db/repo/targets.h"

#include "core/ulid.h"

namespace qalix::db::targets {

// A target row in the year overrides both the active flag and the role, so someone who was
// deactivated or changed role still shows in the years they had a target. A deleted staff member
// is left out even then.
Result<std::vector<StaffName>> list_target_staff(Connection& conn, std::int64_t year) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, name FROM staff WHERE deleted_at IS NULL AND (is_active = 1 OR EXISTS (SELECT 1 FROM sales_targets t "
      "WHERE t.staff_id = staff.id AND t.year = ?1)) AND (role = 'sales_person' OR EXISTS (SELECT 1 FROM "
      "sales_targets t WHERE t.staff_id = staff.id AND t.year = ?1)) ORDER BY name"));
  st.bind(1, year);
  std::vector<StaffName> out;
  while (QX_TRY(st.step())) out.push_back(StaffName{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1))});
  return out;
}

Result<std::array<std::int64_t, 12>> load_staff_targets(Connection& conn, std::int64_t staff_id, std::int64_t year) {
  auto st = QX_TRY(conn.prepare("SELECT month, target_paisa FROM sales_targets WHERE staff_id = ?1 AND year = ?2"));
  st.bind_all(staff_id, year);
  std::array<std::int64_t, 12> out{};
  while (QX_TRY(st.step())) {
    const auto m = QX_TRY(st.int_at(0));
    // The month is checked before it becomes an index, since any other number would write outside
    // the array. Month 3 lands at index 2; months without a row keep the 0 from the initialiser.
    if (m >= 1 && m <= 12) out[static_cast<std::size_t>(m - 1)] = QX_TRY(st.int_at(1));
  }
  return out;
}

// Sales and returns are summed in separate subqueries, as one join would count a bill once per
// return. A return counts on its own business date but for the sales person of its bill: a March
// bill returned in April leaves March whole and lowers April, which can fall below 0.
Result<std::int64_t> compute_achieved_sales(Connection& conn, std::int64_t staff_id, std::string_view from,
                                            std::string_view to) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE((SELECT SUM(i.total_paisa) FROM invoices i JOIN invoice_staff st ON st.invoice_id = i.id "
      "AND st.role = 'sales_person' WHERE st.staff_id = ?1 AND i.deleted_at IS NULL AND i.business_date BETWEEN ?2 "
      "AND ?3), 0) - COALESCE((SELECT SUM(r.total_paisa) FROM returns r JOIN invoice_staff st ON st.invoice_id = "
      "r.invoice_id AND st.role = 'sales_person' WHERE st.staff_id = ?1 AND r.deleted_at IS NULL AND r.business_date "
      "BETWEEN ?2 AND ?3), 0)",
      staff_id, from, to));
  return v.value_or(0);
}

Result<bool> is_live_staff(Connection& conn, std::int64_t staff_id) {
  auto v =
      QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM staff WHERE id = ?1 AND deleted_at IS NULL)", staff_id));
  return v.value_or(0) != 0;
}

Status save_month_target(Connection& conn, std::int64_t staff_id, std::int64_t year, int month,
                         std::int64_t target_paisa, std::string_view at) {
  // A stored 0 would still be a row, and list_target_staff would go on listing the person for that
  // year because of it.
  if (target_paisa == 0)
    return conn.execute("DELETE FROM sales_targets WHERE staff_id = ?1 AND year = ?2 AND month = ?3", staff_id, year,
                        month);
  // The quarter comes from the month by integer division: month 5 gives 4 / 3 + 1 = 2, month 12
  // gives 11 / 3 + 1 = 4. The update branch leaves it alone, because the same month gives the same
  // quarter.
  return conn.execute(
      "INSERT INTO sales_targets (uuid, staff_id, year, month, quarter, target_paisa, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7) ON CONFLICT(staff_id, year, month) DO UPDATE SET "
      "target_paisa = excluded.target_paisa, updated_at = excluded.updated_at",
      new_ulid(), staff_id, year, month, (month - 1) / 3 + 1, target_paisa, at);
}

}  // namespace qalix::db::targets
