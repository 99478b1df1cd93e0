// The due-for-service list's rebuild: from the reminder rules and the shop's
// vehicles, bills, customers and statements, the reminders every customer is
// due for, written into reminder_schedule by source key so that any number
// of rebuilds give the same rows. Both functions run on the caller's
// connection under the database lock it holds; the rebuild inside its
// transaction. Neither takes a lock or commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::services::due {

// Rebuilds the reminders of one customer (or of all with none): upserts
// every reminder the five rules produce now, then closes ("done") the
// customer's (or everybody's) open reminders that were not produced.
// Dismissed reminders keep their status. Writes only reminder_schedule.
Status refresh_reminder_schedule(db::Connection& conn, std::optional<std::int64_t> customer_id, std::string_view at);

// Per kind, in the order service_due, rotation_due, product_due, dormant,
// credit_due: the open reminders due on or before `today` plus the kind's
// days_before.
Result<std::vector<std::pair<std::string, std::int64_t>>> count_due_reminders(db::Connection& conn,
                                                                              std::string_view today);

// The due date of a distance from `start`: distance ÷ the daily rate (the
// vehicle's daily_km when above 0, else 50), truncated, less 2 days, never
// below 0.
std::optional<std::string> project_km(std::string_view start_date, std::int64_t distance_km,
                                      std::optional<std::int64_t> daily_km);

}  // namespace qalix::services::due
