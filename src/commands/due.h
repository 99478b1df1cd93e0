// The records and enums of `src/commands/due` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::due {

enum class Outcome { called, will_come, not_interested, no_answer };
QX_ENUM(Outcome, "src/commands/due", called, will_come, not_interested, no_answer)

}  // namespace qalix::commands::due
