// A customer's account as the source rows tell it: the balance (what the
// customer owes the shop, in paisa; negative for an advance or store credit)
// and the statement of every line with its running balance. Both count the
// same rows with the same signs, so the statement always ends at the balance.
//
// Reads only; the caller holds the database lock. Neither tests that the
// customer is live: an id without rows gives 0 and an empty statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::ledger {

/// One line of a customer's statement. `amount_paisa` is the effect on the balance (+ owes more).
struct StatementEntry {
  std::string date;
  /// opening | invoice | receipt | refund | adjustment | return
  std::string kind;
  std::int64_t id = 0;
  std::string reference;
  std::string note;
  std::int64_t amountPaisa = 0;
  std::int64_t balancePaisa = 0;
  /// Invoices: the bill total (the amount above is only its unpaid part).
  std::optional<std::int64_t> totalPaisa;
  bool operator==(const StatementEntry&) const = default;
};
QX_RECORD(StatementEntry, "src/db/repo/ledger", date, kind, id, reference, note, amountPaisa, balancePaisa,
          totalPaisa)

// Opening balances + credit of invoices + store credit spent on invoices
// − receipts (+ refunds and adjustments) − returns to the account or store
// credit + exchanges settled in store credit; live rows only.
Result<std::int64_t> compute_customer_balance(Connection& conn, std::int64_t customer_id);

// Whether a failure of the two reads above is a sum that left the 64-bit
// range (the engine's SUM, or a total or running balance beyond it).
bool is_out_of_range(const AppError& e);

// The whole statement, oldest first (date, creation time, id), each line's
// balancePaisa the running sum up to and including it.
Result<std::vector<StatementEntry>> load_customer_ledger(Connection& conn, std::int64_t customer_id);

}  // namespace qalix::db::ledger
