/*
 * Reads the shop's industry, modules and particulars into views, and changes them. Each writing
 * function reads the old state first, writes through the settings or industry_apply helpers,
 * appends an audit entry holding before and after, and answers with a view read again from the
 * database. A failing step returns its error at once without undoing earlier writes, so the caller
 * must roll its transaction back.
 */
#include "services/business_profile.h"

#include <algorithm>
#include <iterator>

#include "db/repo/settings.h"
#include "services/audit.h"

namespace qalix::services::business_profile {

using modules::Module;
using wire::json;

// The three keys written here must stay in step with qx_decode and with the type text in
// qx_describe, which are also written by hand.
void qx_encode(json& out, const ModuleState& v) {
  out = json::object();
  wire::encode(out["id"], v.id);
  out["enabled"] = v.enabled;
  wire::encode(out["requires"], v.requires_);
}

// All three keys must be present; further keys are ignored. Decoding stops at the first field that
// fails, so `out` may be partly filled when this returns false.
bool qx_decode(const json& in, ModuleState& out, std::string& err, const std::string& path) {
  if (!in.is_object() || !in.contains("id") || !in.contains("enabled") || !in.contains("requires")) {
    err = "invalid type: expected struct ModuleState" + (path.empty() ? std::string() : " at " + path);
    return false;
  }
  return wire::decode(in["id"], out.id, err, path) && wire::decode(in["enabled"], out.enabled, err, path) &&
         wire::decode(in["requires"], out.requires_, err, path);
}

// The name of the Module type is taken from its own description, so the text below follows it; the
// keys do not and must be edited by hand.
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
  // A failed lookup is not passed on: an industry without a profile, such as the empty one before
  // setup, still gets a view, with latestVersion 0.
  auto found = industries::find_industry_profile(industry);
  v.latestVersion = found.ok() ? (*found)->version : 0;
  const auto on = QX_TRY(modules::load_enabled_modules(conn));
  // Modules that are off are listed too, with enabled false, so the view can offer them for
  // switching on.
  for (Module m : modules::all_modules())
    v.modules.push_back(ModuleState{m, on.contains(m), industry_apply::module_requires(m)});
  v.counts = QX_TRY(db::catalog::read_catalog_counts(conn));
  return v;
}

Result<BusinessProfileView> set_module(db::Connection& conn, const UserPublic& user, Module module, bool enabled,
                                       std::string_view at) {
  const auto before = QX_TRY(modules::load_enabled_modules(conn));
  const auto after = industry_apply::toggle_module(before, module, enabled);
  // The whole sets are compared, so a request that changes nothing writes neither switches nor an
  // audit entry, yet still answers the view.
  if (after != before) {
    QX_CHECK(industry_apply::write_module_switches(conn, after, at, user.id));
    // The entry names only the module asked for; the full sets before and after show which others
    // were switched along with it.
    QX_CHECK(audit::append_audit_row(
        conn, audit::AuditRow{std::string(at), user.id, enabled ? "module_on" : "module_off", "business_profile",
                              std::string(modules::get_module_name(module)), industry_apply::module_names_json(before),
                              industry_apply::module_names_json(after), std::nullopt}));
  }
  return build_business_profile_view(conn);
}

