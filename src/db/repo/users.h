// The user records and their SQL: users and user_permissions. Every function
// runs on the one connection; the caller holds the database lock and, for the
// writing ones, has opened the write transaction. Secrets never pass through
// here in the clear: only their PHC hashes are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::users {

// One user on the administration screen.
struct UserAdminRow {
  std::int64_t id = 0;
  std::string name;
  std::string username;
  Role role = Role::cashier;
  AuthKind authKind = AuthKind::pin;
  bool isActive = true;
  std::string createdAt;
  std::optional<std::string> lastLoginAt;
  std::optional<std::string> lockedUntil;  // as stored, also once it has passed
  Permissions permissions;
  bool operator==(const UserAdminRow&) const = default;
};
QX_RECORD(UserAdminRow, "src/db/repo/users", id, name, username, role, authKind, isActive, createdAt, lastLoginAt,
          lockedUntil, permissions)

// What insert_user stores.
struct NewUserRow {
  std::string uuid;
  std::string name;
  std::string username;
  Role role = Role::cashier;
  AuthKind auth_kind = AuthKind::pin;
  std::string secret_hash;
  std::string at;                     // created_at and updated_at
  std::optional<std::int64_t> by;     // created_by and updated_by; none for the first admin
};

// One user with the data of the credential check.
struct UserAuthRecord {
  UserPublic user;
  std::string secret_hash;
  bool active = false;
  std::int64_t failed_attempts = 0;
  std::optional<std::string> locked_until;
};

// Maps the columns named id, name, username, role and auth_kind of the
// current row (found by name; the query may select more, in any order).
// Database error when one is missing or of the wrong type.
Result<UserPublic> read_user_public_row(const Stmt& row);

// The id of the user with that username (ASCII case ignored), or none.
Result<std::optional<std::int64_t>> find_user_id_by_username(Connection& conn, std::string_view username);

// The permissions a new user of `role` gets when none are given.
Permissions default_permissions(Role role);

// Inserts the user and its permission row (the role's defaults); returns the
// new id. is_active, failed_attempts and font_scale_pct take their defaults.
Result<std::int64_t> insert_user(Connection& conn, const NewUserRow& row);

// Inserts or replaces (in place) the permission row of `user_id`.
Status save_user_permissions(Connection& conn, std::int64_t user_id, const Permissions& p, std::string_view at);

// Every user, active first; then admins, managers, cashiers; then by name
// (ASCII case ignored). Each with its stored permission row (NotFound when a
// row is missing: no partial list).
Result<std::vector<UserAdminRow>> list_user_admin_rows(Connection& conn);

// The audit image of a permission record.
wire::json permissions_to_json(const Permissions& p);

// The user's sign-in record; NotFound without a row.
Result<UserAuthRecord> load_user_auth(Connection& conn, std::int64_t id);

// Stores a new secret (kind and PHC hash) and clears the failure count and
// any lock. Changed rows are not counted: callers check the user exists.
Status store_user_secret(Connection& conn, std::int64_t id, AuthKind kind, std::string_view hash, std::string_view at,
                         std::int64_t by);

// After a right secret: count 0, no lock, last_login_at = at.
Status record_sign_in(Connection& conn, std::int64_t id, std::string_view at);

// After a wrong secret: the new count and lock (NULL for none).
Status record_failed_secret(Connection& conn, std::int64_t id, std::int64_t attempts,
                            const std::optional<std::string>& locked_until, std::string_view at);

// The name, role and active state of an existing user, with the acting admin.
Status update_user_row(Connection& conn, std::int64_t id, std::string_view name, Role role, bool active,
                       std::string_view at, std::int64_t by);

// The stored permissions of a user (not-found without a row); a NULL or a
// value of another type is a database error.
Result<Permissions> read_user_permissions(Connection& conn, std::int64_t user_id);

// Every user row, active or not (set-up runs only while there is none).
Result<std::int64_t> count_users(Connection& conn);
// How many users are active admins.
Result<std::int64_t> count_active_admins(Connection& conn);

// The text scale of a user; NotFound without a row.
Result<std::int64_t> read_font_scale(Connection& conn, std::int64_t id);
Status write_font_scale(Connection& conn, std::int64_t id, std::int64_t pct);

// The users who may sign in (active ones, locked ones included): admins, then
// managers, then the rest, each group by name (ASCII case ignored).
Result<std::vector<UserPublic>> list_sign_in_users(Connection& conn);

}  // namespace qalix::db::users
