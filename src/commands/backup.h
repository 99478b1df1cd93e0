// The backup commands: backups now and to a folder, the backup settings and
// listing, the preview and staging of a restore, and the support folder.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "core/export_path.h"
#include "core/read_path.h"
#include "core/state.h"
#include "core/wire.h"
#include "services/backup.h"

namespace qalix::commands::backup {

using services::backup::BackupInfo;
using services::backup::BackupPreview;
using BackupPath = ReadPath<services::backup::kBackupSource>;

// The argument of save_backup_settings.
struct BackupSettings {
  bool autoBackupEnabled = true;
  /// A second folder (a USB stick, a second disk) that receives a copy of every automatic backup.
  ExportPath backupFolder;
  bool operator==(const BackupSettings&) const = default;
};
QX_RECORD(BackupSettings, "src/commands/backup", autoBackupEnabled, backupFolder)

// The backup screen: the backups folder, its files and the two settings.
struct BackupOverview {
  std::string folder;
  std::vector<BackupInfo> backups;
  bool autoBackupEnabled = true;
  std::string secondFolder;
  bool operator==(const BackupOverview&) const = default;
};
QX_RECORD(BackupOverview, "src/commands/backup", folder, backups, autoBackupEnabled, secondFolder)

// Admin only. Creates the backups folder when missing.
Result<BackupOverview> list_backups(AppState& state);

// Admin only. Stores both settings (folder trimmed; must be an existing
// folder unless empty: "errors.backupFolder") with an audit entry, then
// answers the overview.
Result<BackupOverview> save_backup_settings(AppState& state, const BackupSettings& input);

// Any signed-in user. Writes zuq-<stamp>.db into the backups folder and
// prunes; answers its path.
Result<std::string> backup_now(AppState& state);

// Admin only. Writes a shop-named copy into `folder` (used as given;
// it must pass ExportTarget::folder: "errors.exportFailed" for the program's
// own folders, "errors.backupFolder" unless an existing folder); answers its
// path.
Result<std::string> backup_to_folder(AppState& state, const ExportPath& folder);

// Admin only. The preview of a backup file, or why it is refused.
Result<BackupPreview> restore_preview(AppState& state, const BackupPath& path);

// Admin only. Inspects the file, takes a safety backup, records the request
// and stages the file for the next start. One restore at a time.
Result<BackupPreview> restore_backup(AppState& state, const BackupPath& path);

// Any signed-in user. Writes the support folder inside `folder`, which must
// pass ExportTarget::folder as above; answers its path.
Result<std::string> export_support_bundle(AppState& state, const ExportPath& folder);

}  // namespace qalix::commands::backup