namespace {

// The members of `a` that are not in `b`, in enumeration order.
std::vector<Module> modules_less(const std::set<Module>& a, const std::set<Module>& b) {
  // set_difference needs both ranges sorted the same way, which std::set guarantees.
  std::vector<Module> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace

Result<IndustryChangePreview> preview_industry_change(db::Connection& conn,
                                                      const industries::IndustryProfile& profile) {
  const auto next = industry_apply::module_set_from_ids(profile.modules);
  IndustryChangePreview out;
  // The stored industry and switches are read before the defaults step runs, because that step
  // does real work in the transaction and the preview must compare against the state before it.
  out.from = QX_TRY(db::settings::read_business_profile(conn)).first;
  const std::set<Module> current = QX_TRY(modules::load_enabled_modules(conn));
  out.defaultsToAdd = QX_TRY(industry_apply::preview_industry_defaults(conn, profile, next));
  out.to = profile.id;
  out.modules.assign(next.begin(), next.end());
  // With defaults {A, B} and {B, C} on now, A is added and C is removed; B appears in neither
  // list.
  out.modulesAdded = modules_less(next, current);
  out.modulesRemoved = modules_less(current, next);
  return out;
}

Result<BusinessProfileView> apply_industry_change(db::Connection& conn, const UserPublic& user,
                                                  const industries::IndustryProfile& profile,
                                                  const std::set<Module>& modules, bool add_defaults,
                                                  std::string_view at) {
  // The old values must be read before the apply step, which replaces them; afterwards the audit
  // entry could no longer tell what the shop had.
  const auto [old_industry, old_version] = QX_TRY(db::settings::read_business_profile(conn));
  const auto old_modules = QX_TRY(modules::load_enabled_modules(conn));
  const auto added =
      QX_TRY(industry_apply::apply_industry_profile(conn, profile, modules, add_defaults, at, user.id));
  const json before = {{"industry", old_industry},
                       {"modules", industry_apply::module_names_json(old_modules)},
                       {"version", old_version}};
  // `modules` is recorded as passed in, not taken from the profile, so the entry shows the choice
  // actually applied. defaultsAdded has no counterpart in `before`.
  const json after = {{"defaultsAdded", wire::to_json(added)},
                      {"industry", profile.id},
                      {"modules", industry_apply::module_names_json(modules)},
                      {"version", profile.version}};
  QX_CHECK(audit::append_audit_row(conn, audit::AuditRow{std::string(at), user.id, "industry_change",
                                                         "business_profile", std::nullopt, before, after,
                                                         std::nullopt}));
  return build_business_profile_view(conn);
}

Result<ShopProfileView> read_shop_profile_view(db::Connection& conn) {
  ShopProfileView v;
  v.profile = QX_TRY(db::settings::read_shop_profile(conn));
  // Without a stored logo, logoDataUrl stays empty and the read still succeeds.
  if (auto logo = QX_TRY(db::settings::read_shop_logo(conn)))
    v.logoDataUrl = encode_image_data_url(logo->mime, logo->bytes);
  v.idleLockMinutes = QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::idle_lock_minutes));
  return v;
}

std::string serialize_shop_profile_view(const ShopProfileView& view) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would throw
  // on a badly encoded stored text.
  return wire::to_json(view).dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<ShopProfileView> save_shop_profile(db::Connection& conn, const UserPublic& admin,
                                          const db::settings::ShopProfile& profile, std::int64_t idle_lock_minutes,
                                          LogoEdit logo, std::string_view at) {
  // Both old values are read ahead of the updates below, since the audit entry needs them.
  const auto before_profile = QX_TRY(db::settings::read_shop_profile(conn));
  const auto before_minutes = QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::idle_lock_minutes));
  QX_CHECK(db::settings::update_shop_profile(conn, profile, at, admin.id));
  QX_CHECK(db::settings::update_idle_lock_minutes(conn, idle_lock_minutes, at, admin.id));
  // With keep false, logo.logo must point to an optional; it is dereferenced unchecked. An empty
  // optional removes the logo, a null pointer is not allowed.
  if (!logo.keep) QX_CHECK(db::settings::update_shop_logo(conn, *logo.logo, at, admin.id));
  json before = {{"idleLockMinutes", before_minutes}, {"profile", db::settings::serialize_shop_profile(before_profile)}};
  // Only the note tells what happened to the logo, so the caller must set it to match the edit.
  // The entry is written on every successful save, even when no value differs.
  json after = {{"idleLockMinutes", idle_lock_minutes},
                {"logo", std::string(logo.note)},
                {"profile", db::settings::serialize_shop_profile(profile)}};
  QX_CHECK(audit::append_audit_row(conn, audit::AuditRow{std::string(at), admin.id, "settings_change", "settings",
                                                         std::string("shop_profile"), std::move(before),
                                                         std::move(after), std::nullopt}));
  return read_shop_profile_view(conn);
}

}  // namespace qalix::services::business_profile
