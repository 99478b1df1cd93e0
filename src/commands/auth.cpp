#include "commands/auth.h"

#include <algorithm>
#include <variant>

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/shown_user.h"
#include "core/search.h"
#include "db/repo/users.h"
#include "services/auth.h"
#include "services/secrets.h"

namespace qalix::commands::auth {

Result<UserPublic> login(AppState& state, Counted<counts::Id> user_id, const std::string& secret) {
  const TimePoint now = state.now();
  // The raised count, a new lock and the "login_failed" entry of a refusal
  // must stay.
  const UserPublic user = QX_TRY(
      registry::in_settings_tx_keeping_refusal<UserPublic>(
          state, [&](db::Connection& conn) -> Result<registry::Refusable<UserPublic>> {
            return services::auth::sign_in(conn, user_id, secret, now);
          }));
  // The database lock is released before the session lock is taken.
  state.session.set(Session{user, now});
  return user;
}

Result<void> logout(AppState& state, const std::string& reason) {
  const TimePoint now = state.now();
  // A page that shows somebody else (or nobody) does not end this user's
  // session: it follows the session instead.
  const ShownUser claim = ShownUserScope::current();
  auto ended = QX_TRY(state.session.with([&](std::optional<Session>& slot) -> Result<std::optional<Session>> {
    if (slot && !claim.allows(slot->user.id)) return AppError(ErrorKind::SessionChanged);
    auto taken = std::move(slot);
    slot.reset();
    return taken;
  }));
  if (!ended) return {};
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Status {
    return services::auth::audit_user_event(conn, format_instant(now), ended->user.id, "logout",
                                            wire::json{{"reason", reason}});
  });
}

Result<UserPublic> ping_activity(AppState& state) { return require_session(state, state.now()); }

Result<RecoveryResult> recover_admin(AppState& state, const std::string& username, const std::string& recovery_code,
                                     const std::string& new_secret) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  // The next code is drawn and hashed before the lock; it is thrown away
  // unless this recovery commits.
  const std::string next_code = services::secrets::generate_recovery_code();
  const std::string next_hash = QX_TRY(services::secrets::hash_secret(make_search_key(next_code)));

  QX_CHECK(registry::in_settings_tx(state, [&](db::Connection& conn) -> Status {
    return services::auth::recover_admin(conn, username, recovery_code, new_secret, next_hash, at);
  }));
  return RecoveryResult{next_code};
}

Result<void> change_my_secret(AppState& state, const std::string& current, const std::string& new_secret) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  const UserPublic me = QX_TRY(require_session(state, now));
  // The kind stays the session's: only the admin's reset switches it.
  QX_CHECK(services::secrets::validate_secret(me.authKind, new_secret));
  const std::string hash = QX_TRY(services::secrets::hash_secret(new_secret));

  QX_TRY(registry::in_settings_tx_keeping_refusal<std::monostate>(
      state, [&](db::Connection& conn) -> Result<registry::Refusable<std::monostate>> {
        return services::auth::change_own_secret(conn, me, current, hash, now, at);
      }));
  return {};
}

Result<std::int64_t> set_font_scale(AppState& state, Counted<counts::Percent> pct) {
  const UserPublic me = QX_TRY(require_session(state, state.now()));
  const std::int64_t clamped = std::clamp<std::int64_t>(pct, 80, 150);
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<std::int64_t> {
    QX_CHECK(db::users::write_font_scale(conn, me.id, clamped));
    return clamped;
  });
}

}  // namespace qalix::commands::auth
