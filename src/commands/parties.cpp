/*
 * Guards the staff and supplier requests and prepares their input. Staff data is checked and
 * normalised here, before the write transaction, and travels in one StaffWrite together with the
 * time and the user's id. Supplier data is handed to its service as received, inside the
 * transaction. The lists need only a session and load straight from the repository under the
 * database lock.
 */
#include "commands/parties.h"

#include "commands/registry/write_tx.h"
#include <date/date.h>

#include <sstream>

#include "commands/guards.h"
#include "core/validate.h"
#include "services/parties.h"
#include "services/phone.h"

namespace qalix::commands::parties {

using namespace qalix::db::parties;

namespace {

// "YYYY-MM-DD" forming a real calendar date (2024-02-30 is not one).
// GCC's flow analysis sees through the date library's parser differently
// depending on what else the file holds, and may then take its seconds
// field for uninitialised; the parser sets it before any use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
bool is_calendar_date(const std::string& text) {
  // Eight characters is the length of a date with a four-digit year and a one-digit month and day,
  // such as "2024-1-5"; shorter text is refused without parsing.
  if (text.size() < 8) return false;
  std::istringstream in(text);
  date::year_month_day ymd{};
  in >> date::parse("%Y-%m-%d", ymd);
  // fail() has to be asked before peek(), because peek() on a stream already at its end sets the
  // fail bit itself. The peek refuses trailing text, as in "2024-01-05x", and ok() refuses days
  // the month does not have.
  return !in.fail() && in.peek() == std::char_traits<char>::eof() && ymd.ok();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

Result<std::vector<StaffMember>> list_staff(AppState& state, bool include_inactive) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_staff_members(db.conn(), include_inactive);
}

Result<std::vector<StaffMember>> save_staff(AppState& state, std::optional<Counted<counts::Id>> id, StaffData input) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_admin(state, now));
  // No date at all is accepted, but an empty string is not: it counts as a date and fails the
  // length test.
  if (input.joiningDate && !is_calendar_date(*input.joiningDate)) return AppError::validation("errors.dateFormat");
  const bool pk = QX_TRY(services::phone::load_pk_phone_flag(state));

  StaffWrite w;
  // Copy everything first, then overwrite the cleaned fields. Moving this below them would put the
  // raw name, phone and cnic back. Fields not overwritten are passed on as typed.
  w.data = input;
  w.data.name = QX_TRY(require_text(input.name, 80, "errors.nameRequired"));
  // The limit of 40 applies to the text before normalising, so spaces and dashes the user typed
  // count towards it.
  w.data.phone = services::phone::normalize_phone(QX_TRY(limit_text(input.phone, 40)), pk).phone;
  w.data.cnic = services::phone::normalize_cnic(QX_TRY(limit_text(input.cnic, 20)), pk);
  w.at = format_instant(now);
  w.user_id = user.id;

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<StaffMember>> {
    return services::parties::save_staff(conn, user, id, w);
  });
}

Result<std::vector<Supplier>> list_suppliers(AppState& state, std::string q, bool include_inactive) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_suppliers(db.conn(), q, include_inactive);
}

Result<Supplier> save_supplier(AppState& state, std::optional<Counted<counts::Id>> id, SupplierData input) {
  const TimePoint now = state.now();
  // Suppliers need the inventory permission, not an admin as staff do.
  const UserPublic user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<Supplier> {
    return services::parties::save_supplier(conn, user, id, input, at);
  });
}

Result<void> delete_supplier(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_permission(state, now, perm::can_delete_supplier));
  // A missing reason is refused before the transaction. The balance is not looked at here; that
  // rule is left to the service call.
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    return services::parties::delete_supplier(conn, user, id, why, at);
  });
}

}  // namespace qalix::commands::parties
