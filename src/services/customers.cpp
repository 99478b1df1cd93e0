/*
 * Saves and deletions load the stored row, check it, write and then append the audit entry,
 * returning at the first failure and leaving the rollback to the caller. store_customer and
 * store_new_vehicle are the bare writes, which save_customer and the create path of save_vehicle
 * surround with before and after images. Each deletion shares a helper with its refusal query, so
 * both answer alike. Customer input is cleaned in save_customer, while vehicle data must arrive
 * already cleaned, because its plate is looked up exactly as given.
 */
#include "services/customers.h"

#include "core/validate.h"
#include "services/audit.h"
#include "services/customer_rules.h"
#include "services/guards.h"
#include "services/modules.h"
#include "services/phone.h"

namespace qalix::services::customers {

using namespace qalix::db::customers;
using audit::AuditEntry;
using modules::Module;

namespace {

// A customer who owes the shop, or holds an advance or store credit, stays.
guards::Refusal customer_refusal(const CustomerDetail& customer) {
  // Tests for any non-zero balance, so 500 and -500 both refuse.
  if (customer.balancePaisa != 0) return guards::Refusal{"errors.customerHasBalance"};
  return guards::Refusal{};
}

}  // namespace

Result<std::int64_t> store_customer(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                    CustomerData data, const CustomerData* stored, bool pk, std::string_view at) {
  // `data` is this function's own copy, so the caller does not see the replaced limit. With the
  // module off, a stored limit of 50000 and an input of 80000 write 50000.
  if (!QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(Module::credit))))
    data.creditLimitPaisa = stored ? stored->creditLimitPaisa : std::nullopt;
  // Runs on every write that names a sales person, even one unchanged since the last save; a
  // customer without one passes.
  if (data.salesPersonId && !QX_TRY(is_active_staff(conn, *data.salesPersonId)))
    return AppError::validation("errors.salesPerson");

  const WriteStamp stamp{pk, std::string(at), user.id};
  if (id) {
    QX_CHECK(update_customer(conn, *id, data, stamp));
    return *id;
  }
  return insert_customer(conn, data, stamp);
}

Result<std::int64_t> store_new_vehicle(db::Connection& conn, const UserPublic& user, const VehicleData& data,
                                       std::string_view at) {
  // A new vehicle has no id of its own to exempt, so any match refuses. The check is made here as
  // well as in save_vehicle because this function can be called directly.
  if (QX_TRY(find_vehicle_by_plate(conn, data.regNo))) return AppError::validation("errors.vehicleTaken");
  return insert_vehicle(conn, data, at, user.id);
}

Result<CustomerDetail> save_customer(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                     const CustomerData& input, std::string_view at) {
  // The phone rules are read once, here, so the check and the stored phone
  // key follow the same country setting.
  const bool pk = QX_TRY(phone::is_pk_shop(conn));
  const CustomerData data = QX_TRY(customer_rules::validate_customer(input, pk));

  std::optional<CustomerDetail> before;
  // Must run before the write: it answers an unknown id as not found, supplies the stored credit
  // limit and keeps the old values for the audit entry.
  if (id) before = QX_TRY(load_customer(conn, *id));
  const std::int64_t customer_id =
      QX_TRY(store_customer(conn, user, id, data, before ? &before->data : nullptr, pk, at));
  // Read back rather than built from `data`, because store_customer may have kept the stored
  // credit limit; the audit entry and the answer then show what was written.
  CustomerDetail after = QX_TRY(load_customer(conn, customer_id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{id ? "update" : "create", "customer", customer_id,
                 before ? std::optional<wire::json>(customer_audit_image(before->data)) : std::nullopt,
                 customer_audit_image(after.data), std::nullopt}));
  return after;
}

Status delete_customer(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view reason,
                       std::string_view at) {
  // Loaded before the soft delete because the balance check and the audit entry both need the live
  // row.
  const CustomerDetail before = QX_TRY(load_customer(conn, id));
  QX_CHECK(guards::refuse(customer_refusal(before)));
  QX_CHECK(guards::soft_delete_row(conn, db::records::SoftDeleteTable::customers, id, at, user.id, reason));
  return audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"delete", "customer", id, customer_audit_image(before.data), std::nullopt, std::string(reason)});
}

