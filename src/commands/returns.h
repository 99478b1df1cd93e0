// Customer returns: credit notes of a saved invoice and their refunds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/returns.h"
#include "services/returns.h"

namespace qalix::commands::returns {

using db::returns::RefundMethod;
using db::returns::ReturnView;
using services::returns::ReturnInput;
using services::returns::ReturnLine;

// Records a return of `input` and answers its credit note.
Result<ReturnView> create_return(AppState& state, ReturnInput input);
// The live credit notes of an invoice, oldest first.
Result<std::vector<ReturnView>> list_returns(AppState& state, Counted<counts::Id> invoice_id);

}  // namespace qalix::commands::returns
