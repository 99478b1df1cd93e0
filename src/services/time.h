// The business date: the trading day a moment belongs to, in the shop's time
// zone (IANA names through the system's time-zone database; an unknown name
// counts as UTC), with the day starting at business_day_start_hour.
#pragma once

#include <date/date.h>
#include <date/tz.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/time.h"
#include "db/connection.h"

namespace qalix::services::time {

// The zone of that exact (case-sensitive) IANA name, or nullptr.
const date::time_zone* find_time_zone(std::string_view name);

// The calendar date in `zone_name` (UTC when unknown) of `moment` minus
// `start_hour` hours (clamped to 0..23).
date::year_month_day business_date_at(TimePoint moment, std::string_view zone_name, std::int64_t start_hour);

// business_date_at with the shop's timezone and business_day_start_hour. The
// caller holds the database lock.
Result<date::year_month_day> compute_business_date(db::Connection& conn, TimePoint moment);

// compute_business_date as "YYYY-MM-DD": today's trading day as the rows
// store it. The caller holds the database lock.
Result<std::string> business_date_text(db::Connection& conn, TimePoint moment);

// "YYYY-MM-DD".
std::string format_date(date::year_month_day d);

// A strict "YYYY-MM-DD" text of a real calendar date, or none.
std::optional<date::year_month_day> parse_date(std::string_view text);

}  // namespace qalix::services::time
