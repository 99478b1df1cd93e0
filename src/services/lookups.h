// The shop's small lists: warehouses, payment types and free services. Each
// save checks the stored rows (a taken name, the module of the list), writes
// and appends its audit entry inside the caller's write transaction, and
// answers the whole list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/lookups.h"

namespace qalix::services::lookups {

// Creates (no id; the warehouses module must be on) or updates a warehouse
// named `name` (already trimmed and checked). Refusals:
// "errors.warehouseTaken", the module off.
Result<std::vector<db::lookups::Warehouse>> save_warehouse(db::Connection& conn, const UserPublic& user,
                                                           std::optional<std::int64_t> id, const std::string& name,
                                                           bool is_active, std::string_view at);

// Creates (no id; its code made from the name's letters and digits, or
// "custom<n>" when that is empty or taken) or updates a payment type.
// Refusals: "errors.paymentTypeTaken", not found.
Result<std::vector<db::lookups::PaymentType>> save_payment_type(db::Connection& conn, const UserPublic& user,
                                                                std::optional<std::int64_t> id,
                                                                const std::string& name, bool is_cash, bool is_active,
                                                                std::string_view at);

// Creates (no id; placed last) or updates a free service. Refusals: the
// services module off, not found, "errors.freeServiceTaken".
Result<std::vector<db::lookups::FreeService>> save_free_service(db::Connection& conn, const UserPublic& user,
                                                                std::optional<std::int64_t> id,
                                                                const std::string& name, std::int64_t sort_order,
                                                                bool is_active, std::string_view at);

}  // namespace qalix::services::lookups
