// Exchanges: one row per credit note taken as payment for a new bill. Written
// only by the exchange command, never changed afterwards. The caller holds the
// database lock; the writer runs inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::exchanges {

struct NewExchange {
  std::string uuid;
  std::int64_t original_invoice_id = 0;
  std::int64_t return_id = 0;
  std::int64_t new_invoice_id = 0;
  std::int64_t difference_paisa = 0;
  std::string settlement;  // "none", "collected", "refunded" or "store_credit"
  std::string business_date;
  std::string at;
  std::int64_t user_id = 0;
};
Result<std::int64_t> insert_exchange(Connection& conn, const NewExchange& e);

struct ExchangeRow {
  std::int64_t return_id = 0;
  std::int64_t new_invoice_id = 0;
  std::int64_t difference_paisa = 0;
  std::string settlement;
};
// A missing row is a database error.
Result<ExchangeRow> load_exchange(Connection& conn, std::int64_t exchange_id);

// Whether the invoice is the new bill of an exchange (it may then be neither
// edited nor deleted).
Result<bool> is_exchange_bill(Connection& conn, std::int64_t invoice_id);

// The stored total of an invoice; a missing row is a database error.
Result<std::int64_t> load_invoice_total(Connection& conn, std::int64_t invoice_id);

}  // namespace qalix::db::exchanges
