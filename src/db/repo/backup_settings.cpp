/*
 * Reads and writes the backup settings held in the shop_settings row with id 1. Reading goes
 * through the shared settings readers, one setting at a time, while writing sets both in a single
 * statement.
 */
#include "db/repo/backup_settings.h"

#include "db/repo/settings.h"

namespace qalix::db::backup_settings {

Result<BackupSettingsRow> read_backup_settings(Connection& conn) {
  BackupSettingsRow row;
  row.auto_backup_enabled =
      QX_TRY(db::settings::read_setting_flag(conn, db::settings::FlagSetting::auto_backup_enabled));
  row.backup_folder = QX_TRY(db::settings::read_setting_text(conn, db::settings::TextSetting::backup_folder));
  return row;
}

Status write_backup_settings(Connection& conn, const BackupSettingsRow& row, std::string_view at,
                             std::int64_t user_id) {
  // This only updates, so the row must already exist. The flag is stored as the integer 1 or 0.
  return conn.execute(
      "UPDATE shop_settings SET auto_backup_enabled = ?1, backup_folder = ?2, updated_at = ?3, updated_by = ?4\n"
      "         WHERE id = 1",
      row.auto_backup_enabled ? std::int64_t{1} : std::int64_t{0}, row.backup_folder, at, user_id);
}

}  // namespace qalix::db::backup_settings
