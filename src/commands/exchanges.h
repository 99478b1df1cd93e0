// Exchanges: goods of a saved invoice come back and pay for a new bill.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/returns.h"
#include "commands/sales.h"
#include "db/repo/invoice_view.h"
#include "core/error.h"
#include "core/state.h"

namespace qalix::commands::exchanges {

using returns::ReturnLine;

struct ExchangeInput {
  std::int64_t invoiceId = 0;
  // What comes back (empty = everything not returned yet).
  std::vector<ReturnLine> lines;
  std::string reason;
  // The new bill (same customer as the original).
  sales::InvoiceDraft draft;
  // When the goods back are worth more than the new bill: "refunded" (paid
  // back in cash) or "store_credit" (kept as the customer's advance).
  std::string settlement;
  bool operator==(const ExchangeInput&) const = default;
};
QX_RECORD(ExchangeInput, "src/commands/exchanges", invoiceId, lines, reason, draft, settlement)

struct ExchangeResult {
  std::int64_t id = 0;
  returns::ReturnView creditNote;
  db::invoice_view::InvoiceView invoice;
  // + the customer paid more, − the shop gave back (or kept as credit).
  std::int64_t differencePaisa = 0;
  std::string settlement;
  bool operator==(const ExchangeResult&) const = default;
};
QX_RECORD(ExchangeResult, "src/commands/exchanges", id, creditNote, invoice, differencePaisa, settlement)

// Takes the goods back on a credit note and sells the new bill, paid first
// by the credit; the rest is collected, refunded or kept as store credit.
Result<ExchangeResult> exchange(AppState& state, ExchangeInput input);

// What the goods `lines` of the invoice are worth if they come back now, in
// paisa (empty `lines` = everything not returned yet).
Result<std::int64_t> exchange_value(AppState& state, std::int64_t invoice_id, std::vector<ReturnLine> lines);

}  // namespace qalix::commands::exchanges
