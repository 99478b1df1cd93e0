/*
 * Turns bytes into base64 text and back, six bits at a time. The decoder strips the allowed
 * padding first, then feeds each symbol through an accumulator and refuses leftover bits that are
 * not zero. The encoder leaves those bits zero, so its output decodes again under the same padding
 * mode.
 */
#include "core/base64.h"

namespace qalix {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view s, Base64Padding padding) {
  if (padding == Base64Padding::required) {
    if (s.size() % 4 != 0) return std::nullopt;
    // At most two "=", and only at the end; one left inside the body below
    // is refused as any other stranger.
    for (int k = 0; k < 2 && !s.empty() && s.back() == '='; ++k) s.remove_suffix(1);
  }
  if (s.size() % 4 == 1) return std::nullopt;  // 6 bits make no byte
  std::vector<std::uint8_t> out;
  out.reserve(s.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const int v = symbol_value(c);
    if (v < 0) return std::nullopt;
    // At most 6 bits wait here before the shift, so the mask drops only bits already written out.
    acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // "QQ" is the byte 0x41 with four spare zero bits; "QR" would give the same byte with 0001 left
  // over and is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string encode_base64(const std::uint8_t* data, std::size_t n, Base64Padding padding) {
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  const std::size_t left = n - i;
  if (left == 0) return out;
  std::uint32_t v = std::uint32_t{data[i]} << 16;
  if (left == 2) v |= std::uint32_t{data[i + 1]} << 8;
  // One leftover byte makes two symbols, two make three; the last is filled up with zero bits.
  for (std::size_t k = 0; k <= left; ++k) out.push_back(kAlphabet[(v >> (18 - 6 * k)) & 63]);
  if (padding == Base64Padding::required) out.append(3 - left, '=');
  return out;
}

}  // namespace qalix
