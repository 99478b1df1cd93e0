#include "commands/reports.h"

namespace qalix::commands::reports {

Result<std::vector<ReportInfo>> list_reports(AppState& state) {
  return services::reports::list_reports(state, state.now());
}

Result<Report> run_report(AppState& state, ReportId id, ReportFilter filter) {
  return services::reports::run_report(state, id, filter, state.now());
}

Result<Summary> report_summary(AppState& state, ReportFilter filter) {
  return services::reports::report_summary(state, filter, state.now());
}

Result<std::int64_t> export_report(AppState& state, ReportId id, ReportFilter filter, ExportFormat format,
                                   ExportLabels labels, std::string path) {
  return services::reports::export_report(state, id, filter, format, labels, path, state.now());
}

}  // namespace qalix::commands::reports
