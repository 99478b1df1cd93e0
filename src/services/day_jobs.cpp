/*
 * Chains the daily upkeep so that the first step to fail returns at once and skips the rest, with
 * one instant giving both the business date and the stamp passed to the jobs.
 */
#include "services/day_jobs.h"

#include "services/clock_guard.h"
#include "services/due.h"
#include "services/loyalty.h"
#include "services/expenses.h"
#include "services/time.h"

namespace qalix::services::day_jobs {

Status run_retail_day_jobs(db::Connection& conn, std::string_view business_date, std::string_view at) {
  (void)QX_TRY(loyalty::expire_loyalty_points(conn, business_date, at));
  // No customer means the whole-shop rebuild, made without asking first whether anything changed.
  return due::refresh_reminder_schedule(conn, std::nullopt, at);
}

Status run_day_catch_up(db::Connection& conn, TimePoint t) {
  const std::string at = format_instant(t);
  QX_CHECK(clock_guard::require_clock_ok(conn, t));
  const auto today = QX_TRY(time::compute_business_date(conn, t));
  (void)QX_TRY(expenses::generate_recurring_expenses(conn, today, at));
  return run_retail_day_jobs(conn, time::format_date(today), at);
}

}  // namespace qalix::services::day_jobs
