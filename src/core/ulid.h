// ULIDs: 48 bits of milliseconds and 80 random bits from the system's
// cryptographic source, written as 26 characters of Crockford base 32.
#pragma once

#include <string>

#include "core/time.h"

namespace qalix {

std::string new_ulid(TimePoint now);
inline std::string new_ulid() { return new_ulid(system_now()); }

// Fills `out` with `n` bytes from the cryptographic random source; aborts the
// process if the source fails (nothing sensible can go on without it).
void random_bytes(unsigned char* out, std::size_t n);

}  // namespace qalix
