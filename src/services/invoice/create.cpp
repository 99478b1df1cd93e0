/*
 * Turns a counter draft into a stored invoice: create_invoice prices the draft, draws its numbers,
 * writes the invoice row with its lines, payments and staff, and then records stock, services,
 * rewards, commissions, the vehicle visit and the balance before the audit entry. The invoice row
 * goes in first because everything after it is written under its id. The item ids that come back
 * from the line writer pair with the priced lines by position, and the later steps rely on that
 * pairing. No transaction is opened or rolled back here, so when a step fails, undoing the earlier
 * writes is left to the caller.
 */
#include "services/invoice/create.h"

#include "core/validate.h"
#include "db/repo/lookups.h"
#include "db/repo/settings_invoice.h"
#include "services/audit.h"
#include "services/guards.h"
#include "services/invoice/effects.h"
#include "services/invoice/numbering.h"
#include "services/numbering.h"
#include "services/receipt.h"
#include "services/time.h"

namespace qalix::services::invoice {

namespace {


// Folds the two line-level discounts, which the totals keep apart, into the single stored one: 500
// paisa itemized and 200 paisa on the line become 700. The other amounts are copied unchanged.
Result<db::invoice_store::InvoiceAmounts> amounts_of(const Totals& t) {
  db::invoice_store::InvoiceAmounts a;
  // The builtin reports overflow as true and leaves a wrapped sum in the field, so the early
  // return keeps that sum from reaching a row.
  if (__builtin_add_overflow(t.itemizedDiscountPaisa, t.lineDiscountPaisa, &a.line_discount_paisa))
    return AppError::validation("errors.quantity");
  a.subtotal_paisa = t.subtotalPaisa;
  a.invoice_discount_paisa = t.invoiceDiscountPaisa;
  a.coupon_discount_paisa = t.couponDiscountPaisa;
  a.loyalty_discount_paisa = t.loyaltyDiscountPaisa;
  a.service_charges_paisa = t.serviceChargesPaisa;
  a.shipping_paisa = t.shippingPaisa;
  a.tax_paisa = t.taxPaisa;
  a.round_off_paisa = t.roundOffPaisa;
  a.total_paisa = t.totalPaisa;
  return a;
}

}  // namespace

// Does no database work and cannot refuse a bill. The visit date, warehouse and GST number are
// passed in by the caller, even though the bill carries a visit date of its own.
InvoiceHeader assemble_invoice_header(const InvoiceDraft& draft, const ComputedInvoice& bill,
                                      std::string_view business_date,
                                      const std::optional<std::string>& expected_visit_date,
                                      std::int64_t warehouse_id, const std::optional<std::string>& gst_invoice_no) {
  InvoiceHeader h;
  h.layout = wire::enum_to_text(draft.layout).value_or("retail");
  h.customer_id = draft.customerId;
  h.walkin_name = draft.walkinName;
  h.walkin_phone = draft.walkinPhone;
  h.vehicle_id = draft.vehicleId;
  h.odometer_km = draft.odometerKm;
  h.interval_km = draft.intervalKm;
  h.next_due_km = bill.next_due_km;
  h.expected_visit_date = expected_visit_date;
  h.gst_invoice_no = gst_invoice_no;
  // Whether this is a GST invoice depends only on the bill having a mode. Without one the header
  // still stores "inclusive", with rate 0, so gst_mode alone does not tell a GST invoice from a
  // plain one.
  h.is_gst_invoice = bill.gst_mode.has_value();
  h.gst_mode = bill.gst_mode.value_or("inclusive");
  h.gst_rate_bp = bill.gst_mode ? bill.gst_rate_bp : 0;
  h.invoice_discount_kind = std::string(discount_kind_text(draft.invoiceDiscount.kind()));
  h.invoice_discount_value = draft.invoiceDiscount.value();
  h.paid_paisa = bill.payment_totals.paidPaisa;
  h.credit_paisa = bill.payment_totals.creditPaisa;
  h.change_paisa = bill.payment_totals.changePaisa;
  h.cash_tendered_paisa = draft.cashTenderedPaisa;
  h.previous_balance_paisa = bill.previous_balance_paisa;
  h.promissory_date = draft.promissoryDate;
  h.dock_station = draft.dockStation;
  h.additional_text = draft.additionalText;
  h.notes = draft.notes;
  h.business_date = std::string(business_date);
  h.warehouse_id = warehouse_id;
  return h;
}

// Uses the same discount folding as the insert, so an updated header stores its amounts the same
// way. The invoice number, sequence, coupon and redeemed points are not among its inputs.
Status update_invoice_header(db::Connection& conn, std::int64_t invoice_id, const InvoiceHeader& header,
                             const Totals& totals, std::string_view at, std::int64_t user_id) {
  const auto amounts = QX_TRY(amounts_of(totals));
  return db::invoice_store::update_invoice_header(conn, invoice_id, header, amounts, at, user_id);
}

Result<std::int64_t> insert_invoice_row(db::Connection& conn, std::string_view invoice_no, std::int64_t seq,
                                        const InvoiceHeader& header, const Totals& totals,
                                        std::optional<std::int64_t> coupon_id, std::int64_t loyalty_points_redeemed,
                                        std::string_view at, std::int64_t user_id) {
  const auto amounts = QX_TRY(amounts_of(totals));
  return db::invoice_store::insert_invoice(conn, invoice_no, seq, header, amounts, coupon_id, loyalty_points_redeemed,
                                           at, user_id);
}

// The sales person, if any, comes first, then the service men in draft order. Nothing is merged:
// someone named in both places gets two entries, one per role.
std::vector<std::pair<std::int64_t, std::string>> collect_invoice_staff(const InvoiceDraft& draft) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  if (draft.salesPersonId) out.emplace_back(*draft.salesPersonId, "sales_person");
  for (auto id : draft.serviceMen) out.emplace_back(id, "service_man");
  return out;
}

