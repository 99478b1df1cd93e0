/*
 * Derives the business date of a moment, and the instant that business day starts, from the time
 * zone and day-start hour in the settings, which are read again on each call.
 */
#include "services/time.h"

#include "db/repo/settings.h"

namespace qalix::services::time {

Result<date::year_month_day> compute_business_date(db::Connection& conn, TimePoint moment) {
  const auto zone = QX_TRY(db::settings::read_setting_text(conn, db::settings::TextSetting::timezone));
  const auto hour = QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::business_day_start_hour));
  return business_date_at(moment, zone, hour);
}

Result<std::string> business_date_text(db::Connection& conn, TimePoint moment) {
  return format_date(QX_TRY(compute_business_date(conn, moment)));
}

Result<std::string> business_day_start_text(db::Connection& conn, TimePoint moment) {
  const auto zone = QX_TRY(db::settings::read_setting_text(conn, db::settings::TextSetting::timezone));
  const auto hour = QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::business_day_start_hour));
  // The same zone and hour serve both steps, moment to date and date to start, so the two agree.
  return format_instant(business_day_start(business_date_at(moment, zone, hour), zone, hour));
}

}  // namespace qalix::services::time
