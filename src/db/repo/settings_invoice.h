// The invoice and print settings record: paper size, numbering, GST rate and
// mode, rounding, price editing and the counter/bill switches. Twenty-six
// columns of the one shop_settings row. GST on/off and credit sales on/off are
// the `gst` and `credit` business modules, not columns here. Callers hold the
// database lock; the writer does not validate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::settings {

enum class PageSize { a4, a5, a6, thermal80 };
QX_ENUM(PageSize, "src/db/repo/settings", a4, a5, a6, thermal80)

enum class GstMode { inclusive, exclusive };
QX_ENUM(GstMode, "src/db/repo/settings", inclusive, exclusive)

/// GST on/off and credit sales on/off are not columns here: they are the `gst`
/// and `credit` business modules.
struct InvoiceSettings {
  PageSize pageSize = PageSize::a5;
  std::string invoicePrefix;
  std::string invoiceNumberFormat;
  std::string gstInvoiceNumberFormat;
  Counted<counts::BasisPoints> gstRateBp = 0;
  GstMode gstMode = GstMode::inclusive;
  bool roundToRupee = false;
  std::string priceEditMode;
  bool itemizedDiscounts = false;
  bool productBasedDiscounts = false;
  bool salesPersonEnabled = false;
  bool cardFields = false;
  bool chequeFields = false;
  bool serviceChargesEnabled = false;
  bool shippingEnabled = false;
  Amount<"errors.invoiceSettings"> shippingDefaultPaisa;
  Counted<counts::HowMany> dockStations = 0;
  bool walkinDockMen = false;
  bool cnicOnInvoice = false;
  bool additionalTextEnabled = false;
  std::string additionalTextCaption;
  bool additionalTextOnInvoice = false;
  bool sellZeroStock = false;
  bool inventoryInlineEdit = false;
  bool autoPrint = false;
  std::optional<Amount<"errors.invoiceSettings">> defaultCreditLimitPaisa;
  bool operator==(const InvoiceSettings&) const = default;
};
QX_RECORD(InvoiceSettings, "src/db/repo/settings", pageSize, invoicePrefix, invoiceNumberFormat,
          gstInvoiceNumberFormat, gstRateBp, gstMode, roundToRupee, priceEditMode, itemizedDiscounts,
          productBasedDiscounts, salesPersonEnabled, cardFields, chequeFields, serviceChargesEnabled, shippingEnabled,
          shippingDefaultPaisa, dockStations, walkinDockMen, cnicOnInvoice, additionalTextEnabled,
          additionalTextCaption, additionalTextOnInvoice, sellZeroStock, inventoryInlineEdit, autoPrint,
          defaultCreditLimitPaisa)

// The pattern of GST invoice numbers when the shop left its own empty.
inline constexpr std::string_view kDefaultGstNumberFormat = "{PREFIX}-GST-{SEQ:5}";

// Stored page-size text: "a4", "a6", "thermal80" as such, anything else a5.
PageSize parse_page_size(std::string_view text);
// Stored GST mode text: exactly "exclusive" is exclusive, anything else inclusive.
GstMode parse_gst_mode(std::string_view text);
std::string_view page_size_text(PageSize p);
std::string_view gst_mode_text(GstMode m);

// The record of row 1.
Result<InvoiceSettings> read_invoice_settings(Connection& conn);

// Writes the twenty-six columns with updated_at = `at`, updated_by = `user_id`.
Status update_invoice_settings(Connection& conn, const InvoiceSettings& s, std::string_view at,
                               std::optional<std::int64_t> user_id);

// Trimmed and upper-cased, 1 to 10 of A-Z, 0-9 and "-"; else Validation
// "errors.invoicePrefix".
Result<std::string> validate_invoice_prefix(std::string_view prefix);

// JSON forms (audit images, the industry catalogue, the setup lead).
wire::json serialize_invoice_settings(const InvoiceSettings& s);
std::string write_invoice_settings_json(const InvoiceSettings& s);
wire::json serialize_page_size(PageSize p);
std::string write_page_size_json(PageSize p);
wire::json serialize_gst_mode(GstMode m);

// Reads the record from a command argument; types only, callers validate.
Result<InvoiceSettings> deserialize_invoice_settings(const wire::json& in);

// The position (0 to 25, in the record's order) of the field that an argument
// key names, or none for a key the record does not have (such keys are
// ignored). Keys are matched exactly.
std::optional<std::size_t> match_invoice_settings_key(std::string_view key);

// A page size or GST mode given as its text ("a4") or as an object with the
// text as its single key and null as its value ({"a4": null}); anything else
// is the JSON reader's refusal.
Result<PageSize> deserialize_page_size(const wire::json& in);
Result<GstMode> deserialize_gst_mode(const wire::json& in);

}  // namespace qalix::db::settings
