// The customer account's invariant under random work through the commands:
// credit sales (some collecting part of the old balance), bill edits and
// deletions, returns to the account or in cash, receipts, paid-back
// advances, openings, adjustments and deleted entries. After every step the
// cached balance, the balance summed from the rows and the statement's
// closing balance are one number, the ageing adds up to what is owed, and
// the receivables list adds up to its rows; and the day's cash movements
// still add up to its cash in less its cash out.
#include <random>

#include "counter_fixture.h"
#include "db/repo/ledger.h"

namespace qalix::test {
namespace {

class AccountsProperty : public CounterTest {
 protected:
  static constexpr std::int64_t kCustomers[] = {5, 6, 7};

  void SetUp() override {
    CounterTest::SetUp();
    product(1, "stock", "pcs", 1000, 600);
    stock(1, 1'000'000'000);
    for (auto c : kCustomers) customer(c);
    modules({"credit"});
    sign_in(1);
  }

  std::int64_t pick(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  template <class V>
  auto pick_of(const V& v) {
    return v[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(v.size()) - 1))];
  }

  Draft credit_sale(std::int64_t customer, std::int64_t balance) {
    auto d = draft_of({product_line(1, pick(1, 3) * 1000)});
    d.customerId = customer;
    d.payInFull = false;
    d.payments.push_back({type_id("cash"), test::amount_of(pick(0, 1) * pick(0, 1000)), ""});
    if (balance > 0 && pick(0, 3) == 0) d.collectPreviousPaisa = test::amount_of(pick(1, balance));
    return d;
  }

  std::vector<std::int64_t> live_invoices(std::int64_t customer) {
    std::vector<std::int64_t> out;
    for (const auto& e : statement(customer))
      if (e.kind == "invoice") out.push_back(e.id);
    return out;
  }
  std::vector<db::ledger::StatementEntry> statement(std::int64_t customer) {
    auto db = h.state().db.lock();
    return db::ledger::load_customer_ledger(db.conn(), customer).value();
  }

  // One random step for one customer; refusals are part of the game, but
  // each kind of step must also go through (counted in done_).
  void step(std::int64_t c) {
    const auto done = [&](std::size_t kind, const Answer& a) {
      if (a.ok()) ++done_[kind];
    };
    const std::int64_t balance = h.call("customer_account", {{"customerId", c}}).body["balancePaisa"];
    const auto bills = live_invoices(c);
    switch (pick(0, 9)) {
      case 0:
      case 1:
        done(0, h.call("save_invoice", {{"draft", draft_json(credit_sale(c, balance))}}));
        break;
      case 2:
        if (!bills.empty())
          done(1, h.call("edit_invoice", {{"id", pick_of(bills)}, {"draft", draft_json(credit_sale(c, balance))},
                                          {"reason", "wrong quantity"}}));
        break;
      case 3:
        if (!bills.empty()) done(2, h.call("delete_invoice", {{"id", pick_of(bills)}, {"reason", "billed twice"}}));
        break;
      case 4:
        if (!bills.empty())
          done(3, h.call("create_return", {{"input", {{"invoiceId", pick_of(bills)}, {"lines", json::array()},
                                                      {"refundMethod", pick(0, 1) ? "account" : "cash"},
                                                      {"paymentTypeId", nullptr}, {"reason", "came back"}}}}));
        break;
      case 5:
        done(4, h.call("receive_payment", {{"input", {{"customerId", c}, {"amountPaisa", pick(1, 3000)},
                                                      {"paymentTypeId", nullptr}, {"reference", ""}, {"note", ""}}}}));
        break;
      case 6:
        done(5, h.call("refund_advance", {{"input", {{"customerId", c}, {"amountPaisa", pick(1, 2000)},
                                                     {"paymentTypeId", nullptr}, {"reference", ""}, {"note", ""}}}}));
        break;
      case 7:
        done(6, h.call("add_opening_balance", {{"input", {{"customerId", c}, {"amountPaisa", pick(-2000, 3000)},
                                                  {"asOfDate", "2026-" + std::string(pick(0, 1) ? "06" : "11") +
                                                                   "-1" + std::to_string(pick(0, 9))},
                                                  {"note", ""}}}}));
        break;
      case 8:
        done(7, h.call("adjust_balance", {{"input", {{"customerId", c}, {"amountPaisa", pick(-1500, 1500)},
                                                     {"reason", "agreed with owner"}}}}));
        break;
      default: {
        std::vector<db::ledger::StatementEntry> own;
        for (const auto& e : statement(c))
          if (e.kind == "opening" || e.kind == "receipt" || e.kind == "refund" || e.kind == "adjustment")
            own.push_back(e);
        if (!own.empty()) {
          const auto e = pick_of(own);
          done(8, h.call("delete_account_entry", {{"kind", e.kind}, {"id", e.id}, {"reason", "entered wrongly"}}));
        }
      }
    }
  }

