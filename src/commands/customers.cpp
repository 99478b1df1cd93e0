/*
 * Serves customer and vehicle requests: search, lookup, saving, deletion and merging. The guard
 * comes first in each command, with a session enough to read and save, a manager needed to delete
 * and an admin to merge. Reads then hold the database lock for their whole query, while writes run
 * their service inside registry::in_write_tx. The vehicles module's setting affects two of the
 * reads: search adapts to it, and the plate lookup requires it.
 */
#include "commands/customers.h"

#include <algorithm>

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "services/customer_rules.h"
#include "services/customers.h"
#include "services/modules.h"
#include "services/phone.h"
#include "services/time.h"

namespace qalix::commands::customers {

using namespace qalix::db::customers;
using services::modules::Module;

// The filter is taken by value because today's date is filled in here, on the same clock reading
// as the session check.
Result<wire::Page<CustomerRow>> search_customers(AppState& state, CustomerFilter filter) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  // Only the dormancy test reads the business date.
  if (filter.dormantDays) filter.today = QX_TRY(services::time::business_date_text(conn, now));
  // Read as a flag and not demanded, so that customers can still be searched while the vehicles
  // module is off.
  const bool plates_on = QX_TRY(services::modules::read_module_enabled(conn, services::modules::get_module_name(Module::vehicles)));
  return find_customers(conn, filter, plates_on);
}

Result<CustomerDetail> get_customer(AppState& state, Counted<counts::Id> id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_customer(db.conn(), id);
}

Result<std::vector<CustomerRow>> customers_with_phone(AppState& state, std::string phone,
                                                      std::optional<Counted<counts::Id>> except) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const bool pk = QX_TRY(services::phone::is_pk_shop(conn));
  // The shop's setting, read just above, decides how the number is normalised, so the lock is
  // needed before the key can be formed. A key of 6 characters gives an empty list, which is a
  // success and not an error; one of 7 is looked up.
  const std::string key = services::phone::normalize_phone(phone, pk).key;
  // A short key would match unrelated numbers: it never counts as a match.
  if (key.size() < 7) return std::vector<CustomerRow>{};
  return customers_with_phone_key(conn, key, except);
}

Result<CustomerDetail> save_customer(AppState& state, std::optional<Counted<counts::Id>> id, CustomerData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  const std::string at = format_instant(now);

  // The customer data reaches the service as it was sent, so its checks belong there; save_vehicle
  // below validates before its transaction instead.
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    return services::customers::save_customer(conn, user, id, input, at);
  });
}

Result<void> delete_customer(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_manager(state, now));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    return services::customers::delete_customer(conn, user, id, why, at);
  });
}

Result<std::optional<VehicleLookup>> find_vehicle(AppState& state, std::string reg_no) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto& conn = db.conn();
  // With the module off the call ends with an error here, which the caller can tell apart from a
  // plate that was not found.
  QX_CHECK(services::modules::require_module(conn, Module::vehicles));
  auto hit = QX_TRY(find_vehicle_by_plate(conn, reg_no));
  // No match is a successful answer holding an empty optional.
  if (!hit) return std::optional<VehicleLookup>{};
  return std::optional<VehicleLookup>(VehicleLookup{std::move(hit->vehicle), std::move(hit->owner_name)});
}

Result<CustomerDetail> save_vehicle(AppState& state, std::optional<Counted<counts::Id>> id, VehicleData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  // This check needs no connection, so it runs before the transaction. What it returns is stored,
  // not the raw input.
  const VehicleData data = QX_TRY(services::customer_rules::validate_vehicle(input));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    return services::customers::save_vehicle(conn, user, id, data, at);
  });
}

Result<CustomerDetail> delete_vehicle(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_manager(state, now));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    // Answers a customer's detail, where delete_customer has nothing left to show and returns only
    // a status.
    return services::customers::delete_vehicle(conn, user, id, why, at);
  });
}

Result<CustomerDetail> merge_customers(AppState& state, MergeInput input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_admin(state, now));
  const std::string why = QX_TRY(require_reason(input.reason));
  std::vector<std::int64_t> merge(input.mergeIds.begin(), input.mergeIds.end());
  // Sorting must come first: unique drops only neighbouring duplicates, and binary_search needs
  // sorted ids. For 7, 3, 7 the list becomes 3, 7. Keeping customer 5 then merges both; keeping 3
  // is refused, since a customer cannot be merged into itself. An empty selection is refused too.
  std::sort(merge.begin(), merge.end());
  merge.erase(std::unique(merge.begin(), merge.end()), merge.end());
  if (merge.empty() || std::binary_search(merge.begin(), merge.end(), input.keepId))
    return AppError::validation("errors.mergeSelection");
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    // The service gets the deduplicated list and not input.mergeIds, so a customer picked twice is
    // handled once.
    return services::customers::merge_customers(conn, user, input.keepId, merge, why, at);
  });
}

}  // namespace qalix::commands::customers
