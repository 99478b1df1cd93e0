// Instants as the back end stores them: UTC text in RFC 3339 form with three
// digits of milliseconds and "Z" (2026-10-09T08:15:00.000Z). Every stamp the
// back end writes comes from format_instant.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qalix {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<Clock, std::chrono::milliseconds>;

inline TimePoint system_now() { return std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now()); }
inline std::int64_t unix_ms(TimePoint t) { return t.time_since_epoch().count(); }
inline TimePoint from_unix_ms(std::int64_t ms) { return TimePoint(std::chrono::milliseconds(ms)); }

std::string format_instant(TimePoint t);
// Reads RFC 3339 text with an offset ("Z", "+05:00"); fractional seconds of
// any length are cut to milliseconds. None for anything else.
std::optional<TimePoint> parse_instant(std::string_view text);

}  // namespace qalix
