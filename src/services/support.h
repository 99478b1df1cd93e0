// The support folder: copies of the program's log files and an info.json
// describing the installation, for sending to support. The shop database is
// never copied.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/export_target.h"
#include "core/state.h"

namespace qalix::services::support {

// Makes <folder>/zuq-support-<stamp>: copies every regular file of `log_dir`
// (when given and a folder), gathers the database facts under one hold of the
// database lock and writes info.json, all in a new folder under a temporary
// name inside the opened `folder`, which then takes the name (a folder already
// there under it, from the same minute, is replaced whole). On any failure
// nothing stays under the name. `folder` must still be an existing folder
// ("errors.backupFolder") and pass ExportTarget::open ("errors.exportFailed").
// The caller must not hold the database lock. Returns the support folder's
// path.
Result<std::filesystem::path> write_support_folder(AppState& state, const ExportTarget& folder,
                                                   const std::optional<std::filesystem::path>& log_dir,
                                                   TimePoint now);

// A support folder being written is recorded in the data folder as
// "pending-support-<ULID>.json" ({"folder": the chosen folder}), the ULID
// being that of the folder's temporary name, until it has its name or is
// removed; the record is held by its write (core/held_file.h).
inline constexpr std::string_view kSupportRecordPrefix = "pending-support-";

// At start: for each record no live write holds, opens the folder it names
// as any target is opened, so that what a killed write left there under a
// temporary name is swept (ExportTarget::open), with whatever bears the
// temporary names of the record's ULID, marked or not
// (ExportFolder::remove_temps_of), and removes the record. A link, a FIFO
// or an empty folder under a record's name is removed itself. Best effort.
void remove_unfinished_support_folders(AppState& state);

}  // namespace qalix::services::support
