/*
 * Reads dates from text and does calendar arithmetic on them. The functions keep no state between
 * calls, and those that can fail answer none; add_days and add_months also refuse results outside
 * years 1 to 9999.
 */
#include "services/calendar.h"

#include "services/time.h"

namespace qalix::services::calendar {

using qalix::services::time::parse_date;

namespace {

bool in_range(Date d) { return d.ok() && d.year() >= date::year{1} && d.year() <= date::year{9999}; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Anything after the tenth byte is ignored, so a date followed by a time reads as its date.
std::optional<Date> read_date_prefix(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  return parse_date(text.substr(0, 10));
}

std::optional<Date> add_days(Date d, std::int64_t days) {
  // The limit exceeds the span of years 1 to 9999, about 3.65 million days, so it refuses no
  // reachable date.
  if (days > 4000000 || days < -4000000) return std::nullopt;
  Date r{date::sys_days{d} + date::days{days}};
  if (!in_range(r)) return std::nullopt;
  return r;
}

// 31 January 2024 plus one month has index 24289, giving year 2024, month 2, and the day is cut to
// 29.
std::optional<Date> add_months(Date d, std::int64_t months) {
  if (months > 120000 || months < -120000) return std::nullopt;
  const std::int64_t index = static_cast<std::int64_t>(static_cast<int>(d.year())) * 12 +
                             (static_cast<unsigned>(d.month()) - 1) + months;
  // Rounds down for negative indexes, where plain division would round towards zero.
  const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
  const unsigned month = static_cast<unsigned>(index - year * 12) + 1;
  if (year < 1 || year > 9999) return std::nullopt;
  const date::year_month_day_last last{date::year{static_cast<int>(year)}, date::month_day_last{date::month{month}}};
  const date::day day = d.day() > last.day() ? last.day() : d.day();
  Date r{date::year{static_cast<int>(year)}, date::month{month}, day};
  if (!in_range(r)) return std::nullopt;
  return r;
}

std::int64_t days_between(Date from, Date to) {
  return (date::sys_days{to} - date::sys_days{from}).count();
}

std::optional<Date> parse_typed_date(std::string_view s) {
  std::size_t i = 0;
  // Blanks may precede a number but not a dash: "2024- 5-7" passes, "2024 -5-7" fails.
  auto number = [&](std::size_t min_digits, std::size_t max_digits) -> std::optional<int> {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t start = i;
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < max_digits) v = v * 10 + (s[i++] - '0');
    if (i - start < min_digits) return std::nullopt;
    return v;
  };
  auto y = number(1, 4);
  if (!y || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  auto m = number(1, 2);
  if (!m || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  auto d = number(1, 2);
  if (!d) return std::nullopt;
  while (i < s.size() && is_space(s[i])) ++i;
  if (i != s.size()) return std::nullopt;
  Date r{date::year{*y}, date::month{static_cast<unsigned>(*m)}, date::day{static_cast<unsigned>(*d)}};
  // Refuses days the month lacks, such as 2023-2-30.
  if (!r.ok()) return std::nullopt;
  return r;
}

}  // namespace qalix::services::calendar
