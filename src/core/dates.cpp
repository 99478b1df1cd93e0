/*
 * Converts between instants and calendar dates in a named zone, and between dates and their text.
 * The two business-day functions mirror each other: both clamp the hour alike and treat it as
 * elapsed time, so they agree on where a day begins. No state of its own is kept between calls.
 */
#include "core/dates.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

namespace qalix::dates {

const date::time_zone* find_time_zone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;  // unknown name, or no time-zone database at all
  }
}

date::year_month_day business_date_at(TimePoint moment, std::string_view zone_name, std::int64_t start_hour) {
  // Shifting before the zone conversion moves early hours to the previous date: with start hour 4,
  // 02:30 on 10 May becomes 22:30 on 9 May.
  const auto shifted = moment - std::chrono::hours(std::clamp<std::int64_t>(start_hour, 0, 23));
  if (const auto* zone = find_time_zone(zone_name)) {
    const auto local = zone->to_local(shifted);
    return date::year_month_day{date::floor<date::days>(local)};
  }
  return date::year_month_day{date::floor<date::days>(shifted)};
}

TimePoint business_day_start(date::year_month_day day, std::string_view zone_name, std::int64_t start_hour) {
  const auto hours = std::chrono::hours(std::clamp<std::int64_t>(start_hour, 0, 23));
  const date::local_days midnight{day};
  date::sys_seconds start{date::sys_days{day}};
  if (const auto* zone = find_time_zone(zone_name)) {
    try {
      // With a choose value, to_sys does not throw for a midnight that occurs twice or not at all.
      start = zone->to_sys(date::local_seconds{midnight}, date::choose::earliest);
    } catch (const std::exception&) {
      start = date::sys_seconds{date::sys_days{day}};  // a zone database that cannot answer counts as UTC
    }
  }
  return std::chrono::time_point_cast<std::chrono::milliseconds>(start + hours);
}

std::string format_date(date::year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::optional<date::year_month_day> parse_date(std::string_view s) {
  // The length test comes first, so every fixed index used here is in range.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  int v[3] = {0, 0, 0};
  const std::pair<int, int> parts[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int p = 0; p < 3; ++p)
    for (int i = parts[p].first; i < parts[p].first + parts[p].second; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      v[p] = v[p] * 10 + (s[i] - '0');
    }
  date::year_month_day d{date::year{v[0]}, date::month{static_cast<unsigned>(v[1])},
                         date::day{static_cast<unsigned>(v[2])}};
  // Digits alone can still name no real day: 2023-02-29 fails here, 2024-02-29 passes.
  if (!d.ok()) return std::nullopt;
  return d;
}

}  // namespace qalix::dates
