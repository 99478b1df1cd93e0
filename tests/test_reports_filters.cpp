// Under a filter, every figure of a report is of the rows the filter selects,
// or left empty, or the report refuses the filter. One shop holds every kind
// of row a filter meets: bills of three users, of named customers and of
// walk-ins, with and without staff, a staff member named twice on one bill,
// goods in a category, in a sub-category and in none, of each brand and
// supplier and of none, tyres, parts, a variant, a coupon, loyalty points
// earned and spent, memberships and their washes (one card bought the month
// before), labour (a mechanic the bill does not name, a line of no
// mechanic), a free service, a trade-in, returns, an exchange, expenses, other income, receipts,
// purchases with and without a supplier, a supplier payment, commissions and
// targets. Every report the catalogue lists is run under every filter field
// it takes, for each record the field can name: a figure that narrows adds
// up over the records (with the rows no record carries) to the figure
// without the filter; a figure that does not narrow is empty under every one
// of them. A field a report does not take is refused with a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "counter_fixture.h"
#include "services/reports/records.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;
using services::reports::ReportFilterField;

constexpr const char* kFrom = "2026-12-01";
constexpr const char* kTo = "2026-12-31";
// The id that stands, in the second half of a check, for the rows no record of the field carries.
constexpr std::int64_t kNobody = 99;

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ReportFilters : public CounterTest {
 protected:
  json ok(const char* name, const json& args) {
    auto r = h.call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r;
    return r.body;
  }
  static json filter(const char* from = kFrom, const char* to = kTo) { return {{"dateFrom", from}, {"dateTo", to}}; }
  // The month under `field` (a key such as "staffId") naming `who`, or under no filter.
  static json filter_of(const char* field, std::optional<std::int64_t> who) {
    json f = filter();
    if (who) f[field] = *who;
    return f;
  }
  static std::string name_of(ReportFilterField f) { return std::string(*wire::enum_to_text(f)); }
  static std::string key_of(ReportFilterField f) { return name_of(f) + "Id"; }
  Answer run(const std::string& id, const json& f) { return h.call("run_report", {{"id", id}, {"filter", f}}); }
  Answer summary(const json& f) { return h.call("report_summary", {{"filter", f}}); }
  std::int64_t sell(Draft d) {
    const json saved = ok("save_invoice", {{"draft", draft_json(d)}});
    return saved.contains("invoice") ? saved["invoice"]["id"].get<std::int64_t>() : 0;
  }
  std::int64_t first_item(std::int64_t invoice) {
    return scalar("SELECT MIN(id) FROM invoice_items WHERE invoice_id = " + std::to_string(invoice));
  }
  void money(const char* book, const std::string& category, std::int64_t amount, const std::string& date,
             json staff = nullptr) {
    const auto id = scalar("SELECT id FROM expense_categories WHERE name = '" + category + "'");
    ok("save_money", {{"kind", book}, {"id", nullptr}, {"reason", ""},
                      {"input", {{"businessDate", date}, {"categoryId", id}, {"amountPaisa", amount},
                                 {"paymentTypeId", nullptr}, {"reference", ""}, {"description", category},
                                 {"staffId", staff}, {"recurring", "none"}}}});
  }
  std::vector<std::string> export_lines(const std::string& id, const json& f, const Answer& shown) {
    std::vector<std::string> headers;
    for (const auto& c : shown.body["columns"]) headers.push_back(c["key"]);
    const fs::path file = h.root() / (id + ".csv");
    const json labels = {{"title", id}, {"subtitle", ""}, {"headers", headers}, {"total", "Total"}};
    auto e = h.call("export_report",
                    {{"id", id}, {"filter", f}, {"format", "csv"}, {"labels", labels}, {"path", file.string()}});
    EXPECT_TRUE(e.ok()) << e;
    std::vector<std::string> out;
    std::stringstream ss(file_text(file));
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
  }
};

// ---- the shop holding every kind of row

