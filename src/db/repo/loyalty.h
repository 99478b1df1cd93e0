// Reads of the loyalty ledger and of coupon use that the bill computation,
// the loyalty window and the coupon list share. Call under the database lock.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::loyalty {

// The customer's points: the sum over every posting of the customer's
// loyalty account (the ledger, not the stored balance); 0 without an account.
Result<std::int64_t> get_loyalty_balance(Connection& conn, std::int64_t customer_id);

// The points a bill may spend: the balance, less what the invoice being
// edited (if any) posted itself, so a bill's own points count again.
Result<std::int64_t> get_available_loyalty_points(Connection& conn, std::int64_t customer_id,
                                                  std::optional<std::int64_t> editing_invoice_id);

// How often a coupon is in use: live (not reversed) redemptions, leaving out
// those of the invoice being edited, of one customer or of every customer.
Result<std::int64_t> count_coupon_redemptions(Connection& conn, std::int64_t coupon_id,
                                              std::optional<std::int64_t> editing_invoice_id,
                                              std::optional<std::int64_t> customer_id);

}  // namespace qalix::db::loyalty
