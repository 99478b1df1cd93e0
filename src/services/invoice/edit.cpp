#include "services/invoice/edit.h"

#include "core/validate.h"
#include "core/wire.h"
#include "db/repo/customer_payments.h"
#include "db/repo/exchanges.h"
#include "db/repo/invoice_store.h"
#include "db/repo/memberships.h"
#include "db/repo/returns.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/stock.h"
#include "services/audit.h"
#include "services/customer_balance.h"
#include "services/due.h"
#include "services/guards.h"
#include "services/invoice/create.h"
#include "services/invoice/effects.h"
#include "services/invoice/kept_lines.h"
#include "services/invoice/numbering.h"
#include "services/invoice/reversal.h"
#include "services/receipt.h"
#include "services/time.h"

namespace qalix::services::invoice {

namespace {

// The live invoice a deletion would take; NotFound for one deleted already.
Result<db::invoice_view::StoredInvoice> load_invoice_to_delete(db::Connection& conn, std::int64_t id) {
  auto stored = QX_TRY(db::invoice_view::load_stored_invoice(conn, id));
  if (stored.deletedAt) return AppError(ErrorKind::NotFound);
  return stored;
}

// Why the invoice cannot be taken back, in the order the deletion meets it:
// its day closed, a credit note against it, its being the new bill of an
// exchange, a membership sold on it already used, a unit it bought back that
// it no longer holds (named).
Status check_invoice_deletable(db::Connection& conn, const db::invoice_view::StoredInvoice& stored) {
  QX_CHECK(guards::require_open_day(conn, stored.businessDate));
  if (QX_TRY(db::returns::count_live_returns(conn, stored.id)) > 0)
    return AppError::validation("errors.invoiceHasReturns");
  if (QX_TRY(db::exchanges::is_exchange_bill(conn, stored.id))) return AppError::validation("errors.exchangeLocked");
  if (QX_TRY(db::memberships::membership_sold_is_used(conn, stored.id)))
    return AppError::validation("errors.membershipUsed");
  return require_bill_units_held(conn, stored.id);
}

}  // namespace

Result<guards::Refusal> invoice_deletion_refusal(db::Connection& conn, std::int64_t id) {
  return guards::refusal_of(check_invoice_deletable(conn, QX_TRY(load_invoice_to_delete(conn, id))));
}

Status delete_saved_invoice(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view reason,
                            std::string_view at) {
  const auto stored = QX_TRY(load_invoice_to_delete(conn, id));
  QX_CHECK(check_invoice_deletable(conn, stored));
  const auto before = QX_TRY(receipt::load_invoice_view(conn, id));

  QX_CHECK(reverse_invoice_effects(conn, id, true, at));
  QX_CHECK(reverse_invoice_stock(conn, id, false, user.id, at, stored.businessDate));
  QX_CHECK(db::invoice_store::reverse_invoice_commissions(conn, id, at));
  QX_CHECK(db::customer_payments::retire_bill_collections(conn, id, at, user.id, "invoice deleted"));
  QX_CHECK(db::invoice_store::mark_invoice_deleted(conn, id, at, user.id, reason));
  if (stored.customerId) {
    QX_CHECK(customer_balance::refresh_customer_balance(conn, *stored.customerId, at));
    QX_CHECK(due::refresh_reminder_schedule(conn, stored.customerId, at));
  }
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"delete", "invoice", id, wire::to_json(before), std::nullopt, std::string(reason)}));
  return {};
}

