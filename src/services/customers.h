// Customers and their vehicles: the checks of a save against stored rows
// (the sales person, a taken plate, the credit module), the write and its
// audit entry, and the merge of duplicates into one customer. Each runs
// inside the caller's write transaction; the customer commands call them,
// and so will imports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/customers/customers.h"
#include "services/guards.h"

namespace qalix::services::customers {

// Checks and cleans `input` under the shop's phone rules, then creates (no
// id) or updates the customer and answers it as stored. With the credit
// module off the stored credit limit stays as it was (none for a new one).
// Refusals: the checks of customer_rules::validate_customer, not found,
// "errors.salesPerson".
Result<db::customers::CustomerDetail> save_customer(db::Connection& conn, const UserPublic& user,
                                                    std::optional<std::int64_t> id,
                                                    const db::customers::CustomerData& input, std::string_view at);

// The write of a save without its audit entry, for callers that audit
// differently (imports): `data` already passed validate_customer under the
// phone rules `pk`; `stored` is the stored data of customer `id` (null for a
// new one). With the credit module off the stored credit limit stays (none
// for a new one). Gives the customer's id. Refusals: not found,
// "errors.salesPerson".
Result<std::int64_t> store_customer(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                    db::customers::CustomerData data, const db::customers::CustomerData* stored,
                                    bool pk, std::string_view at);

// Adds a vehicle from `data` (already checked on its own, its owner live)
// without an audit entry; gives its id. Refusal: "errors.vehicleTaken".
Result<std::int64_t> store_new_vehicle(db::Connection& conn, const UserPublic& user,
                                       const db::customers::VehicleData& data, std::string_view at);

// Soft-deletes customer `id` for `reason` (already checked). Refusals: not
// found, "errors.customerHasBalance".
Status delete_customer(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view reason,
                       std::string_view at);
// What delete_customer would be refused with now, by the same check; not
// found as it answers. Writes nothing.
Result<guards::Refusal> customer_deletion_refusal(db::Connection& conn, std::int64_t id);

// Creates (no id) or updates a vehicle from `data` (already checked on its
// own) and answers its owner. Refusals: the vehicles module off, the owner
// not found, "errors.vehicleTaken", the vehicle not found.
Result<db::customers::CustomerDetail> save_vehicle(db::Connection& conn, const UserPublic& user,
                                                   std::optional<std::int64_t> id,
                                                   const db::customers::VehicleData& data, std::string_view at);

// Soft-deletes vehicle `id` for `reason` (already checked) and answers its
// owner, whatever the owner's own state. Refusals: the vehicles module off,
// not found.
Result<db::customers::CustomerDetail> delete_vehicle(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                                     std::string_view reason, std::string_view at);
// What delete_vehicle would be refused with now: nothing but its module off
// or not found, as it answers them.
Result<guards::Refusal> vehicle_deletion_refusal(db::Connection& conn, std::int64_t id);

// Merges each customer of `merge_ids` (sorted, without repeats, not holding
// `keep_id`) into `keep_id` for `reason`, with one audit entry for the
// whole merge, and answers the kept customer. Refusals: not found.
Result<db::customers::CustomerDetail> merge_customers(db::Connection& conn, const UserPublic& user,
                                                      std::int64_t keep_id,
                                                      const std::vector<std::int64_t>& merge_ids,
                                                      std::string_view reason, std::string_view at);

}  // namespace qalix::services::customers
