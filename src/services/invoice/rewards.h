// A coupon and loyalty points on a bill: the coupon looked up and tested, its
// discount; the points redeemed and what they are worth; the totals run again
// with those discounts; and the points the bill earns. Reads only; runs under
// the caller's database lock, inside its transaction when there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <date/date.h>

#include "core/error.h"
#include "db/connection.h"
#include "services/invoice/compute.h"
#include "services/invoice/records.h"
#include "services/invoice/totals.h"
#include "services/modules.h"

namespace qalix::services::invoice {

struct CouponLoyaltyResult {
  // Present when a coupon was accepted (its discount may be 0).
  std::optional<AppliedCoupon> coupon;
  std::int64_t loyalty_points_redeemed = 0;
  std::int64_t loyalty_discount_paisa = 0;
  std::int64_t loyalty_points_earned = 0;
};

// Tests the draft's coupon and points against the first run of the totals.
// When either gives a discount of at least 1 paisa, `input` gets the coupon
// and loyalty discounts and `totals` is replaced by a second run. The refusal
// is the first rule broken (module off, "errors.coupon…", "errors.loyalty…").
// A total-use limit whose count cannot be read refuses the bill with that
// database fault rather than letting the coupon past its limit.
Result<CouponLoyaltyResult> evaluate_coupon_and_loyalty(db::Connection& conn,
                                                        const InvoiceDraft& draft,
                                                        const std::set<modules::Module>& modules,
                                                        const std::vector<PricedLine>& lines, TotalsInput& input,
                                                        Totals& totals, date::year_month_day business_date,
                                                        std::optional<std::int64_t> editing_invoice_id);
// The same, with each line's category already read (none for a line without
// a product or a product without a category), one per line.
Result<CouponLoyaltyResult> evaluate_coupon_and_loyalty(
    db::Connection& conn, const InvoiceDraft& draft, const std::set<modules::Module>& modules,
    const std::vector<PricedLine>& lines, const std::vector<std::optional<db::invoices::LineCategory>>& categories,
    TotalsInput& input, Totals& totals, date::year_month_day business_date,
    std::optional<std::int64_t> editing_invoice_id);

}  // namespace qalix::services::invoice
