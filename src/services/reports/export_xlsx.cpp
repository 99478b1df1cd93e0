/*
 * Builds the report as a one-sheet workbook with libxlsxwriter and then copies the finished file
 * to the export target. The sheet is written strictly from top to bottom: title, subtitle, a blank
 * row, headers, body rows, totals. Numbers stay numeric cells with a display format, while dates
 * are written as text in the shop's format. Nothing reaches the target until the workbook has
 * closed without an error.
 */
#include "services/reports/export.h"

#include <xlsxwriter.h>

#include <string>

#include "core/csv.h"
#include "core/log.h"

namespace qalix::services::reports {

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportsXlsxLog = "zuq_lib::services::reports";

// The detailed reason goes to the log only; the caller gets just the message key.
AppError xlsx_export_failed(const std::string& why) {
  log::error(kReportsXlsxLog, "xlsx: " + why);
  return AppError::validation("errors.exportFailed");
}

}  // namespace

Result<std::int64_t> export_report_xlsx(const ExportTarget& target, const Report& report, const ExportLabels& labels,
                                        std::string_view date_format) {
  // The folder is opened and checked first: a target refused there costs
  // no workbook.
  const ExportFolder folder = QX_TRY(target.open());
  // The workbook writer saves by name (and keeps its own temporary files by
  // name): it does both in a private folder of the program's own, and the
  // bytes then go to the target through its opened folder.
  const auto scratch = target.scratch();
  if (!scratch) return xlsx_export_failed(scratch.error().text());
  const fs::path tmp = scratch->path() / "report.xlsx";
  std::string tmpdir = scratch->path().string();
  lxw_workbook_options options{};
  // In this mode the library keeps only the current row in memory, so rows must be written in
  // increasing order; a cell added to an earlier row would be lost.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
  if (!wb) return AppError::internal("xlsx: the workbook cannot be made");
  bool closed = false;
  // Closes the workbook on every early return, which also frees it. It is declared after the
  // scratch folder and so is destroyed before it, while the folder object still exists.
  struct Closer {
    lxw_workbook* wb;
    bool& closed;
    ~Closer() {
      if (!closed) workbook_close(wb);
    }
  } closer{wb, closed};
  auto fail = [&](lxw_error e) { return AppError::internal(std::string("xlsx: ") + lxw_strerror(e)); };

  lxw_worksheet* ws = workbook_add_worksheet(wb, "Report");
  if (!ws) return AppError::internal("xlsx: the sheet cannot be made");
  lxw_format* title = workbook_add_format(wb);
  format_set_bold(title);
  format_set_font_size(title, 14);
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_bottom(head, LXW_BORDER_THIN);
  format_set_bg_color(head, 0xE8EAF6);
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  lxw_format* money_total = workbook_add_format(wb);
  format_set_bold(money_total);
  format_set_top(money_total, LXW_BORDER_THIN);
  format_set_num_format(money_total, "#,##0.00");
  lxw_format* qty = workbook_add_format(wb);
  format_set_num_format(qty, "#,##0.###");
  lxw_format* pct = workbook_add_format(wb);
  format_set_num_format(pct, "0.00%");

  const std::size_t n = report.columns.size();
  // LXW_NO_ERROR is 0, so a non-zero result here and below means the call failed.
  for (std::size_t k = 0; k < n; ++k)
    if (auto e = worksheet_set_column(ws, static_cast<lxw_col_t>(k), static_cast<lxw_col_t>(k), k == 0 ? 24 : 14,
                                      nullptr))
      return fail(e);
  // Rows 0 to 3, down to the headers, stay in view while the body scrolls.
  worksheet_freeze_panes(ws, 4, 0);
  if (auto e = worksheet_write_string(ws, 0, 0, labels.title.c_str(), title)) return fail(e);
  if (auto e = worksheet_write_string(ws, 1, 0, labels.subtitle.c_str(), nullptr)) return fail(e);
  // The headers are indexed without a bounds check: this relies on check_export_labels having
  // found one per column.
  for (std::size_t k = 0; k < n; ++k)
    if (auto e = worksheet_write_string(ws, 3, static_cast<lxw_col_t>(k), labels.headers[k].c_str(), head))
      return fail(e);

  // Stored integers are scaled to real figures: money 12345 becomes 123.45, quantity 1500 becomes
  // 1.5, and percent 1234 becomes 0.1234, which the format shows as 12.34%.
  auto write_cell = [&](lxw_row_t r, std::size_t k, const Cell& c, bool total) -> lxw_error {
    const auto col = static_cast<lxw_col_t>(k);
    const ColKind kind = report.columns[k].kind;
    if (c.value) {
      const double v = static_cast<double>(*c.value);
      switch (kind) {
        case ColKind::money: return worksheet_write_number(ws, r, col, v / 100.0, total ? money_total : money);
        case ColKind::qty: return worksheet_write_number(ws, r, col, v / 1000.0, qty);
        case ColKind::percent: return worksheet_write_number(ws, r, col, v / 10000.0, pct);
        default: return worksheet_write_number(ws, r, col, v, nullptr);
      }
    }
    if (!c.text) return LXW_NO_ERROR;
    if (kind == ColKind::date)
      return worksheet_write_string(ws, r, col, format_shop_date(*c.text, date_format).c_str(), nullptr);
    // Written as a string cell, a text starting with "=" is not evaluated as a formula, so
    // guard_csv_cell is not needed here.
    return worksheet_write_string(ws, r, col, c.text->c_str(), nullptr);
  };
  lxw_row_t r = 4;
  for (const auto& row : report.rows) {
    for (std::size_t k = 0; k < n && k < row.size(); ++k)
      if (auto e = write_cell(r, k, row[k], false)) return fail(e);
    ++r;
  }
  // After the loop r is the row below the body: with 10 rows, index 14. The label fills column 0,
  // so the totals start at column 1 and the row count held in the first total is not written.
  if (auto e = worksheet_write_string(ws, r, 0, labels.total.c_str(), bold)) return fail(e);
  for (std::size_t k = 1; k < n && k < report.totals.size(); ++k)
    if (report.columns[k].total)
      if (auto e = write_cell(r, k, report.totals[k], true)) return fail(e);

  // Set before the call because workbook_close frees the workbook even when it fails; the guard
  // closing it again would free it twice.
  closed = true;
  if (const lxw_error saved = workbook_close(wb); saved != LXW_NO_ERROR)
    return xlsx_export_failed(lxw_strerror(saved));
  // Each step runs only if the one before succeeded, and the first error is the one reported.
  auto file = folder.begin_file();
  Status placed = file ? file->copy_from(tmp) : Status(file.error());
  if (placed) placed = file->finish();
  if (placed) placed = file->place();
  if (!placed) return xlsx_export_failed(target.path().string() + ": " + placed.error().text());
  return static_cast<std::int64_t>(report.rows.size());
}

}  // namespace qalix::services::reports
