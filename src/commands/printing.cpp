#include "commands/printing.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/time.h"
#include "core/validate.h"
#include "db/repo/labels.h"
#include "services/barcode.h"
#include "services/numbering.h"
#include "services/shop_settings.h"

namespace qalix::commands::printing {

Result<std::vector<Label>> product_labels(AppState& state, const std::vector<Counted<counts::Id>>& variant_ids,
                                          Counted<counts::HowMany> copies) {
  QX_CHECK(require_session(state, state.now()));
  if (variant_ids.size() > kMaxLabelVariants || copies < 1 || copies > kMaxLabelCopies)
    return AppError::validation("errors.labelCount");

  std::vector<Label> labels;
  labels.reserve(variant_ids.size() * static_cast<std::size_t>(copies));
  auto db = state.db.lock();
  for (std::int64_t id : variant_ids) {
    auto src = QX_TRY(db::labels::read_label_source(db.conn(), id));
    Label label;
    label.barcodeText = src.barcode.empty() ? src.code : src.barcode;
    // Drawn once per variant; the copies share the text.
    label.barcodeSvg = services::barcode::code128_svg(label.barcodeText);
    label.name = std::move(src.name);
    label.name2 = std::move(src.name2);
    label.code = std::move(src.code);
    label.retailPricePaisa = src.retail_price_paisa;
    label.discountedPricePaisa = src.discounted_price_paisa;
    label.rackLocation = std::move(src.rack_location);
    for (std::int64_t i = 1; i < copies; ++i) labels.push_back(label);
    labels.push_back(std::move(label));
  }
  return labels;
}

Status run_print_action(const ShellCells::PrintAction* action) {
  if (action == nullptr || !*action) return {};
  auto r = (*action)();
  if (!r.ok()) return AppError::internal("print: " + r.error().detail());
  return {};
}

Result<void> print_window(AppState& state) { return run_print_action(state.shell.print_main_window()); }

Result<db::settings::InvoiceSettings> invoice_settings(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return db::settings::read_invoice_settings(db.conn());
}

Result<db::settings::InvoiceSettings> validate_invoice_settings_input(const db::settings::InvoiceSettings& input) {
  db::settings::InvoiceSettings s = input;
  s.invoicePrefix = QX_TRY(db::settings::validate_invoice_prefix(input.invoicePrefix));
  s.invoiceNumberFormat = QX_TRY(limit_text(input.invoiceNumberFormat, 40));
  // The pattern must really number by the sequence: "{SEQ" alone (unclosed,
  // or inside another placeholder) is copied as it stands and would give
  // every invoice the same number.
  if (!services::numbering::numbers_by_sequence(s.invoiceNumberFormat)) return AppError::validation("errors.numberFormat");
  // "|" separates the fields of the receipt verification code, which
  // carries the invoice number: a number holding one could never verify.
  if (s.invoiceNumberFormat.find('|') != std::string::npos) return AppError::validation("errors.numberFormat");
  s.gstInvoiceNumberFormat = QX_TRY(limit_text(input.gstInvoiceNumberFormat, 40));
  // A shop's own GST pattern carries the running number where "NN" stands.
  if (!s.gstInvoiceNumberFormat.empty() && s.gstInvoiceNumberFormat.find("NN") == std::string::npos)
    return AppError::validation("errors.numberFormat");
  if (s.gstRateBp < 0 || s.gstRateBp > 10000) return AppError::validation("errors.gstRate");
  if (s.dockStations < 0 || s.dockStations > 50 || s.shippingDefaultPaisa < 0 ||
      (s.defaultCreditLimitPaisa && *s.defaultCreditLimitPaisa < 0))
    return AppError::validation("errors.invoiceSettings");
  if (s.priceEditMode != "catalog" && s.priceEditMode != "editable")
    return AppError::validation("errors.invoiceSettings");
  s.additionalTextCaption = QX_TRY(limit_text(input.additionalTextCaption, 40));
  return s;
}

Result<db::settings::InvoiceSettings> save_invoice_settings(AppState& state,
                                                            const db::settings::InvoiceSettings& input) {
  const TimePoint now = state.now();
  const auto admin = QX_TRY(require_admin(state, now));
  const auto settings = QX_TRY(validate_invoice_settings_input(input));
  const std::string at = format_instant(now);
  // No write gate: these settings change how the shop looks and numbers, not
  // business records, and a wrong clock must not lock the admin out of them.
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<db::settings::InvoiceSettings> {
    return services::shop_settings::save_invoice_settings(conn, admin, settings, at);
  });
}

}  // namespace qalix::commands::printing
