// The records and enums of `src/commands/sales` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::sales {

struct VerifyResult {
  // The code was made by this shop's installation and has not been changed.
  bool genuine = false;
  std::optional<std::string> invoiceNo;
  std::optional<std::string> businessDate;
  std::optional<std::int64_t> totalPaisa;
  // The invoice exists here with the same total and is not deleted.
  bool matchesRecords = false;
  bool operator==(const VerifyResult&) const = default;
};
QX_RECORD(VerifyResult, "src/commands/sales", genuine, invoiceNo, businessDate, totalPaisa, matchesRecords)

}  // namespace qalix::commands::sales
