// The command interface as the front end is built for it: every command in
// registration order with its argument keys and types and its result type,
// in TypeScript notation. Declared handlers are checked against it (tests),
// and the bindings give the page a method for every command from it, built
// or not, so the front end compiles against the whole interface.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::registry {

struct InterfaceCommand {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> args;  // camel-case key, TypeScript type
  std::string_view result;                                          // TypeScript type
};

// All 187 commands, in registration order.
const std::vector<InterfaceCommand>& interface_commands();

// Enters into `types` the declared interface records that no built command
// reaches yet, so the page can name them before their commands exist.
void describe_declared_types(wire::TypeCollection& types);

}  // namespace qalix::commands::registry
