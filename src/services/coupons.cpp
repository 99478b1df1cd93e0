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
using db::coupons::CouponRule;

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

Result<CouponRule> check_coupon_for_bill(db::Connection& conn, std::string_view code,
                                         std::optional<std::int64_t> customer_id, std::string_view business_date,
                                         std::optional<std::int64_t> editing_invoice_id) {
  const std::string key = make_coupon_code_key(code);
  auto found = QX_TRY(db::coupons::find_coupon_by_key(conn, key));
  if (!found) return AppError::validation("errors.couponUnknown");
  CouponRule c = std::move(*found);
  if (!c.is_active) return AppError::validation("errors.couponInactive");
  if (c.starts_on && *c.starts_on > business_date) return AppError::validation("errors.couponNotYet");
  if (c.expires_on && *c.expires_on < business_date) return AppError::validation("errors.couponExpired");
  if (c.customer_id && (!customer_id || *customer_id != *c.customer_id))
    return AppError::validation("errors.couponCustomer");
  if (c.usage_limit_total) {
    const auto used = QX_TRY(db::loyalty::count_coupon_redemptions(conn, c.id, editing_invoice_id, std::nullopt));
    if (used >= *c.usage_limit_total) return AppError::validation("errors.couponUsedUp");
  }
  if (c.usage_limit_per_customer) {
    if (!customer_id) return AppError::validation("errors.couponCustomer");
    const auto used = QX_TRY(db::loyalty::count_coupon_redemptions(conn, c.id, editing_invoice_id, customer_id));
    if (used >= *c.usage_limit_per_customer) return AppError::validation("errors.couponUsedUp");
  }
  return c;
}

bool line_matches_coupon(const CouponRule& coupon, std::optional<std::int64_t> category_id,
                         std::optional<std::int64_t> parent_id) {
  if (coupon.category_ids.empty()) return true;
  if (!category_id) return false;
  auto has = [&](std::int64_t id) {
    return std::find(coupon.category_ids.begin(), coupon.category_ids.end(), id) != coupon.category_ids.end();
  };
  return has(*category_id) || (parent_id && has(*parent_id));
}

Result<std::int64_t> coupon_discount(const CouponRule& coupon, std::int64_t eligible_base) {
  std::int64_t d = coupon.discount_kind == "percent" ? QX_TRY(mul_div_round(eligible_base, coupon.discount_value, 10000))
                                                     : coupon.discount_value;
  if (coupon.max_discount_paisa && *coupon.max_discount_paisa < d) d = *coupon.max_discount_paisa;
  if (eligible_base < d) d = eligible_base;
  return std::max<std::int64_t>(d, 0);
}

}  // namespace qalix::services::coupons
