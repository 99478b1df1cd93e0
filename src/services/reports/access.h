// Who may have a report, and the checks of a request against the stored
// shop. The report commands run the canSeeReports guard and read the user's
// permissions themselves; these take what they decided.
#pragma once

#include "core/cost_view.h"
#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "services/reports/records.h"

namespace qalix::services::reports {

// Whether a user with the permissions `p` may download report `id`: the
// purchasing reports need canDownloadPurchases, every other one
// canDownloadSales (an admin's permissions hold both).
bool may_download(ReportId id, const Permissions& p);

// Module (module_off), cost-only report (forbidden), the dates
// (errors.dateFormat, errors.dateRange), then a filter field the report does
// not take (report_filter_fields): a goods field (a category, brand or
// supplier) on a report of whole bills, `daily` or `profit_loss`, is
// errors.reportGoodsFilter, any other errors.reportFilter. The period
// summary is checked as `daily`.
// Nothing is computed before it passes. The caller holds the lock.
Status validate_report_request(db::Connection& conn, ReportId id, const ReportFilter& filter, CostView cost_seen);

}  // namespace qalix::services::reports
