// Deleting, editing and reopening a saved invoice, and one bill's whole life:
// saved, edited, partly returned, exchanged and finally refused deletion,
// with the books checked after every step.
#include <gtest/gtest.h>

#include "undo_fixture.h"

namespace qalix::test {
namespace {

class InvoiceUndoTest : public UndoTest {
 protected:
  // The base set-up has to run first, since the calls after it add to the shop it prepares. The
  // tests count from these figures: 20 units of variant 1 at 1000 paisa, 5 units of variant 2 at
  // 2500, and customer 7 who owes nothing.
  void SetUp() override {
    UndoTest::SetUp();
    modules({"loyalty", "exchanges", "credit"});
    category(1, std::nullopt, 10);
    product(1, "stock", "pcs", 1000, 600, ", category_id", ", 1");
    product(2, "stock", "pcs", 2500, 1500, ", category_id", ", 1");
    stock_in(1, 20000);
    stock_in(2, 5000);
    customer(7);
  }
  // Goes through the same command the application calls, so the permission, the reason and the
  // state of the bill are checked as well. The default reason is one that passes.
  Answer remove(std::int64_t id, const char* reason = "billed twice") {
    return h.call("delete_invoice", {{"id", id}, {"reason", reason}});
  }
  Answer edit(std::int64_t id, const Draft& d, const char* reason = "wrong quantity") {
    return h.call("edit_invoice", {{"id", id}, {"draft", draft_json(d)}, {"reason", reason}});
  }
  // Sets a customer because credit and loyalty points need an account to be booked on.
  Draft bill(std::int64_t variant, std::int64_t qty) {
    auto d = draft_of({product_line(variant, qty)});
    d.customerId = 7;
    return d;
  }
  // Adds up the stock rows of the variant; COALESCE turns the NULL that SUM gives for no rows into
  // 0. The result is in thousandths of a unit.
  std::int64_t level(std::int64_t variant) {
    return scalar("SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels WHERE variant_id = " + std::to_string(variant));
  }
};

TEST_F(InvoiceUndoTest, DeletionTakesEverythingBackOnce) {
  auto d = bill(1, 3000);
  d.payInFull = false;
  // Three units at 1000 make 3000, and 1000 is paid in cash. Stock, balance and points are all
  // checked as changed before the deletion, or the values restored afterwards would prove nothing.
  d.payments = {{type_id("cash"), 1000, ""}};  // 2000 on credit
  const auto inv = saved(d);
  EXPECT_EQ(level(1), 17000);
  EXPECT_EQ(scalar("SELECT balance_paisa FROM customers WHERE id = 7"), 2000);
  EXPECT_GT(scalar("SELECT points_balance FROM loyalty_accounts WHERE customer_id = 7"), 0);

  auto r = remove(inv);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body, nullptr);
  EXPECT_EQ(level(1), 20000);
  EXPECT_EQ(scalar("SELECT balance_paisa FROM customers WHERE id = 7"), 0);
  EXPECT_EQ(scalar("SELECT points_balance FROM loyalty_accounts WHERE customer_id = 7"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE kind = 'sale_reversal' AND source_id = " +
                   std::to_string(inv)), 1);
  // The second attempt must find no bill. The counts below make sure that it wrote neither another
  // stock reversal nor another audit entry.
  EXPECT_EQ(remove(inv).code(), "not_found");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE kind = 'sale_reversal'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'invoice'"), 1);
  expect_books_consistent("after deletion");
}

TEST_F(InvoiceUndoTest, RefusedDeletionsChangeNothing) {
  const auto returned = saved(bill(1, 2000));
  ASSERT_TRUE(give_back(return_input(returned, json::array({line(item_ids(returned)[0], 1000)}))).ok());
  const auto old_day = saved(bill(1, 1000));
  // The bill is moved to an earlier day directly in the database, and that day is then closed
  // through the normal command, which makes it a bill of a closed day.
  h.exec("UPDATE invoices SET business_date = '2026-12-10' WHERE id = " + std::to_string(old_day));
  ASSERT_TRUE(h.call("close_day", {{"input", {{"businessDate", "2026-12-10"}, {"countedPaisa", 0},
                                              {"denominations", nullptr}, {"note", ""}}}})
                  .ok());
  struct Case {
    std::int64_t id;
    const char* reason;
    const char* key;
  };
  // The bill with a return appears twice. With the reason "no" the answer is about the reason,
  // which shows that the reason is checked before the returns.
  const Case cases[] = {
      {returned, "billed twice", "errors.invoiceHasReturns"},
      {old_day, "billed twice", "errors.dayClosed"},
      {returned, "no", "errors.reasonRequired"},
      {9999, "billed twice", "errors.notFound"},
  };
  // Counted after the set-up, which writes movements of its own, so the comparison covers the
  // refused deletions alone.
  const auto log_rows = scalar("SELECT COUNT(*) FROM inventory_log");
  for (const auto& c : cases) EXPECT_EQ(remove(c.id, c.reason).message_key(), c.key) << c.id;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log"), log_rows);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices WHERE deleted_at IS NOT NULL"), 0);

  sign_in(3);  // a cashier may edit but not delete
  // This bill also lies on a closed day, yet the answer is "forbidden": permission is checked
  // before the state of the bill.
  EXPECT_EQ(remove(old_day).code(), "forbidden");
}

