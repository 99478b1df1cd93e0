// Backup files: their names and stamps, the verified copy writer, listing,
// pruning, and the inspection of a file offered for restore.
//
// A backup is a self-contained SQLite file (journal mode "delete") that has
// answered "ok" to "PRAGMA integrity_check" before it got its final name. Its
// date is the stamp in its name, never the file's own times.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/tz.h>

#include "core/error.h"
#include "core/export_target.h"
#include "core/read_source.h"
#include "core/scratch.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::services::backup {

namespace fs = std::filesystem;

// A local date-time of the shop's zone, to the minute (stamps) or below.
using LocalTime = date::local_time<std::chrono::milliseconds>;

enum class BackupKind { auto_, safety, other };
QX_ENUM(BackupKind, "src/services/backup", auto_, safety, other)

// One file of a backups folder.
struct BackupInfo {
  std::string fileName;
  std::string path;
  std::int64_t sizeBytes = 0;
  BackupKind kind = BackupKind::other;
  std::optional<std::string> takenAt;  // "YYYY-MM-DD HH:MM", none for kind other
  bool operator==(const BackupInfo&) const = default;
};
QX_RECORD(BackupInfo, "src/services/backup", fileName, path, sizeBytes, kind, takenAt)

// The summary of a backup file shown before a restore.
struct BackupPreview {
  std::string path;
  std::string shopName;
  std::string industry;
  std::int64_t schemaVersion = 0;
  std::int64_t invoices = 0;
  std::int64_t deletedInvoices = 0;
  std::int64_t customers = 0;
  std::int64_t products = 0;
  std::int64_t users = 0;
  std::optional<std::string> firstDate;
  std::optional<std::string> lastDate;
  std::optional<std::string> lastInvoiceAt;
  std::int64_t totalSalesPaisa = 0;
  bool operator==(const BackupPreview&) const = default;
};
QX_RECORD(BackupPreview, "src/services/backup", path, shopName, industry, schemaVersion, invoices, deletedInvoices,
          customers, products, users, firstDate, lastDate, lastInvoiceAt, totalSalesPaisa)

inline constexpr int kKeepNewest = 5;
inline constexpr int kKeepDays = 30;
inline constexpr int kKeepMonths = 12;
inline constexpr int kKeepSafety = 10;

// Creates (with parents) and returns <data_dir>/backups; io error on failure.
Result<fs::path> ensure_backups_dir(const fs::path& data_dir);

// The zone named by a shop's `timezone` setting; UTC for a name the time-zone
// database does not know.
const date::time_zone* zone_or_utc(const std::string& name);

// The shop's time zone. Takes and releases the database lock itself: the
// caller must not hold it.
Result<const date::time_zone*> shop_time_zone(AppState& state);

// `t` shown in `zone`.
LocalTime to_local(TimePoint t, const date::time_zone* zone);

// "%Y-%m-%d-%H%M" of `t` in `zone` (15 characters).
std::string format_backup_stamp(TimePoint t, const date::time_zone* zone);

// The stamp of a name "<prefix><stamp>[anything].db", or none.
std::optional<LocalTime> parse_backup_name(const std::string& name, const std::string& prefix);

// Kind and stamp of a file name, as the listing reports them.
BackupKind backup_kind_of(const std::string& name);

// The entries of `folder` ending ".db", in descending byte order of their
// names (the newest "zuq-" backup first). An empty list when `folder` is not
// a folder; io error when it cannot be read.
Result<std::vector<BackupInfo>> list_backup_files(const fs::path& folder);

// <folder>/<stem>.db, or the first of <stem>-2.db, <stem>-3.db, … that does
// not exist.
fs::path unique_backup_path(const fs::path& folder, const std::string& stem);

// Removes `path` and its -wal, -shm and -journal companions, ignoring
// failures.
void remove_db_side_files(const fs::path& path);

// Copies the main database of `src` (an open handle the caller alone uses)
// into `dest` through "<dest>.tmp": online backup, journal mode "delete",
// integrity check, then rename. The temporary name is cleared first and the
// file made anew there (HeldFile::claim), so nothing under it (a link, a hard
// link, a FIFO) is written or followed. The final name never holds a partial
// or unchecked copy. Errors: database faults, io on rename,
// validation "errors.backupCorrupt" when the copy fails its check.
Status write_backup_file(sqlite3* src, const fs::path& dest);

// Deletes the "zuq-" and "safety-" backups of `folder` that no retention rule
// keeps (5 newest, newest of each of the 30 newest days and 12 newest months,
// 10 newest safety copies) and, first, the unfinished copies (see
// remove_unfinished_backups). A file equal to one of `protect` is never
// deleted. Failed deletions are ignored; the only error is the listing's.
// Newest means by stamp and, within one minute, by when the file was written.
Status prune_backups(const fs::path& folder, const std::vector<fs::path>& protect = {});

// Deletes the unfinished copies ("zuq-….db.tmp", "safety-….db.tmp" and their
// -journal, -wal and -shm companions) that a backup killed while writing left
// in `folder` (the next backup has another name, so they would stay for
// ever), with anything else under those names (a link itself, an empty
// folder) that no live writer holds. Failed deletions are logged only.
void remove_unfinished_backups(const fs::path& folder);

