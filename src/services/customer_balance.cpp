/*
 * Sums the customer's ledger rows first and overwrites the cached copy second; a failed sum
 * returns before the store, and the balance returned is the one just stored.
 */
#include "services/customer_balance.h"

#include "db/repo/customers/customers.h"
#include "db/repo/ledger.h"

namespace qalix::services::customer_balance {

Result<std::int64_t> refresh_customer_balance(db::Connection& conn, std::int64_t customer_id, std::string_view at) {
  const std::int64_t balance = QX_TRY(db::ledger::compute_customer_balance(conn, customer_id));
  QX_CHECK(db::customers::store_customer_balance(conn, customer_id, balance, at));
  return balance;
}

}  // namespace qalix::services::customer_balance
