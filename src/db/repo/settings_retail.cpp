#include "db/repo/settings_retail.h"

#include "db/repo/settings_row.h"

namespace qalix::db {

using namespace settings_row;

Result<RetailSettings> read_retail_settings(Connection& conn) {
  auto st = QX_TRY(select_row(
      conn,
      "SELECT return_policy_days, scale_barcode_prefix, scale_item_digits, scale_value_kind, scale_value_digits, "
      "loyalty_rupees_per_point, loyalty_point_value_paisa, loyalty_min_redeem_points, loyalty_expiry_days "
      "FROM shop_settings WHERE id = 1"));
  RetailSettings s;
  s.returnPolicyDays = QX_TRY(get_int(st, 0, "return_policy_days"));
  s.scaleBarcodePrefix = QX_TRY(get_text(st, 1, "scale_barcode_prefix"));
  s.scaleItemDigits = QX_TRY(get_int(st, 2, "scale_item_digits"));
  s.scaleValueKind = QX_TRY(get_text(st, 3, "scale_value_kind"));
  s.scaleValueDigits = QX_TRY(get_int(st, 4, "scale_value_digits"));
  s.loyaltyRupeesPerPoint = QX_TRY(get_int(st, 5, "loyalty_rupees_per_point"));
  s.loyaltyPointValuePaisa = QX_TRY(get_int(st, 6, "loyalty_point_value_paisa"));
  s.loyaltyMinRedeemPoints = QX_TRY(get_int(st, 7, "loyalty_min_redeem_points"));
  s.loyaltyExpiryDays = QX_TRY(get_int(st, 8, "loyalty_expiry_days"));
  return s;
}

}  // namespace qalix::db
