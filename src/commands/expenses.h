// The expense and other-income commands: categories, the list, saving and
// deleting entries. Listing and creating need canSeeExpenses, correcting
// canEditExpense, deleting canDeleteExpense (an admin holds every flag).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "services/expenses.h"

namespace qalix::commands::expenses {

using qalix::services::expenses::MoneyCategory;
using qalix::services::expenses::MoneyFilter;
using qalix::services::expenses::MoneyInput;
using qalix::services::expenses::MoneyKind;
using qalix::services::expenses::MoneyPage;
using qalix::services::expenses::MoneyRow;
using qalix::services::expenses::Recurring;

// Every category of the book's kind, switched-off ones after the others.
Result<std::vector<MoneyCategory>> money_categories(AppState& state, MoneyKind kind);
// Creates (no id) or renames and switches a category; names unique per kind.
Result<std::vector<MoneyCategory>> save_money_category(AppState& state, std::optional<Counted<counts::Id>> id,
                                                       MoneyKind kind, std::string name, bool is_active);
// The filtered page of a book; the expense list first makes the recurring
// copies that are due (best effort: a failure is logged, the list served).
Result<MoneyPage> list_money(AppState& state, MoneyKind kind, MoneyFilter filter);
// Creates (no id) or corrects (with a reason) an entry.
Result<MoneyRow> save_money(AppState& state, MoneyKind kind, std::optional<Counted<counts::Id>> id, MoneyInput input,
                            std::string reason);
// Deletes an entry of an open day, with a reason.
Result<void> delete_money(AppState& state, MoneyKind kind, Counted<counts::Id> id, std::string reason);

}  // namespace qalix::commands::expenses
