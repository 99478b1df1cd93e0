// Exchanges: goods of a saved invoice come back and pay for a new bill.
#pragma once

#include <cstdint>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "services/exchanges.h"

namespace qalix::commands::exchanges {

using services::exchanges::ExchangeInput;
using services::exchanges::ExchangeResult;
using services::returns::ReturnLine;

// Takes the goods back on a credit note and sells the new bill, paid first
// by the credit; the rest is collected, refunded or kept as store credit.
Result<ExchangeResult> exchange(AppState& state, ExchangeInput input);

// What the goods `lines` of the invoice are worth if they come back now, in
// paisa (empty `lines` = everything not returned yet).
Result<std::int64_t> exchange_value(AppState& state, Counted<counts::Id> invoice_id, std::vector<ReturnLine> lines);

}  // namespace qalix::commands::exchanges
