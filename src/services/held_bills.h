// Parking an unfinished bill at the counter and taking it back. Held bills
// are no business records: no date, no audit entry, and no write gate at the
// caller (a counter may park a bill while the clock waits for confirmation).
// Both run inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/held_bills.h"

namespace qalix::services::held_bills {

// Stores `payload` under `label` (both already checked) and answers every
// held bill, oldest first.
Result<std::vector<db::held_bills::HeldBill>> hold_bill(db::Connection& conn, const UserPublic& user,
                                                        std::string_view label, std::string_view payload,
                                                        TimePoint now, std::string_view at);

// Removes held bill `id` and answers it; found and removed in one
// transaction, so two counters taking the same bill cannot both get it.
// Refusals: not found.
Result<db::held_bills::HeldBill> take_held(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::held_bills
