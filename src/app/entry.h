// The two ways the program runs: the desktop window, or the loopback bridge
// that serves the same front end and commands over HTTP (--serve).
#pragma once

namespace qalix::app {

int run_desktop(int argc, char** argv);
int run_serve(int argc, char** argv);

}  // namespace qalix::app
