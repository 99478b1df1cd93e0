// The retail settings record: returns policy, weighing-scale barcodes and
// loyalty points. Nine columns of the one shop_settings row, written only by
// the retail settings command. Callers hold the database lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::settings {

/// Retail: returns policy, weighing-scale barcodes and loyalty points.
struct RetailSettings {
  /// Returns later than this many days after the bill need the owner.
  Counted<counts::Days> returnPolicyDays = 0;
  /// Scale labels start with this (e.g. "21"); empty = no scale barcodes.
  std::string scaleBarcodePrefix;
  /// Digits of the item code after the prefix.
  Counted<counts::Digits> scaleItemDigits = 0;
  /// "weight" (grams) or "price" (paisa): what the value part of a scale label holds.
  std::string scaleValueKind;
  Counted<counts::Digits> scaleValueDigits = 0;
  /// One point for every this many rupees (items without a category), 1 to 100000.
  CheckedInteger<RupeeUnit, "errors.retailSettings", 1, 100'000> loyaltyRupeesPerPoint;
  /// What one point is worth when redeemed, in minor units (1 to 100000).
  CheckedAmount<"errors.retailSettings", 1, 100'000> loyaltyPointValuePaisa;
  Counted<counts::Points> loyaltyMinRedeemPoints = 0;
  /// Days after which earned points expire; 0 = points never expire.
  Counted<counts::Days> loyaltyExpiryDays = 0;
  bool operator==(const RetailSettings&) const = default;
};
QX_RECORD(RetailSettings, "src/db/repo/settings", returnPolicyDays, scaleBarcodePrefix, scaleItemDigits,
          scaleValueKind, scaleValueDigits, loyaltyRupeesPerPoint, loyaltyPointValuePaisa, loyaltyMinRedeemPoints,
          loyaltyExpiryDays)

// The record of row 1, values as stored; a wrong storage class or a missing
// row is a database error.
Result<RetailSettings> read_retail_settings(Connection& conn);

// Stores the nine values in row 1 with the time and the user of the change.
// The caller has validated them and holds its write transaction.
Status write_retail_settings_row(Connection& conn, const RetailSettings& s, std::string_view at, std::int64_t user_id);

}  // namespace qalix::db::settings
