// Standard base64 (RFC 4648 alphabet "A–Z a–z 0–9 + /"), with or without the
// "=" padding. Decoding is strict: one byte string has exactly one accepted
// text form, so a stored hash or an uploaded image cannot be smuggled in a
// second spelling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qalix {

enum class Base64Padding {
  required,  // the length a multiple of four, "=" as the one or two last symbols (data URLs)
  none,      // no "=" at all (the hash strings of stored secrets)
};

// The bytes `s` stands for, or none for any other symbol, a misplaced or
// missing "=", a length no encoding has, or unused low bits of the last
// symbol that are not zero. The empty text is the empty byte string.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view s, Base64Padding padding);

// The one text form of `n` bytes at `data` that decode_base64 accepts.
std::string encode_base64(const std::uint8_t* data, std::size_t n, Base64Padding padding);

}  // namespace qalix
