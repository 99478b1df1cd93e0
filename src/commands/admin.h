// The records and enums of `src/commands/admin` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/image.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/settings_profile.h"
#include "services/audit.h"
#include "services/business_profile.h"

namespace qalix::commands::admin {

struct ShopProfileInput {
  qalix::db::settings::ShopProfile profile;
  qalix::ImageChange logo;
  Counted<counts::Minutes> idleLockMinutes = 0;
  bool operator==(const ShopProfileInput&) const = default;
};
QX_RECORD(ShopProfileInput, "src/commands/admin", profile, logo, idleLockMinutes)

using services::business_profile::ShopProfileView;

struct AboutInfo {
  std::string appVersion;
  std::int64_t schemaVersion = 0;
  std::string dataDir;
  std::int64_t dbSizeBytes = 0;
  std::int64_t invoices = 0;
  std::int64_t customers = 0;
  std::int64_t products = 0;
  std::optional<std::string> firstDate;
  std::optional<std::string> lastDate;
  bool operator==(const AboutInfo&) const = default;
};
QX_RECORD(AboutInfo, "src/commands/admin", appVersion, schemaVersion, dataDir, dbSizeBytes, invoices, customers, products, firstDate, lastDate)

struct IntegrityReport {
  bool databaseOk = false;
  std::string databaseMessage;
  qalix::services::audit::ChainReport audit;
  bool operator==(const IntegrityReport&) const = default;
};
QX_RECORD(IntegrityReport, "src/commands/admin", databaseOk, databaseMessage, audit)

// The program's version, data folder, schema version, database size and how
// much the shop holds (live invoices with their first and last business
// date, customers, products), read under one hold of the database lock. Any
// signed-in user.
Result<AboutInfo> about(AppState& state);

// SQLite's full integrity check (its first message) and a re-check of the
// audit log's hash chain. A damaged database or a broken chain is reported
// in the result, not as a failure. Admins only.
Result<IntegrityReport> check_integrity(AppState& state);

}  // namespace qalix::commands::admin
