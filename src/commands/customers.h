// The records and enums of `src/commands/customers` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::customers {

struct MergeInput {
  // The customer that stays.
  std::int64_t keepId = 0;
  // The duplicates merged into it.
  std::vector<std::int64_t> mergeIds;
  std::string reason;
  bool operator==(const MergeInput&) const = default;
};
QX_RECORD(MergeInput, "src/commands/customers", keepId, mergeIds, reason)

}  // namespace qalix::commands::customers
