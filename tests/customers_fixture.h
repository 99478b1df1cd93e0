// Customers for tests: an admin signed in, the vehicles module on, customer
// and vehicle inputs with sensible defaults, and the money rows the account
// tests need. Sales, returns and customer payments are written here straight
// into their tables (with the cached balance refreshed as their writers
// will), so the balance and statement can be checked on their own.
#pragma once

#include <string>

#include "test_tx.h"
#include "services/customer_balance.h"
#include "users_fixture.h"

namespace qalix::test {

class CustomersTest : public UsersTest {
 protected:
  void SetUp() override {
    admin_ = add_user("Owner", "owner", Role::admin);
    sign_in(admin_);
    set_module("vehicles", true);
  }

  void set_module(const std::string& name, bool on) {
    auto conn = h.state().db.lock();
    EXPECT_TRUE(in_setup_tx(*conn, [&](db::Connection& c) { return switch_module(c, name, on); }).ok()) << name;
  }

  static json customer(const std::string& name, const std::string& phone = "") {
    return {{"kind", "individual"}, {"name", name},    {"companyName", ""},   {"phone", phone}, {"phone2", ""},
            {"email", ""},          {"address", ""},   {"area", ""},          {"city", ""},     {"cnic", ""},
            {"ntn", ""},            {"gstNumber", ""}, {"discountKind", "none"}, {"maxDiscountValue", 0},
            {"notes", ""},          {"isActive", true}};
  }
  static json vehicle(std::int64_t customer_id, const std::string& plate) {
    return {{"customerId", customer_id}, {"regNo", plate}, {"vehicleType", "car"}, {"make", ""}, {"model", ""},
            {"color", ""},               {"notes", ""},    {"isActive", true}};
  }

  Answer save_customer(const json& input, const json& id = nullptr) {
    return h.call("save_customer", {{"id", id}, {"input", input}});
  }
  // Saves a new customer and returns its id (fails the test when refused).
  std::int64_t add_customer(const std::string& name, const std::string& phone = "") {
    auto r = save_customer(customer(name, phone));
    EXPECT_TRUE(r.ok()) << r;
    return r.ok() ? r.body["id"].get<std::int64_t>() : 0;
  }
  Answer save_vehicle(const json& input, const json& id = nullptr) {
    return h.call("save_vehicle", {{"id", id}, {"input", input}});
  }
  std::int64_t add_vehicle(std::int64_t customer_id, const std::string& plate) {
    auto r = save_vehicle(vehicle(customer_id, plate));
    EXPECT_TRUE(r.ok()) << r;
    if (!r.ok()) return 0;
    return r.body["vehicles"].back()["id"].get<std::int64_t>();
  }

  Answer search(json filter) {
    if (!filter.contains("outstanding")) filter["outstanding"] = false;
    if (!filter.contains("includeInactive")) filter["includeInactive"] = false;
    return h.call("search_customers", {{"filter", filter}});
  }
  // The ids of the page's rows, in order.
  static std::vector<std::int64_t> ids(const Answer& a) {
    std::vector<std::int64_t> out;
    if (!a.ok()) return out;
    const json& rows = a.body.is_array() ? a.body : a.body["rows"];
    for (const auto& r : rows) out.push_back(r["id"]);
    return out;
  }

  // ---- money rows, as sales, returns and the account commands will write them ----

