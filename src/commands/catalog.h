// Commands over categories, brands and the active unit list. Lists need a
// session; writes need the canAddInventory flag (admins hold every flag),
// pass the write gate and append one audit entry in their transaction, and
// answer with the whole list as committed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "db/repo/categories.h"

namespace qalix::commands::catalog {

using qalix::db::categories::Brand;
using qalix::db::categories::Category;
using qalix::db::categories::CategoryInput;
using qalix::db::categories::Unit;

// Every live category, active or not.
Result<std::vector<Category>> list_categories(AppState& state);
// Creates (no id) or edits a category under the one-level parent rule, its
// name unique among its parent's live children.
Result<std::vector<Category>> save_category(AppState& state, std::optional<Counted<counts::Id>> id,
                                            CategoryInput input);
// Soft-deletes a category without live products or live sub-categories.
Result<std::vector<Category>> delete_category(AppState& state, Counted<counts::Id> id, std::string reason);

// Every live brand, active or not.
Result<std::vector<Brand>> list_brands(AppState& state);
// Creates (no id; always active) or edits a live brand; names unique among
// live brands. An id that names no live brand is "not_found".
Result<std::vector<Brand>> save_brand(AppState& state, std::optional<Counted<counts::Id>> id, std::string name,
                                      bool is_active);
// Soft-deletes a brand that no live product carries.
Result<std::vector<Brand>> delete_brand(AppState& state, Counted<counts::Id> id, std::string reason);

// The active units.
Result<std::vector<Unit>> list_units(AppState& state);

}  // namespace qalix::commands::catalog
