// The guards a command runs before its own work (who is signed in, and may
// that user do this), and the rules every write shares that read the database
// (the closed-day check, the soft delete).
//
// Each session guard takes the command's `now` (taken once per command) and
// gives a copy of the signed-in user, which the command uses as the acting
// user of its writes and audit entries. The database lock and the session
// lock are never held together: the idle setting is read under the database
// lock, which is released before the session lock is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cost_view.h"
#include "core/error.h"
#include "core/session.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/records.h"

namespace qalix::services::guards {

// Somebody is signed in, has not been idle longer than the shop's idle
// limit (idle_lock_minutes clamped to 1..1440, plus one minute), and is the
// user the calling page shows (the claim of ShownUserScope, when the call
// makes one). On success the last activity moves forward to `now` (never
// back). Errors: NotAuthenticated (empty slot), SessionExpired (the slot is
// emptied), SessionChanged (the page shows another user or nobody; the slot
// is untouched), or the error of reading the setting (slot untouched). Must
// be called without holding the database lock.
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

// An admin's effective permissions are all_permissions() without reading the
// row; anybody else's are their stored row (NotFound without one). The caller
// holds the database lock.
Result<Permissions> effective_permissions(db::Connection& conn, const UserPublic& user);

// Whether `user` may see costs and stock values: the one rule of CostView
// over the effective permissions. The caller holds the database lock.
Result<CostView> cost_view(db::Connection& conn, const UserPublic& user);

// Success, or Validation "errors.dayClosed" when `business_date`
// ("YYYY-MM-DD") has a day_closes row with status 'closed'. Runs inside the
// caller's write transaction.
Status require_open_day(db::Connection& conn, std::string_view business_date);

// Why a deletion (a void, a cancel) would be refused, decided by the stored
// rows alone and so known before a reason is asked: the message key the write
// is refused with, none while it may go. Each such write and the read that
// tells the screen (deletion_refusal) call the same function for it.
using Refusal = std::optional<std::string>;

// The refusal a check gave (its validation message key); none when it passed.
// A fault other than a refusal goes back to the caller.
Result<Refusal> refusal_of(Status checked);

// The write's side of a refusal: Validation with its key; success for none.
Status refuse(const Refusal& refusal);

// Stamps deleted_at / deleted_by / delete_reason on the live row `id` of a
// soft-deleted table; NotFound when no live row has that id (already deleted
// or missing). The caller has validated the reason and writes its own audit
// entry.
Status soft_delete_row(db::Connection& conn, db::records::SoftDeleteTable table, std::int64_t id,
                       std::string_view at, std::int64_t user_id, std::string_view reason);

}  // namespace qalix::services::guards
