// The one CSV writer of every export, and the plain-text formatters of its
// cells. Dialect: "," separators, a field quoted only when it holds a comma,
// a quotation mark, CR or LF (quotes doubled inside), every record ending in
// one LF; UTF-8 with a leading byte-order mark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/export_target.h"

namespace qalix {

// The complete file content (BOM, header, rows), or Internal "csv: ..." when a
// row's field count differs from the header's.
Result<std::string> build_csv(const std::vector<std::string>& header,
                              const std::vector<std::vector<std::string>>& rows);

// The one guard of text cells, for every CSV file the program writes: a cell
// that a spreadsheet would take for a formula or a signed number (first
// character =, +, -, @, TAB, CR, or an apostrophe) gets a leading apostrophe.
// Cells that are numbers by nature (money, quantities) are not passed here.
std::string guard_csv_cell(std::string_view text);

// guard_csv_cell, and also an apostrophe before a cell made only of ASCII
// digits that a spreadsheet would turn into a number and lose digits of: two
// or more digits beginning with "0" (a barcode "0012345678905", a phone
// "03001234567"), or more than 15 digits. For the code, barcode and phone
// cells of files that are read back.
std::string guard_csv_code_cell(std::string_view text);

// The cell as it was before either guard: one apostrophe dropped when the
// rest is a text one of the guards would have marked; anything else as it is.
std::string unguard_csv_cell(std::string_view cell);

// Writes build_csv to `target` and gives the number of data rows. The bytes go
// to a temporary file in the target's opened folder (ExportTarget::open) that
// is then renamed over the target there, so a failed export never leaves an
// earlier file truncated nor a temporary file behind. Errors:
// Internal "csv: ..." (nothing written) or Validation "errors.exportFailed"
// (the file could not be written; the OS message only goes to the log).
Result<std::int64_t> write_csv_file(const ExportTarget& target, const std::vector<std::string>& header,
                                    const std::vector<std::vector<std::string>>& rows);

// Paisa as a plain decimal: 12345 → "123.45", 12300 → "123", −5 → "-0.05".
std::string format_money_plain(std::int64_t paisa);

// Milli-units as a plain decimal: 1500 → "1.5", 2000 → "2", −250 → "-0.25".
std::string format_qty_plain(std::int64_t milli);

// A "YYYY-MM-DD…" text in the shop's date format ("DD/MM/YYYY", "MM/DD/YYYY",
// "YYYY-MM-DD", otherwise "DD-MM-YYYY"); texts of another shape unchanged.
std::string format_shop_date(std::string_view date_text, std::string_view date_format);

}  // namespace qalix
