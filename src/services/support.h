// The support folder: copies of the program's log files and an info.json
// describing the installation, for sending to support. The shop database is
// never copied.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/export_target.h"
#include "core/state.h"

namespace qalix::services::support {

// Makes <folder>/zuq-support-<stamp> (reused when it exists), copies every
// regular file of `log_dir` into it (when given and a folder), gathers the
// database facts under one hold of the database lock and writes info.json.
// `folder` must still be an existing folder ("errors.backupFolder"). The caller
// must not hold the database lock. Returns the support folder's path.
Result<std::filesystem::path> write_support_folder(AppState& state, const ExportTarget& folder,
                                                   const std::optional<std::filesystem::path>& log_dir,
                                                   TimePoint now);

}  // namespace qalix::services::support