TEST_F(InvoiceUndoTest, EditRefusesExchangeCreditWithoutAReturn) {
  const auto inv = saved(bill(1, 1000));
  auto d = bill(1, 1000);
  // The draft otherwise matches the saved bill, so the credit is what gets it refused. The edit
  // count must stay at 0.
  d.exchangeCreditPaisa = 500;
  EXPECT_EQ(edit(inv, d).message_key(), "errors.exchange");
  EXPECT_EQ(scalar("SELECT edit_count FROM invoices WHERE id = " + std::to_string(inv)), 0);
}

// Edited a day later, the bill keeps its own business date, and so do the
// movements that take back its old stock and write the new.
TEST_F(InvoiceUndoTest, EditKeepsNumberAndDateAndRewritesEffects) {
  set_shop_clock("2026-12-12T08:15:00.000Z");
  const auto inv = saved(bill(1, 2000));
  const auto number = h.call("get_invoice", {{"id", inv}}).body["invoice"]["invoiceNo"];
  set_shop_clock("2026-12-13T08:15:00.000Z");
  auto r = edit(inv, bill(1, 5000));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["invoice"]["invoiceNo"], number);
  EXPECT_EQ(r.body["invoice"]["businessDate"], "2026-12-12");
  EXPECT_EQ(r.body["invoice"]["editCount"], 1);
  // The old 2 units come back before the new 5 go out: 20000 - 5000 = 15000. Without the reversal
  // the level would be 13000.
  EXPECT_EQ(level(1), 15000);
  // The answer to an edit must equal a fresh read, so a caller can use it without loading the bill
  // again.
  EXPECT_EQ(r.body, h.call("get_invoice", {{"id", inv}}).body);
  const std::string of_bill =
      " FROM inventory_log WHERE source_type = 'invoice' AND source_id = " + std::to_string(inv);
  EXPECT_EQ(scalar("SELECT COUNT(*)" + of_bill + " AND business_date <> '2026-12-12'"), 0);
  // Movements are signed: the reversal puts 2000 back as a positive quantity and the new sale
  // takes out -5000.
  EXPECT_EQ(scalar("SELECT COUNT(*)" + of_bill + " AND kind = 'sale_reversal' AND qty_milli = 2000"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*)" + of_bill + " AND kind = 'sale' AND qty_milli = -5000"), 1);
  expect_books_consistent("after the edit");
}

