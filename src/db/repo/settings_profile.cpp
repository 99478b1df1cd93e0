/*
 * Stores and checks the shop's profile texts, its logo and the idle lock time, all in row 1 of
 * shop_settings. Callers are expected to pass input through validate_shop_profile and save the
 * record it returns, because the writers store what they are given. The logo travels apart from
 * the profile record, so saving the texts leaves the image untouched. Each writer also stamps the
 * row's single updated_at and updated_by.
 */
#include "db/repo/settings_profile.h"

#include "core/validate.h"

namespace qalix::db::settings {

Result<ShopProfile> read_shop_profile(Connection& conn) {
  auto st =
      QX_TRY(conn.query_row("SELECT shop_name, owner_name, branch_name, city, address, phone, phone2, email, ntn, "
                            "gst_number, tagline, footer_text, bank_details FROM shop_settings WHERE id = 1"));
  ShopProfile p;
  // These pointers lead into p, in the order of the SELECT list, so the loop fills the record
  // directly: column 3 goes to city. A new column needs a place in both lists and a higher loop
  // bound.
  std::string* fields[] = {&p.shopName, &p.ownerName, &p.branchName, &p.city,    &p.address,
                           &p.phone,    &p.phone2,    &p.email,      &p.ntn,     &p.gstNumber,
                           &p.tagline,  &p.footerText, &p.bankDetails};
  for (int i = 0; i < 13; ++i) *fields[i] = QX_TRY(st.text_at(i));
  return p;
}

Status update_shop_profile(Connection& conn, const ShopProfile& p, std::string_view at,
                           std::optional<std::int64_t> user_id) {
  // The arguments follow the placeholders by position, and thirteen of them are strings, so a
  // swapped pair would compile and be saved under the wrong columns.
  return conn.execute(
      "UPDATE shop_settings SET shop_name = ?1, owner_name = ?2, branch_name = ?3, city = ?4, address = ?5, "
      "phone = ?6, phone2 = ?7, email = ?8, ntn = ?9, gst_number = ?10, tagline = ?11, footer_text = ?12, "
      "bank_details = ?13, updated_at = ?14, updated_by = ?15 WHERE id = 1",
      p.shopName, p.ownerName, p.branchName, p.city, p.address, p.phone, p.phone2, p.email, p.ntn, p.gstNumber,
      p.tagline, p.footerText, p.bankDetails, at, user_id);
}

Status update_shop_logo(Connection& conn, const std::optional<Image>& logo, std::string_view at,
                        std::optional<std::int64_t> user_id) {
  auto st = QX_TRY(conn.prepare(
      "UPDATE shop_settings SET logo = ?1, logo_mime = ?2, updated_at = ?3, updated_by = ?4 WHERE id = 1"));
  // One call fills parameters 1 and 2, so bytes and media type are set or cleared together. The
  // pointer refers to the caller's image, which outlives the run below.
  QX_CHECK(st.bind_image(1, 2, logo ? &*logo : nullptr));
  st.bind(3, at);
  st.bind(4, user_id);
  return st.run();
}

Result<std::optional<Image>> read_shop_logo(Connection& conn) {
  auto st = QX_TRY(conn.query_row("SELECT logo, logo_mime FROM shop_settings WHERE id = 1"));
  auto mime = QX_TRY(st.opt_text_at(1));
  // A logo counts as present only when both columns hold a value; if either is NULL the answer is
  // none, not an error.
  if (!mime || st.is_null(0)) return std::optional<Image>{};
  Image img;
  img.bytes = QX_TRY(st.blob_at(0));
  img.mime = std::move(*mime);
  return std::optional<Image>(std::move(img));
}

Status update_idle_lock_minutes(Connection& conn, std::int64_t minutes, std::string_view at,
                                std::optional<std::int64_t> user_id) {
  // The value written here is read back through read_setting_int with
  // IntSetting::idle_lock_minutes.
  return conn.execute("UPDATE shop_settings SET idle_lock_minutes = ?1, updated_at = ?2, updated_by = ?3 WHERE id = 1",
                      minutes, at, user_id);
}

Result<ShopProfile> validate_shop_profile(const ShopProfile& in) {
  // The result starts empty and is filled field by field. A field added to ShopProfile but not
  // here would come back empty, and saving the result would blank its column.
  ShopProfile p;
  // The first failure ends the checks, so an empty shop name hides a city that is too long.
  p.shopName = QX_TRY(require_text(in.shopName, 80, "errors.shopNameRequired"));
  p.ownerName = QX_TRY(limit_text(in.ownerName, 80));
  p.branchName = QX_TRY(limit_text(in.branchName, 80));
  p.city = QX_TRY(limit_text(in.city, 60));
  p.address = QX_TRY(limit_text(in.address, 200));
  p.phone = QX_TRY(limit_text(in.phone, 40));
  p.phone2 = QX_TRY(limit_text(in.phone2, 40));
  p.email = QX_TRY(limit_text(in.email, 120));
  p.ntn = QX_TRY(limit_text(in.ntn, 30));
  p.gstNumber = QX_TRY(limit_text(in.gstNumber, 30));
  p.tagline = QX_TRY(limit_text(in.tagline, 120));
  p.footerText = QX_TRY(limit_text(in.footerText, 500));
  p.bankDetails = QX_TRY(limit_text(in.bankDetails, 300));
  return p;
}

wire::json serialize_shop_profile(const ShopProfile& p) { return wire::to_json(p); }

Result<ShopProfile> deserialize_shop_profile(const wire::json& in) {
  ShopProfile p;
  std::string err;
  if (!wire::decode(in, p, err)) return AppError::json(err);
  return p;
}

}  // namespace qalix::db::settings
