#include "commands/region.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/time.h"
#include "services/shop_settings.h"

namespace qalix::commands::region {

Result<db::settings::RegionalSettings> fetch_regional_settings(AppState& state) {
  auto db = state.db.lock();
  return db::settings::read_regional_settings(db.conn());
}

Result<db::settings::RegionalSettings> regional_settings(AppState& state) { return fetch_regional_settings(state); }

Result<db::settings::RegionalSettings> save_regional_settings(AppState& state,
                                                              const db::settings::RegionalSettings& input) {
  const TimePoint now = state.now();
  const auto admin = QX_TRY(require_admin(state, now));
  const auto settings = QX_TRY(db::settings::validate_regional_settings(input));
  const std::string at = format_instant(now);
  // No write gate: these settings change how the shop looks and numbers, not
  // business records, and a wrong clock must not lock the admin out of them.
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<db::settings::RegionalSettings> {
    return services::shop_settings::save_regional_settings(conn, admin, settings, at);
  });
}

}  // namespace qalix::commands::region
