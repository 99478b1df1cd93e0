#include "commands/profile.h"

#include <algorithm>
#include <iterator>

#include "commands/write_tx.h"

#include "core/guards.h"
#include "core/image.h"
#include "db/repo/settings.h"
#include "db/repo/settings_profile.h"
#include "services/audit.h"
#include "services/industries.h"

namespace qalix::commands::profile {

using services::modules::Module;
using wire::json;

void qx_encode(json& out, const ModuleState& v) {
  out = json::object();
  wire::encode(out["id"], v.id);
  out["enabled"] = v.enabled;
  wire::encode(out["requires"], v.requires_);
}

bool qx_decode(const json& in, ModuleState& out, std::string& err, const std::string& path) {
  if (!in.is_object() || !in.contains("id") || !in.contains("enabled") || !in.contains("requires")) {
    err = "invalid type: expected struct ModuleState" + (path.empty() ? std::string() : " at " + path);
    return false;
  }
  return wire::decode(in["id"], out.id, err, path) && wire::decode(in["enabled"], out.enabled, err, path) &&
         wire::decode(in["requires"], out.requires_, err, path);
}

void qx_describe(wire::TypeCollection& types, const ModuleState*) {
  if (!types.begin("ModuleState")) return;
  const std::string mod = types.describe<Module>();
  types.add({"ModuleState", "src/commands/profile",
             "export type ModuleState = {\n  id: " + mod + ";\n  enabled: boolean;\n  requires: " + mod + "[];\n};"});
}

Result<BusinessProfileView> build_business_profile_view(db::Connection& conn) {
  BusinessProfileView v;
  auto [industry, version] = QX_TRY(db::settings::read_business_profile(conn));
  v.industry = industry;
  v.profileVersion = version;
  auto found = services::industries::find_industry_profile(industry);
  v.latestVersion = found.ok() ? (*found)->version : 0;
  const auto on = QX_TRY(services::modules::load_enabled_modules(conn));
  for (Module m : services::modules::all_modules())
    v.modules.push_back(ModuleState{m, on.contains(m), services::industry_apply::module_requires(m)});
  v.counts = QX_TRY(db::catalog::read_catalog_counts(conn));
  return v;
}

Result<BusinessProfileView> business_profile(AppState& state) {
  QX_CHECK(require_admin(state, state.now()));
  auto db = state.db.lock();
  return build_business_profile_view(db.conn());
}

Result<BusinessProfileView> set_module(AppState& state, Module module, bool enabled) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_admin(state, now));
  const std::string at = format_instant(now);
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<BusinessProfileView> {
    const auto before = QX_TRY(services::modules::load_enabled_modules(conn));
    const auto after = services::industry_apply::toggle_module(before, module, enabled);
    if (after != before) {
      QX_CHECK(services::industry_apply::write_module_switches(conn, after, at, user.id));
      QX_CHECK(services::audit::append_audit_row(
          conn, services::audit::AuditRow{at, user.id, enabled ? "module_on" : "module_off", "business_profile",
                                          std::string(services::modules::get_module_name(module)),
                                          services::industry_apply::module_names_json(before),
                                          services::industry_apply::module_names_json(after), std::nullopt}));
    }
    return build_business_profile_view(conn);
  });
}

