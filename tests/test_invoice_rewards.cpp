// A coupon and loyalty points on a bill: every test of a coupon in its
// order, the discount it gives, redeeming points and the points a bill earns.
#include <gtest/gtest.h>

#include <functional>

#include "invoice_fixture.h"

namespace qalix::test {
namespace {

using services::invoice::DiscountKind;

// Sets up a small shop for each test and runs draft bills through compute(), checking either the
// resulting key or the discount, total and points that come back. The helpers write coupons, past
// redemptions and ledger points straight into the tables, so a case can start from a state that no
// earlier bill had to produce. bill() then joins lines, a typed code and a customer into a draft.
// Several tests change settings or modules between cases, so the order of their statements
// matters. Money is in paisa, quantities are in thousandths and percentages in hundredths of a
// percent.
class InvoiceRewards : public InvoiceShopTest {
 protected:
  void SetUp() override {
    InvoiceShopTest::SetUp();
    // Tests that want a module's refusal switch it off with module_off() after their other cases,
    // since it would affect every compute() that follows.
    modules({"coupons", "loyalty", "services", "wash_packages"});
    category(1, std::nullopt);     // parent
    category(2, 1);                // child of 1
    category(3, std::nullopt, 2);  // earns 2 points per 100 rupees
    // The four products differ in how they meet a category: 1 sits in the child, 2 in the parent,
    // 3 in the category with its own earning rate and 4 in none. Products 1 and 3 share a price,
    // so a different result between them comes from the category.
    product(1, "stock", "pcs", 12345, 0, ", category_id", ", 2");
    product(2, "stock", "pcs", 5000, 0, ", category_id", ", 1");
    product(3, "stock", "pcs", 12345, 0, ", category_id", ", 3");
    product(4, "stock", "pcs", 5000);  // no category
    for (int v = 1; v <= 4; ++v) stock(v, 1'000'000);
    customer(5);
    customer(6);
  }

