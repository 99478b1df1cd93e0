#include "commands/retail.h"

#include <array>

#include "commands/products.h"
#include "commands/write_tx.h"
#include "core/arith.h"
#include "core/guards.h"
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/calendar.h"
#include "services/coupon_code.h"
#include "services/coupons.h"
#include "services/loyalty.h"
#include "services/modules.h"
#include "services/phone.h"
#include "services/scale.h"
#include "services/time.h"

namespace qalix::commands::retail {

using services::audit::AuditEntry;
using services::modules::Module;
using qalix::db::products::ProductFilter;
using qalix::db::products::ProductRow;

namespace {

// The first and last day of month m of year y as "YYYY-MM-DD"; a year the
// calendar cannot hold gives 1970-01-01 for both.
std::pair<std::string, std::string> month_range(std::int64_t y, int m) {
  if (y < 1 || y > 9998) return {"1970-01-01", "1970-01-01"};
  const date::year_month_day first{date::year{static_cast<int>(y)}, date::month{static_cast<unsigned>(m)},
                                   date::day{1}};
  const date::year_month_day last{date::year_month_day_last{date::year{static_cast<int>(y)},
                                                            date::month_day_last{date::month{static_cast<unsigned>(m)}}}};
  return {services::time::format_date(first), services::time::format_date(last)};
}

Result<std::vector<TargetRow>> targets_table(db::Connection& conn, std::int64_t year) {
  std::vector<TargetRow> out;
  for (const auto& s : QX_TRY(db::targets::list_target_staff(conn, year))) {
    TargetRow row;
    row.staffId = s.id;
    row.staff = s.name;
    const auto targets = QX_TRY(db::targets::load_staff_targets(conn, s.id, year));
    row.targetsPaisa.assign(targets.begin(), targets.end());
    for (int m = 1; m <= 12; ++m) {
      const auto [from, to] = month_range(year, m);
      row.achievedPaisa.push_back(QX_TRY(db::targets::compute_achieved_sales(conn, s.id, from, to)));
    }
    out.push_back(std::move(row));
  }
  return out;
}

Status validate_retail_settings(db::settings::RetailSettings& s) {
  const AppError bad = AppError::validation("errors.retailSettings");
  s.scaleBarcodePrefix = std::string(text::trim(s.scaleBarcodePrefix));
  if (s.returnPolicyDays < 0 || s.returnPolicyDays > 365 || s.scaleBarcodePrefix.size() > 4) return bad;
  for (char c : s.scaleBarcodePrefix)
    if (c < '0' || c > '9') return bad;
  if (s.scaleItemDigits < 1 || s.scaleItemDigits > 7) return bad;
  if (s.scaleValueDigits < 1 || s.scaleValueDigits > 7) return bad;
  if (s.scaleValueKind != "weight" && s.scaleValueKind != "price") return bad;
  if (s.loyaltyRupeesPerPoint < 1 || s.loyaltyRupeesPerPoint > 100000) return bad;
  if (s.loyaltyPointValuePaisa < 1 || s.loyaltyPointValuePaisa > 100000) return bad;
  if (s.loyaltyMinRedeemPoints < 0 || s.loyaltyMinRedeemPoints > 1000000) return bad;
  if (s.loyaltyExpiryDays < 0 || s.loyaltyExpiryDays > 3650) return bad;
  return {};
}

}  // namespace

// ---- coupons ----

Result<std::vector<CouponView>> list_coupons(AppState& state, std::string q, bool include_inactive) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto& conn = db.conn();
  std::vector<CouponView> out;
  for (auto id : QX_TRY(db::coupons::list_coupon_ids(conn, include_inactive, make_like_pattern(cap_search_text(q)))))
    out.push_back(QX_TRY(db::coupons::load_coupon(conn, id)));
  return out;
}

Result<CouponView> save_coupon(AppState& state, std::optional<std::int64_t> id, CouponData data) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<CouponView> {
    QX_CHECK(services::modules::require_writable_module(conn, now, Module::coupons));
    auto d = QX_TRY(services::coupons::validate_coupon_data(std::move(data)));
    for (auto c : d.categoryIds)
      if (!QX_TRY(db::coupons::is_live_category(conn, c))) return AppError::validation("errors.couponRule");
    if (d.customerId && !QX_TRY(db::coupons::is_live_customer(conn, *d.customerId)))
      return AppError::validation("errors.customerGone");
    const std::string key = services::coupon_code::make_coupon_code_key(d.code);
    if (QX_TRY(db::coupons::is_code_key_taken(conn, key, id))) return AppError::validation("errors.couponTaken");
    std::int64_t coupon_id;
    if (id) {
      (void)QX_TRY(db::coupons::load_coupon(conn, *id));
      QX_CHECK(db::coupons::update_coupon(conn, *id, d, key, at));
      coupon_id = *id;
    } else {
      coupon_id = QX_TRY(db::coupons::insert_coupon(conn, d, key, new_ulid(now), at, user.id));
    }
    QX_CHECK(db::coupons::replace_coupon_categories(conn, coupon_id, d.categoryIds));
    auto view = QX_TRY(db::coupons::load_coupon(conn, coupon_id));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"save", "coupon", coupon_id, std::nullopt, wire::json{{"code", view.data.code}}, std::nullopt}));
    return view;
  });
}

