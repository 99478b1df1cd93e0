/*
 * Converts decimal text to a scaled 64-bit integer in two layers. parse_money_text strips what
 * people write around an amount and settles its sign, then hands the cleaned text to
 * parse_scaled_decimal, which accepts only the shape is_scaled_decimal_text passes. The arithmetic
 * is all integer, so nothing is rounded, and a value that does not fit is refused.
 */
#include "services/csv_io/money_text.h"

#include <string>

#include "core/text.h"

namespace qalix::services::csv_io {
namespace {
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

bool is_scaled_decimal_text(std::string_view s, int decimals) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  const auto dot = s.find('.');
  const std::string_view int_part = s.substr(0, dot);
  const std::string_view frac_part = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  const auto d = static_cast<std::size_t>(decimals);
  // Without integer digits at least one fraction digit is needed, so "7." and ".5" pass while "",
  // "-" and "." fail. A second dot lands in frac_part and fails the digit test.
  const bool shape_ok = int_part.empty() ? (!frac_part.empty() && frac_part.size() <= d) : frac_part.size() <= d;
  return shape_ok && all_digits(int_part) && all_digits(frac_part);
}

std::optional<std::int64_t> parse_scaled_decimal(std::string_view s, int decimals) {
  if (!is_scaled_decimal_text(s, decimals)) return std::nullopt;
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  const auto dot = s.find('.');
  const std::string_view int_part = s.substr(0, dot);
  const std::string_view frac_part = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  const auto d = static_cast<std::size_t>(decimals);
  // Accumulate the magnitude negatively so that the smallest value fits too.
  std::int64_t v = 0;
  auto push_digit = [&](int digit) {
    // Division truncates toward zero, so with v at -922337203685477580 a digit 8 still fits and
    // reaches INT64_MIN, while 9 is refused.
    if (v < (INT64_MIN + digit) / 10) return false;
    v = v * 10 - digit;
    return true;
  };
  for (char c : int_part)
    if (!push_digit(c - '0')) return std::nullopt;
  // Runs d steps, padding with zeros: "12.5" with two decimals pushes 1, 2, 5, 0 and gives 1250.
  for (std::size_t i = 0; i < d; ++i)
    if (!push_digit(i < frac_part.size() ? frac_part[i] - '0' : 0)) return std::nullopt;
  if (negative) return v;
  if (v == INT64_MIN) return std::nullopt;
  return -v;
}

std::optional<std::int64_t> parse_money_text(std::string_view input) {
  std::string_view t = text::trim(input);
  bool negative = false;
  if (!t.empty() && t.front() == '-') {
    negative = true;
    t = text::trim_start(t.substr(1));
  }
  std::size_t first_digit = 0;
  while (first_digit < t.size() && (t[first_digit] < '0' || t[first_digit] > '9')) ++first_digit;
  if (first_digit == t.size()) return std::nullopt;
  std::string_view prefix = text::trim(t.substr(0, first_digit));
  // A lone dot here belongs to the number, so ".50" is 50 paisa; the dot in "Rs.50" goes with the
  // word, giving 5000.
  if (!(prefix.empty() || prefix == "-" || prefix == "." || prefix == "-.")) {
    while (!prefix.empty() && prefix.back() == '.') prefix.remove_suffix(1);
    prefix = text::trim_end(prefix);
    if (!prefix.empty() && prefix.back() == '-') negative = !negative;
    if (prefix.find(',') != std::string_view::npos) return std::nullopt;
    t = t.substr(first_digit);
  }
  std::size_t end = t.size();
  while (end > 0 && !((t[end - 1] >= '0' && t[end - 1] <= '9') || t[end - 1] == '.')) --end;
  t = t.substr(0, end);
  std::string cleaned;
  cleaned.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ',' || t[i] == ' ') continue;
    if (t[i] == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    cleaned.push_back(t[i]);
  }
  auto v = parse_scaled_decimal(cleaned, 2);
  if (!v) return std::nullopt;
  if (!negative) return v;
  // The cleaned text can carry its own minus, so INT64_MIN is possible here and has no positive
  // counterpart.
  if (*v == INT64_MIN) return std::nullopt;
  return -*v;
}

}  // namespace qalix::services::csv_io
