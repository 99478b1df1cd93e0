// The front end's typed view of a command list (written by tools/bindgen
// into frontend/src/generated/bindings.ts).
#pragma once

#include <string>
#include <vector>

#include "commands/registry/command.h"
#include "commands/registry/interface.h"

namespace qalix::commands::registry {

// The TypeScript module for `list`: one type per record and enum reached,
// ApiError, and makeCommandBindings(invoke) with one method per command
// (lower camel case name, positional arguments, the camel-case argument
// object) resolving to the command's result. Empty when two types claim one name; then
// `conflict` (if given) receives that name.
std::string generate_bindings(const std::vector<CommandEntry>& list, std::string* conflict = nullptr);

// The same for the program: a method for every command of `interface`, in
// its order, typed from the handler when it is built (`list`) and from the
// interface table otherwise; the declared records no built command reaches
// yet are written too, and a type name nobody has declared yet stands for
// `unknown`. COMMAND_NAMES lists only the built commands.
std::string generate_interface_bindings(const std::vector<CommandEntry>& list,
                                        const std::vector<InterfaceCommand>& interface,
                                        std::string* conflict = nullptr);

}  // namespace qalix::commands::registry
