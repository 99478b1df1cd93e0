// The invoice rule's records: a bill's payments and totals, and the counter's
// draft, its priced preview, the context the counter opens with and the
// receipt check. The counter's records keep the tag of the sales commands
// that answer them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/lenient_record.h"
#include "core/quantity.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/repo/invoices.h"
#include "db/repo/lookups.h"
#include "db/repo/parties.h"
#include "db/repo/settings_invoice.h"
#include "services/industries.h"
#include "services/units.h"

namespace qalix::services::invoice {

using db::invoices::discount_kind_text;
using db::invoices::DiscountKind;
using db::invoices::line_kind_text;
using db::invoices::LineKind;

// A bill's discount: an amount (beyond the limit "errors.price"; a negative
// one is refused by the totals, "errors.priceNegative") or a percentage in
// basis points (0 to 100%, "errors.invoiceDiscount"); of kind none its
// number means nothing and is kept as sent.
struct BillDiscountRule {
  using Kind = DiscountKind;
  static constexpr std::string_view kKindKey = "invoiceDiscountKind";
  static constexpr std::string_view kValueKey = "invoiceDiscountValue";
  static constexpr std::array kRanges = {
      KindRange<Kind>{Kind::amount, -kMaxAmountPaisa, kMaxAmountPaisa, "errors.price"},
      KindRange<Kind>{Kind::percent, 0, kWholeBasisPoints, "errors.invoiceDiscount"}};
};
using BillDiscount = TaggedAmount<BillDiscountRule>;

// One payment typed at the counter. A bill's payments as computed (the cash
// of a bill paid in full, the exchange credit used) may exceed what one typed
// amount can be: see BillPayment.
struct PaymentLine {
  Counted<counts::Id> paymentTypeId = 0;
  // At or below 0 is refused as well ("errors.paymentAmount"), except in the
  // ignored payments of a bill paid in full, where 0 passes.
  Amount<"errors.paymentAmount"> amountPaisa;
  // Card digits, cheque number and the like; may be empty.
  std::string reference;
  bool operator==(const PaymentLine&) const = default;
};
QX_RECORD(PaymentLine, "src/services/invoice", paymentTypeId, amountPaisa, reference)

// One bill line's computed amounts, in paisa.
struct LineTotals {
  // The discounted price when given and below the unit price, else the unit price.
  std::int64_t chargedPricePaisa = 0;
  std::int64_t grossPaisa = 0;
  std::int64_t itemizedDiscountPaisa = 0;
  std::int64_t lineDiscountPaisa = 0;
  std::int64_t lineTotalPaisa = 0;
  // The line's share of the GST (inside the line total when inclusive).
  std::int64_t taxPaisa = 0;
  bool operator==(const LineTotals&) const = default;
};
QX_RECORD(LineTotals, "src/services/invoice", chargedPricePaisa, grossPaisa, itemizedDiscountPaisa, lineDiscountPaisa,
          lineTotalPaisa, taxPaisa)

struct Totals {
  std::vector<LineTotals> lines;
  std::int64_t grossPaisa = 0;
  std::int64_t itemizedDiscountPaisa = 0;
  std::int64_t lineDiscountPaisa = 0;
  std::int64_t subtotalPaisa = 0;
  std::int64_t invoiceDiscountPaisa = 0;
  std::int64_t couponDiscountPaisa = 0;
  std::int64_t loyaltyDiscountPaisa = 0;
  std::int64_t serviceChargesPaisa = 0;
  std::int64_t serviceChargesTaxPaisa = 0;
  std::int64_t shippingPaisa = 0;
  // What GST is charged on.
  std::int64_t taxablePaisa = 0;
  std::int64_t taxPaisa = 0;
  bool taxInclusive = true;
  std::int64_t roundOffPaisa = 0;
  std::int64_t totalPaisa = 0;
  // Discount given by the user (itemised + line + invoice), checked against their limit.
  std::int64_t userDiscountPaisa = 0;
  bool operator==(const Totals&) const = default;
};
QX_RECORD(Totals, "src/services/invoice", lines, grossPaisa, itemizedDiscountPaisa, lineDiscountPaisa, subtotalPaisa,
          invoiceDiscountPaisa, couponDiscountPaisa, loyaltyDiscountPaisa, serviceChargesPaisa, serviceChargesTaxPaisa,
          shippingPaisa, taxablePaisa, taxPaisa, taxInclusive, roundOffPaisa, totalPaisa, userDiscountPaisa)

struct PaymentTotals {
  std::int64_t paidPaisa = 0;
  // Unpaid part, added to the customer's balance.
  std::int64_t creditPaisa = 0;
  std::int64_t cashPaisa = 0;
  std::int64_t changePaisa = 0;
  bool operator==(const PaymentTotals&) const = default;
};
QX_RECORD(PaymentTotals, "src/services/invoice", paidPaisa, creditPaisa, cashPaisa, changePaisa)

// One line of a sale as the counter composes it.
struct DraftLine {
  LineKind kind = LineKind::product;
  std::optional<Counted<counts::Id>> variantId;
  std::optional<Counted<counts::Id>> freeServiceId;
  // In milli-units of the unit sold in (the sale unit when set, else the base unit);
  // negative takes goods back.
  SignedQuantity<"errors.quantity"> qtyMilli;
  // The three amounts of a line: beyond the limit "errors.price"; a negative
  // one is refused by the totals ("errors.priceNegative") or, on a labour
  // line, with "errors.labourLine".
  SignedAmount<"errors.price"> unitPricePaisa;
  // The price per unit after an item discount; absent = none.
  std::optional<SignedAmount<"errors.price">> discountedPricePaisa;
  SignedAmount<"errors.price"> lineDiscountPaisa;
  // Wash packages: which vehicle-type price to use.
  std::optional<std::string> vehicleType;
  std::vector<std::string> serials;
  std::optional<Counted<counts::Id>> batchId;
  // A labour line without a product: what was done.
  std::optional<std::string> description;
  // The mechanic of a labour line.
  std::optional<Counted<counts::Id>> staffId;
  std::vector<std::string> tyrePositions;
  // Car wash: a package taken from this membership.
  std::optional<Counted<counts::Id>> membershipId;
  // Sold in another of the product's units; absent = the base unit.
  std::optional<Counted<counts::Id>> saleUnitId;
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
  std::optional<Counted<counts::Id>> customerId;
  std::string walkinName;
  std::string walkinPhone;
  std::optional<Counted<counts::Id>> vehicleId;
  std::optional<Counted<counts::Km>> odometerKm;
  std::optional<Counted<counts::Km>> intervalKm;
  bool gstInvoice = false;
  // Typed registered number; empty = next number from the GST format.
  std::string gstInvoiceNo;
  std::vector<DraftLine> lines;
  // Travels as invoiceDiscountKind and invoiceDiscountValue.
  BillDiscount invoiceDiscount;
  // Beyond the limit "errors.price"; negative "errors.priceNegative".
  SignedAmount<"errors.price"> serviceChargesPaisa;
  SignedAmount<"errors.price"> shippingPaisa;
  std::vector<services::invoice::PaymentLine> payments;
  // The usual sale: the whole total in cash, whatever it comes to (`payments` is ignored).
  bool payInFull = false;
  // Beyond the limit "errors.paymentAmount"; below the cash paid (a negative
  // one too) "errors.tenderedLess", which, on a bill paid in full while no
  // rest may be left on account, names why in its detail:
  // "errors.creditSalesOff" or, for a walk-in, "errors.mustPayInFull".
  std::optional<SignedAmount<"errors.paymentAmount">> cashTenderedPaisa;
  // Part of the customer's earlier balance collected with this bill; negative
  // or more than is owed "errors.collectPrevious".
  SignedAmount<"errors.collectPrevious"> collectPreviousPaisa;
  std::optional<Counted<counts::Id>> collectPreviousTypeId;
  std::optional<std::string> promissoryDate;
  std::optional<Counted<counts::Id>> salesPersonId;
  // Up to two service men / mechanics / washers.
  std::vector<Counted<counts::Id>> serviceMen;
  std::optional<Counted<counts::Position>> dockStation;
  std::string additionalText;
  std::string notes;
  // The workshop job card this bill closes.
  std::optional<Counted<counts::Id>> jobCardId;
  // A coupon code (one per bill).
  std::string couponCode;
  // Loyalty points the customer spends on this bill.
  Counted<counts::Points> loyaltyPointsRedeem = 0;
  // Exchanges: the value of the goods brought back, paying for this bill. Set
  // by the exchange from the return it records (a sale refuses any other); a
  // preview shows what a credit typed here would pay (negative or beyond the
  // limit "errors.exchange").
  Amount<"errors.exchange"> exchangeCreditPaisa;
  // The version of the stored bill this draft was read from (how many
  // corrections it had then), as `invoice_draft` answers it; absent on a new
  // bill. A correction of a bill saved since is refused
  // ("errors.invoiceSavedSince"), so an older copy never overwrites a newer one.
  std::optional<Counted<counts::HowMany>> version;
  bool operator==(const InvoiceDraft&) const = default;
};
QX_RECORD(InvoiceDraft, "src/commands/sales", layout, customerId, walkinName, walkinPhone, vehicleId, odometerKm,
          intervalKm, gstInvoice, gstInvoiceNo, lines, invoiceDiscount, serviceChargesPaisa,
          shippingPaisa, payments, payInFull, cashTenderedPaisa, collectPreviousPaisa, collectPreviousTypeId,
          promissoryDate, salesPersonId, serviceMen, dockStation, additionalText, notes, jobCardId, couponCode,
          loyaltyPointsRedeem, exchangeCreditPaisa, version)
QX_LENIENT_RECORD(InvoiceDraft, R"({"customerId": null, "vehicleId": null, "odometerKm": null, "intervalKm": null,
  "payInFull": false, "cashTenderedPaisa": null, "collectPreviousTypeId": null, "promissoryDate": null,
  "salesPersonId": null, "dockStation": null, "jobCardId": null, "couponCode": "", "loyaltyPointsRedeem": 0,
  "exchangeCreditPaisa": 0, "version": null})")

