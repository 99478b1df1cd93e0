// The saved invoice as the counter, the prints and the sales history read it:
// the stored row, its lines, payments and staff, the customer and vehicle
// blocks and the print sums. The signed receipt code and its QR symbol are
// added by services::receipt::load_invoice_view, which composes the view.
//
// Every function runs under the database lock its caller holds (inside the
// caller's transaction when there is one) and writes nothing. The loaders
// read deleted invoices like live ones; whether to show one is the caller's
// decision.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/invoices.h"

namespace qalix::db::invoice_view {

using invoices::LineKind;

// The customer block of a bill and of a visit; the balance is the one now.
struct PartySummary {
  std::int64_t id = 0;
  std::string name;
  std::string companyName;
  std::string phone;
  std::string address;
  std::string cnic;
  std::string ntn;
  std::string gstNumber;
  std::int64_t balancePaisa = 0;
  bool operator==(const PartySummary&) const = default;
};
QX_RECORD(PartySummary, "src/commands/sales", id, name, companyName, phone, address, cnic, ntn, gstNumber,
          balancePaisa)

// The vehicle block of a bill.
struct VehicleSummary {
  std::int64_t id = 0;
  std::string regNo;
  std::string make;
  std::string model;
  std::string vehicleType;
  bool operator==(const VehicleSummary&) const = default;
};
QX_RECORD(VehicleSummary, "src/commands/sales", id, regNo, make, model, vehicleType)

// The invoices row as stored, with its totals.
struct StoredInvoice {
  std::int64_t id = 0;
  std::string uuid;
  // Permanent invoice number, never reused.
  std::string invoiceNo;
  std::optional<std::string> gstInvoiceNo;
  std::string layout;
  std::string businessDate;
  std::string createdAt;
  std::optional<std::int64_t> createdBy;
  std::optional<std::string> createdByName;
  std::optional<std::int64_t> customerId;
  std::string walkinName;
  std::string walkinPhone;
  std::optional<std::int64_t> vehicleId;
  std::optional<std::int64_t> odometerKm;
  std::optional<std::int64_t> intervalKm;
  std::optional<std::int64_t> nextDueKm;
  std::optional<std::string> expectedVisitDate;
  std::int64_t warehouseId = 0;
  bool isGstInvoice = false;
  std::string gstMode;
  std::int64_t gstRateBp = 0;
  std::int64_t subtotalPaisa = 0;
  std::int64_t lineDiscountPaisa = 0;
  std::string invoiceDiscountKind;
  // Paisa for an amount, basis points for a percentage.
  std::int64_t invoiceDiscountValue = 0;
  std::int64_t invoiceDiscountPaisa = 0;
  std::int64_t couponDiscountPaisa = 0;
  std::int64_t loyaltyDiscountPaisa = 0;
  std::int64_t serviceChargesPaisa = 0;
  std::int64_t shippingPaisa = 0;
  std::int64_t taxPaisa = 0;
  std::int64_t roundOffPaisa = 0;
  std::int64_t totalPaisa = 0;
  std::int64_t paidPaisa = 0;
  std::int64_t creditPaisa = 0;
  std::optional<std::int64_t> cashTenderedPaisa;
  std::int64_t changePaisa = 0;
  // The customer's balance before this bill.
  std::int64_t previousBalancePaisa = 0;
  std::optional<std::string> promissoryDate;
  std::optional<std::int64_t> dockStation;
  std::string additionalText;
  std::string notes;
  std::int64_t editCount = 0;
  std::optional<std::string> deletedAt;
  std::optional<std::string> deleteReason;
  bool operator==(const StoredInvoice&) const = default;
};
QX_RECORD(StoredInvoice, "src/db/repo/invoice_view", id, uuid, invoiceNo, gstInvoiceNo, layout, businessDate,
          createdAt, createdBy, createdByName, customerId, walkinName, walkinPhone, vehicleId, odometerKm, intervalKm,
          nextDueKm, expectedVisitDate, warehouseId, isGstInvoice, gstMode, gstRateBp, subtotalPaisa,
          lineDiscountPaisa, invoiceDiscountKind, invoiceDiscountValue, invoiceDiscountPaisa, couponDiscountPaisa,
          loyaltyDiscountPaisa, serviceChargesPaisa, shippingPaisa, taxPaisa, roundOffPaisa, totalPaisa, paidPaisa,
          creditPaisa, cashTenderedPaisa, changePaisa, previousBalancePaisa, promissoryDate, dockStation,
          additionalText, notes, editCount, deletedAt, deleteReason)

// One saved line with what the print needs from around it. Quantities are
// base milli-units unless named "sale"; prices are per sale unit.
struct StoredItem {
  std::int64_t id = 0;
  std::int64_t lineNo = 0;
  LineKind kind = LineKind::product;
  std::optional<std::int64_t> productId;
  std::optional<std::int64_t> variantId;
  std::string description;
  std::string name2;
  std::string code;
  // The product's base unit, in which qtyMilli and returnedMilli count.
  std::optional<std::string> unitCode;
  // Whether part units can be returned (always for lines that are no stock).
  bool isFractional = false;
  std::int64_t qtyMilli = 0;
  std::optional<std::int64_t> saleUnitId;
  std::optional<std::string> saleUnitCode;
  // The quantity as printed, in the sale unit.
  std::int64_t saleQtyMilli = 0;
  std::int64_t unitFactorMilli = 1000;
  std::int64_t unitPricePaisa = 0;
  std::int64_t chargedPricePaisa = 0;
  std::int64_t lineDiscountPaisa = 0;
  std::int64_t lineTotalPaisa = 0;
  std::int64_t taxPaisa = 0;
  std::int64_t costPaisa = 0;
  std::optional<std::string> vehicleType;
  std::optional<std::string> reminderDueDate;
  std::optional<std::int64_t> reminderDueKm;
  std::optional<std::int64_t> staffId;
  std::string rackLocation;
  // Fitted positions separated by one blank ("FL FR").
  std::string tyrePositions;
  // The latest end among the line's warranties that are not void.
  std::optional<std::string> warrantyEndsOn;
  // Already returned on live credit notes.
  std::int64_t returnedMilli = 0;
  // Every serial sold on the line, returned or not; on a buy-back line, every
  // serial it took in.
  std::vector<std::string> serials;
  std::vector<std::string> batches;
  // The membership a wash line was taken from (charged nothing); none on
  // every other line.
  std::optional<std::int64_t> membershipId;
  // The serials of `serials` that have come back on a credit note.
  std::vector<std::string> returnedSerials;
  // The serials of `serials` not come back on a credit note that the line no
  // longer holds: another door took the unit into stock since the sale
  // (bought back, booked in again), so this bill can no longer give it back
  // or be corrected. Empty on a deleted bill.
  std::vector<std::string> offBillSerials;
  // On a buy-back line, the serials of `serials` the bill no longer holds:
  // the unit it took in has left since (sold again, sent away, moved to
  // another warehouse), so the bill can be neither corrected nor deleted.
  // Filled by services::receipt::load_invoice_view; empty on a deleted bill.
  std::vector<std::string> movedOnSerials;
  bool operator==(const StoredItem&) const = default;
};
QX_RECORD(StoredItem, "src/db/repo/invoice_view", id, lineNo, kind, productId, variantId, description, name2, code,
          unitCode, isFractional, qtyMilli, saleUnitId, saleUnitCode, saleQtyMilli, unitFactorMilli, unitPricePaisa,
          chargedPricePaisa, lineDiscountPaisa, lineTotalPaisa, taxPaisa, costPaisa, vehicleType, reminderDueDate,
          reminderDueKm, staffId, rackLocation, tyrePositions, warrantyEndsOn, returnedMilli, serials, batches,
          membershipId, returnedSerials, offBillSerials, movedOnSerials)

struct StoredPayment {
  std::int64_t paymentTypeId = 0;
  std::string name;
  std::string code;
  std::int64_t amountPaisa = 0;
  // Card digits, cheque number and the like.
  std::string reference;
  bool operator==(const StoredPayment&) const = default;
};
QX_RECORD(StoredPayment, "src/db/repo/invoice_view", paymentTypeId, name, code, amountPaisa, reference)

// One saved invoice with everything its screens and prints show.
struct InvoiceView {
  StoredInvoice invoice;
  std::vector<StoredItem> items;
  std::vector<StoredPayment> payments;
  std::optional<PartySummary> customer;
  std::optional<VehicleSummary> vehicle;
  std::optional<std::string> salesPerson;
  std::vector<std::string> serviceMen;
  // Σ quantity × catalogue price, and what itemised prices took off it.
  std::int64_t grossPaisa = 0;
  std::int64_t itemizedDiscountPaisa = 0;
  // Live credit notes against this invoice.
  std::int64_t returnedPaisa = 0;
  // The part of the customer's earlier balance collected with this bill.
  std::int64_t collectedPreviousPaisa = 0;
  // The new bill of an exchange, which is neither corrected nor deleted.
  bool fromExchange = false;
  // Signed code for the QR (verify offline); filled by the receipt service.
  std::string qrCode;
  std::string qrSvg;
  bool operator==(const InvoiceView&) const = default;
};
QX_RECORD(InvoiceView, "src/db/repo/invoice_view", invoice, items, payments, customer, vehicle, salesPerson,
          serviceMen, grossPaisa, itemizedDiscountPaisa, returnedPaisa, collectedPreviousPaisa, fromExchange, qrCode,
          qrSvg)

// One invoice of the sales history.
struct InvoiceRow {
  std::int64_t id = 0;
  std::string invoiceNo;
  std::string businessDate;
  std::string createdAt;
  std::optional<std::string> customerName;
  std::optional<std::string> customerPhone;
  std::optional<std::string> regNo;
  std::int64_t items = 0;
  std::int64_t totalPaisa = 0;
  std::int64_t paidPaisa = 0;
  std::int64_t creditPaisa = 0;
  std::int64_t returnedPaisa = 0;
  std::optional<std::string> createdByName;
  bool deleted = false;
  bool operator==(const InvoiceRow&) const = default;
};
QX_RECORD(InvoiceRow, "src/db/repo/invoice_view", id, invoiceNo, businessDate, createdAt, customerName,
          customerPhone, regNo, items, totalPaisa, paidPaisa, creditPaisa, returnedPaisa, createdByName, deleted)

// A staff member named on an invoice (never sent as it is).
struct InvoiceStaffRow {
  std::int64_t id = 0;
  std::string name;
  std::string role;  // "sales_person" or "service_man"
};

// The whole view of invoice `id` as stored, with the receipt code and its QR
// left empty: NotFound without such a row.
Result<InvoiceView> load_unsigned_invoice_view(Connection& conn, std::int64_t id);

// The stored row; NotFound without one.
Result<StoredInvoice> load_stored_invoice(Connection& conn, std::int64_t id);
// The lines in line order. Serials and batch numbers come whole, whatever
// characters they hold.
Result<std::vector<StoredItem>> load_invoice_items(Connection& conn, std::int64_t invoice_id);
// The payments in the order they were taken.
Result<std::vector<StoredPayment>> load_invoice_payments(Connection& conn, std::int64_t invoice_id);
// The staff named on the invoice, by role, then name (deleted staff too).
Result<std::vector<InvoiceStaffRow>> load_invoice_staff(Connection& conn, std::int64_t invoice_id);
// The first sales person of the list; none without one.
std::optional<std::string> find_sales_person(const std::vector<InvoiceStaffRow>& staff);
// The service men's names in list order.
std::vector<std::string> collect_service_men(const std::vector<InvoiceStaffRow>& staff);
// The customer block as stored now (deleted and merged customers too); a
// missing row is a database error.
Result<PartySummary> load_party_summary(Connection& conn, std::int64_t customer_id);
Result<VehicleSummary> load_vehicle_summary(Connection& conn, std::int64_t vehicle_id);
// Σ sale quantity × catalogue price (gross) or × charged price, each line
// rounded half away from zero to the paisa. Overflow is an internal error.
Result<std::int64_t> sum_line_gross(const std::vector<StoredItem>& items);
Result<std::int64_t> sum_line_charged(const std::vector<StoredItem>& items);
// Live returns against the invoice, and live collections recorded with it.
Result<std::int64_t> sum_invoice_returns(Connection& conn, std::int64_t invoice_id);
Result<std::int64_t> sum_invoice_collections(Connection& conn, std::int64_t invoice_id);

// Whether a live invoice has this number, total and business date (the
// check of a genuine receipt code).
Result<bool> live_invoice_matches(Connection& conn, std::string_view invoice_no, std::int64_t total_paisa,
                                  std::string_view business_date);

// One page of the sales history, newest number first, with the count of all
// matches. Deleted invoices only when `show_deleted`.
Result<wire::Page<InvoiceRow>> list_invoice_rows(Connection& conn, const db::invoices::InvoiceFilter& filter,
                                                 bool show_deleted);

}  // namespace qalix::db::invoice_view
