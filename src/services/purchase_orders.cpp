/*
 * Carries out the purchase commands by running the purchasing rules in a set order and writing an
 * audit entry for each. Buying and receiving share one path: stock comes in through
 * receive_po_lines, a payment may be booked, then the paid figure and any supplier's balance are
 * worked out again from stored rows. Audit values are read after those writes where they describe
 * a result, and before them where they describe what is taken away. Several checks run after the
 * first write, so a refusal relies on the caller's transaction to take earlier steps back. The two
 * refusal queries share their checks with the commands they preview.
 */
#include "services/purchase_orders.h"

#include <string>
#include <vector>

#include "core/validate.h"
#include "db/repo/supplier_payments.h"
#include "services/audit.h"
#include "services/guards.h"
#include "services/modules.h"
#include "services/time.h"

namespace qalix::services::purchase_orders {
using audit::AuditEntry;
using db::purchases::PoView;
using modules::Module;

// The order is inserted and then received through the same receive_po_lines that serves later
// deliveries, so cost, batch and serial handling cannot differ between the two. A supplier is
// optional here as long as nothing is paid.
Result<PoView> stock_in(db::Connection& conn, const UserPublic& user, const purchasing::PoInput& input,
                        const purchasing::PayNow& pay, TimePoint now, std::string_view at) {
  QX_CHECK(purchasing::check_supplier_live(conn, input.supplierId));
  const auto lines = QX_TRY(purchasing::validate_po_lines(conn, input.lines));
  const auto totals = QX_TRY(purchasing::compute_po_totals(lines, input.discountPaisa, input.otherChargesPaisa));
  const std::int64_t warehouse = QX_TRY(purchasing::resolve_warehouse(conn, input.warehouseId));
  // One business date, worked out once from `now`, serves the order, the open-day check, the
  // receipt and the payment.
  const auto business_date = QX_TRY(time::compute_business_date(conn, now));
  const std::string date_text = time::format_date(business_date);
  QX_CHECK(guards::require_open_day(conn, date_text));
  // "ordered" is a passing status: the receipt below closes the order and sets it to "received".
  const std::int64_t order_id =
      QX_TRY(purchasing::insert_purchase_order(conn, input, totals, "ordered", warehouse, business_date, user.id, at));
  QX_CHECK(purchasing::replace_po_items(conn, order_id, lines));
  QX_CHECK(purchasing::store_bill_image(conn, order_id, input.billImage));

  // The receipt needs the ids of the stored items, and ids[i] is paired with lines[i]. This holds
  // as long as item_ids answers in the order in which replace_po_items inserted the rows; the
  // count alone would not show a changed order.
  const auto ids = QX_TRY(db::purchases::item_ids(conn, order_id));
  if (ids.size() != lines.size()) return AppError::internal("stock-in lines were not stored");
  std::vector<purchasing::ReceiveLine> receipt;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& l = lines[i];
    // Built from the checked and merged lines, not from input.lines, whose count and positions can
    // differ. Each quantity is the full one ordered, in the line's own purchase unit.
    receipt.push_back(purchasing::ReceiveLine{ids[i], l.qty_milli, l.batch_no.text(), l.mfg_date, l.expiry_date, l.serials});
  }
  QX_CHECK(purchasing::receive_po_lines(conn, order_id, warehouse, receipt, true, user.id, at, date_text));
  if (pay.amountPaisa > 0) {
    if (!input.supplierId) return AppError::validation("errors.paymentNeedsSupplier");
    QX_CHECK(purchasing::record_supplier_payment(conn, *input.supplierId, order_id, pay, "", date_text, user.id, at));
  }
  // Needed without a payment too: an order with no supplier is set to paid in full here, and a
  // supplier's balance has to take in the new debt.
  QX_CHECK(purchasing::refresh_po_paid(conn, order_id, at));
  auto view = QX_TRY(purchasing::load_purchase_view(conn, order_id));
  wire::json after = {{"lines", view.items.size()},
                      {"paidPaisa", view.paidPaisa},
                      {"payablePaisa", view.payablePaisa},
                      {"poNo", view.poNo}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"stock_in", "purchase_order", order_id, std::nullopt, after, std::nullopt}));
  return view;
}

