#include "services/coupons.h"

#include <algorithm>

#include "core/arith.h"
#include "core/text.h"
#include "db/repo/loyalty.h"
#include "services/coupon_code.h"
#include "services/time.h"
#include "services/unicode_text.h"

namespace qalix::services::coupons {

using qalix::services::coupon_code::make_coupon_code_key;
using qalix::services::time::parse_date;

using db::coupons::CouponData;

namespace {

bool valid_code(std::string_view code) {
  const auto n = text::char_count(code);
  if (n < 2 || n > 30) return false;
  bool ok = true;
  services::unicode_text::for_each_code_point(code, [&](char32_t c) {
    if (c != U'-' && c != U'_' && !services::unicode_text::is_letter_or_number(c)) ok = false;
  });
  return ok;
}

}  // namespace

Result<CouponData> validate_coupon_data(CouponData d) {
  d.code = std::string(text::trim(d.code));
  if (!valid_code(d.code)) return AppError::validation("errors.couponCode");
  const AppError rule = AppError::validation("errors.couponRule");
  if (d.discountKind == "percent") {
    if (d.discountValue < 1 || d.discountValue > 10000) return rule;
  } else if (d.discountKind == "amount") {
    if (d.discountValue < 1 || d.discountValue > 100000000) return rule;
  } else {
    return rule;
  }
  for (const auto& v : {d.maxDiscountPaisa, d.usageLimitTotal, d.usageLimitPerCustomer})
    if (v && *v < 1) return rule;
  if (d.minBillPaisa < 0) return rule;
  for (const auto& v : {d.startsOn, d.expiresOn})
    if (v && !parse_date(*v)) return rule;
  if (d.startsOn && d.expiresOn && *d.startsOn > *d.expiresOn) return rule;
  return d;
}

}  // namespace qalix::services::coupons
