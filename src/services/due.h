// The due-for-service list's rebuild: from the reminder rules and the shop's
// vehicles, bills, customers and statements, the reminders every customer is
// due for, written into reminder_schedule by source key so that any number
// of rebuilds give the same rows; and the two writes of the list, a call's
// outcome and a changed rule. Every function runs on the caller's
// connection under the database lock it holds; the writes inside its
// transaction. None takes a lock or commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/reminders.h"

namespace qalix::services::due {

// Rebuilds the reminders of one customer (or of all with none): upserts
// every reminder the five rules produce now, then closes ("done") the
// customer's (or everybody's) open reminders that were not produced.
// Dismissed reminders keep their status. Writes only reminder_schedule,
// and for all customers the kept marks that say it is up to date.
Status refresh_reminder_schedule(db::Connection& conn, std::optional<std::int64_t> customer_id, std::string_view at);

// What the whole-shop rebuild would make, doing only what is needed (kept
// marks, by triggers, of what changed since the last whole-shop rebuild):
// nothing when nothing it reads has changed; the customers marked as
// changed alone when only they have (at most a thousand); else the
// whole-shop rebuild. Answers whether it rebuilt anything.
Result<bool> refresh_reminder_schedule_if_changed(db::Connection& conn, std::string_view at);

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

// Records the outcome `outcome` of a call about reminder `schedule_id` with
// `note` (at most 200 characters once trimmed). Refusals: not found,
// "errors.tooLong".
Status record_outcome(db::Connection& conn, const UserPublic& user, std::int64_t schedule_id,
                      std::string_view outcome, std::string_view note, std::string_view at);

// Stores `rule` (already checked), rebuilds the schedule under it and
// answers every rule.
Result<std::vector<db::reminders::ReminderRule>> save_reminder_rule(db::Connection& conn, const UserPublic& user,
                                                                    const db::reminders::ReminderRule& rule,
                                                                    std::string_view at);

}  // namespace qalix::services::due