// What saving the bill does with one serial typed on a buy-back line of an
// item sold by serial: a new unit comes into stock; a unit a bill sold comes
// back from that sale (whose warranty and return end); a unit the shop knows
// on no sale (written off, back with its supplier or damaged, sent to a
// branch) comes back into stock; a unit the corrected bill already bought
// back stays; or the save is refused.
enum class UnitInFate { new_unit, from_sale, back_in, kept, refused };
QX_ENUM(UnitInFate, "src/commands/sales", new_unit, from_sale, back_in, kept, refused)

// One value a refusal's detail names ("serial", "warehouse", "creditNote").
struct RefusalValue {
  std::string name;
  std::string value;
  bool operator==(const RefusalValue&) const = default;
};
QX_RECORD(RefusalValue, "src/commands/sales", name, value)

// One serial of a buy-back line as the preview reads it, before Save.
struct UnitIn {
  // As typed, trimmed.
  std::string serial;
  UnitInFate fate = UnitInFate::new_unit;
  // from_sale: the bill that sold the unit, and its customer (a walk-in's
  // name when one was typed; none otherwise).
  std::optional<std::string> invoiceNo;
  std::optional<std::string> customer;
  // back_in: where the unit is now ("returned", "written_off",
  // "transferred", or "sold" on no bill).
  std::optional<std::string> status;
  // refused: the refusal the save answers, as a command's refusal carries it
  // (its message key, its detail key, empty for none, and the detail's values).
  std::string messageKey;
  std::string detailKey;
  std::vector<RefusalValue> detailValues;
  bool operator==(const UnitIn&) const = default;
};
QX_RECORD(UnitIn, "src/commands/sales", serial, fate, invoiceNo, customer, status, messageKey, detailKey, detailValues)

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
  // Expired batches are left out of it.
  std::optional<std::int64_t> stockMilli;
  // Stock in the selling warehouse in batches that expired before today:
  // there, but not to be sold; 0 when none.
  std::int64_t expiredMilli = 0;
  bool serialized = false;
  bool batched = false;
  bool tyre = false;
  // A buy-back line of an item sold by serial: what saving the bill does with
  // each serial typed, in the order typed, one a unit (empty otherwise).
  std::vector<UnitIn> unitsIn;
  bool operator==(const ResolvedLine&) const = default;
};
QX_RECORD(ResolvedLine, "src/commands/sales", description, name2, code, unitCode, isFractional, baseUnitCode,
          baseQtyMilli, units, unitPricePaisa, stockMilli, expiredMilli, serialized, batched, tyre, unitsIn)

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

// What a receipt's code says: whether this shop signed it, and whether it
// matches a live invoice here.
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

}  // namespace qalix::services::invoice
