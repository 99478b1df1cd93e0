#include "services/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "core/closing.h"
#include "core/held_file.h"
#include "core/log.h"
#include "core/scratch.h"
#include "db/migrations.h"
#include "db/repo/backup_settings.h"
#include "db/repo/maintenance.h"
#include "db/repo/settings.h"
#include "db/schema_shape.h"
#include "services/audit.h"
#include "services/time.h"
#include "services/transfers.h"

namespace qalix::services::backup {

// The reader of a backup offered for restore finds the log beside the file
// it opened and names the file (see ReadSourceNameKey).
struct CandidateFileName {
  static constexpr ReadSourceNameKey key() { return {}; }
};

namespace {

constexpr const char* kBackupLog = "zuq_lib::services::backup";
constexpr int kPagesPerStep = 256;
// A busy or locked step is retried after a pause, a bounded number of times
// in a row, so a stuck copy fails instead of spinning under the lock.
constexpr int kBusyRetries = 100;
constexpr auto kBusyPause = std::chrono::milliseconds(20);

bool is_digits(const std::string& s, std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
int num(const std::string& s, std::size_t from, std::size_t n) { return std::stoi(s.substr(from, n)); }

// Syncs a folder so that a rename inside it survives a power cut.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string uri_path(const fs::path& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : fs::absolute(p).string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

Result<fs::path> ensure_backups_dir(const fs::path& data_dir) {
  fs::path dir = data_dir / "backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return AppError::io("cannot create " + dir.string() + ": " + ec.message());
  return dir;
}

const date::time_zone* zone_or_utc(const std::string& name) {
  if (const auto* z = services::time::find_time_zone(name)) return z;
  return date::locate_zone("UTC");
}

Result<const date::time_zone*> shop_time_zone(AppState& state) {
  std::string name;
  {
    auto db = state.db.lock();
    name = QX_TRY(db::settings::read_setting_text(*db, db::settings::TextSetting::timezone));
  }
  return zone_or_utc(name);
}

LocalTime to_local(TimePoint t, const date::time_zone* zone) { return zone->to_local(t); }

std::string format_backup_stamp(TimePoint t, const date::time_zone* zone) {
  auto lt = date::floor<std::chrono::minutes>(to_local(t, zone));
  auto day = date::floor<date::days>(lt);
  date::year_month_day ymd{day};
  date::hh_mm_ss hms{lt - day};
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u-%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
  return b;
}

std::optional<LocalTime> parse_backup_name(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".db";
  if (name.size() < prefix.size() + suffix.size()) return std::nullopt;
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (rest.size() < 15) return std::nullopt;
  // The 16th byte must start a character, so the first 15 are whole text.
  if (rest.size() > 15 && (static_cast<unsigned char>(rest[15]) & 0xC0) == 0x80) return std::nullopt;
  const std::string s = rest.substr(0, 15);
  if (!is_digits(s, 0, 4) || s[4] != '-' || !is_digits(s, 5, 2) || s[7] != '-' || !is_digits(s, 8, 2) ||
      s[10] != '-' || !is_digits(s, 11, 4))
    return std::nullopt;
  date::year_month_day ymd{date::year{num(s, 0, 4)}, date::month{static_cast<unsigned>(num(s, 5, 2))},
                           date::day{static_cast<unsigned>(num(s, 8, 2))}};
  if (!ymd.ok()) return std::nullopt;
  int hh = num(s, 11, 2), mm = num(s, 13, 2);
  if (hh > 23 || mm > 59) return std::nullopt;
  return LocalTime(date::local_days{ymd}) + std::chrono::hours(hh) + std::chrono::minutes(mm);
}

BackupKind backup_kind_of(const std::string& name) {
  if (parse_backup_name(name, "zuq-")) return BackupKind::auto_;
  if (parse_backup_name(name, "safety-")) return BackupKind::safety;
  return BackupKind::other;
}

namespace {
std::string taken_at_text(LocalTime lt) {
  auto day = date::floor<date::days>(lt);
  date::year_month_day ymd{day};
  auto mins = std::chrono::duration_cast<std::chrono::minutes>(lt - day).count();
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(mins / 60),
                static_cast<int>(mins % 60));
  return b;
}

// Invalid UTF-8 becomes U+FFFD, as the listing shows names.
std::string lossy_utf8(const std::string& in) {
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (ok && len == 2 && c < 0xC2) ok = false;
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}
}  // namespace

Result<std::vector<BackupInfo>> list_backup_files(const fs::path& folder) {
  std::vector<BackupInfo> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return AppError::io("cannot read " + folder.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return AppError::io("cannot read " + folder.string() + ": " + ec.message());
    const std::string name = it->path().filename().string();
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".db") != 0) continue;
    BackupInfo info;
    info.fileName = lossy_utf8(name);
    info.path = (folder / name).string();
    // The entry's own size: a symbolic link is not followed.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0) info.sizeBytes = static_cast<std::int64_t>(st.st_size);
    info.kind = backup_kind_of(name);
    if (info.kind != BackupKind::other) {
      auto lt = parse_backup_name(name, info.kind == BackupKind::auto_ ? "zuq-" : "safety-");
      info.takenAt = taken_at_text(*lt);
    }
    out.push_back(std::move(info));
  }
  if (ec) return AppError::io("cannot read " + folder.string() + ": " + ec.message());
  std::sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) { return a.fileName > b.fileName; });
  return out;
}

