/*
 * Handles the retail commands: coupons, loyalty accounts, retail settings, sales targets,
 * warranties and the product lookups at the counter. Each command passes its session or admin
 * guard before the database lock is taken. A read then holds the lock itself while it loads,
 * whereas a write checks its plain arguments first and hands its work to in_write_tx, which takes
 * the lock, applies the clock gate and commits only on success. A write reads the clock once, so
 * the guard, the gate and the time text given to the service agree on one instant.
 */
#include "commands/retail.h"

#include <array>

#include "commands/guards.h"
#include "commands/products.h"
#include "commands/registry/write_tx.h"
#include "core/arith.h"
#include "core/search.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/calendar.h"
#include "services/coupons.h"
#include "services/loyalty.h"
#include "services/modules.h"
#include "services/phone.h"
#include "services/retail_settings.h"
#include "services/scale.h"
#include "services/targets.h"
#include "services/time.h"
#include "services/warranty.h"

namespace qalix::commands::retail {

using services::modules::Module;
using qalix::db::products::ProductFilter;
using qalix::db::products::ProductRow;

namespace {

// Changes its argument: the prefix is trimmed in place, so " 21 " is checked and later saved as
// "21".
Status validate_retail_settings(db::settings::RetailSettings& s) {
  const AppError bad = AppError::validation("errors.retailSettings");
  s.scaleBarcodePrefix = std::string(text::trim(s.scaleBarcodePrefix));
  if (s.returnPolicyDays < 0 || s.returnPolicyDays > 365 || s.scaleBarcodePrefix.size() > 4) return bad;
  // An empty prefix passes, since there is no character to refuse.
  for (char c : s.scaleBarcodePrefix)
    if (c < '0' || c > '9') return bad;
  // Together with the prefix limit, these widths keep prefix, item and value within 4 + 7 + 7 = 18
  // digits.
  if (s.scaleItemDigits < 1 || s.scaleItemDigits > 7) return bad;
  if (s.scaleValueDigits < 1 || s.scaleValueDigits > 7) return bad;
  // Must stay exact: resolve_scale compares only with "price" and takes any other kind as a value
  // that needs no conversion.
  if (s.scaleValueKind != "weight" && s.scaleValueKind != "price") return bad;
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
  // A text that cap_search_text turns down is answered with an empty list, not an error.
  const auto typed = cap_search_text(q);
  if (!typed) return out;
  // The ids fix the order of the answer, and both steps run under one hold of the lock. One coupon
  // that fails to load fails the whole list.
  for (auto id : QX_TRY(db::coupons::list_coupon_ids(conn, include_inactive, make_like_pattern(*typed))))
    out.push_back(QX_TRY(db::coupons::load_coupon(conn, id)));
  return out;
}

Result<CouponView> save_coupon(AppState& state, std::optional<Counted<counts::Id>> id, CouponData data) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  // The work moves `data` away, so it can run only once; in_write_tx calls it once at most, and
  // not at all when the clock gate refuses.
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CouponView> {
    return services::coupons::save_coupon(conn, user, id, std::move(data), now, at);
  });
}

Result<void> delete_coupon(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  // Checked before the transaction opens, so a refused reason never waits for the database lock.
  auto why = QX_TRY(require_reason(reason));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    return services::coupons::delete_coupon(conn, user, id, why, at);
  });
}

// ---- loyalty ----

Result<LoyaltyView> loyalty_account(AppState& state, Counted<counts::Id> customer_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // Asked under the same hold of the lock as the load below, so the answer about the module still
  // stands when the account is read.
  QX_CHECK(services::modules::require_module(db.conn(), Module::loyalty));
  return services::loyalty::load_loyalty_view(db.conn(), customer_id);
}

Result<LoyaltyView> adjust_loyalty(AppState& state, Counted<counts::Id> customer_id, Counted<counts::Points> points,
                                   std::string reason) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  auto why = QX_TRY(require_reason(reason));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<LoyaltyView> {
    return services::loyalty::adjust_loyalty(conn, user, customer_id, points, why, at);
  });
}

Result<LoyaltyView> set_loyalty_card(AppState& state, Counted<counts::Id> customer_id, std::string card_no) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_session(state, now));
  const auto card = QX_TRY(limit_text(card_no, 30));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<LoyaltyView> {
    return services::loyalty::set_loyalty_card(conn, user, customer_id, card, at);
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
  // Has to come before the write: the work captures `settings` by reference and so saves the
  // trimmed prefix.
  QX_CHECK(validate_retail_settings(settings));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<db::settings::RetailSettings> {
    return services::retail_settings::save_retail_settings(conn, user, settings, at);
  });
}

// ---- sales targets ----

Result<std::vector<TargetRow>> load_sales_targets(AppState& state, std::int64_t year, TimePoint now) {
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  QX_CHECK(services::modules::require_module(db.conn(), Module::targets));
  return services::targets::load_targets_table(db.conn(), year);
}

Result<std::vector<TargetRow>> sales_targets(AppState& state, Counted<counts::Year, std::int32_t> year) {
  return load_sales_targets(state, year, state.now());
}

