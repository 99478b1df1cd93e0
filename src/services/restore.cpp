#include "services/restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "core/held_file.h"
#include "core/log.h"
#include "db/repo/maintenance.h"
#include "db/repo/settings.h"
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

// The whole text of `file`; none when it cannot be read.
std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<RestoreMarker> read_marker_file(const fs::path& file) {
  const auto text = read_text(file);
  if (!text) return std::nullopt;
  return parse_marker(*text);
}

// The note that the database `file` is a restore whose "restore_db" entry is
// still to be written: the marker's text ("" without a marker), carried by
// the database itself from before it goes live, so that whichever start
// first opens it writes the entry, once (record_restore_in_audit). A note
// the file brought along from the shop it was copied from is replaced.
// One statement, so the note is whole or absent.
Status note_applied_restore(const fs::path& file, const std::string& marker_text) {
  auto conn = QX_TRY(db::Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  QX_CHECK(db::maintenance::distrust_schema(conn));
  return db::settings::set_app_meta(conn, kAppliedRestoreKey, marker_text);
}

// A write to the staged file cut short by a kill left its rollback journal
// beside it; the file is rolled back (on its first read) before it is
// checked, since the check reads the file alone.
Status roll_back_staged(const fs::path& staged) {
  if (!present(with_suffix(staged, "-journal"))) return {};
  auto conn = QX_TRY(db::Connection::open(staged, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  QX_CHECK(db::maintenance::distrust_schema(conn));
  (void)QX_TRY(db::maintenance::schema_version(conn));
  return {};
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
  const fs::path tmp = data_dir / kPendingMarkerTemp;
  std::optional<HeldFile> held;
  auto unstage = [&](std::string why) -> Status {
    if (held) held->remove();
    std::error_code ec;
    fs::remove(file, ec);
    remove_db_side_files(staged);
    return AppError::io("cannot write " + file.string() + ": " + why);
  };
  auto claimed = HeldFile::claim(tmp);
  if (!claimed) return unstage(claimed.error().text());
  held.emplace(std::move(claimed).value());
  const std::string text = marker_json(marker);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(held->fd(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unstage(std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(held->fd()) != 0) return unstage(std::strerror(errno));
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
  const fs::path marker = data_dir / kPendingMarker;
  constexpr const char* kRestoreLog = "zuq_lib::services::backup";

  // A swap that a crash interrupted: finish it or undo it.
  bool any_aside = false;
  for (const char* sfx : kSuffixes) any_aside = any_aside || present(with_suffix(aside, sfx));
  if (any_aside) {
    if (present(aside) && !present(staged) && present(live)) {
      // The staged file was already moved in, with its note; only the
      // clean-up was missing.
      delete_set_aside(aside);
      return std::optional<AppliedRestore>(AppliedRestore{read_marker_file(marker)});
    }
    log::warn(kRestoreLog, "an interrupted restore left the shop database set aside; putting it back");
    if (!put_back(live, aside)) return AppError::io("cannot put back the set-aside database " + aside.string());
  }

  if (!present(staged)) return std::optional<AppliedRestore>();

  // Checked again here, whatever was checked when it was staged, its speed
  // objects dropped before it goes live (opening it makes them again), and
  // the note of its restore written into it.
  const std::optional<std::string> marker_text = read_text(marker);
  const Status usable = [&]() -> Status {
    QX_CHECK(roll_back_staged(staged));
    std::error_code ec;
    const fs::path absolute = fs::absolute(staged, ec);
    if (ec) return AppError::validation("errors.backupNotFound");
    const ReadSource source = QX_TRY(ReadSource::file(absolute.string(), kBackupSource));
    (void)QX_TRY(inspect_backup(source, data_dir));
    QX_CHECK(drop_rebuilt_objects(staged));
    return note_applied_restore(staged, marker_text.value_or(""));
  }();
  // No room for the copy the check reads is no fault of the staged file: it
  // stays for the next start.
  if (!usable && (usable.error().kind() == ErrorKind::Io || usable.error().kind() == ErrorKind::DiskFull))
    return AppError::io("cannot check the staged restore: " + usable.error().text());
  if (!usable) {
    log::error(kRestoreLog, "staged restore is invalid (" + format_app_error(usable.error()) +
                            "); keeping the current database");
    // The marker first: a marker left alone by a kill here would stay for
    // good, a staged file without one is only refused again.
    std::error_code ec;
    fs::remove(marker, ec);
    (void)do_rename(staged, data_dir / kPendingInvalid);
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
  // The marker stays until the restore's entry is written.
  return std::optional<AppliedRestore>(AppliedRestore{marker_text ? parse_marker(*marker_text) : std::nullopt});
}

// Start-up's one write of the restore step (see WriteTxKey).
struct RestoreAuditTx {
  static WriteTxKey key() { return {}; }
};

void record_restore_in_audit(AppState& state) {
  using ojson = wire::json;
  constexpr const char* kAuditLog = "zuq_lib::commands::backup";
  const fs::path marker = state.data_dir / kPendingMarker;
  const std::string at = format_instant(state.now());

  // The entry and the end of the note in one transaction: a start killed
  // before its COMMIT leaves the note for the next start, one killed after
  // it leaves no note, so the entry is written once.
  auto write = [&]() -> Status {
    auto db = state.db.lock();
    const auto note = QX_TRY(db::settings::get_app_meta(*db, kAppliedRestoreKey));
    if (!note) return {};
    const std::optional<RestoreMarker> m = parse_marker(*note);
    ojson after = ojson::object();
    if (m) {
      log::warn("zuq_lib", "restored database from " + m->source);
      after["requestedAt"] = m->requested_at;
      after["requestedBy"] = m->requested_by;
      after["safetyBackup"] = m->safety_backup;
      after["source"] = m->source;
    } else {
      // The restore happened all the same: the log and the audit log say so,
      // with what is known.
      log::warn("zuq_lib", "restored database from a staged backup whose marker could not be read");
      after["requestedAt"] = nullptr;
      after["requestedBy"] = nullptr;
      after["safetyBackup"] = nullptr;
      after["source"] = nullptr;
    }
    auto tx = QX_TRY(WriteTx::begin(*db, RestoreAuditTx::key()));
    QX_CHECK(services::audit::append_audit_row(
        *db, services::audit::AuditRow{at, std::nullopt, "restore_db", "system", std::nullopt, std::nullopt, after,
                                       std::nullopt}));
    QX_CHECK(db::settings::set_app_meta(*db, kRecordedRestoreKey, *note));
    QX_CHECK(db::settings::delete_app_meta(*db, kAppliedRestoreKey));
    return tx.commit();
  };
  if (auto r = write(); !r) {
    log::error(kAuditLog, "could not record restore in audit log: " + format_app_error(r.error()));
    return;
  }

  // Now the marker of the recorded restore goes: the one whose text the
  // database keeps as recorded, with no newer restore staged beside it. Any
  // other marker is left where it is.
  if (present(state.data_dir / kPendingRestore) || !present(marker)) return;
  const auto text = read_text(marker);
  if (!text) return;
  std::optional<std::string> recorded;
  {
    auto db = state.db.lock();
    auto r = db::settings::get_app_meta(*db, kRecordedRestoreKey);
    if (!r) {
      log::warn(kAuditLog, "could not read the recorded restore: " + r.error().text());
      return;
    }
    recorded = std::move(r).value();
  }
  if (recorded != text) return;
  std::error_code ec;
  if (!fs::remove(marker, ec) && ec)
    log::warn(kAuditLog, "could not delete " + marker.string() + ": " + ec.message());
  sync_dir(state.data_dir);
}

void remove_restore_leftovers(const fs::path& data_dir) {
  const int dir = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const std::string copy = std::string(kPendingRestore) + ".tmp";
    for (const auto& [name, removed] :
         {std::pair{copy, remove_unheld(dir, copy, {"-journal", "-wal", "-shm"})},
          std::pair{std::string(kPendingMarkerTemp), remove_unheld(dir, kPendingMarkerTemp)}})
      if (removed == Leftover::removed) log::info("zuq_lib", "removed the unfinished " + (data_dir / name).string());
    ::close(dir);
  }
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(data_dir / "backups", ec))) remove_unfinished_backups(data_dir / "backups");
}

}  // namespace qalix::services::backup
