/*
 * Takes the program from launch to an open AppState, or ends the process with status 1. The
 * directories come first because the log and the database are both placed by them; until the log
 * is open, failures can only go to stderr.
 */
#include "app/run_common.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/state.h"

namespace qalix::app {

std::unique_ptr<AppState> open_or_exit(const std::function<void(const std::string&)>& show_failure) {
  auto dirs = resolve_dirs();
  if (!dirs) {
    std::fputs("error while running Qalix: no application data directory\n", stderr);
    std::exit(1);
  }
  std::string err;
  if (!log::init(dirs->logs, true, &err)) {
    std::fprintf(stderr, "error while building Qalix: %s\n", err.c_str());
    std::exit(1);
  }
  auto state = start_up(dirs->data, app_version());
  if (!state) {
    log::error("zuq_lib", "cannot open database: " + state.error().text());
    // The callback is empty by default, and calling an empty std::function throws.
    if (show_failure) show_failure(open_failure_message(dirs->data / kDatabaseFile));
    std::exit(1);
  }
  // The support folder copies the logs from here, in the window and in
  // --serve alike.
  (*state)->shell.set_log_dir(dirs->logs);
  return std::move(state).value();
}

}  // namespace qalix::app
