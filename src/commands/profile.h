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

// One business module as the screens see it.
struct ModuleState {
  services::modules::Module id = services::modules::Module::vehicles;
  bool enabled = false;
  std::vector<services::modules::Module> requires_;  // JSON key "requires" (a C++ keyword)
  bool operator==(const ModuleState&) const = default;
};
inline constexpr std::string_view qx_custom_name(const ModuleState*) { return "ModuleState"; }
void qx_encode(wire::json& out, const ModuleState& v);
bool qx_decode(const wire::json& in, ModuleState& out, std::string& err, const std::string& path);
void qx_describe(wire::TypeCollection& types, const ModuleState*);

struct BusinessProfileView {
  std::string industry;
  std::int64_t profileVersion = 0;
  std::int64_t latestVersion = 0;
  std::vector<ModuleState> modules;
  db::catalog::CatalogCounts counts;
};
QX_RECORD(BusinessProfileView, "src/commands/profile", industry, profileVersion, latestVersion, modules, counts)

// What moving the shop to another industry would do, shown before the change.
struct IndustryChangePreview {
  std::string from;                               // stored industry now; empty before setup
  std::string to;                                 // the profile previewed
  std::vector<services::modules::Module> modules;         // its default modules, requirements included
  std::vector<services::modules::Module> modulesAdded;    // of those, the ones off now
  std::vector<services::modules::Module> modulesRemoved;  // on now and not among them
  services::industries::DefaultsAdded defaultsToAdd;      // what an apply with starting data would add now
  bool operator==(const IndustryChangePreview&) const = default;
};
QX_RECORD(IndustryChangePreview, "src/commands/profile", from, to, modules, modulesAdded, modulesRemoved,
          defaultsToAdd)

// The stored industry, the module switches and the catalogue counts. The
// caller holds the database lock.
Result<BusinessProfileView> build_business_profile_view(db::Connection& conn);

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

// The stored texts, logo (a data URL when both the bytes and the media type
// are stored, else null) and idle-lock minutes. The caller holds the lock.
Result<commands::admin::ShopProfileView> read_shop_profile_view(db::Connection& conn);

// The view as compact JSON text, keys in the record's order.
std::string serialize_shop_profile_view(const commands::admin::ShopProfileView& view);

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
