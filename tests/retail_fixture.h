// A signed-in admin on a fresh back end, with the shop's customers,
// vehicles and bills written straight into their tables: the invoice engine
// is not what these tests are about, so a bill here is only the rows the
// retail programmes and the due list read.
#pragma once

#include <string>

#include "test_tx.h"
#include "catalog_fixture.h"
#include "core/ulid.h"
#include "shop/shop_builder.h"

namespace qalix::test {

// Writes customers, vehicles, bills, bill lines and staff as SQL text through one insert helper,
// which gives back the new row's id for the next call to refer to: a customer's id goes into a
// vehicle or a bill, a bill's id into its lines. Products alone go through the shop builder's
// writer. Each helper that touches the database takes its lock for itself, and a failed write
// marks the test as failed without stopping it.
class RetailTest : public CatalogTest {
 protected:
  // Runs `work` inside a write transaction on the real connection and
  // commits when it succeeds; gives its result.
  template <class F>
  auto in_tx(F&& work) {
    // Declared before the transaction so that it is destroyed after it: the lock is still held
    // when the transaction ends. `work` should use the connection it is handed, since the helpers
    // below take this lock themselves.
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    EXPECT_TRUE(tx.ok());
    auto r = work(db.conn());
    // A failed result skips the commit and goes back to the caller without failing the test, so a
    // test can check for an expected refusal.
    if (r.ok()) {
      EXPECT_TRUE(tx->commit().ok());
    }
    return r;
  }

  std::int64_t insert(const std::string& sql) {
    auto db = h.state().db.lock();
    auto st = db->exec(sql);
    EXPECT_TRUE(st.ok()) << sql << ": " << (st.ok() ? "" : st.error().text());
    // The row id belongs to the connection's latest insert, so it is read before the lock is let
    // go.
    return db->last_insert_rowid();
  }

  // The text goes between the quotes unchanged, so it must not hold a single quote itself.
  static std::string q(const std::string& s) { return "'" + s + "'"; }
  // A missing value becomes a bare NULL, while an empty string that is present becomes '' and is
  // stored as empty text.
  static std::string opt(const std::optional<std::string>& s) { return s ? q(*s) : "NULL"; }
  static std::string opt(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "NULL"; }

  // `phone` is stored unchanged as the search key too, so give it in the form the key should have.
  std::int64_t add_customer(const std::string& name, const std::string& phone = "", const std::string& area = "",
                            const std::string& city = "", std::optional<std::string> last_visit = std::nullopt,
                            std::int64_t balance = 0) {
    return insert("INSERT INTO customers (uuid, name, phone, phone_key, area, city, last_visit_date, balance_paisa, "
                  "created_at, updated_at) VALUES (" +
                  q(new_ulid()) + ", " + q(name) + ", " + q(phone) + ", " + q(phone) + ", " + q(area) + ", " + q(city) +
                  ", " + opt(last_visit) + ", " + std::to_string(balance) + ", 'x', 'x')");
  }

  // `key` is not worked out from `reg_no`; the caller passes a matching pair, such as LEA-1234 and
  // LEA1234.
  std::int64_t add_vehicle(std::int64_t customer, const std::string& reg_no, const std::string& key,
                           std::optional<std::string> last_visit, std::optional<std::int64_t> daily_km = std::nullopt,
                           const std::string& type = "car", const std::string& make = "Toyota",
                           const std::string& model = "Corolla") {
    return insert("INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, vehicle_type, make, model, "
                  "last_visit_date, daily_km, created_at, updated_at) VALUES (" +
                  q(new_ulid()) + ", " + std::to_string(customer) + ", " + q(reg_no) + ", " + q(key) + ", " + q(type) +
                  ", " + q(make) + ", " + q(model) + ", " + opt(last_visit) + ", " + opt(daily_km) + ", 'x', 'x')");
  }

