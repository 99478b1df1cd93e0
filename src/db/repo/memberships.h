// Car-wash memberships: the count of washes used and the status that follow
// from the membership's live usage rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::memberships {

// Brings washes_used in line with the live (not reversed) usage rows and
// sets the status: a "count" membership whose live usage reaches its total
// is "used_up", any other "active" — except that "cancelled" and "expired"
// are final and never turned back into "active" by a recount. Runs inside
// the caller's write transaction (each use, and the undo of a bill).
Status recount_membership_usage(Connection& conn, std::int64_t membership_id, std::string_view at);

}  // namespace qalix::db::memberships
