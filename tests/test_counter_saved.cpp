// The counter's commands on saved invoices: saving, the invoice view, the
// sales history, receipt codes of real invoices and the visit's last bill.
#include <gtest/gtest.h>

#include <functional>

#include "core/arith.h"
#include "core/plate.h"
#include "counter_fixture.h"
#include "db/repo/invoice_view.h"

namespace qalix::test {
namespace {

// Checks the two line sums on hand-built items, without a database. Quantities are in thousandths
// of a unit and prices in paisa, so a line is quantity × price / 1000: 1500 × 333 / 1000 = 499.5,
// which becomes 500. The same line with quantity -1500 must give -500, not -499.
TEST(InvoiceViewSums, LineValuesRoundHalfAwayFromZeroPerSaleUnit) {
  using db::invoice_view::StoredItem;
  auto item = [](std::int64_t sale_qty, std::int64_t unit, std::int64_t charged) {
    StoredItem it;
    it.saleQtyMilli = sale_qty;
    it.unitPricePaisa = unit;
    it.chargedPricePaisa = charged;
    return it;
  };
  // Gross uses the unit price and charged uses the charged price, so each case states both. In the
  // last case the gross is 1000 - 800 = 200 and the charged sum 900 - 800 = 100, showing that
  // negative lines are subtracted.
  struct Case {
    std::vector<StoredItem> items;
    std::int64_t gross, charged;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{item(1500, 333, 333)}, 500, 500},
      {{item(-1500, 333, 333)}, -500, -500},
      // Two cartons at the carton's price, whatever the base quantity.
      {{item(2000, 14400, 13000)}, 28800, 26000},
      // Each line is rounded before the lines are added.
      {{item(1500, 333, 300), item(1500, 333, 300)}, 1000, 900},
      {{item(1000, 1000, 900), item(-2000, 400, 400)}, 200, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::invoice_view::sum_line_gross(c.items).value(), c.gross);
    EXPECT_EQ(db::invoice_view::sum_line_charged(c.items).value(), c.charged);
  }
  // The two lines together come to INT64_MAX + 1, which does not fit in 64 bits. The sum has to
  // report failure instead of a wrapped figure.
  EXPECT_FALSE(db::invoice_view::sum_line_gross({item(1000, INT64_MAX, 0), item(1000, 1, 0)}).ok());
}

// Shared setup for the saved-invoice tests: two products with plenty of stock, and short helpers
// that go through the same commands as the counter. Nobody is signed in here, so a test picks its
// own user with sign_in before saving.
class Saved : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    product(1, "stock", "pcs", 1000, 600);
    // The price of 3.33 makes fractional quantities land between two paisa, so the rounding shows
    // in the totals.
    product(2, "stock", "l", 333, 200);
    // Stock is in thousandths as well: 100000 is 100 units, far more than these tests sell.
    stock(1, 100000);
    stock(2, 100000);
  }
  // Hands back the raw answer, so tests of refusals can read its code and message key.
  Answer save(const Draft& d) { return h.call("save_invoice", {{"draft", draft_json(d)}}); }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
  // failed save is therefore recorded, the test runs on, and the id it gets is 0.
  std::int64_t save_ok(const Draft& d) {
    auto r = save(d);
    EXPECT_TRUE(r.ok()) << r;
    return r.ok() ? r.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  // Returns the body without checking for success. Tests that expect a refusal call get_invoice
  // themselves and look at the code.
  json get(std::int64_t id) { return h.call("get_invoice", {{"id", id}}).body; }
  // Counts all rows, including those marked with deleted_at. The table name is pasted into the
  // SQL, so pass a literal.
  std::int64_t count(const char* table) { return scalar(std::string("SELECT COUNT(*) FROM ") + table); }
};

// ---- saving

