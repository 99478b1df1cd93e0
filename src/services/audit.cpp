/*
 * Turns audit entries into canonical text, chains them by SHA-256 and checks the chain again.
 * append_audit_entry fills an AuditRow for append_audit_row, which reads the last hash, serialises
 * the images, hashes the fields and inserts the row. verify_audit_chain recomputes with the same
 * hash_audit_row from the stored text. A change to field order, separator or JSON form would
 * therefore make rows already stored fail. No state is kept here between calls; the tip of the
 * chain is read from the database.
 */
#include "services/audit.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "db/repo/audit_log.h"

namespace qalix::services::audit {
namespace {

// Appending and verifying must both start from this same text, or the first row fails the check.
constexpr std::string_view kGenesisHash = "0000000000000000000000000000000000000000000000000000000000000000";

void append_string(std::string& out, const std::string& s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test below 0x20
    // and be escaped; as unsigned it is copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Recurses into objects and arrays, so key order is settled at each depth and the same value gives
// the same bytes.
void append_canonical(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::object: {
      // Pointers avoid copying the keys; they stay valid because v is not changed here. Sorted,
      // {"lock":true,"attempts":5} is written as {"attempts":5,"lock":true}.
      std::vector<const std::string*> keys;
      keys.reserve(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
      // std::string compares as unsigned bytes (char_traits<char>::compare
      // is memcmp), which is UTF-8 byte order.
      std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
      out.push_back('{');
      bool first = true;
      for (const std::string* k : keys) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, *k);
        out.push_back(':');
        append_canonical(out, v.at(*k));
      }
      out.push_back('}');
      break;
    }
    case json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        append_canonical(out, e);
      }
      out.push_back(']');
      break;
    }
    case json::value_t::string: append_string(out, v.get_ref<const std::string&>()); break;
    // A number keeps its JSON type in the text: integer 5 and floating 5.0 are written, and so
    // hashed, differently.
    default: out += v.dump(); break;  // null, booleans and numbers
  }
}

// Two digits per byte, high half first: 0xA7 becomes "a7".
std::string to_hex(const unsigned char* d, unsigned n) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    s.push_back(hex[d[i] >> 4]);
    s.push_back(hex[d[i] & 0xF]);
  }
  return s;
}

}  // namespace

std::string canonical_json(const json& value) {
  std::string out;
  append_canonical(out, value);
  return out;
}

std::string hash_audit_row(std::string_view prev_hash, std::string_view at, std::optional<std::int64_t> user_id,
                           std::string_view action, std::string_view entity, std::optional<std::string_view> entity_id,
                           std::optional<std::string_view> before_json, std::optional<std::string_view> after_json,
                           std::optional<std::string_view> reason) {
  // A named local, because parts holds only views and this text must live until the digest is
  // done.
  const std::string user_text = user_id ? std::to_string(*user_id) : std::string();
  const std::string_view parts[9] = {prev_hash,
                                     at,
                                     user_text,
                                     action,
                                     entity,
                                     entity_id.value_or(std::string_view()),
                                     before_json.value_or(std::string_view()),
                                     after_json.value_or(std::string_view()),
                                     reason.value_or(std::string_view())};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  const unsigned char sep = 0x1F;
  // The separator keeps field borders in the hash: "ab","c" and "a","bc" would otherwise feed the
  // same bytes.
  for (const auto& p : parts) {
    EVP_DigestUpdate(ctx.get(), p.data(), p.size());
    EVP_DigestUpdate(ctx.get(), &sep, 1);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  return to_hex(digest, len);
}

// Each call links to the row that is last at that moment, so several appends in one transaction
// chain in call order. If the last hash cannot be read, nothing is inserted.
Status append_audit_row(db::Connection& conn, const AuditRow& row) {
  auto last = QX_TRY(db::audit_log::last_audit_hash(conn));
  const std::string prev = last ? *last : std::string(kGenesisHash);
  // These strings are both hashed and stored, so verification can hash the stored text without
  // parsing it. They must outlive the views passed to both calls below.
  std::optional<std::string> before, after;
  if (row.before) before = canonical_json(*row.before);
  if (row.after) after = canonical_json(*row.after);
  // The view points into the argument, so pass only strings that live to the end of this function,
  // as row's fields and the two locals do.
  auto opt_view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
    if (!s) return std::nullopt;
    return std::string_view(*s);
  };
  const std::string hash = hash_audit_row(prev, row.at, row.user_id, row.action, row.entity, opt_view(row.entity_id),
                                          opt_view(before), opt_view(after), opt_view(row.reason));
  return db::audit_log::insert_audit_row(
      conn, db::audit_log::NewAuditRow{row.at, row.user_id, row.action, row.entity, opt_view(row.entity_id),
                                       opt_view(before), opt_view(after), opt_view(row.reason), prev, hash});
}

Status append_audit_entry(db::Connection& conn, std::string_view at, std::int64_t user_id, const AuditEntry& entry) {
  AuditRow row;
  row.at = std::string(at);
  row.user_id = user_id;
  row.action = entry.action;
  row.entity = entry.entity;
  row.entity_id = std::to_string(entry.entity_id);
  row.before = entry.before;
  row.after = entry.after;
  row.reason = entry.reason;
  return append_audit_row(conn, row);
}

// A broken chain is still a successful Result, with ok false; an error means the scan itself
// failed. An empty log gives ok with checked 0.
Result<ChainReport> verify_audit_chain(db::Connection& conn) {
  ChainReport report;
  std::string expected(kGenesisHash);
  QX_CHECK(db::audit_log::scan_audit_log(conn, [&](const db::audit_log::AuditLogView& e) {
    const std::string recomputed = hash_audit_row(e.prev_hash, e.at, e.user_id, e.action, e.entity, e.entity_id,
                                                  e.before_json, e.after_json, e.reason);
    // The first test finds a row whose predecessor was removed or replaced, the second a row whose
    // own fields no longer match its hash. If the third row is the first bad one, checked stays at
    // 2.
    if (e.prev_hash != expected || recomputed != e.hash) {
      report.ok = false;
      report.firstBadId = e.id;
      return false;
    }
    ++report.checked;
    // Copied into an owned string, so the next comparison does not depend on this row's view.
    expected.assign(e.hash);
    return true;
  }));
  return report;
}

}  // namespace qalix::services::audit