  void check_customer(std::int64_t c) {
    auto account = h.call("customer_account", {{"customerId", c}});
    ASSERT_TRUE(account.ok()) << account;
    const std::int64_t balance = account.body["balancePaisa"];
    const auto& entries = account.body["entries"];
    const std::int64_t closing = entries.empty() ? 0 : entries.back()["balancePaisa"].get<std::int64_t>();
    EXPECT_EQ(scalar("SELECT balance_paisa FROM customers WHERE id = " + std::to_string(c)), balance);
    EXPECT_EQ(closing, balance);
    std::int64_t aged = 0;
    for (const auto& b : account.body["ageing"]) {
      EXPECT_GE(b.get<std::int64_t>(), 0);
      aged += b.get<std::int64_t>();
    }
    EXPECT_EQ(aged, std::max<std::int64_t>(0, balance));
  }

  void check_receivables() {
    auto r = h.call("receivables");
    ASSERT_TRUE(r.ok()) << r;
    std::int64_t total = 0;
    std::array<std::int64_t, 4> ageing{};
    for (const auto& row : r.body["rows"]) {
      EXPECT_GT(row["balancePaisa"].get<std::int64_t>(), 0);
      total += row["balancePaisa"].get<std::int64_t>();
      for (std::size_t i = 0; i < 4; ++i) ageing[i] += row["ageing"][i].get<std::int64_t>();
    }
    EXPECT_EQ(r.body["totalPaisa"], total);
    EXPECT_EQ(r.body["ageingTotal"], json(ageing));
  }

  // The day's cash still adds up with the account's receipts and refunds in it.
  void check_cash_day() {
    auto d = h.call("cash_day", {{"date", nullptr}});
    ASSERT_TRUE(d.ok()) << d;
    std::int64_t moved = 0;
    for (const auto& m : d.body["movements"]) moved += m["amountPaisa"].get<std::int64_t>();
    const auto& s = d.body["summary"];
    EXPECT_EQ(moved, s["cashInPaisa"].get<std::int64_t>() - s["cashOutPaisa"].get<std::int64_t>());
  }

  std::mt19937_64 rng_;
  std::array<int, 9> done_{};
};

TEST_F(AccountsProperty, CachedComputedAndStatementBalancesStayOneNumber) {
  for (std::uint64_t seed : {7u, 1234u, 98765u}) {
    SCOPED_TRACE(seed);
    rng_.seed(seed);
    for (int i = 0; i < 80; ++i) {
      const std::int64_t c = pick_of(std::vector<std::int64_t>(std::begin(kCustomers), std::end(kCustomers)));
      step(c);
      check_customer(c);
      if (::testing::Test::HasFailure()) return;
    }
    check_receivables();
    check_cash_day();
  }
  // sale, edit, delete, return, receipt, refund, opening, adjustment, deleted entry
  for (std::size_t k = 0; k < done_.size(); ++k) EXPECT_GT(done_[k], 0) << "step kind " << k << " never went through";
}

// The old balance a bill collects is the bill's: it shows on the recovery
// list with the bill's number, cannot be taken back as an account entry,
// and goes with the bill when the bill is deleted.
TEST_F(AccountsProperty, ABillsCollectionIsTheBillsToTakeBack) {
  ASSERT_TRUE(h.call("add_opening_balance", {{"input", {{"customerId", 5}, {"amountPaisa", 5000},
                                                        {"asOfDate", "2026-12-01"}, {"note", ""}}}})
                  .ok());
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 5;
  d.collectPreviousPaisa = 2000;
  auto bill = h.call("save_invoice", {{"draft", draft_json(d)}});
  ASSERT_TRUE(bill.ok()) << bill;
  const std::int64_t id = bill.body["invoice"]["id"];
  const std::int64_t collection = scalar("SELECT id FROM customer_payments WHERE invoice_id = " + std::to_string(id));
  EXPECT_EQ(h.call("customer_account", {{"customerId", 5}}).body["balancePaisa"], 3000);

  auto recovery = h.call("recovery", {{"dateFrom", "2026-12-13"}, {"dateTo", "2026-12-13"}});
  ASSERT_EQ(recovery.body.size(), 1u) << recovery;
  EXPECT_EQ(recovery.body[0]["invoiceNo"], bill.body["invoice"]["invoiceNo"]);
  EXPECT_EQ(h.call("delete_account_entry", {{"kind", "receipt"}, {"id", collection}, {"reason", "entered wrongly"}})
                .message_key(),
            "errors.paymentWithInvoice");

  ASSERT_TRUE(h.call("delete_invoice", {{"id", id}, {"reason", "billed twice"}}).ok());
  EXPECT_EQ(h.rows("SELECT delete_reason FROM customer_payments WHERE id = " + std::to_string(collection)),
            "invoice deleted|\n");
  EXPECT_EQ(h.call("customer_account", {{"customerId", 5}}).body["balancePaisa"], 5000);
  check_customer(5);
}

}  // namespace
}  // namespace qalix::test
