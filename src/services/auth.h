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

}  // namespace qalix::services::auth