TEST_F(Saved, SaveAnswersTheViewOfTheStoredInvoice) {
  sign_in(3);
  auto d = draft_of({product_line(1, 2000), product_line(2, 1500)});
  d.walkinName = "  Walk-in Ali  ";
  auto r = save(d);
  ASSERT_TRUE(r.ok()) << r;
  const auto id = r.body["invoice"]["id"].get<std::int64_t>();
  // Saving and reading back must give the same view, so the checks below on the save's answer hold
  // for get_invoice too.
  EXPECT_EQ(r.body, get(id));
  const auto& inv = r.body["invoice"];
  EXPECT_EQ(inv["walkinName"], "Walk-in Ali");
  EXPECT_EQ(inv["businessDate"], "2026-12-13");
  EXPECT_EQ(inv["createdByName"], "Till");
  // The field counts here and below pin the shape of the answer. Adding or removing a field fails
  // the test until the number is updated along with it.
  EXPECT_EQ(inv.size(), 45u);
  EXPECT_EQ(r.body.size(), 14u);
  EXPECT_EQ(r.body["fromExchange"], false);
  ASSERT_EQ(r.body["items"].size(), 2u);
  EXPECT_EQ(r.body["items"][0].size(), 35u);
  // A line without serials carries empty arrays, not nulls, while a missing customer or vehicle is
  // null.
  EXPECT_EQ(r.body["items"][0]["offBillSerials"], json::array());
  EXPECT_EQ(r.body["items"][0]["movedOnSerials"], json::array());
  EXPECT_EQ(r.body["items"][1]["qtyMilli"], 1500);
  EXPECT_EQ(r.body["items"][1]["isFractional"], true);
  EXPECT_EQ(r.body["items"][0]["isFractional"], false);
  EXPECT_EQ(r.body["items"][0]["serials"], json::array());
  EXPECT_TRUE(r.body["customer"].is_null());
  EXPECT_TRUE(r.body["vehicle"].is_null());
  // 2 × 10.00 + 1.5 × 3.33 (4.995 rounds to 5.00).
  EXPECT_EQ(r.body["grossPaisa"], 2500);
  EXPECT_EQ(r.body["itemizedDiscountPaisa"], 0);
  ASSERT_EQ(r.body["payments"].size(), 1u);
  EXPECT_EQ(r.body["payments"][0]["code"], "cash");
  // Compared with the invoice's own total instead of a fixed number, so the check is that the
  // single cash payment covers the bill exactly.
  EXPECT_EQ(r.body["payments"][0]["amountPaisa"], inv["totalPaisa"]);
  // The printed code is this invoice's, and genuine.
  const std::string code = r.body["qrCode"];
  // The code starts with a fixed tag, the invoice number, the business date and the total in
  // paisa, separated by bars. What follows the last bar is left to the verify call below.
  EXPECT_TRUE(code.starts_with("ZUQ1|" + inv["invoiceNo"].get<std::string>() + "|2026-12-13|" +
                               std::to_string(inv["totalPaisa"].get<std::int64_t>()) + "|"))
      << code;
  EXPECT_TRUE(r.body["qrSvg"].get<std::string>().starts_with("<?xml"));
  auto v = h.call("verify_invoice_code", {{"code", code}});
  EXPECT_EQ(v.body, json({{"genuine", true},
                          {"invoiceNo", inv["invoiceNo"]},
                          {"businessDate", "2026-12-13"},
                          {"totalPaisa", inv["totalPaisa"]},
                          {"matchesRecords", true}}));
}

TEST_F(Saved, AnswerIsReadInsideTheSaleSoAFailedReadSavesNothing) {
  sign_in(3);
  // Without the shop's key no receipt code can be made: the sale must not
  // be kept while the counter is told it failed (it would be rung up again).
  h.exec("DELETE FROM app_meta WHERE key = 'receipt_secret'");
  // Taken after signing in and compared later, because the log may already hold rows by then.
  // Invoices and stock movements start empty, so those are compared with 0.
  const auto audit = count("audit_log");
  auto r = save(draft_of({product_line(1, 1000)}));
  EXPECT_EQ(r.code(), "internal");
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("inventory_log"), 0);
  EXPECT_EQ(count("audit_log"), audit);
}

TEST_F(Saved, RefusedSavesLeaveNumbersStockAndAuditUnchanged) {
  sign_in(3);
  const auto audit = count("audit_log");
  // A paid value of 0 leaves the draft's payment as draft_of made it. Any other value switches to
  // a split bill with that one cash payment.
  struct Case {
    std::int64_t exchange, paid;
    std::string key;
  };
  // An exchange credit is refused when no exchange stands behind it, and also when it is negative.
  // The third case pays 500 in cash towards an item priced 1000 with no customer set, so the rest
  // is unpaid.
  for (const Case& c : {Case{500, 0, "errors.exchange"}, Case{-1, 0, "errors.exchange"},
                        Case{0, 500, "errors.unpaid"}}) {
    auto d = draft_of({product_line(1, 1000)});
    d.exchangeCreditPaisa = test::sent_as_is(c.exchange);
    if (c.paid) {
      d.payInFull = false;
      d.payments = {{type_id("cash"), test::amount_of(c.paid), ""}};
    }
    EXPECT_EQ(save(d).message_key(), c.key);
  }
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("inventory_log"), 0);
  EXPECT_EQ(count("audit_log"), audit);
  // The first sale after the refusals still gets the first number.
  const auto id = save_ok(draft_of({product_line(1, 1000)}));
  // A refused save must not use up a number: after three refusals the sequence still starts at 1.
  EXPECT_EQ(scalar("SELECT seq FROM invoices WHERE id = " + std::to_string(id)), 1);
}