// Returns the new item ids in line order, so ids[i] belongs to lines[i]. The first failing insert
// ends the call with its error and no ids.
Result<std::vector<std::int64_t>> write_invoice_lines(db::Connection& conn, std::int64_t invoice_id,
                                                      const std::vector<PricedLine>& lines,
                                                      const std::vector<LineTotals>& line_totals,
                                                      const std::vector<BillPayment>& payments,
                                                      const std::vector<std::pair<std::int64_t, std::string>>& staff,
                                                      std::string_view at, BillPass pass, const KeptRows& kept) {
  // On a repeated pass the old children must go before the inserts below, or they would stand
  // beside the new ones.
  if (pass == BillPass::again) QX_CHECK(db::invoice_store::clear_invoice_children(conn, invoice_id));
  // Bounding the loop by the shorter list keeps both lines[i] and line_totals[i] in range.
  const std::size_t n = std::min(lines.size(), line_totals.size());
  std::vector<std::int64_t> ids;
  ids.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PricedLine& p = lines[i];
    const LineTotals& t = line_totals[i];
    db::invoice_store::ItemRow row;
    row.line_no = static_cast<std::int64_t>(i) + 1;
    row.kind = line_kind_text(p.kind);
    row.product_id = p.product_id;
    row.variant_id = p.variant_id;
    row.unit_id = p.unit_id;
    row.description = p.description;
    row.qty_milli = p.qty_milli;
    row.unit_price_paisa = p.unit_price_paisa;
    row.charged_price_paisa = t.chargedPricePaisa;
    row.line_discount_paisa = t.lineDiscountPaisa;
    row.line_total_paisa = t.lineTotalPaisa;
    row.tax_paisa = t.taxPaisa;
    row.cost_paisa = p.cost_paisa;
    row.vehicle_type = p.vehicle_type;
    row.reminder_due_date = p.reminder_due_date;
    row.reminder_due_km = p.reminder_due_km;
    row.staff_id = p.staff_id;
    row.sale_unit_id = p.sale_unit_id;
    row.sale_qty_milli = p.sale_qty_milli;
    row.unit_factor_milli = p.unit_factor_milli;
    row.ids_above = kept.ids_above;
    // Kept rows match by position, and an entry may be empty. With two kept rows and four lines,
    // the first two can reuse their id and uuid, while the last two keep the defaults of ItemRow.
    if (i < kept.rows.size() && kept.rows[i]) {
      row.id = kept.rows[i]->id;
      row.uuid = kept.rows[i]->uuid;
    }
    ids.push_back(QX_TRY(db::invoice_store::insert_invoice_item(conn, invoice_id, row)));
  }
  for (const auto& pay : payments)
    QX_CHECK(db::invoice_store::insert_invoice_payment(conn, invoice_id, pay.paymentTypeId, pay.amountPaisa,
                                                       pay.reference, at));
  for (const auto& [staff_id, role] : staff)
    QX_CHECK(db::invoice_store::insert_invoice_staff(conn, invoice_id, staff_id, role));
  return ids;
}

