// The one reader of CSV import files, and the words the importers use to
// report problems inside rows.
//
// Dialect, fixed and never guessed: cells separated by ","; a record ends at
// CR, LF or CR LF; a cell whose first character is a double quote runs to
// the matching closing quote (CR, LF and "," inside it are text, "" stands
// for one quote) and any text after the closing quote up to the next "," or
// record end is appended as it is; a quote elsewhere is an ordinary
// character. An empty line is no record at all; a record whose cells are all
// blank is counted (it uses up its line number) and dropped.
//
// Exports put an apostrophe before a text cell that a spreadsheet would take
// for a formula or a number (guard_csv_cell and guard_csv_code_cell of
// core/csv); the reader drops that one apostrophe again (unguard_csv_cell),
// so a cell reads back as the text that was exported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/amount.h"
#include "core/error.h"
#include "core/read_source.h"
#include "core/wire.h"

namespace qalix::services::csv_io {

// One problem of one row: the row's line (the header is line 1), the
// normalised column it is reported on and its message key.
struct ImportIssue {
  std::int64_t line = 0;
  std::string column;
  std::string messageKey;
  bool operator==(const ImportIssue&) const = default;
};
QX_RECORD(ImportIssue, "src/commands/csv_io", line, column, messageKey)

// What an import did, or what its preview found it would do.
struct ImportPreview {
  std::int64_t rows = 0;
  std::int64_t created = 0;
  std::int64_t updated = 0;
  std::int64_t vehicles = 0;
  std::vector<ImportIssue> issues;
  // The file's column names (as written in its header) that the import does
  // not read, in file order: their cells are dropped.
  std::vector<std::string> ignoredColumns;
  bool operator==(const ImportPreview&) const = default;
};
QX_RECORD(ImportPreview, "src/commands/csv_io", rows, created, updated, vehicles, issues, ignoredColumns)

// One data record: its line (header = 1, blank records counted, empty lines
// not) and its cells by normalised column name, trimmed. A column the
// record does not reach has no entry, which is not the same as an empty one.
struct ImportRow {
  std::int64_t line = 0;
  std::vector<std::pair<std::string, std::string>> cells;
};

// A whole file: its header cells as written (trimmed) and its data rows.
struct ImportFile {
  std::vector<std::string> header;
  std::vector<ImportRow> rows;
};

// Files of this size or more are refused.
inline constexpr std::uintmax_t kMaxImportBytes = 52'428'800;

// The rule of a file named for import: "errors.importFile" for a path that
// is not absolute, holds a NUL, names no regular file or one of 50 MiB or
// more; "errors.importEncoding" when reading it fails.
inline constexpr ReadRule kImportSource{"errors.importFile", "errors.importEncoding", kMaxImportBytes - 1};

// Reads the whole file and gives its data rows in file order. Refusals
// (validation): those of `source` (made with kImportSource),
// "errors.importFile" (extension not csv or txt in any letter case),
// "errors.importEncoding" (not valid UTF-8), "errors.importNoName" (no
// header column "name"). Touches no database.
Result<std::vector<ImportRow>> read_import_file(const ReadSource& source);

// read_import_file, keeping the header as well.
Result<ImportFile> read_import(const ReadSource& source);

// The header cells of `file` (as written) whose normalised name is not one of
// `read_columns`, each once, in file order; empty header cells are left out.
std::vector<std::string> ignored_columns(const ImportFile& file, const std::vector<std::string>& read_columns);

// Header normalisation: trimmed, lower-cased, inner blanks (U+0020) as "_".
std::string normalize_header(std::string_view cell);

// The cell of `column`, or "" when the row has no such column.
const std::string& cell_text(const ImportRow& row, std::string_view column);
// Whether the row reaches the column at all (an empty cell counts).
bool has_cell(const ImportRow& row, std::string_view column);

// An integer or money cell: no value (no entry, or empty), a value, or bad.
struct NumberCell {
  std::optional<std::int64_t> value;
  bool bad = false;
};
// Commas removed, then an optional sign and digits within 64 bits.
NumberCell parse_int_cell(const ImportRow& row, std::string_view column);
// A money cell: no value, an amount within the money limit either side of
// zero, or bad (no number, or one beyond the limit).
struct MoneyCell {
  std::optional<SignedAmount<"errors.importMoney">> value;
  bool bad = false;
};
// parse_money_text of the cell, in paisa.
MoneyCell parse_money_cell(const ImportRow& row, std::string_view column);

void push_issue(std::vector<ImportIssue>& issues, std::int64_t line, std::string_view column,
                std::string_view message_key);

}  // namespace qalix::services::csv_io
