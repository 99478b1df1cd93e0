/*
 * Cuts a scanned code into item code and value by fixed positions after the prefix, answering none
 * at the first check that fails.
 */
#include "services/scale.h"

#include <algorithm>

#include "core/text.h"

namespace qalix::services::scale {

std::optional<ScaleLabel> parse_scale_barcode(std::string_view code, const db::settings::RetailSettings& settings) {
  const std::string_view c = text::trim(code);
  const std::string_view prefix = text::trim(settings.scaleBarcodePrefix);
  if (prefix.empty() || prefix.size() > c.size()) return std::nullopt;
  if (c.substr(0, prefix.size()) != prefix) return std::nullopt;
  if (!std::all_of(c.begin(), c.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
  const auto item_digits = static_cast<std::size_t>(std::clamp<std::int64_t>(settings.scaleItemDigits, 1, 10));
  const auto value_digits = static_cast<std::size_t>(std::clamp<std::int64_t>(settings.scaleValueDigits, 1, 10));
  const std::string_view rest = c.substr(prefix.size());
  // Both counts are at most 10, so the value stays below 10^10 and fits 64 bits. With prefix 21
  // and five digits for each part, 2100042012507 gives item 00042 and value 1250; the last 7 is
  // left over.
  if (rest.size() < item_digits + value_digits) return std::nullopt;
  ScaleLabel label{std::string(rest.substr(0, item_digits)), 0};
  for (char ch : rest.substr(item_digits, value_digits)) label.value = label.value * 10 + (ch - '0');
  if (label.value == 0) return std::nullopt;
  return label;
}

}  // namespace qalix::services::scale
