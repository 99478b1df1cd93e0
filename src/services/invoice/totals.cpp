/*
 * Computes a bill in one pass over its lines and then step by step down the bill: subtotal,
 * discounts, service charge, tax, shipping, rounding. compute_totals prices the lines first and
 * then spreads the tax back over them with apportion_largest_remainder, the same splitter
 * compute_net_line_values uses for the discounts of a stored bill. Both count a negative line
 * total as a weight of 0, so goods bought back pull no share of the opposite sign. Later steps
 * rely on the ranges tested by earlier ones, so the order of the checks matters.
 */
#include "services/invoice/totals.h"

#include <algorithm>
#include <numeric>

#include "core/arith.h"
#include "core/quantity.h"

namespace qalix::services::invoice {
namespace {


AppError too_large() { return AppError::validation("errors.quantity"); }

// Adds `b` to `acc`; false on overflow (acc unchanged).
bool add_to(std::int64_t& acc, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(acc, b, &r)) return false;
  acc = r;
  return true;
}

// Empty when the difference does not fit 64 bits; test it before reading.
std::optional<std::int64_t> sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}

}  // namespace

Result<Totals> compute_totals(const TotalsInput& in) {
  if (in.lines.empty()) return AppError::validation("errors.noLines");
  Totals t;
  t.lines.reserve(in.lines.size());
  std::int64_t gross_sum = 0, itemized_sum = 0, line_discount_sum = 0, subtotal = 0;
  for (const auto& l : in.lines) {
    // Both bounds are compared directly, because negating the smallest 64-bit value to get its
    // size would overflow.
    if (l.qty_milli == 0 || l.qty_milli > kMaxQtyMilli || l.qty_milli < -kMaxQtyMilli)
      return AppError::validation("errors.quantity");
    if (l.unit_price_paisa < 0 || (l.discounted_price_paisa && *l.discounted_price_paisa < 0) ||
        l.line_discount_paisa < 0)
      return AppError::validation("errors.priceNegative");
    if (l.unit_price_paisa > kMaxAmountPaisa || l.discounted_price_paisa.value_or(0) > kMaxAmountPaisa ||
        l.line_discount_paisa > kMaxAmountPaisa)
      return AppError::validation("errors.price");
    // A discounted price above the unit price is ignored, not refused: with a unit price of 500, a
    // discounted 450 is charged as 450 and 600 as 500.
    const std::int64_t charged_price =
        l.discounted_price_paisa && *l.discounted_price_paisa <= l.unit_price_paisa ? *l.discounted_price_paisa
                                                                                     : l.unit_price_paisa;
    // Both amounts are rounded first and the item discount is their difference, so the three agree
    // to the paisa. 1500 milli-units at 333 make 499.5, rounded to 500; at a discounted 300 they
    // make 450, leaving a discount of 50.
    auto gross = mul_div_half_up(l.qty_milli, l.unit_price_paisa, 1000);
    auto charged = mul_div_half_up(l.qty_milli, charged_price, 1000);
    if (!gross || !charged) return too_large();
    // A discounted price at or above the unit price passes here, since it has already been turned
    // into the unit price.
    if (l.qty_milli < 0 && (charged_price != l.unit_price_paisa || l.line_discount_paisa != 0))
      return AppError::validation("errors.buybackDiscount");
    // A discount may bring a line to 0 but not below. Goods bought back have a negative charged
    // amount, and without the max their discount of 0 would be refused.
    if (l.line_discount_paisa > std::max<std::int64_t>(*charged, 0))
      return AppError::validation("errors.lineDiscount");
    LineTotals lt;
    lt.chargedPricePaisa = charged_price;
    lt.grossPaisa = *gross;
    auto itemized = sub(*gross, *charged);
    if (!itemized) return too_large();
    lt.itemizedDiscountPaisa = *itemized;
    lt.lineDiscountPaisa = l.line_discount_paisa;
    lt.lineTotalPaisa = *charged - l.line_discount_paisa;  // 0 ≤ discount ≤ max(charged, 0): no overflow
    if (!add_to(gross_sum, lt.grossPaisa) || !add_to(itemized_sum, lt.itemizedDiscountPaisa) ||
        !add_to(line_discount_sum, lt.lineDiscountPaisa) || !add_to(subtotal, lt.lineTotalPaisa))
      return too_large();
    t.lines.push_back(lt);
  }
  // Single lines may be negative, but not their sum; the discount and tax steps below count on
  // that.
  if (subtotal < 0) return AppError::validation("errors.negativeTotal");

  std::int64_t bill_discount = 0;
  switch (in.invoice_discount_kind) {
    case DiscountKind::none: break;
    case DiscountKind::amount: bill_discount = in.invoice_discount_value; break;
    case DiscountKind::percent: {
      // The rate is in hundredths of a percent: 1250 on 20000 gives 2500. Holding it within 0 and
      // 10000 is what allows the result to be read without a test.
      if (in.invoice_discount_value < 0 || in.invoice_discount_value > 10000)
        return AppError::validation("errors.invoiceDiscount");
      bill_discount = *mul_div_half_up(subtotal, in.invoice_discount_value, 10000);  // ≤ subtotal: fits
      break;
    }
  }
  if (bill_discount < 0 || in.coupon_discount_paisa < 0 || in.loyalty_discount_paisa < 0 ||
      in.service_charges_paisa < 0 || in.shipping_paisa < 0)
    return AppError::validation("errors.priceNegative");
  // The typed amounts; a percentage gives whatever the subtotal allows.
  if ((in.invoice_discount_kind == DiscountKind::amount && bill_discount > kMaxAmountPaisa) ||
      in.service_charges_paisa > kMaxAmountPaisa || in.shipping_paisa > kMaxAmountPaisa)
    return AppError::validation("errors.price");
  // The discounts are tested together, as each may fit alone: 6000 and 5000 off a subtotal of
  // 10000 are refused.
  std::int64_t all_discounts = bill_discount;
  if (!add_to(all_discounts, in.coupon_discount_paisa) || !add_to(all_discounts, in.loyalty_discount_paisa))
    return AppError::validation("errors.invoiceDiscount");  // more than any subtotal can hold
  const std::int64_t discounted = subtotal - all_discounts;  // both ≥ 0: no overflow
  if (discounted < 0) return AppError::validation("errors.invoiceDiscount");
  std::int64_t taxable = discounted;
  // Added after the discount test, so a service charge cannot make room for discounts larger than
  // the subtotal.
  if (!add_to(taxable, in.service_charges_paisa)) return too_large();

  std::int64_t tax = 0;
  if (in.gst_mode) {
    if (in.gst_rate_bp < 0 || in.gst_rate_bp > 10000) return AppError::validation("errors.gstRate");
    // Exclusive tax comes on top: a rate of 1800 on 10000 gives 1800. Inclusive tax is taken out
    // of an amount that already holds it, hence the larger divisor: 1800 on 11800 also gives 1800.
    tax = *in.gst_mode == db::settings::GstMode::exclusive ? *mul_div_half_up(taxable, in.gst_rate_bp, 10000)
                                                 : *mul_div_half_up(taxable, in.gst_rate_bp, 10000 + in.gst_rate_bp);
  }
  // A bill without GST is not exclusive either, so its taxInclusive ends up true with a tax of 0.
  const bool exclusive = in.gst_mode && *in.gst_mode == db::settings::GstMode::exclusive;

  // The service charge joins as the last weight, so its part of the tax is shares.back(). A tax of
  // 100 over lines of 300 and 100 and a charge of 100 splits into 60, 20 and 20.
  std::vector<std::int64_t> weights = line_total_weights(t);
  weights.push_back(in.service_charges_paisa);
  auto shares = apportion_largest_remainder(tax, weights);
  for (std::size_t i = 0; i < t.lines.size(); ++i) t.lines[i].taxPaisa = shares[i];

  std::int64_t due = taxable;
  // Inclusive tax is already within `taxable`; adding it here would charge it twice.
  if (!add_to(due, in.shipping_paisa) || (exclusive && !add_to(due, tax))) return too_large();
  std::int64_t total = due;
  // Half a rupee goes up: 12349 becomes 12300 and 12350 becomes 12400, so the round-off lies
  // between -49 and 50.
  if (in.round_to_rupee) {
    // due ≥ 0; (due + 50) computed in 128 bits so the top of the range cannot wrap.
    const __int128 rounded = (static_cast<__int128>(due) + 50) / 100 * 100;
    if (rounded > INT64_MAX) return too_large();
    total = static_cast<std::int64_t>(rounded);
  }

  t.grossPaisa = gross_sum;
  t.itemizedDiscountPaisa = itemized_sum;
  t.lineDiscountPaisa = line_discount_sum;
  t.subtotalPaisa = subtotal;
  t.invoiceDiscountPaisa = bill_discount;
  t.couponDiscountPaisa = in.coupon_discount_paisa;
  t.loyaltyDiscountPaisa = in.loyalty_discount_paisa;
  t.serviceChargesPaisa = in.service_charges_paisa;
  t.serviceChargesTaxPaisa = shares.back();
  t.shippingPaisa = in.shipping_paisa;
  t.taxablePaisa = taxable;
  t.taxPaisa = tax;
  t.taxInclusive = !exclusive;
  t.roundOffPaisa = total - due;
  t.totalPaisa = total;
  // Coupon and loyalty discounts are left out of this figure and stay in their own fields.
  t.userDiscountPaisa = itemized_sum;
  if (!add_to(t.userDiscountPaisa, line_discount_sum) || !add_to(t.userDiscountPaisa, bill_discount))
    return too_large();
  return t;
}

