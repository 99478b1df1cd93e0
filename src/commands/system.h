// The system command group: the application status the front end reads at
// start and after every sign-in or sign-out, and the admin's confirmation of
// a system clock that moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/settings_regional.h"
#include "services/clock_guard.h"
#include "services/industries.h"

namespace qalix::commands::system {

struct AppStatus {
  bool setupComplete = false;
  std::string shopName;
  std::string branchName;
  std::string industry;  // "" before setup
  std::optional<services::PosLayout> layout;
  std::optional<services::StartScreen> startScreen;
  std::vector<std::string> modules;
  std::vector<std::string> productFields;
  std::vector<std::string> customerFields;
  std::int64_t idleLockMinutes = 0;
  std::vector<UserPublic> users;
  services::ClockStatus clock;
  std::optional<UserPublic> session;
  std::optional<Permissions> permissions;
  std::int64_t fontScalePct = 100;
  std::string appVersion;
  db::RegionalSettings region;
  bool operator==(const AppStatus&) const = default;
};
QX_RECORD(AppStatus, "src/commands/system", setupComplete, shopName, branchName, industry, layout, startScreen,
          modules, productFields, customerFields, idleLockMinutes, users, clock, session, permissions, fontScalePct,
          appVersion, region)

// The state of the installation and the counter. Needs no session; a live
// session moves forward, an idle one is ended (and shows as nobody). Writes
// nothing; the clock mark does not move.
Result<AppStatus> app_status(AppState& state);

// An admin's PIN or password accepts the present clock: the mark becomes now
// and a "clock_confirm" entry is written. A refused credential keeps the
// check's own writes (committed) and answers "invalid_pin" /
// "account_locked"; a right secret of a non-admin answers "forbidden" (the
// check's reset of that user's count is kept).
Result<services::ClockStatus> confirm_clock(AppState& state, std::int64_t admin_user_id, const std::string& secret);

}  // namespace qalix::commands::system
