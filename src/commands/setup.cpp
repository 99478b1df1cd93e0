#include "commands/setup.h"

#include <sys/utsname.h>

#include <cstring>

#include "commands/write_tx.h"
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
#include "services/registration.h"
#include "services/secrets.h"
#include "services/unicode_text.h"

namespace qalix::commands::setup {

using services::modules::Module;
using wire::json;

void qx_encode(json& out, const ModuleInfo& v) {
  out = json::object();
  wire::encode(out["id"], v.id);
  wire::encode(out["requires"], v.requires_);
}

bool qx_decode(const json& in, ModuleInfo& out, std::string& err, const std::string& path) {
  if (!in.is_object() || !in.contains("id") || !in.contains("requires")) {
    err = "invalid type: expected struct ModuleInfo" + (path.empty() ? std::string() : " at " + path);
    return false;
  }
  return wire::decode(in["id"], out.id, err, path) && wire::decode(in["requires"], out.requires_, err, path);
}

void qx_describe(wire::TypeCollection& types, const ModuleInfo*) {
  if (!types.begin("ModuleInfo")) return;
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

namespace {

std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Trimmed and cut to its first `n` characters (never inside a character).
std::string trim_cut(std::string_view s, std::size_t n) {
  s = text::trim(s);
  std::size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  return std::string(s.substr(0, i));
}

// Switches the country's payment methods on or off and adds the ones the
// shop does not have yet.
Status add_starting_payment_methods(db::Connection& conn, const std::vector<std::string>& methods,
                                    std::string_view at) {
  std::vector<std::string> names;
  for (const auto& m : methods) {
    auto t = text::trim(m);
    if (t.empty() || text::char_count(t) > 40) continue;
    names.emplace_back(t);
  }
  auto wanted = [&](std::string_view type_name) {
    for (const auto& n : names)
      if (text::ascii_iequal(n, type_name)) return true;
    return false;
  };
  const auto before = QX_TRY(db::lookups::load_payment_types(conn));
  for (const auto& t : before) {
    const bool want = wanted(t.name);
    const bool wallet = t.code == "easypaisa" || t.code == "jazzcash";
    if (want && !t.isActive && !t.isSystem) {
      QX_CHECK(db::lookups::update_payment_type(conn, t.id, t.name, t.isCash, true, at));
    } else if (wallet && !want && t.isActive) {
      QX_CHECK(db::lookups::update_payment_type(conn, t.id, t.name, t.isCash, false, at));
    }
  }
  for (const auto& n : names) {
    bool existed = false;
    for (const auto& t : before)
      if (text::ascii_iequal(n, t.name)) existed = true;
    if (existed) continue;
    const auto now = QX_TRY(db::lookups::load_payment_types(conn));
    std::string code = ascii_lower(make_search_key(n));
    bool taken = code.empty();
    for (const auto& t : now)
      if (t.code == code) taken = true;
    if (taken) code = "custom" + std::to_string(now.size() + 1);
    QX_TRY(db::lookups::insert_payment_type(conn, code, n, false, at));
  }
  return {};
}

// The operating system as the lead reports it.
struct OsInfo {
  std::string name = "Linux";
  std::string version = "unknown";
  std::optional<std::string> edition;
};

OsInfo os_info() {
  OsInfo info;
  struct utsname u {};
  if (uname(&u) == 0) {
    info.name = u.sysname;
    info.version = u.release;
  }
  return info;
}

struct LeadContext {
  const SetupInput& input;
  const db::settings::ShopProfile& shop;
  const db::settings::RegionalSettings& region;
  const services::industries::IndustryProfile& profile;
  const std::set<Module>& modules;
  const std::string& admin_name;
  const std::string& admin_username;
  const services::industries::DefaultsAdded& added;
  const std::string& at;
};

// The lead document for the vendor's sales team. Never carries the secret.
Result<json> build_setup_lead(db::Connection& conn, const AppState& state, const LeadContext& c) {
  const OsInfo os = os_info();
  json doc = json::object();
  doc["schema"] = 1;
  auto device_id = QX_TRY(db::settings::get_app_meta(conn, "device_id"));
  doc["installId"] = device_id ? json(*device_id) : json(nullptr);
  auto shop_id = QX_TRY(db::settings::get_app_meta(conn, "shop_id"));
  doc["shopId"] = shop_id ? json(*shop_id) : json(nullptr);
  doc["registeredAt"] = c.at;
  doc["shop"] = db::settings::serialize_shop_profile(c.shop);
  doc["regional"] = db::settings::serialize_regional_settings(c.region);
  doc["business"] = {
      {"defaultsAdded", wire::to_json(c.added)},  {"industry", c.profile.id},
      {"industryGroup", c.profile.group},         {"modules", services::industry_apply::module_names_json(c.modules)},
      {"paymentMethods", c.input.paymentMethods}, {"startingData", c.input.startingData}};
  const auto& inv = c.input.invoice;
  doc["invoice"] = {{"creditAllowed", inv.creditAllowed},
                    {"pageSize", std::string(db::settings::page_size_text(inv.pageSize))},
                    {"prefix", services::unicode_text::to_upper(text::trim(inv.invoicePrefix))},
                    {"sellZeroStock", inv.sellZeroStock},
                    {"serviceCharges", inv.serviceChargesEnabled},
                    {"taxEnabled", inv.gstEnabled},
                    {"taxMode", std::string(db::settings::gst_mode_text(inv.gstMode))},
                    {"taxRatePercent", static_cast<double>(inv.gstRateBp) / 100.0}};
  json owner = json::object();
  owner["name"] = c.admin_name;
  owner["signInWith"] = c.input.adminAuthKind == AuthKind::password ? "password" : "pin";
  owner["username"] = c.admin_username;
  doc["owner"] = owner;
  doc["lead"] = {{"heardFrom", trim_cut(c.input.lead.heardFrom, 60)},
                 {"teamSize", trim_cut(c.input.lead.teamSize, 60)}};
  doc["device"] = {{"appVersion", state.version},
                   {"arch", services::registration::build_arch()},
                   {"language", trim_cut(c.input.lead.systemLanguage, 60)},
                   {"os", services::registration::build_os()},
                   {"osEdition", os.edition ? json(*os.edition) : json(nullptr)},
                   {"osName", os.name},
                   {"osVersion", os.version},
                   {"screen", trim_cut(c.input.lead.screen, 60)}};
  return doc;
}

}  // namespace

Result<SetupResult> complete_setup(AppState& state, SetupInput input) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);

