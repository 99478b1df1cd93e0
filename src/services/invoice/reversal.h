// The undo of a saved invoice: everything saving it did to other records is
// taken back inside the caller's write transaction. Deleting an invoice runs
// both operations and marks it deleted; editing runs them and then writes the
// edited contents over the same invoice. Neither commits.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::services::invoice {

// Takes back the coupon redemption, loyalty postings, warranties (voided when
// `deleting`, removed when editing), fitted tyres, memberships used and sold
// and the job card's delivery (the card goes back to "ready"; an edit takes
// the bill's link to it off too, and delivers it again when the edited bill
// still names it). Refuses the new bill of an exchange
// ("errors.exchangeLocked") and a bill whose sold membership was used on
// another bill ("errors.membershipUsed").
Status reverse_invoice_effects(db::Connection& conn, std::int64_t invoice_id, bool deleting, std::string_view at);

// Refuses the undoing of a bill that brought in a unit (a trade-in) the bill
// no longer holds: sold again, sent away, moved to another warehouse, or
// brought in again by another record ("errors.serialsSold" naming it, as
// stock::require_units_held). A unit the bill sold that a door took into
// stock since is no reason: the undo leaves it where it is.
Status require_bill_units_held(db::Connection& conn, std::int64_t invoice_id);
// The units require_bill_units_held would refuse for (serial ids). Writes nothing.
Result<std::vector<std::int64_t>> bill_units_away(db::Connection& conn, std::int64_t invoice_id);

// Takes out of the average cost what the buy-back lines put in
// (stock::undo_average_cost), answers every net stock movement of the
// invoice with a "sale_reversal", puts the sold serials its lines still hold
// back in stock (ending their claims), hands the units its buy-back lines
// took in back to their customers (out of stock, "sold" on no bill) and,
// with `drop_lots`, removes its lots (an edit rewrites them). A unit a door took into stock since the
// sale is left where it is, its sale's movement standing, so the level keeps
// matching the serials; a unit bought back that the bill no longer holds
// refuses the whole undo (require_bill_units_held).
Status reverse_invoice_stock(db::Connection& conn, std::int64_t invoice_id, bool drop_lots, std::int64_t user_id,
                             std::string_view at, std::string_view business_date);

}  // namespace qalix::services::invoice