// Each typed price, discount, charge and payment is at most 100,000,000.00:
// a bigger figure is refused on the line, before anything is priced further,
// in the preview and the save alike.
TEST_F(Saved, AmountsAboveTheMoneyLimitAreRefusedAndTheLimitItselfSells) {
  sign_in(1);
  modules({"services", "credit"});
  customer(5);
  // Edited prices, line discounts, service charges and shipping are switched on because the cases
  // below enter all of these.
  h.exec("UPDATE shop_settings SET price_edit_mode = 'editable', itemized_discounts = 1, "
         "service_charges_enabled = 1, shipping_enabled = 1");
  // In paisa the limit of 100,000,000.00 is 10,000,000,000, which needs a 64-bit integer.
  const std::int64_t limit = kMaxAmountPaisa;
  // Clears the discounted price as well, so the typed price is the one that counts. It serves both
  // as the first case and as the base price for the others.
  auto typed_price = [](Draft& d, std::int64_t v) {
    d.lines[0].unitPricePaisa = test::sent_as_is(v);
    d.lines[0].discountedPricePaisa.reset();
  };
  // Each case changes one figure of an otherwise acceptable draft and names the message key
  // expected for it. Payments and cash tendered answer with a different key from prices, discounts
  // and charges.
  struct Case {
    std::string what;
    std::function<void(Draft&, std::int64_t)> set;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"typed unit price", typed_price, "errors.price"},
      {"discounted price", [](Draft& d, std::int64_t v) { d.lines[0].discountedPricePaisa = test::sent_as_is(v); }, "errors.price"},
      {"line discount", [](Draft& d, std::int64_t v) { d.lines[0].lineDiscountPaisa = test::sent_as_is(v); }, "errors.price"},
      {"labour",
       [](Draft& d, std::int64_t v) {
         // Labour is added as a second line, so the product line stays at the limit and the
         // refusal has to come from the new line.
         Line l;
         l.kind = Kind::service;
         l.description = "Engine tuning";
         l.qtyMilli = 1000;
         l.unitPricePaisa = test::sent_as_is(v);
         d.lines.push_back(l);
       },
       "errors.price"},
      {"bill discount",
       [](Draft& d, std::int64_t v) {
         d.invoiceDiscount = services::invoice::BillDiscount::from_stored(
             TestRows::key(), services::invoice::DiscountKind::amount, v);
       },
       "errors.price"},
      {"service charges", [](Draft& d, std::int64_t v) { d.serviceChargesPaisa = test::sent_as_is(v); }, "errors.price"},
      {"shipping", [](Draft& d, std::int64_t v) { d.shippingPaisa = test::sent_as_is(v); }, "errors.price"},
      {"payment",
       [&](Draft& d, std::int64_t v) {
         d.payInFull = false;
         d.payments = {{type_id("card"), test::sent_as_is(v), ""}};
       },
       "errors.paymentAmount"},
      {"cash tendered", [](Draft& d, std::int64_t v) { d.cashTenderedPaisa = test::sent_as_is(v); }, "errors.paymentAmount"},
  };
  const auto audit = count("audit_log");
  for (const auto& c : cases) {
    // One paisa over the limit tests the boundary. The second value still fits in 64 bits, but
    // doubling it would not, so any sum or product worked out before the check could overflow.
    for (const std::int64_t v : {limit + 1, std::int64_t{9'000'000'000'000'000'000}}) {
      // A credit bill of one unit at the limit, with the one figure too big.
      auto d = draft_of({product_line(1, 1000)});
      d.customerId = 5;
      d.payInFull = false;
      // The order matters: the base price goes in first and the case then sets its own figure. The
      // other way round, the typed unit price case would be overwritten by the limit and nothing
      // would be too big.
      typed_price(d, limit);
      c.set(d, v);
      EXPECT_EQ(preview(d).message_key(), c.key) << c.what << " " << v;
      EXPECT_EQ(save(d).message_key(), c.key) << c.what << " " << v;
    }
  }
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("inventory_log"), 0);
  EXPECT_EQ(count("audit_log"), audit);
  // The limit itself sells, on credit, twice over: the customer owes both.
  for (int i = 0; i < 2; ++i) {
    auto d = draft_of({product_line(1, 1000)});
    d.customerId = 5;
    d.payInFull = false;
    typed_price(d, limit);
    save_ok(d);
  }
  // The limit applies to a typed figure, not to what a customer owes: two bills at the limit add
  // up to twice the limit, and the next preview shows that as the previous balance.
  EXPECT_EQ(scalar("SELECT SUM(credit_paisa) FROM invoices"), 2 * limit);
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 5;
  EXPECT_EQ(preview(d).body["previousBalancePaisa"], 2 * limit);
}

