/*
 * Turns a series' running counter into the next number and renders a number through a placeholder
 * pattern. next_sequence reads the counter stored under the series' key and the highest number in
 * the series' table, moves one past the larger and writes that back before handing it out.
 * format_document_number is pure text work without the database; the caller passes it the sequence
 * it was given. numbers_by_sequence runs the same formatter twice, so its answer follows the
 * formatter's own idea of a placeholder.
 */
#include "services/numbering.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "db/repo/maintenance.h"
#include "db/repo/settings.h"

namespace qalix::services::numbering {

std::string_view series_key(Series s) {
  switch (s) {
    case Series::invoice: return "seq_invoice";
    case Series::customer_return: return "seq_return";
    case Series::supplier_return: return "seq_supplier_return";
    case Series::purchase_order: return "seq_po";
    case Series::job_card: return "seq_job_card";
    case Series::transfer: return "seq_transfer";
  }
  // With no default case, a compiler that checks switches can report a series added to the enum
  // but not here.
  return {};
}

std::string_view series_table(Series s) {
  switch (s) {
    case Series::invoice: return "invoices";
    case Series::customer_return: return "returns";
    case Series::supplier_return: return "supplier_returns";
    case Series::purchase_order: return "purchase_orders";
    case Series::job_card: return "job_cards";
    case Series::transfer: return "stock_transfers";
  }
  return {};
}

namespace {
// An optional sign and decimal digits only, within 64 bits.
std::optional<std::int64_t> parse_counter(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    // from_chars takes a "-" but not a "+", so the plus is removed by hand. The digit check after
    // it stops "+-5" from being read as -5.
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The parse must end where the text ends, so "12a" is refused instead of read as 12. Empty text
  // fails here too.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The decimal digits of v, zero-padded to at least `width` (sign in front).
std::string zero_pad(std::int64_t v, int width) {
  // Negating as unsigned keeps INT64_MIN defined, where -v would overflow.
  const unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const std::string digits = std::to_string(mag);
  std::string out = v < 0 ? "-" : "";
  // The width counts digits, not the sign: -7 at width 3 gives "-007", and 1234 at width 2 stays
  // "1234".
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  return out + digits;
}

// The width after "SEQ:": unsigned decimal with an optional "+"; anything
// else counts as 1, and more than 12 as 12.
int seq_width(std::string_view n) {
  if (!n.empty() && n.front() == '+') n.remove_prefix(1);
  if (n.empty()) return 1;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // An overflow says nothing about what follows the digits, so the whole text is scanned: twenty
    // nines give 12, twenty nines and an "x" give 1.
    for (char c : n)
      if (c < '0' || c > '9') return 1;
    return 12;
  }
  if (ec != std::errc() || p != n.data() + n.size()) return 1;
  return v > 12 ? 12 : static_cast<int>(v);
}
}  // namespace

Result<std::int64_t> next_sequence(db::Connection& conn, Series series) {
  const auto key = series_key(series);
  auto stored = QX_TRY(db::settings::get_app_meta(conn, key));
  const std::int64_t counter = stored ? parse_counter(*stored).value_or(0) : 0;
  const std::int64_t highest = QX_TRY(db::maintenance::highest_sequence(conn, series_table(series)));
  // Either side may be ahead. Counter 7 with 12 in the table gives 13, and so does counter 12 with
  // 7 in the table, so a number once counted is not issued again when its row is gone.
  const std::int64_t top = std::max(counter, highest);
  // Tested before the addition, which would overflow, and before the write, so the stored counter
  // stays as it was.
  if (top == INT64_MAX) return AppError::internal("document sequence exhausted");
  const std::int64_t next = top + 1;
  QX_CHECK(db::settings::set_app_meta(conn, key, std::to_string(next)));
  return next;
}

std::string format_document_number(std::string_view pattern, std::string_view prefix, date::year_month_day date,
                                   std::int64_t seq) {
  const int year = static_cast<int>(date.year());
  std::string out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const auto open = pattern.find('{', pos);
    if (open == std::string_view::npos) break;
    // The first "}" closes the placeholder even if another "{" lies between: "{A{SEQ}" has the
    // name "A{SEQ", which is unknown and copied whole.
    const auto close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(pos, open - pos));
    const auto name = pattern.substr(open + 1, close - open - 1);
    if (name == "YYYY") {
      out += zero_pad(year, 4);
    } else if (name == "YY") {
      // The remainder takes the sign of the year, so 100 is added and reduced again: 2026 gives
      // 26, and year -1 gives 99.
      out += zero_pad(((year % 100) + 100) % 100, 2);
    } else if (name == "MM") {
      out += zero_pad(static_cast<unsigned>(date.month()), 2);
    } else if (name == "DD") {
      out += zero_pad(static_cast<unsigned>(date.day()), 2);
    } else if (name == "SEQ") {
      out += std::to_string(seq);
    } else if (name.substr(0, 4) == "SEQ:") {
      out += zero_pad(seq, seq_width(name.substr(4)));
    } else if (name == "PREFIX") {
      out.append(prefix);
    } else {
      out.append(pattern.substr(open, close - open + 1));
    }
    // Scanning resumes after the placeholder in the pattern, not in the output, so a prefix that
    // contains "{SEQ}" is not filled in turn.
    pos = close + 1;
  }
  out.append(pattern.substr(pos));
  return out;
}

bool numbers_by_sequence(std::string_view pattern) {
  // Filled with two different sequences, a pattern that uses the sequence
  // gives two different numbers; the other placeholders do not depend on it.
  const date::year_month_day day{date::year{2000}, date::month{1}, date::day{1}};
  // "INV-{YYYY}" gives "INV-2000" both times, so false; "{SEQ:3}" gives "001" and "002", so true.
  return format_document_number(pattern, "", day, 1) != format_document_number(pattern, "", day, 2);
}

}  // namespace qalix::services::numbering
