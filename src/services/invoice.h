// The records and enums of `src/services/invoice` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::services::invoice {

struct PaymentTotals {
  std::int64_t paidPaisa = 0;
  // Unpaid part, added to the customer's balance.
  std::int64_t creditPaisa = 0;
  std::int64_t cashPaisa = 0;
  std::int64_t changePaisa = 0;
  bool operator==(const PaymentTotals&) const = default;
};
QX_RECORD(PaymentTotals, "src/services/invoice", paidPaisa, creditPaisa, cashPaisa, changePaisa)

}  // namespace qalix::services::invoice
