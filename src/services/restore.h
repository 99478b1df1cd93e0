// Restores: staging a chosen backup for the next start, and applying it at
// start-up before the database is opened.
//
// Files in the data directory: "pending-restore.db" (the staged copy),
// "pending-restore.json" (its marker), "pending-restore.invalid.db" (a staged
// copy refused at start-up). While a restore is applied the live database
// and its companions are set aside as "zuq.db.pre-restore" (+ "-wal", "-shm",
// "-journal") and put back if anything fails, so the swap never loses a
// committed sale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
// file again and drops its speed objects (a refused file, or one whose
// objects cannot be dropped, becomes pending-restore.invalid.db), sets the live
// database and its companions aside, moves the staged file in, and only then
// deletes what was set aside; any failure puts the originals back and leaves
// the staged files for the next start (Io error). Also finishes or undoes a
// swap that a crash interrupted. None when nothing was applied.
Result<std::optional<AppliedRestore>> apply_staged_restore(const fs::path& data_dir);

// Logs and appends the "restore_db" audit entry of an applied restore, with
// the marker's values or, without a marker, nulls. Never fails: its own
// failure is logged. Takes the database lock itself.
void record_restore_in_audit(AppState& state, const AppliedRestore& applied);

// Test seam: the rename used while applying a restore.
using RenameFn = std::function<std::error_code(const fs::path& from, const fs::path& to)>;
void set_restore_rename_for_testing(RenameFn fn);  // empty restores the real rename

}  // namespace qalix::services::backup
