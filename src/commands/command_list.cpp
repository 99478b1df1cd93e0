// The program's one ordered list of commands, in registration order. Each
// line names a command, its handler and its arguments (snake case). The
// router's table and the front end's bindings are both made from this list.
#include "commands/command.h"

#include "commands/auth.h"
#include "commands/system.h"
#include "commands/users.h"

namespace qalix::commands {

const std::vector<CommandEntry>& command_list() {
  static const std::vector<CommandEntry> list = {
      QX_COMMAND("app_status", system::app_status),
      QX_COMMAND("confirm_clock", system::confirm_clock, "admin_user_id", "secret"),
      QX_COMMAND("login", auth::login, "user_id", "secret"),
      QX_COMMAND("logout", auth::logout, "reason"),
      QX_COMMAND("ping_activity", auth::ping_activity),
      QX_COMMAND("recover_admin", auth::recover_admin, "username", "recovery_code", "new_secret"),
      QX_COMMAND("change_my_secret", auth::change_my_secret, "current", "new_secret"),
      QX_COMMAND("set_font_scale", auth::set_font_scale, "pct"),
      QX_COMMAND("list_users", users::list_users),
      QX_COMMAND("create_user", users::create_user, "input"),
      QX_COMMAND("update_user", users::update_user, "input"),
      QX_COMMAND("reset_user_secret", users::reset_user_secret, "user_id", "auth_kind", "new_secret"),
  };
  return list;
}

}  // namespace qalix::commands