fs::path unique_backup_path(const fs::path& folder, const std::string& stem) {
  fs::path candidate = folder / (stem + ".db");
  std::error_code ec;
  for (int n = 2; fs::exists(fs::status(candidate, ec)); ++n) candidate = folder / (stem + "-" + std::to_string(n) + ".db");
  return candidate;
}

void remove_db_side_files(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (const char* sfx : {"-wal", "-shm", "-journal"}) fs::remove(fs::path(path.string() + sfx), ec);
}

Status write_backup_file(sqlite3* src, const fs::path& dest) {
  fs::path tmp = dest;
  tmp.replace_extension("db.tmp");
  // Held while it is written, so that no sweep (of this program or of
  // another on the same folder) takes it; what a killed copy left under the
  // name is taken over. Closed only after every connection on it.
  const HeldFile held = QX_TRY(HeldFile::claim(tmp, {"-journal", "-wal", "-shm"}));

  // Any failure while writing (a full disk, an I/O error) leaves a partial
  // temporary file: it goes at once, or failed backups would pile up and
  // fill the disk further.
  auto copy = [&]() -> Status {
    auto out = QX_TRY(db::Connection::open(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    sqlite3_backup* b = sqlite3_backup_init(out.raw(), "main", src, "main");
    if (!b) return out.last_error();
    int busy = 0;
    for (;;) {
      int rc = sqlite3_backup_step(b, kPagesPerStep);
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_OK) {
        busy = 0;
        continue;
      }
      if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy <= kBusyRetries) {
        std::this_thread::sleep_for(kBusyPause);
        continue;
      }
      sqlite3_backup_finish(b);
      const std::string msg = std::string("backup step failed: ") + sqlite3_errstr(rc);
      const bool full = db::sqlite_error(out.raw(), rc).kind() == ErrorKind::DiskFull;
      return full ? AppError::disk_full(msg) : AppError::database(msg);
    }
    int rc = sqlite3_backup_finish(b);
    if (rc != SQLITE_OK) return db::sqlite_error(out.raw(), rc);
    return db::maintenance::use_rollback_journal(out);
  };
  if (Status copied = copy(); !copied) {
    remove_db_side_files(tmp);
    return copied;
  }

  // Check what was written, through a fresh read-only connection. On any
  // failure here the temporary file goes: it can never be trusted.
  auto check = [&]() -> Result<std::string> {
    auto chk = QX_TRY(db::Connection::open(tmp, SQLITE_OPEN_READONLY));
    return db::maintenance::integrity_check(chk);
  };
  auto answer = check();
  if (!answer || *answer != "ok") {
    remove_db_side_files(tmp);
    if (!answer) return std::move(answer).error();
    return AppError::validation("errors.backupCorrupt");
  }

  std::error_code ec;
  fs::rename(tmp, dest, ec);
  if (ec) {
    remove_db_side_files(tmp);
    return AppError::io("cannot rename " + tmp.string() + " to " + dest.string() + ": " + ec.message());
  }
  sync_dir(dest.parent_path().empty() ? fs::path(".") : dest.parent_path());
  // Nothing else to remove: the copy is in rollback-journal mode and closed,
  // so it has no companion files, and the free name may be another writer's.
  return {};
}

