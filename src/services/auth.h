// The credential check with its lockout, and the audit entries about users.
// All of these run on the caller's connection, under the database lock and
// inside the caller's write transaction; none takes a lock of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::services::auth {

// The fifth wrong secret in a row locks the account for two minutes.
inline constexpr std::int64_t kLockAfterFailures = 5;
inline constexpr std::chrono::seconds kLockDuration{120};

// The answer of a check that did not fault: the user (the secret was right;
// count and lock cleared, last_login_at set) or a refusal, the InvalidPin or
// AccountLocked error. A refusal has already written what it must (counter,
// lock, "login_failed" entry): the caller COMMITs before returning it.
using CredentialOutcome = std::variant<UserPublic, AppError>;

// Checks `typed` (exactly as sent) for user `id` at `now`. A user without a
// row or an inactive one is refused as InvalidPin with nothing written; a
// lock that has not run out refuses as AccountLocked with nothing written.
// The error result is a fault (database or audit): the caller rolls back.
Result<CredentialOutcome> verify_credentials(db::Connection& conn, std::int64_t id, std::string_view typed,
                                             TimePoint now);

// An entry of a user about themself: user and entity id are `user_id`,
// entity "user", no before image, no reason.
Status audit_user_event(db::Connection& conn, std::string_view at, std::int64_t user_id, std::string_view action,
                        std::optional<wire::json> after);

// An entry of `actor` about another user `target`: entity "user", entity id
// the target, the given images, no reason.
Status audit_user_change(db::Connection& conn, std::string_view at, std::int64_t actor, std::string_view action,
                         std::int64_t target, std::optional<wire::json> before, std::optional<wire::json> after);

// Signs user `id` in with `typed`: verify_credentials and, when the secret
// was right, the user's "login" entry.
Result<CredentialOutcome> sign_in(db::Connection& conn, std::int64_t id, std::string_view typed, TimePoint now);

// Resets the secret of the active admin `username` (trimmed) whose stored
// recovery code is `recovery_code` (compared by its search key), to
// `new_secret` of the admin's own kind, and stores `next_hash` as the next
// recovery code's. Refusals: "errors.recoveryInvalid" (no code stored, a
// wrong code, no such active admin), the checks of the new secret.
Status recover_admin(db::Connection& conn, std::string_view username, std::string_view recovery_code,
                     std::string_view new_secret, std::string_view next_hash, std::string_view at);

// The answer of a change of one's own secret: done, or a refusal of the
// current secret whose own changes (count, lock, entry) must be committed.
using OwnSecretOutcome = std::variant<std::monostate, AppError>;

// Changes the signed-in user's secret to the one whose hash is `hash` (its
// kind stays the user's) once `current` checks out, with the user's
// "secret_reset" entry.
Result<OwnSecretOutcome> change_own_secret(db::Connection& conn, const UserPublic& me, std::string_view current,
                                           std::string_view hash, TimePoint now, std::string_view at);

}  // namespace qalix::services::auth
