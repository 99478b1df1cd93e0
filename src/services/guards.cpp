/*
 * Decides whether a call may go on: first the session, then the role or permission, and for writes
 * the closed day. The role and permission guards all start from require_session, so each of them
 * also renews the user's activity, even when it then answers Forbidden. Refusals travel either as
 * a failed Status or as an optional message key, and refusal_of and refuse convert between the
 * two.
 */
#include "services/guards.h"

#include <algorithm>
#include <chrono>

#include "core/shown_user.h"
#include "db/repo/settings.h"
#include "db/repo/users.h"

namespace qalix::services::guards {

namespace {
// The stored minutes clamped to 1..1440, plus one minute of grace: 5 gives
// 360 s, 1 (and anything below) 120 s, 1440 gives 86,460 s.
std::chrono::milliseconds idle_limit(std::int64_t minutes) {
  minutes = std::clamp<std::int64_t>(minutes, 1, 1440);
  return std::chrono::seconds(minutes * 60 + 60);
}
}  // namespace

Result<UserPublic> require_session(AppState& state, TimePoint now) {
  std::int64_t minutes = 0;
  {
    // The inner block ends the database lock before the session lock is taken.
    auto db = state.db.lock();
    minutes = QX_TRY(db::settings::read_setting_int(*db, db::settings::IntSetting::idle_lock_minutes));
  }
  const auto limit = idle_limit(minutes);
  return state.session.with([&](std::optional<Session>& slot) -> Result<UserPublic> {
    if (!slot) return AppError(ErrorKind::NotAuthenticated);
    // Exactly at the limit still passes: with a setting of 5, 360 s is accepted and anything above
    // it is not.
    if (now - slot->last_activity > limit) {
      // Once emptied, the next call gets NotAuthenticated instead of SessionExpired.
      slot.reset();
      return AppError(ErrorKind::SessionExpired);
    }
    // A page that shows somebody else does nothing as this user, and its
    // call is not the user's activity.
    if (!ShownUserScope::current().allows(slot->user.id)) return AppError(ErrorKind::SessionChanged);
    // Calls may arrive out of order, so an older now must not shorten the session.
    slot->last_activity = std::max(slot->last_activity, now);
    return slot->user;
  });
}

Result<UserPublic> require_admin(AppState& state, TimePoint now) {
  auto user = QX_TRY(require_session(state, now));
  if (user.role != Role::admin) return AppError(ErrorKind::Forbidden);
  return user;
}

Result<UserPublic> require_manager(AppState& state, TimePoint now) {
  auto user = QX_TRY(require_session(state, now));
  if (user.role == Role::cashier) return AppError(ErrorKind::Forbidden);
  return user;
}

Result<UserPublic> require_permission(AppState& state, TimePoint now, int position) {
  auto user = QX_TRY(require_session(state, now));
  if (user.role == Role::admin) return user;
  Permissions p;
  {
    // Taken only after require_session has returned, since that takes the same lock itself.
    auto db = state.db.lock();
    p = QX_TRY(db::users::read_user_permissions(*db, user.id));
  }
  if (!permission_flag(p, position)) return AppError(ErrorKind::Forbidden);
  return user;
}

Result<Permissions> effective_permissions(db::Connection& conn, const UserPublic& user) {
  if (user.role == Role::admin) return all_permissions();
  return db::users::read_user_permissions(conn, user.id);
}

Result<CostView> cost_view(db::Connection& conn, const UserPublic& user) {
  return CostView::of(QX_TRY(effective_permissions(conn, user)));
}

Status require_open_day(db::Connection& conn, std::string_view business_date) {
  if (QX_TRY(db::records::is_day_closed(conn, business_date))) return AppError::validation("errors.dayClosed");
  return {};
}

Result<Refusal> refusal_of(Status checked) {
  if (checked.ok()) return Refusal{};
  // A database fault must not pass for a refusal, so only Validation becomes a key.
  if (checked.error().kind() != ErrorKind::Validation) return std::move(checked).error();
  return Refusal{checked.error().detail()};
}

Status refuse(const Refusal& refusal) {
  if (refusal) return AppError::validation(*refusal);
  return {};
}

Status soft_delete_row(db::Connection& conn, db::records::SoftDeleteTable table, std::int64_t id,
                       std::string_view at, std::int64_t user_id, std::string_view reason) {
  if (!QX_TRY(db::records::mark_row_deleted(conn, table, id, at, user_id, reason)))
    return AppError(ErrorKind::NotFound);
  return {};
}

}  // namespace qalix::services::guards
