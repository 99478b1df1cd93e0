// The records and enums of `src/commands/sales` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire.h"
#include "db/repo/lenient_record.h"
#include "services/industries.h"
#include "services/invoice.h"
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

}  // namespace qalix::commands::sales
