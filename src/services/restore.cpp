#include "services/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "core/held_file.h"
#include "core/log.h"
#include "db/repo/maintenance.h"
#include "db/repo/settings.h"
#include "services/audit.h"
#include "services/backup.h"

namespace qalix::services::backup {
namespace {

using json = nlohmann::json;

// The companions SQLite may keep beside a database file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};
// A marker is a few paths long; anything larger is no marker.
constexpr std::size_t kMarkerLimit = 1 << 20;
constexpr const char* kRestoreLog = "zuq_lib::services::backup";

std::mutex g_rename_mu;
RenameFn g_rename;
RestoreStepFn g_step;

// The test seam's say on the step about to be taken.
std::error_code before_step(std::string_view what, const fs::path& path) {
  RestoreStepFn fn;
  {
    std::lock_guard l(g_rename_mu);
    fn = g_step;
  }
  return fn ? fn(what, path) : std::error_code();
}

std::error_code do_rename(const fs::path& from, const fs::path& to) {
  if (auto ec = before_step("rename", from)) return ec;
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

// Removes the entry `p` itself (never what a link names).
std::error_code do_remove(const fs::path& p) {
  if (auto ec = before_step("remove", p)) return ec;
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return {errno, std::generic_category()};
  return {};
}

bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// A regular file stands at `p` (a link is none).
bool is_file(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

fs::path with_suffix(const fs::path& p, const char* sfx) { return fs::path(p.string() + sfx); }

void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The order of every move and removal of a database with its companions:
// the file is set aside before its companions, and put back or removed
// after them. A companion set aside is therefore always beside its file,
// and one found without it was left by nothing that still needs it.

// Moves the set-aside database back to its live name: its companions first,
// the file last. False when one could not be moved; the file then stays set
// aside with what is left of its companions, and the next start tries again.
bool put_back(const fs::path& live, const fs::path& aside) {
  for (const char* sfx : kCompanions) {
    const fs::path from = with_suffix(aside, sfx);
    if (!present(from)) continue;
    if (auto ec = do_rename(from, with_suffix(live, sfx))) {
      log::error(kRestoreLog, "could not put back " + from.string() + ": " + ec.message());
      return false;
    }
  }
  if (auto ec = do_rename(aside, live)) {
    log::error(kRestoreLog, "could not put back " + aside.string() + ": " + ec.message());
    return false;
  }
  sync_dir(live.parent_path());
  return true;
}

// Removes the set-aside database: its companions first, the file last.
bool delete_set_aside(const fs::path& aside) {
  for (const char* sfx : kCompanions) {
    const fs::path p = with_suffix(aside, sfx);
    if (!present(p)) continue;
    if (auto ec = do_remove(p)) {
      log::warn(kRestoreLog, "could not delete " + p.string() + ": " + ec.message());
      return false;
    }
  }
  if (auto ec = do_remove(aside)) {
    log::warn(kRestoreLog, "could not delete " + aside.string() + ": " + ec.message());
    return false;
  }
  sync_dir(aside.parent_path());
  return true;
}

// Removes the companions at `base`'s names, which belong to no file there.
// False when one could not be removed.
bool remove_orphan_companions(const fs::path& base) {
  bool ok = true;
  for (const char* sfx : kCompanions) {
    const fs::path p = with_suffix(base, sfx);
    if (!present(p)) continue;
    log::warn(kRestoreLog, "removing " + p.string() + ", which belongs to no database here");
    if (auto ec = do_remove(p)) {
      log::warn(kRestoreLog, "could not delete " + p.string() + ": " + ec.message());
      ok = false;
    }
  }
  return ok;
}

// Whatever stands at a restore's own names in the data folder that is no
// regular file (a link, a FIFO, an empty folder) holds nothing of a restore:
// it goes itself, and nothing reads, writes or follows it.
void remove_non_files(const fs::path& data_dir) {
  const int dir = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::string> names = {kPendingMarker, kPendingInvalid};
  for (const char* base : {kPendingRestore, kSetAside}) {
    names.emplace_back(base);
    for (const char* sfx : kCompanions) names.push_back(std::string(base) + sfx);
  }
  for (const auto& name : names)
    if (remove_if_not_a_file(dir, name)) log::warn(kRestoreLog, "removed " + (data_dir / name).string() + ", no file");
  ::close(dir);
}

// The staged file is written before it goes live (rolled back, its speed
// objects dropped, its note added): when it has other names as well (a hard
// link someone made), it first becomes a file of its own, so that no write
// reaches the other names.
Status own_staged_file(const fs::path& staged) {
  struct stat st {};
  if (::lstat(staged.c_str(), &st) != 0 || st.st_nlink <= 1) return {};
  const fs::path tmp = staged.string() + ".tmp";
  std::optional<HeldFile> held;
  held.emplace(QX_TRY(HeldFile::claim(tmp, {"-journal", "-wal", "-shm"})));
  const int in = ::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return AppError::io("cannot read " + staged.string() + ": " + std::strerror(errno));
  std::vector<char> buf(1 << 16);
  Status copied;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      copied = AppError::io("cannot read " + staged.string() + ": " + std::strerror(errno));
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && copied;) {
      const ssize_t w = ::write(held->fd(), buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) copied = AppError::io("cannot write " + tmp.string() + ": " + std::strerror(errno));
      if (w > 0) done += w;
    }
    if (!copied) break;
  }
  ::close(in);
  if (copied && ::fsync(held->fd()) != 0) copied = AppError::io("cannot write " + tmp.string());
  if (copied) {
    std::error_code ec;
    fs::rename(tmp, staged, ec);
    if (ec) copied = AppError::io("cannot rename " + tmp.string() + ": " + ec.message());
  }
  if (!copied) held->remove();
  return copied;
}

std::optional<RestoreMarker> read_marker_file(const fs::path& file) {
  const auto text = read_own_file(file, kMarkerLimit);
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

void set_restore_step_for_testing(RestoreStepFn fn) {
  std::lock_guard l(g_rename_mu);
  g_step = std::move(fn);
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
  // The names the staged files take hold nothing but them: a link, a FIFO
  // or an empty folder there goes, and so do the companions of an earlier
  // staged file (a journal beside the new one would be rolled into it).
  {
    const int dir = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return AppError::io("cannot open " + data_dir.string() + ": " + std::strerror(errno));
    (void)remove_if_not_a_file(dir, kPendingRestore);
    (void)remove_if_not_a_file(dir, kPendingMarker);
    bool cleared = true;
    for (const char* sfx : kCompanions) {
      const Leftover left = remove_unheld(dir, std::string(kPendingRestore) + sfx);
      cleared = cleared && (left == Leftover::removed || left == Leftover::absent);
    }
    ::close(dir);
    if (!cleared) return AppError::io("cannot clear the companions of " + staged.string());
  }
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
  remove_non_files(data_dir);

  // A swap that a kill or a fault interrupted is finished or undone. Set
  // aside, the database moves before its companions; put back or removed,
  // after them (see put_back): so a set-aside companion without its file
  // belongs to nothing here, and goes, never over the live database's.
  if (!is_file(aside)) (void)remove_orphan_companions(aside);
  if (is_file(aside)) {
    if (is_file(live) && !present(staged)) {
      // The staged file was already moved in, with its note; only the
      // clean-up was missing. What it cannot remove now the next start does.
      (void)delete_set_aside(aside);
      return std::optional<AppliedRestore>(AppliedRestore{read_marker_file(marker)});
    }
    if (is_file(live))
      return AppError::io("both " + live.string() + " and " + aside.string() +
                          " are there while a restore is staged; neither is moved");
    log::warn(kRestoreLog, "an interrupted restore left the shop database set aside; putting it back");
    if (!put_back(live, aside)) return AppError::io("cannot put back the set-aside database " + aside.string());
  }

  if (!present(staged)) return std::optional<AppliedRestore>();
  if (!is_file(staged)) {
    log::error(kRestoreLog, "no staged restore at " + staged.string() + ": a folder with something in it is there");
    return std::optional<AppliedRestore>();
  }

  // Checked again here, whatever was checked when it was staged, its speed
  // objects dropped before it goes live (opening it makes them again), and
  // the note of its restore written into it.
  const std::optional<std::string> marker_text = read_own_file(marker, kMarkerLimit);
  const Status usable = [&]() -> Status {
    QX_CHECK(own_staged_file(staged));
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
    // good, a staged file without one is only refused again. A journal of
    // the refused file would be rolled into the next one staged: it goes.
    (void)do_remove(marker);
    (void)do_rename(staged, data_dir / kPendingInvalid);
    if (!present(staged)) (void)remove_orphan_companions(staged);
    return std::optional<AppliedRestore>();
  }

  // The live database is set aside: the file first, then its companions.
  // Companions with no file beside them belong to none, and go.
  if (!is_file(live)) {
    if (!remove_orphan_companions(live)) return AppError::io("cannot clear the companions of " + live.string());
  } else {
    if (auto ec = do_rename(live, aside))
      return AppError::io("cannot set aside " + live.string() + ": " + ec.message());
    for (const char* sfx : kCompanions) {
      const fs::path from = with_suffix(live, sfx);
      if (!present(from)) continue;
      if (auto ec = do_rename(from, with_suffix(aside, sfx))) {
        std::string why = "cannot set aside " + from.string() + ": " + ec.message();
        if (!put_back(live, aside)) why += "; the shop database stays set aside as " + aside.string();
        return AppError::io(why);
      }
    }
  }
  // The swap.
  if (auto ec = do_rename(staged, live)) {
    std::string why = "cannot move " + staged.string() + " to " + live.string() + ": " + ec.message();
    if (is_file(aside) && !put_back(live, aside))
      why += "; the shop database stays set aside as " + aside.string();
    return AppError::io(why);
  }
  sync_dir(data_dir);
  // The clean-up: what it cannot remove now the next start does.
  (void)delete_set_aside(aside);
  // The marker stays until the restore's entry is written.
  return std::optional<AppliedRestore>(AppliedRestore{marker_text ? parse_marker(*marker_text) : std::nullopt});
}

bool shop_database_set_aside(const fs::path& data_dir) {
  return is_file(data_dir / kSetAside) && !present(data_dir / "zuq.db");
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
  const auto text = read_own_file(marker, kMarkerLimit);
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
  if (auto ec = do_remove(marker)) log::warn(kAuditLog, "could not delete " + marker.string() + ": " + ec.message());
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
