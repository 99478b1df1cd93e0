// Staff commands (suppliers join this group later).
#pragma once

#include <optional>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "db/repo/parties.h"

namespace qalix::commands::parties {

// Any signed-in user: the live staff, inactive ones only when asked.
Result<std::vector<qalix::db::parties::StaffMember>> list_staff(AppState& state, bool include_inactive);

// Admin only: creates (`id` null) or updates a staff member; answers every
// live staff member, inactive ones included.
Result<std::vector<qalix::db::parties::StaffMember>> save_staff(AppState& state, std::optional<std::int64_t> id,
                                                                qalix::db::parties::StaffData input);

}  // namespace qalix::commands::parties
