// Automatic backups: when one is due (start-up and the backup thread) and
// taking one (also at exit), with its copy into the shop's second folder.
//
// Each function takes and releases the database lock itself, in separate
// holds (settings, time zone, business date, local copy, second-folder copy):
// the caller must not hold it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <date/date.h>
#include <date/tz.h>

#include "core/error.h"
#include "core/state.h"

namespace qalix::services::backup {

inline constexpr std::int64_t kDueAgeSeconds = 7200;

// Takes an automatic backup with the reason "scheduled" when none exists,
// the newest is 7200 s old or more or lies in the future, or none bears the
// current business date. The path written, or none.
Result<std::optional<std::filesystem::path>> run_scheduled_backup(AppState& state, TimePoint now);

// When automatic backups are on: a backup into the backups folder (pruned),
// logged with `reason`, then a copy into the second folder when one is set
// (its failure is only logged). None when automatic backups are off.
Result<std::optional<std::filesystem::path>> run_automatic_backup(AppState& state, const std::string& reason,
                                                                  TimePoint now);

// Whether an automatic backup in `folder` carries the stamp date `date`.
Result<bool> has_backup_on_date(const std::filesystem::path& folder, date::year_month_day date);

// The second-folder copy under its own hold of the database lock.
Result<std::filesystem::path> mirror_backup(AppState& state, const std::string& folder, const std::string& shop_name,
                                            TimePoint now, const date::time_zone* zone);

}  // namespace qalix::services::backup