namespace {

// The name of the copy a backup was still writing when its program died
// that `name` is, or is a companion of: "zuq-….db.tmp" or "safety-….db.tmp",
// or one of its -journal, -wal and -shm files; none for any other name.
std::optional<std::string> unfinished_backup_of(std::string_view name) {
  if (!name.starts_with("zuq-") && !name.starts_with("safety-")) return std::nullopt;
  for (std::string_view sfx : {"", "-journal", "-wal", "-shm"}) {
    const std::string tail = ".db.tmp" + std::string(sfx);
    if (name.size() > tail.size() && name.ends_with(tail)) return std::string(name.substr(0, name.size() - sfx.size()));
  }
  return std::nullopt;
}

}  // namespace

// Only what no live writer holds (core/held_file.h), never through a link (a
// link goes itself, a folder only when empty): start-up calls this too,
// without the database lock, and another run of the program on the same
// folder may be writing a copy.
void remove_unfinished_backups(const fs::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::error_code ec;
  std::set<std::string> dead;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (auto copy = unfinished_backup_of(it->path().filename().string())) dead.insert(*copy);
  for (const auto& name : dead)
    if (remove_unheld(dir, name, {"-journal", "-wal", "-shm"}) == Leftover::removed)
      log::info(kBackupLog, "removed the unfinished backup " + (folder / name).string());
  ::close(dir);
}

namespace {

// The part of a name that orders copies by time: the prefix and the stamp of
// an automatic or safety copy, without what follows it (the "-2" of a second
// copy in the same minute); the whole name of any other file.
std::string stamp_part(const BackupInfo& b) {
  if (b.kind == BackupKind::other) return b.fileName;
  const std::size_t prefix = b.kind == BackupKind::auto_ ? 4 : 7;  // "zuq-", "safety-"
  return b.fileName.substr(0, prefix + 15);
}

// Newest first: by stamp, and within one minute by when each copy was
// written. Names within a minute do not tell their order: "-10" sorts below
// "-2", the first copy's name above both, and a number freed by pruning is
// taken again by the next copy.
void order_newest_first(std::vector<BackupInfo>& list) {
  std::map<std::string, fs::file_time_type> written;
  for (const auto& b : list) {
    std::error_code ec;
    const auto t = fs::last_write_time(b.path, ec);
    written[b.path] = ec ? fs::file_time_type::min() : t;
  }
  std::stable_sort(list.begin(), list.end(), [&](const BackupInfo& a, const BackupInfo& b) {
    const std::string sa = stamp_part(a), sb = stamp_part(b);
    if (sa != sb) return sa > sb;
    return written[a.path] > written[b.path];
  });
}

}  // namespace

Status prune_backups(const fs::path& folder, const std::vector<fs::path>& protect) {
  remove_unfinished_backups(folder);
  auto list = QX_TRY(list_backup_files(folder));
  order_newest_first(list);
  std::set<std::string> keep;
  std::vector<std::string> days, months;
  int autos = 0, safeties = 0;
  for (const auto& b : list) {
    if (b.kind == BackupKind::auto_) {
      if (autos++ < kKeepNewest) keep.insert(b.fileName);
      const std::string day = b.takenAt->substr(0, 10), month = b.takenAt->substr(0, 7);
      if (std::find(days.begin(), days.end(), day) == days.end() && days.size() < kKeepDays) {
        days.push_back(day);
        keep.insert(b.fileName);
      }
      if (std::find(months.begin(), months.end(), month) == months.end() && months.size() < kKeepMonths) {
        months.push_back(month);
        keep.insert(b.fileName);
      }
    } else if (b.kind == BackupKind::safety) {
      if (safeties++ < kKeepSafety) keep.insert(b.fileName);
    }
  }
  for (const auto& b : list) {
    if (b.kind == BackupKind::other || keep.count(b.fileName)) continue;
    bool guarded = false;
    for (const auto& p : protect) {
      std::error_code ec;
      if (fs::equivalent(b.path, p, ec)) guarded = true;
    }
    if (guarded) continue;
    std::error_code ec;
    if (!fs::remove(b.path, ec) || ec) log::warn(kBackupLog, "could not delete old backup " + b.path);
  }
  return {};
}

