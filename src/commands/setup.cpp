/*
 * Builds the catalogue of trades and modules for the setup wizard and turns the wizard's answers
 * into a working shop. The catalogue comes from built-in profiles and uses neither session nor
 * database. Setup first checks and converts the input into a SetupPlan, then makes the hashes, and
 * only then opens one transaction that carries the plan out. ModuleInfo has its own wire
 * functions, whose key names must stay the same in encoding, decoding and the described type.
 */
#include "commands/setup.h"

#include "commands/registry/write_tx.h"
#include "core/image.h"
#include "core/log.h"
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/catalog.h"
#include "db/repo/lookups.h"
#include "db/repo/settings.h"
#include "db/repo/users.h"
#include "services/audit.h"
#include "services/secrets.h"
#include "services/setup.h"
#include "services/unicode_text.h"

namespace qalix::commands::setup {

using services::modules::Module;
using wire::json;

// Written by hand because the JSON key is "requires", a C++ keyword that cannot name the field.
void qx_encode(json& out, const ModuleInfo& v) {
  out = json::object();
  wire::encode(out["id"], v.id);
  wire::encode(out["requires"], v.requires_);
}

bool qx_decode(const json& in, ModuleInfo& out, std::string& err, const std::string& path) {
  if (!in.is_object() || !in.contains("id") || !in.contains("requires")) {
    // The path is added only when there is one: for a path x the message ends in "ModuleInfo at
    // x", at the top level it stops after the name.
    err = "invalid type: expected struct ModuleInfo" + (path.empty() ? std::string() : " at " + path);
    return false;
  }
  // Decoding stops at the first field that fails, so err tells of that one. The id may already be
  // written to out by then.
  return wire::decode(in["id"], out.id, err, path) && wire::decode(in["requires"], out.requires_, err, path);
}

void qx_describe(wire::TypeCollection& types, const ModuleInfo*) {
  if (!types.begin("ModuleInfo")) return;
  // Describes Module as well and gives the name that the text below refers to.
  const std::string mod = types.describe<Module>();
  types.add({"ModuleInfo", "src/commands/setup",
             "/** A module's rules, so the screens can follow requirements without their own copy. */\n"
             "export type ModuleInfo = {\n  id: " +
                 mod + ";\n  requires: " + mod + "[];\n};"});
}

Result<IndustryCatalog> industry_catalog(AppState&) {
  IndustryCatalog out;
  for (const auto& p : services::industries::industry_profiles()) {
    IndustryCard c;
    c.id = p.id;
    c.version = p.version;
    c.group = p.group;
    c.icon = p.icon;
    c.layout = p.layout;
    c.startScreen = p.start_screen;
    // The profile holds its page size as text, while the card carries the enum.
    c.pageSize = db::settings::parse_page_size(p.page_size);
    for (Module m : services::industry_apply::module_set_from_ids(p.modules)) c.modules.push_back(m);
    for (const auto& x : p.categories) c.categoryNames.push_back(x.name);
    for (const auto& x : p.services) c.serviceNames.push_back(x.name);
    for (const auto& x : p.packages) c.packageNames.push_back(x.name);
    c.freeServices = p.free_services;
    c.productFields = p.product_fields;
    c.customerFields = p.customer_fields;
    out.industries.push_back(std::move(c));
  }
  for (Module m : services::modules::all_modules())
    out.modules.push_back(ModuleInfo{m, services::industry_apply::module_requires(m)});
  return out;
}

Result<SetupResult> complete_setup(AppState& state, SetupInput input) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);

  services::setup::SetupPlan plan;
  plan.shop = QX_TRY(db::settings::validate_shop_profile(input.shop));
  plan.region = QX_TRY(db::settings::validate_regional_settings(input.region));
  // A missing and an empty logo both mean no logo, but one that cannot be decoded stops the setup.
  if (input.logoDataUrl && !input.logoDataUrl->empty()) plan.logo = QX_TRY(decode_image_data_url(*input.logoDataUrl));
  plan.profile = QX_TRY(services::industries::find_industry_profile(input.industry));
  auto modules =
      services::industry_apply::add_module_requirements(QX_TRY(services::industries::parse_module_ids(input.modules)));
  // The invoice switches are applied after the module list and its requirements, so they decide: a
  // list naming credit with creditAllowed false has credit switched off.
  modules = services::industry_apply::toggle_module(modules, Module::gst, input.invoice.gstEnabled);
  plan.modules = services::industry_apply::toggle_module(modules, Module::credit, input.invoice.creditAllowed);
  plan.starting_data = input.startingData;
  plan.payment_methods = input.paymentMethods;
  plan.admin_name = QX_TRY(require_text(input.adminName, 60, "errors.nameRequired"));
  plan.admin_username = QX_TRY(services::secrets::normalize_username(input.adminUsername));
  plan.admin_auth_kind = input.adminAuthKind;
  QX_CHECK(services::secrets::validate_secret(input.adminAuthKind, input.adminSecret));
  plan.invoice_prefix = QX_TRY(db::settings::validate_invoice_prefix(input.invoice.invoicePrefix));
  // The rate is in basis points, so 1800 is 18% and 10000 is 100%. Both ends are allowed, 10001 is
  // refused.
  if (input.invoice.gstRateBp < 0 || input.invoice.gstRateBp > 10000) return AppError::validation("errors.gstRate");
  plan.page_size = input.invoice.pageSize;
  plan.gst_enabled = input.invoice.gstEnabled;
  plan.gst_rate_bp = input.invoice.gstRateBp;
  plan.gst_mode = input.invoice.gstMode;
  plan.service_charges = input.invoice.serviceChargesEnabled;
  plan.credit_allowed = input.invoice.creditAllowed;
  plan.sell_zero_stock = input.invoice.sellZeroStock;
  // Filled by position, so this order must follow the field order of plan.lead.
  plan.lead = {input.lead.heardFrom, input.lead.teamSize, input.lead.systemLanguage, input.lead.screen};

  // Both hashes are slow: made before the database lock is taken.
  plan.secret_hash = QX_TRY(services::secrets::hash_secret(input.adminSecret));
  const std::string recovery_code = services::secrets::generate_recovery_code();
  // The hash is made from the search key of the code, not the code as shown. Whatever checks a
  // typed code must put it through make_search_key first.
  plan.recovery_hash = QX_TRY(services::secrets::hash_secret(make_search_key(recovery_code)));

  const auto done = QX_TRY(registry::in_settings_tx(state, [&](db::Connection& conn) {
    return services::setup::complete_setup(conn, plan, state.version, now, at);
  }));
  // Reached only when the transaction succeeded. The line names the trade and leaves out the
  // secret and the recovery code.
  log::info("zuq_lib::commands::setup", "setup completed as " + plan.profile->id);
  // The plan holds just the hash, so this answer is where the readable recovery code is handed
  // over.
  return SetupResult{done.admin_id, recovery_code, done.added};
}

}  // namespace qalix::commands::setup
