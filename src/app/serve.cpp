// qalix --serve [--port N]: the same start-up as the desktop program, then
// the front end and the commands over HTTP on 127.0.0.1 instead of a window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/background.h"
#include "app/entry.h"
#include "app/run_common.h"
#include "commands/registry/router.h"
#include "core/log.h"
#include "shell/bridge.h"

namespace qalix::app {

int run_serve(int argc, char** argv) {
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) {
      char* end = nullptr;
      if (i + 1 >= argc || (port = std::strtol(argv[i + 1], &end, 10), *end != '\0') || port < 0 || port > 65535) {
        std::fputs("error while running Qalix: --port needs a number from 0 to 65535\n", stderr);
        return 2;
      }
      ++i;
    }
  }

  auto state = open_or_exit();
  auto bridge = shell::Bridge::listen(*state, static_cast<std::uint16_t>(port));
  if (!bridge) {
    log::error("zuq_lib", "cannot start the bridge: " + bridge.error().text());
    return 1;
  }
  // The background threads (scheduled backups, the lead sender) start here,
  // right after start-up, as in the window.
  auto threads = start_background_threads(*state);

  // The one line a caller reads to find the bridge; the token is never logged.
  std::printf("%s\n", (*bridge)->url().c_str());
  std::fflush(stdout);

  (*bridge)->run();  // until SIGINT or SIGTERM

  // Let running commands end: their answers go to the bridge's connections,
  // so the bridge outlives them.
  commands::registry::stop_command_pool();
  bridge->reset();
  // The exit handler runs here, on the main thread, with the state still
  // alive: the background threads are stopped first, then the automatic
  // backup with the reason "app close".
  threads.reset();
  run_exit_handler(*state);
  log::info("zuq_lib", "Qalix closed");
  return 0;
}

}  // namespace qalix::app
