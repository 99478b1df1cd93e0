// Goods bought back from a customer and sold again make the shop's real
// profit in every figure that shows cost or profit. A phone bought in at
// Rs 400 is sold for Rs 450 with the customer's old phone taken in at Rs 280,
// and the old phone is sold again for Rs 390: the shop made Rs 160, not
// −Rs 120. The buy-back lowers the bill's sales by its price and its cost by
// the same, so it makes no profit of its own; the resale, costed at the price
// paid, makes the rest. The same holds for plain goods bought back by weight
// (2.5 kg of old brass at Rs 333.33 a kg, a half paisa rounded away from zero
// on the line and on its cost alike). The figures are found, not listed:
// every report the catalogue offers with a cost or profit column, every cost
// and profit of the period summary, Home's gross profit for the day, and the
// analytics' months and brands.
#include <gtest/gtest.h>

#include <set>

#include "counter_fixture.h"

namespace qalix::test {
namespace {

class BuyBackProfit : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    modules({"variants"});
    customer(7);
    h.exec("INSERT INTO categories (id, uuid, name, allow_purchase, created_at, updated_at) VALUES "
           "(20, 'K20', 'New goods', 0, 'x', 'x'), (21, 'K21', 'Bought back', 1, 'x', 'x')");
    h.exec("INSERT INTO brands (id, uuid, name, created_at, updated_at) VALUES (1, 'B1', 'Nova', 'x', 'x')");
    h.exec("INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at) VALUES "
           "(1, 'SU1', 'Street buyers', 'x', 'x')");
    // Each item is sold as a variant of its own (the sizes and colours report shows no default variant).
    item(50, "pcs", 45'000, 40'000, ", 20, 1, NULL");  // the new phone
    item(60, "pcs", 28'000, 0, ", 21, 1, 1");          // the customer's old phone, bought in at Rs 280
    item(70, "kg", 150'000, 100'000, ", 20, NULL, NULL");  // new brass ware, by the kg
    item(80, "kg", 33'333, 0, ", 21, NULL, 1");           // old brass, bought in at Rs 333.33 a kg
    for (int v : {51, 71}) stock(v, 10'000);
  }

  // Product `id` with its default variant and a variant `id + 1` in black, the one sold.
  void item(std::int64_t id, const char* unit, std::int64_t price, std::int64_t cost, const std::string& values) {
    product(id, "stock", unit, price, cost, ", category_id, brand_id, preferred_supplier_id", values);
    const auto v = std::to_string(id + 1);
    h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, "
           "option1_value, option2_value, created_at, updated_at) VALUES (" + v + ", 'V" + v + "', " +
           std::to_string(id) + ", 0, " + std::to_string(price) + ", " + std::to_string(cost) +
           ", 'Black', '', 'x', 'x')");
  }

  void sell_on(const std::string& day, std::initializer_list<Line> lines) {
    set_shop_clock((day + "T10:00:00.000Z").c_str());
    sign_in(1);
    Draft d = draft_of(lines);
    d.customerId = 7;
    ok("save_invoice", {{"draft", draft_json(d)}});
  }
  static json filter(const std::string& from, const std::string& to) { return {{"dateFrom", from}, {"dateTo", to}}; }
};

TEST_F(BuyBackProfit, EveryCostAndProfitFigureGivesTheShopsRealProfit) {
  struct Period {
    std::string from, to;
    std::int64_t sales, cost, profit;
  };
  struct Case {
    const char* name;
    std::int64_t sold, sold_qty, bought, bought_qty, resale_price;
    // The day of the buy-back, the day of the resale, the month.
    Period trade_day, resale_day, whole;
    const char* bought_group;
    std::int64_t paid;  // the buy-back's line: minus its price
  };
  const Case cases[] = {
      // A kg of brass ware for 150,000 at 100,000 with 2.5 kg of old brass taken in at 33,333 a kg: −83,332.5,
      // −83,333 on the line and in its cost; the brass sold again at 40,000 a kg, 100,000 at a cost of 83,333:
      // 66,667 in all.
      {"plain goods bought back by weight and sold again", 71, 1000, 81, 2500, 40'000,
       {"2026-11-12", "2026-11-12", 66'667, 16'667, 50'000},
       {"2026-11-13", "2026-11-13", 100'000, 83'333, 16'667},
       {"2026-11-01", "2026-11-30", 166'667, 100'000, 66'667},
       "Item 80 (C80)", -83'333},
      // 45,000 − 28,000 of sales at a cost of 40,000 − 28,000; then 39,000 at 28,000: 16,000 in all.
      {"a phone traded in and sold again", 51, 1000, 61, 1000, 39'000,
       {"2026-12-12", "2026-12-12", 17'000, 12'000, 5'000},
       {"2026-12-13", "2026-12-13", 39'000, 28'000, 11'000},
       {"2026-12-01", "2026-12-31", 56'000, 40'000, 16'000},
       "Item 60 (C60)", -28'000},
  };
  for (const Case& c : cases) {
    sell_on(c.trade_day.from, {product_line(c.sold, c.sold_qty), buyback(c.bought, c.bought_qty)});
    h.exec("UPDATE product_variants SET retail_price_paisa = " + std::to_string(c.resale_price) +
           " WHERE id = " + std::to_string(c.bought));
    sell_on(c.resale_day.from, {product_line(c.bought, c.bought_qty)});
  }
  set_shop_clock("2026-12-20T10:00:00.000Z");
  sign_in(1);
  const json listed = ok("list_reports", json::object());

  for (const Case& c : cases) {
    for (const Period& p : {c.trade_day, c.resale_day, c.whole}) {
      const std::string at = std::string(c.name) + " " + p.from + ".." + p.to;
      const json f = filter(p.from, p.to);
      // Each report with a cost or profit column: its total is the hand figure (the shop has no expenses,
      // so net profit is gross profit).
      std::set<std::string> costed;
      for (const auto& info : listed) {
        const std::string id = info["id"];
        const auto r = h.call("run_report", {{"id", id}, {"filter", f}});
        ASSERT_TRUE(r.ok()) << at << " " << id << ": " << r;
        const auto& columns = r.body["columns"];
        for (std::size_t k = 0; k < columns.size(); ++k) {
          const std::string key = columns[k]["key"];
          std::optional<std::int64_t> hand;
          if (key == "cost") hand = p.cost;
          if (key == "profit" || key == "grossProfit" || key == "netProfit") hand = p.profit;
          if (!hand) continue;
          costed.insert(id);
          EXPECT_EQ(r.body["totals"][k]["value"], *hand) << at << " " << id << " " << key;
        }
      }
      // The reports of cost: by day, by month, and the goods by each of their groupings.
      EXPECT_EQ(costed, std::set<std::string>({"daily", "profit_loss", "categories", "products", "brands",
                                               "supplier_sales", "variants"}))
          << at;

      // The period summary: the bill's sales as they were, every cost and profit figure by hand.
      const auto s = ok("report_summary", {{"filter", f}});
      EXPECT_EQ(s["salesPaisa"], p.sales) << at;
      EXPECT_EQ(s["revenuePaisa"], p.sales) << at;
      std::size_t figures = 0;
      for (const auto& [key, value] : s.items()) {
        if (key == "cogsPaisa") {
          EXPECT_EQ(value, p.cost) << at;
        } else if (key.size() > 11 && key.substr(key.size() - 11) == "ProfitPaisa") {
          EXPECT_EQ(value, p.profit) << at << " " << key;
        } else {
          continue;
        }
        ++figures;
      }
      EXPECT_EQ(figures, 3u) << at;  // the cost of goods, gross and net profit

      // The analytics: each month's gross profit and the brands' profit.
      const auto a = ok("analytics", {{"filter", f}});
      ASSERT_EQ(a["months"].size(), 1u) << at;
      EXPECT_EQ(a["months"][0]["grossProfitPaisa"], p.profit) << at;
      std::int64_t brands_profit = 0;
      for (const auto& row : a["brands"]["rows"]) brands_profit += row[4]["value"].get<std::int64_t>();
      EXPECT_EQ(a["brands"]["columns"][4]["key"], "profit") << at;
      EXPECT_EQ(brands_profit, p.profit) << at;

      // Home, on a day: the day's gross profit.
      if (p.from == p.to) {
        set_shop_clock((p.from + "T18:00:00.000Z").c_str());
        sign_in(1);
        const auto home = ok("dashboard", json::object());
        EXPECT_EQ(home["stats"]["salesPaisa"], p.sales) << at;
        EXPECT_EQ(home["stats"]["grossProfitPaisa"], p.profit) << at;
        set_shop_clock("2026-12-20T10:00:00.000Z");
        sign_in(1);
      }
    }

    // The goods bought back, on their own day: their sales, the same cost, no profit, and no margin of sales
    // below zero.
    const auto products = ok("run_report", {{"id", "products"}, {"filter", filter(c.trade_day.from, c.trade_day.to)}});
    const json* row = nullptr;
    for (const auto& r : products["rows"])
      if (r[0]["text"] == c.bought_group) row = &r;
    ASSERT_NE(row, nullptr) << c.name << ": " << products["rows"];
    EXPECT_EQ((*row)[2]["value"], c.paid) << c.name;
    EXPECT_EQ((*row)[3]["value"], c.paid) << c.name;
    EXPECT_EQ((*row)[4]["value"], 0) << c.name;
    EXPECT_EQ((*row)[5], json({{"text", ""}, {"value", nullptr}})) << c.name;
  }
}

}  // namespace
}  // namespace qalix::test