// Expects the caller to hold the lock and the write transaction. The day check and the whole
// computation come before the first number is drawn, so a bill refused by either has written no
// invoice rows.
Result<CreatedInvoice> create_invoice(db::Connection& conn, const InvoiceDraft& draft, std::int64_t user_id, Role role,
                                      TimePoint moment, std::string_view at) {
  // The business day is worked out once from the moment and shared by pricing, numbering and the
  // records below; `at` is passed separately as the time of writing.
  const auto day = QX_TRY(time::compute_business_date(conn, moment));
  const std::string business_date = time::format_date(day);
  QX_CHECK(guards::require_open_day(conn, business_date));

  // No edited invoice is given, so nothing is counted around. Saving is true, so an unpaid rest
  // without credit or a short serial count is refused instead of passing as a warning.
  const ComputedInvoice bill = QX_TRY(compute_invoice(conn, draft, day, user_id, role, std::nullopt, true));
  const auto settings = QX_TRY(db::settings::read_invoice_settings(conn));

  const auto seq = QX_TRY(numbering::next_sequence(conn, numbering::Series::invoice));
  const std::string invoice_no =
      numbering::format_document_number(settings.invoiceNumberFormat, settings.invoicePrefix, day, seq);
  const auto gst_no = QX_TRY(assign_gst_invoice_number(conn, draft, settings, day, std::nullopt));
  const auto warehouse = QX_TRY(db::lookups::get_default_warehouse_id(conn));

  const InvoiceHeader header =
      assemble_invoice_header(draft, bill, business_date, bill.expected_visit_date, warehouse, gst_no);
  const auto id = QX_TRY(insert_invoice_row(
      conn, invoice_no, seq, header, bill.totals,
      bill.coupon ? std::optional<std::int64_t>(bill.coupon->coupon_id) : std::nullopt, bill.loyalty_points_redeemed,
      at, user_id));
  const auto staff = collect_invoice_staff(draft);
  // These ids feed the stock, service, reward and commission steps below, so they must stay in the
  // order of bill.priced_lines.
  const auto item_ids = QX_TRY(write_invoice_lines(conn, id, bill.priced_lines, bill.totals.lines, bill.payments,
                                                   staff, at, BillPass::first));

  QX_CHECK(record_invoice_stock(conn, id, warehouse, bill.priced_lines, item_ids, draft.lines, settings.sellZeroStock,
                                user_id, at, business_date));
  QX_CHECK(record_invoice_services(conn, id, draft, bill.priced_lines, item_ids, business_date, at));
  QX_CHECK(record_rewards_and_warranties(conn, id, draft, bill, item_ids, business_date, at, user_id,
                                         BillPass::first));
  QX_CHECK(record_staff_commissions(conn, id, item_ids, bill.priced_lines, bill.totals.lines, draft, user_id,
                                    business_date, at, BillPass::first));
  QX_CHECK(update_vehicle_visit(conn, id, draft, bill, business_date, at, user_id));
  QX_CHECK(record_balance_collection(conn, id, draft, business_date, at, user_id, BillPass::first));
  QX_CHECK(update_customer_visit(conn, draft.customerId, business_date, at));

  audit::AuditEntry entry;
  entry.action = "create";
  entry.entity = "invoice";
  entry.entity_id = id;
  // The line count is taken from the draft, and a bill without a customer is logged with an
  // explicit null.
  entry.after = wire::json{{"invoiceNo", invoice_no},
                           {"totalPaisa", bill.totals.totalPaisa},
                           {"paidPaisa", bill.payment_totals.paidPaisa},
                           {"creditPaisa", bill.payment_totals.creditPaisa},
                           {"lines", draft.lines.size()},
                           {"customerId", draft.customerId ? wire::json(*draft.customerId) : wire::json(nullptr)}};
  QX_CHECK(audit::append_audit_entry(conn, at, user_id, entry));
  return CreatedInvoice{id, bill.exchange_left_paisa};
}

// The view is loaded by id after the writes, on the same connection, so it also sees rows the
// caller has not yet committed.
Result<db::invoice_view::InvoiceView> save_invoice(db::Connection& conn, const InvoiceDraft& draft,
                                                   const UserPublic& user, TimePoint moment, std::string_view at) {
  const auto created = QX_TRY(create_invoice(conn, draft, user.id, user.role, moment, at));
  return receipt::load_invoice_view(conn, created.invoice_id);
}

}  // namespace qalix::services::invoice