  // A coupon with the given columns; `code` typed as the key it is stored under.
  void coupon(std::int64_t id, const std::string& code, const std::string& kind, std::int64_t value,
              const std::string& extra_columns = "", const std::string& extra_values = "") {
    // The extra columns and values are pasted in as they are, so each must begin with a comma and
    // both must list the same fields in the same order. The code goes into code and code_key
    // alike, so it has to be given in upper case without blanks for a typed code to find it.
    h.exec("INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value" + extra_columns +
           ", created_at, updated_at) VALUES (" + std::to_string(id) + ", 'CP" + std::to_string(id) + "', '" + code +
           "', '" + code + "', '" + kind + "', " + std::to_string(value) + extra_values +
           ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }
  void redemption(std::int64_t coupon_id, std::int64_t invoice_id, std::optional<std::int64_t> customer_id,
                  bool reversed = false) {
    // A row with reversed_at set stands for a use that was given back. The discount is a fixed 100
    // because the cases here depend on how many uses there are, not on their amounts.
    h.exec("INSERT INTO coupon_redemptions (coupon_id, invoice_id, customer_id, discount_paisa, created_at, "
           "reversed_at) VALUES (" + std::to_string(coupon_id) + ", " + std::to_string(invoice_id) + ", " +
           (customer_id ? std::to_string(*customer_id) : "NULL") + ", 100, '2026-01-01T00:00:00.000Z', " +
           (reversed ? "'2026-02-01T00:00:00.000Z'" : "NULL") + ")");
  }
  void points(std::int64_t customer_id, std::int64_t pts) {
    // The account is made only if it is not there yet, and the points are then added as a new
    // ledger row. A second call for one customer therefore adds to the balance and does not
    // replace it.
    h.exec("INSERT OR IGNORE INTO loyalty_accounts (uuid, customer_id, created_at, updated_at) VALUES ('LA" +
           std::to_string(customer_id) + "', " + std::to_string(customer_id) +
           ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    h.exec("INSERT INTO loyalty_transactions (account_id, kind, points, at) VALUES ((SELECT id FROM loyalty_accounts "
           "WHERE customer_id = " + std::to_string(customer_id) + "), 'adjust', " + std::to_string(pts) +
           ", '2026-01-01T00:00:00.000Z')");
  }
  Draft bill(std::initializer_list<Line> lines, const std::string& code, std::optional<std::int64_t> customer = 5) {
    auto d = draft_of(lines);
    d.couponCode = code;
    d.customerId = customer;
    return d;
  }
};

TEST_F(InvoiceRewards, CouponDiscounts) {
  coupon(1, "TEN", "percent", 1000);
  coupon(2, "TENMAX", "percent", 1000, ", max_discount_paisa", ", 1000");
  coupon(3, "FIXED", "amount", 50000);
  struct Case {
    const char* name;
    Draft draft;
    std::int64_t discount;
  } cases[] = {
      {"10% of 12345 rounds half up", bill({product_line(1, 1000)}, "TEN"), 1235},
      {"capped at the maximum", bill({product_line(1, 1000)}, "TENMAX"), 1000},
      {"a fixed coupon above the bill gives the bill", bill({product_line(2, 6000)}, "FIXED"), 30000},
      {"typed in lower case with spaces", bill({product_line(1, 1000)}, "  t e n "), 1235},
  };
  for (const auto& c : cases) {
    auto r = compute(c.draft);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    // Checked before the discount is read, because the coupon is optional and a bill can succeed
    // without one.
    ASSERT_TRUE(r->coupon) << c.name;
    EXPECT_EQ(r->coupon->coupon_id > 0, true);
    EXPECT_EQ(r->coupon->discount_paisa, c.discount) << c.name;
    EXPECT_EQ(r->totals.couponDiscountPaisa, c.discount) << c.name;
  }
  // A code of blanks is no coupon at all.
  auto blank = compute(bill({product_line(1, 1000)}, "   "));
  ASSERT_TRUE(blank.ok());
  EXPECT_FALSE(blank->coupon);
}

TEST_F(InvoiceRewards, CouponBaseIsTheLinesAfterTheirShareOfTheBillDiscount) {
  coupon(1, "CHILD", "percent", 10000);  // 100% of what matches
  h.exec("INSERT INTO coupon_categories (coupon_id, category_id) VALUES (1, 2)");
  auto d = bill({product_line(1, 1000), product_line(4, 1000)}, "CHILD");
  // 10% of 17345 is 1734.5, which becomes 1735. The coupon must work on what is left after this,
  // not on the full price of the line.
  d.invoiceDiscount = services::invoice::BillDiscount(DiscountKind::percent, 1000);
  auto r = compute(d);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // Bill discount 1735 spread 12345 : 5000 → 1235 and 500; the line of the
  // coupon's category keeps 12345 − 1235.
  EXPECT_EQ(r->coupon->discount_paisa, 11110);
  // What remains is 4500, the 5000 of product 4 less its 500 share, because the coupon takes the
  // whole rest of the other line.
  EXPECT_EQ(r->totals.totalPaisa, 12345 + 5000 - 1735 - 11110);
}

TEST_F(InvoiceRewards, CouponCategories) {
  coupon(1, "PARENT", "amount", 100);
  // Rows in coupon_categories are what restrict a coupon. "ALL" gets none and so is open to every
  // line, labour included.
  h.exec("INSERT INTO coupon_categories (coupon_id, category_id) VALUES (1, 1)");
  coupon(2, "CHILD", "amount", 100);
  h.exec("INSERT INTO coupon_categories (coupon_id, category_id) VALUES (2, 2)");
  coupon(3, "ALL", "amount", 100);
  Line labour;
  labour.kind = Kind::service;
  labour.description = "Labour";
  labour.qtyMilli = 1000;
  labour.unitPricePaisa = 5000;
  struct Case {
    const char* name;
    Draft draft;
    const char* key;
  } cases[] = {
      {"a parent's coupon takes its child's lines", bill({product_line(1, 1000)}, "PARENT"), "ok"},
      {"a child's coupon skips the parent's lines", bill({product_line(2, 1000)}, "CHILD"), "errors.couponNoItems"},
      {"labour never matches a restricted coupon", bill({labour}, "PARENT"), "errors.couponNoItems"},
      {"labour matches an open coupon", bill({labour}, "ALL"), "ok"},
      {"a line without category skips a restricted coupon", bill({product_line(4, 1000)}, "PARENT"),
       "errors.couponNoItems"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(compute(c.draft)), c.key) << c.name;
}

TEST_F(InvoiceRewards, CouponRefusalsInOrder) {
  // This coupon is both inactive and long expired, so the key it gives shows which of the two
  // tests comes first.
  coupon(1, "OFF", "amount", 100, ", is_active, expires_on", ", 0, '2026-01-01'");
  coupon(2, "DATES", "amount", 100, ", starts_on, expires_on", ", '2026-12-13', '2026-12-13'");
  coupon(3, "SOON", "amount", 100, ", starts_on", ", '2026-12-14'");
  coupon(4, "PAST", "amount", 100, ", expires_on", ", '2026-12-12'");
  coupon(5, "MINE", "amount", 100, ", customer_id", ", 6");
  coupon(6, "THREE", "amount", 100, ", usage_limit_total", ", 3");
  coupon(7, "ONCE", "amount", 100, ", usage_limit_per_customer", ", 1");
  coupon(8, "BIG", "amount", 100, ", min_bill_paisa", ", 20000");
  coupon(9, "GONE", "amount", 100);
  h.exec("UPDATE coupons SET deleted_at = '2026-06-01T00:00:00.000Z' WHERE id = 9");
  for (int i = 40; i <= 44; ++i) invoice(i, 5);
  // Uses on bills 40, 41 and 42 fill the limit of three, whoever the customer was. When bill 40 is
  // edited its own use is left out, so two remain and the coupon is accepted again.
  redemption(6, 40, 5);
  redemption(6, 41, 6);
  redemption(6, 42, std::nullopt);
  redemption(6, 43, 5, true);  // reversed: does not count
  redemption(7, 44, 5);
  h.exec("INSERT INTO free_services (id, uuid, name, created_at, updated_at) VALUES "
         "(1, 'F1', 'Check', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  Line free;
  free.kind = Kind::free_service;
  free.freeServiceId = 1;
  free.qtyMilli = 1000;
  const Line sale = product_line(1, 1000);
  // An empty editing means a new bill; otherwise it is the id of the bill being changed, whose
  // earlier coupon use must not count against it.
  struct Case {
    const char* name;
    Draft draft;
    std::optional<std::int64_t> editing;
    const char* key;
  } cases[] = {
      {"unknown", bill({sale}, "NOPE"), {}, "errors.couponUnknown"},
      {"deleted", bill({sale}, "GONE"), {}, "errors.couponUnknown"},
      {"inactive before its dates", bill({sale}, "OFF"), {}, "errors.couponInactive"},
      {"on its start and expiry day", bill({sale}, "DATES"), {}, "ok"},
      {"the day before its start", bill({sale}, "SOON"), {}, "errors.couponNotYet"},
      {"the day after expiry", bill({sale}, "PAST"), {}, "errors.couponExpired"},
      {"another customer's", bill({sale}, "MINE"), {}, "errors.couponCustomer"},
      {"a customer's on a walk-in bill", bill({sale}, "MINE", std::nullopt), {}, "errors.couponCustomer"},
      {"its own customer", bill({sale}, "MINE", 6), {}, "ok"},
      {"three live uses of three", bill({sale}, "THREE"), {}, "errors.couponUsedUp"},
      {"editing a bill that holds one of the three", bill({sale}, "THREE"), 40, "ok"},
      {"a per-customer limit on a walk-in bill", bill({sale}, "ONCE", std::nullopt), {}, "errors.couponCustomer"},
      {"the customer's one use taken", bill({sale}, "ONCE"), {}, "errors.couponUsedUp"},
      {"another customer's first use", bill({sale}, "ONCE", 6), {}, "ok"},
      {"below the minimum bill", bill({sale}, "BIG"), {}, "errors.couponMinBill"},
      {"only free services, below the minimum", bill({free}, "BIG"), {}, "errors.couponMinBill"},
      {"only free services", bill({free}, "DATES"), {}, "errors.couponNoItems"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_of(compute(c.draft, true, Role::admin, 1, c.editing)), c.key) << c.name;

  module_off("coupons");
  // "DATES" was accepted above with the same bill, so only the module can be the cause here.
  EXPECT_EQ(key_of(compute(bill({sale}, "DATES"))), "module_off");
}

// A total-use limit whose count cannot be read refuses the bill instead of
// letting the coupon past its limit.
TEST_F(InvoiceRewards, UnreadableUseCountRefusesTheBill) {
  coupon(6, "THREE", "amount", 100, ", usage_limit_total", ", 3");
  coupon(2, "OPEN", "amount", 100);
  // With the table renamed, a query that counts uses fails, while the coupons themselves can still
  // be read.
  h.exec("ALTER TABLE coupon_redemptions RENAME TO coupon_redemptions_moved");
  auto r = compute(bill({product_line(1, 1000)}, "THREE"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  EXPECT_EQ(key_of(compute(bill({product_line(1, 1000)}, "OPEN"))), "ok");  // no limit: nothing to count
}

TEST_F(InvoiceRewards, RedeemingPoints) {
  // At 100 paisa a point, the 150 points left are worth 15000, exactly the bill used below.
  // Redeeming 151 breaks both the balance and the ceiling, and the balance is the one reported.
  h.exec("UPDATE shop_settings SET loyalty_min_redeem_points = 0, loyalty_point_value_paisa = 100");
  points(5, 200);
  invoice(40, 5);
  h.exec("INSERT INTO loyalty_transactions (account_id, invoice_id, kind, points, at) VALUES ((SELECT id FROM "
         "loyalty_accounts WHERE customer_id = 5), 40, 'redeem', -50, '2026-12-01T00:00:00.000Z')");
  // 150 points in the ledger; editing bill 40 gives its 50 back.
  auto redeem = [&](std::int64_t pts, std::optional<std::int64_t> customer = 5) {
    // Three units at 5000, with an empty code so that no coupon takes part.
    auto d = bill({product_line(2, 3000)}, "", customer);  // 15000
    d.loyaltyPointsRedeem = pts;
    return d;
  };
  // Minus five is refused under the minimum rule even though the minimum is set to 0, so a
  // negative number cannot add points to an account.
  struct Case {
    const char* name;
    Draft draft;
    std::optional<std::int64_t> editing;
    const char* key;
  } cases[] = {
      {"one point with no minimum", redeem(1), {}, "ok"},
      {"minus five", redeem(-5), {}, "errors.loyaltyMin"},
      {"every point held", redeem(150), {}, "ok"},
      {"one point more", redeem(151), {}, "errors.loyaltyPoints"},
      {"the edited bill's own points count again", redeem(150), 40, "ok"},
      {"on a walk-in bill", redeem(10, std::nullopt), {}, "errors.loyaltyCustomer"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_of(compute(c.draft, true, Role::admin, 1, c.editing)), c.key) << c.name;

  // Points worth exactly the bill are accepted and pay all of it; a bill after
  // its other discounts is the ceiling.
  h.exec("UPDATE shop_settings SET loyalty_point_value_paisa = 10000");
  auto all = compute(redeem(1, 5));
  ASSERT_TRUE(all.ok()) << all.error().text();
  EXPECT_EQ(all->loyalty_discount_paisa, 10000);
  EXPECT_EQ(all->totals.totalPaisa, 5000);
  auto exact = redeem(1, 5);
  // A discount of 5000 leaves 10000, exactly one point's worth. One paisa more leaves 9999, and
  // the point is refused as too much instead of being cut down to fit.
  exact.invoiceDiscount = services::invoice::BillDiscount(DiscountKind::amount, 5000);
  EXPECT_EQ(key_of(compute(exact)), "ok");
  exact.invoiceDiscount = services::invoice::BillDiscount(DiscountKind::amount, 5001);
  EXPECT_EQ(key_of(compute(exact)), "errors.loyaltyTooMuch");
  h.exec("UPDATE shop_settings SET loyalty_min_redeem_points = 100");
  EXPECT_EQ(key_of(compute(redeem(1, 5))), "errors.loyaltyMin");
  module_off("loyalty");
  // 150 points would now be worth 1500000 against a bill of 15000, yet the module is reported, so
  // that test comes before the ceiling.
  EXPECT_EQ(key_of(compute(redeem(150, 5))), "module_off");
}

TEST_F(InvoiceRewards, EarningPoints) {
  h.exec("UPDATE shop_settings SET loyalty_rupees_per_point = 100");
  // 12345 in the rate-2 category and 5000 without a category: 2469 + 500 milli-points, 2 points.
  auto r = compute(bill({product_line(3, 1000), product_line(4, 1000)}, ""));
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The sum is 2969 milli-points, and the part below a whole point is dropped, not rounded up to
  // 3. Product 4 has no category and falls back on the shop's rate.
  EXPECT_EQ(r->loyalty_points_earned, 2);
  // The category's own rate counts, never its parent's: 123450 paisa at 1 point
  // per 100 rupees is 12345 milli-points, 12 points.
  auto child = compute(bill({product_line(1, 10000)}, ""));
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(child->loyalty_points_earned, 12);
  // A walk-in bill earns nothing; so does a shop with loyalty off.
  EXPECT_EQ(compute(bill({product_line(3, 10000)}, "", std::nullopt))->loyalty_points_earned, 0);
  // Paid entirely with points: the lines net 0 and earn nothing.
  h.exec("UPDATE shop_settings SET loyalty_min_redeem_points = 1, loyalty_point_value_paisa = 12345");
  points(5, 10);
  auto d = bill({product_line(3, 1000)}, "");
  d.loyaltyPointsRedeem = 1;
  auto paid_with_points = compute(d);
  ASSERT_TRUE(paid_with_points.ok()) << paid_with_points.error().text();
  EXPECT_EQ(paid_with_points->totals.totalPaisa, 0);
  EXPECT_EQ(paid_with_points->loyalty_points_earned, 0);
  module_off("loyalty");
  // This bill would earn 246 points with the module on. Earning quietly gives 0 when it is off,
  // whereas redeeming is refused.
  EXPECT_EQ(compute(bill({product_line(3, 100000)}, ""))->loyalty_points_earned, 0);
}

}  // namespace
}  // namespace qalix::test
