/*
 * Carries the invoice settings record between the shop_settings row, memory and JSON. Reading and
 * writing work by position, so the SELECT list, the read indexes, the UPDATE placeholders and the
 * argument list have to change together. Page size and GST mode are stored as text and pass
 * through the parse and text helpers on the way in and out. The JSON side leans on the wire
 * functions and the field list declared with the record. Only the invoice prefix has a validator
 * here, and update_invoice_settings does not call it.
 */
#include "db/repo/settings_invoice.h"

#include "core/text.h"

namespace qalix::db::settings {

// The invoice settings as stored, read back into the page that saves them (see
// StoredKey): defined here alone, so no other file holds it.
struct StoredInvoiceSettings {
  // Handed to from_stored for the two money columns when the row is read.
  static constexpr StoredKey key() { return {}; }
};

// Unknown text does not fail the read: a stored "a3" comes back as a5, and saving that record then
// writes "a5" over it.
PageSize parse_page_size(std::string_view t) { return wire::enum_from_text<PageSize>(t).value_or(PageSize::a5); }

GstMode parse_gst_mode(std::string_view t) { return wire::enum_from_text<GstMode>(t).value_or(GstMode::inclusive); }

// The fallback text matches the default of parse_page_size, so whatever is written here reads back
// as a valid size. gst_mode_text pairs with parse_gst_mode in the same way.
std::string_view page_size_text(PageSize p) { return wire::enum_to_text(p).value_or("a5"); }

std::string_view gst_mode_text(GstMode m) { return wire::enum_to_text(m).value_or("inclusive"); }

Result<InvoiceSettings> read_invoice_settings(Connection& conn) {
  // The order of this list fixes the indexes below, from 0 for page_size to 25 for
  // default_credit_limit_paisa. A column inserted in the middle shifts all the later ones.
  auto st = QX_TRY(conn.query_row(
      "SELECT page_size, invoice_prefix, invoice_number_format, gst_invoice_number_format, gst_rate_bp, gst_mode, "
      "round_to_rupee, price_edit_mode, itemized_discounts, product_based_discounts, sales_person_enabled, "
      "card_fields, cheque_fields, service_charges_enabled, shipping_enabled, shipping_default_paisa, dock_stations, "
      "walkin_dock_men, cnic_on_invoice, additional_text_enabled, additional_text_caption, "
      "additional_text_on_invoice, sell_zero_stock, inventory_inline_edit, auto_print, default_credit_limit_paisa "
      "FROM shop_settings WHERE id = 1"));
  InvoiceSettings s;
  s.pageSize = parse_page_size(QX_TRY(st.text_at(0)));
  s.invoicePrefix = QX_TRY(st.text_at(1));
  s.invoiceNumberFormat = QX_TRY(st.text_at(2));
  s.gstInvoiceNumberFormat = QX_TRY(st.text_at(3));
  s.gstRateBp = QX_TRY(st.int_at(4));
  s.gstMode = parse_gst_mode(QX_TRY(st.text_at(5)));
  s.roundToRupee = QX_TRY(st.flag_at(6));
  s.priceEditMode = QX_TRY(st.text_at(7));
  s.itemizedDiscounts = QX_TRY(st.flag_at(8));
  s.productBasedDiscounts = QX_TRY(st.flag_at(9));
  s.salesPersonEnabled = QX_TRY(st.flag_at(10));
  s.cardFields = QX_TRY(st.flag_at(11));
  s.chequeFields = QX_TRY(st.flag_at(12));
  s.serviceChargesEnabled = QX_TRY(st.flag_at(13));
  s.shippingEnabled = QX_TRY(st.flag_at(14));
  // The amount type is taken from the field itself, so this line follows the declaration if its
  // error key changes.
  s.shippingDefaultPaisa =
      decltype(s.shippingDefaultPaisa)::from_stored(StoredInvoiceSettings::key(), QX_TRY(st.int_at(15)));
  s.dockStations = QX_TRY(st.int_at(16));
  s.walkinDockMen = QX_TRY(st.flag_at(17));
  s.cnicOnInvoice = QX_TRY(st.flag_at(18));
  s.additionalTextEnabled = QX_TRY(st.flag_at(19));
  s.additionalTextCaption = QX_TRY(st.text_at(20));
  s.additionalTextOnInvoice = QX_TRY(st.flag_at(21));
  s.sellZeroStock = QX_TRY(st.flag_at(22));
  s.inventoryInlineEdit = QX_TRY(st.flag_at(23));
  s.autoPrint = QX_TRY(st.flag_at(24));
  // This is the one column tested for NULL. NULL leaves the optional empty, which is different
  // from a stored limit of 0. The type is borrowed from shippingDefaultPaisa because this field is
  // an optional around the same Amount type.
  if (!st.is_null(25)) s.defaultCreditLimitPaisa = decltype(s.shippingDefaultPaisa)::from_stored(
      StoredInvoiceSettings::key(), QX_TRY(st.int_at(25)));
  return s;
}

Status update_invoice_settings(Connection& conn, const InvoiceSettings& s, std::string_view at,
                               std::optional<std::int64_t> user_id) {
  // Each placeholder is one above the index used when reading: page_size is column 0 there and ?1
  // here, and default_credit_limit_paisa is 25 and ?26. Many neighbouring arguments are bools, so
  // two swapped ones would still compile and land in each other's columns.
  return conn.execute(
      "UPDATE shop_settings SET page_size = ?1, invoice_prefix = ?2, invoice_number_format = ?3, "
      "gst_invoice_number_format = ?4, gst_rate_bp = ?5, gst_mode = ?6, round_to_rupee = ?7, price_edit_mode = ?8, "
      "itemized_discounts = ?9, product_based_discounts = ?10, sales_person_enabled = ?11, card_fields = ?12, "
      "cheque_fields = ?13, service_charges_enabled = ?14, shipping_enabled = ?15, shipping_default_paisa = ?16, "
      "dock_stations = ?17, walkin_dock_men = ?18, cnic_on_invoice = ?19, additional_text_enabled = ?20, "
      "additional_text_caption = ?21, additional_text_on_invoice = ?22, sell_zero_stock = ?23, "
      "inventory_inline_edit = ?24, auto_print = ?25, default_credit_limit_paisa = ?26, updated_at = ?27, "
      "updated_by = ?28 WHERE id = 1",
      page_size_text(s.pageSize), s.invoicePrefix, s.invoiceNumberFormat, s.gstInvoiceNumberFormat, s.gstRateBp,
      gst_mode_text(s.gstMode), s.roundToRupee, s.priceEditMode, s.itemizedDiscounts, s.productBasedDiscounts,
      s.salesPersonEnabled, s.cardFields, s.chequeFields, s.serviceChargesEnabled, s.shippingEnabled,
      s.shippingDefaultPaisa, s.dockStations, s.walkinDockMen, s.cnicOnInvoice, s.additionalTextEnabled,
      s.additionalTextCaption, s.additionalTextOnInvoice, s.sellZeroStock, s.inventoryInlineEdit, s.autoPrint,
      s.defaultCreditLimitPaisa, at, user_id);
}

Result<std::string> validate_invoice_prefix(std::string_view prefix) {
  // Upper-casing comes before the character test, so lower-case input is accepted: " inv-1 "
  // becomes "INV-1". Callers have to store the returned text, since the argument is left as it
  // was.
  const std::string p = text::ascii_upper(text::trim(prefix));
  // The size is in bytes, which equals the character count for any prefix that passes, because the
  // loop below admits ASCII only.
  if (p.empty() || p.size() > 10) return AppError::validation("errors.invoicePrefix");
  for (char c : p)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return AppError::validation("errors.invoicePrefix");
  return p;
}

wire::json serialize_invoice_settings(const InvoiceSettings& s) { return wire::to_json(s); }
std::string write_invoice_settings_json(const InvoiceSettings& s) { return wire::to_json(s).dump(); }
wire::json serialize_page_size(PageSize p) { return wire::to_json(p); }
std::string write_page_size_json(PageSize p) { return wire::to_json(p).dump(); }
wire::json serialize_gst_mode(GstMode m) { return wire::to_json(m); }

Result<InvoiceSettings> deserialize_invoice_settings(const wire::json& in) {
  InvoiceSettings s;
  std::string err;
  // On a refusal only the error text leaves the function; a partly filled record is dropped.
  if (!wire::decode(in, s, err)) return AppError::json(err);
  return s;
}

// Positions come from visiting the record's own field list, so they follow it when fields are
// added or moved. "pageSize" gives 0, "gstRateBp" gives 4 and "defaultCreditLimitPaisa" gives 25.
std::optional<std::size_t> match_invoice_settings_key(std::string_view key) {
  std::optional<std::size_t> found;
  std::size_t i = 0;
  // The visitor needs an object to walk over; the values in it are ignored.
  InvoiceSettings probe;
  qx_visit(
      [&](std::string_view name, const auto&) {
        // The lambda has no way to stop the visit, so the test on found keeps the first match
        // while i goes on counting.
        if (!found && name == key) found = i;
        ++i;
      },
      probe);
  return found;
}

namespace {
// Shared by both enum readers, so they accept the same forms and report errors alike. The zero
// value that v starts with is returned only after decode has accepted the input and set it.
template <class E>
Result<E> decode_enum(const wire::json& in) {
  E v{};
  std::string err;
  if (!wire::decode(in, v, err)) return AppError::json(err);
  return v;
}
}  // namespace

Result<PageSize> deserialize_page_size(const wire::json& in) { return decode_enum<PageSize>(in); }
Result<GstMode> deserialize_gst_mode(const wire::json& in) { return decode_enum<GstMode>(in); }

}  // namespace qalix::db::settings
