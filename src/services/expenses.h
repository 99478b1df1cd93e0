// The shop's own money books, expenses and other income: their categories,
// the entries, the list, and the copies of recurring expenses.
//
// The writers run inside the caller's write transaction and append their
// audit entries; `generate_recurring_expenses` appends none (it is the
// calendar's work, not a user's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/expenses.h"
#include "services/guards.h"

namespace qalix::services::expenses {

using db::expenses::MoneyCategory;
using db::expenses::MoneyFilter;
using db::expenses::MoneyInput;
using db::expenses::MoneyKind;
using db::expenses::MoneyPage;
using db::expenses::MoneyRow;
using db::expenses::Recurring;

// A calendar date "YYYY-MM-DD" where the month and the day may have one
// digit ("2026-3-5"); none when it is no real date.
std::optional<date::year_month_day> parse_loose_date(std::string_view text);

// The occurrence dates of `interval` in from..to, ascending (weekly: Mondays;
// monthly: the 1st; quarterly: 1 January, April, July, October; yearly:
// 1 January; daily: every date). A text outside the six gives none.
std::vector<date::year_month_day> occurrences(std::string_view interval, date::year_month_day from,
                                              date::year_month_day to);

// Makes every missing copy of every live recurring expense, for its
// occurrence dates from its own date + 1 to the earlier of its date + 3660
// days and `up_to`, skipping closed dates; stamped `at`. The number made; a
// rerun makes none. Runs inside the caller's write transaction.
Result<std::int64_t> generate_recurring_expenses(db::Connection& conn, date::year_month_day up_to,
                                                 std::string_view at);

Result<std::vector<MoneyCategory>> save_money_category(db::Connection& conn, const UserPublic& user,
                                                       std::optional<std::int64_t> id, MoneyKind kind,
                                                       const std::string& name, bool is_active, std::string_view at);

// Creates (no id) or corrects an entry; `reason` is the trimmed reason of a
// correction. Amounts above kMaxAmountPaisa are refused ("errors.paymentAmount").
Result<MoneyRow> save_money(db::Connection& conn, const UserPublic& user, MoneyKind kind,
                            std::optional<std::int64_t> id, const MoneyInput& input, const std::string& reason,
                            TimePoint now);
Status delete_money(db::Connection& conn, const UserPublic& user, MoneyKind kind, std::int64_t id,
                    const std::string& reason, TimePoint now);
// What delete_money would be refused with now, by the same check (its day
// closed); not found as it answers. Writes nothing.
Result<guards::Refusal> money_deletion_refusal(db::Connection& conn, MoneyKind kind, std::int64_t id);

// The filtered page of a book (a read). "errors.dateFormat" for a bound that
// is no date.
Result<MoneyPage> list_money(db::Connection& conn, MoneyKind kind, const MoneyFilter& filter);

}  // namespace qalix::services::expenses
