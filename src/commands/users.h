// The users command group: the admin lists, creates and changes users and
// resets their secrets. Every command is for the admin only; the three list
// commands answer the whole refreshed list, as the administration screen
// shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/users.h"

namespace qalix::commands::users {

struct NewUserInput {
  std::string name;
  std::string username;
  Role role = Role::cashier;
  AuthKind authKind = AuthKind::pin;
  std::string secret;
  /// None = the role's defaults.
  wire::MayBeAbsent<Permissions> permissions;
};
QX_RECORD(NewUserInput, "src/commands/users", name, username, role, authKind, secret, permissions)

struct UserUpdateInput {
  Counted<counts::Id> id = 0;
  std::string name;
  Role role = Role::cashier;
  bool isActive = true;
  Permissions permissions;
};
QX_RECORD(UserUpdateInput, "src/commands/users", id, name, role, isActive, permissions)

// Every user with permissions, active first (see list_user_admin_rows).
Result<std::vector<db::users::UserAdminRow>> list_users(AppState& state);

// Creates an active user; answers the new list. Checks in order: name,
// username, secret, discount limit; then whether the username is taken.
Result<std::vector<db::users::UserAdminRow>> create_user(AppState& state, const NewUserInput& input);

// Changes name, role, active state and permissions; answers the new list.
// An admin cannot switch off or demote themself, and the last active admin
// cannot be switched off or demoted.
Result<std::vector<db::users::UserAdminRow>> update_user(AppState& state, const UserUpdateInput& input);

// Gives a user a new secret of the given kind (lifting any lock).
Result<void> reset_user_secret(AppState& state, Counted<counts::Id> user_id, AuthKind auth_kind,
                               const std::string& new_secret);

}  // namespace qalix::commands::users
