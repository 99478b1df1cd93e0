// Customer accounts for tests: the customers fixture with a manager and a
// cashier beside the signed-in admin, the account commands called as the
// screens call them, today's business date and dates around it, and a day
// marked closed.
#pragma once

#include <date/date.h>

#include <string>

#include "core/dates.h"
#include "customers_fixture.h"

namespace qalix::test {

// Drives the customer account commands through the harness and reads the results back. SetUp must
// run first: it builds the customers fixture, adds the two extra users and learns the business
// date from the program, which the date helper then counts from. The command helpers return the
// raw answer, so a test can expect success or a refusal, while other helpers read the tables
// directly to check what was stored.
class AccountsTest : public CustomersTest {
 protected:
  void SetUp() override {
    CustomersTest::SetUp();
    manager_ = add_user("Manager", "manager", Role::manager);
    cashier_ = add_user("Till", "till", Role::cashier);
    // The date comes from the program's own answer, so tests and commands agree on which day is
    // today. A failure here is fatal, and the test body is then not run.
    auto r = h.call("receivables");
    ASSERT_TRUE(r.ok()) << r;
    today_ = r.body["asOf"].get<std::string>();
  }

  void sign_in_as(std::int64_t id) {
    // The slot is emptied first, so the previous user's session does not last into the new
    // sign-in.
    h.state().session.clear();
    sign_in(id);
  }

  // Today's business date moved by `days` (negative: earlier).
  std::string day(int days) const {
    const auto t = dates::parse_date(today_);
    // Adding on the serial day count carries over month and year ends: 2026-03-01 moved by -1
    // gives 2026-02-28.
    return dates::format_date(date::year_month_day{date::sys_days{*t} + date::days{days}});
  }

  void close_day(const std::string& date) {
    auto a = h.call("close_day", {{"input", {{"businessDate", date}, {"countedPaisa", 0}, {"denominations", nullptr},
                                             {"note", ""}}}});
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(a.ok()) << a;
  }

  static json payment(std::int64_t customer, std::int64_t amount, json type = nullptr, std::string reference = "",
                      std::string note = "") {
    return {{"customerId", customer}, {"amountPaisa", amount}, {"paymentTypeId", type}, {"reference", reference},
            {"note", note}};
  }
  Answer receive(std::int64_t customer, std::int64_t amount, json type = nullptr, std::string reference = "") {
    return h.call("receive_payment", {{"input", payment(customer, amount, type, reference)}});
  }
  // The amount is passed unchanged, in the same input as a receipt, so the command name alone
  // makes it a refund.
  Answer refund(std::int64_t customer, std::int64_t amount, json type = nullptr) {
    return h.call("refund_advance", {{"input", payment(customer, amount, type)}});
  }
  Answer opening(std::int64_t customer, std::int64_t amount, const std::string& as_of, std::string note = "") {
    return h.call("add_opening_balance", {{"input", {{"customerId", customer}, {"amountPaisa", amount},
                                                     {"asOfDate", as_of}, {"note", note}}}});
  }
  Answer adjust(std::int64_t customer, std::int64_t amount, const std::string& reason) {
    return h.call("adjust_balance",
                  {{"input", {{"customerId", customer}, {"amountPaisa", amount}, {"reason", reason}}}});
  }
  Answer remove(const std::string& kind, std::int64_t id, const std::string& reason = "entered twice") {
    return h.call("delete_account_entry", {{"kind", kind}, {"id", id}, {"reason", reason}});
  }
  Answer account(std::int64_t customer) { return h.call("customer_account", {{"customerId", customer}}); }
  std::int64_t balance(std::int64_t customer) {
    auto a = account(customer);
    EXPECT_TRUE(a.ok()) << a;
    // The expectation above has already failed the test when -1 is returned.
    return a.ok() ? a.body["balancePaisa"].get<std::int64_t>() : -1;
  }
  // Reads the balance stored on the customer row, to compare with the one the account command
  // answers.
  std::int64_t cached(std::int64_t customer) {
    return count("SELECT balance_paisa FROM customers WHERE id = ?1", customer);
  }
  std::int64_t type_id(const std::string& code) {
    return count("SELECT id FROM payment_types WHERE code = '" + code + "'");
  }

  // Every row of the account tables and the audit log, to show a refusal
  // changed nothing.
  std::string account_rows() {
    // With updated_at included, a rewrite that keeps the same balance still shows if its time
    // differs.
    return h.rows("SELECT * FROM customer_payments") + h.rows("SELECT * FROM customer_opening_balances") +
           h.rows("SELECT id, balance_paisa, updated_at FROM customers") + h.rows("SELECT id FROM audit_log");
  }

  std::int64_t manager_ = 0;
  std::int64_t cashier_ = 0;
  std::string today_;
};

}  // namespace qalix::test
