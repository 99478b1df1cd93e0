// The shop's business profile: its industry, the module switches and the
// catalogue counts as the profile screen shows them, switching one module,
// moving the shop to another industry (and previewing that move), and the
// shop's own particulars (texts, logo, idle-lock minutes). The writes run
// inside the caller's transaction without the write gate (the shop's shape,
// not business records), each with its audit entry, and answer the view
// read back. The records are the profile commands' own (their module tag
// names them); they live here because the service fills them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/image.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/catalog.h"
#include "db/repo/settings_profile.h"
#include "services/industries.h"
#include "services/industry_apply.h"
#include "services/modules.h"

namespace qalix::services::business_profile {

// One business module as the screens see it.
struct ModuleState {
  modules::Module id = modules::Module::vehicles;
  bool enabled = false;
  std::vector<modules::Module> requires_;  // JSON key "requires" (a C++ keyword)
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
  std::string from;                              // stored industry now; empty before setup
  std::string to;                                // the profile previewed
  std::vector<modules::Module> modules;          // its default modules, requirements included
  std::vector<modules::Module> modulesAdded;     // of those, the ones off now
  std::vector<modules::Module> modulesRemoved;   // on now and not among them
  industries::DefaultsAdded defaultsToAdd;       // what an apply with starting data would add now
  bool operator==(const IndustryChangePreview&) const = default;
};
QX_RECORD(IndustryChangePreview, "src/commands/profile", from, to, modules, modulesAdded, modulesRemoved,
          defaultsToAdd)

// The shop profile as both profile commands answer it: the texts, the logo as
// a data URL (null without one) and the idle-lock minutes.
struct ShopProfileView {
  db::settings::ShopProfile profile;
  std::optional<std::string> logoDataUrl;
  std::int64_t idleLockMinutes = 0;
  bool operator==(const ShopProfileView&) const = default;
};
QX_RECORD(ShopProfileView, "src/commands/admin", profile, logoDataUrl, idleLockMinutes)

// The stored industry, the module switches and the catalogue counts. The
// caller holds the database lock.
Result<BusinessProfileView> build_business_profile_view(db::Connection& conn);

// Switches one module (with what it requires, or what requires it); a switch
// that changes something has its "module_on"/"module_off" entry. Answers the
// view.
Result<BusinessProfileView> set_module(db::Connection& conn, const UserPublic& user, modules::Module module,
                                       bool enabled, std::string_view at);

// What the move to `profile` would do: its default modules against today's,
// and the starting records it would add, counted by running the real step.
// The caller rolls the transaction back.
Result<IndustryChangePreview> preview_industry_change(db::Connection& conn,
                                                      const industries::IndustryProfile& profile);

// Moves the shop to `profile` with `modules` (requirements already added),
// the reminder rules and, when `add_defaults`, the missing starting records,
// with the "industry_change" entry. Answers the view.
Result<BusinessProfileView> apply_industry_change(db::Connection& conn, const UserPublic& user,
                                                  const industries::IndustryProfile& profile,
                                                  const std::set<modules::Module>& modules, bool add_defaults,
                                                  std::string_view at);

// The stored texts, logo (a data URL when both the bytes and the media type
// are stored, else null) and idle-lock minutes. The caller holds the lock.
Result<ShopProfileView> read_shop_profile_view(db::Connection& conn);

// The view as compact JSON text, keys in the record's order.
std::string serialize_shop_profile_view(const ShopProfileView& view);

// What becomes of the shop's logo on a save.
struct LogoEdit {
  bool keep = true;               // the stored logo stays as it is
  const std::optional<Image>* logo = nullptr;  // otherwise the new one, or none to remove it
  std::string_view note;          // "kept", "removed" or "changed", for the audit entry
};

// Stores the shop's texts (already checked), idle-lock minutes (already
// checked) and logo, with one "settings_change" entry on "settings"
// "shop_profile" (the logo bytes stay out of it), and answers the view.
Result<ShopProfileView> save_shop_profile(db::Connection& conn, const UserPublic& admin,
                                          const db::settings::ShopProfile& profile, std::int64_t idle_lock_minutes,
                                          LogoEdit logo, std::string_view at);

}  // namespace qalix::services::business_profile