// Moves no stock and books no payment, and so asks for no open day. A draft passes the same line
// and total checks as an order, and an update can turn an ordered order back into a draft.
Result<PoView> save_purchase_order(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                   const purchasing::PoInput& input, bool ordered, TimePoint now, std::string_view at) {
  QX_CHECK(modules::require_module(conn, Module::purchase_orders));
  if (!input.supplierId) return AppError::validation("errors.supplierRequired");
  QX_CHECK(purchasing::check_supplier_live(conn, input.supplierId));
  const auto lines = QX_TRY(purchasing::validate_po_lines(conn, input.lines));
  const auto totals = QX_TRY(purchasing::compute_po_totals(lines, input.discountPaisa, input.otherChargesPaisa));
  const std::int64_t warehouse = QX_TRY(purchasing::resolve_warehouse(conn, input.warehouseId));
  const std::string_view status = ordered ? "ordered" : "draft";

  std::int64_t order_id = 0;
  if (id) {
    const auto stored = QX_TRY(db::purchases::read_edit_state(conn, *id));
    if (!stored) return AppError(ErrorKind::NotFound);
    // Any received quantity locks the order: replace_po_items deletes the item rows, and what was
    // received is kept on them.
    if ((stored->status != "draft" && stored->status != "ordered") || stored->received_sum_milli > 0)
      return AppError::validation("errors.poLocked");
    // Payments made against the order belong to its supplier; moving the
    // order away from them would leave them paying another firm's order.
    if (stored->supplier_id != input.supplierId && QX_TRY(db::supplier_payments::has_live_payments(conn, *id)))
      return AppError::validation("errors.poLocked");
    // A form read before the order's last change would overwrite it.
    if (input.version && *input.version != stored->updated_at) return AppError::validation("errors.orderSavedSince");
    // The same limits as in insert_purchase_order, which applies them for a new order; the two
    // places have to stay in step.
    const std::string invoice_no = QX_TRY(limit_text(input.supplierInvoiceNo, 40));
    const std::string notes = QX_TRY(limit_text(input.notes, 500));
    // The order keeps its number and its order date: OrderWrite carries neither.
    QX_CHECK(db::purchases::update_order(
        conn, *id,
        db::purchases::OrderWrite{input.supplierId, warehouse, invoice_no, status, totals.subtotal_paisa,
                                  input.discountPaisa, input.otherChargesPaisa, totals.total_paisa, notes, at,
                                  user.id}));
    order_id = *id;
  } else {
    // A new order takes its number and order date from today's business date; an update needs no
    // date.
    const auto business_date = QX_TRY(time::compute_business_date(conn, now));
    order_id =
        QX_TRY(purchasing::insert_purchase_order(conn, input, totals, status, warehouse, business_date, user.id, at));
  }
  // Runs for new and updated orders alike, once the header row exists, since items and image are
  // stored under order_id.
  QX_CHECK(purchasing::replace_po_items(conn, order_id, lines));
  QX_CHECK(purchasing::store_bill_image(conn, order_id, input.billImage));
  auto view = QX_TRY(purchasing::load_purchase_view(conn, order_id));
  wire::json after = {{"poNo", view.poNo}, {"status", view.status}, {"totalPaisa", view.totalPaisa}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"save", "purchase_order", order_id, std::nullopt, after, std::nullopt}));
  return view;
}

