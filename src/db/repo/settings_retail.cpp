/*
 * Carries the retail settings between a RetailSettings record and row 1 of shop_settings. One
 * query reads the nine columns by position, and one UPDATE writes them back with the time and user
 * of the change. A new field therefore needs its column, its read index, its placeholder and its
 * argument added in step.
 */
#include "db/repo/settings_retail.h"

namespace qalix::db::settings {

// The retail settings as stored, read back into the page that saves them (see
// StoredKey): defined here alone, so no other file holds it.
struct StoredRetailSettings {
  static constexpr StoredKey key() { return {}; }
};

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
  // The two loyalty rates are range-checked types, so the stored integer enters through
  // from_stored with the key the struct above hands out. decltype follows the field, so a new
  // range in the header needs no edit here.
  s.loyaltyRupeesPerPoint =
      decltype(s.loyaltyRupeesPerPoint)::from_stored(StoredRetailSettings::key(), QX_TRY(st.int_at(5)));
  s.loyaltyPointValuePaisa =
      decltype(s.loyaltyPointValuePaisa)::from_stored(StoredRetailSettings::key(), QX_TRY(st.int_at(6)));
  s.loyaltyMinRedeemPoints = QX_TRY(st.int_at(7));
  s.loyaltyExpiryDays = QX_TRY(st.int_at(8));
  return s;
}

// ?1 to ?9 follow the record's field order; ?10 and ?11 are the stamp.
Status write_retail_settings_row(Connection& conn, const RetailSettings& s, std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "UPDATE shop_settings SET return_policy_days = ?1, scale_barcode_prefix = ?2, scale_item_digits = ?3, "
      "scale_value_kind = ?4, scale_value_digits = ?5, loyalty_rupees_per_point = ?6, "
      "loyalty_point_value_paisa = ?7, loyalty_min_redeem_points = ?8, loyalty_expiry_days = ?9, "
      "updated_at = ?10, updated_by = ?11 WHERE id = 1",
      s.returnPolicyDays, s.scaleBarcodePrefix, s.scaleItemDigits, s.scaleValueKind, s.scaleValueDigits,
      s.loyaltyRupeesPerPoint, s.loyaltyPointValuePaisa, s.loyaltyMinRedeemPoints, s.loyaltyExpiryDays, at, user_id);
}

}  // namespace qalix::db::settings
