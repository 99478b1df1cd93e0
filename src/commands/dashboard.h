// The home screen's dashboard and the owner's analytics. Both read only.
#pragma once

#include <string>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "services/dashboard.h"

namespace qalix::commands::dashboard {

using services::dashboard::Analytics;
using services::dashboard::Attention;
using services::dashboard::Dashboard;
using services::dashboard::DashGraphs;
using services::dashboard::DashStats;
using services::dashboard::MonthTrend;
using services::dashboard::Point;
using services::dashboard::TopCustomer;
using services::dashboard::TopRow;

struct AnalyticsFilter {
  std::string dateFrom;
  std::string dateTo;
  bool operator==(const AnalyticsFilter&) const = default;
};
QX_RECORD(AnalyticsFilter, "src/commands/dashboard", dateFrom, dateTo)

// Every signed-in user; stats and graphs as the user's flags allow.
Result<Dashboard> dashboard(AppState& state);
// canSeeAnalytics; the months, best customers, repeat rate and brands of the range.
Result<Analytics> analytics(AppState& state, AnalyticsFilter filter);

}  // namespace qalix::commands::dashboard