// A draft can be received without being ordered first, and a partly received order can be received
// again although save_purchase_order no longer accepts it.
Result<PoView> receive_purchase_order(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                      const purchasing::ReceiveInput& input, TimePoint now, std::string_view at) {
  QX_CHECK(modules::require_module(conn, Module::purchase_orders));
  const auto order = QX_TRY(db::purchases::read_receive_target(conn, id));
  if (!order) return AppError(ErrorKind::NotFound);
  if (order->status != "draft" && order->status != "ordered" && order->status != "partial")
    return AppError::validation("errors.poLocked");
  const std::string date_text = QX_TRY(time::business_date_text(conn, now));
  QX_CHECK(guards::require_open_day(conn, date_text));
  // The goods go to the warehouse stored on the order; the input does not choose one.
  QX_CHECK(
      purchasing::receive_po_lines(conn, id, order->warehouse_id, input.lines, input.close, user.id, at, date_text));
  // The payment has to be stored before refresh_po_paid runs, because that call sums the stored
  // payments.
  if (input.pay.amountPaisa > 0) {
    if (!order->supplier_id) return AppError::validation("errors.paymentNeedsSupplier");
    // The supplier may have been deleted since the order was placed; money
    // is never booked to a deleted supplier.
    QX_CHECK(purchasing::check_supplier_live(conn, order->supplier_id));
    QX_CHECK(purchasing::record_supplier_payment(conn, *order->supplier_id, id, input.pay, "", date_text, user.id, at));
  }
  QX_CHECK(purchasing::refresh_po_paid(conn, id, at));
  auto view = QX_TRY(purchasing::load_purchase_view(conn, id));
  wire::json after = {{"payablePaisa", view.payablePaisa}, {"status", view.status}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"receive", "purchase_order", id, std::nullopt, after, std::nullopt}));
  return view;
}

namespace {

// Only a draft or an order not yet received can be cancelled.
guards::Refusal cancel_refusal(const PoView& order) {
  // A partly received order is refused because some of its goods are already in stock; undoing
  // those takes delete_purchase.
  if ((order.status != "draft" && order.status != "ordered") || order.deletedAt)
    return guards::Refusal{"errors.poLocked"};
  // An empty refusal means that the cancellation may go ahead.
  return guards::Refusal{};
}

// The live supplier payment a deletion would take back, with why it cannot:
// its own day is closed. NotFound without one.
struct PaymentToDelete {
  db::supplier_payments::LivePayment payment;
  guards::Refusal refusal;
};
// A closed day comes back as a value rather than an error, so the preview can hand it on and the
// deletion can turn it into its refusal. A missing payment stays an error for both.
Result<PaymentToDelete> payment_to_delete(db::Connection& conn, std::int64_t id) {
  auto payment = QX_TRY(db::supplier_payments::find_live_payment(conn, id));
  if (!payment) return AppError(ErrorKind::NotFound);
  auto refusal = QX_TRY(guards::refusal_of(guards::require_open_day(conn, payment->business_date)));
  return PaymentToDelete{std::move(*payment), std::move(refusal)};
}

}  // namespace

// Uses the plain stored view, since the check needs just the status and the deletion mark.
Result<guards::Refusal> purchase_order_cancel_refusal(db::Connection& conn, std::int64_t id) {
  return cancel_refusal(QX_TRY(db::purchases::load_po_view(conn, id)));
}

Result<guards::Refusal> supplier_payment_deletion_refusal(db::Connection& conn, std::int64_t id) {
  return QX_TRY(payment_to_delete(conn, id)).refusal;
}

Result<PoView> cancel_purchase_order(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                     std::string_view why, std::string_view at) {
  // Read before the change, as both the check and the audit entry need the old status.
  const auto before = QX_TRY(db::purchases::load_po_view(conn, id));
  QX_CHECK(guards::refuse(cancel_refusal(before)));
  // No stock is given back: receive_po_lines moves an order on from "draft" or "ordered" as soon
  // as goods come in, and the check above has let through those two alone.
  QX_CHECK(db::purchases::set_cancelled(conn, id, at, user.id));
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"cancel", "purchase_order", id, wire::json(before.status),
                                                std::nullopt, std::string(why)}));
  return purchasing::load_purchase_view(conn, id);
}

