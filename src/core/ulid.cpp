/*
 * Builds identifiers by packing the time and random bytes into one 128-bit number and writing it
 * out five bits at a time.
 */
#include "core/ulid.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace qalix {

void random_bytes(unsigned char* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) std::abort();
}

std::string new_ulid(TimePoint now) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  unsigned char bytes[16];
  std::uint64_t ms = static_cast<std::uint64_t>(unix_ms(now)) & 0xFFFFFFFFFFFFull;
  // The time goes in highest byte first, so identifiers from different milliseconds sort as text
  // in time order.
  for (int i = 5; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(ms & 0xFF);
    ms >>= 8;
  }
  random_bytes(bytes + 6, 10);
  // 128 bits -> 26 characters, the first carrying the top 3 bits.
  std::string out(26, '0');
  unsigned __int128 v = 0;
  for (unsigned char b : bytes) v = (v << 8) | b;
  for (int i = 25; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kAlphabet[static_cast<unsigned>(v & 31)];
    v >>= 5;
  }
  return out;
}

}  // namespace qalix
