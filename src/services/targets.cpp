/*
 * Builds a year's table of staff sales targets against achieved sales, and stores one staff
 * member's twelve targets. A save passes the module check and the live-staff check before anything
 * is written, then writes the months, appends one audit entry and answers by reading the whole
 * table back on the same connection.
 */
#include "services/targets.h"

#include <utility>

#include "services/audit.h"
#include "services/modules.h"
#include "services/time.h"

namespace qalix::services::targets {

namespace {

// The first and last day of month m of year y as "YYYY-MM-DD"; a year the
// calendar cannot hold gives 1970-01-01 for both.
std::pair<std::string, std::string> month_range(std::int64_t y, int m) {
  // Tested on the 64-bit year before it is narrowed to int below: 4294969320 could otherwise wrap
  // round to 2024.
  if (y < 1 || y > 9998) return {"1970-01-01", "1970-01-01"};
  const date::year_month_day first{date::year{static_cast<int>(y)}, date::month{static_cast<unsigned>(m)},
                                   date::day{1}};
  // The calendar resolves the month's length, leap years included: m = 2 ends on 2024-02-29 but on
  // 2023-02-28.
  const date::year_month_day last{date::year_month_day_last{date::year{static_cast<int>(y)},
                                                            date::month_day_last{date::month{static_cast<unsigned>(m)}}}};
  return {time::format_date(first), time::format_date(last)};
}

}  // namespace

Result<std::vector<db::targets::TargetRow>> load_targets_table(db::Connection& conn, std::int64_t year) {
  std::vector<db::targets::TargetRow> out;
  for (const auto& s : QX_TRY(db::targets::list_target_staff(conn, year))) {
    db::targets::TargetRow row;
    row.staffId = s.id;
    row.staff = s.name;
    const auto targets = QX_TRY(db::targets::load_staff_targets(conn, s.id, year));
    row.targetsPaisa.assign(targets.begin(), targets.end());
    // One sales query per month, appended in order, so index 0 is January; a failed query abandons
    // the whole table.
    for (int m = 1; m <= 12; ++m) {
      const auto [from, to] = month_range(year, m);
      row.achievedPaisa.push_back(QX_TRY(db::targets::compute_achieved_sales(conn, s.id, from, to)));
    }
    out.push_back(std::move(row));
  }
  return out;
}

Result<std::vector<db::targets::TargetRow>> save_sales_targets(db::Connection& conn, const UserPublic& user,
                                                               std::int64_t staff_id, std::int32_t year,
                                                               const std::vector<SalesTarget>& targets_paisa,
                                                               std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::targets));
  if (!QX_TRY(db::targets::is_live_staff(conn, staff_id))) return AppError::validation("errors.staffGone");
  // Month m takes element m - 1 with no bounds check, so the vector must hold twelve. A failure
  // midway leaves the earlier months written until the caller's transaction rolls back.
  for (int m = 1; m <= 12; ++m)
    QX_CHECK(db::targets::save_month_target(conn, staff_id, year, m, targets_paisa[static_cast<std::size_t>(m - 1)], at));
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     audit::AuditEntry{"targets", "staff", staff_id, std::nullopt,
                                                       wire::json{{"targets", targets_paisa}, {"year", year}},
                                                       std::nullopt}));
  return load_targets_table(conn, year);
}

}  // namespace qalix::services::targets
