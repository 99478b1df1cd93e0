// The records and enums of `src/commands/sales` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lenient_record.h"
#include "core/session.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/customers/customers.h"
#include "db/repo/held_bills.h"
#include "db/repo/invoices.h"
#include "db/repo/lookups.h"
#include "db/repo/parties.h"
#include "db/repo/settings_invoice.h"
#include "services/industries.h"
#include "services/invoice/records.h"
#include "services/units.h"

namespace qalix::commands::sales {

struct VerifyResult {
  // The code was made by this shop's installation and has not been changed.
  bool genuine = false;
  std::optional<std::string> invoiceNo;
  std::optional<std::string> businessDate;
  std::optional<std::int64_t> totalPaisa;
  // The invoice exists here with the same total and is not deleted.
  bool matchesRecords = false;
  bool operator==(const VerifyResult&) const = default;
};
QX_RECORD(VerifyResult, "src/commands/sales", genuine, invoiceNo, businessDate, totalPaisa, matchesRecords)

// How a bill discount (and a user's or customer's discount limit) is read.
enum class DiscountKind { none, amount, percent };
QX_ENUM(DiscountKind, "src/commands/sales", none, amount, percent)
// Also read as an object whose single key is the text ({"percent": null}).
inline constexpr bool qx_enum_object_form(const DiscountKind*) { return true; }

// What a bill line sells.
enum class LineKind { product, service, package, membership, free_service, buyback };
QX_ENUM(LineKind, "src/commands/sales", product, service, package, membership, free_service, buyback)
inline constexpr bool qx_enum_object_form(const LineKind*) { return true; }

// "product", "service", … as stored in invoice_items.kind (and "none",
// "amount", "percent" in invoices.invoice_discount_kind).
inline std::string_view line_kind_text(LineKind k) {
  for (const auto& [v, t] : qx_enum_values(static_cast<const LineKind*>(nullptr)))
    if (v == k) return t;
  return "product";
}
inline std::string_view discount_kind_text(DiscountKind k) {
  for (const auto& [v, t] : qx_enum_values(static_cast<const DiscountKind*>(nullptr)))
    if (v == k) return t;
  return "none";
}

// One line of a sale as the counter composes it.
struct DraftLine {
  LineKind kind = LineKind::product;
  std::optional<std::int64_t> variantId;
  std::optional<std::int64_t> freeServiceId;
  // In milli-units of the unit sold in (the sale unit when set, else the base unit).
  std::int64_t qtyMilli = 0;
  std::int64_t unitPricePaisa = 0;
  // The price per unit after an item discount; absent = none.
  std::optional<std::int64_t> discountedPricePaisa;
  std::int64_t lineDiscountPaisa = 0;
  // Wash packages: which vehicle-type price to use.
  std::optional<std::string> vehicleType;
  std::vector<std::string> serials;
  std::optional<std::int64_t> batchId;
  // A labour line without a product: what was done.
  std::optional<std::string> description;
  // The mechanic of a labour line.
  std::optional<std::int64_t> staffId;
  std::vector<std::string> tyrePositions;
  // Car wash: a package taken from this membership.
  std::optional<std::int64_t> membershipId;
  // Sold in another of the product's units; absent = the base unit.
  std::optional<std::int64_t> saleUnitId;
  bool operator==(const DraftLine&) const = default;
};
QX_RECORD(DraftLine, "src/commands/sales", kind, variantId, freeServiceId, qtyMilli, unitPricePaisa,
          discountedPricePaisa, lineDiscountPaisa, vehicleType, serials, batchId, description, staffId, tyrePositions,
          membershipId, saleUnitId)
QX_LENIENT_RECORD(DraftLine, R"({"variantId": null, "freeServiceId": null, "discountedPricePaisa": null,
  "vehicleType": null, "serials": [], "batchId": null, "description": null, "staffId": null, "tyrePositions": [],
  "membershipId": null, "saleUnitId": null})")

