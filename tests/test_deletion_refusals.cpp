// Every deletion, void and cancel a screen asks a reason for, asked first
// what it would be refused with (deletion_refusal; a purchase's view for its
// own deletion): in every state of the table the read answers exactly what
// the write then answers, as the admin and, where the admin's answer is a
// refusal, as a manager and a cashier too (a refusal of the role first), and
// neither the read nor a refused write changes a row. The deletions are found
// in the command list: one the table leaves out fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/registry/command.h"
#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

constexpr const char* kClosedDay = "2026-10-01";
constexpr const char* kMayGo = "may go";

// One record in one state: the write that takes it away, and what the read
// and the write must answer (a message key, or "may go").
struct Case {
  std::string what;
  std::string command;
  json args;  // the write's arguments, a reason among them
  // The deletion_refusal read; none: the refusal the purchase's view carries.
  std::optional<std::string> deletion;
  std::int64_t id = 0;
  std::string expected;
};

class DeletionRefusals : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    for (const char* m : {"vehicles", "coupons", "job_cards"}) set_module(m, true);
    manager = add_user("manager", Role::manager, db::users::default_permissions(Role::manager).canAddInventory);
    cashier = add_user("cashier", Role::cashier, db::users::default_permissions(Role::cashier).canAddInventory);
    h.exec(std::string("INSERT INTO day_closes (uuid, business_date, expected_cash_paisa, counted_cash_paisa, "
                       "difference_paisa, summary_json, closed_at) VALUES ('closed-day', '") +
           kClosedDay + "', 0, 0, 0, '{}', '2026-10-01T20:00:00.000Z')");
    sup = supplier("Lucky Traders");
    oil = add_product({.name = "Engine Oil", .code = "EO-1"});
    ASSERT_TRUE(stock_in(input(sup, json::array({line(oil, 100000, 500)}))).ok());
  }

  // What a call answered: "may go" for the read's null and the write's
  // success, else the refusal's message key (a validation) or its code.
  static std::string said(const Answer& a) {
    if (a.ok()) return a.body.is_string() ? a.body.get<std::string>() : kMayGo;
    return a.code() == "validation" ? a.message_key() : a.code();
  }

  // What the screen is told before it asks the reason.
  std::string asked(const Case& c) {
    if (c.deletion) return said(h.call("deletion_refusal", {{"deletion", *c.deletion}, {"id", c.id}}));
    const Answer view = h.call("get_purchase_order", {{"id", c.id}});
    if (!view.ok()) return said(view);
    // A deleted purchase's view says so and offers nothing to delete.
    if (!view.body["deletedAt"].is_null()) return "not_found";
    const json& refusal = view.body["deleteEffect"]["refusal"];
    return refusal.is_null() ? kMayGo : refusal.get<std::string>();
  }

  // Every row of every table.
  std::string snapshot() { return h.all_rows(); }

  // The read, then the write, as the admin; where the admin's answer is a
  // refusal, as the manager and the cashier first. Gives the admin's answer.
  std::string ask_then_write(const Case& c) {
    sign_in(admin_id);
    const std::string before = snapshot();
    const std::string admin_read = asked(c);
    EXPECT_EQ(snapshot(), before) << "the read wrote";
    if (admin_read != kMayGo) {
      for (std::int64_t user : {cashier, manager, admin_id}) {
        SCOPED_TRACE(user == cashier ? "cashier" : user == manager ? "manager" : "admin");
        sign_in(user);
        EXPECT_EQ(asked(c), said(h.call(c.command, c.args))) << "the read and the write disagree";
        EXPECT_EQ(snapshot(), before) << "a refused write changed rows";
      }
      sign_in(admin_id);
      return admin_read;
    }
    EXPECT_EQ(said(h.call(c.command, c.args)), kMayGo) << "the read let go what the write refused";
    return admin_read;
  }

  std::int64_t customer(const std::string& name) {
    return ok("save_customer", {{"id", nullptr},
                                               {"input",
                                                {{"kind", "individual"}, {"name", name}, {"companyName", ""},
                                                 {"phone", ""}, {"phone2", ""}, {"email", ""}, {"address", ""},
                                                 {"area", ""}, {"city", ""}, {"cnic", ""}, {"ntn", ""},
                                                 {"gstNumber", ""}, {"discountKind", "none"},
                                                 {"maxDiscountValue", 0}, {"notes", ""}, {"isActive", true}}}})["id"]
        .get<std::int64_t>();
  }

  // A cash sale of one oil, walk-in; gives the invoice id.
  std::int64_t sale() {
    json draft = json::parse(R"({"layout": "retail", "walkinName": "", "walkinPhone": "", "gstInvoice": false,
      "gstInvoiceNo": "", "invoiceDiscountKind": "none", "invoiceDiscountValue": 0, "serviceChargesPaisa": 0,
      "shippingPaisa": 0, "payments": [], "payInFull": true, "collectPreviousPaisa": 0, "serviceMen": [],
      "additionalText": "", "notes": ""})");
    draft["lines"] = json::array({{{"kind", "product"}, {"variantId", oil}, {"qtyMilli", 1000},
                                   {"unitPricePaisa", 1000}, {"lineDiscountPaisa", 0}}});
    return ok("save_invoice", {{"draft", draft}})["invoice"]["id"].get<std::int64_t>();
  }
  // A credit note against the invoice, as stored rows.
  std::int64_t credit_note(std::int64_t invoice, const std::string& no) {
    h.exec("INSERT INTO returns (uuid, return_no, seq, invoice_id, business_date, refund_method, created_at, "
           "updated_at) VALUES ('" + no + "', '" + no + "', (SELECT COALESCE(MAX(seq), 0) + 1 FROM returns), " +
           std::to_string(invoice) + ", '2026-10-09', 'exchange', 'x', 'x')");
    return scalar("SELECT id FROM returns WHERE uuid = '" + no + "'");
  }
  std::int64_t last_id(const std::string& table) { return scalar("SELECT MAX(id) FROM " + table); }
  void on_closed_day(const std::string& table, const std::string& column, std::int64_t id) {
    h.exec("UPDATE " + table + " SET " + column + " = '" + kClosedDay + "' WHERE id = " + std::to_string(id));
  }

  static json with_reason(json args) {
    args["reason"] = "entered by mistake";
    return args;
  }
  static Case deleting(std::string what, std::string command, std::optional<std::string> deletion, std::int64_t id,
                       std::string expected, json args = json::object()) {
    args["id"] = id;
    return Case{std::move(what), std::move(command), with_reason(std::move(args)), std::move(deletion), id,
                std::move(expected)};
  }

  std::int64_t manager = 0;
  std::int64_t cashier = 0;
  std::int64_t sup = 0;
  std::int64_t oil = 0;
};