Result<std::vector<TargetRow>> save_sales_targets(AppState& state, Counted<counts::Id> staff_id,
                                                  Counted<counts::Year, std::int32_t> year,
                                                  std::vector<services::targets::SalesTarget> targets_paisa) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  const AppError bad = AppError::validation("errors.target");
  // The list must be complete: eleven values are refused, not filled up.
  if (targets_paisa.size() != 12) return bad;
  // Both ends are allowed, so 2000 and 2100 pass and 1999 does not.
  if (year < 2000 || year > 2100) return bad;
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<TargetRow>> {
    return services::targets::save_sales_targets(conn, user, staff_id, year, targets_paisa, at);
  });
}

// ---- warranties ----

Result<std::vector<WarrantyRow>> warranty_lookup(AppState& state, std::string q) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  const auto capped = cap_search_text(q);
  if (!capped) return std::vector<WarrantyRow>{};
  const std::string typed(*capped);
  // Texts under three bytes, such as "ab", find nothing and return before the lock is taken.
  if (typed.size() < 3) return std::vector<WarrantyRow>{};
  auto db = state.db.lock();
  auto& conn = db.conn();
  // The remaining days count from the shop's business date, which is computed through the
  // database, not simply from the date in `now`.
  const auto today = QX_TRY(services::time::compute_business_date(conn, now));
  const bool pk = QX_TRY(services::phone::is_pk_shop(conn));
  // One typed text is looked up in three forms: as a search key, as typed, and as a phone key
  // whose normalization depends on `pk`.
  auto rows = QX_TRY(db::warranties::find_warranties(conn, make_search_key(typed), typed,
                                                     services::phone::normalize_phone(typed, pk).key));
  for (auto& r : rows) {
    // An end date that does not parse gives 0 days left instead of failing the whole lookup.
    auto end = services::time::parse_date(r.endsOn);
    r.daysLeft = end ? services::calendar::days_between(today, *end) : 0;
  }
  return rows;
}

Result<void> set_warranty_status(AppState& state, Counted<counts::Id> id, std::string status, std::string note) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_session(state, now));
  // The match is exact, so "Active" is refused.
  if (status != "active" && status != "claimed" && status != "void") return AppError::validation("errors.warranty");
  // Measured before trimming, so outer spaces count: 499 letters and two trailing spaces make 501
  // and are refused.
  if (text::char_count(note) > 500 || text::has_refused_control(note)) return AppError::validation("errors.warranty");
  const std::string clean(text::trim(note));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    return services::warranty::set_warranty_status(conn, user, id, status, clean, at);
  });
}

// ---- counter lookups ----

Result<std::vector<ProductRow>> quick_sale_items(AppState& state) {
  const UserPublic user = QX_TRY(require_session(state, state.now()));
  auto db = state.db.lock();
  // Decides what the rows may show this user about cost, so it must be known before the search.
  const CostView seen = QX_TRY(cost_view(db.conn(), user));
  ProductFilter f;
  f.quickSale = true;
  f.limit = 30;
  auto found = QX_TRY(qalix::db::products::search_product_rows(db.conn(), f, seen));
  // `rows` is a member of a local, which a plain return would copy; the move avoids that.
  return std::move(found.rows);
}

// Has three kinds of answer: an empty optional when the code does not parse as a scale label,
// "errors.scaleItem" when it does but yields no product or quantity, and otherwise the product
// with its quantity.
Result<std::optional<ScaleHit>> resolve_scale(AppState& state, std::string code) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const auto settings = QX_TRY(db::settings::read_retail_settings(conn));
  const auto label = services::scale::parse_scale_barcode(code, settings);
  if (!label) return std::optional<ScaleHit>{};
  const CostView seen = QX_TRY(cost_view(conn, user));
  ProductFilter f;
  f.q = label->item_code;
  f.limit = 5;
  auto found = QX_TRY(qalix::db::products::search_product_rows(conn, f, seen));
  const ProductRow* match = nullptr;
  // The search only supplies candidates; the first row whose code or barcode equals the item code
  // exactly wins, so "123" is no match for "12". `match` points into `found.rows`, which must stay
  // untouched until the return.
  for (const auto& r : found.rows)
    if (r.code == label->item_code || r.barcode == label->item_code) {
      match = &r;
      break;
    }
  if (!match) return AppError::validation("errors.scaleItem");
  std::int64_t qty = label->value;
  if (settings.scaleValueKind == "price") {
    // A discounted price, when set, takes the place of the retail price.
    const std::int64_t price = match->discountedPricePaisa.value_or(match->retailPricePaisa);
    // The price is the divisor below, so zero must be refused here.
    if (price <= 0) return AppError::validation("errors.scaleItem");
    // Turns the label's price into thousandths of the priced unit: a label of 25000 at a price of
    // 50000 gives 25000 * 1000 / 50000 = 500, half a unit.
    qty = QX_TRY(mul_div_round(label->value, 1000, price));
    // A tiny amount can round to nothing: 1 at a price of 5000 is 0.2, which becomes 0 and is
    // refused.
    if (qty <= 0) return AppError::validation("errors.scaleItem");
  }
  return std::optional<ScaleHit>(ScaleHit{*match, qty});
}

}  // namespace qalix::commands::retail
