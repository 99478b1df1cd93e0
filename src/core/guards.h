// The guards a command runs before its own work: who is signed in, and may
// that user do this.
//
// Each guard takes the command's `now` (taken once per command) and gives a
// copy of the signed-in user, which the command uses as the acting user of
// its writes and audit entries. The database lock and the session lock are
// never held together: the idle setting is read under the database lock,
// which is released before the session lock is taken.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "core/session.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"

namespace qalix {

// Somebody is signed in and has not been idle longer than the shop's idle
// limit (idle_lock_minutes clamped to 1..1440, plus one minute). On success
// the last activity moves forward to `now` (never back). Errors:
// NotAuthenticated (empty slot), SessionExpired (the slot is emptied), or the
// error of reading the setting (slot untouched). Must be called without
// holding the database lock.
Result<UserPublic> require_session(AppState& state, TimePoint now);

// require_session, then Forbidden unless the role is admin.
Result<UserPublic> require_admin(AppState& state, TimePoint now);

// require_session, then Forbidden if the role is cashier.
Result<UserPublic> require_manager(AppState& state, TimePoint now);

// require_session, then the permission flag at `position` (perm:: constants,
// 0 to 13). An admin holds every flag and no row is read; anybody else needs
// the flag in their user_permissions row (a missing row is NotFound, a false
// flag Forbidden). Must be called without holding the database lock.
Result<UserPublic> require_permission(AppState& state, TimePoint now, int position);

// The stored permission row of `user_id`: NotFound without a row, Database
// on failure. The caller holds the database lock. (For an admin, callers
// apply the rule "every flag, no limit" themselves; see effective_permissions.)
Result<Permissions> load_user_permissions(db::Connection& conn, std::int64_t user_id);

// Every flag on, no discount limit: what an admin effectively holds.
Permissions all_permissions();

// An admin's effective permissions are all_permissions() without reading the
// row; anybody else's are their stored row. The caller holds the database lock.
Result<Permissions> effective_permissions(db::Connection& conn, const UserPublic& user);

}  // namespace qalix
