// The records and enums of `src/commands/profile` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::profile {

struct IndustryChangeInput {
  std::string industry;
  std::vector<std::string> modules;
  bool addDefaults = false;
  bool operator==(const IndustryChangeInput&) const = default;
};
QX_RECORD(IndustryChangeInput, "src/commands/profile", industry, modules, addDefaults)

}  // namespace qalix::commands::profile
