#include "commands/auth.h"

#include <algorithm>
#include <variant>

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/search.h"
#include "core/text.h"
#include "db/repo/settings.h"
#include "db/repo/users.h"
#include "services/auth.h"
#include "services/secrets.h"

namespace qalix::commands::auth {

namespace {

constexpr const char* kRecoveryHashKey = "admin_recovery_hash";

AppError recovery_invalid() { return AppError::validation("errors.recoveryInvalid"); }

}  // namespace

Result<UserPublic> login(AppState& state, std::int64_t user_id, const std::string& secret) {
  const TimePoint now = state.now();
  // The raised count, a new lock and the "login_failed" entry of a refusal
  // must stay.
  const UserPublic user = QX_TRY(
      in_settings_tx_keeping_refusal<UserPublic>(state, [&](db::Connection& conn) -> Result<Refusable<UserPublic>> {
        auto outcome = QX_TRY(services::auth::verify_credentials(conn, user_id, secret, now));
        if (auto* ok = std::get_if<UserPublic>(&outcome))
          QX_CHECK(services::auth::audit_user_event(conn, format_instant(now), ok->id, "login", std::nullopt));
        return outcome;
      }));
  // The database lock is released before the session lock is taken.
  state.session.set(Session{user, now});
  return user;
}

Result<void> logout(AppState& state, const std::string& reason) {
  const TimePoint now = state.now();
  auto ended = state.session.with([](std::optional<Session>& slot) {
    auto taken = std::move(slot);
    slot.reset();
    return taken;
  });
  if (!ended) return {};
  return in_settings_tx(state, [&](db::Connection& conn) -> Status {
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

  return in_settings_tx(state, [&](db::Connection& conn) -> Result<RecoveryResult> {
    auto stored = QX_TRY(db::settings::get_app_meta(conn, kRecoveryHashKey));
    if (!stored || !services::secrets::verify_secret(make_search_key(recovery_code), *stored))
      return recovery_invalid();
    auto id = QX_TRY(db::users::find_user_id_by_username(conn, text::trim(username)));
    if (!id) return recovery_invalid();
    auto rec = QX_TRY(db::users::load_user_auth(conn, *id));
    if (rec.user.role != Role::admin || !rec.active) return recovery_invalid();
    QX_CHECK(services::secrets::validate_secret(rec.user.authKind, new_secret));
    const std::string hash = QX_TRY(services::secrets::hash_secret(new_secret));
    QX_CHECK(db::users::store_user_secret(conn, *id, rec.user.authKind, hash, at, *id));
    QX_CHECK(db::settings::set_app_meta(conn, kRecoveryHashKey, next_hash));
    QX_CHECK(services::auth::audit_user_event(conn, at, *id, "secret_reset", wire::json{{"via", "recovery_code"}}));
    return RecoveryResult{next_code};
  });
}

Result<void> change_my_secret(AppState& state, const std::string& current, const std::string& new_secret) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  const UserPublic me = QX_TRY(require_session(state, now));
  // The kind stays the session's: only the admin's reset switches it.
  QX_CHECK(services::secrets::validate_secret(me.authKind, new_secret));
  const std::string hash = QX_TRY(services::secrets::hash_secret(new_secret));

  QX_TRY(in_settings_tx_keeping_refusal<std::monostate>(
      state, [&](db::Connection& conn) -> Result<Refusable<std::monostate>> {
        auto outcome = QX_TRY(services::auth::verify_credentials(conn, me.id, current, now));
        if (auto* refusal = std::get_if<AppError>(&outcome)) return Refusable<std::monostate>{std::move(*refusal)};
        QX_CHECK(db::users::store_user_secret(conn, me.id, me.authKind, hash, at, me.id));
        QX_CHECK(services::auth::audit_user_event(conn, at, me.id, "secret_reset", wire::json{{"via", "self"}}));
        return Refusable<std::monostate>{std::monostate{}};
      }));
  return {};
}

Result<std::int64_t> set_font_scale(AppState& state, std::int64_t pct) {
  const UserPublic me = QX_TRY(require_session(state, state.now()));
  const std::int64_t clamped = std::clamp<std::int64_t>(pct, 80, 150);
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<std::int64_t> {
    QX_CHECK(db::users::write_font_scale(conn, me.id, clamped));
    return clamped;
  });
}

}  // namespace qalix::commands::auth
