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

namespace qalix::db {

Status write_retail_settings_row(Connection& conn, const RetailSettings& s, std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "UPDATE shop_settings SET return_policy_days = ?1, scale_barcode_prefix = ?2, scale_item_digits = ?3, "
      "scale_value_kind = ?4, scale_value_digits = ?5, loyalty_rupees_per_point = ?6, "
      "loyalty_point_value_paisa = ?7, loyalty_min_redeem_points = ?8, loyalty_expiry_days = ?9, "
      "updated_at = ?10, updated_by = ?11 WHERE id = 1",
      s.returnPolicyDays, s.scaleBarcodePrefix, s.scaleItemDigits, s.scaleValueKind, s.scaleValueDigits,
      s.loyaltyRupeesPerPoint, s.loyaltyPointValuePaisa, s.loyaltyMinRedeemPoints, s.loyaltyExpiryDays, at, user_id);
}

}  // namespace qalix::db
