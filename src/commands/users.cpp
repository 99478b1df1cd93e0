/*
 * Prepares account changes for an administrator and passes them to `services::users` inside a
 * settings transaction. Each command calls `require_admin` before it looks at its input, and the
 * writing ones pass that admin on with the change. Where a secret is involved, it is validated and
 * hashed first, so the transaction receives the hash and not the secret itself.
 */
#include "commands/users.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/arith.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "services/secrets.h"
#include "services/users.h"

namespace qalix::commands::users {

// User management writes through in_settings_tx (no write gate): while the
// clock waits for confirmation the administrator must still be able to add,
// fix and unlock accounts, which is how the clock gets confirmed at all.

Result<std::vector<db::users::UserAdminRow>> list_users(AppState& state) {
  QX_TRY(require_admin(state, state.now()));
  auto conn = state.db.lock();
  return db::users::list_user_admin_rows(*conn);
}

Result<std::vector<db::users::UserAdminRow>> create_user(AppState& state, const NewUserInput& input) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  const std::string name = QX_TRY(require_text(input.name, 60, "errors.nameRequired"));
  const std::string username = QX_TRY(services::secrets::normalize_username(input.username));
  // The secret has to be checked before it is hashed, since the hash no longer shows whether the
  // text suited its kind.
  QX_CHECK(services::secrets::validate_secret(input.authKind, input.secret));
  // A permission set that was sent replaces the role's defaults as a whole; the two are not
  // merged.
  Permissions perms = db::users::default_permissions(input.role);
  if (input.permissions.has_value()) perms = *input.permissions;
  // The slow hash runs before the lock so other commands are not held up.
  const std::string hash = QX_TRY(services::secrets::hash_secret(input.secret));
  const std::string at = format_instant(now);

  // The values are matched by position, so their order must follow the row's fields; `name` and
  // `username` are both strings and easily swapped. A ULID begins with its time, so passing `now`
  // gives the id the same instant as `at`.
  const db::users::NewUserRow row{new_ulid(now), name, username, input.role, input.authKind, hash, at, admin.id};
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<std::vector<db::users::UserAdminRow>> {
    return services::users::create_user(conn, admin, row, perms);
  });
}

// Unlike `create_user`, this does not fall back to the role's defaults: a new role arrives with
// exactly the permissions in the input. The input has no username or secret, so neither can be
// changed through this command.
Result<std::vector<db::users::UserAdminRow>> update_user(AppState& state, const UserUpdateInput& input) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  const std::string name = QX_TRY(require_text(input.name, 60, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<std::vector<db::users::UserAdminRow>> {
    return services::users::update_user(conn, admin, input.id, name, input.role, input.isActive, input.permissions, at);
  });
}

Result<void> reset_user_secret(AppState& state, Counted<counts::Id> user_id, AuthKind auth_kind,
                               const std::string& new_secret) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  QX_CHECK(services::secrets::validate_secret(auth_kind, new_secret));
  // As in `create_user`, the slow hash is finished before the transaction takes the database lock.
  const std::string hash = QX_TRY(services::secrets::hash_secret(new_secret));
  const std::string at = format_instant(now);

  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Status {
    return services::users::reset_user_secret(conn, admin, user_id, auth_kind, hash, at);
  });
}

}  // namespace qalix::commands::users
