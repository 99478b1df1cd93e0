#include "services/reports/access.h"

#include "services/modules.h"
#include "services/reports/catalogue.h"
#include "services/summary.h"

namespace qalix::services::reports {

bool may_download(ReportId id, const Permissions& p) {
  return report_group(id) == "purchasing" ? p.canDownloadPurchases : p.canDownloadSales;
}

Status validate_report_request(db::Connection& conn, ReportId id, const ReportFilter& filter, CostView cost_seen) {
  if (auto m = report_module(id)) QX_CHECK(modules::require_module(conn, *m));
  if (needs_cost(id) && !cost_seen.shown()) return AppError(ErrorKind::Forbidden);
  return summary::check_dates(filter.dateFrom, filter.dateTo);
}

}  // namespace qalix::services::reports