Result<void> delete_coupon(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  auto why = QX_TRY(require_reason(reason));
  return in_settings_tx(state, [&](db::Connection& conn) -> Status {
    QX_CHECK(services::modules::require_writable_module(conn, now, Module::coupons));
    auto before = QX_TRY(db::coupons::load_coupon(conn, id));
    QX_CHECK(db::coupons::delete_coupon_row(conn, id, at, user.id, why));
    return services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"delete", "coupon", id, wire::json{{"code", before.data.code}}, std::nullopt, why});
  });
}

// ---- loyalty ----

Result<LoyaltyView> loyalty_account(AppState& state, std::int64_t customer_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  QX_CHECK(services::modules::require_module(db.conn(), Module::loyalty));
  return services::loyalty::load_loyalty_view(db.conn(), customer_id);
}

Result<LoyaltyView> adjust_loyalty(AppState& state, std::int64_t customer_id, std::int64_t points,
                                   std::string reason) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  auto why = QX_TRY(require_reason(reason));
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<LoyaltyView> {
    QX_CHECK(services::modules::require_writable_module(conn, now, Module::loyalty));
    if (points == 0 || points > 1000000 || points < -1000000) return AppError::validation("errors.loyaltyPoints");
    const auto balance = QX_TRY(db::loyalty::get_loyalty_balance(conn, customer_id));
    if (balance + points < 0) return AppError::validation("errors.loyaltyPoints");
    const auto account = QX_TRY(db::loyalty::ensure_loyalty_account(conn, customer_id, at));
    QX_CHECK(db::loyalty::post_loyalty_transaction(conn, account, std::nullopt, "adjust", points, 0, std::nullopt, why,
                                                   at, user.id));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"loyalty_adjust", "customer", customer_id, std::nullopt, wire::json{{"points", points}}, why}));
    return services::loyalty::load_loyalty_view(conn, customer_id);
  });
}

Result<LoyaltyView> set_loyalty_card(AppState& state, std::int64_t customer_id, std::string card_no) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_session(state, now));
  const auto card = QX_TRY(limit_text(card_no, 30));
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<LoyaltyView> {
    QX_CHECK(services::modules::require_writable_module(conn, now, Module::loyalty));
    if (QX_TRY(db::loyalty::is_loyalty_card_taken(conn, card, customer_id)))
      return AppError::validation("errors.loyaltyCard");
    const auto before = QX_TRY(db::loyalty::read_loyalty_card(conn, customer_id));
    const auto account = QX_TRY(db::loyalty::ensure_loyalty_account(conn, customer_id, at));
    QX_CHECK(db::loyalty::set_loyalty_card_no(conn, account, card, at));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"loyalty_card", "customer", customer_id, wire::json{{"cardNo", before}},
                   wire::json{{"cardNo", card}}, std::nullopt}));
    return services::loyalty::load_loyalty_view(conn, customer_id);
  });
}

// ---- retail settings ----

Result<db::settings::RetailSettings> retail_settings(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return db::settings::read_retail_settings(db.conn());
}

Result<db::settings::RetailSettings> save_retail_settings(AppState& state, db::settings::RetailSettings settings) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  QX_CHECK(validate_retail_settings(settings));
  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<db::settings::RetailSettings> {
    const auto before = QX_TRY(db::settings::read_retail_settings(conn));
    QX_CHECK(db::settings::write_retail_settings_row(conn, settings, at, user.id));
    auto after = QX_TRY(db::settings::read_retail_settings(conn));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"retail_settings", "settings", 1, wire::to_json(before), wire::to_json(after), std::nullopt}));
    return after;
  });
}

// ---- sales targets ----

Result<std::vector<TargetRow>> load_sales_targets(AppState& state, std::int64_t year, TimePoint now) {
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  QX_CHECK(services::modules::require_module(db.conn(), Module::targets));
  return targets_table(db.conn(), year);
}

