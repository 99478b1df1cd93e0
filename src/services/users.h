// The administrator's user management: adding a user, changing one (with
// the rule that an active admin always remains) and resetting a secret.
// Each runs inside the caller's write transaction, appends its audit entry
// and, but for the reset, answers the user list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/users.h"

namespace qalix::services::users {

// Adds `row` (name, username and secret hash already checked and made) with
// `perms`. Refusals: "errors.usernameTaken".
Result<std::vector<db::users::UserAdminRow>> create_user(db::Connection& conn, const UserPublic& admin,
                                                         const db::users::NewUserRow& row, const Permissions& perms);

// Changes user `id`'s name, role, active flag and permissions (already
// checked). Nobody demotes or switches off themself, and the last active
// admin stays one. Refusals: not found, "errors.cannotDemoteSelf",
// "errors.lastAdmin".
Result<std::vector<db::users::UserAdminRow>> update_user(db::Connection& conn, const UserPublic& admin,
                                                         std::int64_t id, const std::string& name, Role role,
                                                         bool is_active, const Permissions& perms,
                                                         std::string_view at);

// Gives user `user_id` the secret of kind `auth_kind` whose hash is `hash`.
// Refusals: not found.
Status reset_user_secret(db::Connection& conn, const UserPublic& admin, std::int64_t user_id, AuthKind auth_kind,
                         std::string_view hash, std::string_view at);

}  // namespace qalix::services::users
