/*
 * Turns stored bills back into counter drafts, which carry inputs only: computed totals are not
 * copied. Reopening reads the invoice row first, then its lines, staff, collection, payments, job
 * card, coupon and points, and a read that fails ends it with that error. Repeating the last bill
 * shares the line reader but copies far fewer fields. Stored amounts enter the draft's ranged
 * types through from_stored or stored_amount, with the key that ReopenedRows supplies.
 */
#include "services/invoice/reopen.h"

#include "db/repo/invoice_drafts.h"
#include "db/repo/invoice_view.h"
#include "db/repo/visits.h"

namespace qalix::services::invoice {

// A stored bill read back into the draft that reopens it (see StoredKey).
struct ReopenedRows {
  static constexpr StoredKey key() { return {}; }
};


namespace {

// Text that matches no kind reads as none, so the value stored with it then means nothing.
DiscountKind read_discount_kind(std::string_view text) {
  return wire::enum_from_text<DiscountKind>(text).value_or(DiscountKind::none);
}

}  // namespace

Result<InvoiceDraft> load_invoice_draft(db::Connection& conn, std::int64_t invoice_id) {
  const auto inv = QX_TRY(db::invoice_view::load_stored_invoice(conn, invoice_id));
  // Checked before the lines are read, so a deleted bill answers as a missing one does.
  if (inv.deletedAt) return AppError(ErrorKind::NotFound);

  InvoiceDraft d;
  // An unknown layout opens as service, not as the retail a new draft starts with.
  d.layout = wire::enum_from_text<industries::PosLayout>(inv.layout).value_or(industries::PosLayout::service);
  d.customerId = inv.customerId;
  d.walkinName = inv.walkinName;
  d.walkinPhone = inv.walkinPhone;
  d.vehicleId = inv.vehicleId;
  d.odometerKm = inv.odometerKm;
  d.intervalKm = inv.intervalKm;
  d.gstInvoice = inv.isGstInvoice;
  // No stored number becomes the empty text, which in a draft asks for the next one.
  d.gstInvoiceNo = inv.gstInvoiceNo.value_or(std::string());
  d.invoiceDiscount = BillDiscount::from_stored(
      ReopenedRows::key(), read_discount_kind(inv.invoiceDiscountKind), inv.invoiceDiscountValue);
  d.serviceChargesPaisa = decltype(d.serviceChargesPaisa)::from_stored(ReopenedRows::key(), inv.serviceChargesPaisa);
  d.shippingPaisa = decltype(d.shippingPaisa)::from_stored(ReopenedRows::key(), inv.shippingPaisa);
  d.cashTenderedPaisa = stored_amount<decltype(d.cashTenderedPaisa)::value_type>(
      ReopenedRows::key(), inv.cashTenderedPaisa);
  d.promissoryDate = inv.promissoryDate;
  d.dockStation = inv.dockStation;
  d.additionalText = inv.additionalText;
  d.notes = inv.notes;

  for (const auto& it : QX_TRY(db::invoice_view::load_invoice_items(conn, invoice_id))) {
    DraftLine l;
    l.kind = it.kind;
    l.variantId = it.variantId;
    // The id comes from a lookup by the name saved as the line's description.
    if (it.kind == LineKind::free_service)
      l.freeServiceId = QX_TRY(db::invoice_drafts::free_service_by_name(conn, it.description));
    l.qtyMilli = decltype(l.qtyMilli)::from_stored(ReopenedRows::key(), it.saleQtyMilli);
    l.unitPricePaisa = decltype(l.unitPricePaisa)::from_stored(ReopenedRows::key(), it.unitPricePaisa);
    // Set only for a real reduction: 50000 charged at 45000 gives 45000, while 50000 charged at
    // 50000 leaves it absent, meaning no item discount.
    if (it.chargedPricePaisa < it.unitPricePaisa)
      l.discountedPricePaisa = decltype(l.unitPricePaisa)::from_stored(ReopenedRows::key(), it.chargedPricePaisa);
    l.lineDiscountPaisa = decltype(l.lineDiscountPaisa)::from_stored(ReopenedRows::key(), it.lineDiscountPaisa);
    l.vehicleType = it.vehicleType;
    l.serials = QX_TRY(db::invoice_drafts::line_serials(conn, it.id));
    // Only a labour line without a product carries its own text.
    if (it.kind == LineKind::service && !it.variantId) l.description = it.description;
    l.staffId = it.staffId;
    l.tyrePositions = QX_TRY(db::invoice_drafts::line_tyre_positions(conn, it.id));
    l.membershipId = QX_TRY(db::invoice_drafts::line_membership(conn, it.id));
    l.saleUnitId = it.saleUnitId;
    d.lines.push_back(std::move(l));
  }

  for (const auto& s : QX_TRY(db::invoice_view::load_invoice_staff(conn, invoice_id))) {
    // The first sales person read wins; service men are all kept, in the order read.
    if (s.role == "sales_person" && !d.salesPersonId) d.salesPersonId = s.id;
    if (s.role == "service_man") d.serviceMen.push_back(s.id);
  }
  if (auto c = QX_TRY(db::invoice_drafts::invoice_collection(conn, invoice_id))) {
    d.collectPreviousPaisa = decltype(d.collectPreviousPaisa)::from_stored(ReopenedRows::key(), c->amount_paisa);
    d.collectPreviousTypeId = c->payment_type_id;
  }
  for (const auto& p : QX_TRY(db::invoice_view::load_invoice_payments(conn, invoice_id)))
    d.payments.push_back(PaymentLine{p.paymentTypeId, decltype(PaymentLine::amountPaisa)::from_stored(
        ReopenedRows::key(), p.amountPaisa),
                                     p.reference});
  d.jobCardId = QX_TRY(db::invoice_drafts::invoice_job_card(conn, invoice_id));
  d.couponCode = QX_TRY(db::invoice_drafts::invoice_coupon_code(conn, invoice_id));
  d.loyaltyPointsRedeem = QX_TRY(db::invoice_drafts::invoice_points_redeemed(conn, invoice_id));
  // With true here, the payments just loaded would be ignored.
  d.payInFull = false;
  // A sale refuses a credit that the exchange did not set itself.
  d.exchangeCreditPaisa = {};
  // A bill corrected twice opens as version 2; if another correction is saved meanwhile, sending
  // this draft is refused.
  d.version = Counted<counts::HowMany>(inv.editCount);
  return d;
}

Result<std::vector<DraftLine>> repeat_last_lines(db::Connection& conn, std::optional<std::int64_t> vehicle_id,
                                                 std::optional<std::int64_t> customer_id) {
  std::vector<DraftLine> out;
  const auto last = QX_TRY(db::visits::find_last_invoice_id(conn, vehicle_id, customer_id));
  // No earlier bill is an empty list, not an error.
  if (!last) return out;
  for (const auto& it : QX_TRY(db::invoice_view::load_invoice_items(conn, *last))) {
    if (it.kind == LineKind::free_service || it.kind == LineKind::buyback || !it.variantId) continue;
    DraftLine l;
    l.kind = it.kind;
    l.variantId = it.variantId;
    l.qtyMilli = decltype(l.qtyMilli)::from_stored(ReopenedRows::key(), it.saleQtyMilli);
    // The price before any item discount: a line of 50000 charged at 45000 repeats at 50000.
    l.unitPricePaisa = decltype(l.unitPricePaisa)::from_stored(ReopenedRows::key(), it.unitPricePaisa);
    l.vehicleType = it.vehicleType;
    // Must travel with the quantity, which counts this unit: 2000 is two of it, but two base units
    // if this were dropped.
    l.saleUnitId = it.saleUnitId;
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace qalix::services::invoice
