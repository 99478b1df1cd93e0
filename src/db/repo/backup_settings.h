// The two backup settings of shop_settings: whether automatic backups run,
// and the second folder that receives a copy of each. The caller holds the
// database lock (and, for the write, an open write transaction).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::backup_settings {

struct BackupSettingsRow {
  bool auto_backup_enabled = true;
  std::string backup_folder;
};

Result<BackupSettingsRow> read_backup_settings(Connection& conn);

// Stores both settings with updated_at / updated_by.
Status write_backup_settings(Connection& conn, const BackupSettingsRow& row, std::string_view at,
                             std::int64_t user_id);

}  // namespace qalix::db::backup_settings
