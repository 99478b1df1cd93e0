#include "services/invoice/preview.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>

#include "core/stock_marks.h"
#include "db/repo/invoice_view.h"
#include "db/repo/loyalty.h"
#include "db/repo/stock.h"
#include "services/invoice/compute.h"
#include "services/modules.h"
#include "services/stock.h"
#include "services/time.h"

namespace qalix::services::invoice {

namespace {

Result<std::int64_t> checked_sum(std::initializer_list<std::int64_t> plus, std::int64_t minus) {
  std::int64_t v = 0;
  for (auto p : plus)
    if (__builtin_add_overflow(v, p, &v)) return AppError::internal("balance overflow");
  if (__builtin_sub_overflow(v, minus, &v)) return AppError::internal("balance overflow");
  return v;
}

// The serial's word when the save refuses it with `refusal`; a fault that
// is no refusal goes back to the caller.
Result<UnitIn> preview_refused_unit(UnitIn unit, AppError refusal) {
  if (refusal.kind() != ErrorKind::Validation) return refusal;
  unit.fate = UnitInFate::refused;
  unit.messageKey = refusal.detail();
  unit.detailKey = refusal.detail_key();
  for (const auto& [name, value] : refusal.detail_values()) unit.detailValues.push_back({name, value});
  return unit;
}

// What the save does with one serial typed on a buy-back line of `variant`
// (the line's item, sold by serial). `on_bill` holds the search keys of the
// units the bill's buy-back lines named before it: one bill never takes a
// unit in twice. A correction (`editing_id`) first undoes its bill, so a unit
// the bill bought back and still holds comes in again as it stands.
Result<UnitIn> preview_unit_in(db::Connection& conn, std::int64_t variant, const std::string& typed,
                       std::optional<std::int64_t> editing_id, std::set<std::string>& on_bill) {
  UnitIn unit;
  unit.serial = typed;
  auto serial = Serial::check(typed);
  if (!serial.ok()) return preview_refused_unit(std::move(unit), std::move(serial).error());
  const std::string& key = serial.value().key();
  if (!on_bill.insert(key).second)
    return preview_refused_unit(std::move(unit), AppError::validation("errors.serialInvalid"));
  if (editing_id) {
    const auto bought = QX_TRY(db::stock::bought_back_unit(conn, *editing_id, key));
    if (bought && bought->warehouse_id &&
        QX_TRY(db::stock::source_holds_unit(conn, "invoice", *editing_id, bought->serial_id, *bought->warehouse_id,
                                            true))) {
      unit.fate = UnitInFate::kept;
      return unit;
    }
  }
  auto seen = stock::look_at_unit_in(conn, variant, serial.value(), stock::IncomingFrom::customer);
  if (!seen.ok()) return preview_refused_unit(std::move(unit), std::move(seen).error());
  const auto& sale = seen.value().ended_sale;
  if (!seen.value().known) {
    unit.fate = UnitInFate::new_unit;
  } else if (sale && editing_id && sale->invoice_id == *editing_id) {
    // Sold on this very bill: its correction gives it back to stock first.
    return preview_refused_unit(std::move(unit), AppError::validation("errors.serialInvalid"));
  } else if (sale) {
    unit.fate = UnitInFate::from_sale;
    unit.invoiceNo = sale->invoice_no;
    unit.customer = sale->customer;
  } else {
    unit.fate = UnitInFate::back_in;
    unit.status = seen.value().status;
  }
  return unit;
}

// Fills each buy-back line of an item sold by serial with what the save does
// with its serials, each buy-back serial in line order as the save meets
// them. (A unit a sale line of the bill names is in stock until the save, so
// the check refuses it.)
Status preview_units_in(db::Connection& conn, const InvoiceDraft& draft, std::vector<ResolvedLine>& lines,
                     std::optional<std::int64_t> editing_id) {
  const std::size_t n = std::min(lines.size(), draft.lines.size());
  std::set<std::string> on_bill;
  for (std::size_t i = 0; i < n; ++i) {
    const DraftLine& line = draft.lines[i];
    if (line.kind != LineKind::buyback || !lines[i].serialized || !line.variantId) continue;
    for (const auto& text : stock::collect_clean_serials(line.serials))
      lines[i].unitsIn.push_back(QX_TRY(preview_unit_in(conn, *line.variantId, text, editing_id, on_bill)));
  }
  return {};
}

}  // namespace

Result<InvoicePreview> compute_invoice_preview(db::Connection& conn, const UserPublic& user,
                                                                const InvoiceDraft& draft,
                                                                std::optional<std::int64_t> editing_id, TimePoint now) {
  std::optional<db::invoices::EditedInvoice> editing;
  date::year_month_day business_date;
  if (editing_id) {
    const auto stored = QX_TRY(db::invoice_view::load_stored_invoice(conn, *editing_id));
    if (stored.deletedAt && user.role != Role::admin) return AppError(ErrorKind::NotFound);
    const auto date = time::parse_date(stored.businessDate);
    if (!date) return AppError::internal("bad date");
    business_date = *date;
    editing = db::invoices::EditedInvoice{stored.id, stored.customerId, stored.warehouseId, stored.creditPaisa};
  } else {
    business_date = QX_TRY(time::compute_business_date(conn, now));
  }

  auto computed = QX_TRY(compute_invoice(conn, draft, business_date, user.id, user.role, editing, false));
  QX_CHECK(preview_units_in(conn, draft, computed.lines, editing_id));

  std::int64_t store_credit = 0;
  if (!draft.payInFull) {
    if (auto type_id = QX_TRY(db::invoices::payment_type_id_by_code(conn, "store_credit")))
      for (const auto& p : draft.payments)
        if (p.paymentTypeId == *type_id && __builtin_add_overflow(store_credit, p.amountPaisa.value(), &store_credit))
          return AppError::internal("balance overflow");
  }

  InvoicePreview out;
  out.previousBalancePaisa = computed.previous_balance_paisa;
  out.balanceAfterPaisa =
      QX_TRY(checked_sum({computed.previous_balance_paisa, computed.payment_totals.creditPaisa, store_credit},
                         draft.collectPreviousPaisa));
  out.expectedVisitDate = computed.expected_visit_date;
  if (draft.customerId && QX_TRY(modules::read_module_enabled(conn, "loyalty")))
    out.loyaltyPointsAvailable = QX_TRY(db::loyalty::get_available_loyalty_points(conn, *draft.customerId, editing_id));
  out.lines = std::move(computed.lines);
  out.totals = std::move(computed.totals);
  out.payments = computed.payment_totals;
  out.warnings = std::move(computed.warnings);
  out.nextDueKm = computed.next_due_km;
  out.loyaltyPointsEarned = computed.loyalty_points_earned;
  out.exchangeUsedPaisa = computed.exchange_used_paisa;
  out.exchangeLeftPaisa = computed.exchange_left_paisa;
  return out;
}

}  // namespace qalix::services::invoice
