// A customer's balance and statement: the six kinds of source rows, their
// signs, the order of the lines, and the cached balance that every writer
// refreshes, all agreeing to the paisa.
#include "customers_fixture.h"
#include "db/repo/ledger.h"

namespace qalix::test {
namespace {

// Adds dated account rows through the fixture's helpers, then reads one customer's balance along
// three paths: the statement lines, a fresh computation and the get_customer command. The tests
// meet in expect_agreement, which wants the three paths to give the same figure. An amount above
// zero raises what the customer owes and one below zero lowers it. Rows changed by raw SQL need a
// refresh before the next check, or the cached figure would still be the old one.
class CustomerBalanceTest : public CustomersTest {
 protected:
  // A failed load is recorded as a test failure and gives an empty list, so the test runs on
  // instead of reading a missing value.
  std::vector<db::ledger::StatementEntry> statement(std::int64_t id) {
    auto conn = h.state().db.lock();
    auto s = db::ledger::load_customer_ledger(*conn, id);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text());
    return s.ok() ? *s : std::vector<db::ledger::StatementEntry>{};
  }
  // The -1 only fills in for a failed computation, which has already failed the test by then.
  std::int64_t computed(std::int64_t id) {
    auto conn = h.state().db.lock();
    auto b = db::ledger::compute_customer_balance(*conn, id);
    EXPECT_TRUE(b.ok());
    return b.ok() ? *b : -1;
  }
  std::int64_t cached(std::int64_t id) { return h.call("get_customer", {{"id", id}}).body["balancePaisa"]; }

  // The cached balance, the computed one and the statement's last running
  // balance are one number.
  void expect_agreement(std::int64_t id, std::int64_t want) {
    const auto lines = statement(id);
    std::int64_t sum = 0;
    for (const auto& l : lines) {
      // The running balance is rebuilt from the signed amounts, so a wrong line is named by its
      // kind and id even when the closing figure happens to be right.
      sum += l.amountPaisa;
      EXPECT_EQ(l.balancePaisa, sum) << l.kind << " " << l.id;
    }
    EXPECT_EQ(computed(id), want);
    EXPECT_EQ(cached(id), want);
    EXPECT_EQ(lines.empty() ? 0 : lines.back().balancePaisa, want);
  }
};

TEST_F(CustomerBalanceTest, OpeningBillsPaymentAndReturnAgree) {
  const std::int64_t c = add_customer("Account");
  add_opening(c, "2026-09-01", 5000, "old book");
  // The arguments are the bill's total and the part left unpaid; only the unpaid 5000 reaches the
  // account, while totalPaisa keeps the 12000.
  const std::int64_t bill1 = add_invoice(c, "2026-09-05", 12000, 5000);  // 7000 paid in cash
  add_invoice(c, "2026-09-06", 8000, 8000);
  add_payment(c, "2026-09-07", "receipt", 3000, "CHQ-77", "part paid");
  add_return(c, bill1, "2026-09-08", "account", 2000);
  // 5000 opening, 5000 and 8000 unpaid, less 3000 received and 2000 returned: 13000.
  expect_agreement(c, 5000 + 5000 + 8000 - 3000 - 2000);

  const auto lines = statement(c);
  ASSERT_EQ(lines.size(), 5u);
  std::vector<std::string> kinds;
  for (const auto& l : lines) kinds.push_back(l.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"opening", "invoice", "invoice", "receipt", "return"}));
  EXPECT_EQ(lines[0].note, "old book");
  EXPECT_EQ(lines[1].amountPaisa, 5000);
  EXPECT_EQ(lines[1].totalPaisa, 12000);
  EXPECT_EQ(lines[1].reference, row("SELECT invoice_no FROM invoices WHERE id = ?1", bill1)[0]);
  EXPECT_EQ(lines[3].amountPaisa, -3000);
  EXPECT_EQ(lines[3].totalPaisa, std::nullopt);
  // The leading space is part of the expected text, so trimming the reference would fail here.
  EXPECT_EQ(lines[3].reference, " CHQ-77");
  // The two escaped bytes are a middle dot in UTF-8. Keep the space after them: a hex escape would
  // swallow a following hex digit.
  EXPECT_EQ(lines[3].note, "Cash \xC2\xB7 part paid");
  EXPECT_EQ(lines[4].amountPaisa, -2000);
  EXPECT_EQ(lines[4].note, "account");
}