  // A sale on `date`: total and credit (the unpaid part), paid in cash for the
  // rest and with `store_credit` from the customer's advance. Returns its id.
  std::int64_t add_invoice(std::int64_t customer_id, const std::string& date, std::int64_t total,
                           std::int64_t credit, std::int64_t store_credit = 0) {
    const std::int64_t seq = ++seq_;
    h.exec("INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, warehouse_id, total_paisa, "
           "paid_paisa, credit_paisa, created_at, updated_at) VALUES ('inv-" + std::to_string(seq) + "', 'INV-" +
           std::to_string(seq) + "', " + std::to_string(seq) + ", '" + date + "', " + std::to_string(customer_id) +
           ", (SELECT id FROM warehouses WHERE is_default = 1), " + std::to_string(total) + ", " +
           std::to_string(total - credit) + ", " + std::to_string(credit) + ", '" + date + "T10:00:00+05:00', '" +
           date + "T10:00:00+05:00')");
    const std::int64_t id = count("SELECT MAX(id) FROM invoices");
    if (store_credit > 0)
      h.exec("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at) VALUES "
             "('pay-" + std::to_string(seq) + "', " + std::to_string(id) +
             ", (SELECT id FROM payment_types WHERE code = 'store_credit'), " + std::to_string(store_credit) +
             ", 'x')");
    refresh(customer_id);
    return id;
  }
  std::int64_t add_opening(std::int64_t customer_id, const std::string& date, std::int64_t amount,
                           const std::string& note = "") {
    h.exec("INSERT INTO customer_opening_balances (uuid, customer_id, amount_paisa, as_of_date, note, created_at, "
           "updated_at) VALUES ('ob-" + std::to_string(++seq_) + "', " + std::to_string(customer_id) + ", " +
           std::to_string(amount) + ", '" + date + "', '" + note + "', '" + date + "T09:00:00+05:00', 'x')");
    refresh(customer_id);
    return count("SELECT MAX(id) FROM customer_opening_balances");
  }
  // kind: receipt, refund or adjustment; paid in cash.
  std::int64_t add_payment(std::int64_t customer_id, const std::string& date, const std::string& kind,
                           std::int64_t amount, const std::string& reference = "", const std::string& note = "") {
    h.exec("INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, payment_type_id, "
           "reference, note, created_at, updated_at) VALUES ('cp-" + std::to_string(++seq_) + "', " +
           std::to_string(customer_id) + ", '" + date + "', '" + kind + "', " + std::to_string(amount) +
           ", (SELECT id FROM payment_types WHERE code = 'cash'), '" + reference + "', '" + note + "', '" + date +
           "T12:00:00+05:00', 'x')");
    refresh(customer_id);
    return count("SELECT MAX(id) FROM customer_payments");
  }
  // A return of part of `invoice_id`, refunded by `method`.
  std::int64_t add_return(std::int64_t customer_id, std::int64_t invoice_id, const std::string& date,
                          const std::string& method, std::int64_t total) {
    const std::int64_t seq = ++seq_;
    h.exec("INSERT INTO returns (uuid, return_no, seq, invoice_id, customer_id, business_date, refund_method, "
           "total_paisa, created_at, updated_at) VALUES ('ret-" + std::to_string(seq) + "', 'CN-" +
           std::to_string(seq) + "', " + std::to_string(seq) + ", " + std::to_string(invoice_id) + ", " +
           std::to_string(customer_id) + ", '" + date + "', '" + method + "', " + std::to_string(total) + ", '" + date +
           "T15:00:00+05:00', 'x')");
    refresh(customer_id);
    return count("SELECT MAX(id) FROM returns");
  }
  std::int64_t add_exchange(std::int64_t return_id, std::int64_t invoice_id, std::int64_t customer_id,
                            const std::string& date, const std::string& settlement, std::int64_t difference) {
    h.exec("INSERT INTO exchanges (uuid, original_invoice_id, return_id, difference_paisa, settlement, business_date, "
           "created_at, updated_at) VALUES ('ex-" + std::to_string(++seq_) + "', " + std::to_string(invoice_id) + ", " +
           std::to_string(return_id) + ", " + std::to_string(difference) + ", '" + settlement + "', '" + date +
           "', '" + date + "T16:00:00+05:00', 'x')");
    refresh(customer_id);
    return count("SELECT MAX(id) FROM exchanges");
  }

  // What every writer of those rows does inside its transaction.
  std::int64_t refresh(std::int64_t customer_id) {
    auto conn = h.state().db.lock();
    auto tx = WriteTx::begin(*conn, test::TestTx::key());
    EXPECT_TRUE(tx.ok());
    auto b = services::customer_balance::refresh_customer_balance(*conn, customer_id, "2026-10-09T13:15:00+05:00");
    EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().text());
    EXPECT_TRUE(tx->commit().ok());
    return b.ok() ? *b : 0;
  }

  std::int64_t admin_ = 0;
  std::int64_t seq_ = 0;
};

}  // namespace qalix::test
