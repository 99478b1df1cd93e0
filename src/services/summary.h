// The records and enums of `src/services/summary` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::services::summary {

struct Summary {
  std::int64_t invoices = 0;
  // Sum of the bill totals.
  std::int64_t salesPaisa = 0;
  std::int64_t taxPaisa = 0;
  std::int64_t paidPaisa = 0;
  std::int64_t creditPaisa = 0;
  // Sum of the line amounts: after item discounts, before bill discounts, charges and exclusive tax.
  std::int64_t lineSalesPaisa = 0;
  std::int64_t itemizedDiscountPaisa = 0;
  std::int64_t lineDiscountPaisa = 0;
  std::int64_t invoiceDiscountPaisa = 0;
  // Coupon and loyalty discounts.
  std::int64_t otherDiscountPaisa = 0;
  std::int64_t discountsPaisa = 0;
  std::int64_t chargesPaisa = 0;
  std::int64_t roundOffPaisa = 0;
  // Cost of the goods sold, at their cost when sold.
  std::int64_t cogsPaisa = 0;
  std::int64_t returns = 0;
  std::int64_t returnsPaisa = 0;
  std::int64_t returnsTaxPaisa = 0;
  // Cost of the goods returned to stock.
  std::int64_t returnsCostPaisa = 0;
  // Sales less tax, less returns (without their tax).
  std::int64_t revenuePaisa = 0;
  std::int64_t grossProfitPaisa = 0;
  std::int64_t otherRevenuePaisa = 0;
  std::int64_t expensesPaisa = 0;
  std::int64_t netProfitPaisa = 0;
  std::int64_t purchasesPaisa = 0;
  std::int64_t supplierPaymentsPaisa = 0;
  std::int64_t supplierReturnsPaisa = 0;
  // Money received against customer balances.
  std::int64_t receiptsPaisa = 0;
  std::int64_t commissionPaisa = 0;
  std::int64_t cashInPaisa = 0;
  std::int64_t cashOutPaisa = 0;
  // What customers owe, as of now and not for the dates of the filter.
  std::int64_t receivablesPaisa = 0;
  // What the shop owes suppliers, as of now and not for the dates of the filter.
  std::int64_t payablesPaisa = 0;
  // The value of the stock, as of now and not for the dates of the filter.
  std::int64_t stockValuePaisa = 0;
  // Line amounts of tyres (for the module reports).
  std::int64_t tyreSalesPaisa = 0;
  // Line amounts of spare parts (for the module reports).
  std::int64_t partSalesPaisa = 0;
  // Car-wash packages.
  std::int64_t packageSalesPaisa = 0;
  // Workshop labour (custom service lines).
  std::int64_t labourPaisa = 0;
  // Coupon discounts.
  std::int64_t couponPaisa = 0;
  // Loyalty discounts.
  std::int64_t loyaltyPaisa = 0;
  // Sales of sizes and colours (variants).
  std::int64_t variantSalesPaisa = 0;
  bool operator==(const Summary&) const = default;
};
QX_RECORD(Summary, "src/services/summary", invoices, salesPaisa, taxPaisa, paidPaisa, creditPaisa, lineSalesPaisa, itemizedDiscountPaisa, lineDiscountPaisa, invoiceDiscountPaisa, otherDiscountPaisa, discountsPaisa, chargesPaisa, roundOffPaisa, cogsPaisa, returns, returnsPaisa, returnsTaxPaisa, returnsCostPaisa, revenuePaisa, grossProfitPaisa, otherRevenuePaisa, expensesPaisa, netProfitPaisa, purchasesPaisa, supplierPaymentsPaisa, supplierReturnsPaisa, receiptsPaisa, commissionPaisa, cashInPaisa, cashOutPaisa, receivablesPaisa, payablesPaisa, stockValuePaisa, tyreSalesPaisa, partSalesPaisa, packageSalesPaisa, labourPaisa, couponPaisa, loyaltyPaisa, variantSalesPaisa)

}  // namespace qalix::services::summary
