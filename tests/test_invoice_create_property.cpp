// Random bills saved one after another: the stored invoice equals the
// computation the counter previews, its figures add up, and stock and
// balances stay equal to their logs.
#include <gtest/gtest.h>

#include <random>

#include "core/arith.h"
#include "create_fixture.h"
#include "db/repo/ledger.h"
#include "services/stock.h"

namespace qalix::test {
namespace {

using services::invoice::DiscountKind;

// Two kinds of bill share this suite: small random ones checked against their preview and the
// ledgers, and one whose sum leaves the 64-bit range. Both tests turn on selling below zero, so a
// lack of stock is not what refuses a bill.
class InvoiceCreateProperty : public CreateInvoiceTest {};

TEST_F(InvoiceCreateProperty, StoredBillsMatchTheirComputationAndLedgers) {
  modules({"credit", "gst", "services"});
  h.exec("UPDATE shop_settings SET sell_zero_stock = 1, service_charges_enabled = 1, shipping_enabled = 1");
  // Prices come to 2006, 4005, 6004, 0 and 10002 paisa, so totals rarely fall on round figures.
  // Variant 4 is free yet costs 2000.
  for (int v = 1; v <= 5; ++v) product(v, "stock", v == 5 ? "kg" : "pcs", v == 4 ? 0 : 1999 * v + 7, 500 * v);
  h.exec("INSERT INTO products (id, uuid, kind, name, code, created_at, updated_at) VALUES (6, 'P6', 'service', "
         "'Wash', 'W', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')");
  h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, created_at, updated_at) "
         "VALUES (6, 'V6', 6, 1, 150000, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')");
  customer(1);
  customer(2);
  opening(2, 25000);
  const auto cash = type_id("cash");

