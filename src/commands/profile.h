// The profile command group: the business modules one switch at a time and
// the view of the shop's industry, modules and catalogue counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/admin.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/catalog.h"
#include "services/business_profile.h"
#include "services/industry_apply.h"
#include "services/modules.h"

namespace qalix::commands::profile {

struct IndustryChangeInput {
  std::string industry;
  std::vector<std::string> modules;
  bool addDefaults = false;
  bool operator==(const IndustryChangeInput&) const = default;
};
QX_RECORD(IndustryChangeInput, "src/commands/profile", industry, modules, addDefaults)

using services::business_profile::BusinessProfileView;
using services::business_profile::build_business_profile_view;
using services::business_profile::IndustryChangePreview;
using services::business_profile::ModuleState;
using services::business_profile::read_shop_profile_view;
using services::business_profile::serialize_shop_profile_view;

// The view; admins only.
Result<BusinessProfileView> business_profile(AppState& state);

// Switches one module (with what it requires, or what requires it) and
// audits the change; answers the view. Admins only.
Result<BusinessProfileView> set_module(AppState& state, services::modules::Module module, bool enabled);

// The new industry's default modules against today's, and the starting
// records it would add (counted by running the real step and rolling it
// back). Writes nothing. Admins only; "errors.unknownIndustry" for an id that
// names no built-in profile.
Result<IndustryChangePreview> preview_industry_change(AppState& state, const std::string& industry);

// Moves the shop to the industry (or applies its own again): profile id and
// version, the given modules with their requirements, the reminder rules and,
// when asked, the missing starting records; audits it and answers the view.
// Admins only; "errors.unknownIndustry" / "errors.unknownModule" before any
// write.
Result<BusinessProfileView> apply_industry_change(AppState& state, IndustryChangeInput input);

// ---- shop profile ----

// The view; any signed-in user.
Result<commands::admin::ShopProfileView> shop_profile(AppState& state);

// Trims and checks the texts, checks the idle-lock minutes (1 to 240,
// "errors.idleLock") and a new logo (at most 512 KiB, PNG/JPEG/WebP), then
// writes them in one transaction with one audit entry ("settings_change" on
// "settings" "shop_profile"; the logo bytes stay out of it) and answers the
// view read back. Admins only; nothing is written on a refusal.
Result<commands::admin::ShopProfileView> save_shop_profile(AppState& state,
                                                           const commands::admin::ShopProfileInput& input);

}  // namespace qalix::commands::profile