Result<fs::path> write_local_backup(db::Connection& conn, const fs::path& data_dir, TimePoint t,
                                    const date::time_zone* zone) {
  const fs::path folder = QX_TRY(ensure_backups_dir(data_dir));
  const fs::path path = unique_backup_path(folder, "zuq-" + format_backup_stamp(t, zone));
  // First, so that backups killed one after the other leave one partial copy at most.
  remove_unfinished_backups(folder);
  QX_CHECK(write_backup_file(conn.raw(), path));
  // The file just written is kept even when its stamp sorts below older ones
  // (a clock set back), or pruning would throw away the newest copy.
  QX_CHECK(prune_backups(folder, {path}));
  return path;
}

std::string shop_slug(const std::string& shop_name) {
  std::string out;
  for (std::size_t i = 0; i < shop_name.size();) {
    unsigned char c = static_cast<unsigned char>(shop_name[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '-';
    // One dash per character, whatever its encoded length.
    ++i;
    while (i < shop_name.size() && (static_cast<unsigned char>(shop_name[i]) & 0xC0) == 0x80) ++i;
  }
  std::size_t a = out.find_first_not_of('-');
  if (a == std::string::npos) return {};
  std::size_t b = out.find_last_not_of('-');
  return out.substr(a, b - a + 1);
}

Result<fs::path> write_backup_to_folder(db::Connection& conn, const ExportTarget& target,
                                        const std::string& shop_name, TimePoint t, const date::time_zone* zone) {
  std::error_code ec;
  if (!fs::is_directory(target.path(), ec)) return AppError::validation("errors.backupFolder");
  const ExportFolder folder = QX_TRY(target.open());
  const std::string slug = shop_slug(shop_name);
  const std::string stamp = format_backup_stamp(t, zone);
  const std::string stem = slug.empty() ? "zuq-" + stamp : "zuq-" + slug + "-" + stamp;

  // SQLite writes and checks the copy by name, so it does so in a folder of
  // this program's own; the checked bytes then go into the opened folder.
  const ScratchFolder scratch = QX_TRY(target.scratch());
  const fs::path copy = scratch.path() / "copy.db";
  QX_CHECK(write_backup_file(conn.raw(), copy));

  auto file = QX_TRY(folder.begin_file(stem + ".db"));
  QX_CHECK(file.copy_from(copy));
  QX_CHECK(file.finish());
  // A name no file has yet: "-2", "-3", … within the same minute.
  for (int n = 1; n <= 10000; ++n) {
    const std::string name = n == 1 ? stem + ".db" : stem + "-" + std::to_string(n) + ".db";
    if (QX_TRY(file.place_as_new(name))) return folder.path() / name;
  }
  return AppError::io("no free name for " + stem + ".db in " + folder.path().string());
}

namespace {

// Opens `path` as an untrusted, read-only database: no side files are made
// (immutable), defensive mode, trusted_schema off, views and triggers off,
// no application functions. Database error when it cannot be opened. Only
// CandidateReader::open reaches it, with its private copy of a file that
// passed its ReadSource.
Result<db::Connection> open_untrusted(const fs::path& path) {
  const std::string uri = "file:" + uri_path(path) + "?mode=ro&immutable=1";
  auto conn = QX_TRY(db::Connection::open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
  QX_CHECK(db::maintenance::distrust_schema(conn));
  return conn;
}

// A backup stores its bytes: a file whose holes (an apparent length that
// takes no room, as in a sparse file) reach kHoleAllowance is no backup, and
// copying or restoring it would write its whole apparent length. The
// allowance is for free pages SQLite never wrote in a live database copied
// as it was. A file system that cannot tell holes counts as having none.
constexpr off_t kHoleAllowance = 1 << 20;

bool too_sparse(int fd, off_t size) {
  off_t holes = 0;
  for (off_t at = 0; at < size && holes < kHoleAllowance;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) holes += size - at;  // nothing but a hole up to the end
      break;
    }
    holes += data - at;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole <= data) break;
    at = hole;
  }
  return holes >= kHoleAllowance;
}

AppError not_a_backup() { return AppError::validation("errors.backupNotDatabase"); }

// While it lives, a statement run on `db` stops (SQLITE_INTERRUPT) once the
// program is closing: the checks of an offered file take as long as the file
// is large, and a close does not wait for them.
class StopsWhenClosing {
 public:
  explicit StopsWhenClosing(sqlite3* db) : db_(db) {
    sqlite3_progress_handler(db_, 1000, +[](void*) -> int { return closing::requested() ? 1 : 0; }, nullptr);
  }
  ~StopsWhenClosing() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  StopsWhenClosing(const StopsWhenClosing&) = delete;
  StopsWhenClosing& operator=(const StopsWhenClosing&) = delete;

 private:
  sqlite3* db_;
};

AppError io_failure(const std::string& what, int err) {
  std::string msg = what + ": " + std::strerror(err);
  if (err == ENOSPC || err == EDQUOT) return AppError::disk_full(std::move(msg));
  return AppError::io(std::move(msg));
}

// Copies the open file `in` (a regular file of `size` bytes when it was
// checked, and found not too sparse) to the new file `to`: no more than
// `size` bytes are ever written, should the file grow meanwhile.
Status copy_dense(int in, off_t size, const fs::path& to) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return io_failure("cannot create " + to.string(), errno);
  auto fail = [&](const std::string& what) -> Status {
    const int err = errno;
    ::close(out);
    return io_failure("cannot copy the file to read it (" + what + ")", err);
  };
  std::vector<char> buf(1 << 16);
  off_t at = 0;
  while (at < size) {
    if (closing::requested()) {
      ::close(out);
      return closing::gave_up();
    }
    // pread: looking for holes moved the file's offset.
    const auto want = static_cast<std::size_t>(std::min<off_t>(size - at, static_cast<off_t>(buf.size())));
    const ssize_t n = ::pread(in, buf.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("read");
    if (n == 0) break;  // shorter now than when it was checked
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail("write");
      done += w;
    }
    at += n;
  }
  if (::close(out) != 0) return io_failure("cannot write " + to.string(), errno);
  return {};
}

