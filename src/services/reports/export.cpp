/*
 * Carries a report to a file in three steps. The read takes the report and the regional date
 * format through the connection; the label check and the write work from what it returned and take
 * no connection. The labels come from the caller, so they are checked against the report before
 * the write.
 */
#include "services/reports/export.h"

#include "core/text.h"
#include "db/repo/settings_regional.h"
#include "services/reports/run.h"

namespace qalix::services::reports {

namespace {

// A label with a control character no file should carry (a NUL, an escape).
bool export_labels_hold_control(const ExportLabels& labels) {
  if (text::has_refused_control(labels.title) || text::has_refused_control(labels.subtitle) ||
      text::has_refused_control(labels.total))
    return true;
  for (const auto& h : labels.headers)
    if (text::has_refused_control(h)) return true;
  return false;
}

}  // namespace

Result<ExportedReport> read_exported_report(db::Connection& conn, ReportId id, const ReportFilter& filter,
                                            CostView cost_seen) {
  ExportedReport out;
  out.report = QX_TRY(run_report(conn, id, filter, cost_seen));
  out.date_format = QX_TRY(db::settings::read_regional_settings(conn)).dateFormat;
  return out;
}

Status check_export_labels(const ExportLabels& labels, const Report& report) {
  // One header per column: 6 headers for a 7-column report are refused, with the same error as a
  // control character.
  if (labels.headers.size() != report.columns.size() || export_labels_hold_control(labels))
    return AppError::validation("errors.exportFailed");
  return {};
}

Result<std::int64_t> write_exported_report(const ExportTarget& target, ExportFormat format,
                                           const ExportedReport& exported, const ExportLabels& labels) {
  // Labels are not checked again here, and every format but csv goes to the xlsx writer.
  return format == ExportFormat::csv ? export_report_csv(target, exported.report, labels, exported.date_format)
                                     : export_report_xlsx(target, exported.report, labels, exported.date_format);
}

}  // namespace qalix::services::reports
