// Staff and supplier commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "db/repo/parties.h"

namespace qalix::commands::parties {

// Any signed-in user: the live staff, inactive ones only when asked.
Result<std::vector<qalix::db::parties::StaffMember>> list_staff(AppState& state, bool include_inactive);

// Admin only: creates (`id` null) or updates a staff member; answers every
// live staff member, inactive ones included.
Result<std::vector<qalix::db::parties::StaffMember>> save_staff(AppState& state, std::optional<Counted<counts::Id>> id,
                                                                qalix::db::parties::StaffData input);

// Any signed-in user: the live suppliers matching `q`, inactive ones only when
// asked, by company name.
Result<std::vector<qalix::db::parties::Supplier>> list_suppliers(AppState& state, std::string q, bool include_inactive);

// canAddInventory: creates (`id` null) or updates a supplier; answers it with
// its current balance and product count.
Result<qalix::db::parties::Supplier> save_supplier(AppState& state, std::optional<Counted<counts::Id>> id,
                                                   qalix::db::parties::SupplierData input);

// canDeleteSupplier: retires a supplier whose balance is 0.
Result<void> delete_supplier(AppState& state, Counted<counts::Id> id, std::string reason);

}  // namespace qalix::commands::parties
