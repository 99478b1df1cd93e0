// The report commands: the catalogue the user may open, one report run, the
// period summary and the export of a report to CSV or XLSX. Each reads only:
// the canSeeReports guard runs before the database lock is taken, then the
// user's permissions are read and one report is built under one hold of the
// lock (services/reports).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/export_path.h"
#include "core/state.h"
#include "services/reports/records.h"
#include "services/summary.h"

namespace qalix::commands::reports {

using services::reports::Cell;
using services::reports::ColKind;
using services::reports::Column;
using services::reports::ExportFormat;
using services::reports::ExportLabels;
using services::reports::Report;
using services::reports::ReportFilter;
using services::reports::ReportId;
using services::reports::ReportInfo;
using services::summary::Summary;

// The reports of the catalogue the user may open, in catalogue order.
Result<std::vector<ReportInfo>> list_reports(AppState& state);
Result<Report> run_report(AppState& state, ReportId id, ReportFilter filter);
// The forty figures of the period; cost figures 0 for a user who may not see cost.
Result<Summary> report_summary(AppState& state, ReportFilter filter);
// Writes the report to `path`, which must pass ExportTarget::file (absolute,
// outside the program's own folders); gives the number of report rows written.
// Refused, in this order and with no file touched: Forbidden without the
// download right of the report's group; the report run's own refusals;
// "errors.exportFailed" for headers that are not one per column of the report
// this user gets or a label with a control character, then for a path the
// target check refuses.
Result<std::int64_t> export_report(AppState& state, ReportId id, ReportFilter filter, ExportFormat format,
                                   ExportLabels labels, ExportPath path);

}  // namespace qalix::commands::reports
