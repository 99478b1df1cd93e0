// The program's one ordered list of commands, in registration order. Each
// line names a command, its handler and its arguments (snake case). The
// router's table and the front end's bindings are both made from this list.
#include "commands/command.h"

namespace qalix::commands {

const std::vector<CommandEntry>& command_list() {
  static const std::vector<CommandEntry> list = {
  };
  return list;
}

}  // namespace qalix::commands
