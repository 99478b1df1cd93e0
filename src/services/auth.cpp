/*
 * Checks a typed secret against the stored record, keeps the failure count and lock, replaces
 * secrets and writes the matching audit rows. sign_in and change_own_secret both go through
 * verify_credentials, so they share one count and one lock; recover_admin checks a recovery code
 * instead. A credential refusal travels as a value inside a successful Result, because its writes
 * must be committed, while a fault is an error Result and means rollback. recover_admin returns a
 * plain Status, so its refusals are errors too, and they come before its first write.
 */
#include "services/auth.h"

#include "core/search.h"
#include "core/text.h"
#include "db/repo/settings.h"
#include "db/repo/users.h"
#include "services/audit.h"
#include "services/secrets.h"

namespace qalix::services::auth {

Result<CredentialOutcome> verify_credentials(db::Connection& conn, std::int64_t id, std::string_view typed,
                                             TimePoint now) {
  const std::string at = format_instant(now);
  auto loaded = db::users::load_user_auth(conn, id);
  if (!loaded.ok()) {
    // A missing row answers like a wrong secret; other load errors go up as faults.
    if (loaded.error().kind() == ErrorKind::NotFound) return CredentialOutcome{AppError(ErrorKind::InvalidPin)};
    return std::move(loaded).error();
  }
  const db::users::UserAuthRecord& rec = *loaded;
  if (!rec.active) return CredentialOutcome{AppError(ErrorKind::InvalidPin)};

  // While a lock lasts even the right secret is refused and nothing is
  // counted. A stored text that does not read as an instant is ignored.
  if (rec.locked_until) {
    auto until = parse_instant(*rec.locked_until);
    // Strictly later: a lock until 10:02:00 no longer holds at 10:02:00, and the secret is checked
    // again.
    if (until && *until > now) return CredentialOutcome{AppError(ErrorKind::AccountLocked)};
  }

  if (services::secrets::verify_secret(typed, rec.secret_hash)) {
    // This also runs when change_own_secret checks the current secret, though only sign_in adds a
    // "login" entry.
    QX_CHECK(db::users::record_sign_in(conn, id, at));
    return CredentialOutcome{rec.user};
  }

  // A wrong secret. The lock restarts the count so that the next lock again
  // takes five wrong secrets; a lock that has run out is cleared here.
  const std::int64_t n = rec.failed_attempts + 1;
  // With 3 failures stored, n is 4: 4 is stored and the answer is InvalidPin. With 4 stored, n is
  // 5: the count goes to 0, the lock runs 120 seconds from now, and this same attempt already
  // answers AccountLocked.
  const bool lock = n >= kLockAfterFailures;
  std::optional<std::string> locked_until;
  if (lock) locked_until = format_instant(now + kLockDuration);
  QX_CHECK(db::users::record_failed_secret(conn, id, lock ? 0 : n, locked_until, at));
  // Records n, not the stored count, so a locking attempt shows 5 rather than 0.
  QX_CHECK(audit_user_event(conn, at, id, "login_failed", wire::json{{"attempts", n}, {"lock", lock}}));
  return CredentialOutcome{AppError(lock ? ErrorKind::AccountLocked : ErrorKind::InvalidPin)};
}

Status audit_user_event(db::Connection& conn, std::string_view at, std::int64_t user_id, std::string_view action,
                        std::optional<wire::json> after) {
  services::audit::AuditRow row;
  row.at = std::string(at);
  row.user_id = user_id;
  row.action = std::string(action);
  row.entity = "user";
  row.entity_id = std::to_string(user_id);
  row.after = std::move(after);
  return services::audit::append_audit_row(conn, row);
}

// The actor goes into user_id and the target into entity_id: user 1 changing user 7 gives 1 and
// "7".
Status audit_user_change(db::Connection& conn, std::string_view at, std::int64_t actor, std::string_view action,
                         std::int64_t target, std::optional<wire::json> before, std::optional<wire::json> after) {
  services::audit::AuditRow row;
  row.at = std::string(at);
  row.user_id = actor;
  row.action = std::string(action);
  row.entity = "user";
  row.entity_id = std::to_string(target);
  row.before = std::move(before);
  row.after = std::move(after);
  return services::audit::append_audit_row(conn, row);
}

Result<CredentialOutcome> sign_in(db::Connection& conn, std::int64_t id, std::string_view typed, TimePoint now) {
  auto outcome = QX_TRY(verify_credentials(conn, id, typed, now));
  // Null for a refusal, which verify_credentials has already audited where needed. If the "login"
  // entry fails, the error result makes the caller roll back the recorded sign-in as well.
  if (auto* ok = std::get_if<UserPublic>(&outcome))
    QX_CHECK(audit_user_event(conn, format_instant(now), ok->id, "login", std::nullopt));
  return outcome;
}

namespace {

constexpr const char* kRecoveryHashKey = "admin_recovery_hash";

AppError recovery_invalid() { return AppError::validation("errors.recoveryInvalid"); }

}  // namespace

Status recover_admin(db::Connection& conn, std::string_view username, std::string_view recovery_code,
                     std::string_view new_secret, std::string_view next_hash, std::string_view at) {
  auto stored = QX_TRY(db::settings::get_app_meta(conn, kRecoveryHashKey));
  // The stored hash must be made from the code's search key, since that is what is compared; the
  // same holds for next_hash.
  if (!stored || !secrets::verify_secret(make_search_key(recovery_code), *stored)) return recovery_invalid();
  auto id = QX_TRY(db::users::find_user_id_by_username(conn, text::trim(username)));
  if (!id) return recovery_invalid();
  auto rec = QX_TRY(db::users::load_user_auth(conn, *id));
  if (rec.user.role != Role::admin || !rec.active) return recovery_invalid();
  // Checked here because only the hash goes further; the admin's existing kind decides which rules
  // apply.
  QX_CHECK(secrets::validate_secret(rec.user.authKind, new_secret));
  const std::string hash = QX_TRY(secrets::hash_secret(new_secret));
  QX_CHECK(db::users::store_user_secret(conn, *id, rec.user.authKind, hash, at, *id));
  // Replaces the code's hash in the same transaction as the new secret, so neither change is kept
  // without the other.
  QX_CHECK(db::settings::set_app_meta(conn, kRecoveryHashKey, next_hash));
  return audit_user_event(conn, at, *id, "secret_reset", wire::json{{"via", "recovery_code"}});
}

// Receives only the finished hash, so the new secret's own rules must be checked before the call.
// Pass now and at for the same instant: the credential check stamps its writes from now, the later
// writes use at.
Result<OwnSecretOutcome> change_own_secret(db::Connection& conn, const UserPublic& me, std::string_view current,
                                           std::string_view hash, TimePoint now, std::string_view at) {
  auto outcome = QX_TRY(verify_credentials(conn, me.id, current, now));
  // Returned before the new hash is stored, and as a value so that the caller commits the count
  // and lock.
  if (auto* refusal = std::get_if<AppError>(&outcome)) return OwnSecretOutcome{std::move(*refusal)};
  QX_CHECK(db::users::store_user_secret(conn, me.id, me.authKind, hash, at, me.id));
  QX_CHECK(audit_user_event(conn, at, me.id, "secret_reset", wire::json{{"via", "self"}}));
  return OwnSecretOutcome{std::monostate{}};
}

}  // namespace qalix::services::auth
