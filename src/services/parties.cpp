/*
 * Saves staff and suppliers and deletes suppliers, each change paired with an audit entry. A save
 * runs its checks first, then captures the old row's image, writes, and appends the audit entry;
 * each step returns early on failure, which leaves undoing earlier writes to the caller's
 * transaction. Staff data arrives cleaned, while supplier data is cleaned here field by field.
 * Deletion and its preview share supplier_refusal, so both judge the balance alike.
 */
#include "services/parties.h"

#include "core/validate.h"
#include "db/repo/users.h"
#include "services/audit.h"
#include "services/guards.h"
#include "services/phone.h"

namespace qalix::services::parties {

using namespace qalix::db::parties;
using audit::AuditEntry;

namespace {

// The balance is purchasing's: a supplier the shop still owes, or who owes
// the shop, stays on file.
guards::Refusal supplier_refusal(const Supplier& supplier) {
  if (supplier.balancePaisa != 0) return guards::Refusal{"errors.supplierHasBalance"};
  return guards::Refusal{};
}

}  // namespace

Result<std::vector<StaffMember>> save_staff(db::Connection& conn, const UserPublic& user,
                                            std::optional<std::int64_t> id, StaffWrite w) {
  // The user link is optional; when given it is looked up before any write.
  if (w.data.userId && !db::users::load_user_auth(conn, *w.data.userId).ok())
    return AppError::validation("errors.staffUser");

  std::optional<wire::json> before;
  if (id) {
    auto existing = QX_TRY(find_staff_member(conn, *id));
    if (!existing) return AppError(ErrorKind::NotFound);
    // Taken before update_staff overwrites the row, since the audit entry needs the old values.
    before = staff_audit_image(existing->data);
  }
  // Replaces whatever phone_key the caller left in w, so the key follows from the phone being
  // stored.
  w.phone_key = phone::normalize_phone(w.data.phone, QX_TRY(phone::is_pk_shop(conn))).key;

  std::int64_t entity_id = 0;
  if (id) {
    QX_CHECK(update_staff(conn, *id, w));
    entity_id = *id;
  } else {
    entity_id = QX_TRY(insert_staff(conn, w));
  }
  // On a create `before` is still empty, which leaves the entry without an old image.
  QX_CHECK(audit::append_audit_entry(
      conn, w.at, user.id,
      AuditEntry{id ? "update" : "create", "staff", entity_id, before, staff_audit_image(w.data), std::nullopt}));
  // Read after the write, so the list already contains the saved member.
  return load_staff_members(conn, true);
}

Result<Supplier> save_supplier(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                               const SupplierData& input, std::string_view at) {
  // The phone rules are read once, here, for the check and the key alike.
  const bool pk = QX_TRY(phone::is_pk_shop(conn));
  // Filled from checked values alone; the raw input is not copied over, so a field added to
  // SupplierData has to be added here to be saved.
  SupplierWrite w;
  w.data.companyName = QX_TRY(require_text(input.companyName, 120, "errors.nameRequired"));
  w.data.contactPerson = QX_TRY(limit_text(input.contactPerson, 80));
  w.data.phone = QX_TRY(phone::clean_phone_field(input.phone, pk));
  w.data.phone2 = QX_TRY(phone::clean_phone_field(input.phone2, pk));
  w.data.email = QX_TRY(limit_text(input.email, 120));
  w.data.address = QX_TRY(limit_text(input.address, 300));
  w.data.city = QX_TRY(limit_text(input.city, 60));
  w.data.ntn = QX_TRY(limit_text(input.ntn, 30));
  w.data.notes = QX_TRY(limit_text(input.notes, 1000));
  w.data.isActive = input.isActive;
  // Built from the cleaned phone, not from the input, so that the key matches the stored text.
  w.phone_key = phone::normalize_phone(w.data.phone, pk).key;
  w.at = std::string(at);
  w.user_id = user.id;

  // Asked with the cleaned name, the form that gets stored, and before the write, so a clash comes
  // back as this error.
  if (QX_TRY(is_supplier_name_taken(conn, w.data.companyName, id))) return AppError::validation("errors.supplierTaken");
  std::optional<wire::json> before;
  std::int64_t supplier_id = 0;
  if (id) {
    // Must precede the update, which replaces the values shown in the audit entry. An unknown id
    // also ends here, with nothing written.
    before = supplier_audit_image(QX_TRY(load_supplier(conn, *id)).data);
    QX_CHECK(update_supplier(conn, *id, w));
    supplier_id = *id;
  } else {
    supplier_id = QX_TRY(insert_supplier(conn, w));
  }
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{id ? "update" : "create", "supplier", supplier_id, before,
                                                supplier_audit_image(w.data), std::nullopt}));
  return load_supplier(conn, supplier_id);
}

Status delete_supplier(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view reason,
                       std::string_view at) {
  // One load serves the refusal check and the audit image, so it has to come before the row is
  // deleted.
  const Supplier before = QX_TRY(load_supplier(conn, id));
  QX_CHECK(guards::refuse(supplier_refusal(before)));
  QX_CHECK(guards::soft_delete_row(conn, db::records::SoftDeleteTable::suppliers, id, at, user.id, reason));
  return audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"delete", "supplier", id, supplier_audit_image(before.data), std::nullopt, std::string(reason)});
}

Result<guards::Refusal> supplier_deletion_refusal(db::Connection& conn, std::int64_t id) {
  // A refusal is returned as a value here, not as an error; only a failed load is an error.
  return supplier_refusal(QX_TRY(load_supplier(conn, id)));
}

}  // namespace qalix::services::parties
