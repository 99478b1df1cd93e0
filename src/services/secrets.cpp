/*
 * Checks the form of typed credentials, turns secrets into Argon2 PHC strings and compares typed
 * secrets with stored ones. Passwords and usernames go through one strict UTF-8 decoder, the first
 * to count scalars, the second to lower-case them. hash_secret writes the text form that parse_phc
 * reads back. verify_secret takes the type, version, costs and lengths from that string and not
 * from the constants for new hashes, so a hash made with other parameters inside the bounds still
 * verifies. The functions share no state.
 */
#include "services/secrets.h"

#include <argon2.h>
#include <openssl/crypto.h>

#include <array>
#include <optional>
#include <vector>

#include "core/base64.h"
#include "core/text.h"
#include "core/ulid.h"

namespace qalix::services::secrets {

namespace {

// Decodes one UTF-8 scalar at `pos`, advancing it; none for a malformed
// sequence (the strings here come from JSON and are valid, but a stored or
// test value need not be).
std::optional<char32_t> next_scalar(std::string_view s, std::size_t& pos) {
  // The caller must pass `pos` below the size, since this byte is read unchecked. `pos` moves only
  // on success.
  auto b0 = static_cast<unsigned char>(s[pos]);
  // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
  // continuation byte such as 0x80, or 0xF8 and above, matches no case and gives 0.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len == 0 || pos + static_cast<std::size_t>(len) > s.size()) return std::nullopt;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point each length may carry, indexed by length. It refuses overlong forms:
  // C0 80 decodes to 0, below the 0x80 that two bytes must reach.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += static_cast<std::size_t>(len);
  return cp;
}

// Splits `s` into scalars; false when it is not valid UTF-8.
bool scalars(std::string_view s, std::vector<std::pair<char32_t, std::size_t>>& out) {
  // Each scalar is stored with its byte offset. On false, `out` keeps the scalars read before the
  // malformed sequence.
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    auto cp = next_scalar(s, pos);
    if (!cp) return false;
    out.emplace_back(*cp, start);
  }
  return true;
}

// ---- the B64 of PHC strings: standard alphabet, no padding; strict, so
// one byte string has one text form ----

std::optional<std::vector<unsigned char>> b64_decode(std::string_view s) {
  return decode_base64(s, Base64Padding::none);
}

std::string b64_encode(const unsigned char* data, std::size_t n) {
  return encode_base64(data, n, Base64Padding::none);
}

// A decimal parameter value: digits only, no leading zero, fits 32 bits.
std::optional<std::uint32_t> parse_decimal(std::string_view s) {
  // Ten digits is the length of 4294967295, so `v` cannot wrap before the range check below.
  // Refusing leading zeros leaves each number one spelling.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// The fields of one parsed PHC string. The default version stands when the string has no "v="
// part; m, t and p hold whatever was written, and verify_secret has to bound them before use.
struct PhcHash {
  argon2_type type = Argon2_id;
  std::uint32_t version = ARGON2_VERSION_13;
  std::uint32_t m = 0, t = 0, p = 0;
  std::vector<unsigned char> data;  // associated data ("data" parameter)
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

// Empty parts are kept, which parse_phc relies on to see the leading '$'. The parts are views into
// `s` and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Reads "$alg[$v=N]$m=..,t=..,p=..[,keyid=..][,data=..]$salt$hash".
std::optional<PhcHash> parse_phc(std::string_view s) {
  auto parts = split(s, '$');
  // The leading '$' makes the first part empty. Five parts mean no version, six mean there is one:
  // "", "argon2id", "v=19", the parameters, the salt, the hash.
  if (parts.size() < 5 || parts.size() > 6 || !parts[0].empty()) return std::nullopt;
  PhcHash h;
  if (parts[1] == "argon2id")
    h.type = Argon2_id;
  else if (parts[1] == "argon2i")
    h.type = Argon2_i;
  else if (parts[1] == "argon2d")
    h.type = Argon2_d;
  else
    return std::nullopt;
  std::size_t next = 2;
  if (parts.size() == 6) {
    auto v = parts[2];
    if (v.substr(0, 2) != "v=") return std::nullopt;
    auto n = parse_decimal(v.substr(2));
    // The library's constants are hexadecimal, 0x10 and 0x13, which are the decimal 16 and 19 of
    // the text.
    if (!n || (*n != ARGON2_VERSION_10 && *n != ARGON2_VERSION_13)) return std::nullopt;
    h.version = *n;
    next = 3;
  }
  // Parameters may come in any order, but each at most once; an unknown name refuses the whole
  // string.
  bool seen_m = false, seen_t = false, seen_p = false, seen_keyid = false, seen_data = false;
  for (auto param : split(parts[next], ',')) {
    auto eq = param.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    auto name = param.substr(0, eq);
    auto value = param.substr(eq + 1);
    if (name == "m" || name == "t" || name == "p") {
      bool& seen = name == "m" ? seen_m : name == "t" ? seen_t : seen_p;
      auto n = parse_decimal(value);
      if (seen || !n) return std::nullopt;
      seen = true;
      (name == "m" ? h.m : name == "t" ? h.t : h.p) = *n;
    } else if (name == "keyid") {
      // Names a secret key this program never has; read for form only.
      auto k = b64_decode(value);
      if (seen_keyid || !k || k->size() > 8) return std::nullopt;
      seen_keyid = true;
    } else if (name == "data") {
      auto d = b64_decode(value);
      if (seen_data || !d || d->size() > 32) return std::nullopt;
      seen_data = true;
      h.data = std::move(*d);
    } else {
      return std::nullopt;
    }
  }
  if (!seen_m || !seen_t || !seen_p) return std::nullopt;
  auto salt = b64_decode(parts[next + 1]);
  auto hash = b64_decode(parts[next + 2]);
  if (!salt || !hash) return std::nullopt;
  // Lengths are those of the decoded bytes. verify_secret sizes its output buffer by the stored
  // hash, so the upper limit bounds that buffer too.
  if (salt->size() < ARGON2_MIN_SALT_LENGTH || salt->size() > 64) return std::nullopt;
  if (hash->size() < 10 || hash->size() > 64) return std::nullopt;
  h.salt = std::move(*salt);
  h.hash = std::move(*hash);
  return h;
}

}  // namespace

Status validate_secret(AuthKind kind, std::string_view candidate) {
  if (kind == AuthKind::pin) {
    if (candidate.size() != 4) return AppError::validation("errors.pinFormat");
    for (char c : candidate)
      if (c < '0' || c > '9') return AppError::validation("errors.pinFormat");
    return {};
  }
  std::vector<std::pair<char32_t, std::size_t>> cps;
  // The count is tested before front() and back(), which must not be called on an empty vector.
  // Scalars are counted, not bytes, so six two-byte letters are long enough.
  if (!scalars(candidate, cps) || cps.size() < 6 || cps.size() > 64 || text::is_white_space(cps.front().first) ||
      text::is_white_space(cps.back().first))
    return AppError::validation("errors.passwordFormat");
  return {};
}

Status validate_username(std::string_view name) {
  // Counting bytes is enough here, because the loop lets only ASCII through.
  if (name.size() < 3 || name.size() > 32) return AppError::validation("errors.usernameFormat");
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return AppError::validation("errors.usernameFormat");
  }
  return {};
}

Result<std::string> normalize_username(std::string_view raw) {
  auto trimmed = text::trim(raw);
  // The full lower-case mapping, as far as it matters: only ASCII survives the
  // character filter, and the only non-ASCII characters whose full lower case
  // is ASCII-only are KELVIN SIGN (to "k"). U+0130 maps to "i" + U+0307, which
  // the filter then refuses (the simple mapping would wrongly give "i").
  // Every other non-ASCII character stays non-ASCII and is refused as well.
  std::string out;
  out.reserve(trimmed.size());
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    std::size_t start = pos;
    auto cp = next_scalar(trimmed, pos);
    if (!cp) return AppError::validation("errors.usernameFormat");
    if (*cp < 0x80) {
      char c = static_cast<char>(*cp);
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (*cp == 0x212A) {
      out += 'k';
    } else if (*cp == 0x130) {
      out += "i\xCC\x87";
    } else {
      out.append(trimmed.substr(start, pos - start));
    }
  }
  // The rules apply to the mapped text, so " Ali.K " passes and becomes "ali.k".
  QX_CHECK(validate_username(out));
  return out;
}

Result<std::string> hash_secret(std::string_view secret) {
  std::array<unsigned char, kArgonSaltBytes> salt{};
  // A fresh salt gives the same secret a different string each time, so stored strings cannot be
  // compared with each other; verify_secret has to compute the hash again.
  random_bytes(salt.data(), salt.size());
  std::array<unsigned char, kArgonHashBytes> out{};
  int rc = argon2id_hash_raw(kArgonPasses, kArgonMemoryKib, kArgonLanes, secret.data(), secret.size(), salt.data(),
                             salt.size(), out.data(), out.size());
  if (rc != ARGON2_OK) return AppError::internal(std::string("argon2 hash: ") + argon2_error_message(rc));
  // The costs written here must be the ones passed to the hash call above, since verification
  // repeats the computation from this text alone.
  std::string phc = "$argon2id$v=19$m=" + std::to_string(kArgonMemoryKib) + ",t=" + std::to_string(kArgonPasses) +
                    ",p=" + std::to_string(kArgonLanes) + "$" + b64_encode(salt.data(), salt.size()) + "$" +
                    b64_encode(out.data(), out.size());
  OPENSSL_cleanse(out.data(), out.size());
  return phc;
}

bool verify_secret(std::string_view typed, std::string_view stored) {
  if (stored.empty()) return false;
  auto h = parse_phc(stored);
  if (!h) return false;
  // Tested before the Argon2 call, which allocates `m` KiB and makes `t` passes over it.
  if (h->m > kArgonMaxMemoryKib || h->t > kArgonMaxPasses || h->p > kArgonMaxLanes) return false;
  // Argon2 needs at least 8 KiB for each lane, so p=2 requires m of 16 or more. The lane limit
  // above keeps the product from overflowing.
  if (h->t < ARGON2_MIN_TIME || h->p < ARGON2_MIN_LANES || h->m < 8 * h->p) return false;
  if (typed.size() > ARGON2_MAX_PWD_LENGTH) return false;

  // The context takes a pointer to mutable bytes, so the password is copied; the copy is wiped
  // below.
  std::vector<unsigned char> pwd(typed.begin(), typed.end());
  // The output length is itself an input of Argon2, so it must equal the stored hash's length for
  // the two to match.
  std::vector<unsigned char> out(h->hash.size());
  // Zeroed, so no secret key takes part and the library uses its own allocator.
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  ctx.pwd = pwd.data();
  ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
  ctx.salt = h->salt.data();
  ctx.saltlen = static_cast<std::uint32_t>(h->salt.size());
  ctx.ad = h->data.empty() ? nullptr : h->data.data();
  ctx.adlen = static_cast<std::uint32_t>(h->data.size());
  ctx.t_cost = h->t;
  ctx.m_cost = h->m;
  ctx.lanes = h->p;
  ctx.threads = h->p;
  ctx.version = h->version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  int rc = argon2_ctx(&ctx, h->type);
  // `out` holds a hash only when the call succeeded, so `rc` is tested first. CRYPTO_memcmp takes
  // the same time wherever the first difference lies.
  bool match = rc == ARGON2_OK && CRYPTO_memcmp(out.data(), h->hash.data(), out.size()) == 0;
  OPENSSL_cleanse(out.data(), out.size());
  if (!pwd.empty()) OPENSSL_cleanse(pwd.data(), pwd.size());
  return match;
}

std::string generate_recovery_code() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  static_assert(sizeof(kAlphabet) - 1 == 32, "a byte's low five bits pick a symbol uniformly");
  std::array<unsigned char, 12> bytes{};
  random_bytes(bytes.data(), bytes.size());
  std::string code;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 8) code += '-';
    // 256 is a multiple of 32, so the low five bits favour no symbol: byte 0xE3 gives index 3,
    // "D".
    code += kAlphabet[bytes[i] & 31];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return code;
}

}  // namespace qalix::services::secrets
