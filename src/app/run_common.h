// What both ways of running share: logging, directories and start-up.
#pragma once

#include <functional>
#include <memory>

#include "app/startup.h"

namespace qalix::app {

// Resolves the directories, starts logging, stores the log directory (the
// support folder's source) and runs the start-up routine.
// On failure logs "cannot open database: …", calls `show_failure` with the
// blocking message text (the window shell shows a dialog) and exits with
// status 1.
std::unique_ptr<AppState> open_or_exit(const std::function<void(const std::string&)>& show_failure = {});

}  // namespace qalix::app
