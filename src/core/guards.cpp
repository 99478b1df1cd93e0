/*
 * Decides whether a command may run, from the session slot and the stored permissions. The role
 * and permission guards call require_session first, so even a command then refused as Forbidden
 * has renewed the idle time. Roles are judged from the user held in the session, while permission
 * flags are read from the database at each check.
 */
#include "core/guards.h"

#include <algorithm>
#include <chrono>

#include "db/repo/settings.h"
#include "db/repo/users.h"

namespace qalix {

namespace {
// The stored minutes clamped to 1..1440, plus one minute of grace: 5 gives
// 360 s, 1 (and anything below) 120 s, 1440 gives 86,460 s.
std::chrono::milliseconds idle_limit(std::int64_t minutes) {
  // Clamping comes before the multiplication, so a huge stored value cannot overflow it.
  minutes = std::clamp<std::int64_t>(minutes, 1, 1440);
  return std::chrono::seconds(minutes * 60 + 60);
}
}  // namespace

Result<UserPublic> require_session(AppState& state, TimePoint now) {
  std::int64_t minutes = 0;
  {
    auto db = state.db.lock();
    minutes = QX_TRY(db::settings::read_setting_int(*db, db::settings::IntSetting::idle_lock_minutes));
  }
  const auto limit = idle_limit(minutes);
  return state.session.with([&](std::optional<Session>& slot) -> Result<UserPublic> {
    if (!slot) return AppError(ErrorKind::NotAuthenticated);
    // With a limit of 360 s, exactly 360 s idle still passes; anything longer empties the slot, so
    // the next call gets NotAuthenticated instead.
    if (now - slot->last_activity > limit) {
      slot.reset();
      return AppError(ErrorKind::SessionExpired);
    }
    // A command may reach this lock after one with a later `now`; the maximum keeps its older time
    // from shortening the session.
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
  // Only cashier is refused, so a role added later would pass here.
  if (user.role == Role::cashier) return AppError(ErrorKind::Forbidden);
  return user;
}

Result<UserPublic> require_permission(AppState& state, TimePoint now, int position) {
  auto user = QX_TRY(require_session(state, now));
  if (user.role == Role::admin) return user;
  Permissions p;
  {
    auto db = state.db.lock();
    p = QX_TRY(load_user_permissions(*db, user.id));
  }
  if (!permission_flag(p, position)) return AppError(ErrorKind::Forbidden);
  return user;
}

Result<Permissions> load_user_permissions(db::Connection& conn, std::int64_t user_id) {
  return db::users::read_user_permissions(conn, user_id);
}

Permissions all_permissions() {
  Permissions p;
  // A flag added to Permissions must join this chain, or admins keep its default.
  p.canAddInventory = p.canEditInvoice = p.canDeleteInvoice = p.canDeleteSupplier = p.canSeeAnalytics =
      p.canSeeExpenses = p.canSeeReports = p.canEditExpense = p.canDeleteExpense = p.canDownloadProducts =
          p.canDownloadSales = p.canDownloadPurchases = p.showDashboardGraphs = p.showDashboardStats = true;
  p.maxDiscountKind = DiscountLimitKind::none;
  p.maxDiscountValue = 0;
  return p;
}

Result<Permissions> effective_permissions(db::Connection& conn, const UserPublic& user) {
  if (user.role == Role::admin) return all_permissions();
  return load_user_permissions(conn, user.id);
}

}  // namespace qalix
