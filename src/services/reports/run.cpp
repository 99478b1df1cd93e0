#include "services/reports/run.h"

#include "services/reports/access.h"
#include "services/reports/frame.h"
#include "services/summary.h"

namespace qalix::services::reports {

Result<Report> run_report(db::Connection& conn, ReportId id, const ReportFilter& filter, CostView cost_seen) {
  QX_CHECK(validate_report_request(conn, id, filter, cost_seen));
  return build_visible_report(conn, id, filter, cost_seen);
}

Result<db::reports::Summary> report_summary(db::Connection& conn, const ReportFilter& filter, CostView cost_seen) {
  // Checked as the day-by-day report of the same figures: the dates, and no
  // goods filter on figures of whole bills.
  QX_CHECK(validate_report_request(conn, ReportId::daily, filter, cost_seen));
  auto s = QX_TRY(summary::compute_summary(conn, filter));
  return cost_seen.shown() ? s : summary::hide_cost(s);
}

}  // namespace qalix::services::reports