TEST_F(CustomerBalanceTest, EveryKindCountsWithItsSign) {
  const std::int64_t c = add_customer("Signs");
  // Nothing is left unpaid, yet the line is +4000: using up an advance raises the balance by the
  // same amount.
  const std::int64_t bill = add_invoice(c, "2026-09-01", 10000, 0, 4000);  // 4000 from an advance
  expect_agreement(c, 4000);
  // A refund given as 500 adds to the balance, while an adjustment keeps the sign it was given:
  // 4000 + 500 - 200 = 4300.
  add_payment(c, "2026-09-02", "refund", 500);
  add_payment(c, "2026-09-02", "adjustment", -200);
  expect_agreement(c, 4300);
  const std::int64_t cash_return = add_return(c, bill, "2026-09-03", "cash", 1000);
  expect_agreement(c, 4300);  // a cash refund does not touch the account
  const std::int64_t credit_return = add_return(c, bill, "2026-09-03", "store_credit", 700);
  add_exchange(credit_return, bill, c, "2026-09-04", "store_credit", -1500);
  add_exchange(cash_return, bill, c, "2026-09-04", "collected", 900);  // not an account line
  expect_agreement(c, 4300 - 700 - 1500);

  const auto lines = statement(c);
  // The bill, the refund, the adjustment, both returns and the store-credit exchange. The cash
  // return keeps its line, with amount 0 and its value in totalPaisa.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].amountPaisa, 4000);
  EXPECT_EQ(lines[0].totalPaisa, 10000);
  EXPECT_EQ(lines[3].kind, "return");
  EXPECT_EQ(lines[3].amountPaisa, 0);
  EXPECT_EQ(lines[3].totalPaisa, 1000);
  EXPECT_EQ(lines[5].kind, "exchange");
  EXPECT_EQ(lines[5].reference, row("SELECT return_no FROM returns WHERE id = ?1", credit_return)[0]);
}

TEST_F(CustomerBalanceTest, DeletedRowsLeaveBothAtTheNextRefresh) {
  const std::int64_t c = add_customer("Deletes");
  const std::int64_t bill = add_invoice(c, "2026-09-01", 9000, 9000);
  const std::int64_t ret = add_return(c, bill, "2026-09-02", "account", 1000);
  add_exchange(ret, bill, c, "2026-09-02", "store_credit", -300);
  add_opening(c, "2026-08-01", 100);
  expect_agreement(c, 9000 - 1000 - 300 + 100);

  // Only the return is marked, yet the exchange's -300 goes too: 9000 + 100 is left.
  h.exec("UPDATE returns SET deleted_at = 'x' WHERE id = " + std::to_string(ret));  // takes its exchange along
  refresh(c);
  expect_agreement(c, 9100);
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(bill));
  refresh(c);
  expect_agreement(c, 100);
  EXPECT_EQ(statement(c).size(), 1u);

  const std::int64_t nobody = add_customer("Nobody");
  expect_agreement(nobody, 0);
  EXPECT_TRUE(statement(nobody).empty());
}

TEST_F(CustomerBalanceTest, LinesOfOneDayRunByCreationTimeThenId) {
  const std::int64_t c = add_customer("Order");
  add_payment(c, "2026-09-01", "receipt", 100);                     // created 12:00
  const std::int64_t bill = add_invoice(c, "2026-09-01", 500, 500);  // created 10:00
  add_opening(c, "2026-09-01", 50);                                  // created 09:00
  // The rows were added in the reverse of their creation times, so an order by insertion would put
  // the receipt first.
  const auto lines = statement(c);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, "opening");
  EXPECT_EQ(lines[1].id, bill);
  EXPECT_EQ(lines[2].kind, "receipt");
  expect_agreement(c, 450);
}

}  // namespace
}  // namespace qalix::test