Result<db::invoice_view::InvoiceView> edit_saved_invoice(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                                         const InvoiceDraft& draft,
                                                         std::string_view reason, std::string_view at) {
  const auto stored = QX_TRY(db::invoice_view::load_stored_invoice(conn, id));
  if (stored.deletedAt) return AppError(ErrorKind::NotFound);
  // A draft read before the bill's last correction would overwrite it.
  if (draft.version && draft.version->value() != stored.editCount)
    return AppError::validation("errors.invoiceSavedSince");
  if (QX_TRY(db::exchanges::is_exchange_bill(conn, id))) return AppError::validation("errors.exchangeLocked");
  QX_CHECK(guards::require_open_day(conn, stored.businessDate));
  // Lines named by a credit note, even a deleted one, cannot be rewritten.
  if (QX_TRY(db::returns::count_live_returns(conn, id)) > 0 ||
      QX_TRY(db::invoice_store::invoice_lines_returned(conn, id)))
    return AppError::validation("errors.invoiceHasReturns");
  // A unit a door took into stock since the sale (bought back, booked in
  // again) is no longer the bill's: rewriting its line would sell it again.
  // The bill can still be deleted, which leaves that unit where it is.
  if (const auto off = QX_TRY(db::stock::units_off_bill(conn, id)); !off.empty())
    return AppError::validation("errors.invoiceUnitBack", "errors.serialOffBill",
                                {{"serial", off.front().serial}, {"item", off.front().item}});
  // A unit it bought back that has left since cannot be taken out again.
  QX_CHECK(require_bill_units_held(conn, id));
  const auto before = QX_TRY(receipt::load_invoice_view(conn, id));
  const auto day = time::parse_date(stored.businessDate);
  if (!day) return AppError::internal("bad date");

  const db::invoices::EditedInvoice editing{stored.id, stored.customerId, stored.warehouseId, stored.creditPaisa};
  auto computed = QX_TRY(compute_invoice(conn, draft, *day, user.id, user.role, editing, true));
  const auto settings = QX_TRY(db::settings::read_invoice_settings(conn));
  // What the correction keeps of the stored bill keeps its row, its cost at
  // the sale and its warranty as it was.
  const auto kept_from = QX_TRY(read_bill_before_correction(conn, id));
  const auto kept_rows = match_kept_lines(kept_from, computed.priced_lines, draft.lines);
  QX_CHECK(keep_sale_costs(kept_from, kept_rows, draft.lines, computed.priced_lines));

  QX_CHECK(reverse_invoice_effects(conn, id, false, at));
  QX_CHECK(reverse_invoice_stock(conn, id, true, user.id, at, stored.businessDate));

  const auto gst_no = QX_TRY([&]() -> Result<std::optional<std::string>> {
    // The stored GST number stays unless the draft names another or drops it.
    if (stored.gstInvoiceNo && draft.gstInvoice &&
        (draft.gstInvoiceNo.empty() || draft.gstInvoiceNo == *stored.gstInvoiceNo))
      return stored.gstInvoiceNo;
    return assign_gst_invoice_number(conn, draft, settings, *day, id);
  }());
  const auto header = assemble_invoice_header(draft, computed, stored.businessDate, computed.expected_visit_date,
                                              stored.warehouseId, gst_no);
  QX_CHECK(update_invoice_header(conn, id, header, computed.totals, at, user.id));
  const auto item_ids = QX_TRY(write_invoice_lines(conn, id, computed.priced_lines, computed.totals.lines,
                                                   computed.payments, collect_invoice_staff(draft), at,
                                                   BillPass::again, kept_rows));
  QX_CHECK(record_invoice_stock(conn, id, stored.warehouseId, computed.priced_lines, item_ids, draft.lines,
                                settings.sellZeroStock, user.id, at, stored.businessDate));
  QX_CHECK(record_staff_commissions(conn, id, item_ids, computed.priced_lines, computed.totals.lines, draft, user.id,
                                    stored.businessDate, at));
  QX_CHECK(record_invoice_services(conn, id, draft, computed.priced_lines, item_ids, stored.businessDate, at));
  // Before the booking writes the warranties of what is new, so it writes none for what kept its own.
  QX_CHECK(put_back_kept_warranties(conn, kept_from, id, item_ids, draft.customerId));
  QX_CHECK(record_rewards_and_warranties(conn, id, draft, computed, item_ids, stored.businessDate, at, user.id));
  QX_CHECK(update_vehicle_visit(conn, id, draft, computed, stored.businessDate, at, user.id));
  QX_CHECK(record_balance_collection(conn, id, draft, stored.businessDate, at, user.id));

  QX_CHECK(db::invoice_store::count_invoice_edit(conn, id));
  QX_CHECK(update_customer_visit(conn, draft.customerId, stored.businessDate, at));
  if (stored.customerId && draft.customerId != stored.customerId)
    QX_CHECK(update_customer_visit(conn, stored.customerId, stored.businessDate, at));

  auto after = QX_TRY(receipt::load_invoice_view(conn, id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"update", "invoice", id, wire::to_json(before), wire::to_json(after), std::string(reason)}));
  return after;
}

}  // namespace qalix::services::invoice
