// The records and enums of `src/db/repo/invoices` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::db::invoices {

struct InvoiceFilter {
  std::string dateFrom;
  std::string dateTo;
  // Invoice number, customer name or phone, registration.
  std::string q;
  std::optional<std::int64_t> customerId;
  bool includeDeleted = false;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  bool operator==(const InvoiceFilter&) const = default;
};
QX_RECORD(InvoiceFilter, "src/db/repo/invoices", dateFrom, dateTo, q, customerId, includeDeleted, limit, offset)

}  // namespace qalix::db::invoices
