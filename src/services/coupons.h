// The rules of a coupon: what the admin may save, saving and deleting one,
// and whether a code typed on a bill may be used (and for how much). All run
// on the caller's connection under the database lock; the writes inside the
// caller's write transaction, each with its audit entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/coupons.h"
#include "services/guards.h"

namespace qalix::services::coupons {

// The data as it is stored: the code trimmed of white space. Validation
// "errors.couponCode" for a trimmed code outside 2..30 characters or with a
// character other than a Unicode letter or number, "-" or "_";
// "errors.couponRule" for a usage limit below 1, a date that is not
// "YYYY-MM-DD" or a start after the end (the discount's kind and range are
// its type's: CouponDiscount; the cap's and the minimum bill's theirs). Reads nothing.
Result<db::coupons::CouponData> validate_coupon_data(db::coupons::CouponData data);

// Creates (no id) or updates a coupon: the coupons module must be on, `data`
// passes validate_coupon_data, its categories and customer must be live and
// its code (by key) free; answers the coupon as stored. Refusals: the module
// off, those of validate_coupon_data, "errors.couponRule" (a category gone),
// "errors.customerGone", "errors.couponTaken", not found.
Result<db::coupons::CouponView> save_coupon(db::Connection& conn, const UserPublic& user,
                                            std::optional<std::int64_t> id, db::coupons::CouponData data,
                                            TimePoint now, std::string_view at);

// Deletes coupon `id` for `why` (already checked). Refusals: the coupons
// module off, not found.
Status delete_coupon(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view why,
                     std::string_view at);
// What delete_coupon would be refused with now: nothing but its module off
// or not found, as it answers them.
Result<guards::Refusal> coupon_deletion_refusal(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::coupons
