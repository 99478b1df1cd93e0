#include "services/restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "core/log.h"
#include "services/audit.h"
#include "services/backup.h"

namespace qalix::services::backup {
namespace {

using json = nlohmann::json;

constexpr const char* kSuffixes[] = {"", "-wal", "-shm", "-journal"};

std::mutex g_rename_mu;
RenameFn g_rename;

std::error_code do_rename(const fs::path& from, const fs::path& to) {
  RenameFn fn;
  {
    std::lock_guard l(g_rename_mu);
    fn = g_rename;
  }
  if (fn) return fn(from, to);
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

fs::path with_suffix(const fs::path& p, const char* sfx) { return fs::path(p.string() + sfx); }

void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Moves every set-aside file back to its live name. False when one could not
// be moved (it stays set aside, and the next start tries again).
bool put_back(const fs::path& live, const fs::path& aside) {
  bool ok = true;
  for (const char* sfx : kSuffixes) {
    const fs::path from = with_suffix(aside, sfx);
    if (!present(from)) continue;
    if (auto ec = do_rename(from, with_suffix(live, sfx))) {
      log::error("zuq_lib::services::backup", "could not put back " + from.string() + ": " + ec.message());
      ok = false;
    }
  }
  sync_dir(live.parent_path());
  return ok;
}

void delete_set_aside(const fs::path& aside) {
  for (const char* sfx : kSuffixes) {
    const fs::path p = with_suffix(aside, sfx);
    std::error_code ec;
    if (present(p) && !fs::remove(p, ec))
      log::warn("zuq_lib::services::backup", "could not delete " + p.string() + ": " + ec.message());
  }
}

std::optional<RestoreMarker> read_marker_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return parse_marker(text);
}

// The marker is consumed once the swap is done: read it, then delete it.
AppliedRestore finish_applied(const fs::path& data_dir) {
  const fs::path marker = data_dir / kPendingMarker;
  AppliedRestore a{read_marker_file(marker)};
  std::error_code ec;
  fs::remove(marker, ec);
  return a;
}

}  // namespace

void set_restore_rename_for_testing(RenameFn fn) {
  std::lock_guard l(g_rename_mu);
  g_rename = std::move(fn);
}

std::string marker_json(const RestoreMarker& m) {
  // nlohmann::json sorts keys; write the members in their fixed order by hand.
  std::string out = "{\n";
  out += "  \"source\": " + json(m.source).dump(-1, ' ', false, json::error_handler_t::replace) + ",\n";
  out += "  \"requested_by\": " + std::to_string(m.requested_by) + ",\n";
  out += "  \"requested_at\": " + json(m.requested_at).dump(-1, ' ', false, json::error_handler_t::replace) + ",\n";
  out += "  \"safety_backup\": " + json(m.safety_backup).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  out += "}";
  return out;
}

std::optional<RestoreMarker> parse_marker(const std::string& text) {
  // A member given twice makes the marker unreadable; the parser alone would
  // silently keep the last one.
  bool duplicate = false;
  std::set<std::string> seen;
  auto cb = [&](int depth, json::parse_event_t ev, json& parsed) {
    if (ev == json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
      duplicate = true;
    return true;
  };
  json j = json::parse(text, cb, /*allow_exceptions=*/false);
  if (j.is_discarded() || duplicate) return std::nullopt;
  const json *src, *by, *at, *safety;
  if (j.is_object()) {
    for (const char* k : {"source", "requested_by", "requested_at", "safety_backup"})
      if (!j.contains(k)) return std::nullopt;
    src = &j["source"];
    by = &j["requested_by"];
    at = &j["requested_at"];
    safety = &j["safety_backup"];
  } else if (j.is_array() && j.size() == 4) {
    src = &j[0];
    by = &j[1];
    at = &j[2];
    safety = &j[3];
  } else {
    return std::nullopt;
  }
  if (!src->is_string() || !at->is_string() || !safety->is_string() || !by->is_number_integer()) return std::nullopt;
  if (by->is_number_unsigned() && by->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return RestoreMarker{src->get<std::string>(), by->get<std::int64_t>(), at->get<std::string>(),
                       safety->get<std::string>()};
}

Status stage_restore(CandidateReader& candidate, const fs::path& data_dir, const RestoreMarker& marker) {
  const fs::path staged = data_dir / kPendingRestore;
  QX_CHECK(write_backup_file(candidate.conn().raw(), staged));

  // The marker goes through a temporary name so that it is whole or absent.
  const fs::path file = data_dir / kPendingMarker;
  const fs::path tmp = data_dir / (std::string(kPendingMarker) + ".tmp");
  auto unstage = [&](std::string why) -> Status {
    std::error_code ec;
    fs::remove(tmp, ec);
    fs::remove(file, ec);
    remove_db_side_files(staged);
    return AppError::io("cannot write " + file.string() + ": " + why);
  };
  const std::string text = marker_json(marker);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return unstage(std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = std::strerror(errno);
      ::close(fd);
      return unstage(why);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return unstage(std::strerror(errno));
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) return unstage(ec.message());
  sync_dir(data_dir);
  return {};
}

Result<std::optional<AppliedRestore>> apply_staged_restore(const fs::path& data_dir) {
  const fs::path live = data_dir / "zuq.db";
  const fs::path staged = data_dir / kPendingRestore;
  const fs::path aside = data_dir / kSetAside;
  constexpr const char* kRestoreLog = "zuq_lib::services::backup";

  // A swap that a crash interrupted: finish it or undo it.
  bool any_aside = false;
  for (const char* sfx : kSuffixes) any_aside = any_aside || present(with_suffix(aside, sfx));
  if (any_aside) {
    if (present(aside) && !present(staged) && present(live)) {
      // The staged file was already moved in; only the clean-up was missing.
      delete_set_aside(aside);
      return std::optional<AppliedRestore>(finish_applied(data_dir));
    }
    log::warn(kRestoreLog, "an interrupted restore left the shop database set aside; putting it back");
    if (!put_back(live, aside)) return AppError::io("cannot put back the set-aside database " + aside.string());
  }

  if (!present(staged)) return std::optional<AppliedRestore>();

  // Checked again here, whatever was checked when it was staged, and its
  // speed objects dropped before it goes live (opening it makes them again).
  const Status usable = [&]() -> Status {
    std::error_code ec;
    const fs::path absolute = fs::absolute(staged, ec);
    if (ec) return AppError::validation("errors.backupNotFound");
    const ReadSource source = QX_TRY(ReadSource::file(absolute.string(), kBackupSource));
    (void)QX_TRY(inspect_backup(source, data_dir));
    return drop_rebuilt_objects(staged);
  }();
  // No room for the copy the check reads is no fault of the staged file: it
  // stays for the next start.
  if (!usable && (usable.error().kind() == ErrorKind::Io || usable.error().kind() == ErrorKind::DiskFull))
    return AppError::io("cannot check the staged restore: " + usable.error().text());
  if (!usable) {
    log::error(kRestoreLog, "staged restore is invalid (" + format_app_error(usable.error()) +
                            "); keeping the current database");
    (void)do_rename(staged, data_dir / kPendingInvalid);
    std::error_code ec;
    fs::remove(data_dir / kPendingMarker, ec);
    return std::optional<AppliedRestore>();
  }

  // Set the live database and its companions aside as one set.
  for (const char* sfx : kSuffixes) {
    const fs::path from = with_suffix(live, sfx);
    if (!present(from)) continue;
    if (auto ec = do_rename(from, with_suffix(aside, sfx))) {
      std::string why = "cannot set aside " + from.string() + ": " + ec.message();
      put_back(live, aside);
      return AppError::io(why);
    }
  }
  if (auto ec = do_rename(staged, live)) {
    std::string why = "cannot move " + staged.string() + " to " + live.string() + ": " + ec.message();
    put_back(live, aside);
    return AppError::io(why);
  }
  sync_dir(data_dir);
  delete_set_aside(aside);
  return std::optional<AppliedRestore>(finish_applied(data_dir));
}

// Start-up's one write of the restore step (see WriteTxKey).
struct RestoreAuditTx {
  static WriteTxKey key() { return {}; }
};

void record_restore_in_audit(AppState& state, const AppliedRestore& applied) {
  using ojson = wire::json;
  ojson after = ojson::object();
  if (applied.marker) {
    const auto& m = *applied.marker;
    log::warn("zuq_lib", "restored database from " + m.source);
    after["requestedAt"] = m.requested_at;
    after["requestedBy"] = m.requested_by;
    after["safetyBackup"] = m.safety_backup;
    after["source"] = m.source;
  } else {
    // The restore happened all the same: the log and the audit log say so,
    // with what is known.
    log::warn("zuq_lib", "restored database from a staged backup whose marker could not be read");
    after["requestedAt"] = nullptr;
    after["requestedBy"] = nullptr;
    after["safetyBackup"] = nullptr;
    after["source"] = nullptr;
  }
  const std::string at = format_instant(state.now());
  auto write = [&]() -> Status {
    auto db = state.db.lock();
    auto tx = QX_TRY(WriteTx::begin(*db, RestoreAuditTx::key()));
    QX_CHECK(services::audit::append_audit_row(
        *db, services::audit::AuditRow{at, std::nullopt, "restore_db", "system", std::nullopt, std::nullopt, after,
                                       std::nullopt}));
    return tx.commit();
  };
  if (auto r = write(); !r)
    log::error("zuq_lib::commands::backup", "could not record restore in audit log: " + format_app_error(r.error()));
}

}  // namespace qalix::services::backup
