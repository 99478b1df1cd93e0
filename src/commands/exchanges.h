// Exchanges: goods of a saved invoice come back and pay for a new bill.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/returns.h"
#include "core/error.h"
#include "core/state.h"

namespace qalix::commands::exchanges {

using returns::ReturnLine;

// What the goods `lines` of the invoice are worth if they come back now, in
// paisa (empty `lines` = everything not returned yet).
Result<std::int64_t> exchange_value(AppState& state, std::int64_t invoice_id, std::vector<ReturnLine> lines);

}  // namespace qalix::commands::exchanges
