/*
 * Lists and saves three kinds of lookup entry, each in the same way. A list checks the session,
 * then loads under the database lock. A save checks for an admin, cleans the name, and only then
 * opens the write transaction in which the service stores the entry and builds the list to answer
 * with.
 */
#include "commands/lookups.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "services/lookups.h"

namespace qalix::commands::lookups {

using namespace qalix::db::lookups;

Result<std::vector<Warehouse>> list_warehouses(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // The load functions come from qalix::db::lookups through the using directive above, not from
  // the services.
  return load_warehouses(db.conn());
}

Result<std::vector<Warehouse>> save_warehouse(AppState& state, std::optional<Counted<counts::Id>> id, std::string name,
                                              bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  // Each kind has its own name limit: 60 here, 40 for payment types and 80 for free services. The
  // cleaned text is what gets stored, so pass `clean` on, never `name`.
  auto clean = QX_TRY(require_text(name, 60, "errors.nameRequired"));
  const std::string at = format_instant(now);

  // The lambda borrows the locals by reference, so it must run before this function returns; do
  // not keep it for later.
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Warehouse>> {
    return services::lookups::save_warehouse(conn, user, id, clean, is_active, at);
  });
}

Result<std::vector<PaymentType>> list_payment_types(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_payment_types(db.conn());
}

Result<std::vector<PaymentType>> save_payment_type(AppState& state, std::optional<Counted<counts::Id>> id,
                                                   std::string name, bool is_cash, bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  auto clean = QX_TRY(require_text(name, 40, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<PaymentType>> {
    // `is_cash` and `is_active` are passed on as asked. The rule that built-in types keep their
    // cash flag and stay active is not applied at this level.
    return services::lookups::save_payment_type(conn, user, id, clean, is_cash, is_active, at);
  });
}

Result<std::vector<FreeService>> list_free_services(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_free_services(db.conn());
}

// `sort_order` and `is_active` reach the service for a new entry as well, although a created
// service starts active and after the others; they matter when an existing one is edited.
Result<std::vector<FreeService>> save_free_service(AppState& state, std::optional<Counted<counts::Id>> id,
                                                   std::string name, Counted<counts::Position> sort_order,
                                                   bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  auto clean = QX_TRY(require_text(name, 80, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<FreeService>> {
    return services::lookups::save_free_service(conn, user, id, clean, sort_order, is_active, at);
  });
}

}  // namespace qalix::commands::lookups
