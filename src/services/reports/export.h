// A report written to a CSV or XLSX file that a person named. The report
// command reads the report under the database lock (read_exported_report),
// checks the labels against it, makes the ExportTarget and writes the file
// after the lock is released (write_exported_report), so a long file never
// holds other commands back. Every refusal here is Validation
// "errors.exportFailed"; a file is written to a temporary file beside the
// target and renamed over it, so a failed export never damages an existing
// file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cost_view.h"
#include "core/error.h"
#include "core/export_target.h"
#include "db/connection.h"
#include "services/reports/records.h"

namespace qalix::services::reports {

// The report an export writes, as the user may see it, and the shop's date
// format its date cells are written in.
struct ExportedReport {
  Report report;
  std::string date_format;
};
// The report as run_report gives it, and the shop's date format.
// The caller holds the database lock.
Result<ExportedReport> read_exported_report(db::Connection& conn, ReportId id, const ReportFilter& filter,
                                            CostView cost_seen);

// "errors.exportFailed" when the headers are not one per column of `report`,
// or a label holds a control character no file should carry (a NUL, an
// escape).
Status check_export_labels(const ExportLabels& labels, const Report& report);

// Writes the report in `format` to the target; gives the number of report
// rows written. The labels have passed check_export_labels.
Result<std::int64_t> write_exported_report(const ExportTarget& target, ExportFormat format,
                                           const ExportedReport& exported, const ExportLabels& labels);

// ---- the two writers (pure: no database) ----

// The CSV text of one cell: numbers plain by kind ("-0.05", "1.5", "12.34%"),
// dates in the shop's format, other texts through guard_csv_cell (so no
// spreadsheet reads them as a formula).
std::string export_cell_text(const Cell& cell, ColKind kind, std::string_view date_format);

Result<std::int64_t> export_report_csv(const ExportTarget& target, const Report& report,
                                       const ExportLabels& labels, std::string_view date_format);
Result<std::int64_t> export_report_xlsx(const ExportTarget& target, const Report& report,
                                        const ExportLabels& labels, std::string_view date_format);

}  // namespace qalix::services::reports
