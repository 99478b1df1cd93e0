/*
 * Prices the coupon and the loyalty points of a draft bill whose totals were computed once
 * already, then works out the points the bill earns. The first entry point reads the category of
 * each product line and hands on to the second, which does the work: coupon first, redemption
 * against what the coupon left, a second run of the totals, and earning on the final figures.
 * Lines, categories and totals.lines are matched by index, so they must keep the same length and
 * order. `input` and `totals` are written only after the coupon and redemption rules have passed.
 */
#include "services/invoice/rewards.h"

#include <algorithm>

#include "core/arith.h"
#include "core/text.h"
#include "db/repo/loyalty.h"
#include "db/repo/settings_retail.h"
#include "services/coupon_code.h"
#include "services/time.h"

namespace qalix::services::invoice {

using qalix::services::coupon_code::make_coupon_code_key;
using qalix::services::modules::Module;
using qalix::services::modules::require_module;
using qalix::services::time::format_date;
namespace {

using db::invoices::LineCategory;

// Lines of other kinds neither count toward a coupon's base nor earn points, yet they still carry
// weight when bill-level discounts are spread.
bool is_eligible(LineKind k) { return k == LineKind::product || k == LineKind::service || k == LineKind::package; }

// Answers the discount in paisa; `coupon_id` is set only on success. The order of the tests
// decides which message a bill that breaks several rules gets.
Result<std::int64_t> coupon_discount(db::Connection& conn, const InvoiceDraft& draft,
                                     const std::vector<PricedLine>& lines,
                                     const std::vector<std::optional<LineCategory>>& categories, const Totals& totals,
                                     const std::vector<std::int64_t>& weights, std::int64_t bill_base,
                                     std::string_view code, const std::string& date_text,
                                     std::optional<std::int64_t> editing_invoice_id, std::int64_t& coupon_id) {
  QX_CHECK(require_module(conn, Module::coupons));
  const std::string key = make_coupon_code_key(code);
  auto found = QX_TRY(db::invoices::find_live_coupon(conn, key));
  if (!found) return AppError::validation("errors.couponUnknown");
  const auto& c = *found;
  if (!c.is_active) return AppError::validation("errors.couponInactive");
  // Dates are compared as text, so both sides must share a form whose text order is date order.
  // Both end days are included: a coupon that expires on the bill's own date still passes.
  if (c.starts_on && *c.starts_on > date_text) return AppError::validation("errors.couponNotYet");
  if (c.expires_on && *c.expires_on < date_text) return AppError::validation("errors.couponExpired");
  if (c.customer_id && (!draft.customerId || *draft.customerId != *c.customer_id))
    return AppError::validation("errors.couponCustomer");
  if (c.usage_limit_total) {
    // A count that cannot be read refuses the bill: skipping the limit would
    // let a used-up coupon through.
    const auto used = QX_TRY(db::loyalty::count_coupon_redemptions(conn, c.id, editing_invoice_id, std::nullopt));
    // With a limit of 3, a count of 2 passes and a count of 3 is refused, since this bill would
    // add one more.
    if (used >= *c.usage_limit_total) return AppError::validation("errors.couponUsedUp");
  }
  if (c.usage_limit_per_customer) {
    // A per-customer limit cannot be counted without a customer, so such a coupon needs one even
    // when it is not tied to a particular customer.
    if (!draft.customerId) return AppError::validation("errors.couponCustomer");
    const auto used = QX_TRY(db::loyalty::count_coupon_redemptions(conn, c.id, editing_invoice_id, draft.customerId));
    if (used >= *c.usage_limit_per_customer) return AppError::validation("errors.couponUsedUp");
  }
  const auto coupon_categories = QX_TRY(db::invoices::coupon_category_ids(conn, c.id));
  const bool percent = c.discount_kind == "percent";
  // The bill discount is spread over all lines, not just the matching ones, so the coupon works on
  // what each line costs after it. A discount of 1000 over lines of 6000 and 4000 takes 600 and
  // 400; if only the first matches, `eligible` is 5400.
  const auto shares = apportion_largest_remainder(totals.invoiceDiscountPaisa, weights);
  __int128 eligible = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_eligible(lines[i].kind)) continue;
    // A coupon with no listed categories covers every eligible line. Once there is a list, a line
    // without a category cannot match.
    bool matches = coupon_categories.empty();
    if (!matches && categories[i]) {
      const auto& cat = *categories[i];
      auto listed = [&](std::int64_t id) {
        return std::find(coupon_categories.begin(), coupon_categories.end(), id) != coupon_categories.end();
      };
      // Listing a parent category also covers its direct children; the test looks one level up and
      // no further.
      matches = listed(cat.id) || (cat.parent_id && listed(*cat.parent_id));
    }
    if (matches) eligible += static_cast<__int128>(totals.lines[i].lineTotalPaisa) - shares[i];
  }
  // The minimum is held against the whole bill after its bill discount, not against the matching
  // lines alone.
  if (bill_base < c.min_bill_paisa) return AppError::validation("errors.couponMinBill");
  if (eligible <= 0) return AppError::validation("errors.couponNoItems");
  // Each line total less its share is at most the line total, so the sum fits
  // within the subtotal.
  const auto base = static_cast<std::int64_t>(eligible);
  // Any kind but "percent" takes the value as paisa. A percentage is in hundredths of a percent:
  // 1250 on a base of 5400 gives 675.
  std::int64_t discount = c.discount_value;
  if (percent) {
    discount = mul_div_half_up_clamped(base, c.discount_value, 10000);
  }
  // The smallest of discount, cap and base wins: 675 on a base of 5400 with a cap of 500 gives
  // 500. The floor at 0 catches a negative stored value.
  if (c.max_discount_paisa && *c.max_discount_paisa < discount) discount = *c.max_discount_paisa;
  if (base < discount) discount = base;
  if (discount < 0) discount = 0;
  coupon_id = c.id;
  return discount;
}

}  // namespace

