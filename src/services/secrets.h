// Secrets: the form rules of PINs, passwords and usernames, Argon2 hashing in
// PHC string form, and the admin recovery code. Nothing here touches the
// database; every function may run with or without the database lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/session.h"

namespace qalix::services::secrets {

// The parameters every new hash is made with.
inline constexpr std::uint32_t kArgonMemoryKib = 19456;
inline constexpr std::uint32_t kArgonPasses = 2;
inline constexpr std::uint32_t kArgonLanes = 1;
inline constexpr std::size_t kArgonSaltBytes = 16;
inline constexpr std::size_t kArgonHashBytes = 32;

// Upper bounds on the parameters read from a stored hash. A stored string may
// come from a restored or hand-edited file; without these one sign-in could be
// made to allocate gigabytes or run for minutes. A string beyond them never
// verifies.
inline constexpr std::uint32_t kArgonMaxMemoryKib = 262144;  // 256 MiB
inline constexpr std::uint32_t kArgonMaxPasses = 10;
inline constexpr std::uint32_t kArgonMaxLanes = 16;

// Success, or Validation "errors.pinFormat" (PIN: exactly four ASCII digits)
// or "errors.passwordFormat" (password: 6 to 64 Unicode scalar values, no
// white space at either end). The candidate is checked exactly as given.
Status validate_secret(AuthKind kind, std::string_view candidate);

// Success when `name` has 3 to 32 bytes, each one of a-z, 0-9, '-', '.', '_';
// else Validation "errors.usernameFormat".
Status validate_username(std::string_view name);

// The stored form of a typed username: trimmed of Unicode white space, mapped
// to lower case by the full Unicode mapping, then validate_username.
Result<std::string> normalize_username(std::string_view raw);

// A new Argon2id PHC string of `secret` (random salt, the parameters above):
// "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>". Internal error
// "argon2 hash: …" when hashing fails.
Result<std::string> hash_secret(std::string_view secret);

// True when `typed` matches the stored PHC string (argon2id, argon2i or
// argon2d; version 16 or 19, absent meaning 19; parameters within the bounds
// above). Anything malformed or unmatched is false; never an error.
bool verify_secret(std::string_view typed, std::string_view stored);

// A new recovery code: 12 symbols drawn uniformly from
// "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" with the cryptographic random source,
// shown as XXXX-XXXX-XXXX (60 bits).
std::string generate_recovery_code();

}  // namespace qalix::services::secrets
