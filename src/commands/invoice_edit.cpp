#include "commands/invoice_edit.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/validate.h"
#include "db/repo/invoice_undo.h"
#include "db/repo/returns.h"
#include "services/audit.h"
#include "services/customer_balance.h"
#include "services/due.h"
#include "services/invoice_reopen.h"
#include "services/invoice_reversal.h"

namespace qalix::commands::sales {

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
    QX_CHECK(db::invoices::reverse_invoice_commissions(conn, id, at));
    QX_CHECK(db::invoices::withdraw_invoice_collections(conn, id, at, user.id, "invoice deleted"));
    QX_CHECK(db::invoices::mark_invoice_deleted(conn, id, at, user.id, why));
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
