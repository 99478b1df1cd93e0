// Coupons: the codes the admin defines (coupons, coupon_categories) and the
// reads of their use. Written only by the coupon commands; redemptions are
// the invoice engine's. Callers hold the database lock, writers their write
// transaction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/lenient_record.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::coupons {

// What a coupon takes off: an amount or a percentage.
enum class CouponKind { amount, percent };
QX_ENUM(CouponKind, "src/db/repo/coupons", amount, percent)

// A coupon's discount: an amount of 1 paisa to 10^8 (Rs 1,000,000), or a
// percentage of 0.01% to 100% in basis points. Either beyond its range, and
// a kind that is neither, is "errors.couponRule". The kind travels as a
// plain text ("amount" or "percent").
struct CouponDiscountRule {
  using Kind = CouponKind;
  static constexpr std::string_view kKindKey = "discountKind";
  static constexpr std::string_view kValueKey = "discountValue";
  static constexpr std::array kRanges = {KindRange<Kind>{Kind::amount, 1, 100'000'000, "errors.couponRule"},
                                         KindRange<Kind>{Kind::percent, 1, kWholeBasisPoints, "errors.couponRule"}};
  static constexpr std::string_view kUnknownKindKey = "errors.couponRule";
  static constexpr bool kKindTravelsAsText = true;
};
using CouponDiscount = TaggedAmount<CouponDiscountRule>;

/// The editable data of a coupon.
struct CouponData {
  std::string code;
  std::optional<Counted<counts::Id>> customerId;
  /// discountKind "amount" (paisa) or "percent" (basis points), and discountValue.
  CouponDiscount discount;
  // At least 1 paisa where given.
  std::optional<CheckedAmount<"errors.couponRule", 1>> maxDiscountPaisa;
  Amount<"errors.couponRule"> minBillPaisa;
  std::optional<std::string> startsOn;
  std::optional<std::string> expiresOn;
  std::optional<Counted<counts::HowMany>> usageLimitTotal;
  std::optional<Counted<counts::HowMany>> usageLimitPerCustomer;
  /// Empty: every category.
  std::vector<Counted<counts::Id>> categoryIds;
  bool isActive = true;
  bool operator==(const CouponData&) const = default;
};
QX_RECORD(CouponData, "src/db/repo/coupons", code, customerId, discount, maxDiscountPaisa,
          minBillPaisa, startsOn, expiresOn, usageLimitTotal, usageLimitPerCustomer, categoryIds, isActive)
QX_LENIENT_RECORD(CouponData, R"({"customerId": null, "maxDiscountPaisa": null, "startsOn": null,
                                  "expiresOn": null, "usageLimitTotal": null, "usageLimitPerCustomer": null})")

/// A stored coupon with its use so far.
struct CouponView {
  std::int64_t id = 0;
  CouponData data;
  /// The bound customer's name, also after that customer was deleted.
  std::optional<std::string> customer;
  std::int64_t used = 0;
  std::int64_t discountGivenPaisa = 0;
  std::string createdAt;
  bool operator==(const CouponView&) const = default;
};
QX_RECORD(CouponView, "src/db/repo/coupons", id, data, customer, used, discountGivenPaisa, createdAt)

// The live coupon `id` with its categories (ascending) and its live
// redemptions counted; NotFound for a missing or deleted coupon.
Result<CouponView> load_coupon(Connection& conn, std::int64_t id);

// Ids of live coupons, newest first (created_at, then id), at most 500:
// inactive ones only with `include_inactive`; `pattern` a LIKE pattern over
// the code ("%%" matches all).
Result<std::vector<std::int64_t>> list_coupon_ids(Connection& conn, bool include_inactive, std::string_view pattern);

Result<bool> is_live_category(Connection& conn, std::int64_t category_id);
Result<bool> is_live_customer(Connection& conn, std::int64_t customer_id);

// Whether a live coupon other than `except_id` has this code key.
Result<bool> is_code_key_taken(Connection& conn, std::string_view code_key, std::optional<std::int64_t> except_id);

// `data.code` is the trimmed code; its categories are written separately.
Result<std::int64_t> insert_coupon(Connection& conn, const CouponData& data, std::string_view code_key,
                                   std::string_view uuid, std::string_view at, std::int64_t user_id);
Status update_coupon(Connection& conn, std::int64_t id, const CouponData& data, std::string_view code_key,
                     std::string_view at);
// Rewrites the coupon's categories whole (a repeated id is stored once).
Status replace_coupon_categories(Connection& conn, std::int64_t id, const std::vector<std::int64_t>& category_ids);
Status delete_coupon_row(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                         std::string_view reason);

}  // namespace qalix::db::coupons
