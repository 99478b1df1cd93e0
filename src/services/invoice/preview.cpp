#include "services/invoice/preview.h"

#include <initializer_list>
#include <utility>

#include "db/repo/invoice_view.h"
#include "db/repo/loyalty.h"
#include "services/invoice/compute.h"
#include "services/modules.h"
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
  return out;
}

}  // namespace qalix::services::invoice
