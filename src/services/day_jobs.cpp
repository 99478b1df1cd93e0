#include "services/day_jobs.h"

#include "services/clock_guard.h"
#include "services/due.h"
#include "services/loyalty.h"
#include "services/time.h"

namespace qalix::services::day_jobs {

Status run_retail_day_jobs(db::Connection& conn, std::string_view business_date, std::string_view at) {
  (void)QX_TRY(loyalty::expire_loyalty_points(conn, business_date, at));
  return due::refresh_reminder_schedule(conn, std::nullopt, at);
}

Status run_day_catch_up(db::Connection& conn, TimePoint t) {
  const std::string at = format_instant(t);
  QX_CHECK(clock_guard::require_clock_ok(conn, t));
  const std::string today = QX_TRY(time::business_date_text(conn, t));
  // The recurring expenses up to `today` belong here, before the retail jobs.
  return run_retail_day_jobs(conn, today, at);
}

}  // namespace qalix::services::day_jobs
