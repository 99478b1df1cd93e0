// Monthly sales targets of the staff: the year's table of targets against
// what each sold, and saving one staff member's twelve targets with its
// audit entry. Run on the caller's connection under the database lock; the
// save inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/targets.h"

namespace qalix::services::targets {

// One month's sales target of one staff member: 0 to 100,000,000,000 paisa.
using SalesTarget = CheckedAmount<"errors.target", 0, 100'000'000'000>;

// One row per staff member with targets or sales in `year`: the twelve
// targets and the sales achieved in each calendar month.
Result<std::vector<db::targets::TargetRow>> load_targets_table(db::Connection& conn, std::int64_t year);

// Stores the twelve monthly targets (already checked: 12 of them, a year
// from 2000 to 2100) of a live staff member
// and answers the year's table. Refusals: the targets module off,
// "errors.staffGone".
Result<std::vector<db::targets::TargetRow>> save_sales_targets(db::Connection& conn, const UserPublic& user,
                                                               std::int64_t staff_id, std::int32_t year,
                                                               const std::vector<SalesTarget>& targets_paisa,
                                                               std::string_view at);

}  // namespace qalix::services::targets
