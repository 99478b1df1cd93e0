#include "commands/printing.h"

#include "core/guards.h"
#include "db/repo/labels.h"
#include "services/barcode.h"

namespace qalix::commands::printing {

Result<std::vector<Label>> product_labels(AppState& state, const std::vector<std::int64_t>& variant_ids,
                                          std::int64_t copies) {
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

Status run_print_action(const app::PrintAction* action) {
  if (action == nullptr || !*action) return {};
  auto r = (*action)();
  if (!r.ok()) return AppError::internal("print: " + r.error().detail());
  return {};
}

Result<void> print_window(AppState&) { return run_print_action(app::print_main_window()); }

}  // namespace qalix::commands::printing
