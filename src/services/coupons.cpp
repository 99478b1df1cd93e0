/*
 * Saves and deletes coupons, with the coupons module checked before anything else is read. A save
 * runs the checks that need no database first, then those on categories, customer and code, and
 * only then writes the row, its categories and the audit entry. Deletion and its preview share one
 * look-up, so both answer a missing coupon or a module that is off in the same way.
 */
#include "services/coupons.h"

#include <algorithm>

#include "core/arith.h"
#include "core/text.h"
#include "core/ulid.h"
#include "db/repo/loyalty.h"
#include "services/audit.h"
#include "services/coupon_code.h"
#include "services/modules.h"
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
  // The callback cannot end the walk, so `ok` only ever turns false and one bad character decides.
  // A space inside the code fails here too, since trimming removes just the outer ones.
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
  // An absent limit passes, while a limit of 0 is refused.
  for (const auto& v : {d.usageLimitTotal, d.usageLimitPerCustomer})
    if (v && *v < 1) return rule;
  for (const auto& v : {d.startsOn, d.expiresOn})
    if (v && !parse_date(*v)) return rule;
  // Both dates have passed parse_date, and text in the form "YYYY-MM-DD" sorts in date order:
  // "2024-09-30" comes before "2024-10-01". Equal dates pass, for a coupon of one day.
  if (d.startsOn && d.expiresOn && *d.startsOn > *d.expiresOn) return rule;
  return d;
}

Result<db::coupons::CouponView> save_coupon(db::Connection& conn, const UserPublic& user,
                                            std::optional<std::int64_t> id, db::coupons::CouponData data,
                                            TimePoint now, std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::coupons));
  auto d = QX_TRY(validate_coupon_data(std::move(data)));
  for (auto c : d.categoryIds)
    if (!QX_TRY(db::coupons::is_live_category(conn, c))) return AppError::validation("errors.couponRule");
  if (d.customerId && !QX_TRY(db::coupons::is_live_customer(conn, *d.customerId)))
    return AppError::validation("errors.customerGone");
  const std::string key = coupon_code::make_coupon_code_key(d.code);
  if (QX_TRY(db::coupons::is_code_key_taken(conn, key, id))) return AppError::validation("errors.couponTaken");
  std::int64_t coupon_id;
  // On an update the load serves only for its failure: an unknown id ends the save before any
  // write.
  if (id) {
    (void)QX_TRY(db::coupons::load_coupon(conn, *id));
    QX_CHECK(db::coupons::update_coupon(conn, *id, d, key, at));
    coupon_id = *id;
  } else {
    coupon_id = QX_TRY(db::coupons::insert_coupon(conn, d, key, new_ulid(now), at, user.id));
  }
  // Comes after the insert because a new coupon has no id until then.
  QX_CHECK(db::coupons::replace_coupon_categories(
      conn, coupon_id, std::vector<std::int64_t>(d.categoryIds.begin(), d.categoryIds.end())));
  auto view = QX_TRY(db::coupons::load_coupon(conn, coupon_id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"save", "coupon", coupon_id, std::nullopt, wire::json{{"code", view.data.code}}, std::nullopt}));
  return view;
}

namespace {

// The coupon a deletion would take; the module off or not found as the deletion answers.
Result<db::coupons::CouponView> coupon_to_delete(db::Connection& conn, std::int64_t id) {
  QX_CHECK(modules::require_module(conn, modules::Module::coupons));
  return db::coupons::load_coupon(conn, id);
}

}  // namespace

Result<guards::Refusal> coupon_deletion_refusal(db::Connection& conn, std::int64_t id) {
  QX_CHECK(coupon_to_delete(conn, id));
  return guards::Refusal{};
}

Status delete_coupon(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view why,
                     std::string_view at) {
  // Loaded before the row is deleted, because the audit entry records the code it had.
  auto before = QX_TRY(coupon_to_delete(conn, id));
  QX_CHECK(db::coupons::delete_coupon_row(conn, id, at, user.id, why));
  return audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"delete", "coupon", id, wire::json{{"code", before.data.code}}, std::nullopt, std::string(why)});
}

}  // namespace qalix::services::coupons