Status delete_purchase(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view why,
                       TimePoint now, std::string_view at) {
  // undo_purchase works from this view and the audit entry takes its old figures from it, so it is
  // loaded before anything changes.
  const auto view = QX_TRY(db::purchases::load_po_view(conn, id));
  if (view.deletedAt) return AppError(ErrorKind::NotFound);
  // The reversal is booked on today's business date, while the open-day check inside undo_purchase
  // looks at the days of the receipt and of the payments.
  const std::string date_text = QX_TRY(time::business_date_text(conn, now));
  QX_CHECK(purchasing::undo_purchase(conn, view, std::string(why), user.id, at, date_text));
  wire::json before = {{"payablePaisa", view.payablePaisa}, {"poNo", view.poNo}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"delete", "purchase_order", id, before, std::nullopt,
                                                std::string(why)}));
  return {};
}

Result<db::supplier_payments::SupplierLedger> pay_supplier(db::Connection& conn, const UserPublic& user,
                                                           const purchasing::SupplierPaymentInput& input,
                                                           TimePoint now, std::string_view at) {
  QX_CHECK(purchasing::check_supplier_live(conn, input.supplierId));
  // The order has to be live and belong to this very supplier; otherwise its paid figure would
  // take in money paid to another firm. Without an order the payment is on account.
  if (input.poId && !QX_TRY(db::purchases::live_order_of_supplier(conn, *input.poId, input.supplierId)))
    return AppError::validation("errors.poGone");
  const std::string date_text = QX_TRY(time::business_date_text(conn, now));
  QX_CHECK(guards::require_open_day(conn, date_text));
  const std::int64_t payment_id = QX_TRY(purchasing::record_supplier_payment(
      conn, input.supplierId, input.poId, input.pay, input.note, date_text, user.id, at));
  // Refreshes the order's paid figure alone; the balance follows from the ledger in the next step.
  if (input.poId) QX_CHECK(purchasing::refresh_po_paid_only(conn, *input.poId));
  auto ledger = QX_TRY(purchasing::refresh_supplier_account(conn, input.supplierId, at));
  wire::json after = {{"amountPaisa", input.pay.amountPaisa}, {"paymentId", payment_id}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"pay", "supplier", input.supplierId, std::nullopt, after, std::nullopt}));
  return ledger;
}

Result<db::supplier_payments::SupplierLedger> delete_supplier_payment(db::Connection& conn, const UserPublic& user,
                                                                      std::int64_t id, std::string_view why,
                                                                      std::string_view at) {
  const auto found = QX_TRY(payment_to_delete(conn, id));
  QX_CHECK(guards::refuse(found.refusal));
  const auto& payment = found.payment;
  // The mark comes before both refreshes, so that their sums can leave this payment out.
  QX_CHECK(db::supplier_payments::mark_payment_deleted(conn, id, at, user.id, why));
  // A payment on account belongs to no order and changes the balance alone.
  if (payment.po_id) QX_CHECK(purchasing::refresh_po_paid_only(conn, *payment.po_id));
  auto ledger = QX_TRY(purchasing::refresh_supplier_account(conn, payment.supplier_id, at));
  wire::json before = {{"amountPaisa", payment.amount_paisa}, {"paymentId", id}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"delete_payment", "supplier", payment.supplier_id, before, std::nullopt, std::string(why)}));
  return ledger;
}

Result<db::purchases::SupplierReturnView> return_to_supplier(db::Connection& conn, const UserPublic& user,
                                                             const purchasing::SupplierReturnInput& input,
                                                             std::string_view why, TimePoint now, std::string_view at) {
  // Returns are booked on today's date even when it is closed.
  const auto business_date = QX_TRY(time::compute_business_date(conn, now));
  // return_goods does the checks, the stock and the supplier's balance; what is left here is the
  // audit entry and reading the note back. It takes a date rather than a text because the note's
  // number is built from it.
  const auto done = QX_TRY(purchasing::return_goods(conn, input, why, user.id, at, business_date));
  wire::json after = {{"returnNo", done.return_no}, {"totalPaisa", done.total_paisa}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"return", "supplier", input.supplierId, std::nullopt, after, std::string(why)}));
  return db::purchases::load_return_view(conn, done.id);
}

}  // namespace qalix::services::purchase_orders
