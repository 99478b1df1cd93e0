// The auth command group: sign-in, sign-out and activity, one's own secret
// and text scale, and the admin's recovery with the recovery code.
#pragma once

#include <cstdint>
#include <string>

#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"

namespace qalix::commands::auth {

// The answer of a successful recovery: the next code, shown once.
struct RecoveryResult {
  std::string newRecoveryCode;
  bool operator==(const RecoveryResult&) const = default;
};
QX_RECORD(RecoveryResult, "src/commands/auth", newRecoveryCode)

// Checks the secret (with the lockout) and fills the session slot, replacing
// whoever was signed in. A refusal ("invalid_pin", "account_locked") is
// answered only after its counter and audit writes are committed.
Result<UserPublic> login(AppState& state, Counted<counts::Id> user_id, const std::string& secret);

// Empties the session slot; when somebody was signed in, records "logout"
// with the reason. Runs no session guard, so an expired session can end; but
// a call from a page that shows another user than the signed-in one is
// refused with "session_changed" and the slot is left as it is.
Result<void> logout(AppState& state, const std::string& reason);

// The session guard alone: moves the last activity forward and answers the
// signed-in user, or "not_authenticated" / "session_expired" /
// "session_changed".
Result<UserPublic> ping_activity(AppState& state);

// Sets a new secret for an admin from the sign-in screen with the recovery
// code, and hands out the next code. Every failed check answers
// "errors.recoveryInvalid"; nothing is counted.
Result<RecoveryResult> recover_admin(AppState& state, const std::string& username, const std::string& recovery_code,
                                     const std::string& new_secret);

// Replaces the signed-in user's own secret (same kind) after the full
// credential check of `current`, which counts towards the lockout.
Result<void> change_my_secret(AppState& state, const std::string& current, const std::string& new_secret);

// Stores the signed-in user's text scale, clamped to 80..150; answers it.
Result<std::int64_t> set_font_scale(AppState& state, Counted<counts::Percent> pct);

}  // namespace qalix::commands::auth
