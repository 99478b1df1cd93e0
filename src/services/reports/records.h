// The report engine's records: which report, the catalogue entry a user may
// open, a built report with its totals row, and what an export is asked for.
// They keep the tag of the report commands that answer them. The cells,
// columns and filter are the report repo's (db/repo/reports).
#pragma once

#include <string>
#include <vector>

#include "core/wire.h"
#include "db/repo/reports.h"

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

/// A field of the report filter that names a record: `customer` is the
/// filter's customerId, and so on.
enum class ReportFilterField { customer, user, staff, category, brand, supplier };
QX_ENUM(ReportFilterField, "src/commands/reports", customer, user, staff, category, brand, supplier)

/// One report of the catalogue that the user may open, with the filter
/// fields it takes (any other is refused, and the screen offers only these).
struct ReportInfo {
  ReportId id = ReportId::sales;
  std::string group;
  bool undated = false;
  std::vector<ReportFilterField> filters;
  bool operator==(const ReportInfo&) const = default;
};
QX_RECORD(ReportInfo, "src/commands/reports", id, group, undated, filters)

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
  // The keys of the columns the filter leaves empty: figures no row of which
  // belongs to the filter's customer, user or staff member (the shop's
  // expenses under a customer, say). Their cells hold the empty text and the
  // totals row holds no figure for them.
  std::vector<std::string> leftEmpty;
  bool operator==(const Report&) const = default;
};
QX_RECORD(Report, "src/commands/reports", id, columns, rows, totals, dateFrom, dateTo, undated, costHidden,
          leftEmpty)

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

}  // namespace qalix::services::reports
