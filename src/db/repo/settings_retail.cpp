#include "db/repo/settings_retail.h"

namespace qalix::db::settings {

Result<RetailSettings> read_retail_settings(Connection& conn) {
  auto st = QX_TRY(conn.query_row(
      "SELECT return_policy_days, scale_barcode_prefix, scale_item_digits, scale_value_kind, scale_value_digits, "
      "loyalty_rupees_per_point, loyalty_point_value_paisa, loyalty_min_redeem_points, loyalty_expiry_days "
      "FROM shop_settings WHERE id = 1"));
  RetailSettings s;
  s.returnPolicyDays = QX_TRY(st.int_at(0));
  s.scaleBarcodePrefix = QX_TRY(st.text_at(1));
  s.scaleItemDigits = QX_TRY(st.int_at(2));
  s.scaleValueKind = QX_TRY(st.text_at(3));
  s.scaleValueDigits = QX_TRY(st.int_at(4));
  s.loyaltyRupeesPerPoint = QX_TRY(st.int_at(5));
  s.loyaltyPointValuePaisa = QX_TRY(st.int_at(6));
  s.loyaltyMinRedeemPoints = QX_TRY(st.int_at(7));
  s.loyaltyExpiryDays = QX_TRY(st.int_at(8));
  return s;
}

}  // namespace qalix::db::settings