TEST_F(InvoiceUndoTest, SavedInvoiceReopensAsItsDraft) {
  auto d = bill(1, 2000);
  d.lines[0].discountedPricePaisa = test::amount_of(900);
  d.notes = "keep the box";
  const auto inv = saved(d);
  auto r = h.call("invoice_draft", {{"id", inv}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["customerId"], 7);
  EXPECT_EQ(r.body["lines"][0]["qtyMilli"], 2000);
  EXPECT_EQ(r.body["lines"][0]["discountedPricePaisa"], 900);
  EXPECT_EQ(r.body["gstInvoiceNo"], "");
  EXPECT_EQ(r.body["couponCode"], "");
  EXPECT_EQ(r.body["payInFull"], false);
  EXPECT_EQ(r.body["notes"], "keep the box");
  // Unlike the reopened draft, repeating the last bill gives back lines alone and drops the
  // special price: 900 becomes null and the normal 1000 remains.
  auto again = h.call("repeat_last", {{"vehicleId", nullptr}, {"customerId", 7}});
  ASSERT_TRUE(again.ok()) << again;
  ASSERT_EQ(again.body.size(), 1u);
  EXPECT_EQ(again.body[0]["discountedPricePaisa"], nullptr);
  EXPECT_EQ(again.body[0]["unitPricePaisa"], 1000);
  // With neither a vehicle nor a customer there is nothing to look up, and the answer is an empty
  // list and not an error.
  EXPECT_EQ(h.call("repeat_last", {{"vehicleId", nullptr}, {"customerId", nullptr}}).body, json::array());
  ASSERT_TRUE(remove(inv).ok());
  EXPECT_EQ(h.call("invoice_draft", {{"id", inv}}).code(), "not_found");
}

TEST_F(InvoiceUndoTest, OneBillThroughEditReturnExchangeAndDeletion) {
  auto d = bill(1, 4000);
  d.payInFull = false;
  d.payments = {{type_id("cash"), 1000, ""}};
  const auto inv = saved(d);
  expect_books_consistent("saved");

  auto edited = bill(1, 5000);
  edited.payInFull = false;
  edited.payments = {{type_id("cash"), 2000, ""}};
  auto e = edit(inv, edited);
  ASSERT_TRUE(e.ok()) << e;
  EXPECT_EQ(level(1), 15000);
  expect_books_consistent("edited");

  // Read after the edit, so the return and the exchange refer to a line of the bill as it now
  // stands.
  const auto item = item_ids(inv)[0];
  auto ret = give_back(return_input(inv, json::array({line(item, 1000)}), "account"));
  ASSERT_TRUE(ret.ok()) << ret;
  EXPECT_EQ(level(1), 16000);
  expect_books_consistent("returned");

  // The exchange takes back one more unit worth 1000 and sells one of variant 2 for 2500. The
  // customer owes the difference of 1500, so the settlement comes out as "collected" although
  // "refunded" was sent.
  json input = {{"invoiceId", inv}, {"lines", json::array({line(item, 1000)})}, {"reason", "wants the bigger one"},
                {"draft", draft_json(bill(2, 1000))}, {"settlement", "refunded"}};
  auto ex = h.call("exchange", {{"input", input}});
  ASSERT_TRUE(ex.ok()) << ex;
  EXPECT_EQ(ex.body["differencePaisa"], 2500 - 1000);
  EXPECT_EQ(ex.body["settlement"], "collected");
  EXPECT_EQ(ex.body["creditNote"]["refundMethod"], "exchange");
  // One unit of variant 1 returns, 16000 + 1000, and one of variant 2 leaves, 5000 - 1000.
  EXPECT_EQ(level(1), 17000);
  EXPECT_EQ(level(2), 4000);
  expect_books_consistent("exchanged");

  const auto new_bill = ex.body["invoice"]["invoice"]["id"].get<std::int64_t>();
  // Both bills are now held fast: the old one by its returns, the new one by the exchange, which
  // blocks editing as well as deletion.
  EXPECT_EQ(remove(inv).message_key(), "errors.invoiceHasReturns");
  EXPECT_EQ(remove(new_bill).message_key(), "errors.exchangeLocked");
  EXPECT_EQ(edit(new_bill, bill(2, 2000)).message_key(), "errors.exchangeLocked");
  // The bills say which is the exchange's new one, as the screens read it.
  EXPECT_EQ(ex.body["invoice"]["fromExchange"], true);
  EXPECT_EQ(h.call("get_invoice", {{"id", new_bill}}).body["fromExchange"], true);
  EXPECT_EQ(h.call("get_invoice", {{"id", inv}}).body["fromExchange"], false);
  expect_books_consistent("deletion refused");

  // An ordinary bill for the same variant can still be deleted. The level goes from 4000 to 3000
  // and back, so the lock belongs to the exchange and not to the product.
  const auto other = saved(bill(2, 1000));
  ASSERT_TRUE(remove(other).ok());
  EXPECT_EQ(level(2), 4000);
  expect_books_consistent("deleted");
}

}  // namespace
}  // namespace qalix::test
