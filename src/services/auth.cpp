#include "services/auth.h"

#include "db/repo/users.h"
#include "services/audit.h"
#include "services/secrets.h"

namespace qalix::services::auth {

Result<CredentialOutcome> verify_credentials(db::Connection& conn, std::int64_t id, std::string_view typed,
                                             TimePoint now) {
  const std::string at = format_instant(now);
  auto loaded = db::users::load_user_auth(conn, id);
  if (!loaded.ok()) {
    if (loaded.error().kind() == ErrorKind::NotFound) return CredentialOutcome{AppError(ErrorKind::InvalidPin)};
    return std::move(loaded).error();
  }
  const db::users::UserAuthRecord& rec = *loaded;
  if (!rec.active) return CredentialOutcome{AppError(ErrorKind::InvalidPin)};

  // While a lock lasts even the right secret is refused and nothing is
  // counted. A stored text that does not read as an instant is ignored.
  if (rec.locked_until) {
    auto until = parse_instant(*rec.locked_until);
    if (until && *until > now) return CredentialOutcome{AppError(ErrorKind::AccountLocked)};
  }

  if (services::secrets::verify_secret(typed, rec.secret_hash)) {
    QX_CHECK(db::users::record_sign_in(conn, id, at));
    return CredentialOutcome{rec.user};
  }

  // A wrong secret. The lock restarts the count so that the next lock again
  // takes five wrong secrets; a lock that has run out is cleared here.
  const std::int64_t n = rec.failed_attempts + 1;
  const bool lock = n >= kLockAfterFailures;
  std::optional<std::string> locked_until;
  if (lock) locked_until = format_instant(now + kLockDuration);
  QX_CHECK(db::users::record_failed_secret(conn, id, lock ? 0 : n, locked_until, at));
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

}  // namespace qalix::services::auth
