// The setup command group: the industry catalogue the setup wizard shows and
// the one command that turns an empty database into a working shop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/registration.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/lenient_record.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_profile.h"
#include "db/repo/settings_regional.h"
#include "services/industries.h"
#include "services/industry_apply.h"
#include "services/modules.h"

namespace qalix::commands::setup {

/// The invoice choices of the setup wizard.
struct SetupInvoiceInput {
  db::settings::PageSize pageSize = db::settings::PageSize::a5;
  std::string invoicePrefix;
  bool gstEnabled = false;
  Counted<counts::BasisPoints> gstRateBp = 0;
  db::settings::GstMode gstMode = db::settings::GstMode::inclusive;
  bool serviceChargesEnabled = false;
  bool creditAllowed = false;
  bool sellZeroStock = false;
  bool operator==(const SetupInvoiceInput&) const = default;
};
QX_RECORD(SetupInvoiceInput, "src/commands/setup", pageSize, invoicePrefix, gstEnabled, gstRateBp, gstMode,
          serviceChargesEnabled, creditAllowed, sellZeroStock)

/// Everything the setup wizard collected.
struct SetupInput {
  db::settings::ShopProfile shop;
  std::optional<std::string> logoDataUrl;
  std::string industry;
  std::vector<std::string> modules;
  std::string adminName;
  std::string adminUsername;
  AuthKind adminAuthKind = AuthKind::pin;
  std::string adminSecret;
  SetupInvoiceInput invoice;
  bool startingData = false;
  db::settings::RegionalSettings region;
  std::vector<std::string> paymentMethods;
  commands::registration::LeadInput lead;
};
QX_RECORD(SetupInput, "src/commands/setup", shop, logoDataUrl, industry, modules, adminName, adminUsername,
          adminAuthKind, adminSecret, invoice, startingData, region, paymentMethods, lead)
QX_LENIENT_RECORD(SetupInput, R"({"logoDataUrl": null,
  "lead": {"heardFrom": "", "teamSize": "", "systemLanguage": "", "screen": ""}})")

/// What setup made: the admin, the recovery code (shown once) and what the
/// starting data added.
struct SetupResult {
  std::int64_t adminUserId = 0;
  std::string recoveryCode;
  services::industries::DefaultsAdded defaultsAdded;
};
QX_RECORD(SetupResult, "src/commands/setup", adminUserId, recoveryCode, defaultsAdded)

/// One card in the setup grid and in Settings → Business profile.
struct IndustryCard {
  std::string id;
  std::int64_t version = 0;
  std::string group;
  std::string icon;
  services::industries::PosLayout layout = services::industries::PosLayout::retail;
  services::industries::StartScreen startScreen = services::industries::StartScreen::pos;
  db::settings::PageSize pageSize = db::settings::PageSize::a5;
  /// On by default (requirements included).
  std::vector<services::modules::Module> modules;
  std::vector<std::string> categoryNames;
  std::vector<std::string> serviceNames;
  std::vector<std::string> packageNames;
  std::vector<std::string> freeServices;
  std::vector<std::string> productFields;
  std::vector<std::string> customerFields;
};
QX_RECORD(IndustryCard, "src/commands/setup", id, version, group, icon, layout, startScreen, pageSize, modules,
          categoryNames, serviceNames, packageNames, freeServices, productFields, customerFields)

/// A module's rules, so the screens can follow requirements without their own copy.
struct ModuleInfo {
  services::modules::Module id = services::modules::Module::vehicles;
  std::vector<services::modules::Module> requires_;  // JSON key "requires" (a C++ keyword)
  bool operator==(const ModuleInfo&) const = default;
};
inline constexpr std::string_view qx_custom_name(const ModuleInfo*) { return "ModuleInfo"; }
void qx_encode(wire::json& out, const ModuleInfo& v);
bool qx_decode(const wire::json& in, ModuleInfo& out, std::string& err, const std::string& path);
void qx_describe(wire::TypeCollection& types, const ModuleInfo*);

struct IndustryCatalog {
  std::vector<IndustryCard> industries;
  std::vector<ModuleInfo> modules;
};
QX_RECORD(IndustryCatalog, "src/commands/setup", industries, modules)

// The built-in trades as cards and the module requirement rules. No session,
// no database.
Result<IndustryCatalog> industry_catalog(AppState& state);

// Turns the empty database into a working shop in one transaction; answers
// "already_set_up" once any user exists or setup has completed.
Result<SetupResult> complete_setup(AppState& state, SetupInput input);

}  // namespace qalix::commands::setup
