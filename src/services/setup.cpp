/*
 * Writes a new shop's first rows in a fixed order, from the profile to the pending lead. A step
 * that fails ends the run with its error, and nothing here undoes the earlier ones, so the caller
 * must roll back. The admin's new id feeds the industry step and the audit entry; the defaults
 * added are reported in the audit entry, the lead and the answer.
 */
#include "services/setup.h"

#include "core/log.h"
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "core/wire.h"
#include "db/repo/catalog.h"
#include "db/repo/lookups.h"
#include "db/repo/settings.h"
#include "db/repo/users.h"
#include "services/audit.h"
#include "services/industry_apply.h"
#include "services/registration.h"

namespace qalix::services::setup {

using modules::Module;
using wire::json;

Status add_starting_payment_methods(db::Connection& conn, const std::vector<std::string>& methods,
                                    std::string_view at) {
  std::vector<std::string> names;
  for (const auto& m : methods) {
    auto t = text::trim(m);
    // A name that is blank, longer than 40 characters or holds a refused control character is
    // skipped without an error.
    if (t.empty() || text::char_count(t) > 40 || text::has_refused_control(t)) continue;
    names.emplace_back(t);
  }
  auto wanted = [&](std::string_view type_name) {
    for (const auto& n : names)
      if (text::ascii_iequal(n, type_name)) return true;
    return false;
  };
  const auto before = QX_TRY(db::lookups::load_payment_types(conn));
  // Wanted types are switched on unless they are system types. Only the two wallet codes are ever
  // switched off; other active types stay on even when the list leaves them out.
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
    // Read again for each new name, so a code inserted earlier in this loop counts as taken. If
    // the key is empty or taken while six types are stored, the code becomes "custom7".
    const auto now = QX_TRY(db::lookups::load_payment_types(conn));
    std::string code = text::ascii_lower(make_search_key(n));
    bool taken = code.empty();
    for (const auto& t : now)
      if (t.code == code) taken = true;
    if (taken) code = "custom" + std::to_string(now.size() + 1);
    QX_TRY(db::lookups::insert_payment_type(conn, code, n, false, at));
  }
  return {};
}

namespace {

}  // namespace

Result<SetupDone> complete_setup(db::Connection& conn, const SetupPlan& p, const std::string& app_version,
                                 TimePoint now, const std::string& at) {
  const bool done = QX_TRY(db::settings::read_setting_flag(conn, db::settings::FlagSetting::setup_complete));
  const auto users = QX_TRY(db::users::count_users(conn));
  // Either sign is enough, so an existing user blocks setup even when the flag was not set.
  if (done || users > 0) return AppError(ErrorKind::AlreadySetUp);

  // The last argument, the acting user's id when settings are saved later, stays empty because the
  // admin is not inserted yet.
  QX_CHECK(db::settings::update_shop_profile(conn, p.shop, at, std::nullopt));
  QX_CHECK(db::settings::update_regional_settings(conn, p.region, at, std::nullopt));
  QX_CHECK(add_starting_payment_methods(conn, p.payment_methods, at));
  if (p.logo) QX_CHECK(db::settings::update_shop_logo(conn, p.logo, at, std::nullopt));

  // Read first and then changed, so invoice settings the plan does not cover keep their stored
  // values.
  auto inv = QX_TRY(db::settings::read_invoice_settings(conn));
  inv.pageSize = p.page_size;
  inv.invoicePrefix = p.invoice_prefix;
  inv.gstRateBp = p.gst_rate_bp;
  inv.gstMode = p.gst_mode;
  inv.serviceChargesEnabled = p.service_charges;
  inv.sellZeroStock = p.sell_zero_stock;
  inv.roundToRupee = p.region.moneyDecimals == 0;
  QX_CHECK(db::settings::update_invoice_settings(conn, inv, at, std::nullopt));

  SetupDone out;
  out.admin_id = QX_TRY(db::users::insert_user(
      conn, db::users::NewUserRow{new_ulid(now), p.admin_name, p.admin_username, Role::admin, p.admin_auth_kind,
                                  p.secret_hash, at, std::nullopt}));
  QX_CHECK(db::settings::set_app_meta(conn, "admin_recovery_hash", p.recovery_hash));
  // `p.profile` is null by default and is dereferenced here, so the plan must have it set.
  out.added = QX_TRY(
      industry_apply::apply_industry_profile(conn, *p.profile, p.modules, p.starting_data, at, out.admin_id));
  QX_CHECK(db::settings::mark_setup_complete(conn, at));

  // Counted after the industry step, so the audit entry includes the defaults just added.
  const auto counts = QX_TRY(db::catalog::read_catalog_counts(conn));
  const json after = {{"admin", p.admin_username},
                      {"catalog", wire::to_json(counts)},
                      {"defaultsAdded", wire::to_json(out.added)},
                      {"industry", p.profile->id},
                      {"modules", industry_apply::module_names_json(p.modules)},
                      {"profileVersion", p.profile->version},
                      {"shopName", p.shop.shopName},
                      {"startingData", p.starting_data}};
  QX_CHECK(audit::append_audit_row(
      conn, audit::AuditRow{at, out.admin_id, "setup", "system", std::nullopt, std::nullopt, after, std::nullopt}));

  const json lead = QX_TRY(registration::build_setup_lead(conn, p, out.added, app_version, at));
  // Stored in the same transaction as the shop, so a rollback drops the queued lead as well.
  QX_CHECK(db::settings::set_app_meta(conn, "registration_pending", audit::canonical_json(lead)));
  return out;
}

}  // namespace qalix::services::setup
