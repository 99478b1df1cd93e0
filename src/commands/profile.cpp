/*
 * Serves the shop's modules, industry and profile settings, reading them under the database lock
 * and changing them inside a transaction. Ids are looked up, and a new logo decoded, before that
 * transaction opens. Changes go through in_settings_tx, which unlike in_write_tx is handed no
 * clock reading, while the industry preview goes through in_dry_run_tx. Reading the shop profile
 * needs only a session; the other commands need an admin.
 */
#include "commands/profile.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/image.h"
#include "db/repo/settings_profile.h"
#include "services/industries.h"

namespace qalix::commands::profile {

using services::modules::Module;

Result<BusinessProfileView> business_profile(AppState& state) {
  QX_CHECK(require_admin(state, state.now()));
  auto db = state.db.lock();
  return build_business_profile_view(db.conn());
}

Result<BusinessProfileView> set_module(AppState& state, Module module, bool enabled) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_admin(state, now));
  const std::string at = format_instant(now);
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<BusinessProfileView> {
    return services::business_profile::set_module(conn, user, module, enabled, at);
  });
}

Result<IndustryChangePreview> preview_industry_change(AppState& state, const std::string& industry) {
  const TimePoint now = state.now();
  QX_CHECK(require_admin(state, now));
  // An unknown id ends the command here, so the lambda dereferences the pointer without testing
  // it.
  const auto* profile = QX_TRY(services::industries::find_industry_profile(industry));
  return registry::in_dry_run_tx(state, [&](db::Connection& conn) -> Result<IndustryChangePreview> {
    return services::business_profile::preview_industry_change(conn, *profile);
  });
}

Result<BusinessProfileView> apply_industry_change(AppState& state, IndustryChangeInput input) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_admin(state, now));
  const auto* profile = QX_TRY(services::industries::find_industry_profile(input.industry));
  // Parsing comes first because it can refuse an unknown id. Requirements are then added to the
  // parsed modules, so a choice that left out a required module is completed before the service
  // sees it.
  const auto modules =
      services::industry_apply::add_module_requirements(QX_TRY(services::industries::parse_module_ids(input.modules)));
  const std::string at = format_instant(now);
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<BusinessProfileView> {
    return services::business_profile::apply_industry_change(conn, user, *profile, modules, input.addDefaults, at);
  });
}

// ---- shop profile ----

using commands::admin::ShopProfileInput;
using commands::admin::ShopProfileView;

Result<ShopProfileView> shop_profile(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return read_shop_profile_view(db.conn());
}

Result<ShopProfileView> save_shop_profile(AppState& state, const ShopProfileInput& input) {
  const TimePoint now = state.now();
  const auto admin = QX_TRY(require_admin(state, now));
  const auto profile = QX_TRY(db::settings::validate_shop_profile(input.profile));
  // Both ends are allowed: 1 and 240 pass, 0 and 241 are refused.
  if (input.idleLockMinutes < 1 || input.idleLockMinutes > 240) return AppError::validation("errors.idleLock");
  std::optional<Image> logo;
  if (const std::string* url = input.logo.data_url()) logo = QX_TRY(decode_image_data_url(*url));
  const char* logo_note = input.logo.is_keep() ? "kept" : input.logo.is_remove() ? "removed" : "changed";
  const std::string at = format_instant(now);
  // No write gate: the shop's particulars are not business records, and a
  // wrong clock must not keep the admin from fixing them.
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<ShopProfileView> {
    // &logo points at the optional, not at an image, so it is non-null even when no picture was
    // sent. The keep flag tells the empty cases apart: keeping passes true with "kept", removing
    // passes false with "removed".
    return services::business_profile::save_shop_profile(
        conn, admin, profile, input.idleLockMinutes,
        services::business_profile::LogoEdit{input.logo.is_keep(), &logo, logo_note}, at);
  });
}

}  // namespace qalix::commands::profile
