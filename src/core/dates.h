// Calendar dates and the trading day a moment belongs to, in a named time
// zone (IANA names through the system's time-zone database; an unknown name
// counts as UTC), with the day starting at a given hour.
#pragma once

#include <date/date.h>
#include <date/tz.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time.h"

namespace qalix::dates {

// The zone of that exact (case-sensitive) IANA name, or nullptr.
const date::time_zone* find_time_zone(std::string_view name);

// The calendar date in `zone_name` (UTC when unknown) of `moment` minus
// `start_hour` hours (clamped to 0..23).
date::year_month_day business_date_at(TimePoint moment, std::string_view zone_name, std::int64_t start_hour);

// The first moment of the trading day `day` (the inverse of
// business_date_at): local midnight of `day` in `zone_name` (UTC when
// unknown; the earliest instant when the clocks go back, the moment they
// jump when midnight is skipped) plus `start_hour` hours (clamped to 0..23).
TimePoint business_day_start(date::year_month_day day, std::string_view zone_name, std::int64_t start_hour);

// "YYYY-MM-DD".
std::string format_date(date::year_month_day d);

// A strict "YYYY-MM-DD" text of a real calendar date, or none.
std::optional<date::year_month_day> parse_date(std::string_view text);

}  // namespace qalix::dates