// The write-ahead log beside the opened file, when it holds anything: SQLite
// names it after the file the database path leads to. Opened once, without
// waiting, as the file itself; none when there is no such regular file.
std::optional<OpenedSource> pending_log(const ReadSource& source, const OpenedSource& file) {
  fs::path real = file.real_path(CandidateFileName::key());
  if (real.empty()) {
    std::error_code ec;
    real = fs::canonical(source.path(CandidateFileName::key()), ec);
    if (ec) return std::nullopt;
  }
  const auto log = ReadSource::file(real.string() + "-wal", kBackupSource);
  if (!log) return std::nullopt;
  auto opened = log->open();
  if (!opened || opened->size() == 0) return std::nullopt;
  return std::move(opened).value();
}

}  // namespace

Result<CandidateReader> CandidateReader::open(const ReadSource& source, const fs::path& data_dir) {
  QX_CHECK(closing::still_open());
  // The one open of the file: every refusal of the rule comes before
  // anything is made.
  const OpenedSource file = QX_TRY(source.open());
  const auto log = pending_log(source, file);
  // A sparse file is refused before any of it is copied.
  if (too_sparse(file.fd(), static_cast<off_t>(file.size()))) return not_a_backup();
  if (log && too_sparse(log->fd(), static_cast<off_t>(log->size()))) return not_a_backup();

  ScratchFolder scratch = QX_TRY(ScratchFolder::make(data_dir));
  const fs::path copy = scratch.path() / "candidate.db";
  QX_CHECK(copy_dense(file.fd(), static_cast<off_t>(file.size()), copy));
  if (log) QX_CHECK(copy_dense(log->fd(), static_cast<off_t>(log->size()), copy.string() + "-wal"));

  // With a log: read-only but not immutable, so the log is read; its index
  // is made in the private folder. Without: immutable, nothing made at all.
  // A copy SQLite cannot open is no database.
  auto conn = [&]() -> Result<db::Connection> {
    if (!log) return open_untrusted(copy);
    const std::string uri = "file:" + uri_path(copy) + "?mode=ro";
    auto c = QX_TRY(db::Connection::open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
    QX_CHECK(db::maintenance::distrust_schema(c));
    return c;
  }();
  if (!conn) return closing::requested() ? closing::gave_up() : not_a_backup();
  return CandidateReader(std::move(conn).value(), std::move(scratch), source.text(CandidateFileName::key()));
}

CandidateReader::CandidateReader(CandidateReader&& other) noexcept
    : conn_(std::move(other.conn_)), scratch_(std::move(other.scratch_)), text_(std::move(other.text_)) {}

CandidateReader::~CandidateReader() {
  // Closed before its folder goes.
  conn_ = db::Connection();
}

Result<BackupPreview> inspect_backup(CandidateReader& candidate) {
  const std::string& path = candidate.source_text(CandidateFileName::key());
  db::Connection& c = candidate.conn();
  const StopsWhenClosing stops(c.raw());
  // A check the close interrupted found nothing wrong with the file.
  auto refused = [](const char* key) { return closing::requested() ? closing::gave_up() : AppError::validation(key); };

  auto qc = db::maintenance::quick_check(c);
  if (!qc) return refused("errors.backupNotDatabase");
  if (*qc != "ok") return refused("errors.backupCorrupt");

  const std::int64_t version = QX_TRY(db::maintenance::schema_version(c));
  if (version <= 0) return refused("errors.backupNotDatabase");
  if (version > db::kSchemaVersion) return AppError::validation("errors.backupNewer");

  // The five tables must be real tables: a view or anything else standing in
  // for one is not a database of this program.
  if (QX_TRY(db::maintenance::count_core_tables(c)) != 5) return refused("errors.backupNotDatabase");

  // Only the schema this program's scripts make for that version: anything
  // else in the file would become part of the shop's database.
  const auto differences = QX_TRY(db::schema_differences(c, static_cast<int>(version)));
  if (!differences.empty()) {
    QX_CHECK(closing::still_open());
    log::warn(kBackupLog, path + " is not a backup of this program: " + differences.front());
    return AppError::validation("errors.backupNotDatabase");
  }

  const auto f = QX_TRY(db::maintenance::read_backup_figures(c));
  QX_CHECK(closing::still_open());
  BackupPreview p;
  p.schemaVersion = version;
  p.invoices = f.invoices;
  p.deletedInvoices = f.deleted_invoices;
  p.firstDate = f.first_date;
  p.lastDate = f.last_date;
  p.lastInvoiceAt = f.last_invoice_at;
  p.totalSalesPaisa = f.total_sales_paisa;
  p.path = path;
  p.shopName = f.shop_name;
  p.industry = f.industry;
  p.customers = f.customers;
  p.products = f.products;
  p.users = f.users;
  return p;
}

Result<BackupPreview> inspect_backup(const ReadSource& source, const fs::path& data_dir) {
  auto candidate = QX_TRY(CandidateReader::open(source, data_dir));
  return inspect_backup(candidate);
}

Status drop_rebuilt_objects(const fs::path& file) {
  auto conn = QX_TRY(db::Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  QX_CHECK(db::maintenance::distrust_schema(conn));
  QX_CHECK(db::drop_rebuilt_objects(conn));
  // A pending file move belongs to the machine and the moment that recorded
  // it; from a backup it would only ever name files to move at the next start.
  return transfers::forget_pending_export(conn);
}

Status save_backup_settings(db::Connection& conn, const UserPublic& admin, bool auto_backup_enabled,
                            const std::string& folder, std::string_view at) {
  const db::backup_settings::BackupSettingsRow before = QX_TRY(db::backup_settings::read_backup_settings(conn));
  const db::backup_settings::BackupSettingsRow after{auto_backup_enabled, folder};
  QX_CHECK(db::backup_settings::write_backup_settings(conn, after, at, admin.id));
  wire::json b = wire::json::object(), a = wire::json::object();
  b["autoBackupEnabled"] = before.auto_backup_enabled;
  b["backupFolder"] = before.backup_folder;
  a["autoBackupEnabled"] = after.auto_backup_enabled;
  a["backupFolder"] = after.backup_folder;
  return audit::append_audit_row(
      conn, audit::AuditRow{std::string(at), admin.id, "settings_change", "settings", "backup", b, a, std::nullopt});
}

Status record_restore_request(db::Connection& conn, const UserPublic& admin, const std::string& source,
                              const std::string& safety_backup, std::string_view requested_at) {
  wire::json after = wire::json::object();
  after["safetyBackup"] = safety_backup;
  after["source"] = source;
  return audit::append_audit_row(conn, audit::AuditRow{std::string(requested_at), admin.id, "restore_requested",
                                                       "system", std::nullopt, std::nullopt, after, std::nullopt});
}

}  // namespace qalix::services::backup
