// The rule of an exchange: the goods of a saved invoice come back on a credit
// note, the credit pays first for a new bill of the same customer, and what is
// left over is collected, refunded or kept as store credit. Runs inside the
// caller's write transaction, which rolls everything back on error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/invoice_view.h"
#include "db/repo/returns.h"
#include "services/invoice/records.h"
#include "services/returns.h"

namespace qalix::services::exchanges {

using returns::ReturnLine;

struct ExchangeInput {
  Counted<counts::Id> invoiceId = 0;
  // What comes back (empty = everything not returned yet).
  std::vector<ReturnLine> lines;
  std::string reason;
  // The new bill (same customer as the original).
  invoice::InvoiceDraft draft;
  // When the goods back are worth more than the new bill: "refunded" (paid
  // back in cash) or "store_credit" (kept as the customer's advance).
  std::string settlement;
  bool operator==(const ExchangeInput&) const = default;
};
QX_RECORD(ExchangeInput, "src/commands/exchanges", invoiceId, lines, reason, draft, settlement)

struct ExchangeResult {
  std::int64_t id = 0;
  db::returns::ReturnView creditNote;
  db::invoice_view::InvoiceView invoice;
  // + the customer paid more, − the shop gave back (or kept as credit).
  std::int64_t differencePaisa = 0;
  std::string settlement;
  bool operator==(const ExchangeResult&) const = default;
};
QX_RECORD(ExchangeResult, "src/commands/exchanges", id, creditNote, invoice, differencePaisa, settlement)

// What the goods `lines` of the invoice are worth if they come back now, in
// paisa (empty `lines` = everything not returned yet). Reads only; the caller
// holds the database lock. Refusals: not found, and every refusal of the line
// check that the return and the exchange make of the same lines
// (returns::value_of_return).
Result<std::int64_t> value_of_exchange(db::Connection& conn, std::int64_t invoice_id,
                                       const std::vector<ReturnLine>& lines);

// Records the exchange for `user` and answers it as stored. The caller has run
// the guards and the write gate, trimmed `reason` and checked that
// `input.settlement` is "refunded" or "store_credit". Refusals: the exchanges
// module off, not found (no such or a deleted invoice), "errors.exchangeCustomer",
// "errors.nothingToReturn", "errors.refundNeedsCustomer" and every refusal of
// the return and of the new bill.
Result<ExchangeResult> record_exchange(db::Connection& conn, const UserPublic& user, const ExchangeInput& input,
                                       std::string_view reason, TimePoint now, std::string_view at);

}  // namespace qalix::services::exchanges
