// Commands over warehouses, payment types and free services. Lists need a
// session; saves are the admin's, pass the write gate, append one audit
// entry ("save") and answer with the whole list as committed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "db/repo/lookups.h"

namespace qalix::commands::lookups {

using qalix::db::lookups::FreeService;
using qalix::db::lookups::PaymentType;
using qalix::db::lookups::Warehouse;

// Every warehouse, the default first.
Result<std::vector<Warehouse>> list_warehouses(AppState& state);
// Renames or switches a warehouse (the default stays active), or creates one
// (only while the warehouses module is on); names unique.
Result<std::vector<Warehouse>> save_warehouse(AppState& state, std::optional<Counted<counts::Id>> id, std::string name,
                                              bool is_active);

// Every payment type, by sort order.
Result<std::vector<PaymentType>> list_payment_types(AppState& state);
// Edits a payment type (built-in types keep their cash flag and stay active)
// or creates one with a code made from its name; names unique.
Result<std::vector<PaymentType>> save_payment_type(AppState& state, std::optional<Counted<counts::Id>> id,
                                                   std::string name, bool is_cash, bool is_active);

// Every free service, by sort order.
Result<std::vector<FreeService>> list_free_services(AppState& state);
// Edits a free service or creates one (active, after the others); needs the
// services module.
Result<std::vector<FreeService>> save_free_service(AppState& state, std::optional<Counted<counts::Id>> id,
                                                   std::string name, Counted<counts::Position> sort_order,
                                                   bool is_active);

}  // namespace qalix::commands::lookups
