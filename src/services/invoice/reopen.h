// A saved invoice opened again at the counter: as a whole draft to change and
// send again, or as the lines of a customer's last bill to sell once more.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.h"
#include "db/connection.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// The draft of live invoice `invoice_id` as it was saved: customer, vehicle,
// lines with their serials, tyre positions and memberships, staff, payments,
// discounts, coupon, points and collected balance. payInFull is false and the
// exchange credit 0. NotFound for a missing or deleted invoice. The caller
// holds the database lock.
Result<InvoiceDraft> load_invoice_draft(db::Connection& conn, std::int64_t invoice_id);

// The lines of the newest live invoice of the vehicle (or, without a
// vehicle, of the customer) as fresh lines at the catalogue prices it
// carried: no discounts, staff, serials or memberships; free services,
// buy-backs and lines without a product left out. Empty when there is none.
Result<std::vector<DraftLine>> repeat_last_lines(db::Connection& conn,
                                                                  std::optional<std::int64_t> vehicle_id,
                                                                  std::optional<std::int64_t> customer_id);

}  // namespace qalix::services::invoice
