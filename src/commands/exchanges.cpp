/*
 * Values the goods of an exchange and carries the exchange out, both for users who may edit
 * invoices. The value is read under the database lock, while the exchange checks its reason and
 * settlement first and then does its work in one write transaction.
 */
#include "commands/exchanges.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "services/exchanges.h"
#include "services/receipt.h"

namespace qalix::commands::exchanges {

Result<std::int64_t> exchange_value(AppState& state, Counted<counts::Id> invoice_id, std::vector<ReturnLine> lines) {
  QX_CHECK(require_permission(state, state.now(), perm::can_edit_invoice));
  auto db = state.db.lock();
  return services::exchanges::value_of_exchange(db.conn(), invoice_id, lines);
}

Result<ExchangeResult> exchange(AppState& state, ExchangeInput input) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_edit_invoice));
  const auto reason = QX_TRY(require_reason(input.reason));
  const std::string at = format_instant(now);
  if (input.settlement != "refunded" && input.settlement != "store_credit")
    return AppError::validation("errors.exchange");

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<ExchangeResult> {
    auto done = QX_TRY(services::exchanges::record_exchange(conn, user, input, reason, now, at));
    // The invoice is passed through this user's cost view before it is answered; the view is read
    // on the transaction's own connection.
    done.invoice = services::receipt::as_seen(std::move(done.invoice), QX_TRY(cost_view(conn, user)));
    return done;
  });
}

}  // namespace qalix::commands::exchanges
