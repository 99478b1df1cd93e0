// The one door from the front end into the back end.
//
// The window shell (and the loopback bridge) hand every invocation to
// route_command: the name is matched exactly against the command list and
// the handler starts as a task on the command worker threads; the call
// returns at once. The task decodes the arguments (a missing or malformed
// one refuses the call with plain text before any of the command's work),
// runs the handler, and answers through the responder exactly once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/registry/command.h"
#include "core/shown_user.h"

namespace qalix::commands::registry {

// Receives the answer of one invocation. Called exactly once, on a worker
// thread; it must not block for long.
using Responder = std::function<void(Outcome)>;

// The plain text of a refusal for a name that is not routed:
// "Command {} not found".
std::string not_found_text(std::string_view name);

// Runs one invocation on the calling thread: reads `args_json` (the
// argument object as JSON text; empty text is an empty object), decodes the
// arguments, runs the handler with `shown` as the call's claim
// (ShownUserScope) and encodes its answer. Never throws: an exception
// escaping a handler is logged and answered as "internal".
Outcome run_invocation(AppState& state, const CommandEntry& entry, std::string_view args_json,
                       ShownUser shown = {});

// An exact-name table over a list of command entries: the program's own
// list, or a list a test makes. `entries` must outlive the table.
class CommandTable {
 public:
  explicit CommandTable(const std::vector<CommandEntry>& entries);

  // The entry of that name (byte for byte), or null.
  const CommandEntry* find(std::string_view name) const;

  // Starts the command as a task on the worker threads and returns true;
  // the task calls `respond` once. False when the name is not in the table:
  // nothing was started and `respond` is never called (the caller answers
  // with not_found_text). `state` must outlive the task. `shown` is the
  // user the calling page shows (none from a caller that names nobody).
  bool route(AppState& state, std::string_view name, std::string args_json, Responder respond,
             ShownUser shown = {}) const;

 private:
  std::unordered_map<std::string_view, const CommandEntry*> by_name_;
};

// route() over the program's command list.
bool route_command(AppState& state, std::string_view name, std::string args_json, Responder respond,
                   ShownUser shown = {});

// Waits for the running tasks to end and stops the worker threads; while it
// waits the program is closing (core/closing.h), so a task that only reads
// for its caller gives up at its next step. Called once at exit, before the
// application state goes; nothing may be routed afterwards.
void stop_command_pool();

}  // namespace qalix::commands::registry
