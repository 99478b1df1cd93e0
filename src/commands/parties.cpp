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

using namespace qalix::db::parties;

namespace {

// "YYYY-MM-DD" forming a real calendar date (2024-02-30 is not one).
bool is_calendar_date(const std::string& text) {
  if (text.size() < 8) return false;
  std::istringstream in(text);
  date::year_month_day ymd{};
  in >> date::parse("%Y-%m-%d", ymd);
  return !in.fail() && in.peek() == std::char_traits<char>::eof() && ymd.ok();
}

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
  const bool pk = QX_TRY(services::phone::load_pk_phone_flag(state));

  StaffWrite w;
  w.data = input;
  w.data.name = QX_TRY(require_text(input.name, 80, "errors.nameRequired"));
  w.data.phone = services::phone::normalize_phone(QX_TRY(limit_text(input.phone, 40)), pk).phone;
  w.data.cnic = services::phone::normalize_cnic(QX_TRY(limit_text(input.cnic, 20)), pk);
  w.at = format_instant(now);
  w.user_id = user.id;

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<StaffMember>> {
    if (input.userId && !db::users::load_user_auth(conn, *input.userId).ok())
      return AppError::validation("errors.staffUser");

    std::optional<wire::json> before;
    if (id) {
      auto existing = QX_TRY(find_staff_member(conn, *id));
      if (!existing) return AppError(ErrorKind::NotFound);
      before = staff_audit_image(existing->data);
    }
    w.phone_key = services::phone::normalize_phone(w.data.phone, QX_TRY(services::phone::is_pk_shop(conn))).key;

    std::int64_t entity_id = 0;
    if (id) {
      QX_CHECK(update_staff(conn, *id, w));
      entity_id = *id;
    } else {
      entity_id = QX_TRY(insert_staff(conn, w));
    }
    QX_CHECK(services::audit::append_audit_entry(
        conn, w.at, user.id,
        services::audit::AuditEntry{id ? "update" : "create", "staff", entity_id, before, staff_audit_image(w.data),
                                    std::nullopt}));
    return load_staff_members(conn, true);
  });
}

}  // namespace qalix::commands::parties
