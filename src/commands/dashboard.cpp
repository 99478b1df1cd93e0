/*
 * Answers the two read-only dashboard requests: the user is checked first, then the permissions
 * are worked out and the result is built under one database lock. The permissions go to the
 * builders, whole for the home screen and reduced to a cost view for the analytics.
 */
#include "commands/dashboard.h"

#include "commands/guards.h"
#include "services/summary.h"

namespace qalix::commands::dashboard {

Result<Dashboard> dashboard(AppState& state) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  const Permissions p = QX_TRY(effective_permissions(db.conn(), user));
  return services::dashboard::build_dashboard(db.conn(), p, now);
}

Result<Analytics> analytics(AppState& state, AnalyticsFilter filter) {
  const UserPublic user = QX_TRY(require_permission(state, state.now(), perm::can_see_analytics));
  // Comes before the lock, so a refused range never reaches the builder.
  QX_CHECK(services::summary::check_dates(filter.dateFrom, filter.dateTo));
  auto db = state.db.lock();
  const Permissions p = QX_TRY(effective_permissions(db.conn(), user));
  return services::dashboard::build_analytics(db.conn(), filter.dateFrom, filter.dateTo, CostView::of(p));
}

}  // namespace qalix::commands::dashboard
