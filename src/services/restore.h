// Restores: staging a chosen backup for the next start, and applying it at
// start-up before the database is opened.
//
// Files in the data directory: "pending-restore.db" (the staged copy),
// "pending-restore.json" (its marker), "pending-restore.invalid.db" (a staged
// copy refused at start-up), and while they are written
// "pending-restore.db.tmp" and "pending-restore.json.tmp". While a restore
// is applied the live database and its companions are set aside as
// "zuq.db.pre-restore" (+ "-wal", "-shm", "-journal") and put back if
// anything fails, so the swap never loses a committed sale. The file moves
// before its companions when it is set aside, and after them when it is put
// back or removed: a set-aside companion is only ever beside its own file,
// and one found without it is removed, never put back over the live one.
// Whatever stands at these names that is no regular file (a link, a FIFO,
// an empty folder) is removed itself, never read, written or followed.
//
// A restore is recorded once: the staged copy carries the marker's text in
// app_meta ("applied_restore") from before it goes live; the start that
// opens it writes the "restore_db" entry and turns the note into
// "recorded_restore" in one transaction, and only then deletes the marker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/read_source.h"
#include "core/state.h"
#include "core/wire.h"
#include "services/backup.h"

namespace qalix::services::backup {

namespace fs = std::filesystem;

inline constexpr const char* kPendingRestore = "pending-restore.db";
inline constexpr const char* kPendingMarker = "pending-restore.json";
inline constexpr const char* kPendingInvalid = "pending-restore.invalid.db";
inline constexpr const char* kSetAside = "zuq.db.pre-restore";
inline constexpr const char* kPendingMarkerTemp = "pending-restore.json.tmp";
inline constexpr const char* kAppliedRestoreKey = "applied_restore";
inline constexpr const char* kRecordedRestoreKey = "recorded_restore";

// Who asked for a restore, of what, and where the safety copy lies.
struct RestoreMarker {
  std::string source;
  std::int64_t requested_by = 0;
  std::string requested_at;
  std::string safety_backup;
  bool operator==(const RestoreMarker&) const = default;
};

// The marker text: the four members in order, two-space indentation, no
// newline after the closing brace.
std::string marker_json(const RestoreMarker& m);

// Reads a marker: an object with the four members (others ignored, none
// twice, right types) or an array of the four values; anything else is none.
std::optional<RestoreMarker> parse_marker(const std::string& text);

// Writes <data_dir>/pending-restore.db from `candidate`, the private copy of
// the chosen file that was inspected and described (so what is staged is what
// was checked, whatever became of the chosen name since), and then its
// marker. When the marker cannot be written the staged copy is removed
// again, so a restore reported as failed never happens at the next start.
Status stage_restore(CandidateReader& candidate, const fs::path& data_dir, const RestoreMarker& marker);

// What the start-up routine learns from apply_staged_restore.
struct AppliedRestore {
  std::optional<RestoreMarker> marker;  // none when the marker was missing or unreadable
};

// Applies a staged restore before zuq.db is opened: inspects the staged
// file again (made a file of its own first when it has other names, rolled
// back when a kill left its journal), drops its speed objects and writes the
// note of its restore into it (a refused file, or one that cannot be changed
// so, becomes pending-restore.invalid.db and its marker goes), sets the live
// database and its companions aside, moves the staged file in, and only then
// deletes what was set aside; any failure puts the originals back and leaves
// the staged files for the next start (Io error). Also finishes or undoes a
// swap that a kill interrupted. The marker stays (record_restore_in_audit
// deletes it). None when nothing was applied.
Result<std::optional<AppliedRestore>> apply_staged_restore(const fs::path& data_dir);

// True when the shop database lies set aside with no live one beside it (a
// restore could neither finish nor put it back): the start must not open,
// and so create, an empty zuq.db in its place.
bool shop_database_set_aside(const fs::path& data_dir);

// Writes the "restore_db" entry of the restore the open database was applied
// from, when its note says the entry is still to be written: with the
// marker's values or, without a readable marker, nulls, and the note turned
// into "recorded_restore" in the same transaction. Then deletes the marker
// whose text is the recorded one, unless a newer restore is staged. Never
// fails: its own failure is logged (and the next start tries again). Takes
// the database lock itself.
void record_restore_in_audit(AppState& state);

// Removes what a killed restore_backup left in the data directory
// ("pending-restore.db.tmp" with its journal files, "pending-restore.json.tmp")
// and the unfinished copies in its backups folder (the safety copy's among
// them), with anything else standing under those names, unless a live
// writer holds it: a link is removed itself, never followed, and a folder
// only when empty. Best effort.
void remove_restore_leftovers(const fs::path& data_dir);

// Test seam: the rename used while applying a restore.
using RenameFn = std::function<std::error_code(const fs::path& from, const fs::path& to)>;
void set_restore_rename_for_testing(RenameFn fn);  // empty restores the real rename

// Test seam: called before each rename ("rename", the file moved) and each
// removal ("remove", the file removed) of a restore's files at start-up (the
// set-aside, the swap, the clean-up, the put-back, the marker); an error it
// returns is that step's failure and the step is not taken. Empty: none.
using RestoreStepFn = std::function<std::error_code(std::string_view what, const fs::path& path)>;
void set_restore_step_for_testing(RestoreStepFn fn);

}  // namespace qalix::services::backup