// Writes "zuq-<stamp>.db" into the backups folder and prunes, keeping the new
// file whatever its stamp. The caller holds the database lock for the call.
Result<fs::path> write_local_backup(db::Connection& conn, const fs::path& data_dir, TimePoint t,
                                    const date::time_zone* zone);

// "zuq-<slug>-<stamp>.db" (or "zuq-<stamp>.db"; "-2", "-3", … when taken)
// in `folder`, which must still be an existing folder ("errors.backupFolder")
// and pass ExportTarget::open ("errors.exportFailed"). The copy is written and
// checked in a private folder of this program first (ExportTarget::scratch,
// under the data folder), then copied into the
// opened folder under a temporary name and given its name only when whole.
// Never prunes. The caller holds the database lock.
Result<fs::path> write_backup_to_folder(db::Connection& conn, const ExportTarget& folder,
                                        const std::string& shop_name, TimePoint t, const date::time_zone* zone);

// The shop name as a file-name part: each character other than an ASCII
// letter or digit becomes "-", then leading and trailing "-" are cut.
std::string shop_slug(const std::string& shop_name);

// The rule of a file offered for restore: a path that is not absolute,
// holds a NUL, names no regular file or names an unfinished file of this
// program is "errors.backupNotFound". No size limit: a shop's database may be
// large, and a sparse file is refused on its own.
inline constexpr ReadRule kBackupSource{"errors.backupNotFound", "errors.backupNotDatabase"};

// A file offered for restore, read once: the file is opened once, without
// waiting, and checked on that open (ReadSource::open); a file (or log) whose
// holes reach 1 MiB (a sparse file) is refused before anything is copied
// ("errors.backupNotDatabase"); then the open file is copied, never longer
// than it was when checked, into a private folder of the program's own
// (core/scratch.h), and only that copy is read from then on. What is
// checked, described and staged is therefore one file, whatever happens to
// the name meanwhile, and nothing is made beside the file. A file whose
// newest pages still sit in its "-wal" companion (a live database copied
// together with its log) is copied with its log, itself opened once the same
// way, and read with it. The copy goes with the reader.
class CandidateReader {
 public:
  // The rule's refusal ("errors.backupNotFound") when the file cannot be
  // opened as a regular file; "errors.backupNotDatabase" for a sparse file;
  // io error (disk full) when the private copy cannot be made;
  // "errors.backupNotDatabase" when SQLite cannot open the copy.
  static Result<CandidateReader> open(const ReadSource& source, const fs::path& data_dir);

  CandidateReader(CandidateReader&& other) noexcept;
  CandidateReader& operator=(CandidateReader&&) = delete;
  CandidateReader(const CandidateReader&) = delete;
  // Closes the connection, then removes the private copy.
  ~CandidateReader();

  // A read-only, untrusted connection on the private copy.
  db::Connection& conn() { return conn_; }
  // The path as the person gave it, to name the file in the preview and the
  // log; only for the holders of the name (see ReadSourceNameKey).
  const std::string& source_text(ReadSourceNameKey) const { return text_; }

 private:
  CandidateReader(db::Connection conn, ScratchFolder scratch, std::string text)
      : conn_(std::move(conn)), scratch_(std::move(scratch)), text_(std::move(text)) {}
  db::Connection conn_;
  ScratchFolder scratch_;
  std::string text_;
};

// Decides whether the file `candidate` read is a usable backup of this
// program and summarises it. Refusals: "errors.backupNotDatabase" (among
// them a schema other than the one this program's scripts make for the
// file's version: see db/schema_shape.h), "errors.backupCorrupt",
// "errors.backupNewer".
Result<BackupPreview> inspect_backup(CandidateReader& candidate);

// Reads the file of `source` (made with kBackupSource) once into a private
// copy under `data_dir` (CandidateReader) and inspects that copy. Refusals
// as above, and those of CandidateReader::open.
Result<BackupPreview> inspect_backup(const ReadSource& source, const fs::path& data_dir);

// Drops the speed objects and statistics tables of `file`, a staged restore
// that passed inspection, before it goes live: opening it makes them again,
// so nothing the file brought under their names ever runs. Drops its record
// of a pending branch-transfer file move too (forget_pending_export), so no
// row a backup carries ever moves a file.
Status drop_rebuilt_objects(const fs::path& file);

// Stores the automatic backup switch and the second folder (`folder`
// trimmed, empty or an existing folder, already checked) with the audit
// entry of the change. Inside the caller's write transaction.
Status save_backup_settings(db::Connection& conn, const UserPublic& admin, bool auto_backup_enabled,
                            const std::string& folder, std::string_view at);

// The "restore_requested" entry of a restore staged from `source`, with the
// safety backup taken before it. Inside the caller's write transaction.
Status record_restore_request(db::Connection& conn, const UserPublic& admin, const std::string& source,
                              const std::string& safety_backup, std::string_view requested_at);

}  // namespace qalix::services::backup