// A negative payment is refused whether the bill is paid in full (its typed
// payments then unused) or split, in the preview and the save alike.
TEST_F(Saved, NegativePaymentsAreRefusedNotDropped) {
  sign_in(1);
  const auto audit = count("audit_log");
  for (const bool in_full : {true, false}) {
    // With in_full true the payment list would not be needed to settle the bill, yet a negative
    // entry in it must still be refused.
    auto d = draft_of({product_line(1, 1000)});
    d.payInFull = in_full;
    d.payments = {{type_id("card"), test::sent_as_is(-500), ""}};
    EXPECT_EQ(preview(d).message_key(), "errors.paymentAmount") << in_full;
    EXPECT_EQ(save(d).message_key(), "errors.paymentAmount") << in_full;
  }
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("audit_log"), audit);
}

// ---- the view

TEST_F(Saved, ViewListsSerialsAndBatchesWholeWhateverTheyHold) {
  sign_in(1);
  const auto id = save_ok(draft_of({product_line(1, 3000)}));
  const auto item = scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(id));
  const std::string it = std::to_string(item);
  // The rows are written straight into the tables to get values with bars and commas, and an empty
  // serial. A view that joined the values into one string and split them again would break on
  // these.
  h.exec("INSERT INTO serials (id, uuid, variant_id, serial, serial_key, status, invoice_item_id, created_at, "
         "updated_at) VALUES (1, 'S1', 1, 'IMEI|35-1', 'IMEI351', 'sold', " + it + ", 'x', 'x'), "
         "(2, 'S2', 1, 'A,B', 'AB', 'sold', " + it + ", 'x', 'x'), (3, 'S3', 1, '', '', 'sold', " + it +
         ", 'x', 'x')");
  h.exec("INSERT INTO batches (id, uuid, variant_id, batch_no, created_at, updated_at) VALUES "
         "(1, 'B1', 1, 'LOT,7|A', 'x', 'x'), (2, 'B2', 1, '', 'x', 'x'), (3, 'B3', 1, 'LOT-8', 'x', 'x')");
  // Lots 1 and 2 share a batch, lot 3 points to the batch with an empty number, and lot 4 has no
  // serial and a quantity of 0.
  h.exec("INSERT INTO invoice_item_lots (uuid, invoice_item_id, batch_id, serial_id, qty_milli, created_at, "
         "updated_at) VALUES ('L1', " + it + ", 1, 1, 1000, 'x', 'x'), ('L2', " + it + ", 1, 2, 1000, 'x', 'x'), "
         "('L3', " + it + ", 2, 3, 1000, 'x', 'x'), ('L4', " + it + ", 3, NULL, 0, 'x', 'x')");
  const auto view = get(id);
  // The empty serial is kept in the list.
  EXPECT_EQ(view["items"][0]["serials"], json::parse(R"(["IMEI|35-1", "A,B", ""])"));
  // Batches follow other rules than serials: the shared batch is listed once, the empty number is
  // left out, and the batch of the zero-quantity lot still appears.
  EXPECT_EQ(view["items"][0]["batches"], json::parse(R"(["LOT,7|A", "LOT-8"])"));
}

