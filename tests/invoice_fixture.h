// A shop for the bill computation: catalogue rows, customers, stock and
// settings written straight into a fresh database, and compute_invoice run
// under the database lock as the sales commands run it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "harness.h"
#include "services/invoice/compute.h"
#include "shop/shop_builder.h"

namespace qalix::test {

// Writes catalogue, customer and stock rows as raw SQL through the harness, then hands a
// hand-built draft to compute_invoice and reduces its result to one comparable string. The test
// picks the ids, and later calls refer back to them: a product's id names its variant in stock and
// draft lines, and a customer's id goes into openings and stored invoices. Each helper that
// touches the database takes the lock itself and gives it up on return.
class InvoiceShopTest : public HarnessTest {
 protected:
  using Draft = services::invoice::InvoiceDraft;
  using Line = services::invoice::DraftLine;
  using Kind = services::invoice::LineKind;

  // Handed to compute_invoice as its date. It is separate from the harness clock, so set_clock
  // does not move it.
  date::year_month_day today{date::year{2026}, date::month{12}, date::day{13}};

  // A derived fixture that overrides SetUp has to call this one, or its bills run on the settings
  // the migration left.
  void SetUp() override {
    // Plain figures: no rounding, no GST number needed, prices from the catalogue.
    h.exec("UPDATE shop_settings SET round_to_rupee = 0, sell_zero_stock = 0, itemized_discounts = 1");
  }

  // Switches all the names on within one set-up transaction. A failure marks the test failed but
  // lets it run on.
  void modules(std::initializer_list<const char*> names) {
    auto conn = h.state().db.lock();
    EXPECT_TRUE(in_setup_tx(*conn, [&](db::Connection& c) -> Status {
                  for (const char* m : names) QX_CHECK(switch_module(c, m, true));
                  return {};
                }).ok());
  }
  void module_off(const char* name) {
    auto conn = h.state().db.lock();
    EXPECT_TRUE(in_setup_tx(*conn, [&](db::Connection& c) { return switch_module(c, name, false); }).ok()) << name;
  }

