// The front end's typed view of a command list (written by tools/bindgen
// into frontend/src/generated/bindings.ts).
#pragma once

#include <string>
#include <vector>

#include "commands/command.h"

namespace qalix::commands {

// The TypeScript module for `list`: one type per record and enum reached,
// ApiError and the Result envelope, and makeCommandBindings(invoke) with
// one method per command (lower camel case name, positional arguments, the
// camel-case argument object). Empty when two types claim one name; then
// `conflict` (if given) receives that name.
std::string generate_bindings(const std::vector<CommandEntry>& list, std::string* conflict = nullptr);

}  // namespace qalix::commands