// Reads categories only when a coupon, a redemption or earning may need them. Otherwise the
// entries stay empty, and the overload returns early on the same condition without looking at
// them.
Result<CouponLoyaltyResult> evaluate_coupon_and_loyalty(db::Connection& conn,
                                                        const InvoiceDraft& draft,
                                                        const std::set<Module>& modules,
                                                        const std::vector<PricedLine>& lines, TotalsInput& input,
                                                        Totals& totals, date::year_month_day business_date,
                                                        std::optional<std::int64_t> editing_invoice_id) {
  const bool earns = modules.count(Module::loyalty) != 0 && draft.customerId.has_value();
  std::vector<std::optional<LineCategory>> categories(lines.size());
  if (!text::trim(draft.couponCode).empty() || draft.loyaltyPointsRedeem != 0 || earns)
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].product_id) categories[i] = QX_TRY(db::invoices::load_line_category(conn, *lines[i].product_id));
  return evaluate_coupon_and_loyalty(conn, draft, modules, lines, categories, input, totals, business_date,
                                     editing_invoice_id);
}

Result<CouponLoyaltyResult> evaluate_coupon_and_loyalty(
    db::Connection& conn, const InvoiceDraft& draft, const std::set<Module>& modules,
    const std::vector<PricedLine>& lines, const std::vector<std::optional<LineCategory>>& categories,
    TotalsInput& input, Totals& totals, date::year_month_day business_date,
    std::optional<std::int64_t> editing_invoice_id) {
  CouponLoyaltyResult out;
  const std::string_view code = text::trim(draft.couponCode);
  // Without the module or a customer, earning is skipped silently, whereas redeeming points is
  // refused further down.
  const bool earns = modules.count(Module::loyalty) != 0 && draft.customerId.has_value();
  if (code.empty() && draft.loyaltyPointsRedeem == 0 && !earns) return out;

  // These weights serve again for earning after the second run, because coupon and loyalty
  // discounts leave the line totals unchanged.
  const auto weights = line_total_weights(totals);
  const std::int64_t bill_base = totals.subtotalPaisa - totals.invoiceDiscountPaisa;  // ≥ 0 by the first run
  const std::string date_text = format_date(business_date);

  std::int64_t coupon_off = 0;
  if (!code.empty()) {
    std::int64_t coupon_id = 0;
    coupon_off = QX_TRY(coupon_discount(conn, draft, lines, categories, totals, weights, bill_base, code, date_text,
                                        editing_invoice_id, coupon_id));
    out.coupon = AppliedCoupon{coupon_id, coupon_off};
  }

  const auto settings = QX_TRY(db::settings::read_retail_settings(conn));
  const std::int64_t redeem = draft.loyaltyPointsRedeem;
  if (redeem != 0) {
    QX_CHECK(require_module(conn, Module::loyalty));
    if (!draft.customerId) return AppError::validation("errors.loyaltyCustomer");
    // The floor of 1 also refuses negative redemptions whatever the setting: with a minimum of 0,
    // redeeming -5 still fails.
    if (redeem < std::max<std::int64_t>(settings.loyaltyMinRedeemPoints, 1))
      return AppError::validation("errors.loyaltyMin");
    const auto available =
        QX_TRY(db::loyalty::get_available_loyalty_points(conn, *draft.customerId, editing_invoice_id));
    if (redeem > available) return AppError::validation("errors.loyaltyPoints");
    // Multiplied in 128 bits so that a huge point count fails the comparison below instead of
    // wrapping into a small discount.
    const __int128 value = static_cast<__int128>(redeem) * settings.loyaltyPointValuePaisa;
    // coupon_off ≤ its eligible base ≤ bill_base, so the difference is ≥ 0.
    if (value > bill_base - coupon_off) return AppError::validation("errors.loyaltyTooMuch");
    out.loyalty_discount_paisa = static_cast<std::int64_t>(value < 0 ? 0 : value);
    out.loyalty_points_redeemed = redeem;
  }

  // Tax and rupee rounding depend on the discounted amount, so the totals are run again rather
  // than reduced in place. If that run fails, `input` already holds the new discounts while
  // `totals` keeps the first run.
  if (coupon_off >= 1 || out.loyalty_discount_paisa >= 1) {
    input.coupon_discount_paisa = coupon_off;
    input.loyalty_discount_paisa = out.loyalty_discount_paisa;
    totals = QX_TRY(compute_totals(input));
  }

  if (earns) {
    const std::int64_t spread =
        totals.invoiceDiscountPaisa + totals.couponDiscountPaisa + totals.loyaltyDiscountPaisa;  // ≤ subtotal
    const auto shares = apportion_largest_remainder(spread, weights);
    __int128 milli = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!is_eligible(lines[i].kind)) continue;
      const __int128 net = static_cast<__int128>(totals.lines[i].lineTotalPaisa) - shares[i];
      // Goods bought back and lines discounted to nothing earn nothing, rather than taking points
      // away from the other lines.
      if (net < 1) continue;
      if (categories[i]) {
        // Thousandths of a point are summed and cut to whole points only at the end. At 2 points
        // per 100 rupees, 7500 paisa gives 1500 thousandths, so two such lines earn 3 points where
        // cutting each would give 2. A category rate of 0 does not fall back to the shop rate.
        milli += net * categories[i]->points_per_100_rupees * 1000 / 10000;
      } else if (settings.loyaltyRupeesPerPoint >= 1) {
        // This rate runs the other way, rupees needed per point: at 50 rupees, 7500 paisa gives
        // 7500 * 1000 / 5000 = 1500 thousandths. The test for at least 1 also keeps the divisor
        // from being 0.
        milli += net * 1000 / (static_cast<__int128>(settings.loyaltyRupeesPerPoint) * 100);
      }
    }
    const __int128 points = milli / 1000;
    out.loyalty_points_earned = points > INT64_MAX ? INT64_MAX : points < 0 ? 0 : static_cast<std::int64_t>(points);
  }
  return out;
}

}  // namespace qalix::services::invoice