  // A product with one default variant of the same id.
  void product(std::int64_t id, const std::string& kind, const std::string& unit, std::int64_t price,
               std::int64_t cost = 0, const std::string& extra_columns = "", const std::string& extra_values = "") {
    // An empty unit becomes NULL. So does a code missing from units, because the subselect then
    // finds no row.
    const std::string unit_sql = unit.empty() ? "NULL" : "(SELECT id FROM units WHERE code = '" + unit + "')";
    // The extra texts are spliced in as they stand, so each begins with a comma and both list the
    // same number of items, in the same order. Id 7 gives uuid 'P7', name 'Item 7' and code 'C7'.
    h.exec("INSERT INTO products (id, uuid, kind, name, code, unit_id" + extra_columns + ", created_at, updated_at) "
           "VALUES (" + std::to_string(id) + ", 'P" + std::to_string(id) + "', '" + kind + "', 'Item " +
           std::to_string(id) + "', 'C" + std::to_string(id) + "', " + unit_sql + extra_values +
           ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // Price and cost are in paisa: 15000 is Rs 150.00.
    h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, "
           "created_at, updated_at) VALUES (" + std::to_string(id) + ", 'V" + std::to_string(id) + "', " +
           std::to_string(id) + ", 1, " + std::to_string(price) + ", " + std::to_string(cost) +
           ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }
  // Quantities are thousandths of a unit, so 2500 is 2.5. The row goes to the default warehouse,
  // which invoice() uses too; product() itself inserts no stock.
  void stock(std::int64_t variant, std::int64_t qty_milli) {
    h.exec("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES (" +
           std::to_string(variant) + ", (SELECT id FROM warehouses WHERE is_default = 1), " +
           std::to_string(qty_milli) + ", '2026-01-01T00:00:00.000Z')");
  }
  void category(std::int64_t id, std::optional<std::int64_t> parent, std::int64_t points_per_100 = 1) {
    h.exec("INSERT INTO categories (id, uuid, parent_id, name, loyalty_points_per_100_rupees, created_at, updated_at) "
           "VALUES (" + std::to_string(id) + ", 'K" + std::to_string(id) + "', " +
           (parent ? std::to_string(*parent) : "NULL") + ", 'Cat " + std::to_string(id) + "', " +
           std::to_string(points_per_100) + ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }
  // No limit is stored as NULL, which stays distinct from a limit of 0.
  void customer(std::int64_t id, const std::string& kind = "individual", std::optional<std::int64_t> limit = {},
                const std::string& ntn = "") {
    h.exec("INSERT INTO customers (id, uuid, kind, name, ntn, credit_limit_paisa, created_at, updated_at) VALUES (" +
           std::to_string(id) + ", 'U" + std::to_string(id) + "', '" + kind + "', 'Customer', '" + ntn + "', " +
           (limit ? std::to_string(*limit) : "NULL") + ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }
  // An opening balance (+ owes the shop, − advance).
  void opening(std::int64_t customer_id, std::int64_t amount) {
    // The uuid joins customer and amount, so customer 4 with -5000 gets 'O4-5000' and a second
    // opening of another amount gets its own uuid.
    h.exec("INSERT INTO customer_opening_balances (uuid, customer_id, amount_paisa, as_of_date, created_at, "
           "updated_at) VALUES ('O" + std::to_string(customer_id) + std::to_string(amount) + "', " +
           std::to_string(customer_id) + ", " + std::to_string(amount) +
           ", '2026-01-01', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  }
  // A stored invoice row, as an edit finds it.
  void invoice(std::int64_t id, std::optional<std::int64_t> customer_id, std::int64_t credit = 0) {
    // Number and sequence both come from the id: 12 gives 'INV-12' and 12. Only the header row is
    // written, without lines.
    h.exec("INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, warehouse_id, credit_paisa, "
           "created_at, updated_at) VALUES (" + std::to_string(id) + ", 'I" + std::to_string(id) + "', 'INV-" +
           std::to_string(id) + "', " + std::to_string(id) + ", '2026-12-01', " +
           (customer_id ? std::to_string(*customer_id) : "NULL") +
           ", (SELECT id FROM warehouses WHERE is_default = 1), " + std::to_string(credit) +
           ", '2026-12-01T00:00:00.000Z', '2026-12-01T00:00:00.000Z')");
  }
  std::int64_t type_id(const std::string& code) {
    auto db = h.state().db.lock();
    // The code must exist in payment_types, since the value is taken without a check.
    return db.conn().query_int("SELECT id FROM payment_types WHERE code = ?1", code).value().value();
  }

  static Line product_line(std::int64_t variant, std::int64_t qty_milli) {
    Line l;
    l.kind = Kind::product;
    l.variantId = variant;
    l.qtyMilli = sent_as_is(qty_milli);
    return l;
  }
  // Goods bought back from the customer: `qty_milli` of `variant` taken in.
  static Line buyback(std::int64_t variant, std::int64_t qty_milli) {
    // Callers pass a positive quantity; 1000 is handed on as -1000, and the kind set by
    // product_line is then replaced.
    Line l = product_line(variant, -qty_milli);
    l.kind = Kind::buyback;
    return l;
  }
  // Drafts start as paid in full; a test of credit or part payment changes that on the returned
  // draft.
  static Draft draft_of(std::initializer_list<Line> lines) {
    Draft d;
    d.lines = lines;
    d.payInFull = true;
    return d;
  }

  // Role and user id go straight to the computation, so no sign-in is needed.
  Result<services::invoice::ComputedInvoice> compute(const Draft& d, bool saving = true, Role role = Role::admin,
                                            std::int64_t user_id = 1,
                                            std::optional<std::int64_t> editing_id = std::nullopt) {
    // One lock covers both loading the edited invoice and computing. An editing_id must name a
    // stored invoice.
    auto db = h.state().db.lock();
    std::optional<db::invoices::EditedInvoice> editing;
    if (editing_id) editing = db::invoices::load_edited_invoice(db.conn(), *editing_id).value();
    return services::invoice::compute_invoice(db.conn(), d, today, user_id, role, editing, saving);
  }
  // A switched-off module answers "module_off" whatever its detail says; other refusals answer
  // with their detail key.
  static std::string key_of(const Result<services::invoice::ComputedInvoice>& r) {
    if (r.ok()) return "ok";
    return r.error().kind() == ErrorKind::ModuleOff ? "module_off" : r.error().detail();
  }
};

}  // namespace qalix::test
