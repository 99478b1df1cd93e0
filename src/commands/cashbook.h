// The records and enums of `src/commands/cashbook` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::cashbook {

enum class CashKind { opening, to_owner, from_owner, other_in, other_out };
QX_ENUM(CashKind, "src/commands/cashbook", opening, to_owner, from_owner, other_in, other_out)

struct CashEntryInput {
  CashKind kind{};
  std::int64_t amountPaisa = 0;
  std::string note;
  bool operator==(const CashEntryInput&) const = default;
};
QX_RECORD(CashEntryInput, "src/commands/cashbook", kind, amountPaisa, note)

struct EndShiftInput {
  std::int64_t countedPaisa = 0;
  std::optional<std::int64_t> handedToUserId;
  std::string note;
  bool operator==(const EndShiftInput&) const = default;
};
QX_RECORD(EndShiftInput, "src/commands/cashbook", countedPaisa, handedToUserId, note)

}  // namespace qalix::commands::cashbook
