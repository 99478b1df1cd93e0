// The rule of an exchange: the goods of a saved invoice come back on a credit
// note, the credit pays first for a new bill of the same customer, and what is
// left over is collected, refunded or kept as store credit. Runs inside the
// caller's write transaction, which rolls everything back on error.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "commands/exchanges.h"
#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"

namespace qalix::services::exchanges {

using commands::exchanges::ExchangeInput;
using commands::exchanges::ExchangeResult;

// What the goods `lines` of the invoice are worth if they come back now, in
// paisa (empty `lines` = everything not returned yet). Reads only; the caller
// holds the database lock. Refusals: the exchanges module off, not found.
Result<std::int64_t> value_of_exchange(db::Connection& conn, std::int64_t invoice_id,
                                       const std::vector<commands::returns::ReturnLine>& lines);

// Records the exchange for `user` and answers it as stored. The caller has run
// the guards and the write gate, trimmed `reason` and checked that
// `input.settlement` is "refunded" or "store_credit". Refusals: the exchanges
// module off, not found (no such or a deleted invoice), "errors.exchangeCustomer",
// "errors.nothingToReturn", "errors.refundNeedsCustomer" and every refusal of
// the return and of the new bill.
Result<ExchangeResult> record_exchange(db::Connection& conn, const UserPublic& user, const ExchangeInput& input,
                                       std::string_view reason, TimePoint now, std::string_view at);

}  // namespace qalix::services::exchanges