TEST_F(Saved, ViewLineFactsWarrantiesReturnsAndCollections) {
  customer(5);
  opening(5, 10000);
  modules({"credit"});
  sign_in(1);
  auto d = draft_of({product_line(1, 2000)});
  d.customerId = 5;
  // Collects 3000 of the old 10000 along with the sale. The invoice still reports the balance from
  // before that, 10000.
  d.collectPreviousPaisa = 3000;
  const auto id = save_ok(d);
  const std::string inv = std::to_string(id);
  const std::string item = std::to_string(scalar("SELECT id FROM invoice_items WHERE invoice_id = " + inv));
  // The void warranty ends a year later than the active one, so a view that took the latest date
  // without looking at the status would show 2028.
  h.exec("INSERT INTO warranties (uuid, invoice_item_id, starts_on, ends_on, status, created_at, updated_at) VALUES "
         "('W1', " + item + ", '2026-12-13', '2027-12-13', 'active', 'x', 'x'), "
         "('W2', " + item + ", '2026-12-13', '2028-12-13', 'void', 'x', 'x')");
  // The second return is marked deleted. Counting it would give 1700 paisa and 1500 thousandths
  // returned instead of 1000 and 1000.
  h.exec("INSERT INTO returns (id, uuid, return_no, seq, invoice_id, business_date, refund_method, total_paisa, "
         "created_at, updated_at, deleted_at) VALUES (1, 'R1', 'CN-1', 1, " + inv + ", '2026-12-13', 'cash', 1000, "
         "'x', 'x', NULL), (2, 'R2', 'CN-2', 2, " + inv + ", '2026-12-13', 'cash', 700, 'x', 'x', 'x')");
  h.exec("INSERT INTO return_items (return_id, invoice_item_id, qty_milli) VALUES (1, " + item + ", 1000), (2, " +
         item + ", 500)");
  auto view = get(id);
  EXPECT_EQ(view["items"][0]["warrantyEndsOn"], "2027-12-13");
  EXPECT_EQ(view["items"][0]["returnedMilli"], 1000);
  EXPECT_EQ(view["returnedPaisa"], 1000);
  EXPECT_EQ(view["collectedPreviousPaisa"], 3000);
  EXPECT_EQ(view["customer"]["id"], 5);
  EXPECT_EQ(view["invoice"]["previousBalancePaisa"], 10000);
  h.exec("UPDATE warranties SET status = 'void'");
  // The collected amount comes from the live customer payments, so deleting them brings it to 0
  // even though the invoice itself is unchanged.
  h.exec("UPDATE customer_payments SET deleted_at = 'x'");
  view = get(id);
  EXPECT_TRUE(view["items"][0]["warrantyEndsOn"].is_null());
  EXPECT_EQ(view["collectedPreviousPaisa"], 0);
}

TEST_F(Saved, ViewNamesTheFirstSalesPersonAndEveryServiceMan) {
  // The ids run against the alphabet on purpose: Zahid comes before Bilal and Umar before Asif.
  // Ordering by id would give different answers from ordering by name.
  h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES (1, 'S1', 'Zahid', "
         "'sales_person', 'x', 'x'), (2, 'S2', 'Bilal', 'sales_person', 'x', 'x'), (3, 'S3', 'Umar', 'washer', 'x', "
         "'x'), (4, 'S4', 'Asif', 'washer', 'x', 'x')");
  sign_in(1);
  const auto id = save_ok(draft_of({product_line(1, 1000)}));
  // A bill names one sales person; an older one may carry two.
  h.exec("INSERT INTO invoice_staff (invoice_id, staff_id, role) VALUES (" + std::to_string(id) +
         ", 1, 'sales_person'), (" + std::to_string(id) + ", 2, 'sales_person'), (" + std::to_string(id) +
         ", 3, 'service_man'), (" + std::to_string(id) + ", 4, 'service_man')");
  auto view = get(id);
  // First means first by name: Bilal has the higher id and was added second.
  EXPECT_EQ(view["salesPerson"], "Bilal");
  EXPECT_EQ(view["serviceMen"], json::parse(R"(["Asif", "Umar"])"));
  h.exec("DELETE FROM invoice_staff WHERE role = 'sales_person'");
  EXPECT_TRUE(get(id)["salesPerson"].is_null());
}

