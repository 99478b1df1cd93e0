// The report run and the period summary as the report commands answer them.
// The commands run the canSeeReports guard and decide from the user's
// permissions whether cost may be seen; these only read, under the caller's
// hold of the database lock.
#pragma once

#include "core/cost_view.h"
#include "core/error.h"
#include "db/connection.h"
#include "db/repo/reports.h"
#include "services/reports/records.h"

namespace qalix::services::reports {

// validate_report_request, then build_visible_report.
Result<Report> run_report(db::Connection& conn, ReportId id, const ReportFilter& filter, CostView cost_seen);

// The request checked as the report `daily`'s (errors.dateFormat,
// errors.dateRange, errors.reportGoodsFilter), then the forty figures of the
// period; the cost figures 0 unless `cost_seen` shows them.
Result<db::reports::Summary> report_summary(db::Connection& conn, const ReportFilter& filter, CostView cost_seen);

}  // namespace qalix::services::reports
