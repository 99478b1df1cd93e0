/*
 * Books customer returns against a saved invoice and lists the invoice's live credit notes.
 * Creating one passes the permission, reason and refund method checks before any transaction
 * opens, then hands a request to the returns service inside one write transaction. Listing needs
 * only a session and reads under the database lock.
 */
#include "commands/returns.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "services/returns.h"

namespace qalix::commands::returns {

Result<ReturnView> create_return(AppState& state, ReturnInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_edit_invoice));
  const auto reason = QX_TRY(require_reason(input.reason));
  // An exchange's credit note is written only by the exchange, with its new bill.
  if (input.refundMethod == RefundMethod::exchange) return AppError::validation("errors.exchange");
  // Made from the same clock reading as now, so the service gets one instant in both forms.
  const std::string at = format_instant(now);

  services::returns::ReturnRequest request;
  request.invoice_id = input.invoiceId;
  request.lines = input.lines;
  request.payment_type_id = input.paymentTypeId;
  request.method = db::returns::refund_method_text(input.refundMethod);
  request.reason = reason;

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<ReturnView> {
    return services::returns::create_return(conn, user, request, now, at);
  });
}

Result<std::vector<ReturnView>> list_returns(AppState& state, Counted<counts::Id> invoice_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  std::vector<ReturnView> out;
  // The answer keeps the order of the ids, and one view that fails to load fails the whole list.
  for (auto id : QX_TRY(db::returns::live_return_ids(db.conn(), invoice_id)))
    out.push_back(QX_TRY(db::returns::load_return_view(db.conn(), id)));
  return out;
}

}  // namespace qalix::commands::returns