  const auto shop = QX_TRY(db::settings::validate_shop_profile(input.shop));
  const auto region = QX_TRY(db::settings::validate_regional_settings(input.region));
  std::optional<Image> logo;
  if (input.logoDataUrl && !input.logoDataUrl->empty()) logo = QX_TRY(decode_image_data_url(*input.logoDataUrl));
  const auto* profile = QX_TRY(services::industries::find_industry_profile(input.industry));
  auto modules =
      services::industry_apply::add_module_requirements(QX_TRY(services::industries::parse_module_ids(input.modules)));
  modules = services::industry_apply::toggle_module(modules, Module::gst, input.invoice.gstEnabled);
  modules = services::industry_apply::toggle_module(modules, Module::credit, input.invoice.creditAllowed);
  const std::string admin_name = QX_TRY(require_text(input.adminName, 60, "errors.nameRequired"));
  const std::string username = QX_TRY(services::secrets::normalize_username(input.adminUsername));
  QX_CHECK(services::secrets::validate_secret(input.adminAuthKind, input.adminSecret));
  const std::string prefix = QX_TRY(db::settings::validate_invoice_prefix(input.invoice.invoicePrefix));
  if (input.invoice.gstRateBp < 0 || input.invoice.gstRateBp > 10000) return AppError::validation("errors.gstRate");

  // Both hashes are slow: made before the database lock is taken.
  const std::string secret_hash = QX_TRY(services::secrets::hash_secret(input.adminSecret));
  const std::string recovery_code = services::secrets::generate_recovery_code();
  const std::string recovery_hash = QX_TRY(services::secrets::hash_secret(make_search_key(recovery_code)));

  services::industries::DefaultsAdded added;
  std::int64_t admin_id = 0;
  QX_CHECK(in_settings_tx(state, [&](db::Connection& conn) -> Status {
    const bool done = QX_TRY(db::settings::read_setting_flag(conn, db::settings::FlagSetting::setup_complete));
    const auto users = QX_TRY(db::users::count_users(conn));
    if (done || users > 0) return AppError(ErrorKind::AlreadySetUp);

    QX_CHECK(db::settings::update_shop_profile(conn, shop, at, std::nullopt));
    QX_CHECK(db::settings::update_regional_settings(conn, region, at, std::nullopt));
    QX_CHECK(add_starting_payment_methods(conn, input.paymentMethods, at));
    if (logo) QX_CHECK(db::settings::update_shop_logo(conn, logo, at, std::nullopt));

    auto inv = QX_TRY(db::settings::read_invoice_settings(conn));
    inv.pageSize = input.invoice.pageSize;
    inv.invoicePrefix = prefix;
    inv.gstRateBp = input.invoice.gstRateBp;
    inv.gstMode = input.invoice.gstMode;
    inv.serviceChargesEnabled = input.invoice.serviceChargesEnabled;
    inv.sellZeroStock = input.invoice.sellZeroStock;
    inv.roundToRupee = region.moneyDecimals == 0;
    QX_CHECK(db::settings::update_invoice_settings(conn, inv, at, std::nullopt));

    admin_id =
        QX_TRY(db::users::insert_user(conn, db::users::NewUserRow{new_ulid(now), admin_name, username, Role::admin,
                                                                  input.adminAuthKind, secret_hash, at, std::nullopt}));
    QX_CHECK(db::settings::set_app_meta(conn, "admin_recovery_hash", recovery_hash));
    added = QX_TRY(
        services::industry_apply::apply_industry_profile(conn, *profile, modules, input.startingData, at, admin_id));
    QX_CHECK(db::settings::mark_setup_complete(conn, at));

    const auto counts = QX_TRY(db::catalog::read_catalog_counts(conn));
    const json after = {{"admin", username},
                        {"catalog", wire::to_json(counts)},
                        {"defaultsAdded", wire::to_json(added)},
                        {"industry", profile->id},
                        {"modules", services::industry_apply::module_names_json(modules)},
                        {"profileVersion", profile->version},
                        {"shopName", shop.shopName},
                        {"startingData", input.startingData}};
    QX_CHECK(services::audit::append_audit_row(
        conn,
        services::audit::AuditRow{at, admin_id, "setup", "system", std::nullopt, std::nullopt, after, std::nullopt}));

    const json lead = QX_TRY(build_setup_lead(
        conn, state, LeadContext{input, shop, region, *profile, modules, admin_name, username, added, at}));
    QX_CHECK(db::settings::set_app_meta(conn, "registration_pending", services::audit::canonical_json(lead)));
    return {};
  }));
  log::info("zuq_lib::commands::setup", "setup completed as " + profile->id);
  return SetupResult{admin_id, recovery_code, added};
}

}  // namespace qalix::commands::setup
