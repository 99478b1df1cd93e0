// The clock guard: a high-water mark of the latest time the program has seen
// (app_meta "last_seen_utc"), and the write gate that refuses writes while the
// computer's clock is well behind that mark (360 s or more) or very far ahead
// of it (31 days or more). The mark is read and written only under the
// database lock; inside a write transaction it commits or rolls back with the
// command's own changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::services::clock_guard {

enum class ClockState { ok, behind, ahead };
QX_ENUM(ClockState, "src/services/clock_guard", ok, behind, ahead)

struct ClockStatus {
  ClockState state = ClockState::ok;
  std::string now;
  std::optional<std::string> lastSeen;
  std::int64_t minutesBehind = 0;
  std::int64_t daysAhead = 0;
  bool operator==(const ClockStatus&) const = default;
};
QX_RECORD(ClockStatus, "src/services/clock_guard", state, now, lastSeen, minutesBehind, daysAhead)

inline constexpr const char* kClockMarkKey = "last_seen_utc";

// The verdict of the clock against the mark; writes nothing. An absent or
// unparsable mark is ok with lastSeen null.
Result<ClockStatus> read_clock_status(db::Connection& conn, TimePoint now);

// read_clock_status, and when the state is ok moves the mark forward to `now`
// (never back).
Result<ClockStatus> advance_clock_mark(db::Connection& conn, TimePoint now);

// advance_clock_mark; Clock ("errors.clockNeedsConfirm") unless ok.
Status require_clock_ok(db::Connection& conn, TimePoint now);

// The write gate every write command runs inside its transaction, after
// "BEGIN IMMEDIATE" and before it changes anything.
Status require_writable(db::Connection& conn, TimePoint now);

// The answer of a clock confirmation: the clock after it, or a refusal whose
// own changes (a raised failure count, a lock) must be committed.
using ConfirmOutcome = std::variant<ClockStatus, AppError>;

// An admin's confirmation that the computer's clock is right: once the
// secret of `admin_user_id` checks out (a right secret of a non-admin is
// Forbidden), the mark is set to `at` with a "clock_confirm" entry.
Result<ConfirmOutcome> confirm_clock(db::Connection& conn, std::int64_t admin_user_id, std::string_view secret,
                                     TimePoint now, std::string_view at);

}  // namespace qalix::services::clock_guard
