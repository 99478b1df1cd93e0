/*
 * Builds a whole CSV export in memory, writes it to its target, and turns stored figures and dates
 * into cell text. Quoting is applied to every field here, but the apostrophe guards and the number
 * formats are not: the caller must run each cell through the right helper before handing over the
 * rows. The guards and their undoing share the same two tests, so a guarded cell reads back as it
 * was.
 */
#include "core/csv.h"

#include "core/log.h"

namespace qalix {
namespace {

void append_field(std::string& out, const std::string& f) {
  if (f.find_first_of(",\"\r\n") == std::string::npos) {
    out += f;
    return;
  }
  out.push_back('"');
  for (char c : f) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_record(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    append_field(out, fields[i]);
  }
  out.push_back('\n');
}

std::string digits_padded(std::uint64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

bool formula_like(std::string_view t) {
  if (t.empty()) return false;
  const char c = t[0];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' || c == '\'';
}

// Digits a spreadsheet would read as a number and change: a leading zero it
// drops, or more digits than a double holds exactly.
bool number_like_code(std::string_view t) {
  if (t.size() < 2) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return t[0] == '0' || t.size() > 15;
}

std::uint64_t magnitude(std::int64_t v) {
  // Subtracting in unsigned arithmetic also covers the lowest 64-bit value, whose positive
  // counterpart does not fit a signed one.
  return v < 0 ? 0ULL - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

Result<std::string> build_csv(const std::vector<std::string>& header,
                              const std::vector<std::vector<std::string>>& rows) {
  std::string out = "\xEF\xBB\xBF";
  append_record(out, header);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The header counts as record 1, so rows[0] is reported as record 2.
    if (rows[i].size() != header.size())
      return AppError::internal("csv: found record " + std::to_string(i + 2) + " with " +
                                std::to_string(rows[i].size()) + " fields, but the header has " +
                                std::to_string(header.size()) + " fields");
    append_record(out, rows[i]);
  }
  return out;
}

Result<std::int64_t> write_csv_file(const ExportTarget& target, const std::vector<std::string>& header,
                                    const std::vector<std::vector<std::string>>& rows) {
  // The text is built before the folder is opened, so a row of the wrong width fails with the
  // target untouched.
  const std::string data = QX_TRY(build_csv(header, rows));
  const ExportFolder folder = QX_TRY(target.open());
  if (Status written = folder.put_file(data); !written) {
    log::warn("zuq_lib", "export to " + target.path().string() + " failed: " + written.error().text());
    return AppError::validation("errors.exportFailed");
  }
  return static_cast<std::int64_t>(rows.size());
}

std::string guard_csv_cell(std::string_view text) {
  if (formula_like(text)) return "'" + std::string(text);
  return std::string(text);
}

std::string guard_csv_code_cell(std::string_view text) {
  if (formula_like(text) || number_like_code(text)) return "'" + std::string(text);
  return std::string(text);
}

std::string unguard_csv_cell(std::string_view cell) {
  if (cell.size() >= 2 && cell[0] == '\'') {
    const std::string_view rest = cell.substr(1);
    // "'007" becomes "007", while "'abc" stays, since no guard would have marked "abc". A cell
    // that began as "'abc" was written as "''abc" and loses just one apostrophe.
    if (formula_like(rest) || number_like_code(rest)) return std::string(rest);
  }
  return std::string(cell);
}

std::string format_money_plain(std::int64_t paisa) {
  const std::uint64_t m = magnitude(paisa);
  std::string out = paisa < 0 ? "-" : "";
  out += std::to_string(m / 100);
  // 12305 leaves a remainder of 5, padded to "05"; unpadded it would read as 123.5.
  if (m % 100 != 0) out += "." + digits_padded(m % 100, 2);
  return out;
}

std::string format_qty_plain(std::int64_t milli) {
  const std::uint64_t m = magnitude(milli);
  std::string out = milli < 0 ? "-" : "";
  out += std::to_string(m / 1000);
  if (m % 1000 != 0) {
    // 1050 leaves "050", trimmed to "05" for "1.05". The remainder is not zero here, so the
    // trimming stops before the text runs empty.
    std::string frac = digits_padded(m % 1000, 3);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out;
}

std::string format_shop_date(std::string_view date_text, std::string_view date_format) {
  if (date_text.size() < 10) return std::string(date_text);
  const std::string_view head = date_text.substr(0, 10);
  const auto d1 = head.find('-');
  const auto d2 = d1 == std::string_view::npos ? d1 : head.find('-', d1 + 1);
  // The first ten characters must hold exactly two dashes, the first after four characters;
  // whether the parts are digits is not checked.
  if (d1 != 4 || d2 == std::string_view::npos || head.find('-', d2 + 1) != std::string_view::npos)
    return std::string(date_text);
  const std::string y(head.substr(0, d1)), m(head.substr(d1 + 1, d2 - d1 - 1)), d(head.substr(d2 + 1));
  if (date_format == "DD/MM/YYYY") return d + "/" + m + "/" + y;
  if (date_format == "MM/DD/YYYY") return m + "/" + d + "/" + y;
  if (date_format == "YYYY-MM-DD") return y + "-" + m + "-" + d;
  // Anything after the tenth character is dropped: "2024-03-09 14:30" gives "09-03-2024".
  return d + "-" + m + "-" + y;
}

}  // namespace qalix