class EveryRowShop : public ReportFilters {
 protected:
  void SetUp() override {
    ReportFilters::SetUp();
    modules({"commission", "serials", "tyre_specs", "part_numbers", "wash_packages", "job_cards", "targets",
             "coupons", "loyalty", "exchanges", "variants", "vehicles", "services", "purchase_orders", "credit"});
    h.exec("UPDATE shop_settings SET loyalty_min_redeem_points = 1, loyalty_point_value_paisa = 100");
    for (int c = 7; c <= 10; ++c) customer(c);
    h.exec("UPDATE customers SET name = 'Customer ' || id, credit_limit_paisa = 100000000");
    // The manager and the till may sell, take back, buy in and book money as the owner does.
    h.exec("UPDATE user_permissions SET can_add_inventory = 1, can_edit_invoice = 1, can_see_expenses = 1, "
           "max_discount_kind = 'percent', max_discount_value = 10000 WHERE user_id IN (2, 3)");
    h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES "
           "(4, 'S4', 'Majid', 'mechanic', 'x', 'x'), (5, 'S5', 'Seller A', 'sales_person', 'x', 'x'), "
           "(6, 'S6', 'Seller B', 'sales_person', 'x', 'x')");
    h.exec("INSERT INTO sales_targets (uuid, staff_id, year, month, quarter, target_paisa, created_at, updated_at) "
           "VALUES ('T5', 5, 2026, 12, 4, 500000, 'x', 'x'), ('T6', 6, 2026, 12, 4, 700000, 'x', 'x')");
    category(10, std::nullopt);
    category(11, 10);
    category(12, std::nullopt);
    h.exec("UPDATE categories SET allow_purchase = 1 WHERE id = 12");
    h.exec("INSERT INTO brands (id, uuid, name, created_at, updated_at) VALUES (1, 'B1', 'Nova', 'x', 'x'), "
           "(2, 'B2', 'Orbit', 'x', 'x')");
    h.exec("INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at) VALUES "
           "(1, 'SU1', 'First traders', 'x', 'x'), (2, 'SU2', 'Second traders', 'x', 'x')");
    const std::string goods = ", category_id, brand_id, preferred_supplier_id";
    product(1, "stock", "pcs", 100'000, 64'000, goods + ", commission_kind, commission_value", ", 11, 1, 1, 'fixed', 1000");
    product(2, "stock", "pcs", 30'000, 10'000, goods, ", 10, 2, 2");
    product(3, "stock", "pcs", 255'000, 199'900, goods, ", 12, NULL, NULL");
    product(4, "stock", "pcs", 77'700, 40'000, goods, ", NULL, 1, 2");
    product(5, "stock", "pcs", 50'000, 20'000);
    // A tyre, a battery with its part number, and a model sold in black.
    product(60, "stock", "pcs", 1'500'000, 1'200'000, goods, ", 12, 2, 1");
    product(62, "stock", "pcs", 300'000, 210'000, goods, ", NULL, 1, NULL");
    h.exec("INSERT INTO tyre_specs (product_id, width, profile, rim) VALUES (60, 195, 65, 15)");
    h.exec("INSERT INTO part_numbers (product_id, kind, number, number_key, created_at) VALUES "
           "(62, 'part', 'BAT-55', 'BAT55', 'x')");
    product(51, "stock", "pcs", 200'000, 150'000, goods, ", 12, 2, 2");
    h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, "
           "option1_value, option2_value, created_at, updated_at) VALUES (52, 'V52', 51, 0, 210000, 150000, 'Black', "
           "'', 'x', 'x')");
    // A wash package using a supply, and a ten-wash card.
    product(20, "package", "", 150'000, 0, ", category_id", ", 12");
    product(21, "stock", "", 0, 12'000);
    h.exec("INSERT INTO package_supplies (product_id, supply_variant_id, qty_milli) VALUES (20, 21, 1000)");
    product(9, "membership", "", 1'000'000, 0, ", membership_kind, membership_washes", ", 'count', 10");
    for (int v : {1, 2, 3, 4, 5, 60, 62, 52, 21}) stock(v, 1'000'000);
    h.exec("INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
           "VALUES (1, 'CP1', 'TEN', 'TEN', 'percent', 1000, 'x', 'x')");
    h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, created_at, updated_at) "
           "VALUES (1, 'VH1', 8, 'LEB-77', 'LEB77', 'Honda', 'City', 'x', 'x')");
    h.exec("INSERT INTO free_services (uuid, name, sort_order, is_active, created_at, updated_at) VALUES "
           "('F1', 'Air check', 1, 1, 'x', 'x')");
    trade();
  }

  static Draft bill(std::initializer_list<Line> lines, std::optional<std::int64_t> customer_id,
                    std::optional<std::int64_t> sales_person = std::nullopt) {
    Draft d = draft_of(lines);
    d.customerId = customer_id;
    d.salesPersonId = sales_person;
    return d;
  }
  void as(std::int64_t user, const char* at) {
    set_shop_clock(at);
    sign_in(user);
  }

  static Line card() {
    Line l = product_line(9, 1000);
    l.kind = Kind::membership;
    return l;
  }
  static Line labour_line(const char* what, std::int64_t price, std::optional<std::int64_t> mechanic) {
    Line l;
    l.kind = Kind::service;
    l.description = what;
    l.qtyMilli = test::sent_as_is(1000);
    l.unitPricePaisa = test::sent_as_is(price);
    l.staffId = mechanic;
    return l;
  }
  // A car wash taken off the customer's ten-wash card.
  std::int64_t wash_off_card(std::int64_t customer_id) {
    Line wash = product_line(20, 1000);
    wash.kind = Kind::package;
    wash.vehicleType = "car";
    wash.membershipId = scalar("SELECT id FROM memberships WHERE customer_id = " + std::to_string(customer_id));
    return sell(bill({wash}, customer_id));
  }

  void trade() {
    // November: customer 10's ten-wash card, before the month the reports look at.
    as(2, "2026-11-20T09:00:00.000Z");
    sell(bill({card()}, 10));

    as(1, "2026-12-12T08:00:00.000Z");
    ok("set_labour_commission", {{"bp", 500}});
    // The 12th, the manager: customer 7's bill with Seller A and a coupon; a walk-in's bill; rent and scrap.
    as(2, "2026-12-12T09:00:00.000Z");
    Draft coupon = bill({product_line(1, 2000), product_line(3, 1000)}, 7, 5);
    coupon.couponCode = "TEN";
    bill_a_ = sell(coupon);
    bill_b_ = sell(bill({product_line(2, 3000), product_line(5, 1000)}, std::nullopt));
    money("expense", "Rent", 1'500'000, "2026-12-12");
    money("revenue", "Scrap sale", 300'000, "2026-12-12");
    // Customer 8's ten-wash card, half on account, and customer 7's.
    Draft on_account = bill({card()}, 8, 6);
    on_account.payInFull = false;
    on_account.payments = {services::invoice::PaymentLine{}};
    on_account.payments[0].paymentTypeId = type_id("cash");
    on_account.payments[0].amountPaisa = test::amount_of(500'000);
    sell(on_account);
    sell(bill({card()}, 7));

    // The 13th, the owner: Seller B named twice on customer 8's bill for the car (a tyre, a battery, the black
    // model, item 4, and item 3 taken back in trade); a wash off the card.
    as(1, "2026-12-13T09:00:00.000Z");
    Line trade_in = product_line(3, -1000);
    trade_in.kind = Kind::buyback;
    Draft car = bill({product_line(60, 1000), product_line(62, 1000), product_line(52, 1000), product_line(4, 1000),
                      trade_in},
                     8, 6);
    car.serviceMen = {6};
    car.vehicleId = 1;
    sell(car);
    wash_off_card(8);
    // Customer 10 draws two washes on last month's card.
    wash_off_card(10);
    wash_off_card(10);
    ok("receive_payment", {{"input", {{"customerId", 8}, {"amountPaisa", 200'000}, {"paymentTypeId", nullptr},
                                      {"reference", ""}, {"note", ""}}}});
    money("expense", "Salaries", 400'000, "2026-12-13", 5);
    // Part of customer 7's coupon bill back, to stock.
    ok("create_return", {{"input", {{"invoiceId", bill_a_},
                                    {"lines", {{{"invoiceItemId", first_item(bill_a_)}, {"qtyMilli", 1000},
                                                {"restock", true}}}},
                                    {"refundMethod", "cash"}, {"paymentTypeId", nullptr}, {"reason", "changed mind"}}}});
    // Stock bought from the first supplier and paid in part, and stock brought in from nobody.
    stock_in(1, 1, 5000, 60'000);
    ok("pay_supplier", {{"input", {{"supplierId", 1}, {"poId", nullptr},
                                   {"pay", {{"amountPaisa", 100'000}, {"paymentTypeId", nullptr}, {"reference", ""}}},
                                   {"note", ""}}}});
    stock_in(std::nullopt, 2, 2000, 9'000);

    // The 13th, the till: a walk-in's bill with Seller A, customer 7 spends points and earns some, labour on
    // its own bill, a free air check on its own. Customer 9 buys nothing all month.
    as(3, "2026-12-13T11:00:00.000Z");
    sell(bill({product_line(1, 1000), product_line(2, 1000)}, std::nullopt, 5));
    Draft points = bill({product_line(2, 4000), product_line(5, 1000)}, 7);
    points.loyaltyPointsRedeem = 5;
    sell(points);
    labour_bill_ = sell(bill({labour_line("Wheel alignment", 80'000, 6)}, 8, 6));
    // Majid's tuning on a bill Seller A sold, beside a wash of the engine by no one named.
    tuning_bill_ =
        sell(bill({labour_line("Tuning", 15'000, 4), labour_line("Engine wash", 5'000, std::nullopt)}, 7, 5));
    Line air;
    air.kind = Kind::free_service;
    air.freeServiceId = scalar("SELECT id FROM free_services WHERE name = 'Air check'");
    air.qtyMilli = test::sent_as_is(1000);
    free_bill_ = sell(bill({air}, std::nullopt));
    // The walk-in's first bill: item 2 back, not to stock.
    ok("create_return", {{"input", {{"invoiceId", bill_b_},
                                    {"lines", {{{"invoiceItemId", first_item(bill_b_)}, {"qtyMilli", 1000},
                                                {"restock", false}}}},
                                    {"refundMethod", "cash"}, {"paymentTypeId", nullptr}, {"reason", "broken"}}}});
    // The manager swaps customer 7's item 5 for item 4; the difference is paid.
    as(2, "2026-12-13T15:00:00.000Z");
    const auto swapped = sell(bill({product_line(5, 1000)}, 7, 6));
    ok("exchange", {{"input", {{"invoiceId", swapped},
                               {"lines", {{{"invoiceItemId", first_item(swapped)}, {"qtyMilli", 1000},
                                           {"restock", true}}}},
                               {"reason", "wrong one"}, {"draft", draft_json(bill({product_line(4, 1000)}, 7))},
                               {"settlement", "refunded"}}}});
    money("revenue", "Scrap sale", 50'000, "2026-12-13");
  }

  void stock_in(std::optional<std::int64_t> supplier, std::int64_t variant, std::int64_t qty, std::int64_t price) {
    const json line = {{"variantId", variant}, {"unitId", nullptr}, {"qtyMilli", qty}, {"pricePaisa", price},
                       {"retailPricePaisa", nullptr}, {"discountedPricePaisa", nullptr}, {"updatePrices", false},
                       {"batchNo", ""}, {"mfgDate", nullptr}, {"expiryDate", nullptr}};
    const json in = {{"supplierId", supplier ? json(*supplier) : json()}, {"warehouseId", nullptr},
                     {"supplierInvoiceNo", ""}, {"lines", {line}}, {"discountPaisa", 0}, {"otherChargesPaisa", 0},
                     {"notes", ""}, {"billImage", {{"kind", "keep"}}}};
    ok("stock_in", {{"input", in}, {"pay", {{"amountPaisa", 0}, {"paymentTypeId", nullptr}, {"reference", ""}}}});
  }

  // The records a field can name, each once: its records' ids (categories: the top ones, which hold their
  // sub-categories).
  std::vector<std::int64_t> records_of(ReportFilterField f) {
    const char* sql = "";
    switch (f) {
      case ReportFilterField::customer: sql = "SELECT id FROM customers ORDER BY id"; break;
      case ReportFilterField::user: sql = "SELECT id FROM users ORDER BY id"; break;
      case ReportFilterField::staff: sql = "SELECT id FROM staff ORDER BY id"; break;
      case ReportFilterField::category: sql = "SELECT id FROM categories WHERE parent_id IS NULL ORDER BY id"; break;
      case ReportFilterField::brand: sql = "SELECT id FROM brands ORDER BY id"; break;
      case ReportFilterField::supplier: sql = "SELECT id FROM suppliers ORDER BY id"; break;
    }
    std::vector<std::int64_t> out;
    auto db = h.state().db.lock();
    auto st = db.conn().prepare(sql).value();
    while (st.step().value()) out.push_back(st.int_at(0).value());
    return out;
  }

  // Gives the rows no record of the field carries to the record kNobody, so that a filter can name them: the
  // walk-ins' bills and returns, the bills without staff, the goods without a category, brand or preferred
  // supplier, and the stock bought from nobody. Lines without goods (labour, a free service) belong to no
  // category, brand or supplier and nothing can name them: their bills leave the shop instead.
  void give_the_rest_to_nobody(ReportFilterField f) {
    const std::string no = std::to_string(kNobody);
    switch (f) {
      case ReportFilterField::customer:
        h.exec("INSERT INTO customers (id, uuid, kind, name, created_at, updated_at) VALUES (" + no +
               ", 'U99', 'individual', 'Walk-ins', 'x', 'x')");
        h.exec("UPDATE invoices SET customer_id = " + no + " WHERE customer_id IS NULL");
        h.exec("UPDATE returns SET customer_id = " + no + " WHERE customer_id IS NULL");
        break;
      case ReportFilterField::user: break;  // every row has its user
      case ReportFilterField::staff:
        h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES (" + no +
               ", 'S99', 'Nobody', 'sales_person', 'x', 'x')");
        h.exec("INSERT INTO invoice_staff (invoice_id, staff_id, role) SELECT id, " + no +
               ", 'sales_person' FROM invoices WHERE id NOT IN (SELECT invoice_id FROM invoice_staff)");
        // Labour is its mechanic's: the lines of no mechanic are nobody's.
        h.exec("UPDATE invoice_items SET staff_id = " + no +
               " WHERE kind = 'service' AND product_id IS NULL AND staff_id IS NULL");
        break;
      case ReportFilterField::category:
        h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id IN (" + std::to_string(labour_bill_) + ", " +
               std::to_string(tuning_bill_) + ", " + std::to_string(free_bill_) + ")");
        h.exec("INSERT INTO categories (id, uuid, name, created_at, updated_at) VALUES (" + no +
               ", 'K99', 'None', 'x', 'x')");
        h.exec("UPDATE products SET category_id = " + no + " WHERE category_id IS NULL");
        break;
      case ReportFilterField::brand:
        h.exec("INSERT INTO brands (id, uuid, name, created_at, updated_at) VALUES (" + no + ", 'B99', 'None', 'x', 'x')");
        h.exec("UPDATE products SET brand_id = " + no + " WHERE brand_id IS NULL");
        break;
      case ReportFilterField::supplier:
        h.exec("INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at) VALUES (" + no +
               ", 'SU99', 'Nobody', 'x', 'x')");
        h.exec("UPDATE products SET preferred_supplier_id = " + no + " WHERE preferred_supplier_id IS NULL");
        h.exec("UPDATE purchase_orders SET supplier_id = " + no + " WHERE supplier_id IS NULL");
        break;
    }
  }

  std::int64_t bill_a_ = 0, bill_b_ = 0, labour_bill_ = 0, tuning_bill_ = 0, free_bill_ = 0;
};

// A column's figures in one answer: their sum, or none when a cell is left empty (the empty text).
struct ColumnFigure {
  std::int64_t sum = 0;
  bool empty = false;
};
ColumnFigure column_figure(const json& report, std::size_t k) {
  ColumnFigure out;
  for (const auto& row : report.at("rows")) {
    if (row.at(k).at("text") == "") {
      out.empty = true;
    } else if (row[k]["value"].is_number()) {
      out.sum += row[k]["value"].get<std::int64_t>();
    } else {
      ADD_FAILURE() << report["id"] << " " << report["columns"][k]["key"] << ": a cell without a figure " << row[k];
    }
  }
  return out;
}
bool listed_as_empty(const json& report, const std::string& key) {
  const auto& keys = report.at("leftEmpty");
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST_F(EveryRowShop, EveryFigureUnderAFilterAddsUpOverItsRecordsOrIsLeftEmpty) {
  sign_in(1);
  const json listed = ok("list_reports", json::object());
  // Every module a report needs is on, and the owner sees cost: the whole catalogue is tried.
  ASSERT_EQ(listed.size(), wire::enum_values<services::reports::ReportId>().size());
  // The filter's id fields are the fields a report can take, one for one.
  std::set<std::string> id_keys, field_keys;
  const json empty_filter = wire::to_json(services::reports::ReportFilter{});
  for (const auto& [key, v] : empty_filter.items())
    if (key != "dateFrom" && key != "dateTo") id_keys.insert(key);
  for (const auto f : wire::enum_values<ReportFilterField>()) field_keys.insert(key_of(f));
  ASSERT_EQ(id_keys, field_keys);

  // Per field: the reports taking it; the figures of the whole shop and of each record, then (once the
  // rest is given to nobody) the whole shop again and nobody's.
  std::set<std::string> taken_somewhere;
  std::size_t checked = 0;
  for (const auto f : wire::enum_values<ReportFilterField>()) {
    const std::string field = key_of(f);
    const bool person = f == ReportFilterField::customer || f == ReportFilterField::user || f == ReportFilterField::staff;
    std::vector<std::string> reports;
    for (const auto& info : listed) {
      const std::string id = info["id"];
      const auto& takes = info["filters"];
      if (std::find(takes.begin(), takes.end(), name_of(f)) != takes.end()) {
        reports.push_back(id);
        continue;
      }
      // A field the report does not take is refused with a key, and nothing is built.
      json one = filter();
      one[field] = 1;
      const auto r = run(id, one);
      EXPECT_FALSE(r.ok()) << id << " " << field;
      if (!r.ok()) {
        EXPECT_TRUE(r.message_key() == "errors.reportFilter" || r.message_key() == "errors.reportGoodsFilter")
            << id << " " << field << ": " << r.message_key();
      }
    }
    if (!reports.empty()) taken_somewhere.insert(field);
    if (person) reports.push_back("summary");
    const auto records = records_of(f);
    ASSERT_GE(records.size(), 2u) << field;
    auto answer = [&](const std::string& id, std::optional<std::int64_t> who) {
      json one = filter();
      if (who) one[field] = *who;
      auto r = id == "summary" ? summary(one) : run(id, one);
      EXPECT_TRUE(r.ok()) << id << " " << field << " " << (who ? *who : 0) << ": " << r;
      return r.body;
    };
    std::map<std::string, std::vector<json>> of_records;
    for (const auto& id : reports)
      for (const auto who : records) of_records[id].push_back(answer(id, who));
    give_the_rest_to_nobody(f);
    for (const auto& id : reports) {
      json whole = answer(id, std::nullopt), nobody = answer(id, kNobody);
      const std::string at = id + " by " + field;
      std::vector<json> parts = of_records[id];
      parts.push_back(nobody);
      if (id == "summary") {
        // Each figure of the summary: null under every record, or the records' figures add up to the whole.
        for (const auto& [key, value] : whole.items()) {
          ASSERT_TRUE(value.is_number()) << at << " " << key << ": the whole shop's figure is " << value;
          std::size_t nulls = 0;
          std::int64_t sum = 0;
          for (auto& p : parts) {
            if (p[key].is_null()) ++nulls;
            else sum += p[key].get<std::int64_t>();
          }
          if (nulls > 0) {
            EXPECT_EQ(nulls, parts.size()) << at << " " << key << ": empty for some records only";
          } else {
            EXPECT_EQ(sum, value.get<std::int64_t>()) << at << " " << key;
          }
          ++checked;
        }
        continue;
      }
      EXPECT_EQ(whole["leftEmpty"], json::array()) << at;
      for (std::size_t k = 1; k < whole["columns"].size(); ++k) {
        const std::string key = whole["columns"][k]["key"], kind = whole["columns"][k]["kind"];
        if (kind == "text" || kind == "date") continue;
        const bool left = listed_as_empty(parts[0], key);
        for (auto& p : parts) {
          EXPECT_EQ(listed_as_empty(p, key), left) << at << " " << key;
          // A column left empty has no figure in any row, nor in the totals.
          if (left) {
            for (const auto& row : p["rows"]) {
              EXPECT_EQ(row[k], json({{"text", ""}, {"value", nullptr}})) << at << " " << key;
            }
            EXPECT_EQ(p["totals"][k], json({{"text", nullptr}, {"value", nullptr}})) << at << " " << key;
          }
        }
        // A share (a margin, a target's percent) does not add up; it is checked against its row elsewhere.
        if (left || kind == "percent") continue;
        std::int64_t sum = 0;
        for (auto& p : parts) {
          const auto part = column_figure(p, k);
          EXPECT_FALSE(part.empty) << at << " " << key << ": an empty cell in a column not left empty";
          sum += part.sum;
        }
        const auto all = column_figure(whole, k);
        EXPECT_EQ(sum, all.sum) << at << " " << key;
        if (whole["columns"][k]["total"] == true) {
          EXPECT_EQ(whole["totals"][k]["value"], all.sum) << at << " " << key;
        }
        ++checked;
      }
    }
  }
  // Every field is taken by some report, and the table checked figures.
  EXPECT_EQ(taken_somewhere, field_keys);
  EXPECT_GT(checked, 300u);
}

// Figures once set against another set of rows, by hand: under a person's filter the shop's
// expenses, other income, net profit and net margin are left empty, and the day a person did nothing has no row;
// the memberships and the loyalty points held are their customer's; a sub-category's goods carry its own name.
TEST_F(EveryRowShop, FiguresOfNoBillAreLeftEmptyAndEachRowNamesItsOwnRecords) {
  sign_in(1);
  for (const char* field : {"customerId", "userId", "staffId"}) {
    json f = filter();
    f[field] = 9;  // no bill of customer 9 (nor of user or staff 9, who do not exist)
    const auto daily = run("daily", f);
    ASSERT_TRUE(daily.ok()) << daily;
    EXPECT_EQ(daily.body["rows"], json::array()) << field;
    EXPECT_EQ(daily.body["leftEmpty"], json({"expenses", "netProfit"})) << field;
    const auto pl = run("profit_loss", f);
    ASSERT_TRUE(pl.ok()) << pl;
    EXPECT_EQ(pl.body["leftEmpty"], json({"otherRevenue", "expenses", "netProfit", "margin"})) << field;
    ASSERT_EQ(pl.body["rows"].size(), 1u);
    const json empty = {{"text", ""}, {"value", nullptr}};
    EXPECT_EQ(pl.body["rows"][0],
              json({{{"text", "2026-12"}, {"value", nullptr}}, {{"text", nullptr}, {"value", 0}},
                    {{"text", nullptr}, {"value", 0}}, {{"text", nullptr}, {"value", 0}}, empty, empty, empty, empty}))
        << field;
    const auto s = summary(f).body;
    EXPECT_EQ(s["grossProfitPaisa"], 0) << field;
    EXPECT_TRUE(s["netProfitPaisa"].is_null()) << field;
    EXPECT_TRUE(s["expensesPaisa"].is_null()) << field;
  }
  // Without a filter nothing is left empty, and the day of scrap and rent alone still has its row.
  const auto daily = run("daily", filter());
  EXPECT_EQ(daily.body["leftEmpty"], json::array());
  EXPECT_EQ(daily.body["rows"].size(), 2u);

  // The plan's row under customer 8 is customer 8's card alone (customer 7 holds one too), and the user who sold
  // the cards holds no washes.
  json of_8 = filter();
  of_8["customerId"] = 8;
  const auto cards = run("memberships", of_8);
  ASSERT_EQ(cards.body["rows"].size(), 1u);
  EXPECT_EQ(cards.body["rows"][0][3]["value"], 1);  // one wash taken
  EXPECT_EQ(cards.body["rows"][0][4]["value"], 1);  // one card active
  EXPECT_EQ(cards.body["rows"][0][5]["value"], 9);  // nine washes left
  json by_manager = filter();
  by_manager["userId"] = 2;
  const auto sold = run("memberships", by_manager);
  ASSERT_EQ(sold.body["rows"].size(), 1u);
  EXPECT_EQ(sold.body["leftEmpty"], json({"washesUsed", "activeNow", "washesLeft"}));
  // The points a customer holds are the customer's, whoever made the bills.
  json by_till = filter();
  by_till["userId"] = 3;
  const auto points = run("loyalty", by_till);
  EXPECT_EQ(points.body["leftEmpty"], json({"pointsNow"}));

  // Category 11 sits under category 10: filtered to it, its goods show under its own name.
  json sub = filter();
  sub["categoryId"] = 11;
  for (const char* id : {"categories", "stock_value"}) {
    const auto r = run(id, sub);
    ASSERT_EQ(r.body["rows"].size(), 1u) << id;
    EXPECT_EQ(r.body["rows"][0][0]["text"], "Cat 11") << id;
  }
  json top = filter();
  top["categoryId"] = 10;
  EXPECT_EQ(run("categories", top).body["rows"][0][0]["text"], "Cat 10");
  // Unfiltered: Cat 10, Cat 12, the goods of no category with the labour, and the free services.
  EXPECT_EQ(run("categories", filter()).body["rows"].size(), 4u);
}

// The plan's figures under a customer are that customer's cards: customer 10 draws two washes this month on
// a card bought in November and has the plan's row (no card bought, two washes, one card, eight left) beside
// the customers who bought theirs this month; the rows add up to the whole shop's, and a customer holding no
// card has none.
TEST_F(EveryRowShop, MembershipsUnderACustomerAreThatCustomersCardsWheneverBought) {
  sign_in(1);
  struct Case {
    std::optional<std::int64_t> customer;
    std::size_t rows;
    std::int64_t qty, used, active, left;
  };
  const Case cases[] = {
      {std::nullopt, 1, 2000, 3, 3, 27},
      {7, 1, 1000, 0, 1, 10},
      {8, 1, 1000, 1, 1, 9},
      {10, 1, 0, 2, 1, 8},
      {9, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string at = "customer " + (c.customer ? std::to_string(*c.customer) : std::string("none"));
    const auto r = run("memberships", filter_of("customerId", c.customer));
    ASSERT_TRUE(r.ok()) << at << ": " << r;
    EXPECT_EQ(r.body["leftEmpty"], json::array()) << at;
    ASSERT_EQ(r.body["rows"].size(), c.rows) << at << ": " << r.body["rows"];
    if (c.rows == 0) continue;
    const json& row = r.body["rows"][0];
    EXPECT_EQ(row[0]["text"], "Item 9") << at;
    EXPECT_EQ(row[1]["value"], c.qty) << at;
    EXPECT_EQ(row[2]["value"], c.qty * 1'000'000 / 1000) << at;  // the cards at Rs 10,000 each
    EXPECT_EQ(row[3]["value"], c.used) << at;
    EXPECT_EQ(row[4]["value"], c.active) << at;
    EXPECT_EQ(row[5]["value"], c.left) << at;
  }
  // Sold by no one in the period, the plan has no row, whoever drew washes then: the 13th, the day customers 8
  // and 10 washed on their cards.
  for (const std::optional<std::int64_t> who : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{10}}) {
    json f = filter("2026-12-13", "2026-12-13");
    if (who) f["customerId"] = *who;
    EXPECT_EQ(run("memberships", f).body["rows"], json::array());
  }
}

// Labour is its mechanic's work: under a staff member the labour report and the summary's labour are the lines
// that member did, whoever sold the bill. Majid did Rs 150 of tuning on a bill Seller A sold, beside Rs 50 of
// labour by no one; Seller B did the Rs 800 alignment. (By the bill's staff, Seller A would show Rs 200 of
// labour and Majid none, with the summary's labour 0 beside his commission.)
TEST_F(EveryRowShop, LabourUnderAStaffMemberIsTheLinesThatMemberDid) {
  sign_in(1);
  struct Case {
    std::optional<std::int64_t> staff;
    json rows;  // mechanic, lines, labour
    std::int64_t summary_labour;
    std::optional<std::int64_t> commission;
  };
  const Case cases[] = {
      {std::nullopt, json::array({json::array({"Seller B", 1, 80'000}), json::array({"Majid", 1, 15'000}),
                                  json::array({"\u2014", 1, 5'000})}),
       100'000, std::nullopt},
      {4, json::array({json::array({"Majid", 1, 15'000})}), 15'000, 15'000 * 500 / 10000},
      {5, json::array(), 0, std::nullopt},
      {6, json::array({json::array({"Seller B", 1, 80'000})}), 80'000, std::nullopt},
  };
  for (const Case& c : cases) {
    const json f = filter_of("staffId", c.staff);
    const std::string at = "staff " + (c.staff ? std::to_string(*c.staff) : std::string("none"));
    const auto r = run("labour", f);
    ASSERT_TRUE(r.ok()) << at << ": " << r;
    json rows = json::array();
    for (const auto& row : r.body["rows"])
      rows.push_back(json::array({row[0]["text"], row[1]["value"], row[3]["value"]}));
    EXPECT_EQ(rows, c.rows) << at;
    const auto s = summary(f).body;
    EXPECT_EQ(s["labourPaisa"], c.summary_labour) << at;
    if (c.commission) {
      EXPECT_EQ(s["commissionPaisa"], *c.commission) << at;
    }
  }
}

// ---- two tills, one shop

class TwoTills : public ReportFilters {
 protected:
  void SetUp() override {
    ReportFilters::SetUp();
    product(1, "stock", "pcs", 20'000, 10'000);  // a soap of Rs 200 at a cost of Rs 100
    stock(1, 100'000);
    for (int c = 7; c <= 8; ++c) customer(c);
    for (const std::int64_t user : {2, 3}) {
      sign_in(user);
      Draft d = draft_of({product_line(1, 1000)});
      d.customerId = 7;
      ok("save_invoice", {{"draft", draft_json(d)}});
    }
    money("expense", "Rent", 15'000, "2026-12-13");
    money("revenue", "Scrap sale", 3'000, "2026-12-13");
  }
};

// Two tills each sell a Rs 200 soap at a cost of Rs 100; the shop pays Rs 150 of rent and takes Rs 30 of
// other income: Rs 80 net. A till shows its own Rs 100 of gross profit and no net profit (not −Rs 20); a
// customer who bought nothing shows no loss. The day-by-day report, the profit and loss, the summary and both
// files agree.
TEST_F(TwoTills, NetProfitIsTheWholeShopsOrLeftEmpty) {
  sign_in(1);
  const json day = filter("2026-12-13", "2026-12-13");
  const auto whole = summary(day).body;
  EXPECT_EQ(whole["grossProfitPaisa"], 20'000);
  EXPECT_EQ(whole["netProfitPaisa"], 8'000);
  const auto pl = run("profit_loss", day);
  EXPECT_EQ(pl.body["rows"][0][6]["value"], 8'000);
  EXPECT_EQ(pl.body["rows"][0][7]["value"], 8'000 * 10000 / 40'000);

  json till = day;
  till["userId"] = 3;
  const auto s = summary(till).body;
  EXPECT_EQ(s["grossProfitPaisa"], 10'000);
  EXPECT_TRUE(s["netProfitPaisa"].is_null());
  EXPECT_TRUE(s["expensesPaisa"].is_null());
  EXPECT_TRUE(s["otherRevenuePaisa"].is_null());
  const auto daily = run("daily", till);
  ASSERT_EQ(daily.body["rows"].size(), 1u);
  EXPECT_EQ(daily.body["rows"][0][7]["value"], 10'000);
  EXPECT_EQ(daily.body["rows"][0][9], json({{"text", ""}, {"value", nullptr}}));
  const auto till_pl = run("profit_loss", till);
  EXPECT_EQ(till_pl.body["rows"][0][3]["value"], 10'000);
  // Date, invoices, sales, returns, tax, revenue, cost, gross profit; then no expenses and no net profit.
  const auto daily_csv = export_lines("daily", till, daily);
  EXPECT_EQ(daily_csv.at(1), "13-12-2026,1,200,0,0,200,100,100,,");
  EXPECT_EQ(daily_csv.back(), "Total,1,200,0,0,200,100,100,,");
  // Month, revenue, cost, gross profit; then no other income, expenses, net profit or margin.
  const auto pl_csv = export_lines("profit_loss", till, till_pl);
  EXPECT_EQ(pl_csv.at(1), "2026-12,200,100,100,,,,");
  EXPECT_EQ(pl_csv.back(), "Total,200,100,100,,,,");

  json nobody = day;
  nobody["customerId"] = 8;
  EXPECT_EQ(run("daily", nobody).body["rows"], json::array());
  const auto none_pl = run("profit_loss", nobody).body["rows"][0];
  EXPECT_EQ(none_pl[3]["value"], 0);
  EXPECT_EQ(none_pl[6], json({{"text", ""}, {"value", nullptr}}));
  EXPECT_TRUE(summary(nobody).body["netProfitPaisa"].is_null());
}

}  // namespace
}  // namespace qalix::test
