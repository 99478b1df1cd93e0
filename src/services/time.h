// The business date: the trading day a moment belongs to, in the shop's time
// zone with the day starting at business_day_start_hour (both read from the
// shop's settings); the pure date helpers of core/dates under the family's name.
#pragma once

#include <date/date.h>

#include <string>

#include "core/dates.h"
#include "core/error.h"
#include "core/time.h"
#include "db/connection.h"

namespace qalix::services::time {

using dates::business_date_at;
using dates::business_day_start;
using dates::find_time_zone;
using dates::format_date;
using dates::parse_date;

// business_date_at with the shop's timezone and business_day_start_hour. The
// caller holds the database lock.
Result<date::year_month_day> compute_business_date(db::Connection& conn, TimePoint moment);

// compute_business_date as "YYYY-MM-DD": today's trading day as the rows
// store it. The caller holds the database lock.
Result<std::string> business_date_text(db::Connection& conn, TimePoint moment);

// The instant today's trading day began (business_day_start of
// compute_business_date), as stored stamps are written (format_instant). The
// caller holds the database lock.
Result<std::string> business_day_start_text(db::Connection& conn, TimePoint moment);

}  // namespace qalix::services::time
