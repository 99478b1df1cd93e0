// Stock changed by hand: an adjustment (added, removed, counted, damaged,
// damaged stock disposed of, written off; serials named one by one for
// serialised items), the opening of packs into their loose product, and the
// recount that sets the stored levels back to the movement log. Each
// runs inside the caller's write transaction, which rolls everything back on
// error, writes its movements through the stock writer and appends its audit
// entry.
#pragma once

#include <string>

#include "commands/inventory.h"
#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"

namespace qalix::services::stock_adjust {

using commands::inventory::AdjustInput;
using commands::inventory::AdjustResult;
using commands::inventory::OpenPackInput;
using commands::inventory::OpenPackResult;

// Adjusts the stock of one variant at one level for `reason` (already checked)
// and answers the level after it. Refusals include "errors.productGone",
// "errors.batchGone", "errors.quantity", "errors.wholeUnits",
// "errors.damagedQuantity", "errors.serialsCount", "errors.serialInvalid",
// "errors.serialInStock", "errors.serialNotInStock" and "errors.outOfStock".
Result<AdjustResult> adjust_stock(db::Connection& conn, const UserPublic& user, const AdjustInput& input,
                                  const std::string& reason, TimePoint now, const std::string& at);

// Opens packs of the loose item's pack product into the loose item, the loose
// cost taken from the pack's. Refusals include the loose units module off,
// "errors.productGone", "errors.notALooseItem", "errors.quantity",
// "errors.outOfStock".
Result<OpenPackResult> open_pack(db::Connection& conn, const UserPublic& user, const OpenPackInput& input,
                                 TimePoint now, const std::string& at);

// Sets every stored level that disagrees with the movement log to the log's
// sum, with one audit entry listing them (none when all agree), and answers
// how many were reset.
Result<std::int64_t> recount_stock(db::Connection& conn, const UserPublic& user, std::string_view at);

}  // namespace qalix::services::stock_adjust
