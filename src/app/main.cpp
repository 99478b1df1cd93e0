/*
 * Chooses from the arguments whether to print a text, serve or open the window, and returns the
 * chosen path's result as the exit status. The arguments are scanned twice, so the printing
 * options win wherever they stand: `--serve --help` prints the usage and starts no server.
 */
#include <cstdio>
#include <cstring>

#include "app/entry.h"
#include "core/state.h"

namespace {

constexpr const char* kUsage =
    "Usage: qalix [--automation]\n"
    "       qalix --serve [--port N]\n"
    "       qalix --version | --help\n"
    "\n"
    "Without options Qalix opens its window.\n"
    "  --automation  let a WebDriver session drive the window\n"
    "  --serve       serve the front end and the commands on 127.0.0.1 instead of a window;\n"
    "                prints the address to open, stops on SIGINT or SIGTERM\n"
    "  --port N      the port to serve on (0, the default, takes a free one)\n"
    "  --version     print the version and stop\n"
    "  --help        print this text and stop\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything else starts: no display, no data folder.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Qalix %s\n", qalix::app_version());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // Options not matched here do not stop the program; argv goes on whole to the chosen run
  // function.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--serve") == 0) return qalix::app::run_serve(argc, argv);
  return qalix::app::run_desktop(argc, argv);
}
