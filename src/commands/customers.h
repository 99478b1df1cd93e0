// Customer and vehicle commands: search, read, save, delete and merge
// customers; find, save and delete vehicles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/customers/customers.h"

namespace qalix::commands::customers {

using db::customers::CustomerData;
using db::customers::CustomerDetail;
using db::customers::CustomerFilter;
using db::customers::CustomerRow;
using db::customers::Vehicle;
using db::customers::VehicleData;

struct MergeInput {
  /// The customer that stays.
  Counted<counts::Id> keepId = 0;
  /// Duplicates merged into it.
  std::vector<Counted<counts::Id>> mergeIds;
  std::string reason;
  bool operator==(const MergeInput&) const = default;
};
QX_RECORD(MergeInput, "src/commands/customers", keepId, mergeIds, reason)

struct VehicleLookup {
  Vehicle vehicle;
  std::string ownerName;
  bool operator==(const VehicleLookup&) const = default;
};
QX_RECORD(VehicleLookup, "src/commands/customers", vehicle, ownerName)

// Any signed-in user: one page of the customer search; `today` is replaced
// by the business date and plates are searched while the vehicles module is
// on.
Result<wire::Page<CustomerRow>> search_customers(AppState& state, CustomerFilter filter);

// Any signed-in user: the live customer with its vehicles.
Result<CustomerDetail> get_customer(AppState& state, Counted<counts::Id> id);

// Any signed-in user: the live customers whose phone key is that of `phone`
// (none for a key under 7 digits), leaving out `except`, in id order.
Result<std::vector<CustomerRow>> customers_with_phone(AppState& state, std::string phone,
                                                      std::optional<Counted<counts::Id>> except);

// Any signed-in user: creates (`id` null) or rewrites a customer; answers it
// as stored.
Result<CustomerDetail> save_customer(AppState& state, std::optional<Counted<counts::Id>> id, CustomerData input);

// Admin or manager: retires a customer whose cached balance is 0.
Result<void> delete_customer(AppState& state, Counted<counts::Id> id, std::string reason);

// Any signed-in user (vehicles module on): the live vehicle with the typed
// plate and its owner's name, or null.
Result<std::optional<VehicleLookup>> find_vehicle(AppState& state, std::string reg_no);

// Any signed-in user (vehicles module on): creates or edits a vehicle;
// answers its owner.
Result<CustomerDetail> save_vehicle(AppState& state, std::optional<Counted<counts::Id>> id, VehicleData input);

// Admin or manager (vehicles module on): soft-deletes a vehicle; answers its
// owner, also when that owner has been deleted since.
Result<CustomerDetail> delete_vehicle(AppState& state, Counted<counts::Id> id, std::string reason);

// Admin only: folds the duplicates into the kept customer; answers it.
Result<CustomerDetail> merge_customers(AppState& state, MergeInput input);

}  // namespace qalix::commands::customers