TEST_F(Saved, DeletedInvoicesShowOnlyToTheAdmin) {
  sign_in(2);
  const auto id = save_ok(draft_of({product_line(1, 1000)}));
  const std::string code = get(id)["qrCode"];
  h.exec("UPDATE invoices SET deleted_at = '2026-12-13T10:00:00+05:00', delete_reason = 'wrong bill' WHERE id = " +
         std::to_string(id));
  // A non-admin gets the same code for a deleted invoice as for an id that does not exist.
  EXPECT_EQ(h.call("get_invoice", {{"id", id}}).code(), "not_found");
  EXPECT_EQ(h.call("get_invoice", {{"id", 999}}).code(), "not_found");
  // The code was made by the shop, so it stays genuine after the deletion, but it no longer
  // matches a live record.
  auto v = h.call("verify_invoice_code", {{"code", code}});
  EXPECT_TRUE(v.body["genuine"].get<bool>());
  EXPECT_FALSE(v.body["matchesRecords"].get<bool>());
  sign_in(1);
  auto r = h.call("get_invoice", {{"id", id}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["invoice"]["deleteReason"], "wrong bill");
  EXPECT_EQ(r.body["qrCode"], code);
}

// ---- receipt codes of saved invoices

TEST_F(Saved, ScannedReceiptOfASavedInvoiceVerifiesAndOneChangedCharacterDoesNot) {
  sign_in(3);
  const auto id = save_ok(draft_of({product_line(1, 1000)}));
  const std::string code = get(id)["qrCode"];
  std::vector<std::string> altered;
  for (std::size_t i = 0; i < code.size(); ++i) {
    std::string c = code;
    // A '1' becomes '2' and anything else becomes '1', so the copy differs from the real code at
    // exactly this position, separators included.
    c[i] = c[i] == '1' ? '2' : '1';
    altered.push_back(c);
  }
  for (const auto& c : altered) {
    auto v = h.call("verify_invoice_code", {{"code", c}});
    // A code that is not genuine is a normal answer, not an error, and it gives away no invoice
    // number, date or total.
    ASSERT_TRUE(v.ok()) << v;
    EXPECT_EQ(v.body, json({{"genuine", false},
                            {"invoiceNo", nullptr},
                            {"businessDate", nullptr},
                            {"totalPaisa", nullptr},
                            {"matchesRecords", false}}))
        << c;
  }
  // The same bill's total changed in the records: genuine, but no match.
  h.exec("UPDATE invoices SET total_paisa = total_paisa + 100 WHERE id = " + std::to_string(id));
  // A space in front and a line break behind, as a scanner may add, must not spoil the check.
  auto v = h.call("verify_invoice_code", {{"code", " " + code + "\n"}});
  EXPECT_TRUE(v.body["genuine"].get<bool>());
  EXPECT_FALSE(v.body["matchesRecords"].get<bool>());
  // The view makes its code from the current record, so the changed total gives a different code
  // from the printed one.
  EXPECT_NE(get(id)["qrCode"], code);
}

// ---- the sales history

class History : public Saved {
 protected:
  void SetUp() override {
    Saved::SetUp();
    modules({"vehicles", "credit"});
    h.exec("INSERT INTO customers (id, uuid, kind, name, phone, phone_key, created_at, updated_at) VALUES "
           "(5, 'C5', 'individual', 'Imran Khan', '0300-1234567', '03001234567', 'x', 'x'), "
           "(6, 'C6', 'individual', 'Sana 100%_off', '0321-7654321', '03217654321', 'x', 'x')");
    // The stored key comes from the same normalising function as the application's own plates, so
    // a search can match it without depending on how the plate was typed.
    h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) VALUES "
           "(11, 'V11', 5, 'LEA-1234', '" + plate::normalize_plate("LEA-1234").key + "', 'x', 'x')");
    sign_in(1);
    // Four bills on three days: Imran with his car, Sana, a named walk-in and
    // a nameless one.
    set_shop_clock("2026-12-11T08:00:00.000Z");
    auto a = draft_of({product_line(1, 1000)});
    a.customerId = 5;
    a.vehicleId = 11;
    ids.push_back(save_ok(a));
    set_shop_clock("2026-12-12T08:00:00.000Z");
    auto b = draft_of({product_line(1, 1000), product_line(2, 1000)});
    b.customerId = 6;
    ids.push_back(save_ok(b));
    auto c = draft_of({product_line(1, 1000)});
    c.walkinName = "Bashir";
    c.walkinPhone = "0333-5550000";
    ids.push_back(save_ok(c));
    // The clock stays on this day when the setup ends, so bills saved inside a test are dated
    // 2026-12-13 unless the test moves it.
    set_shop_clock("2026-12-13T08:00:00.000Z");
    ids.push_back(save_ok(draft_of({product_line(2, 1000)})));
  }
  // emplace leaves a key alone if it is already present, so these are defaults: whatever the test
  // put in the filter wins.
  json list(json filter) {
    filter.emplace("dateFrom", "2026-12-01");
    filter.emplace("dateTo", "2026-12-31");
    filter.emplace("q", "");
    filter.emplace("includeDeleted", false);
    auto r = h.call("list_invoices", {{"filter", filter}});
    EXPECT_TRUE(r.ok()) << r;
    return r.body;
  }
  std::vector<std::int64_t> listed(const json& filter) {
    std::vector<std::int64_t> out;
    const json page = list(filter);  // kept: the loop must not run over a destroyed temporary
    for (const auto& row : page["rows"]) out.push_back(row["id"]);
    return out;
  }
  std::vector<std::int64_t> ids;
};

