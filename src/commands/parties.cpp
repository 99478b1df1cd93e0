#include "commands/parties.h"

#include "commands/write_tx.h"
#include <date/date.h>

#include <sstream>

#include "core/guards.h"
#include "core/validate.h"
#include "db/repo/users.h"
#include "services/audit.h"
#include "services/clock_guard.h"
#include "services/phone.h"

namespace qalix::commands::parties {

using namespace qalix::parties;

namespace {

// "YYYY-MM-DD" forming a real calendar date (2024-02-30 is not one).
// GCC's flow analysis sees through the date library's parser differently
// depending on what else the file holds, and may then take its seconds
// field for uninitialised; the parser sets it before any use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
bool is_calendar_date(const std::string& text) {
  if (text.size() < 8) return false;
  std::istringstream in(text);
  date::year_month_day ymd{};
  in >> date::parse("%Y-%m-%d", ymd);
  return !in.fail() && in.peek() == std::char_traits<char>::eof() && ymd.ok();
}
#pragma GCC diagnostic pop

}  // namespace

Result<std::vector<StaffMember>> list_staff(AppState& state, bool include_inactive) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_staff_members(db.conn(), include_inactive);
}

Result<std::vector<StaffMember>> save_staff(AppState& state, std::optional<std::int64_t> id, StaffData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_admin(state, now));
  if (input.joiningDate && !is_calendar_date(*input.joiningDate)) return AppError::validation("errors.dateFormat");
  const bool pk = QX_TRY(phone::load_pk_phone_flag(state));

  StaffWrite w;
  w.data = input;
  w.data.name = QX_TRY(require_text(input.name, 80, "errors.nameRequired"));
  w.data.phone = phone::normalize_phone(QX_TRY(limit_text(input.phone, 40)), pk).phone;
  w.data.cnic = phone::normalize_cnic(QX_TRY(limit_text(input.cnic, 20)), pk);
  w.at = format_instant(now);
  w.user_id = user.id;

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<StaffMember>> {
    if (input.userId && !db::load_user_auth(conn, *input.userId).ok()) return AppError::validation("errors.staffUser");

    std::optional<wire::json> before;
    if (id) {
      auto existing = QX_TRY(find_staff_member(conn, *id));
      if (!existing) return AppError(ErrorKind::NotFound);
      before = staff_audit_image(existing->data);
    }
    w.phone_key = phone::normalize_phone(w.data.phone, QX_TRY(phone::is_pk_shop(conn))).key;

    std::int64_t entity_id = 0;
    if (id) {
      QX_CHECK(update_staff(conn, *id, w));
      entity_id = *id;
    } else {
      entity_id = QX_TRY(insert_staff(conn, w));
    }
    QX_CHECK(services::append_audit_entry(
        conn, w.at, user.id,
        services::AuditEntry{id ? "update" : "create", "staff", entity_id, before, staff_audit_image(w.data),
                             std::nullopt}));
    return load_staff_members(conn, true);
  });
}

Result<std::vector<Supplier>> list_suppliers(AppState& state, std::string q, bool include_inactive) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_suppliers(db.conn(), q, include_inactive);
}

Result<Supplier> save_supplier(AppState& state, std::optional<std::int64_t> id, SupplierData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<Supplier> {
    // The phone rules are read once, here, for the check and the key alike.
    const bool pk = QX_TRY(phone::is_pk_shop(conn));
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
    w.phone_key = phone::normalize_phone(w.data.phone, pk).key;
    w.at = at;
    w.user_id = user.id;

    if (QX_TRY(is_supplier_name_taken(conn, w.data.companyName, id))) return AppError::validation("errors.supplierTaken");
    std::optional<wire::json> before;
    std::int64_t supplier_id = 0;
    if (id) {
      before = supplier_audit_image(QX_TRY(load_supplier(conn, *id)).data);
      QX_CHECK(update_supplier(conn, *id, w));
      supplier_id = *id;
    } else {
      supplier_id = QX_TRY(insert_supplier(conn, w));
    }
    QX_CHECK(services::append_audit_entry(conn, at, user.id,
                                          services::AuditEntry{id ? "update" : "create", "supplier", supplier_id, before,
                                                               supplier_audit_image(w.data), std::nullopt}));
    return load_supplier(conn, supplier_id);
  });
}

Result<void> delete_supplier(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_permission(state, now, perm::can_delete_supplier));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    const Supplier before = QX_TRY(load_supplier(conn, id));
    // The balance is purchasing's: a supplier the shop still owes, or who
    // owes the shop, stays on file.
    if (before.balancePaisa != 0) return AppError::validation("errors.supplierHasBalance");
    QX_CHECK(soft_delete_row(conn, SoftDeleteTable::suppliers, id, at, user.id, why));
    return services::append_audit_entry(
        conn, at, user.id,
        services::AuditEntry{"delete", "supplier", id, supplier_audit_image(before.data), std::nullopt, why});
  });
}

}  // namespace qalix::commands::parties
