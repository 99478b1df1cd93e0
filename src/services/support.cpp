#include "services/support.h"

#include "db/repo/maintenance.h"
#include "db/repo/settings.h"
#include "services/audit.h"
#include "services/backup.h"
#include "services/modules.h"
#include "services/registration.h"

namespace qalix::services::support {

Result<std::filesystem::path> write_support_folder(AppState& state, const ExportTarget& target,
                                                   const std::optional<std::filesystem::path>& log_dir,
                                                   TimePoint now) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(target.path(), ec)) return AppError::validation("errors.backupFolder");
  const ExportFolder parent = QX_TRY(target.open());
  const auto* zone = QX_TRY(services::backup::shop_time_zone(state));

  // Filled under a temporary name and named only when whole: a stopped
  // export never leaves a support folder without its info.json.
  NewFolder out = QX_TRY(parent.begin_folder("zuq-support-" + services::backup::format_backup_stamp(now, zone)));

  if (log_dir && fs::is_directory(*log_dir, ec)) {
    fs::directory_iterator it(*log_dir, ec), end;
    if (ec) return AppError::io("cannot read " + log_dir->string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
      if (ec) {
        ec.clear();
        continue;
      }
      std::error_code fec;
      if (!fs::is_regular_file(it->path(), fec)) continue;
      QX_CHECK(out.copy_file(it->path().filename().string(), it->path()));
    }
  }

  // Keys in ascending order, as nlohmann::json (a sorted map) writes them.
  nlohmann::json info;
  {
    auto db = state.db.lock();
    info["integrity"] = QX_TRY(db::maintenance::integrity_check(*db));
    info["schemaVersion"] = QX_TRY(db::maintenance::schema_version(*db));
    info["invoices"] = QX_TRY(db::maintenance::count_all_invoices(*db));
    info["industry"] = QX_TRY(db::settings::read_business_profile(*db)).first;
    info["modules"] = services::modules::collect_module_names(QX_TRY(services::modules::load_enabled_modules(*db)));
    const services::audit::ChainReport chain = QX_TRY(services::audit::verify_audit_chain(*db));
    nlohmann::json audit;
    audit["checked"] = chain.checked;
    audit["firstBadId"] = chain.firstBadId ? nlohmann::json(*chain.firstBadId) : nlohmann::json(nullptr);
    audit["ok"] = chain.ok;
    info["audit"] = audit;
    const fs::path backups = QX_TRY(services::backup::ensure_backups_dir(state.data_dir));
    info["backups"] = QX_TRY(services::backup::list_backup_files(backups)).size();
  }
  info["appVersion"] = state.version;
  info["os"] = services::registration::build_os();
  info["arch"] = services::registration::build_arch();
  info["generatedAt"] = format_instant(now);

  std::string text;
  try {
    text = info.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    return AppError::json(e.what());
  }
  QX_CHECK(out.put_file("info.json", text));
  QX_CHECK(out.place());
  return out.final_path();
}

}  // namespace qalix::services::support
