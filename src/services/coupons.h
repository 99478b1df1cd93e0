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

}  // namespace qalix::services::coupons