Result<std::vector<TargetRow>> sales_targets(AppState& state, std::int32_t year) {
  return load_sales_targets(state, year, state.now());
}

Result<std::vector<TargetRow>> save_sales_targets(AppState& state, std::int64_t staff_id, std::int32_t year,
                                                  std::vector<std::int64_t> targets_paisa) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  const AppError bad = AppError::validation("errors.target");
  if (targets_paisa.size() != 12) return bad;
  for (auto t : targets_paisa)
    if (t < 0 || t > 100000000000) return bad;
  if (year < 2000 || year > 2100) return bad;
  QX_CHECK(in_settings_tx(state, [&](db::Connection& conn) -> Status {
    QX_CHECK(services::modules::require_writable_module(conn, now, Module::targets));
    if (!QX_TRY(db::targets::is_live_staff(conn, staff_id))) return AppError::validation("errors.staffGone");
    for (int m = 1; m <= 12; ++m)
      QX_CHECK(db::targets::save_month_target(conn, staff_id, year, m, targets_paisa[static_cast<std::size_t>(m - 1)],
                                              at));
    return services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"targets", "staff", staff_id, std::nullopt,
                   wire::json{{"targets", targets_paisa}, {"year", year}}, std::nullopt});
  }));
  return load_sales_targets(state, year, now);
}

// ---- warranties ----

Result<std::vector<WarrantyRow>> warranty_lookup(AppState& state, std::string q) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  const std::string typed(text::trim(q));
  if (typed.size() < 3) return std::vector<WarrantyRow>{};
  auto db = state.db.lock();
  auto& conn = db.conn();
  const auto today = QX_TRY(services::time::compute_business_date(conn, now));
  const bool pk = QX_TRY(services::phone::is_pk_shop(conn));
  auto rows = QX_TRY(db::warranties::find_warranties(conn, make_search_key(typed), typed,
                                                     services::phone::normalize_phone(typed, pk).key));
  for (auto& r : rows) {
    auto end = services::time::parse_date(r.endsOn);
    r.daysLeft = end ? services::calendar::days_between(today, *end) : 0;
  }
  return rows;
}

Result<void> set_warranty_status(AppState& state, std::int64_t id, std::string status, std::string note) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_session(state, now));
  if (status != "active" && status != "claimed" && status != "void") return AppError::validation("errors.warranty");
  if (text::char_count(note) > 500) return AppError::validation("errors.warranty");
  const std::string clean(text::trim(note));
  return in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    if (!QX_TRY(db::warranties::set_warranty_status(conn, id, status, clean, at))) return AppError(ErrorKind::NotFound);
    return services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"warranty", "warranty", id, std::nullopt, wire::json{{"status", status}}, std::nullopt});
  });
}

// ---- counter lookups ----

Result<std::vector<ProductRow>> quick_sale_items(AppState& state) {
  const bool see_cost = QX_TRY(products::can_see_cost(state, state.now()));
  auto db = state.db.lock();
  ProductFilter f;
  f.quickSale = true;
  f.limit = 30;
  auto found = QX_TRY(qalix::db::products::search_product_rows(db.conn(), f, see_cost));
  return std::move(found.rows);
}

Result<std::optional<ScaleHit>> resolve_scale(AppState& state, std::string code) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const auto settings = QX_TRY(db::settings::read_retail_settings(conn));
  const auto label = services::scale::parse_scale_barcode(code, settings);
  if (!label) return std::optional<ScaleHit>{};
  bool see_cost = user.role == Role::admin;
  if (!see_cost) see_cost = QX_TRY(load_user_permissions(conn, user.id)).canAddInventory;
  ProductFilter f;
  f.q = label->item_code;
  f.limit = 5;
  auto found = QX_TRY(qalix::db::products::search_product_rows(conn, f, see_cost));
  const ProductRow* match = nullptr;
  for (const auto& r : found.rows)
    if (r.code == label->item_code || r.barcode == label->item_code) {
      match = &r;
      break;
    }
  if (!match) return AppError::validation("errors.scaleItem");
  std::int64_t qty = label->value;
  if (settings.scaleValueKind == "price") {
    const std::int64_t price = match->discountedPricePaisa.value_or(match->retailPricePaisa);
    if (price <= 0) return AppError::validation("errors.scaleItem");
    qty = QX_TRY(mul_div_round(label->value, 1000, price));
    if (qty <= 0) return AppError::validation("errors.scaleItem");
  }
  return std::optional<ScaleHit>(ScaleHit{*match, qty});
}

}  // namespace qalix::commands::retail