  // The fixed seed repeats the same bills on one standard library, but uniform_int_distribution
  // may draw differently on another. Adding or removing a pick shifts every later bill.
  std::mt19937_64 rng(7);
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  int saved = 0;
  for (int n = 0; n < 150; ++n) {
    Draft d;
    for (auto k = pick(1, 5); k > 0; --k) {
      const auto v = pick(1, 6);
      // Only variant 5, sold by the kg, gets fractional quantities, from 1 to 5000 thousandths;
      // the others are whole units.
      Line l = product_line(v, v == 5 ? pick(1, 5000) : pick(1, 4) * 1000);
      if (v == 6) l.kind = Kind::service;
      // The discount can exceed a tiny line: one thousandth of variant 5 is worth about 10 paisa.
      // Preview and save must then still agree.
      if (pick(0, 3) == 0) l.lineDiscountPaisa = test::amount_of(pick(0, 300));
      d.lines.push_back(l);
    }
    const auto kind = static_cast<DiscountKind>(pick(0, 2));
    // The result is dereferenced unchecked, so the drawn values must stay within what from accepts
    // for each kind.
    d.invoiceDiscount =
        *services::invoice::BillDiscount::from(kind, kind == DiscountKind::percent ? pick(0, 2500) : pick(0, 2000));
    if (pick(0, 2) == 0) d.serviceChargesPaisa = test::amount_of(pick(0, 5000));
    if (pick(0, 2) == 0) d.shippingPaisa = test::amount_of(pick(0, 3000));
    d.gstInvoice = pick(0, 3) == 0;
    if (pick(0, 1) == 0) {
      d.customerId = pick(1, 2);
      d.payments = {{cash, test::amount_of(pick(1, 3000)), ""}};
    } else {
      d.payInFull = true;
    }
    // The preview has to run before the save, because saving moves the stock and balances it
    // reads.
    auto preview = compute(d, true);
    auto r = save(d);
    // On a mismatch exactly one side holds an error, and the message prints that one.
    ASSERT_EQ(preview.ok(), r.ok()) << n << ": " << (r.ok() ? preview.error().detail() : r.error().detail());
    if (!r.ok()) continue;
    ++saved;
    const auto& bill = preview.value();
    const auto& t = bill.totals;
    const std::string id = std::to_string(r.value().invoice_id);
    EXPECT_EQ(rows("SELECT subtotal_paisa, line_discount_paisa, invoice_discount_paisa, service_charges_paisa, "
                   "shipping_paisa, tax_paisa, round_off_paisa, total_paisa, paid_paisa, credit_paisa FROM invoices "
                   "WHERE id = " + id),
              std::to_string(t.subtotalPaisa) + "|" + std::to_string(t.itemizedDiscountPaisa + t.lineDiscountPaisa) +
                  "|" + std::to_string(t.invoiceDiscountPaisa) + "|" + std::to_string(t.serviceChargesPaisa) + "|" +
                  std::to_string(t.shippingPaisa) + "|" + std::to_string(t.taxPaisa) + "|" +
                  std::to_string(t.roundOffPaisa) + "|" + std::to_string(t.totalPaisa) + "|" +
                  std::to_string(bill.payment_totals.paidPaisa) + "|" +
                  std::to_string(bill.payment_totals.creditPaisa))
        << n;
    // Lines + charges − discounts + exclusive tax + round-off = total; paid + credit = total.
    EXPECT_EQ(num("SELECT (SELECT SUM(line_total_paisa) FROM invoice_items WHERE invoice_id = i.id) + "
                  "service_charges_paisa + shipping_paisa - invoice_discount_paisa - coupon_discount_paisa - "
                  "loyalty_discount_paisa + CASE WHEN is_gst_invoice = 1 AND gst_mode = 'exclusive' THEN tax_paisa "
                  "ELSE 0 END + round_off_paisa - total_paisa FROM invoices i WHERE id = " + id),
              0)
        << n;
    // Two differences are added: paid plus credit against the total, and paid against the payment
    // rows. COALESCE keeps a bill without payment rows from turning the sum into null.
    EXPECT_EQ(num("SELECT paid_paisa + credit_paisa - total_paisa + paid_paisa - (SELECT COALESCE(SUM(amount_paisa), "
                  "0) FROM invoice_payments WHERE invoice_id = i.id) FROM invoices i WHERE id = " + id),
              0)
        << n;
    // Stock moved equals the lines' base quantities.
    EXPECT_EQ(num("SELECT (SELECT COALESCE(SUM(qty_milli), 0) FROM invoice_items WHERE invoice_id = " + id +
                  " AND kind = 'product') + (SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE "
                  "source_type = 'invoice' AND source_id = " + id + ")"),
              0)
        << n;
  }
  // Refused bills skip the checks above, so this floor keeps the test from passing with hardly any
  // bill examined.
  EXPECT_GT(saved, 60);
  auto db = h.state().db.lock();
  auto mismatches = services::stock::find_stock_mismatches(db.conn());
  ASSERT_TRUE(mismatches.ok());
  EXPECT_TRUE(mismatches->empty());
  // Customer 2 began with an opening entry, so the recomputed balance must include more than the
  // bills.
  for (std::int64_t c : {1, 2})
    EXPECT_EQ(db.conn().query_int("SELECT balance_paisa FROM customers WHERE id = ?1", c).value(),
              db::ledger::compute_customer_balance(db.conn(), c).value());
}

// Figures too large for 64 bits are refused, never stored wrapped: no price
// may pass the money limit, but enough lines at it still add up past 64 bits.
TEST_F(InvoiceCreateProperty, AmountsBeyond64BitsAreRefused) {
  h.exec("UPDATE shop_settings SET sell_zero_stock = 1");
  // One line is 10^10 paisa times 10^6 pieces, or 10^16, which fits. 922 lines reach 9.22×10^18,
  // still under the signed limit of about 9.2234×10^18; the 923rd passes it.
  product(1, "stock", "pcs", kMaxAmountPaisa, 1);
  Draft d = draft_of({});
  // 923 lines of a million pieces at 100,000,000.00 each.
  d.lines.assign(923, product_line(1, 1'000'000'000));
  // Comparing footprints around the save shows that the refusal left nothing behind.
  const auto before = footprint();
  auto r = save(d);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().detail(), "errors.quantity") << r.error().text();
  EXPECT_EQ(footprint(), before);
}

}  // namespace
}  // namespace qalix::test
