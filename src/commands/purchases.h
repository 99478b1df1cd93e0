// The records and enums of `src/commands/purchases` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::purchases {

struct PoFilter {
  // Searched in the purchase-order number, the supplier and the supplier's bill number.
  std::string q;
  std::optional<std::int64_t> supplierId;
  std::optional<std::string> status;
  std::optional<std::string> dateFrom;
  std::optional<std::string> dateTo;
  bool includeDeleted = false;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  bool operator==(const PoFilter&) const = default;
};
QX_RECORD(PoFilter, "src/commands/purchases", q, supplierId, status, dateFrom, dateTo, includeDeleted, limit, offset)

}  // namespace qalix::commands::purchases