// Splitting 100 over 1, 1, 1 gives 33 each with 1 left over; the remainders tie, so the first
// entry takes it: 34, 33, 33.
std::vector<std::int64_t> apportion_largest_remainder(std::int64_t total, const std::vector<std::int64_t>& weights) {
  const std::size_t n = weights.size();
  std::vector<std::int64_t> shares(n, 0);
  if (n == 0) return shares;
  __int128 sum = 0;
  for (auto w : weights)
    if (w >= 1) sum += w;
  // Also guards the division by `sum` below.
  if (sum == 0) {
    shares.back() = total;
    return shares;
  }
  std::vector<__int128> remainders(n, 0);
  __int128 given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const __int128 w = weights[i] >= 1 ? weights[i] : 0;
    const __int128 part = static_cast<__int128>(total) * w;
    const __int128 share = part / sum;  // |share| ≤ |total|
    shares[i] = static_cast<std::int64_t>(share);
    remainders[i] = part - share * sum;
    given += share;
  }
  __int128 left = static_cast<__int128>(total) - given;  // |left| < n
  if (left == 0) return shares;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The sort must be stable: otherwise equal remainders could change places and move a paisa from
  // one line to another.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  // Cutting toward zero leaves units with the sign of `total`, so -100 over 1, 1, 1 gives -34,
  // -33, -33.
  const int step = left > 0 ? 1 : -1;
  for (std::size_t k = 0; k < n && left != 0; ++k) {
    shares[order[k]] += step;
    left -= step;
  }
  return shares;
}

