// The system command group: the application status the front end reads at
// start and after every sign-in or sign-out, and the admin's confirmation of
// a system clock that moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/settings_regional.h"
#include "services/clock_guard.h"
#include "services/industries.h"
#include "services/modules.h"

namespace qalix::commands::system {

// What the page needs before anything else: setup state, the shop, the
// industry's layout and field sets, users for the sign-in screen, the clock,
// the session and the regional settings.
struct AppStatus {
  bool setupComplete = false;
  std::string shopName;
  std::string branchName;
  // The industry profile id (for example "oil_change"); empty text before setup.
  std::string industry;
  std::optional<services::industries::PosLayout> layout;
  std::optional<services::industries::StartScreen> startScreen;
  // The business modules that are switched on.
  std::vector<services::modules::Module> modules;
  // The industry's product field set; with `customerFields`, the industry's field sets (the fields of the
  // modules follow the modules).
  std::vector<std::string> productFields;
  // The industry's customer field set.
  std::vector<std::string> customerFields;
  std::int64_t idleLockMinutes = 0;
  std::vector<UserPublic> users;
  services::clock_guard::ClockStatus clock;
  std::optional<UserPublic> session;
  // The signed-in user's permissions (for an admin: every permission).
  std::optional<Permissions> permissions;
  // The text size for the signed-in user, in percent.
  std::int64_t fontScalePct = 100;
  std::string appVersion;
  // Currency, number and date formats, time zone and the words used for tax and identity numbers.
  db::settings::RegionalSettings region;
  bool operator==(const AppStatus&) const = default;
};
QX_RECORD(AppStatus, "src/commands/system", setupComplete, shopName, branchName, industry, layout, startScreen, modules,
          productFields, customerFields, idleLockMinutes, users, clock, session, permissions, fontScalePct, appVersion,
          region)

// The state of the installation and the counter. Needs no session; a live
// session moves forward, an idle one is ended (and shows as nobody). Writes
// nothing; the clock mark does not move.
Result<AppStatus> app_status(AppState& state);

// An admin's PIN or password accepts the present clock: the mark becomes now
// and a "clock_confirm" entry is written. A refused credential keeps the
// check's own writes (committed) and answers "invalid_pin" /
// "account_locked"; a right secret of a non-admin answers "forbidden" (the
// check's reset of that user's count is kept).
Result<services::clock_guard::ClockStatus> confirm_clock(AppState& state, Counted<counts::Id> admin_user_id,
                                                         const std::string& secret);

}  // namespace qalix::commands::system
