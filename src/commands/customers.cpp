#include "commands/customers.h"

#include <algorithm>

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/customer_rules.h"
#include "services/modules.h"
#include "services/phone.h"
#include "services/time.h"

namespace qalix::commands::customers {

using namespace qalix::db::customers;
using services::AuditEntry;
using services::Module;

Result<wire::Page<CustomerRow>> search_customers(AppState& state, CustomerFilter filter) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  filter.today = services::format_date(QX_TRY(services::compute_business_date(conn, now)));
  const bool plates_on = QX_TRY(services::read_module_enabled(conn, services::get_module_name(Module::vehicles)));
  return find_customers(conn, filter, plates_on);
}

Result<CustomerDetail> get_customer(AppState& state, std::int64_t id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_customer(db.conn(), id);
}

Result<std::vector<CustomerRow>> customers_with_phone(AppState& state, std::string phone,
                                                      std::optional<std::int64_t> except) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const bool pk = QX_TRY(phone::is_pk_shop(conn));
  const std::string key = phone::normalize_phone(phone, pk).key;
  // A short key would match unrelated numbers: it never counts as a match.
  if (key.size() < 7) return std::vector<CustomerRow>{};
  return customers_with_phone_key(conn, key, except);
}

Result<CustomerDetail> save_customer(AppState& state, std::optional<std::int64_t> id, CustomerData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    // The phone rules are read once, here, so the check and the stored
    // phone key follow the same country setting.
    const bool pk = QX_TRY(phone::is_pk_shop(conn));
    CustomerData data = QX_TRY(services::customer_rules::validate_customer(input, pk));

    std::optional<CustomerDetail> before;
    if (id) before = QX_TRY(load_customer(conn, *id));
    if (!QX_TRY(services::read_module_enabled(conn, services::get_module_name(Module::credit))))
      data.creditLimitPaisa = before ? before->data.creditLimitPaisa : std::nullopt;
    if (data.salesPersonId && !QX_TRY(is_active_staff(conn, *data.salesPersonId)))
      return AppError::validation("errors.salesPerson");

    const WriteStamp stamp{pk, at, user.id};
    std::int64_t customer_id = 0;
    if (id) {
      QX_CHECK(update_customer(conn, *id, data, stamp));
      customer_id = *id;
    } else {
      customer_id = QX_TRY(insert_customer(conn, data, stamp));
    }
    CustomerDetail after = QX_TRY(load_customer(conn, customer_id));
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id,
        AuditEntry{id ? "update" : "create", "customer", customer_id,
                   before ? std::optional<wire::json>(customer_audit_image(before->data)) : std::nullopt,
                   customer_audit_image(after.data), std::nullopt}));
    return after;
  });
}

Result<void> delete_customer(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_manager(state, now));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    const CustomerDetail before = QX_TRY(load_customer(conn, id));
    if (before.balancePaisa != 0) return AppError::validation("errors.customerHasBalance");
    QX_CHECK(soft_delete_row(conn, SoftDeleteTable::customers, id, at, user.id, why));
    return services::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"delete", "customer", id, customer_audit_image(before.data), std::nullopt, why});
  });
}

Result<std::optional<VehicleLookup>> find_vehicle(AppState& state, std::string reg_no) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto& conn = db.conn();
  QX_CHECK(services::require_module(conn, Module::vehicles));
  auto hit = QX_TRY(find_vehicle_by_plate(conn, reg_no));
  if (!hit) return std::optional<VehicleLookup>{};
  return std::optional<VehicleLookup>(VehicleLookup{std::move(hit->vehicle), std::move(hit->owner_name)});
}

Result<CustomerDetail> save_vehicle(AppState& state, std::optional<std::int64_t> id, VehicleData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  const VehicleData data = QX_TRY(services::customer_rules::validate_vehicle(input));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    QX_CHECK(services::require_module(conn, Module::vehicles));
    QX_CHECK(load_customer(conn, data.customerId));
    if (auto taken = QX_TRY(find_vehicle_by_plate(conn, data.regNo)); taken && (!id || taken->vehicle.id != *id))
      return AppError::validation("errors.vehicleTaken");

    std::optional<wire::json> before;
    std::int64_t vehicle_id = 0;
    if (id) {
      before = vehicle_audit_image(QX_TRY(load_vehicle(conn, *id)).data);
      QX_CHECK(update_vehicle(conn, *id, data, at, user.id));
      vehicle_id = *id;
    } else {
      vehicle_id = QX_TRY(insert_vehicle(conn, data, at, user.id));
    }
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id,
        AuditEntry{id ? "update" : "create", "vehicle", vehicle_id, before, vehicle_audit_image(data), std::nullopt}));
    return load_customer(conn, data.customerId);
  });
}

Result<CustomerDetail> delete_vehicle(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_manager(state, now));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    QX_CHECK(services::require_module(conn, Module::vehicles));
    const Vehicle before = QX_TRY(load_vehicle(conn, id));
    QX_CHECK(soft_delete_row(conn, SoftDeleteTable::vehicles, id, at, user.id, why));
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id, AuditEntry{"delete", "vehicle", id, vehicle_audit_image(before.data), std::nullopt, why}));
    // A deleted customer keeps its vehicles live (and their plates taken);
    // they must still be deletable, so the owner is read whatever its state.
    return load_customer_any(conn, before.data.customerId);
  });
}

Result<CustomerDetail> merge_customers(AppState& state, MergeInput input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_admin(state, now));
  const std::string why = QX_TRY(require_reason(input.reason));
  std::vector<std::int64_t> merge = input.mergeIds;
  std::sort(merge.begin(), merge.end());
  merge.erase(std::unique(merge.begin(), merge.end()), merge.end());
  if (merge.empty() || std::binary_search(merge.begin(), merge.end(), input.keepId))
    return AppError::validation("errors.mergeSelection");
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerDetail> {
    const CustomerDetail keep_before = QX_TRY(load_customer(conn, input.keepId));
    wire::json merged = wire::json::array();
    for (std::int64_t m : merge) {
      const MergedImage img = QX_TRY(merge_customer_into(conn, input.keepId, m, at, user.id, why));
      merged.push_back({{"id", img.id}, {"name", img.name}, {"phone", img.phone}, {"balancePaisa", img.balance_paisa}});
    }
    CustomerDetail keep_after = QX_TRY(load_customer(conn, input.keepId));
    wire::json before = {{"balancePaisa", keep_before.balancePaisa},
                         {"kept", customer_audit_image(keep_before.data)},
                         {"merged", std::move(merged)}};
    wire::json after = {{"balancePaisa", keep_after.balancePaisa},
                        {"vehicles", static_cast<std::int64_t>(keep_after.vehicles.size())}};
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id, AuditEntry{"merge", "customer", input.keepId, std::move(before), std::move(after), why}));
    return keep_after;
  });
}

}  // namespace qalix::commands::customers
