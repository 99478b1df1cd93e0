// Customer returns: credit notes of a saved invoice and their refunds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/returns.h"

namespace qalix::commands::returns {

using db::returns::RefundMethod;
using db::returns::ReturnView;

// One invoice line coming back.
struct ReturnLine {
  std::int64_t invoiceItemId = 0;
  // In the product's base (stock) unit, the unit of the invoice line's quantity.
  std::int64_t qtyMilli = 0;
  // false = the goods are damaged and do not go back into stock.
  bool restock = true;
  bool operator==(const ReturnLine&) const = default;
};
QX_RECORD(ReturnLine, "src/commands/returns", invoiceItemId, qtyMilli, restock)

struct ReturnInput {
  std::int64_t invoiceId = 0;
  // Empty = return everything not returned yet (full refund).
  std::vector<ReturnLine> lines;
  RefundMethod refundMethod = RefundMethod::cash;
  // For cash refunds: which payment type pays it (default cash).
  std::optional<std::int64_t> paymentTypeId;
  std::string reason;
  bool operator==(const ReturnInput&) const = default;
};
QX_RECORD(ReturnInput, "src/commands/returns", invoiceId, lines, refundMethod, paymentTypeId, reason)

// Records a return of `input` and answers its credit note.
Result<ReturnView> create_return(AppState& state, ReturnInput input);
// The live credit notes of an invoice, oldest first.
Result<std::vector<ReturnView>> list_returns(AppState& state, std::int64_t invoice_id);

}  // namespace qalix::commands::returns
