// The records and enums of `src/services/invoice` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::services::invoice {

// One payment taken on a bill.
struct PaymentLine {
  std::int64_t paymentTypeId = 0;
  std::int64_t amountPaisa = 0;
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

}  // namespace qalix::services::invoice
