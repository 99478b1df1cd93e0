// The cash book commands: the cash day of a date, manual cash entries, the
// day close and its reopening, shifts and staff tips. Every one needs a
// session; voiding an entry and paying out tips need a manager, reopening a
// day the admin, and a cashier sees and closes only today. The writers pass
// the write gate and answer what they changed, read back before COMMIT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "services/cashbook.h"

namespace qalix::commands::cashbook {

using qalix::services::cashbook::CashDay;
using qalix::services::cashbook::CashEntryInput;
using qalix::services::cashbook::CashKind;
using qalix::services::cashbook::CloseDayInput;
using qalix::services::cashbook::EndShiftInput;
using qalix::services::cashbook::TipRow;

// The cash day of `date` (none: today); a cashier only today.
Result<CashDay> cash_day(AppState& state, std::optional<std::string> date);
// A manual cash movement on today's business date (any role); an opening
// replaces the day's earlier one, an opening of 0 removes it.
Result<CashDay> add_cash_entry(AppState& state, CashEntryInput input);
// Voids a live entry of an open day (a manager), with a reason.
Result<CashDay> void_cash_entry(AppState& state, Counted<counts::Id> id, std::string reason);
// Counts and closes a date (a cashier only today), running the day jobs first.
Result<CashDay> close_day(AppState& state, CloseDayInput input);
// Reopens a closed date (the admin), with a reason.
Result<CashDay> reopen_day(AppState& state, std::string business_date, std::string reason);
// Starts the signed-in user's shift; one open shift in the whole shop.
Result<CashDay> start_shift(AppState& state);
// Ends the open shift (its owner, a manager or the admin), storing its
// expected cash beside the count.
Result<CashDay> end_shift(AppState& state, EndShiftInput input);

// Records a tip on a live invoice of an open day for an active staff member.
Result<std::vector<TipRow>> add_tip(AppState& state, Counted<counts::Id> invoice_id, Counted<counts::Id> staff_id,
                                    Amount<"errors.paymentAmount"> amount_paisa);
// An invoice's tips, or (none) every unpaid tip.
Result<std::vector<TipRow>> list_tips(AppState& state, std::optional<Counted<counts::Id>> invoice_id);
// Pays out every unpaid tip of one staff member today (a manager).
Result<std::vector<TipRow>> pay_tips(AppState& state, Counted<counts::Id> staff_id);

}  // namespace qalix::commands::cashbook
