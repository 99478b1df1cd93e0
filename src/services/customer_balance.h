// The cached customer balance. `customers.balance_paisa` is a copy of what
// the source rows sum to (db::ledger::compute_customer_balance); every write
// that adds, changes or removes such a row — a sale, a deleted invoice, a
// return, an exchange, a payment, an opening balance, a balance adjustment —
// calls refresh_customer_balance inside its own transaction, after its
// change, so a committed cache always agrees with the statement. (Merging
// customers carries the cached balances over instead.)
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::services::customer_balance {

// Recomputes the balance of `customer_id` from its live source rows and
// stores it (with updated_at = `at`), whether or not the customer row is
// live; returns it. The caller holds the database lock and its open write
// transaction; a failure leaves the caller to roll back.
Result<std::int64_t> refresh_customer_balance(db::Connection& conn, std::int64_t customer_id, std::string_view at);

}  // namespace qalix::services::customer_balance
