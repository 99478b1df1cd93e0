// The report engine: the catalogue of the thirty-two reports, who may run
// them, the checks of a request, the builders (one per report) and the frame
// that hides cost columns and adds the totals row, and the CSV and XLSX
// exports. A report is built under one hold of the database lock, after the
// session and permission guards, which take and release their own locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/export_target.h"
#include "core/session.h"
#include "core/state.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/repo/reports.h"
#include "services/modules.h"

namespace qalix::services::reports {

using db::reports::Cell;
using db::reports::ColKind;
using db::reports::Column;
using db::reports::ReportFilter;
using db::reports::Row;

enum class ReportId {
  sales, daily, categories, products, brands, customers, discounts, tax, returns, purchases, supplier_sales,
  supplier_payments, liabilities, receivables, recovery, expenses, revenue, cash, commission, profit_loss,
  stock_value, serials, tyre_sizes, parts_by_vehicle, wash_packages, memberships, labour, targets, coupons,
  loyalty, exchanges, variants
};
QX_ENUM(ReportId, "src/commands/reports", sales, daily, categories, products, brands, customers, discounts, tax,
        returns, purchases, supplier_sales, supplier_payments, liabilities, receivables, recovery, expenses, revenue,
        cash, commission, profit_loss, stock_value, serials, tyre_sizes, parts_by_vehicle, wash_packages, memberships,
        labour, targets, coupons, loyalty, exchanges, variants)
inline constexpr bool qx_enum_object_form(const ReportId*) { return true; }

/// One report of the catalogue that the user may open.
struct ReportInfo {
  ReportId id = ReportId::sales;
  std::string group;
  bool undated = false;
  bool operator==(const ReportInfo&) const = default;
};
QX_RECORD(ReportInfo, "src/commands/reports", id, group, undated)

/// A built report: typed columns, rows of cells, the totals row and the flags.
struct Report {
  ReportId id = ReportId::sales;
  std::vector<Column> columns;
  std::vector<Row> rows;
  std::vector<Cell> totals;
  std::string dateFrom;
  std::string dateTo;
  bool undated = false;
  // Cost and profit columns were left out: the user may not see purchase prices.
  bool costHidden = false;
  bool operator==(const Report&) const = default;
};
QX_RECORD(Report, "src/commands/reports", id, columns, rows, totals, dateFrom, dateTo, undated, costHidden)

enum class ExportFormat { csv, xlsx };
QX_ENUM(ExportFormat, "src/commands/reports", csv, xlsx)

// The header texts come from the screen, already translated; the numbers come from the report builder.
struct ExportLabels {
  std::string title;
  std::string subtitle;
  std::vector<std::string> headers;
  std::string total;
  bool operator==(const ExportLabels&) const = default;
};
QX_RECORD(ExportLabels, "src/commands/reports", title, subtitle, headers, total)

// ---- catalogue ----

std::string_view report_id_name(ReportId id);
// "sales", "purchasing", "money", "staff" or "modules".
std::string_view report_group(ReportId id);
std::optional<modules::Module> report_module(ReportId id);
// profit_loss, stock_value and wash_packages.
bool needs_cost(ReportId id);
// liabilities, receivables, stock_value and serials.
bool is_undated(ReportId id);

// ---- access and checks ----

struct ReportAccess {
  UserPublic user;
  bool may_see_cost = false;
};
// The canSeeReports guard, then (for anyone but an admin) the user's
// permission row under a short hold of the database lock: may see cost =
// canAddInventory. Called without holding the database lock.
Result<ReportAccess> check_report_access(AppState& state, TimePoint now);

// Module (module_off), cost-only report (forbidden), then the dates
// (errors.dateFormat, errors.dateRange). The caller holds the lock.
Status validate_report_request(db::Connection& conn, ReportId id, const ReportFilter& filter, bool may_see_cost);

// ---- building ----

// The report's own columns and rows (no totals, no cost hiding).
struct Built {
  std::vector<Column> columns;
  std::vector<Row> rows;
};
Result<Built> build_report(db::Connection& conn, ReportId id, const ReportFilter& filter);

// build_report, then cost hiding (when the user may not see cost), the
// totals row (first cell the row count as text; total columns summed with a
// check: an overflow is Internal), the echoed dates and the flags.
Result<Report> build_visible_report(db::Connection& conn, ReportId id, const ReportFilter& filter,
                                    bool may_see_cost);

// ---- the commands' services ----

Result<std::vector<ReportInfo>> list_reports(AppState& state, TimePoint now);
Result<Report> run_report(AppState& state, ReportId id, const ReportFilter& filter, TimePoint now);
Result<db::reports::Summary> report_summary(AppState& state, const ReportFilter& filter, TimePoint now);

// Builds the report as run_report does, checks the download right of its
// group, the header count and the target path, then writes the file; gives
// the number of report rows. Refused with "errors.exportFailed", before any
// file is touched: a header count that differs from the columns, or a path
// that ExportTarget::file refuses. The file is written to
// a temporary file beside the target and renamed over it, so a failed export
// never damages an existing file.
Result<std::int64_t> export_report(AppState& state, ReportId id, const ReportFilter& filter, ExportFormat format,
                                   const ExportLabels& labels, const std::string& path, TimePoint now);

// ---- export helpers (pure) ----

// The CSV text of one cell: numbers plain by kind ("-0.05", "1.5", "12.34%"),
// dates in the shop's format, other texts through guard_csv_cell (so no
// spreadsheet reads them as a formula).
std::string export_cell_text(const Cell& cell, ColKind kind, std::string_view date_format);

Result<std::int64_t> export_report_csv(const ExportTarget& target, const Report& report,
                                       const ExportLabels& labels, std::string_view date_format);
Result<std::int64_t> export_report_xlsx(const ExportTarget& target, const Report& report,
                                        const ExportLabels& labels, std::string_view date_format);

}  // namespace qalix::services::reports
