// The program's one ordered list of commands, in registration order. Each
// line names a command, its handler and its arguments (snake case). The
// router's table and the front end's bindings are both made from this list.
#include "commands/backup.h"
#include "commands/command.h"

namespace qalix::commands {

const std::vector<CommandEntry>& command_list() {
  static const std::vector<CommandEntry> list = {
      QX_COMMAND("list_backups", backup::list_backups),
      QX_COMMAND("save_backup_settings", backup::save_backup_settings, "input"),
      QX_COMMAND("backup_now", backup::backup_now),
      QX_COMMAND("backup_to_folder", backup::backup_to_folder, "folder"),
      QX_COMMAND("restore_preview", backup::restore_preview, "path"),
      QX_COMMAND("restore_backup", backup::restore_backup, "path"),
      QX_COMMAND("export_support_bundle", backup::export_support_bundle, "folder"),
  };
  return list;
}

}  // namespace qalix::commands
