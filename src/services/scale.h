// Weighing-scale labels: a code of ASCII digits made of the shop's prefix,
// the item code and a weight (milli-units) or a price (paisa), laid out by
// the retail settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/repo/settings_retail.h"

namespace qalix::services::scale {

struct ScaleLabel {
  std::string item_code;  // leading zeros kept
  std::int64_t value = 0;
  bool operator==(const ScaleLabel&) const = default;
};

// The label in a scanned code, or none when the code is not a scale label
// under the settings: no prefix set, another prefix, a character other than
// an ASCII digit, too few digits for the item code and the value, or a value
// of 0. The digit counts are taken within 1..10; digits after the value are
// ignored. Blanks around the code and the prefix are ignored.
std::optional<ScaleLabel> parse_scale_barcode(std::string_view code, const db::settings::RetailSettings& settings);

}  // namespace qalix::services::scale
