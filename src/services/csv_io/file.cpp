/*
 * Turns the bytes of an import source into rows of named text cells, and single cells into numbers
 * for the importers. The refusals run in order: extension, reading, UTF-8, then the header, so the
 * splitter only works on valid text and no rows are given without a "name" column. Cells are
 * stored under normalised names, so lookups must use names such as "retail_price". The number
 * parsers mark a malformed cell as bad and leave reporting it to the caller.
 */
#include "services/csv_io/file.h"

#include <algorithm>
#include <limits>

#include "core/csv.h"
#include "core/text.h"
#include "services/csv_io/money_text.h"
#include "services/unicode_text.h"

namespace qalix::services::csv_io {
namespace {

// Extension test: the text after the last dot of the file name is "csv" or
// "txt" in any letter case.
bool has_import_extension(std::string_view ext) {
  return text::ascii_iequal(ext, "csv") || text::ascii_iequal(ext, "txt");
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // min is the smallest code point that needs this many bytes; a smaller result means an
    // overlong form, as C0 80 would decode to 0, below 0x80.
    char32_t min = 0, c = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, min = 0x80, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, min = 0x800, c = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, min = 0x10000, c = b0 & 0x07;
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Splits the text into records by the fixed dialect. Empty lines give no
// record.
std::vector<std::vector<std::string>> split_records(std::string_view t) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string cell;
  // Stays false for an empty line, which tells it from a record with one empty cell: a line
  // holding only a pair of quotes sets it.
  bool record_open = false;  // a character of the current record was seen
  std::size_t i = 0;
  const std::size_t n = t.size();
  auto end_record = [&] {
    if (record_open) {
      record.push_back(std::move(cell));
      records.push_back(std::move(record));
    }
    record = {};
    cell = {};
    record_open = false;
  };
  bool cell_start = true;
  while (i < n) {
    const char c = t[i];
    if (cell_start && c == '"') {
      record_open = true;
      // With this off, text after the closing quote joins the same cell and a further quote is
      // ordinary: "ab"c"d reads as abc"d. A quote that is not closed takes the rest of the text
      // into the cell.
      cell_start = false;
      ++i;
      while (i < n) {
        if (t[i] == '"') {
          if (i + 1 < n && t[i + 1] == '"') {
            cell.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell.push_back(t[i]);
        ++i;
      }
      continue;
    }
    if (c == ',') {
      record_open = true;
      record.push_back(std::move(cell));
      cell = {};
      cell_start = true;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      end_record();
      cell_start = true;
      i += (c == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    record_open = true;
    cell_start = false;
    cell.push_back(c);
    ++i;
  }
  end_record();
  return records;
}

// Lives at namespace scope because cell_text returns a reference, which must outlive the call when
// the column is missing.
const std::string kEmpty;

}  // namespace

std::string normalize_header(std::string_view cell) {
  std::string out = unicode_text::to_lower(text::trim(cell));
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

namespace {

// The header and the rows of the text read (what follows the size test).
Result<ImportFile> read_import_table(std::string_view text) {
  if (!is_valid_utf8(text)) return AppError::validation("errors.importEncoding");
  // Left in place, the byte order mark would become part of the first header cell, and a file
  // starting with "name" would fail the test for that column.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  auto records = split_records(text);
  if (records.empty()) return AppError::validation("errors.importNoName");
  ImportFile file;
  std::vector<std::string> header;
  header.reserve(records.front().size());
  bool has_name = false;
  for (const auto& h : records.front()) {
    file.header.emplace_back(text::trim(h));
    header.push_back(normalize_header(h));
    if (header.back() == "name") has_name = true;
  }
  if (!has_name) return AppError::validation("errors.importNoName");

  std::vector<ImportRow>& rows = file.rows;
  rows.reserve(records.size() - 1);
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& rec = records[r];
    bool blank = true;
    for (const auto& c : rec)
      if (!text::trim(c).empty()) {
        blank = false;
        break;
      }
    if (blank) continue;
    ImportRow row;
    row.line = static_cast<std::int64_t>(r) + 1;
    const std::size_t width = std::min(header.size(), rec.size());
    row.cells.reserve(width);
    for (std::size_t k = 0; k < width; ++k) {
      std::string value = unguard_csv_cell(text::trim(rec[k]));
      bool replaced = false;
      for (auto& [name, v] : row.cells)
        if (name == header[k]) {
          // Applies even when the later cell is empty; a record too short to reach the later
          // column keeps the earlier value.
          v = std::move(value);  // a later column of the same name wins
          replaced = true;
          break;
        }
      if (!replaced) row.cells.emplace_back(header[k], std::move(value));
    }
    rows.push_back(std::move(row));
  }
  return file;
}

}  // namespace

Result<std::vector<ImportRow>> read_import_file(const ReadSource& source) {
  return QX_TRY(read_import(source)).rows;
}

Result<ImportFile> read_import(const ReadSource& source) {
  if (!has_import_extension(source.extension())) return AppError::validation("errors.importFile");
  const std::string data = QX_TRY(source.read_all());
  return read_import_table(data);
}

std::vector<std::string> ignored_columns(const ImportFile& file, const std::vector<std::string>& read_columns) {
  std::vector<std::string> out;
  std::vector<std::string> seen;
  for (const auto& cell : file.header) {
    const std::string name = normalize_header(cell);
    if (name.empty()) continue;
    if (std::find(read_columns.begin(), read_columns.end(), name) != read_columns.end()) continue;
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    out.emplace_back(text::trim(cell));
  }
  return out;
}


const std::string& cell_text(const ImportRow& row, std::string_view column) {
  for (const auto& [name, v] : row.cells)
    if (name == column) return v;
  return kEmpty;
}

bool has_cell(const ImportRow& row, std::string_view column) {
  for (const auto& [name, v] : row.cells)
    if (name == column) return true;
  return false;
}

NumberCell parse_int_cell(const ImportRow& row, std::string_view column) {
  const std::string& cell = cell_text(row, column);
  if (cell.empty()) return {};
  std::string t;
  // Commas go wherever they stand, so "1,250" gives 1250; a cell of commas alone is bad, not
  // empty.
  for (char c : cell)
    if (c != ',') t.push_back(c);
  if (t.empty()) return {std::nullopt, true};
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i == t.size()) return {std::nullopt, true};
  std::uint64_t v = 0;
  // The magnitude is read unsigned, because the negative side reaches one further, to 2^63.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return {std::nullopt, true};
    const std::uint64_t d = static_cast<std::uint64_t>(t[i] - '0');
    // Tests v * 10 + d against the limit before computing it. For a positive number with v at
    // 922337203685477580, d = 7 passes, while d = 8 lowers the quotient to 922337203685477579 and
    // is refused.
    if (v > (limit - d) / 10) return {std::nullopt, true};
    v = v * 10 + d;
  }
  // The magnitude 2^63 has no positive int64 counterpart to negate, so the minimum is returned
  // directly.
  if (negative)
    return {v == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v),
            false};
  return {static_cast<std::int64_t>(v), false};
}

MoneyCell parse_money_cell(const ImportRow& row, std::string_view column) {
  const std::string& cell = cell_text(row, column);
  if (cell.empty()) return {};
  const auto v = parse_money_text(cell);
  if (!v) return {std::nullopt, true};
  // A number that reads but lies beyond the money limit gives no amount here and is marked bad,
  // like a text that is no number.
  const auto amount = decltype(MoneyCell::value)::value_type::from(*v);
  if (!amount) return {std::nullopt, true};
  return {amount, false};
}

void push_issue(std::vector<ImportIssue>& issues, std::int64_t line, std::string_view column,
                std::string_view message_key) {
  issues.push_back(ImportIssue{line, std::string(column), std::string(message_key)});
}

}  // namespace qalix::services::csv_io
