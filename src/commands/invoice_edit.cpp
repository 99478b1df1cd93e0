/*
 * Checks who is asking and what they typed, then lets the invoice services do the work. Both
 * writes go through the same steps: one clock reading, the permission, a required reason, then a
 * single service call inside in_write_tx, so a refusal on these checks never gets as far as the
 * transaction. The two reads check the caller first and keep the database lock until the service
 * has answered.
 */
#include "commands/invoice_edit.h"

#include "commands/write_tx.h"
#include "commands/guards.h"
#include "core/validate.h"
#include "services/invoice_draft.h"
#include "services/invoice_edit.h"
#include "services/invoice_reopen.h"
#include "services/phone.h"

namespace qalix::commands::sales {

using db::invoice_view::InvoiceView;

wire::json invoice_view_to_json(const db::invoice_view::InvoiceView& view) {
  return wire::to_json(view);
}

Result<void> delete_invoice(AppState& state, std::int64_t id, std::string reason) {
  // One reading serves the permission check, the transaction and the time text given to the
  // service, so all three agree on the moment.
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_delete_invoice));
  const auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    return services::invoice::delete_saved_invoice(conn, user, id, why, at);
  });
}

Result<InvoiceView> edit_invoice(AppState& state, std::int64_t id, InvoiceDraft draft, std::string reason) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_edit_invoice));
  const auto why = QX_TRY(require_reason(reason));
  const bool pk = QX_TRY(services::phone::load_pk_phone_flag(state));
  // From here on only `clean` counts: the exchange check and the service both use the normalised
  // draft, not the one passed in.
  const auto clean = QX_TRY(services::invoice::normalize_invoice_draft(draft, pk));
  // Exchange credit is only real when a credit note of the same transaction
  // backs it; an edit has none.
  if (clean.exchangeCreditPaisa != 0) return AppError::validation("errors.exchange");
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<InvoiceView> {
    return services::invoice::edit_saved_invoice(conn, user, id, clean, why, at);
  });
}

// Only reads, yet asks for the same permission as edit_invoice, so a user who could not save the
// edit is refused before the draft is loaded.
Result<InvoiceDraft> invoice_draft(AppState& state, std::int64_t id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_edit_invoice));
  auto db = state.db.lock();
  return services::invoice::load_invoice_draft(db.conn(), id);
}

Result<std::vector<DraftLine>> repeat_last(AppState& state, std::optional<std::int64_t> vehicle_id,
                                           std::optional<std::int64_t> customer_id) {
  // A session is enough, unlike invoice_draft, which needs the edit permission.
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return services::invoice::repeat_last_lines(db.conn(), vehicle_id, customer_id);
}

}  // namespace qalix::commands::sales
