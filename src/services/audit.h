// The hash-chained audit log. Every entry carries the hash of the entry before
// it (64 "0" for the first) and a SHA-256 over its own nine fields, so an edit,
// removal or insertion in the middle is found by walking the chain.
//
// Invariant: the chain is read and extended only inside a write transaction,
// under the database lock, so reading the last hash and inserting the next
// entry cannot interleave with another writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::services::audit {

using wire::json;

// What a command hands to append_audit_entry.
struct AuditEntry {
  std::string action;  // "create", "update", "delete", ...
  std::string entity;  // "invoice", "product", "system", ...
  std::int64_t entity_id = 0;
  std::optional<json> before;
  std::optional<json> after;
  std::optional<std::string> reason;
};

// The general form, for writes without a signed-in user or whose entity id is
// not a plain number.
struct AuditRow {
  std::string at;
  std::optional<std::int64_t> user_id;
  std::string action;
  std::string entity;
  std::optional<std::string> entity_id;
  std::optional<json> before;
  std::optional<json> after;
  std::optional<std::string> reason;
};

struct ChainReport {
  bool ok = true;
  std::int64_t checked = 0;
  std::optional<std::int64_t> firstBadId;
  bool operator==(const ChainReport&) const = default;
};
QX_RECORD(ChainReport, "src/services/audit", ok, checked, firstBadId)

// Appends one entry for `user_id` with the entity id in decimal. `at` is the
// command's time stamp (format_instant). The caller holds the database lock
// and has an open write transaction.
Status append_audit_entry(db::Connection& conn, std::string_view at, std::int64_t user_id, const AuditEntry& entry);

// Appends one general row. Same preconditions.
Status append_audit_row(db::Connection& conn, const AuditRow& row);

// The compact JSON text that is stored and hashed: no white space, object keys
// in ascending byte order, only the escapes JSON requires.
std::string canonical_json(const json& value);

// Lower-case hex SHA-256 over the nine fields, each followed by 0x1F; absent
// fields hash as empty text.
std::string hash_audit_row(std::string_view prev_hash, std::string_view at, std::optional<std::int64_t> user_id,
                           std::string_view action, std::string_view entity, std::optional<std::string_view> entity_id,
                           std::optional<std::string_view> before_json, std::optional<std::string_view> after_json,
                           std::optional<std::string_view> reason);

// Walks audit_log in id order and reports the first entry whose prev_hash or
// hash does not check out. The caller holds the database lock.
Result<ChainReport> verify_audit_chain(db::Connection& conn);

}  // namespace qalix::services::audit
