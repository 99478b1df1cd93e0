#include "commands/invoice_edit.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/validate.h"
#include "db/repo/invoice_store.h"
#include "db/repo/exchanges.h"
#include "db/repo/returns.h"
#include "db/repo/settings_invoice.h"
#include "services/audit.h"
#include "services/customer_balance.h"
#include "services/due.h"
#include "services/invoice_create.h"
#include "services/invoice_draft.h"
#include "services/invoice_effects.h"
#include "services/invoice_numbering.h"
#include "services/invoice_reopen.h"
#include "services/invoice_reversal.h"
#include "services/phone.h"
#include "services/time.h"

namespace qalix::commands::sales {

using db::invoice_view::InvoiceView;

wire::json invoice_view_to_json(const db::invoice_view::InvoiceView& view) {
  return wire::to_json(view);
}

Result<void> delete_invoice(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_delete_invoice));
  const auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    const auto stored = QX_TRY(db::invoice_view::load_stored_invoice(conn, id));
    if (stored.deletedAt) return AppError(ErrorKind::NotFound);
    QX_CHECK(require_open_day(conn, stored.businessDate));
    if (QX_TRY(db::returns::count_live_returns(conn, id)) > 0)
      return AppError::validation("errors.invoiceHasReturns");
    const auto before = QX_TRY(db::invoice_view::load_invoice_view(conn, id));

    QX_CHECK(services::invoice::reverse_invoice_effects(conn, id, true, at));
    QX_CHECK(services::invoice::reverse_invoice_stock(conn, id, false, user.id, at, stored.businessDate));
    QX_CHECK(db::invoice_store::reverse_invoice_commissions(conn, id, at));
    QX_CHECK(db::invoice_store::withdraw_invoice_collections(conn, id, at, user.id, "invoice deleted"));
    QX_CHECK(db::invoice_store::mark_invoice_deleted(conn, id, at, user.id, why));
    if (stored.customerId) {
      QX_CHECK(services::customer_balance::refresh_customer_balance(conn, *stored.customerId, at));
      QX_CHECK(services::due::refresh_reminder_schedule(conn, stored.customerId, at));
    }
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        services::audit::AuditEntry{"delete", "invoice", id, invoice_view_to_json(before), std::nullopt, why}));
    return {};
  });
}

Result<InvoiceView> edit_invoice(AppState& state, std::int64_t id, InvoiceDraft draft, std::string reason) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_edit_invoice));
  const auto why = QX_TRY(require_reason(reason));
  const bool pk = QX_TRY(services::phone::load_pk_phone_flag(state));
  const auto clean = QX_TRY(services::invoice::normalize_invoice_draft(draft, pk));
  // Exchange credit is only real when a credit note of the same transaction
  // backs it; an edit has none.
  if (clean.exchangeCreditPaisa != 0) return AppError::validation("errors.exchange");
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<InvoiceView> {
    const auto stored = QX_TRY(db::invoice_view::load_stored_invoice(conn, id));
    if (stored.deletedAt) return AppError(ErrorKind::NotFound);
    if (QX_TRY(db::exchanges::is_exchange_bill(conn, id))) return AppError::validation("errors.exchangeLocked");
    QX_CHECK(require_open_day(conn, stored.businessDate));
    // Lines named by a credit note, even a deleted one, cannot be rewritten.
    if (QX_TRY(db::returns::count_live_returns(conn, id)) > 0 || QX_TRY(db::invoice_store::invoice_lines_returned(conn, id)))
      return AppError::validation("errors.invoiceHasReturns");
    const auto before = QX_TRY(db::invoice_view::load_invoice_view(conn, id));
    const auto day = services::time::parse_date(stored.businessDate);
    if (!day) return AppError::internal("bad date");

    const db::invoices::EditedInvoice editing{stored.id, stored.customerId, stored.warehouseId, stored.creditPaisa};
    const auto computed =
        QX_TRY(services::invoice::compute_invoice(conn, clean, *day, user.id, user.role, editing, true));
    const auto settings = QX_TRY(db::settings::read_invoice_settings(conn));

    QX_CHECK(services::invoice::reverse_invoice_effects(conn, id, false, at));
    QX_CHECK(services::invoice::reverse_invoice_stock(conn, id, true, user.id, at, stored.businessDate));

    const auto gst_no = QX_TRY([&]() -> Result<std::optional<std::string>> {
      // The stored GST number stays unless the draft names another or drops it.
      if (stored.gstInvoiceNo && clean.gstInvoice &&
          (clean.gstInvoiceNo.empty() || clean.gstInvoiceNo == *stored.gstInvoiceNo))
        return stored.gstInvoiceNo;
      return services::invoice::assign_gst_invoice_number(conn, clean, settings, *day, id);
    }());
    const auto header = services::invoice::assemble_invoice_header(clean, computed, stored.businessDate,
                                                                   computed.expected_visit_date, stored.warehouseId,
                                                                   gst_no);
    QX_CHECK(services::invoice::update_invoice_header(conn, id, header, computed.totals, at, user.id));
    const auto item_ids = QX_TRY(services::invoice::write_invoice_lines(
        conn, id, computed.priced_lines, computed.totals.lines, computed.payments,
        services::invoice::collect_invoice_staff(clean), at));
    QX_CHECK(services::invoice::record_invoice_stock(conn, id, stored.warehouseId, computed.priced_lines, item_ids,
                                                     clean.lines, settings.sellZeroStock, user.id, at,
                                                     stored.businessDate));
    QX_CHECK(services::invoice::record_staff_commissions(conn, id, item_ids, computed.priced_lines,
                                                         computed.totals.lines, clean, user.id, stored.businessDate,
                                                         at));
    QX_CHECK(services::invoice::record_invoice_services(conn, id, clean, computed.priced_lines, item_ids,
                                                        stored.businessDate, at));
    QX_CHECK(services::invoice::record_rewards_and_warranties(conn, id, clean, computed, item_ids, stored.businessDate,
                                                              at, user.id));
    QX_CHECK(services::invoice::update_vehicle_visit(conn, id, clean, computed, stored.businessDate, at, user.id));
    QX_CHECK(services::invoice::record_balance_collection(conn, id, clean, stored.businessDate, at, user.id));

    QX_CHECK(db::invoice_store::count_invoice_edit(conn, id));
    QX_CHECK(services::invoice::update_customer_visit(conn, clean.customerId, stored.businessDate, at));
    if (stored.customerId && clean.customerId != stored.customerId)
      QX_CHECK(services::invoice::update_customer_visit(conn, stored.customerId, stored.businessDate, at));

    auto after = QX_TRY(db::invoice_view::load_invoice_view(conn, id));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        services::audit::AuditEntry{"update", "invoice", id, invoice_view_to_json(before), invoice_view_to_json(after),
                                    why}));
    return after;
  });
}

Result<InvoiceDraft> invoice_draft(AppState& state, std::int64_t id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_edit_invoice));
  auto db = state.db.lock();
  return services::invoice::load_invoice_draft(db.conn(), id);
}

Result<std::vector<DraftLine>> repeat_last(AppState& state, std::optional<std::int64_t> vehicle_id,
                                           std::optional<std::int64_t> customer_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return services::invoice::repeat_last_lines(db.conn(), vehicle_id, customer_id);
}

}  // namespace qalix::commands::sales