Result<CustomerDetail> save_vehicle(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                    const VehicleData& data, std::string_view at) {
  QX_CHECK(modules::require_module(conn, Module::vehicles));
  // Only the failure matters here: an owner that is not live stops the save before the vehicle is
  // touched.
  QX_CHECK(load_customer(conn, data.customerId));
  // An update may keep its own plate: if vehicle 7 holds it, saving vehicle 7 passes and saving
  // vehicle 8 is refused. Without an id any holder refuses.
  if (auto taken = QX_TRY(find_vehicle_by_plate(conn, data.regNo)); taken && (!id || taken->vehicle.id != *id))
    return AppError::validation("errors.vehicleTaken");

  std::optional<wire::json> before;
  std::int64_t vehicle_id = 0;
  if (id) {
    // The old image has to be taken before update_vehicle runs; a vehicle that cannot be loaded
    // ends the save here.
    before = vehicle_audit_image(QX_TRY(load_vehicle(conn, *id)).data);
    QX_CHECK(update_vehicle(conn, *id, data, at, user.id));
    vehicle_id = *id;
  } else {
    vehicle_id = QX_TRY(store_new_vehicle(conn, user, data, at));
  }
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{id ? "update" : "create", "vehicle", vehicle_id, before, vehicle_audit_image(data), std::nullopt}));
  // Answers the owner named in `data`, which for an update is not compared with the owner the
  // vehicle had before.
  return load_customer(conn, data.customerId);
}

// The answer holds only for the moment it is read; delete_customer loads the customer and checks
// again.
Result<guards::Refusal> customer_deletion_refusal(db::Connection& conn, std::int64_t id) {
  return customer_refusal(QX_TRY(load_customer(conn, id)));
}

namespace {

// The live vehicle a deletion would take; the module off or not found as the deletion answers.
Result<Vehicle> load_vehicle_to_delete(db::Connection& conn, std::int64_t id) {
  // Checked before the load, so a switched-off module is what gets reported even when the id is
  // unknown.
  QX_CHECK(modules::require_module(conn, Module::vehicles));
  return load_vehicle(conn, id);
}

}  // namespace

Result<guards::Refusal> vehicle_deletion_refusal(db::Connection& conn, std::int64_t id) {
  // The loaded vehicle is dropped; once the load succeeds nothing else can refuse, so the refusal
  // returned is empty.
  QX_CHECK(load_vehicle_to_delete(conn, id));
  return guards::Refusal{};
}

Result<CustomerDetail> delete_vehicle(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                      std::string_view reason, std::string_view at) {
  // Kept past the soft delete, since both the audit image and the owner's id are taken from it
  // afterwards.
  const Vehicle before = QX_TRY(load_vehicle_to_delete(conn, id));
  QX_CHECK(guards::soft_delete_row(conn, db::records::SoftDeleteTable::vehicles, id, at, user.id, reason));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"delete", "vehicle", id, vehicle_audit_image(before.data), std::nullopt, std::string(reason)}));
  // A deleted customer keeps its vehicles live (and their plates taken); they
  // must still be deletable, so the owner is read whatever its state.
  return load_customer_any(conn, before.data.customerId);
}

Result<CustomerDetail> merge_customers(db::Connection& conn, const UserPublic& user, std::int64_t keep_id,
                                       const std::vector<std::int64_t>& merge_ids, std::string_view reason,
                                       std::string_view at) {
  // Read before the loop, because the merges change the kept customer and the audit entry needs
  // its earlier balance and data.
  const CustomerDetail keep_before = QX_TRY(load_customer(conn, keep_id));
  wire::json merged = wire::json::array();
  // Customers are folded in one at a time in the given order. If a later one fails, the earlier
  // merges are already written and only the caller's rollback undoes them. An empty list merges
  // nothing but still writes an audit entry.
  for (std::int64_t m : merge_ids) {
    const MergedImage img = QX_TRY(merge_customer_into(conn, keep_id, m, at, user.id, reason));
    merged.push_back({{"id", img.id}, {"name", img.name}, {"phone", img.phone}, {"balancePaisa", img.balance_paisa}});
  }
  CustomerDetail keep_after = QX_TRY(load_customer(conn, keep_id));
  wire::json before = {{"balancePaisa", keep_before.balancePaisa},
                       {"kept", customer_audit_image(keep_before.data)},
                       {"merged", std::move(merged)}};
  // Unlike a save's entry, the after side holds just the resulting balance and vehicle count, not
  // a full customer image.
  wire::json after = {{"balancePaisa", keep_after.balancePaisa},
                      {"vehicles", static_cast<std::int64_t>(keep_after.vehicles.size())}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"merge", "customer", keep_id, std::move(before), std::move(after), std::string(reason)}));
  return keep_after;
}

}  // namespace qalix::services::customers
