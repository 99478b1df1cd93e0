#include "commands/dashboard.h"

namespace qalix::commands::dashboard {

Result<Dashboard> dashboard(AppState& state) { return services::dashboard::build_dashboard(state, state.now()); }

Result<Analytics> analytics(AppState& state, AnalyticsFilter filter) {
  return services::dashboard::build_analytics(state, filter.dateFrom, filter.dateTo, state.now());
}

}  // namespace qalix::commands::dashboard