// The shop's records, one in each state a deletion meets, and the table.
TEST_F(DeletionRefusals, EveryDeletionIsToldWhatItsWriteWouldAnswer) {
  std::vector<Case> cases;
  const std::string at = "'2026-10-09T08:00:00.000Z', '2026-10-09T08:00:00.000Z'";

  // Categories: one holding a product, one holding a sub-category, one empty.
  for (const char* c : {"Oils", "Filters", "Spares", "Air filters"})
    h.exec(std::string("INSERT INTO categories (uuid, name, created_at, updated_at) VALUES ('") + c + "', '" + c +
           "', " + at + ")");
  const auto category = [&](const char* name) { return scalar(std::string("SELECT id FROM categories WHERE uuid = '") + name + "'"); };
  h.exec("UPDATE categories SET parent_id = " + std::to_string(category("Filters")) + " WHERE uuid = 'Air filters'");
  h.exec("UPDATE products SET category_id = " + std::to_string(category("Oils")) + " WHERE id = " +
         std::to_string(product_of(oil)));
  cases.push_back(deleting("a category with a product", "delete_category", "category", category("Oils"),
                           "errors.categoryNotEmpty"));
  cases.push_back(deleting("a category with a sub-category", "delete_category", "category", category("Filters"),
                           "errors.categoryNotEmpty"));
  cases.push_back(deleting("an empty category", "delete_category", "category", category("Spares"), kMayGo));

  // Brands: one a product carries, one none does.
  h.exec("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('shell', 'Shell', " + at + "), "
         "('zic', 'ZIC', " + at + ")");
  h.exec("UPDATE products SET brand_id = (SELECT id FROM brands WHERE uuid = 'shell') WHERE id = " +
         std::to_string(product_of(oil)));
  cases.push_back(deleting("a brand a product carries", "delete_brand", "brand",
                           scalar("SELECT id FROM brands WHERE uuid = 'shell'"), "errors.brandNotEmpty"));
  cases.push_back(deleting("a brand nothing carries", "delete_brand", "brand",
                           scalar("SELECT id FROM brands WHERE uuid = 'zic'"), kMayGo));

  // A shop-wide conversion and a product: nothing the rows could refuse.
  h.exec("INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, "
         "updated_at) VALUES ('box-pcs', NULL, " + std::to_string(unit("box")) + ", " + std::to_string(unit("pcs")) +
         ", 12000, " + at + ")");
  cases.push_back(deleting("a conversion", "delete_unit_conversion", "unit_conversion", last_id("unit_conversions"),
                           kMayGo));
  const auto filter = add_product({.name = "Oil Filter", .code = "OF-1"});
  cases.push_back(deleting("a product", "delete_product", "product", product_of(filter), kMayGo));

  // Customers: one who owes, one holding an advance, one clear; a vehicle.
  const auto owes = customer("Owes");
  ok("add_opening_balance", {{"input", {{"customerId", owes}, {"amountPaisa", 1480000}, {"asOfDate", "2026-10-01"},
                                        {"note", ""}}}});
  const auto advance = customer("Advance");
  ok("receive_payment", {{"input", {{"customerId", advance}, {"amountPaisa", 5000}, {"paymentTypeId", nullptr},
                                    {"reference", ""}, {"note", ""}}}});
  const auto clear = customer("Clear");
  cases.push_back(deleting("a customer who owes", "delete_customer", "customer", owes, "errors.customerHasBalance"));
  cases.push_back(deleting("a customer with an advance", "delete_customer", "customer", advance,
                           "errors.customerHasBalance"));
  cases.push_back(deleting("a customer who owes nothing", "delete_customer", "customer", clear, kMayGo));
  h.exec("INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) VALUES ('LEA-1', " +
         std::to_string(clear) + ", 'LEA-1', 'LEA1', " + at + ")");
  const auto car = last_id("vehicles");
  cases.push_back(deleting("a vehicle", "delete_vehicle", "vehicle", car, kMayGo));

  // Suppliers: one owed for the oil bought, one clear.
  cases.push_back(deleting("a supplier the shop owes", "delete_supplier", "supplier", sup,
                           "errors.supplierHasBalance"));
  cases.push_back(deleting("a supplier owed nothing", "delete_supplier", "supplier", supplier("Clear Traders"),
                           kMayGo));

  // Invoices: on a closed day, with a credit note, the new bill of an
  // exchange, one that sold a membership used since, and a plain one.
  const auto closed_bill = sale();
  on_closed_day("invoices", "business_date", closed_bill);
  const auto returned = sale();
  credit_note(returned, "CN-1");
  const auto exchanged_from = sale();
  const auto exchange_bill = sale();
  h.exec("INSERT INTO exchanges (uuid, original_invoice_id, return_id, new_invoice_id, settlement, business_date, "
         "created_at, updated_at) VALUES ('EX-1', " + std::to_string(exchanged_from) + ", " +
         std::to_string(credit_note(exchanged_from, "CN-2")) + ", " + std::to_string(exchange_bill) +
         ", 'none', '2026-10-09', " + at + ")");
  const auto membership_bill = sale();
  h.exec("INSERT INTO memberships (uuid, customer_id, plan_product_id, kind, washes_total, starts_on, invoice_id, "
         "created_at, updated_at) VALUES ('M-1', " + std::to_string(clear) + ", " + std::to_string(product_of(oil)) +
         ", 'count', 5, '2026-10-09', " + std::to_string(membership_bill) + ", " + at + ")");
  h.exec("INSERT INTO membership_usage (membership_id, invoice_id, used_on) VALUES (" +
         std::to_string(last_id("memberships")) + ", NULL, '2026-10-09')");
  cases.push_back(deleting("a bill of a closed day", "delete_invoice", "invoice", closed_bill, "errors.dayClosed"));
  cases.push_back(deleting("a bill with a credit note", "delete_invoice", "invoice", returned,
                           "errors.invoiceHasReturns"));
  cases.push_back(deleting("the new bill of an exchange", "delete_invoice", "invoice", exchange_bill,
                           "errors.exchangeLocked"));
  cases.push_back(deleting("a bill whose membership was used", "delete_invoice", "invoice", membership_bill,
                           "errors.membershipUsed"));
  cases.push_back(deleting("a bill", "delete_invoice", "invoice", sale(), kMayGo));

  // A customer's statement: payments of a closed day, one taken with a bill,
  // an opening of a closed day (openings may go there), and a payment.
  const auto account = customer("Account");
  const json pay_in = {{"customerId", account}, {"amountPaisa", 20000}, {"paymentTypeId", nullptr},
                       {"reference", ""}, {"note", ""}};
  ok("receive_payment", {{"input", pay_in}});
  const auto closed_receipt = last_id("customer_payments");
  on_closed_day("customer_payments", "business_date", closed_receipt);
  ok("refund_advance", {{"input", {{"customerId", account}, {"amountPaisa", 1000}, {"paymentTypeId", nullptr},
                                   {"reference", ""}, {"note", ""}}}});
  const auto closed_refund = last_id("customer_payments");
  on_closed_day("customer_payments", "business_date", closed_refund);
  ok("adjust_balance", {{"input", {{"customerId", account}, {"amountPaisa", 500}, {"reason", "rounding"}}}});
  const auto closed_adjustment = last_id("customer_payments");
  on_closed_day("customer_payments", "business_date", closed_adjustment);
  ok("receive_payment", {{"input", pay_in}});
  const auto with_bill = last_id("customer_payments");
  h.exec("UPDATE customer_payments SET invoice_id = " + std::to_string(sale()) + " WHERE id = " +
         std::to_string(with_bill));
  ok("add_opening_balance", {{"input", {{"customerId", account}, {"amountPaisa", 3000}, {"asOfDate", kClosedDay},
                                        {"note", ""}}}});
  const auto opening = last_id("customer_opening_balances");
  ok("receive_payment", {{"input", pay_in}});
  const auto receipt = last_id("customer_payments");
  const auto entry = [](const char* kind) { return json{{"kind", kind}}; };
  cases.push_back(deleting("a receipt of a closed day", "delete_account_entry", "customer_receipt", closed_receipt,
                           "errors.dayClosed", entry("receipt")));
  cases.push_back(deleting("a refund of a closed day", "delete_account_entry", "customer_refund", closed_refund,
                           "errors.dayClosed", entry("refund")));
  cases.push_back(deleting("an adjustment of a closed day", "delete_account_entry", "customer_adjustment",
                           closed_adjustment, "errors.dayClosed", entry("adjustment")));
  cases.push_back(deleting("money taken with a bill", "delete_account_entry", "customer_receipt", with_bill,
                           "errors.paymentWithInvoice", entry("receipt")));
  cases.push_back(deleting("an opening of a closed day", "delete_account_entry", "opening_balance", opening, kMayGo,
                           entry("opening")));
  cases.push_back(deleting("a receipt", "delete_account_entry", "customer_receipt", receipt, kMayGo,
                           entry("receipt")));

  // A coupon.
  h.exec("INSERT INTO coupons (uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
         "VALUES ('EID', 'EID', 'EID', 'amount', 500, " + at + ")");
  cases.push_back(deleting("a coupon", "delete_coupon", "coupon", last_id("coupons"), kMayGo));

  // Purchase orders: a received one cannot be cancelled, an open one can;
  // a purchase received on a closed day stays, another goes.
  const auto received = stock_in(input(sup, json::array({line(oil, 1000, 500)}))).body["id"].get<std::int64_t>();
  on_closed_day("purchase_orders", "received_date", received);
  const auto open_order = save(input(sup, json::array({line(oil, 1000, 500)}))).body["id"].get<std::int64_t>();
  cases.push_back(deleting("a received order", "cancel_purchase_order", "purchase_order", received,
                           "errors.poLocked"));
  cases.push_back(deleting("an open order", "cancel_purchase_order", "purchase_order", open_order, kMayGo));
  cases.push_back(deleting("a purchase received on a closed day", "delete_purchase", std::nullopt, received,
                           "errors.dayClosed"));
  const auto bought = stock_in(input(sup, json::array({line(oil, 1000, 500)}))).body["id"].get<std::int64_t>();
  cases.push_back(deleting("a purchase", "delete_purchase", std::nullopt, bought, kMayGo));

  // Supplier payments: one of a closed day, one of today.
  const json pay_sup = {{"supplierId", sup}, {"poId", nullptr}, {"pay", pay(1000)}, {"note", ""}};
  ok("pay_supplier", {{"input", pay_sup}});
  const auto closed_payment = last_id("supplier_payments");
  on_closed_day("supplier_payments", "business_date", closed_payment);
  ok("pay_supplier", {{"input", pay_sup}});
  cases.push_back(deleting("a supplier payment of a closed day", "delete_supplier_payment", "supplier_payment",
                           closed_payment, "errors.dayClosed"));
  cases.push_back(deleting("a supplier payment", "delete_supplier_payment", "supplier_payment",
                           last_id("supplier_payments"), kMayGo));

  // The cash book and the money books: entries of a closed day and of today.
  for (const char* day : {kClosedDay, "2026-10-09"})
    h.exec(std::string("INSERT INTO cash_book (uuid, business_date, kind, amount_paisa, created_at, updated_at) "
                       "VALUES ('cash-") + day + "', '" + day + "', 'other_in', 1000, " + at + ")");
  cases.push_back(deleting("cash of a closed day", "void_cash_entry", "cash_entry",
                           scalar(std::string("SELECT id FROM cash_book WHERE business_date = '") + kClosedDay + "'"),
                           "errors.dayClosed"));
  cases.push_back(deleting("cash of today", "void_cash_entry", "cash_entry", last_id("cash_book"), kMayGo));
  h.exec("INSERT INTO expense_categories (uuid, kind, name, created_at, updated_at) VALUES ('rent', 'expense', "
         "'Rent', " + at + "), ('scrap', 'income', 'Scrap', " + at + ")");
  for (const auto& [table, kind, cat] : {std::tuple{"expenses", "expense", "rent"}, std::tuple{"revenues", "revenue", "scrap"}}) {
    for (const char* day : {kClosedDay, "2026-10-09"})
      h.exec(std::string("INSERT INTO ") + table + " (uuid, business_date, category_id, amount_paisa, "
             "payment_type_id, created_at, updated_at) VALUES ('" + kind + day + "', '" + day +
             "', (SELECT id FROM expense_categories WHERE uuid = '" + cat + "'), 1000, " +
             std::to_string(payment_type("cash")) + ", " + at + ")");
    const auto closed = scalar(std::string("SELECT id FROM ") + table + " WHERE business_date = '" + kClosedDay + "'");
    cases.push_back(deleting(std::string(kind) + " of a closed day", "delete_money", kind, closed, "errors.dayClosed",
                             json{{"kind", kind}}));
    cases.push_back(deleting(std::string(kind) + " of today", "delete_money", kind, last_id(table), kMayGo,
                             json{{"kind", kind}}));
  }

  // Job cards: one billed, one open.
  const std::string owner = std::to_string(clear) + ", " + std::to_string(car);
  h.exec("INSERT INTO job_cards (uuid, job_no, customer_id, vehicle_id, business_date, status, invoice_id, created_at, "
         "updated_at) VALUES ('J-1', 'J-1', " + owner + ", '2026-10-09', 'delivered', " + std::to_string(sale()) +
         ", " + at + "), ('J-2', 'J-2', " + owner + ", '2026-10-09', 'open', NULL, " + at + ")");
  cases.push_back(deleting("a billed job", "cancel_job_card", "job_card",
                           scalar("SELECT id FROM job_cards WHERE uuid = 'J-1'"), "errors.jobCardClosed"));
  cases.push_back(deleting("an open job", "cancel_job_card", "job_card",
                           scalar("SELECT id FROM job_cards WHERE uuid = 'J-2'"), kMayGo));

  std::set<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    covered.insert(c.command);
    EXPECT_EQ(ask_then_write(c), c.expected);
    // Once the write has gone through (or been refused), the two agree again:
    // what was deleted is not found by either, what stays is refused alike.
    SCOPED_TRACE("asked again");
    ask_then_write(c);
  }

  // Every deletion of the command list is in the table.
  for (const auto& entry : commands::registry::command_list()) {
    const std::string_view name = entry.name;
    if (name.starts_with("delete_") || name.starts_with("void_") || name.starts_with("cancel_") ||
        name.starts_with("remove_")) {
      EXPECT_TRUE(covered.contains(std::string(name))) << name << " is not asked before its reason";
    }
  }
}

}  // namespace
}  // namespace qalix::test
