// The records and enums of `src/services/stock` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::services::stock {

// A stock level that does not match the sum of its movements in the log.
struct Mismatch {
  std::int64_t variantId = 0;
  std::int64_t warehouseId = 0;
  std::optional<std::int64_t> batchId;
  std::int64_t levelMilli = 0;
  std::int64_t logMilli = 0;
  bool operator==(const Mismatch&) const = default;
};
QX_RECORD(Mismatch, "src/services/stock", variantId, warehouseId, batchId, levelMilli, logMilli)

}  // namespace qalix::services::stock
