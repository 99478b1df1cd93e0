// The arithmetic of a bill: each line's amounts, the bill discount, charges,
// GST spread over the lines, rounding to whole rupees; the one routine that
// splits an amount over weights so that the parts add up exactly; and the
// net value of each stored line once bill-level discounts are spread.
//
// Pure functions: no database, clock or session. Every product of an amount
// or quantity with a price or rate is made in 128 bits and rounded half away
// from zero; every sum is checked, so no figure ever wraps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/repo/settings_invoice.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

struct TotalsLineInput {
  // In milli-units of the unit the price is per; negative only for goods bought back.
  std::int64_t qty_milli = 0;
  std::int64_t unit_price_paisa = 0;
  // Price per unit after an item discount; none = no item discount.
  std::optional<std::int64_t> discounted_price_paisa;
  std::int64_t line_discount_paisa = 0;
};

struct TotalsInput {
  std::vector<TotalsLineInput> lines;
  std::int64_t gst_rate_bp = 0;
  // None = the bill carries no GST.
  std::optional<db::settings::GstMode> gst_mode;
  DiscountKind invoice_discount_kind = DiscountKind::none;
  std::int64_t invoice_discount_value = 0;
  std::int64_t coupon_discount_paisa = 0;
  std::int64_t loyalty_discount_paisa = 0;
  // Taxed like the lines.
  std::int64_t service_charges_paisa = 0;
  // Never taxed.
  std::int64_t shipping_paisa = 0;
  bool round_to_rupee = false;
};

// The totals of a bill, or the Validation error of the first rule it breaks:
// "errors.noLines", "errors.quantity", "errors.priceNegative",
// "errors.price" (a price, line discount, bill discount amount, service
// charge or shipping above kMaxAmountPaisa; checked with the negative ones),
// "errors.buybackDiscount", "errors.lineDiscount", "errors.negativeTotal",
// "errors.invoiceDiscount", "errors.gstRate". Amounts so large that a figure
// would not fit 64 bits are refused with "errors.quantity".
Result<Totals> compute_totals(const TotalsInput& in);

// Splits `total` over `weights` (a weight below 1 counts as 0) so that the
// shares add up to `total` exactly: each share cut toward zero, the leftover
// units handed one each to the largest remainders (earlier entry first on a
// tie). With no weight that counts, the last entry takes it all. Same length
// and order as `weights`.
std::vector<std::int64_t> apportion_largest_remainder(std::int64_t total, const std::vector<std::int64_t>& weights);

// Each line's total, a negative one counted as 0: the weights of every
// spreading of a bill-level amount over the lines.
std::vector<std::int64_t> line_total_weights(const Totals& totals);

// A stored bill as its net line values need it.
struct StoredBillLine {
  std::int64_t id = 0;
  std::int64_t line_total_paisa = 0;
  std::int64_t tax_paisa = 0;
};
struct StoredBillFigures {
  std::int64_t invoice_discount_paisa = 0;
  std::int64_t coupon_discount_paisa = 0;
  std::int64_t loyalty_discount_paisa = 0;
  bool is_gst_invoice = false;
  std::string gst_mode;  // "inclusive" or "exclusive"
  std::vector<StoredBillLine> lines;  // in line order
};
struct NetLineValue {
  std::int64_t invoice_item_id = 0;
  // What the line finally cost: its total less its share of the bill, coupon
  // and loyalty discounts, plus its tax when the tax came on top.
  std::int64_t net_paisa = 0;
  std::int64_t tax_paisa = 0;
  bool operator==(const NetLineValue&) const = default;
};
std::vector<NetLineValue> compute_net_line_values(const StoredBillFigures& bill);

}  // namespace qalix::services::invoice
