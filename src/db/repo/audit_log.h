// The audit log's rows: the one writer of the table and its readers. The hash
// chain itself is a rule (services/audit).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::audit_log {

// One entry as stored, texts already made (the images as canonical JSON).
struct NewAuditRow {
  std::string_view at;
  std::optional<std::int64_t> user_id;
  std::string_view action;
  std::string_view entity;
  std::optional<std::string_view> entity_id;
  std::optional<std::string_view> before_json;
  std::optional<std::string_view> after_json;
  std::optional<std::string_view> reason;
  std::string_view prev_hash;
  std::string_view hash;
};

// One stored entry; the views live only while the visitor runs.
struct AuditLogView {
  std::int64_t id = 0;
  std::string_view at;
  std::optional<std::int64_t> user_id;
  std::string_view action;
  std::string_view entity;
  std::optional<std::string_view> entity_id;
  std::optional<std::string_view> before_json;
  std::optional<std::string_view> after_json;
  std::optional<std::string_view> reason;
  std::string_view prev_hash;
  std::string_view hash;
};

// The hash of the newest entry; none while the log is empty.
Result<std::optional<std::string>> last_audit_hash(Connection& conn);
Status insert_audit_row(Connection& conn, const NewAuditRow& row);
// Calls `visit` for every entry, oldest first, until it answers false.
Status scan_audit_log(Connection& conn, const std::function<bool(const AuditLogView&)>& visit);

}  // namespace qalix::db::audit_log
