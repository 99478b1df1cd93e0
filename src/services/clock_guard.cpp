/*
 * Compares the caller's `now` with the stored mark and turns the difference into ok, behind or
 * ahead; the advance, the write gate and the confirmation all build on that one reading. A write
 * that passes the gate also moves the mark forward. A state other than ok leaves the mark alone,
 * so refusals go on until the clock is back in range or confirm_clock replaces the mark.
 */
#include "services/clock_guard.h"

#include <chrono>

#include "db/repo/settings.h"
#include "services/audit.h"
#include "services/auth.h"

namespace qalix::services::clock_guard {
namespace {
constexpr std::int64_t kBehindSeconds = 360;          // 6 minutes
constexpr std::int64_t kAheadSeconds = 31 * 86400;    // 31 days
}  // namespace

Result<ClockStatus> read_clock_status(db::Connection& conn, TimePoint now) {
  auto stored = QX_TRY(db::settings::get_app_meta(conn, kClockMarkKey));
  ClockStatus st;
  st.now = format_instant(now);
  std::optional<TimePoint> mark = stored ? parse_instant(*stored) : std::nullopt;
  if (!mark) return st;
  st.lastSeen = format_instant(*mark);
  // Whole seconds, the fraction cut toward zero: 359.5 s behind is still ok.
  const std::int64_t d = std::chrono::duration_cast<std::chrono::seconds>(now - *mark).count();
  // Exactly 360 s behind already counts: d = -360 gives 6 minutes, and d = -725 gives 12, as the
  // division drops the rest.
  if (d <= -kBehindSeconds) {
    st.state = ClockState::behind;
    st.minutesBehind = (-d) / 60;
  } else if (d >= kAheadSeconds) {
    st.state = ClockState::ahead;
    st.daysAhead = d / 86400;
  }
  return st;
}

Result<ClockStatus> advance_clock_mark(db::Connection& conn, TimePoint now) {
  auto st = QX_TRY(read_clock_status(conn, now));
  // Moving the mark on an "ahead" reading would accept the doubtful time and let the next write
  // through.
  if (st.state != ClockState::ok) return st;
  auto stored = QX_TRY(db::settings::get_app_meta(conn, kClockMarkKey));
  std::optional<TimePoint> mark = stored ? parse_instant(*stored) : std::nullopt;
  // The mark never moves back (a clock a little behind leaves it in place).
  if (!mark || *mark < now) QX_CHECK(db::settings::set_app_meta(conn, kClockMarkKey, format_instant(now)));
  return st;
}

Status require_clock_ok(db::Connection& conn, TimePoint now) {
  auto st = QX_TRY(advance_clock_mark(conn, now));
  if (st.state != ClockState::ok) return AppError(ErrorKind::Clock);
  return {};
}

Status require_writable(db::Connection& conn, TimePoint now) { return require_clock_ok(conn, now); }

Result<ConfirmOutcome> confirm_clock(db::Connection& conn, std::int64_t admin_user_id, std::string_view secret,
                                     TimePoint now, std::string_view at) {
  auto outcome = QX_TRY(auth::verify_credentials(conn, admin_user_id, secret, now));
  // A refusal travels as a successful Result, so the caller does not roll back what the credential
  // check wrote.
  if (auto* refusal = std::get_if<AppError>(&outcome)) return ConfirmOutcome{std::move(*refusal)};
  if (std::get<UserPublic>(outcome).role != Role::admin) return ConfirmOutcome{AppError(ErrorKind::Forbidden)};
  // Read before the mark is replaced, so that the audit entry keeps the state being confirmed.
  const auto before = QX_TRY(read_clock_status(conn, now));
  QX_CHECK(db::settings::set_app_meta(conn, kClockMarkKey, at));
  audit::AuditRow row;
  row.at = std::string(at);
  row.user_id = admin_user_id;
  row.action = "clock_confirm";
  row.entity = "system";
  row.before = wire::to_json(before);
  row.after = wire::json{{"now", std::string(at)}};
  QX_CHECK(audit::append_audit_row(conn, row));
  return ConfirmOutcome{QX_TRY(read_clock_status(conn, now))};
}

}  // namespace qalix::services::clock_guard
