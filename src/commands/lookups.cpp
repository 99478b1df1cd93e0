#include "commands/lookups.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/clock_guard.h"
#include "services/modules.h"

namespace qalix::commands::lookups {

using namespace qalix::db::lookups;
using services::audit::AuditEntry;

namespace {

// The code of a new payment type: its ASCII letters and digits in lower case.
std::string code_from_name(std::string_view name) {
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

Result<std::vector<Warehouse>> list_warehouses(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_warehouses(db.conn());
}

Result<std::vector<Warehouse>> save_warehouse(AppState& state, std::optional<std::int64_t> id, std::string name,
                                              bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  auto clean = QX_TRY(require_text(name, 60, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Warehouse>> {
    if (QX_TRY(is_warehouse_name_taken(conn, clean, id))) return AppError::validation("errors.warehouseTaken");
    std::int64_t entity_id;
    if (id) {
      QX_CHECK(update_warehouse(conn, *id, clean, is_active, at));
      entity_id = *id;
    } else {
      QX_CHECK(services::modules::require_module(conn, services::modules::Module::warehouses));
      entity_id = QX_TRY(insert_warehouse(conn, clean, at));
    }
    const wire::json after = {{"isActive", is_active}, {"name", clean}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"save", "warehouse", entity_id, std::nullopt, after, std::nullopt}));
    return load_warehouses(conn);
  });
}

Result<std::vector<PaymentType>> list_payment_types(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_payment_types(db.conn());
}

Result<std::vector<PaymentType>> save_payment_type(AppState& state, std::optional<std::int64_t> id, std::string name,
                                                   bool is_cash, bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  auto clean = QX_TRY(require_text(name, 40, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<PaymentType>> {
    auto types = QX_TRY(load_payment_types(conn));
    for (const auto& t : types)
      if (text::ascii_iequal(t.name, clean) && (!id || t.id != *id)) return AppError::validation("errors.paymentTypeTaken");

    std::int64_t entity_id;
    if (id) {
      bool found = false;
      for (const auto& t : types) found = found || t.id == *id;
      if (!found) return AppError(ErrorKind::NotFound);
      QX_CHECK(update_payment_type(conn, *id, clean, is_cash, is_active, at));
      entity_id = *id;
    } else {
      std::string code = code_from_name(clean);
      bool taken = code.empty();
      for (const auto& t : types) taken = taken || t.code == code;
      if (taken) code = "custom" + std::to_string(types.size() + 1);
      entity_id = QX_TRY(insert_payment_type(conn, code, clean, is_cash, at));
    }
    const wire::json after = {{"isActive", is_active}, {"isCash", is_cash}, {"name", clean}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"save", "payment_type", entity_id, std::nullopt, after, std::nullopt}));
    return load_payment_types(conn);
  });
}

Result<std::vector<FreeService>> list_free_services(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_free_services(db.conn());
}

Result<std::vector<FreeService>> save_free_service(AppState& state, std::optional<std::int64_t> id, std::string name,
                                                   std::int64_t sort_order, bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  auto clean = QX_TRY(require_text(name, 80, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<FreeService>> {
    QX_CHECK(services::modules::require_module(conn, services::modules::Module::services));
    std::int64_t entity_id;
    if (id) {
      if (QX_TRY(update_free_service(conn, *id, clean, sort_order, is_active, at)) == 0)
        return AppError(ErrorKind::NotFound);
      entity_id = *id;
    } else {
      if (QX_TRY(is_free_service_taken(conn, clean))) return AppError::validation("errors.freeServiceTaken");
      auto existing = QX_TRY(load_free_services(conn));
      QX_CHECK(insert_free_service(conn, clean, static_cast<std::int64_t>(existing.size()) + 1, at));
      entity_id = conn.last_insert_rowid();
    }
    const wire::json after = {{"isActive", is_active}, {"name", clean}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"save", "free_service", entity_id, std::nullopt, after, std::nullopt}));
    return load_free_services(conn);
  });
}

}  // namespace qalix::commands::lookups
