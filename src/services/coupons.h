// The rules of a coupon: what the admin may save, and whether a code typed
// on a bill may be used (and for how much). Both run on the caller's
// connection under the database lock; nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"
#include "db/repo/coupons.h"

namespace qalix::services::coupons {

// The data as it is stored: the code trimmed of white space. Validation
// "errors.couponCode" for a trimmed code outside 2..30 characters or with a
// character other than a Unicode letter or number, "-" or "_";
// "errors.couponRule" for a kind other than "percent"/"amount", a percentage
// outside 1..10000 bp, an amount outside 1..100000000 paisa, a cap or limit
// below 1, a negative minimum bill, a date that is not "YYYY-MM-DD" or a
// start after the end. Reads nothing.
Result<db::coupons::CouponData> validate_coupon_data(db::coupons::CouponData data);

// The coupon of `code` if a bill of `customer_id` on `business_date` may
// use it; the first rule it breaks otherwise, as Validation:
// "errors.couponUnknown", "errors.couponInactive", "errors.couponNotYet",
// "errors.couponExpired", "errors.couponCustomer", "errors.couponUsedUp".
// Redemptions of `editing_invoice_id` do not count. A use count that cannot
// be read fails the check (it never lets a limit pass unchecked).
Result<db::coupons::CouponRule> check_coupon_for_bill(db::Connection& conn, std::string_view code,
                                                      std::optional<std::int64_t> customer_id,
                                                      std::string_view business_date,
                                                      std::optional<std::int64_t> editing_invoice_id);

// Whether a line of category `category_id` (whose parent is `parent_id`)
// counts for the coupon: always when the coupon names no category.
bool line_matches_coupon(const db::coupons::CouponRule& coupon, std::optional<std::int64_t> category_id,
                         std::optional<std::int64_t> parent_id);

// The discount on an eligible base: a percentage of it (rounded half away
// from zero) or the fixed amount; then the cap, then at most the base, and
// never below 0.
Result<std::int64_t> coupon_discount(const db::coupons::CouponRule& coupon, std::int64_t eligible_base);

}  // namespace qalix::services::coupons
