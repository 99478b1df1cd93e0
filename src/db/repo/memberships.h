// Car-wash memberships: the memberships a bill sells, the washes it uses,
// and the count of washes used and the status that follow from the live
// usage rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// A membership plan's terms; a missing product is a database error.
struct MembershipPlan {
  std::optional<std::string> kind;  // "count", "period" or none
  std::optional<std::int64_t> washes;
  std::optional<std::int64_t> days;
};
Result<MembershipPlan> load_membership_plan(Connection& conn, std::int64_t product_id);

// A membership sold on a bill, "active" with no washes used.
struct NewMembership {
  std::int64_t customer_id = 0;
  std::optional<std::int64_t> vehicle_id;
  std::int64_t plan_product_id = 0;
  std::string_view kind;
  std::optional<std::int64_t> washes_total;
  std::string_view starts_on;
  std::optional<std::string> ends_on;
  std::int64_t invoice_id = 0;
};
Status insert_membership(Connection& conn, const NewMembership& m, std::string_view at);
// One use of a membership by a bill line.
Status insert_membership_usage(Connection& conn, std::int64_t membership_id, std::int64_t invoice_id,
                               std::int64_t invoice_item_id, std::string_view used_on, std::int64_t count);

// The undo of a bill's memberships, inside the caller's write transaction.
// The memberships the invoice took washes from, in the order read.
Result<std::vector<std::int64_t>> memberships_used_by_invoice(Connection& conn, std::int64_t invoice_id);
// Reverses the invoice's uses (an earlier reversal time stays) and cuts their
// link to the invoice's lines; the caller recounts the memberships.
Status reverse_invoice_membership_uses(Connection& conn, std::int64_t invoice_id, std::string_view at);
// Whether a membership sold on the invoice has a live use other than on the
// invoice itself (on another bill, or on none): the uses the invoice made are
// its own to take back with it.
Result<bool> membership_sold_is_used(Connection& conn, std::int64_t invoice_id);
// Removes the memberships sold on the invoice with all their usage rows.
Status delete_sold_memberships(Connection& conn, std::int64_t invoice_id);

}  // namespace qalix::db::memberships
