// Directory resolution and the start-up routine.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/state.h"

namespace qalix::app {

// The application's identifier: names its data folder.
inline constexpr const char* kAppIdentifier = "com.qalix.pos";
inline constexpr const char* kDatabaseFile = "zuq.db";

struct Dirs {
  std::filesystem::path data;  // holds zuq.db, backups, staged restores
  std::filesystem::path logs;  // holds Qalix.log
};

// $XDG_DATA_HOME/<identifier> (else ~/.local/share/<identifier>), logs in its
// "logs" folder. None when neither XDG_DATA_HOME nor HOME is set.
std::optional<Dirs> resolve_dirs();

// Creates the data directory, opens or creates zuq.db with its pragmas,
// migrates it, checks it and builds the application state. On failure
// nothing is deleted; the caller reports "cannot open database: …".
// `clock` becomes the state's clock and is read for every start-up stamp
// (tests pass their own).
Result<std::unique_ptr<AppState>> start_up(const std::filesystem::path& data_dir, const std::string& version,
                                           std::function<TimePoint()> clock = system_now);

// Creates shop_id, device_id and receipt_secret once each.
Status ensure_identity_keys(db::Connection& conn);

// The set-up step's failure text for the blocking message.
std::string open_failure_message(const std::filesystem::path& db_path);

}  // namespace qalix::app
