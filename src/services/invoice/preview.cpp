#include "services/invoice/preview.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/stock_marks.h"
#include "db/repo/invoice_view.h"
#include "db/repo/loyalty.h"
#include "db/repo/stock.h"
#include "db/repo/unit_claims.h"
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

// What the save does with one unit a buy-back line names (as
// take_in_bought_units takes it in through bring_unit_in): refused as the
// door refuses it, kept by the bill being corrected, or brought in new, from
// its sale, or back from elsewhere.
Result<IncomingUnit> incoming_unit(db::Connection& conn, std::int64_t variant, const Serial& serial,
                                   std::optional<std::int64_t> editing_id) {
  IncomingUnit unit;
  unit.serial = serial.text();
  if (editing_id)
    if (const auto known = QX_TRY(db::stock::serial_whereabouts(conn, variant, serial.key())))
      if (const auto by = QX_TRY(db::unit_claims::unit_brought_in_by(conn, known->id));
          by && by->source_type == "invoice" && by->source_id == *editing_id && known->status == "in_stock") {
        unit.fate = "kept";
        return unit;
      }
  auto known = stock::check_incoming_serial(conn, variant, serial.key(), stock::IncomingFrom::customer);
  if (!known) {
    if (known.error().kind() != ErrorKind::Validation) return std::move(known).error();
    unit.fate = "refused";
    unit.refusal = known.error().detail();
    if (!known.error().detail_key().empty()) unit.detailKey = known.error().detail_key();
    for (const auto& [name, value] : known.error().detail_values())
      if (name == "warehouse") unit.warehouse = value;
    return unit;
  }
  if (!*known) {
    unit.fate = "new";
  } else if (auto bill = QX_TRY(db::unit_claims::holding_bill_no(conn, **known))) {
    unit.fate = "fromSale";
    unit.invoiceNo = std::move(bill);
  } else {
    unit.fate = "backIn";
  }
  return unit;
}

// Each buy-back line of an item sold by serial, with what the save does with
// each unit it names, one entry a unit (the same serial typed again is one),
// and how many more its quantity asks for.
Result<std::vector<IncomingLine>> incoming_lines(db::Connection& conn, const InvoiceDraft& draft,
                                                 const std::vector<ResolvedLine>& resolved,
                                                 std::optional<std::int64_t> editing_id) {
  std::vector<IncomingLine> out;
  for (std::size_t i = 0; i < draft.lines.size() && i < resolved.size(); ++i) {
    const DraftLine& line = draft.lines[i];
    if (line.kind != LineKind::buyback || !line.variantId || !resolved[i].serialized) continue;
    IncomingLine in;
    in.line = static_cast<std::int64_t>(i) + 1;
    std::vector<std::string> keys;
    for (const auto& typed : stock::collect_clean_serials(line.serials)) {
      auto serial = Serial::check(typed);
      if (!serial) {
        in.units.push_back(IncomingUnit{typed, "refused", std::nullopt, serial.error().detail(), std::nullopt,
                                        std::nullopt});
        continue;
      }
      if (std::find(keys.begin(), keys.end(), serial->key()) != keys.end()) continue;
      keys.push_back(serial->key());
      in.units.push_back(QX_TRY(incoming_unit(conn, *line.variantId, *serial, editing_id)));
    }
    const __int128 asked = -static_cast<__int128>(resolved[i].baseQtyMilli) / 1000;
    const __int128 named = static_cast<__int128>(in.units.size());
    in.missing = asked > named ? static_cast<std::int64_t>(asked - named) : 0;
    out.push_back(std::move(in));
  }
  return out;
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
  if (auto incoming = QX_TRY(incoming_lines(conn, draft, out.lines, editing_id)); !incoming.empty())
    out.incoming = std::move(incoming);
  return out;
}

}  // namespace qalix::services::invoice
