// Process-wide cells that the window shell fills once at set-up and that
// commands read later: the print action of the main window and the log
// directory. The loopback bridge fills only the log directory.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/error.h"

namespace qalix::app {

// Asks the main window's web view to print (the system print dialog) and
// returns once the request is made. Fails with "main window not found" when
// there is no window. Callable from any thread.
using PrintAction = std::function<Status()>;

// Stores the print action. Set at most once: false, and nothing changes,
// when one is already stored.
bool set_print_main_window(PrintAction action);
// The stored print action; null when none was stored (no window).
const PrintAction* print_main_window();

// Stores the application log directory, at most once (false otherwise).
bool set_log_dir(std::filesystem::path dir);
// The stored log directory; none when the platform gave none.
std::optional<std::filesystem::path> log_dir();

}  // namespace qalix::app
