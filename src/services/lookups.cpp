/*
 * Saves one entry of a small shop list and answers the reloaded list. Each save first runs its
 * refusals, then updates the row when an id is given or inserts one when it is not, and keeps the
 * row's id in entity_id for the audit entry. The audit entry is appended after the write, so a
 * refused save leaves none. The final load runs on the same connection and therefore shows the
 * change just made.
 */
#include "services/lookups.h"

#include "core/text.h"
#include "services/audit.h"
#include "services/modules.h"

namespace qalix::services::lookups {

using namespace qalix::db::lookups;
using audit::AuditEntry;

namespace {

// The code of a new payment type: its ASCII letters and digits in lower case.
std::string code_from_name(std::string_view name) {
  // Bytes outside these ranges are dropped, among them spaces, punctuation and the bytes of
  // non-ASCII letters: "Bank Card-2" gives "bankcard2". A name with no ASCII letter or digit gives
  // an empty string, which save_payment_type has to replace.
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

}  // namespace

Result<std::vector<Warehouse>> save_warehouse(db::Connection& conn, const UserPublic& user,
                                              std::optional<std::int64_t> id, const std::string& name, bool is_active,
                                              std::string_view at) {
  if (QX_TRY(is_warehouse_name_taken(conn, name, id))) return AppError::validation("errors.warehouseTaken");
  std::int64_t entity_id;
  if (id) {
    QX_CHECK(update_warehouse(conn, *id, name, is_active, at));
    entity_id = *id;
  } else {
    // Only creating needs the module; a stored warehouse can still be renamed or switched off
    // while it is off.
    QX_CHECK(modules::require_module(conn, modules::Module::warehouses));
    entity_id = QX_TRY(insert_warehouse(conn, name, at));
  }
  const wire::json after = {{"isActive", is_active}, {"name", name}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"save", "warehouse", entity_id, std::nullopt, after, std::nullopt}));
  return load_warehouses(conn);
}

Result<std::vector<PaymentType>> save_payment_type(db::Connection& conn, const UserPublic& user,
                                                   std::optional<std::int64_t> id, const std::string& name,
                                                   bool is_cash, bool is_active, std::string_view at) {
  auto types = QX_TRY(load_payment_types(conn));
  // The type being saved is skipped, so keeping its own name is no clash. Case is ignored for
  // ASCII letters: a new "cash" is refused beside "Cash".
  for (const auto& t : types)
    if (text::ascii_iequal(t.name, name) && (!id || t.id != *id)) return AppError::validation("errors.paymentTypeTaken");
  std::int64_t entity_id;
  if (id) {
    // The list loaded for the name check also shows whether the id exists, so an unknown id is
    // refused before anything is written or audited.
    bool found = false;
    for (const auto& t : types) found = found || t.id == *id;
    if (!found) return AppError(ErrorKind::NotFound);
    // No code is passed here: it is derived from the name only at creation, not on a rename.
    QX_CHECK(update_payment_type(conn, *id, name, is_cash, is_active, at));
    entity_id = *id;
  } else {
    std::string code = code_from_name(name);
    // An empty code starts out as taken, so it gets the same fallback as a clash.
    bool taken = code.empty();
    for (const auto& t : types) taken = taken || t.code == code;
    if (taken) code = "custom" + std::to_string(types.size() + 1);
    entity_id = QX_TRY(insert_payment_type(conn, code, name, is_cash, at));
  }
  const wire::json after = {{"isActive", is_active}, {"isCash", is_cash}, {"name", name}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"save", "payment_type", entity_id, std::nullopt, after, std::nullopt}));
  return load_payment_types(conn);
}

Result<std::vector<FreeService>> save_free_service(db::Connection& conn, const UserPublic& user,
                                                   std::optional<std::int64_t> id, const std::string& name,
                                                   std::int64_t sort_order, bool is_active, std::string_view at) {
  // Unlike the warehouses, both creating and updating need the module here.
  QX_CHECK(modules::require_module(conn, modules::Module::services));
  std::int64_t entity_id;
  if (id) {
    // The update answers how many rows it changed; 0 means that no row has this id.
    if (QX_TRY(update_free_service(conn, *id, name, sort_order, is_active, at)) == 0)
      return AppError(ErrorKind::NotFound);
    entity_id = *id;
  } else {
    if (QX_TRY(is_free_service_taken(conn, name))) return AppError::validation("errors.freeServiceTaken");
    auto existing = QX_TRY(load_free_services(conn));
    // With three services stored the new one gets position 4; the sort_order argument counts only
    // for an update.
    QX_CHECK(insert_free_service(conn, name, static_cast<std::int64_t>(existing.size()) + 1, at));
    // Must be read before the audit entry is appended, since another insert on this connection
    // would replace the value.
    entity_id = conn.last_insert_rowid();
  }
  const wire::json after = {{"isActive", is_active}, {"name", name}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"save", "free_service", entity_id, std::nullopt, after, std::nullopt}));
  return load_free_services(conn);
}

}  // namespace qalix::services::lookups
