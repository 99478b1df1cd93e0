// The records and enums of `src/commands/expenses` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::expenses {

struct MoneyFilter {
  std::optional<std::string> dateFrom;
  std::optional<std::string> dateTo;
  std::optional<std::int64_t> categoryId;
  std::string q;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  bool operator==(const MoneyFilter&) const = default;
};
QX_RECORD(MoneyFilter, "src/commands/expenses", dateFrom, dateTo, categoryId, q, limit, offset)

}  // namespace qalix::commands::expenses
