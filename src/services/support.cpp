#include "services/support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/held_file.h"
#include "core/log.h"
#include "db/repo/maintenance.h"
#include "db/repo/settings.h"
#include "services/audit.h"
#include "services/backup.h"
#include "services/modules.h"
#include "services/registration.h"

namespace qalix::services::support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderStem = "zuq-support-";
constexpr std::string_view kRecordSuffix = ".json";

// The record of one support folder being written: "pending-support-<ULID>
// .json" with the ULID of the folder's temporary name, held while it is
// written (core/held_file.h) and removed with it: after the folder's own
// clean-up, since it is declared before the folder.
struct SupportRecord {
  std::optional<HeldFile> held;
  SupportRecord() = default;
  SupportRecord(const SupportRecord&) = delete;
  SupportRecord& operator=(const SupportRecord&) = delete;
  ~SupportRecord() {
    if (held) held->remove();
  }

  // Written whole before the support folder under the temporary name of
  // `ulid` is begun in `folder`; replaces the record of an earlier name.
  Status write(const fs::path& data_dir, const fs::path& folder, std::string_view ulid) {
    const fs::path path =
        data_dir / (std::string(kSupportRecordPrefix) + std::string(ulid) + std::string(kRecordSuffix));
    HeldFile file = QX_TRY(HeldFile::claim(path));
    nlohmann::json j;
    j["folder"] = folder.string();
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto failed = [&](const std::string& what) -> Status {
      const AppError e = AppError::io("cannot write " + path.string() + ": " + what);
      file.remove();
      return e;
    };
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(file.fd(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd()) != 0) return failed(std::strerror(errno));
    if (held) held->remove();
    held.reset();
    held.emplace(std::move(file));
    return {};
  }
};

}  // namespace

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
  // Recorded in the data folder first, so that should the program be killed
  // before the folder has its name, the next start sweeps that folder.
  SupportRecord record;
  NewFolder out = QX_TRY(
      parent.begin_folder(std::string(kFolderStem) + services::backup::format_backup_stamp(now, zone),
                          [&](std::string_view ulid) { return record.write(state.data_dir, parent.path(), ulid); }));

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

void remove_unfinished_support_folders(AppState& state) {
  std::error_code ec;
  std::vector<fs::path> records;
  for (fs::directory_iterator it(state.data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kSupportRecordPrefix) && name.ends_with(kRecordSuffix)) records.push_back(it->path());
  }
  const int data = ::open(state.data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& path : records) {
    const std::string name = path.filename().string();
    // A link, a FIFO or an empty folder under a record's name is no record.
    if (data >= 0 && remove_if_not_a_file(data, name)) continue;
    std::optional<HeldFile> held = HeldFile::take(path);
    if (!held) continue;  // a write still under way, or no file of ours
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(held->fd(), buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    // Trusted for nothing: the folder is checked as any target is, and what
    // is removed from it is only what carries the program's mark, or bears
    // the temporary names of the record's own ULID.
    const std::string ulid =
        name.substr(kSupportRecordPrefix.size(), name.size() - kSupportRecordPrefix.size() - kRecordSuffix.size());
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object() && j.contains("folder") && j["folder"].is_string())
      if (auto target = ExportTarget::folder(state, j["folder"].get<std::string>()); target)
        if (auto opened = target->open(); opened) opened->remove_temps_of(ulid);
    held->remove();
  }
  if (data >= 0) ::close(data);
}

}  // namespace qalix::services::support
