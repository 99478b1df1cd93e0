/*
 * Decides whether an automatic backup is needed and takes it. run_scheduled_backup weighs the
 * stamps in existing file names against the current time and the business date, then hands over to
 * run_automatic_backup. That one reads the settings, writes the local copy and, when a second
 * folder is set, passes it to mirror_backup. File names are the only record of earlier backups
 * used here.
 */
#include "services/auto_backup.h"

#include "core/log.h"
#include "core/text.h"
#include "db/repo/settings.h"
#include "services/backup.h"
#include "services/time.h"

namespace qalix::services::backup {
namespace {
constexpr const char* kAutoBackupLog = "zuq_lib::commands::backup";

// White space (Unicode) cut from both ends.
std::string trimmed(const std::string& s) { return std::string(text::trim(s)); }
}  // namespace

// The date comes from the name, not the file's own time: "zuq-2024-03-05-1430.db" counts for
// 2024-03-05. A missing folder lists as empty, so the answer is false.
Result<bool> has_backup_on_date(const std::filesystem::path& folder, date::year_month_day date) {
  auto list = QX_TRY(list_backup_files(folder));
  for (const auto& b : list) {
    if (b.kind != BackupKind::auto_) continue;
    auto lt = parse_backup_name(b.fileName, "zuq-");
    if (lt && date::year_month_day{date::floor<date::days>(*lt)} == date) return true;
  }
  return false;
}

Result<std::optional<std::filesystem::path>> run_scheduled_backup(AppState& state, TimePoint now) {
  using Out = std::optional<std::filesystem::path>;
  if (state.data_dir.empty()) return Out();
  const auto folder = QX_TRY(ensure_backups_dir(state.data_dir));
  const auto* zone = QX_TRY(shop_time_zone(state));
  const LocalTime local_now = to_local(now, zone);

  auto list = QX_TRY(list_backup_files(folder));
  std::optional<LocalTime> newest;
  // The list is sorted by name, descending, and stamps run from year to minute, so the first
  // automatic file bears the latest stamp.
  for (const auto& b : list) {
    if (b.kind == BackupKind::auto_) {
      newest = parse_backup_name(b.fileName, "zuq-");
      break;
    }
  }
  // A stamp of 09:00 is due from 11:00, at exactly 7200 s; at 10:59 it is 7140 s old and not yet
  // due. A future stamp needs its own test, since its negative age would never reach the limit.
  bool due = !newest || *newest > local_now ||
             local_now - *newest >= std::chrono::seconds(kDueAgeSeconds);

  date::year_month_day business_date;
  {
    auto db = state.db.lock();
    business_date = QX_TRY(services::time::compute_business_date(*db, now));
  }
  if (!due && QX_TRY(has_backup_on_date(folder, business_date))) return Out();
  return run_automatic_backup(state, "scheduled", now);
}

Result<std::filesystem::path> mirror_backup(AppState& state, const std::string& folder, const std::string& shop_name,
                                            TimePoint now, const date::time_zone* zone) {
  // The stored folder passes the same rule as a folder chosen by hand: a
  // setting saved before the rule existed must not send copies into the
  // program's own folders.
  const auto target = QX_TRY(ExportTarget::folder(state, folder));
  auto db = state.db.lock();
  return write_backup_to_folder(*db, target, shop_name, now, zone);
}

Result<std::optional<std::filesystem::path>> run_automatic_backup(AppState& state, const std::string& reason,
                                                                  TimePoint now) {
  using Out = std::optional<std::filesystem::path>;
  bool enabled = false;
  std::string second, shop_name;
  {
    // The block ends this hold before shop_time_zone, which takes the lock itself.
    auto db = state.db.lock();
    enabled = QX_TRY(db::settings::read_setting_flag(*db, db::settings::FlagSetting::auto_backup_enabled));
    second = QX_TRY(db::settings::read_setting_text(*db, db::settings::TextSetting::backup_folder));
    shop_name = QX_TRY(db::settings::read_setting_text(*db, db::settings::TextSetting::shop_name));
  }
  if (!enabled || state.data_dir.empty()) return Out();
  const auto* zone = QX_TRY(shop_time_zone(state));
  std::filesystem::path path;
  {
    auto db = state.db.lock();
    path = QX_TRY(write_local_backup(*db, state.data_dir, now, zone));
  }
  log::info(kAutoBackupLog, "automatic backup (" + reason + ") written to " + path.string());

  if (const std::string folder = trimmed(second); !folder.empty()) {
    // The result is examined instead of returned through QX_TRY, so a failed copy still yields the
    // local path. Passing the same `now` and zone gives both copies the same stamp.
    auto copy = mirror_backup(state, folder, shop_name, now, zone);
    if (copy) {
      log::info(kAutoBackupLog, "mirrored backup to " + copy->string());
    } else {
      log::warn(kAutoBackupLog, "could not mirror backup to " + second + ": " + format_app_error(copy.error()));
    }
  }
  return Out(path);
}

}  // namespace qalix::services::backup