// "%" and "_" in the search are the characters themselves, never wildcards:
// only Sana's name holds them.
TEST_F(History, SearchMatchesNumberNamePhonePlateAndWalkIn) {
  const std::string no1 = get(ids[0])["invoice"]["invoiceNo"];
  struct Case {
    std::string q;
    std::vector<std::int64_t> rows;
  };
  // Names match on any part and in any case. A plate matches with a space in place of the dash,
  // but not from its first characters alone. Read as wildcards, "0%f" would match "100%_off" and
  // "a_a" would match "Sana", so both must find nothing.
  const std::vector<Case> cases = {
      {"", {ids[3], ids[2], ids[1], ids[0]}},
      {"   ", {ids[3], ids[2], ids[1], ids[0]}},
      {no1, {ids[0]}},
      {"imran", {ids[0]}},
      // Four or more digits also search customers' phone keys ...
      {"4567", {ids[0]}},
      // ... three do not (and no number or name holds them).
      {"567", {}},
      {"lea 1234", {ids[0]}},
      {"lea-12", {}},
      {"100%_", {ids[1]}},
      {"%", {ids[1]}},
      {"_", {ids[1]}},
      {"0%f", {}},
      {"a_a", {}},
      {"bash", {ids[2]}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(json::object({{"q", c.q}})), c.rows) << "q = " << c.q;
  EXPECT_EQ(listed(json::object({{"customerId", 6}})), (std::vector<std::int64_t>{ids[1]}));
  // Both ends of the range are included: one day as start and end lists both bills of that day. A
  // range that ends before it starts gives an empty list, not an error.
  EXPECT_EQ(listed({{"dateFrom", "2026-12-12"}, {"dateTo", "2026-12-12"}}),
            (std::vector<std::int64_t>{ids[2], ids[1]}));
  EXPECT_EQ(listed({{"dateFrom", "2026-12-13"}, {"dateTo", "2026-12-12"}}), (std::vector<std::int64_t>{}));
}

// A walk-in's phone lists as it was stored: the bill keeps the number in
// its cleaned form, not as typed.
TEST_F(History, RowsCarryNamesCountsAndReturns) {
  // The second return is deleted, so the row must show 400 and not 450.
  h.exec("INSERT INTO returns (uuid, return_no, seq, invoice_id, business_date, refund_method, total_paisa, "
         "created_at, updated_at, deleted_at) VALUES ('R1', 'CN-1', 1, " + std::to_string(ids[1]) +
         ", '2026-12-13', 'cash', 400, 'x', 'x', NULL), ('R2', 'CN-2', 2, " + std::to_string(ids[1]) +
         ", '2026-12-13', 'cash', 50, 'x', 'x', 'x')");
  // Newest first, so rows[0] is the nameless bill ids[3] and rows[3] is the oldest, ids[0].
  const auto rows = list(json::object())["rows"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0]["customerName"].is_null());
  EXPECT_TRUE(rows[0]["customerPhone"].is_null());
  EXPECT_EQ(rows[1]["customerName"], "Bashir");
  EXPECT_EQ(rows[1]["customerPhone"], "03335550000");
  EXPECT_EQ(rows[2]["customerName"], "Sana 100%_off");
  EXPECT_EQ(rows[2]["items"], 2);
  EXPECT_EQ(rows[2]["returnedPaisa"], 400);
  EXPECT_EQ(rows[3]["regNo"], "LEA-1234");
  EXPECT_EQ(rows[3]["createdByName"], "Owner");
  EXPECT_EQ(rows[3]["businessDate"], "2026-12-11");
  EXPECT_EQ(rows[3].size(), 14u);
}

