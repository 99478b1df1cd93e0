// The bill computation: a draft from the counter turned into a priced bill —
// every line resolved against the catalogue, the totals, coupon and loyalty,
// the payments with cash, change and credit, the customer's previous
// balance, exchange credit, staff, dock station and vehicle checks, and the
// warnings for the counter. Preview, save and edit all call it, so what the
// counter shows is what is stored, to the paisa.
//
// It only reads: it writes nothing and opens no transaction. The caller holds
// the database lock (a saving caller also its BEGIN IMMEDIATE transaction).
// A bill is refused with the first rule it breaks; the order of the rules is
// part of the behaviour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/invoices.h"
#include "services/invoice/records.h"
#include "services/invoice/totals.h"
#include "services/units.h"

namespace qalix::services::invoice {

// One bill line as it will be stored.
struct PricedLine {
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> variant_id;
  // The product's base (stock) unit.
  std::optional<std::int64_t> unit_id;
  // Only when sold in another unit than the base unit, with the quantity in it.
  std::optional<std::int64_t> sale_unit_id;
  std::optional<std::int64_t> sale_qty_milli;
  std::optional<std::int64_t> reminder_due_km;
  // The mechanic of a labour line.
  std::optional<std::int64_t> staff_id;
  std::string description;
  std::optional<std::string> vehicle_type;
  std::optional<std::string> reminder_due_date;
  // Base milli-units (negative for a buy-back).
  std::int64_t qty_milli = 0;
  // Per sale unit, before the line's own discounts.
  std::int64_t unit_price_paisa = 0;
  // The variant's cost; on a buy-back line the price paid per unit.
  std::int64_t cost_paisa = 0;
  // Base milli-units in one sale unit (1000 in the base unit).
  std::int64_t unit_factor_milli = 1000;
  LineKind kind = LineKind::product;
  bool operator==(const PricedLine&) const = default;
};

// One payment of a computed bill: a typed one as the counter sent it, or the
// cash of a bill paid in full or the exchange credit it uses, which are
// whatever the bill comes to and so may exceed one typed amount's limit.
struct BillPayment {
  std::int64_t paymentTypeId = 0;
  std::int64_t amountPaisa = 0;
  std::string reference;
  bool operator==(const BillPayment&) const = default;
};

struct AppliedCoupon {
  std::int64_t coupon_id = 0;
  std::int64_t discount_paisa = 0;
  bool operator==(const AppliedCoupon&) const = default;
};

struct ComputedInvoice {
  std::vector<ResolvedLine> lines;
  std::vector<PricedLine> priced_lines;
  Totals totals;
  // The exchange payment first when there is one, then the cash payment of a
  // bill paid in full or the draft's payments in order.
  std::vector<BillPayment> payments;
  PaymentTotals payment_totals;
  std::vector<Warning> warnings;
  // Before this bill; for an edited bill of the same customer without that
  // bill's own effect. 0 without a customer.
  std::int64_t previous_balance_paisa = 0;
  std::int64_t gst_rate_bp = 0;
  // "inclusive" or "exclusive" on a GST invoice; none otherwise.
  std::optional<std::string> gst_mode;
  std::optional<AppliedCoupon> coupon;
  std::int64_t loyalty_points_redeemed = 0;
  std::int64_t loyalty_discount_paisa = 0;
  std::int64_t loyalty_points_earned = 0;
  std::int64_t exchange_used_paisa = 0;
  std::int64_t exchange_left_paisa = 0;
  std::optional<std::int64_t> next_due_km;
  std::optional<std::int64_t> daily_km;
  std::optional<std::string> expected_visit_date;
  bool operator==(const ComputedInvoice&) const = default;
};

// Computes the bill of `draft` on `business_date` for the signed-in user.
// `editing` is the stored invoice being edited (its stock, membership uses,
// mileage reading, coupon redemptions, loyalty postings and balance effect
// are counted around); `saving` is false for the counter's preview, which
// lets an unpaid rest without credit and a short serial count pass as warnings.
Result<ComputedInvoice> compute_invoice(db::Connection& conn, const InvoiceDraft& draft,
                                        date::year_month_day business_date, std::int64_t user_id, Role role,
                                        const std::optional<db::invoices::EditedInvoice>& editing, bool saving);

// The bill's customer, or Validation "errors.customerGone" when missing or deleted.
Result<db::invoices::BillCustomer> load_bill_customer(db::Connection& conn, std::int64_t customer_id);

// What the edited invoice did to its customer's balance: its credit, plus its
// store-credit payments, less the old balance collected with it. A database
// fault is returned.
Result<std::int64_t> edited_invoice_account_effect(db::Connection& conn, const db::invoices::EditedInvoice& invoice);

// Paid, credit, cash and change of a bill. Refusals in this order:
// "errors.paymentAmount" (an amount at or below 0, or payments too large to
// add up), "errors.overpaid",
// "errors.unpaid" (a rest while no balance may be left), "errors.tenderedLess".
Result<PaymentTotals> compute_payment_totals(std::int64_t total_paisa, const std::vector<BillPayment>& payments,
                                             const std::vector<std::int64_t>& cash_type_ids,
                                             std::optional<std::int64_t> cash_tendered_paisa, bool may_leave_balance);

// A unit a stock line may be sold in, with its price after the variant's
// item discount (none when the unit has its own sale price or the variant no
// discounted price).
struct SaleUnitChoice {
  services::units::UnitChoice choice;
  std::optional<std::int64_t> discounted_price_paisa;
};
// The sellable units of a variant, the base unit first; empty for a product
// without a unit.
Result<std::vector<SaleUnitChoice>> list_sale_unit_choices(db::Connection& conn, std::int64_t variant_id);
// The same list from facts of the variant already read (its product, base
// unit, prices); reads the units only when the product has a sellable pack.
Result<std::vector<SaleUnitChoice>> sale_unit_choices_for(db::Connection& conn, std::int64_t product_id,
                                                          std::optional<std::int64_t> base_unit_id,
                                                          std::int64_t retail_price_paisa,
                                                          std::optional<std::int64_t> discounted_price_paisa,
                                                          const std::optional<std::string>& base_unit_code,
                                                          bool base_unit_fractional);

// Two days before a service interval runs out at `daily_km` a day; none when
// that is two days away or less.
std::optional<date::year_month_day> estimate_visit_date(date::year_month_day business_date, std::int64_t interval_km,
                                                        std::int64_t daily_km);

}  // namespace qalix::services::invoice
