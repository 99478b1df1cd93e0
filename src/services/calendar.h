// Calendar arithmetic on business dates for the retail programmes and the
// due-for-service list: reading stored date texts leniently, adding days and
// months, and the typed "year-month-day" form of the due list's date filter.
#pragma once

#include <date/date.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qalix::services::calendar {

using Date = date::year_month_day;

// The first ten characters of a stored text read as "YYYY-MM-DD"; none when
// the text is shorter or they are not a real date ("2026-01-10T08:00" reads
// as 2026-01-10).
std::optional<Date> read_date_prefix(std::string_view text);

// `d` plus `days` (may be negative); none when the result leaves the years
// 1..9999.
std::optional<Date> add_days(Date d, std::int64_t days);

// `d` plus `months` calendar months, on the same day of the month or the last
// day of a shorter target month (2026-01-31 + 1 = 2026-02-28); none outside
// the years 1..9999.
std::optional<Date> add_months(Date d, std::int64_t months);

// Whole days from `from` to `to` (negative when `to` is earlier).
std::int64_t days_between(Date from, Date to);

// A date typed as year, "-", month, "-", day: month and day of one or two
// digits, white space allowed before each number and at the end; the date
// must exist. "2026-3-5" reads as 2026-03-05.
std::optional<Date> parse_typed_date(std::string_view text);

}  // namespace qalix::services::calendar