namespace {

// The members of `a` that are not in `b`, in enumeration order.
std::vector<Module> modules_less(const std::set<Module>& a, const std::set<Module>& b) {
  std::vector<Module> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace

Result<IndustryChangePreview> preview_industry_change(AppState& state, const std::string& industry) {
  const TimePoint now = state.now();
  QX_CHECK(require_admin(state, now));
  const auto* profile = QX_TRY(services::industries::find_industry_profile(industry));
  const auto next = services::industry_apply::module_set_from_ids(profile->modules);
  IndustryChangePreview out;
  std::set<Module> current;
  QX_CHECK(in_dry_run_tx(state, [&](db::Connection& conn) -> Status {
    out.from = QX_TRY(db::settings::read_business_profile(conn)).first;
    current = QX_TRY(services::modules::load_enabled_modules(conn));
    out.defaultsToAdd = QX_TRY(services::industry_apply::preview_industry_defaults(conn, *profile, next));
    return {};
  }));
  out.to = profile->id;
  out.modules.assign(next.begin(), next.end());
  out.modulesAdded = modules_less(next, current);
  out.modulesRemoved = modules_less(current, next);
  return out;
}

Result<BusinessProfileView> apply_industry_change(AppState& state, IndustryChangeInput input) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_admin(state, now));
  const auto* profile = QX_TRY(services::industries::find_industry_profile(input.industry));
  const auto modules =
      services::industry_apply::add_module_requirements(QX_TRY(services::industries::parse_module_ids(input.modules)));
  const std::string at = format_instant(now);
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<BusinessProfileView> {
    const auto [old_industry, old_version] = QX_TRY(db::settings::read_business_profile(conn));
    const auto old_modules = QX_TRY(services::modules::load_enabled_modules(conn));
    const auto added = QX_TRY(
        services::industry_apply::apply_industry_profile(conn, *profile, modules, input.addDefaults, at, user.id));
    const json before = {{"industry", old_industry},
                         {"modules", services::industry_apply::module_names_json(old_modules)},
                         {"version", old_version}};
    const json after = {{"defaultsAdded", wire::to_json(added)},
                        {"industry", profile->id},
                        {"modules", services::industry_apply::module_names_json(modules)},
                        {"version", profile->version}};
    QX_CHECK(services::audit::append_audit_row(
        conn, services::audit::AuditRow{at, user.id, "industry_change", "business_profile", std::nullopt, before, after,
                                        std::nullopt}));
    return build_business_profile_view(conn);
  });
}

// ---- shop profile ----

using commands::admin::ShopProfileInput;
using commands::admin::ShopProfileView;

Result<ShopProfileView> read_shop_profile_view(db::Connection& conn) {
  ShopProfileView v;
  v.profile = QX_TRY(db::settings::read_shop_profile(conn));
  if (auto logo = QX_TRY(db::settings::read_shop_logo(conn)))
    v.logoDataUrl = encode_image_data_url(logo->mime, logo->bytes);
  v.idleLockMinutes = QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::idle_lock_minutes));
  return v;
}

std::string serialize_shop_profile_view(const ShopProfileView& view) {
  return wire::to_json(view).dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<ShopProfileView> shop_profile(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return read_shop_profile_view(db.conn());
}

Result<ShopProfileView> save_shop_profile(AppState& state, const ShopProfileInput& input) {
  const TimePoint now = state.now();
  const auto admin = QX_TRY(require_admin(state, now));
  const auto profile = QX_TRY(db::settings::validate_shop_profile(input.profile));
  if (input.idleLockMinutes < 1 || input.idleLockMinutes > 240) return AppError::validation("errors.idleLock");
  std::optional<Image> logo;
  if (const std::string* url = input.logo.data_url()) logo = QX_TRY(decode_image_data_url(*url));
  const char* logo_note = input.logo.is_keep() ? "kept" : input.logo.is_remove() ? "removed" : "changed";
  const std::string at = format_instant(now);

  // No write gate: the shop's particulars are not business records, and a
  // wrong clock must not keep the admin from fixing them.
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<ShopProfileView> {
    const auto before_profile = QX_TRY(db::settings::read_shop_profile(conn));
    const auto before_minutes =
        QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::idle_lock_minutes));
    QX_CHECK(db::settings::update_shop_profile(conn, profile, at, admin.id));
    QX_CHECK(db::settings::update_idle_lock_minutes(conn, input.idleLockMinutes, at, admin.id));
    if (!input.logo.is_keep()) QX_CHECK(db::settings::update_shop_logo(conn, logo, at, admin.id));
    json before = {{"idleLockMinutes", before_minutes},
                   {"profile", db::settings::serialize_shop_profile(before_profile)}};
    json after = {{"idleLockMinutes", input.idleLockMinutes},
                  {"logo", logo_note},
                  {"profile", db::settings::serialize_shop_profile(profile)}};
    QX_CHECK(services::audit::append_audit_row(
        conn, services::audit::AuditRow{at, admin.id, "settings_change", "settings", std::string("shop_profile"),
                                        std::move(before), std::move(after), std::nullopt}));
    return read_shop_profile_view(conn);
  });
}

}  // namespace qalix::commands::profile