std::vector<std::int64_t> line_total_weights(const Totals& totals) {
  std::vector<std::int64_t> w;
  // The spare place is for the service charge that compute_totals appends.
  w.reserve(totals.lines.size() + 1);
  for (const auto& l : totals.lines) w.push_back(std::max<std::int64_t>(l.lineTotalPaisa, 0));
  return w;
}

// Lines of 6000 and 4000 with 1000 off in all and exclusive taxes of 100 and 80 give 5500 and
// 3680. Service charges, shipping and round-off belong to no line, so the nets need not add up to
// the bill's total.
std::vector<NetLineValue> compute_net_line_values(const StoredBillFigures& bill) {
  std::vector<std::int64_t> weights;
  weights.reserve(bill.lines.size());
  for (const auto& l : bill.lines) weights.push_back(std::max<std::int64_t>(l.line_total_paisa, 0));
  // Spread as one amount, as the earning of points does; three separate splits would round three
  // times and could shift a paisa between lines.
  const std::int64_t spread = bill.invoice_discount_paisa + bill.coupon_discount_paisa + bill.loyalty_discount_paisa;
  const auto shares = apportion_largest_remainder(spread, weights);
  const bool tax_on_top = bill.is_gst_invoice && bill.gst_mode == "exclusive";
  std::vector<NetLineValue> out;
  out.reserve(bill.lines.size());
  for (std::size_t i = 0; i < bill.lines.size(); ++i) {
    const auto& l = bill.lines[i];
    out.push_back({l.id, l.line_total_paisa - shares[i] + (tax_on_top ? l.tax_paisa : 0), l.tax_paisa});
  }
  return out;
}

}  // namespace qalix::services::invoice
