// The records and enums of `src/commands/retail` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::retail {

struct WarrantyRow {
  std::int64_t id = 0;
  std::string product;
  std::optional<std::string> serial;
  std::int64_t invoiceId = 0;
  std::string invoiceNo;
  std::optional<std::string> customer;
  std::optional<std::string> phone;
  std::string startsOn;
  std::string endsOn;
  // "active", "claimed" or "void"; an active warranty past its end is shown as expired on screen.
  std::string status;
  std::int64_t daysLeft = 0;
  std::string notes;
  bool operator==(const WarrantyRow&) const = default;
};
QX_RECORD(WarrantyRow, "src/commands/retail", id, product, serial, invoiceId, invoiceNo, customer, phone, startsOn, endsOn, status, daysLeft, notes)

}  // namespace qalix::commands::retail