// A sale as the counter composes it, before anything is priced.
struct InvoiceDraft {
  services::industries::PosLayout layout = services::industries::PosLayout::retail;
  // Absent = a walk-in sale.
  std::optional<std::int64_t> customerId;
  std::string walkinName;
  std::string walkinPhone;
  std::optional<std::int64_t> vehicleId;
  std::optional<std::int64_t> odometerKm;
  std::optional<std::int64_t> intervalKm;
  bool gstInvoice = false;
  // Typed registered number; empty = next number from the GST format.
  std::string gstInvoiceNo;
  std::vector<DraftLine> lines;
  DiscountKind invoiceDiscountKind = DiscountKind::none;
  // Paisa for "amount", basis points for "percent".
  std::int64_t invoiceDiscountValue = 0;
  std::int64_t serviceChargesPaisa = 0;
  std::int64_t shippingPaisa = 0;
  std::vector<services::invoice::PaymentLine> payments;
  // The usual sale: the whole total in cash, whatever it comes to (`payments` is ignored).
  bool payInFull = false;
  std::optional<std::int64_t> cashTenderedPaisa;
  // Part of the customer's earlier balance collected with this bill.
  std::int64_t collectPreviousPaisa = 0;
  std::optional<std::int64_t> collectPreviousTypeId;
  std::optional<std::string> promissoryDate;
  std::optional<std::int64_t> salesPersonId;
  // Up to two service men / mechanics / washers.
  std::vector<std::int64_t> serviceMen;
  std::optional<std::int64_t> dockStation;
  std::string additionalText;
  std::string notes;
  // The workshop job card this bill closes.
  std::optional<std::int64_t> jobCardId;
  // A coupon code (one per bill).
  std::string couponCode;
  // Loyalty points the customer spends on this bill.
  std::int64_t loyaltyPointsRedeem = 0;
  // Exchanges: the value of the goods brought back, paying for this bill.
  std::int64_t exchangeCreditPaisa = 0;
  bool operator==(const InvoiceDraft&) const = default;
};
QX_RECORD(InvoiceDraft, "src/commands/sales", layout, customerId, walkinName, walkinPhone, vehicleId, odometerKm,
          intervalKm, gstInvoice, gstInvoiceNo, lines, invoiceDiscountKind, invoiceDiscountValue, serviceChargesPaisa,
          shippingPaisa, payments, payInFull, cashTenderedPaisa, collectPreviousPaisa, collectPreviousTypeId,
          promissoryDate, salesPersonId, serviceMen, dockStation, additionalText, notes, jobCardId, couponCode,
          loyaltyPointsRedeem, exchangeCreditPaisa)
QX_LENIENT_RECORD(InvoiceDraft, R"({"customerId": null, "vehicleId": null, "odometerKm": null, "intervalKm": null,
  "payInFull": false, "cashTenderedPaisa": null, "collectPreviousTypeId": null, "promissoryDate": null,
  "salesPersonId": null, "dockStation": null, "jobCardId": null, "couponCode": "", "loyaltyPointsRedeem": 0,
  "exchangeCreditPaisa": 0})")

// One bill line as the counter shows it once the catalogue was applied.
struct ResolvedLine {
  std::string description;
  std::string name2;
  std::string code;
  // The unit the line is sold in (its quantity and price are per this unit).
  std::optional<std::string> unitCode;
  bool isFractional = false;
  std::optional<std::string> baseUnitCode;
  std::int64_t baseQtyMilli = 0;
  // The units the line can be sold in, when there is more than one.
  std::vector<services::units::UnitChoice> units;
  std::int64_t unitPricePaisa = 0;
  // Stock in the selling warehouse before this bill (product and buy-back lines).
  std::optional<std::int64_t> stockMilli;
  bool serialized = false;
  bool batched = false;
  bool tyre = false;
  bool operator==(const ResolvedLine&) const = default;
};
QX_RECORD(ResolvedLine, "src/commands/sales", description, name2, code, unitCode, isFractional, baseUnitCode,
          baseQtyMilli, units, unitPricePaisa, stockMilli, serialized, batched, tyre)