  // A bill row with the columns the retail programmes read.
  std::int64_t add_invoice(std::optional<std::int64_t> customer, const std::string& date, std::int64_t total = 10000,
                           std::optional<std::int64_t> vehicle = std::nullopt,
                           std::optional<std::int64_t> odometer = std::nullopt, std::int64_t credit = 0,
                           std::optional<std::string> promised = std::nullopt) {
    // One number serves as both the bill number and `seq`, so a bill added later has the higher
    // `seq` whatever its date.
    const auto n = ++invoices_;
    // Total and credit are stored as given and the customer's balance is not adjusted here; a test
    // that needs one passes it to add_customer. A bill dated 2026-01-05 is created at
    // 2026-01-05T10:00:00.000Z.
    return insert(
        "INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, vehicle_id, odometer_km, "
        "warehouse_id, total_paisa, credit_paisa, promissory_date, created_at, updated_at) VALUES (" +
        q(new_ulid()) + ", 'INV-" + std::to_string(n) + "', " + std::to_string(n) + ", " + q(date) + ", " +
        opt(customer) + ", " + opt(vehicle) + ", " + opt(odometer) +
        ", (SELECT id FROM warehouses WHERE is_default = 1), " + std::to_string(total) + ", " + std::to_string(credit) +
        ", " + opt(promised) + ", " + q(date + "T10:00:00.000Z") + ", 'x')");
  }

  std::int64_t add_item(std::int64_t invoice, std::optional<std::int64_t> product, const std::string& description,
                        std::optional<std::string> due_date = std::nullopt,
                        std::optional<std::int64_t> due_km = std::nullopt) {
    // The count runs on across bills: after two lines on one bill, the first line of the next bill
    // is number 3.
    const auto n = ++lines_;
    return insert("INSERT INTO invoice_items (uuid, invoice_id, line_no, product_id, description, qty_milli, "
                  "reminder_due_date, reminder_due_km) VALUES (" +
                  q(new_ulid()) + ", " + std::to_string(invoice) + ", " + std::to_string(n) + ", " + opt(product) +
                  ", " + q(description) + ", 1000, " + opt(due_date) + ", " + opt(due_km) + ")");
  }

  // A stock product of that name, made by the product writer; gives its id.
  std::int64_t add_plain_product(const std::string& name, std::int64_t warranty_months = 0) {
    auto db = h.state().db.lock();
    auto ids = in_setup_tx(db.conn(), [&](db::Connection& c) {
      auto d = stock_product(name);
      d.warrantyMonths = warranty_months;
      return test::add_product(c, d, admin_id);
    });
    EXPECT_TRUE(ids.ok()) << name << ": " << (ids.ok() ? "" : ids.error().text());
    // This is the product's id, as add_item takes it, or 0 when the writer failed.
    return ids.ok() ? ids->product_id : 0;
  }

  std::int64_t add_staff(const std::string& name, const std::string& role = "sales_person", bool active = true) {
    return insert("INSERT INTO staff (uuid, name, role, is_active, created_at, updated_at) VALUES (" + q(new_ulid()) +
                  ", " + q(name) + ", " + q(role) + ", " + (active ? "1" : "0") + ", 'x', 'x')");
  }

  // Reads the first row only, as an array with one element per column; a query without rows gives
  // an empty array. Nulls and integers keep their kind and anything else is read as text, so
  // SELECT 5, NULL, 'a' gives [5, null, "a"].
  json text_row(const std::string& sql) {
    auto db = h.state().db.lock();
    auto st = db->prepare(sql);
    EXPECT_TRUE(st.ok()) << sql;
    json out = json::array();
    if (!st.ok()) return out;
    auto has = st->step();
    if (!has.ok() || !*has) return out;
    for (int i = 0; i < st->column_count(); ++i) {
      if (st->is_null(i))
        out.push_back(nullptr);
      else if (st->type(i) == SQLITE_INTEGER)
        out.push_back(st->int_at(i).value());
      else
        out.push_back(std::string(*st->lenient_text_at(i)));
    }
    return out;
  }

  // Raised before use, so the first bill is INV-1. GoogleTest makes a new fixture object for each
  // test, which starts both counts again.
  std::int64_t invoices_ = 0;
  std::int64_t lines_ = 0;
};

}  // namespace qalix::test
