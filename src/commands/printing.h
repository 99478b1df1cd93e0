// The records and enums of `src/commands/printing` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/settings_invoice.h"

namespace qalix::commands::printing {

struct Label {
  std::string name;
  std::string name2;
  std::string code;
  // What the barcode encodes: the barcode, else the item code.
  std::string barcodeText;
  std::optional<std::string> barcodeSvg;
  std::int64_t retailPricePaisa = 0;
  std::optional<std::int64_t> discountedPricePaisa;
  std::string rackLocation;
  bool operator==(const Label&) const = default;
};
QX_RECORD(Label, "src/commands/printing", name, name2, code, barcodeText, barcodeSvg, retailPricePaisa, discountedPricePaisa, rackLocation)

// The most variants one label call takes, and the copies per variant.
inline constexpr std::size_t kMaxLabelVariants = 500;
inline constexpr std::int64_t kMaxLabelCopies = 100;

// `copies` equal labels for each id in the given order (a repeated id is
// served again), read under one hold of the database lock. Any signed-in
// user. "errors.labelCount" for more than 500 ids or copies outside 1..100;
// an id without a variant fails the whole call with not found.
Result<std::vector<Label>> product_labels(AppState& state, const std::vector<Counted<counts::Id>>& variant_ids,
                                          Counted<counts::HowMany> copies);

// Hands a print request for the main window to the window shell and returns
// without waiting for the print dialog. Needs no sign-in and no database.
// Without a window (the loopback bridge, tests) it does nothing.
Result<void> print_window(AppState& state);

// print_window's work with the given print action: nothing for null, else
// the action, whose failure becomes the internal error "print: " + its text.
Status run_print_action(const ShellCells::PrintAction* action);

// The stored invoice settings; any signed-in user.
Result<db::settings::InvoiceSettings> invoice_settings(AppState& state);

// The checks a save applies, in order, and the record it stores: the prefix
// normalised, the number patterns and the caption trimmed. Validation with the
// key of the first failing check.
Result<db::settings::InvoiceSettings> validate_invoice_settings_input(const db::settings::InvoiceSettings& input);

// Validates `input`, stores it with an audit entry ("settings_change" on
// "settings" 0) and answers the record read back inside the same
// transaction. Admins only; nothing is written on a refusal.
Result<db::settings::InvoiceSettings> save_invoice_settings(AppState& state,
                                                            const db::settings::InvoiceSettings& input);

}  // namespace qalix::commands::printing
