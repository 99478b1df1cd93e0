// The retail programmes' commands: coupons, loyalty accounts and cards, the
// retail settings, staff sales targets, warranties, the quick-sale buttons
// and weighing-scale labels. Reads need a session; writes run in one write
// transaction with their audit entry (a loyalty card change writes none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/coupons.h"
#include "db/repo/loyalty.h"
#include "db/repo/products/products.h"
#include "db/repo/settings_retail.h"
#include "db/repo/targets.h"
#include "db/repo/warranties.h"
#include "services/targets.h"

namespace qalix::commands::retail {

using db::coupons::CouponData;
using db::coupons::CouponView;
using db::loyalty::LoyaltyView;
using db::targets::TargetRow;
using db::warranties::WarrantyRow;

/// A scanned weighing-scale label: the product and the quantity to sell.
struct ScaleHit {
  qalix::db::products::ProductRow row;
  std::int64_t qtyMilli = 0;
  bool operator==(const ScaleHit&) const = default;
};
QX_RECORD(ScaleHit, "src/commands/retail", row, qtyMilli)

// Live coupons whose code contains `q`, newest first, at most 500; inactive
// ones only when asked.
Result<std::vector<CouponView>> list_coupons(AppState& state, std::string q, bool include_inactive);
// Creates (no id) or changes a live coupon; admin only, module coupons.
Result<CouponView> save_coupon(AppState& state, std::optional<Counted<counts::Id>> id, CouponData data);
// Soft-deletes a live coupon with a reason; admin only, module coupons.
Result<void> delete_coupon(AppState& state, Counted<counts::Id> id, std::string reason);

// The customer's loyalty window (module loyalty); never creates an account.
Result<LoyaltyView> loyalty_account(AppState& state, Counted<counts::Id> customer_id);
// Adds or takes away points by hand with a reason; admin only.
Result<LoyaltyView> adjust_loyalty(AppState& state, Counted<counts::Id> customer_id, Counted<counts::Points> points,
                                   std::string reason);
// Gives, changes or (blank) removes the customer's card number.
Result<LoyaltyView> set_loyalty_card(AppState& state, Counted<counts::Id> customer_id, std::string card_no);

Result<db::settings::RetailSettings> retail_settings(AppState& state);
// Admin only; every value within its bounds ("errors.retailSettings").
Result<db::settings::RetailSettings> save_retail_settings(AppState& state, db::settings::RetailSettings settings);

// The year's table of targets and achieved net sales (module targets).
Result<std::vector<TargetRow>> sales_targets(AppState& state, Counted<counts::Year, std::int32_t> year);
// Stores one staff member's twelve monthly targets; admin only.
Result<std::vector<TargetRow>> save_sales_targets(AppState& state, Counted<counts::Id> staff_id,
                                                  Counted<counts::Year, std::int32_t> year,
                                                  std::vector<services::targets::SalesTarget> targets_paisa);

// Warranties found by serial/IMEI, invoice number or customer phone.
Result<std::vector<WarrantyRow>> warranty_lookup(AppState& state, std::string q);
// Marks a warranty active, claimed or void, appending the note.
Result<void> set_warranty_status(AppState& state, Counted<counts::Id> id, std::string status, std::string note);

// The quick-sale buttons' products (at most 30).
Result<std::vector<qalix::db::products::ProductRow>> quick_sale_items(AppState& state);
// What a scanned code means as a scale label; null when it is not one.
Result<std::optional<ScaleHit>> resolve_scale(AppState& state, std::string code);

// The body of sales_targets: guard, module and the table of `year`.
Result<std::vector<TargetRow>> load_sales_targets(AppState& state, std::int64_t year, TimePoint now);

}  // namespace qalix::commands::retail