// Something the counter should know that does not stop saving.
struct Warning {
  // The 1-based draft line; 0 = the whole bill.
  std::int64_t line = 0;
  std::string key;
  bool operator==(const Warning&) const = default;
};
QX_RECORD(Warning, "src/commands/sales", line, key)

// Everything the counter shows next to a draft: the priced lines, totals,
// payments, the customer's balance before and after, and what may still
// need attention.
struct InvoicePreview {
  std::vector<ResolvedLine> lines;
  services::invoice::Totals totals;
  services::invoice::PaymentTotals payments;
  // The customer's balance before this bill; 0 without a customer.
  std::int64_t previousBalancePaisa = 0;
  // Balance after this bill and any collection.
  std::int64_t balanceAfterPaisa = 0;
  // Warnings that do not stop saving (message keys with the line number, 0 = whole bill).
  std::vector<Warning> warnings;
  std::optional<std::int64_t> nextDueKm;
  std::optional<std::string> expectedVisitDate;
  // Loyalty: points this bill earns, and what the customer can spend (module on).
  std::int64_t loyaltyPointsEarned = 0;
  std::optional<std::int64_t> loyaltyPointsAvailable;
  // Exchange: the credit this bill uses, and what is left for the customer.
  std::int64_t exchangeUsedPaisa = 0;
  std::int64_t exchangeLeftPaisa = 0;
  bool operator==(const InvoicePreview&) const = default;
};
QX_RECORD(InvoicePreview, "src/commands/sales", lines, totals, payments, previousBalancePaisa, balanceAfterPaisa,
          warnings, nextDueKm, expectedVisitDate, loyaltyPointsEarned, loyaltyPointsAvailable, exchangeUsedPaisa,
          exchangeLeftPaisa)

// What the counter loads once when it opens.
struct PosContext {
  // The shop's business date now.
  std::string today;
  db::settings::InvoiceSettings settings;
  std::string additionalTextCaption;
  // Active payment types and free services, in their sort order.
  std::vector<db::lookups::PaymentType> paymentTypes;
  std::vector<db::lookups::FreeService> freeServices;
  // Live, active staff with their user's name.
  std::vector<db::parties::StaffMember> staff;
  std::int64_t gstRateBp = 0;
  // The user's own discount limit (owners: none).
  Permissions permissions;
  bool operator==(const PosContext&) const = default;
};
QX_RECORD(PosContext, "src/commands/sales", today, settings, additionalTextCaption, paymentTypes, freeServices, staff,
          gstRateBp, permissions)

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

// A car-wash membership that can still be used.
struct MembershipRow {
  std::int64_t id = 0;
  std::string plan;
  std::string kind;
  // Count plans: washes left.
  std::optional<std::int64_t> washesLeft;
  std::optional<std::string> endsOn;
  std::optional<std::string> regNo;
  bool operator==(const MembershipRow&) const = default;
};
QX_RECORD(MembershipRow, "src/commands/sales", id, plan, kind, washesLeft, endsOn, regNo)

// A tyre on the vehicle now.
struct FittedTyre {
  std::string position;
  std::string name;
  std::string fittedOn;
  std::optional<std::int64_t> odometerKm;
  bool operator==(const FittedTyre&) const = default;
};
QX_RECORD(FittedTyre, "src/commands/sales", position, name, fittedOn, odometerKm)

