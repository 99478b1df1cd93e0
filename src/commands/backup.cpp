#include "commands/backup.h"

#include <mutex>

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/closing.h"
#include "core/export_target.h"
#include "core/read_source.h"
#include "core/log.h"
#include "core/text.h"
#include "db/repo/backup_settings.h"
#include "db/repo/settings.h"
#include "services/restore.h"
#include "services/support.h"

namespace qalix::commands::backup {

// The restore names the file in its audit entry and marker, and keeps it
// from the prune of the backups folder (see ReadSourceNameKey).
struct RestoredFileName {
  static const std::string& text(const ReadSource& source) { return source.text(ReadSourceNameKey{}); }
  static const std::filesystem::path& path(const ReadSource& source) { return source.path(ReadSourceNameKey{}); }
};
namespace {
namespace fs = std::filesystem;
constexpr const char* kTarget = "zuq_lib::commands::backup";

// Restores are staged one at a time: two at once would write the same staged
// files and temporary file.
std::mutex g_restore_mu;

Result<BackupOverview> backup_overview(AppState& state, TimePoint now) {
  (void)QX_TRY(require_admin(state, now));
  const fs::path folder = QX_TRY(services::backup::ensure_backups_dir(state.data_dir));
  db::backup_settings::BackupSettingsRow row;
  {
    auto db = state.db.lock();
    row = QX_TRY(db::backup_settings::read_backup_settings(*db));
  }
  BackupOverview o;
  o.folder = folder.string();
  o.backups = QX_TRY(services::backup::list_backup_files(folder));
  o.autoBackupEnabled = row.auto_backup_enabled;
  o.secondFolder = row.backup_folder;
  return o;
}

}  // namespace

Result<BackupOverview> list_backups(AppState& state) { return backup_overview(state, state.now()); }

Result<BackupOverview> save_backup_settings(AppState& state, const BackupSettings& input) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  const std::string folder(text::trim(input.backupFolder.wire_text()));
  if (!folder.empty()) (void)QX_TRY(ExportTarget::folder(state, folder));
  const std::string at = format_instant(now);
  QX_CHECK(registry::in_settings_tx(state, [&](db::Connection& conn) -> Status {
    return services::backup::save_backup_settings(conn, admin, input.autoBackupEnabled, folder, at);
  }));
  return backup_overview(state, now);
}

Result<std::string> backup_now(AppState& state) {
  const TimePoint now = state.now();
  (void)QX_TRY(require_session(state, now));
  const auto* zone = QX_TRY(services::backup::shop_time_zone(state));
  auto db = state.db.lock();
  const fs::path path = QX_TRY(services::backup::write_local_backup(*db, state.data_dir, now, zone));
  return path.string();
}

Result<std::string> backup_to_folder(AppState& state, const ExportPath& folder) {
  const TimePoint now = state.now();
  // A copy of the whole shop (every secret's hash and the signing key) that
  // leaves the data folder is the admin's to make.
  (void)QX_TRY(require_admin(state, now));
  const auto target = QX_TRY(folder.folder(state));
  const auto* zone = QX_TRY(services::backup::shop_time_zone(state));
  std::string shop_name;
  {
    auto db = state.db.lock();
    shop_name = QX_TRY(db::settings::read_setting_text(*db, db::settings::TextSetting::shop_name));
  }
  fs::path path;
  {
    auto db = state.db.lock();
    path = QX_TRY(services::backup::write_backup_to_folder(*db, target, shop_name, now, zone));
  }
  log::info(kTarget, "manual backup written to " + path.string());
  return path.string();
}

Result<BackupPreview> restore_preview(AppState& state, const BackupPath& path) {
  (void)QX_TRY(require_admin(state, state.now()));
  const auto source = QX_TRY(path.source());
  return services::backup::inspect_backup(source, state.data_dir);
}

Result<BackupPreview> restore_backup(AppState& state, const BackupPath& named) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  const auto source = QX_TRY(named.source());
  const std::string& path = RestoredFileName::text(source);
  std::lock_guard serial(g_restore_mu);
  // The file is read once, into a private copy: the preview answered and the
  // file staged are that one copy, whatever becomes of the name meanwhile.
  auto candidate = QX_TRY(services::backup::CandidateReader::open(source, state.data_dir));
  BackupPreview preview = QX_TRY(services::backup::inspect_backup(candidate));
  const auto* zone = QX_TRY(services::backup::shop_time_zone(state));

  // The last moment a closing program may leave the restore: from here on
  // it writes (the safety backup, the request, the staged files) and
  // finishes what it writes.
  QX_CHECK(closing::still_open());
  fs::path safety;
  {
    auto db = state.db.lock();
    const fs::path folder = QX_TRY(services::backup::ensure_backups_dir(state.data_dir));
    safety = services::backup::unique_backup_path(folder, "safety-" + services::backup::format_backup_stamp(now, zone));
    QX_CHECK(services::backup::write_backup_file(db->raw(), safety));
    // The chosen file may itself lie in the backups folder: pruning must not
    // take it away before it is staged.
    QX_CHECK(services::backup::prune_backups(folder, {safety, RestoredFileName::path(source)}));
  }

  const std::string requested_at = format_instant(now);
  QX_CHECK(registry::in_settings_tx(state, [&](db::Connection& conn) -> Status {
    return services::backup::record_restore_request(conn, admin, path, safety.string(), requested_at);
  }));

  QX_CHECK(services::backup::stage_restore(
      candidate, state.data_dir, services::backup::RestoreMarker{path, admin.id, requested_at, safety.string()}));
  log::warn(kTarget, "restore staged from " + path + "; safety backup at " + safety.string());
  return preview;
}

Result<std::string> export_support_bundle(AppState& state, const ExportPath& folder) {
  const TimePoint now = state.now();
  const std::optional<fs::path> log_dir = state.shell.log_dir();
  (void)QX_TRY(require_session(state, now));
  const auto target = QX_TRY(folder.folder(state));
  const fs::path out = QX_TRY(services::support::write_support_folder(state, target, log_dir, now));
  return out.string();
}

}  // namespace qalix::commands::backup
