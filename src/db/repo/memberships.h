// Car-wash memberships: the count of washes used and the status that follow
// from the membership's live usage rows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::memberships {

// Brings washes_used in line with the live (not reversed) usage rows and
// sets the status: a "count" membership whose live usage reaches its total
// is "used_up", any other "active" — except that "cancelled" and "expired"
// are final and never turned back into "active" by a recount. Runs inside
// the caller's write transaction (each use, and the undo of a bill).
Status recount_membership_usage(Connection& conn, std::int64_t membership_id, std::string_view at);

// The undo of a bill's memberships, inside the caller's write transaction.
// The memberships the invoice took washes from, in the order read.
Result<std::vector<std::int64_t>> memberships_used_by_invoice(Connection& conn, std::int64_t invoice_id);
// Reverses the invoice's uses (an earlier reversal time stays) and cuts their
// link to the invoice's lines; the caller recounts the memberships.
Status reverse_invoice_membership_uses(Connection& conn, std::int64_t invoice_id, std::string_view at);
// Whether a membership sold on the invoice has a live use (on any bill).
Result<bool> membership_sold_is_used(Connection& conn, std::int64_t invoice_id);
// Removes the memberships sold on the invoice with all their usage rows.
Status delete_sold_memberships(Connection& conn, std::int64_t invoice_id);

}  // namespace qalix::db::memberships