// The customer the counter picked, with their vehicles and last visit.
struct VisitSummary {
  PartySummary customer;
  std::optional<db::customers::Vehicle> vehicle;
  std::vector<db::customers::Vehicle> vehicles;
  std::optional<std::string> lastInvoiceNo;
  std::optional<std::string> lastVisitDate;
  std::optional<std::int64_t> lastTotalPaisa;
  std::optional<std::string> lastOil;
  // Car wash: the customer's memberships that can still be used.
  std::vector<MembershipRow> memberships;
  // Tyres: what is fitted on the chosen vehicle now.
  std::vector<FittedTyre> tyres;
  bool operator==(const VisitSummary&) const = default;
};
QX_RECORD(VisitSummary, "src/commands/sales", customer, vehicle, vehicles, lastInvoiceNo, lastVisitDate,
          lastTotalPaisa, lastOil, memberships, tyres)

}  // namespace qalix::commands::sales

// The view records name types of this file, so they live beside the stored
// invoice reads (db/repo/invoice_view.h); the commands only name them here.
namespace qalix::db::invoice_view {
struct InvoiceView;
struct InvoiceRow;
}  // namespace qalix::db::invoice_view

namespace qalix::commands::sales {

// ---- the counter's commands (any signed-in user unless said otherwise) ----

// The business date, invoice settings, active payment types, free services
// and staff, and the user's own permissions (an admin: all, no limit).
Result<PosContext> pos_context(AppState& state);
// The customer (balance computed now), vehicles, last bill, last oil,
// usable memberships and fitted tyres. NotFound for no live customer.
Result<VisitSummary> visit_summary(AppState& state, std::int64_t customer_id, std::optional<std::int64_t> vehicle_id);
// Prices a draft without writing anything. Previewing the edit of a saved
// invoice (`editing_id`) needs the invoice-edit permission; a deleted invoice
// is NotFound to anybody but an admin.
Result<InvoicePreview> preview_invoice(AppState& state, InvoiceDraft draft, std::optional<std::int64_t> editing_id);
// Saves a draft as a new invoice with all its effects and answers its view,
// read inside the same transaction. A draft carrying exchange credit is
// refused ("errors.exchange"): only an exchange pays with it.
Result<db::invoice_view::InvoiceView> save_invoice(AppState& state, InvoiceDraft draft);
// One saved invoice; a deleted one only for an admin (NotFound otherwise).
Result<db::invoice_view::InvoiceView> get_invoice(AppState& state, std::int64_t id);
// A page of the sales history; deleted invoices only for an admin who asks.
Result<wire::Page<db::invoice_view::InvoiceRow>> list_invoices(AppState& state, db::invoices::InvoiceFilter filter);
// Whether a receipt's code was signed by this shop, and matches a live invoice.
Result<VerifyResult> verify_invoice_code(AppState& state, std::string code);
// Parks a bill (label at most 60 characters, payload at most 200000 bytes)
// and answers every held bill. No write gate, no audit entry.
Result<std::vector<db::held_bills::HeldBill>> hold_bill(AppState& state, std::string label, std::string payload);
Result<std::vector<db::held_bills::HeldBill>> list_held(AppState& state);
// Hands a held bill back and removes it; NotFound when it is gone.
Result<db::held_bills::HeldBill> take_held(AppState& state, std::int64_t id);

// ---- changing or reopening a saved invoice ----

// Takes a saved invoice off the books with all its effects undone.
Result<void> delete_invoice(AppState& state, std::int64_t id, std::string reason);
// Rewrites a saved invoice in place from an edited draft, keeping its
// number, date and warehouse; answers the edited invoice.
Result<db::invoice_view::InvoiceView> edit_invoice(AppState& state, std::int64_t id, InvoiceDraft draft,
                                                   std::string reason);
// The saved invoice as a draft for the counter.
Result<InvoiceDraft> invoice_draft(AppState& state, std::int64_t id);
// The lines of the vehicle's (or customer's) newest bill, to sell again.
Result<std::vector<DraftLine>> repeat_last(AppState& state, std::optional<std::int64_t> vehicle_id,
                                           std::optional<std::int64_t> customer_id);

// The JSON an invoice's audit images hold: the view exactly as get_invoice sends it.
wire::json invoice_view_to_json(const db::invoice_view::InvoiceView& view);

}  // namespace qalix::commands::sales
