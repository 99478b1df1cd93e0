// TEMPORARY until the command router is merged: refuses every command.
#pragma once
#if __has_include("commands/router.h")
#include "commands/router.h"
#else
#include <functional>
#include <string>
#include <string_view>

#include "commands/command.h"
namespace qalix::commands {
using Responder = std::function<void(Outcome)>;
inline std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }
inline bool route_command(AppState&, std::string_view, std::string, Responder) { return false; }
inline void stop_command_pool() {}
}  // namespace qalix::commands
#endif