TEST_F(History, PageSizeAndDeletedRowsFollowTheRules) {
  struct Case {
    json limit, offset;
    std::size_t rows;
  };
  // A limit below 1 counts as 1, a negative offset starts at the first row, and null falls back to
  // a default that fits all four bills. Limit 2 from offset 3 leaves one row. The total stays 4
  // whatever the page.
  for (const Case& c : {Case{0, nullptr, 1}, Case{-5, nullptr, 1}, Case{2, -3, 2}, Case{2, 3, 1}, Case{5000, 0, 4},
                        Case{nullptr, nullptr, 4}}) {
    const auto page = list({{"limit", c.limit}, {"offset", c.offset}});
    EXPECT_EQ(page["rows"].size(), c.rows) << c.limit << " " << c.offset;
    EXPECT_EQ(page["total"], 4);
  }
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(ids[1]));
  EXPECT_EQ(list(json::object({{"includeDeleted", true}}))["total"], 4);
  EXPECT_EQ(list(json::object({{"includeDeleted", true}}))["rows"][2]["deleted"], true);
  EXPECT_EQ(list(json::object({{"includeDeleted", false}}))["total"], 3);
  // For a non-admin the wish to include deleted bills is ignored without an error, so the total is
  // 3.
  sign_in(2);
  EXPECT_EQ(list(json::object({{"includeDeleted", true}}))["total"], 3);
}

TEST_F(History, VisitLastBillFollowsTheVehicleThenTheCustomer) {
  // Imran's car was Sana's for a while: a later bill of it made out to her
  // (a bill names the vehicle's owner of the day), then the car back with
  // Imran, and a deleted newer bill of his.
  h.exec("UPDATE vehicles SET customer_id = 6 WHERE id = 11");
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 6;
  d.vehicleId = 11;
  const auto sana_car = save_ok(d);
  h.exec("UPDATE vehicles SET customer_id = 5 WHERE id = 11");
  // Five units instead of one give this bill a different total, so picking the deleted bill by
  // mistake would also show in lastTotalPaisa.
  auto e = draft_of({product_line(1, 5000)});
  e.customerId = 5;
  const auto gone = save_ok(e);
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(gone));
  // own_vehicle says whether the answer should carry the vehicle. That needs it to be listed under
  // the customer now, so Sana with vehicle 11 gets its last bill but a null vehicle.
  struct Case {
    std::int64_t customer;
    json vehicle;
    std::int64_t last;
    bool own_vehicle;
  };
  // The vehicle's newest live bill whoever it was made out to, even for a
  // customer the vehicle is not listed under; without a vehicle the
  // customer's newest live bill.
  for (const Case& c : {Case{5, 11, sana_car, true}, Case{5, nullptr, ids[0], false},
                        Case{6, nullptr, sana_car, false}, Case{6, 11, sana_car, false}}) {
    SCOPED_TRACE(std::to_string(c.customer) + " " + c.vehicle.dump());
    auto r = h.call("visit_summary", {{"customerId", c.customer}, {"vehicleId", c.vehicle}});
    ASSERT_TRUE(r.ok()) << r;
    const json last = get(c.last)["invoice"];
    EXPECT_EQ(r.body["lastInvoiceNo"], last["invoiceNo"]);
    EXPECT_EQ(r.body["lastVisitDate"], last["businessDate"]);
    EXPECT_EQ(r.body["lastTotalPaisa"], last["totalPaisa"]);
    EXPECT_EQ(r.body["vehicle"].is_null(), !c.own_vehicle);
  }
  // Confirms that the two expected bills fall on different days, so the date check above can tell
  // them apart.
  EXPECT_EQ(get(sana_car)["invoice"]["businessDate"], "2026-12-13");
  EXPECT_EQ(get(ids[0])["invoice"]["businessDate"], "2026-12-11");
}

TEST_F(History, PreviewOfAnEditUsesTheSavedBillAndHidesDeletedOnesFromNonAdmins) {
  // Previewed on a later day, the edit keeps the bill's own business date
  // and counts its own stock and balance as free again.
  set_shop_clock("2026-12-20T08:00:00.000Z");
  sign_in(1);  // a week later the idle session has long ended
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 5;
  d.vehicleId = 11;
  auto r = preview(d, ids[0]);
  ASSERT_TRUE(r.ok()) << r;
  // The three bills with product 1 took 3000 from 100000, and the 1000 of the edited bill is given
  // back: 98000.
  EXPECT_EQ(r.body["lines"][0]["stockMilli"], 100000 - 3000 + 1000);  // three bills sold one each
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(ids[0]));
  // Still signed in as the admin, who can preview an edit of a deleted bill.
  EXPECT_TRUE(preview(d, ids[0]).ok());
  sign_in(2);
  EXPECT_EQ(preview(d, ids[0]).code(), "not_found");
  // The same user can preview an edit of a live bill, so the refusal above comes from the deletion
  // and not from the role alone.
  EXPECT_TRUE(preview(d, ids[1]).ok());
}

}  // namespace
}  // namespace qalix::test
