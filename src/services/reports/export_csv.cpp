/*
 * Turns a built report into lines of text and hands them, with the headers, to write_csv_file. A
 * cell's form depends on its column's kind and on whether it holds a number or a text; the totals
 * come as the last line.
 */
#include "services/reports/export.h"

#include <cstdio>

#include "core/csv.h"

namespace qalix::services::reports {

namespace {

// A basis-point figure as a percent with two decimals ("12.34%", "-0.05%").
std::string csv_percent_text(std::int64_t bp) {
  const bool neg = bp < 0;
  // The sign is split off because -5 / 100 is 0 and would lose it: -5 gives magnitude 5 and
  // "-0.05%". Negating as unsigned keeps the lowest int64 from overflowing.
  const unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(bp) : static_cast<unsigned long long>(bp);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu%%", neg ? "-" : "", mag / 100, mag % 100);
  return buf;
}

}  // namespace

std::string export_cell_text(const Cell& cell, ColKind kind, std::string_view date_format) {
  if (cell.value) {
    switch (kind) {
      case ColKind::money: return format_money_plain(*cell.value);
      case ColKind::qty: return format_qty_plain(*cell.value);
      case ColKind::percent: return csv_percent_text(*cell.value);
      default: return std::to_string(*cell.value);
    }
  }
  if (!cell.text) return "";
  if (kind == ColKind::date) return format_shop_date(*cell.text, date_format);
  return guard_csv_cell(*cell.text);
}

Result<std::int64_t> export_report_csv(const ExportTarget& target, const Report& report, const ExportLabels& labels,
                                       std::string_view date_format) {
  const std::size_t n = report.columns.size();
  std::vector<std::vector<std::string>> lines;
  lines.reserve(report.rows.size() + 1);
  for (const auto& row : report.rows) {
    std::vector<std::string> line;
    line.reserve(n);
    // A short row is padded with empty fields so the columns stay aligned; cells past the last
    // column are dropped.
    for (std::size_t k = 0; k < n; ++k)
      line.push_back(k < row.size() ? export_cell_text(row[k], report.columns[k].kind, date_format) : std::string());
    lines.push_back(std::move(line));
  }
  std::vector<std::string> totals;
  for (std::size_t k = 0; k < n; ++k)
    totals.push_back(report.columns[k].total && k < report.totals.size()
                         ? export_cell_text(report.totals[k], report.columns[k].kind, date_format)
                         : std::string());
  // The label takes the place of the first total; without columns there is no field for it.
  if (!totals.empty()) totals[0] = labels.total;
  lines.push_back(std::move(totals));
  QX_CHECK(write_csv_file(target, labels.headers, lines));
  return static_cast<std::int64_t>(report.rows.size());
}

}  // namespace qalix::services::reports
