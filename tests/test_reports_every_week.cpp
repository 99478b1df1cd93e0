// Every report answers, whatever a week has stored. One shop holds each kind
// of row ordinary trade leaves: trade-ins (a phone sold with an old one
// bought back, its item alone in its own category, brand, supplier and
// variant; old tyres and an old battery bought back at the tyre counter; an
// old kettle bought back for more than the new one sold), a return, an
// exchange, a day holding only the return of last month's bill, a free line
// and a fully discounted one, and a sale at a loss. Every report the
// catalogue lists, its CSV and XLSX exports, the period summary, the
// dashboard and the analytics must answer for a day and for the month, and
// a margin is profit × 10000 ÷ sales, truncated toward zero, 0 for sales of
// 0, and none at all (an empty cell) for sales below zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "counter_fixture.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMonthFrom = "2026-12-01";
constexpr const char* kMonthTo = "2026-12-31";
// The 1st holds only the return of November's phone; the 13th the rest.
constexpr const char* kReturnDay = "2026-12-01";
constexpr const char* kTradeDay = "2026-12-13";

class EveryWeek : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    modules({"commission", "serials", "tyre_specs", "part_numbers", "wash_packages", "job_cards", "targets",
             "coupons", "loyalty", "exchanges", "variants", "vehicles", "batches_expiry", "services"});
    for (int c = 7; c <= 9; ++c) customer(c);
    h.exec("UPDATE customers SET name = 'Customer ' || id");
    catalogue();
    out_ = h.root() / "exports";
    fs::create_directories(out_);

    // November: a phone sold; returned on the 1st of December, before any sale.
    set_shop_clock("2026-11-20T09:00:00.000Z");
    sign_in(1);
    const auto november_phone = sell({product_line(50, 1000)}, 9);
    set_shop_clock("2026-12-01T09:00:00.000Z");
    sign_in(1);
    give_back(november_phone, 1000);

    set_shop_clock("2026-12-13T09:00:00.000Z");
    sign_in(1);
    // The phone shop's trade-in: a new phone for 45,000 with the customer's old one taken for 32,000.
    sell({product_line(50, 1000), buyback(52, 1000)}, 7);
    // The tyre counter: a new tyre on customer 8's Honda City, the old tyre and the old battery taken back.
    Draft tyres = draft_of({product_line(60, 1000), buyback(61, 1000), buyback(62, 1000)});
    tyres.customerId = 8;
    tyres.vehicleId = honda_;
    ok("save_invoice", {{"draft", draft_json(tyres)}});
    // The departmental store: a kettle for 2,500 and an oven for 5,000, an old kettle taken for 4,070.
    sell({product_line(30, 1000), product_line(32, 1000), buyback(31, 1000)});
    // A free air check, a gift given away in full, and an item sold below its cost.
    Line air;
    air.kind = Kind::free_service;
    air.freeServiceId = scalar("SELECT id FROM free_services WHERE name = 'Air check'");
    air.qtyMilli = sent_as_is(1000);
    Line gift = product_line(40, 1000);
    gift.discountedPricePaisa = test::amount_of(0);
    sell({air, gift, product_line(1, 1000)});
    // Three of item 2, one of them brought back.
    const auto three = sell({product_line(2, 3000)}, 8);
    give_back(three, 1000);
    // Item 2 swapped for item 5, the difference paid (collected, whatever the dialog offered).
    const auto swapped = sell({product_line(2, 1000)}, 7);
    Draft swap = draft_of({product_line(5, 1000)});
    swap.customerId = 7;
    ok("exchange", {{"input", {{"invoiceId", swapped},
                               {"lines", {{{"invoiceItemId", first_item(swapped)}, {"qtyMilli", 1000},
                                           {"restock", true}}}},
                               {"reason", "wrong one"}, {"draft", draft_json(swap)}, {"settlement", "refunded"}}}});
  }

  // The shop's goods; the items bought back sit in categories that allow it.
  void catalogue() {
    auto cat = [&](int id, const char* name, bool buys_back) {
      h.exec("INSERT INTO categories (id, uuid, name, allow_purchase, created_at, updated_at) VALUES (" +
             std::to_string(id) + ", 'K" + std::to_string(id) + "', '" + name + "', " + (buys_back ? "1" : "0") +
             ", '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    };
    cat(10, "General", false);
    cat(20, "Phones", false);
    cat(21, "Trade-ins", true);
    cat(22, "Tyres", true);
    cat(23, "Scrap", true);
    cat(30, "Kitchen", true);
    cat(31, "Appliances", false);
    cat(40, "Gifts", false);
    h.exec("INSERT INTO brands (id, uuid, name, created_at, updated_at) VALUES (1, 'B1', 'Nova', 'x', 'x'), "
           "(2, 'B2', 'Used', 'x', 'x')");
    h.exec("INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at) VALUES "
           "(1, 'SU1', 'Street buyers', 'x', 'x')");
    const std::string in = ", category_id";
    product(1, "stock", "pcs", 1000, 1001, in, ", 10");
    product(2, "stock", "pcs", 300, 100, in, ", 10");
    product(5, "stock", "pcs", 500, 200, in, ", 10");
    product(50, "stock", "pcs", 4'500'000, 3'800'000, in + ", brand_id", ", 20, 1");
    // The old phone: a model of its own, taken back in black with 64 GB.
    product(51, "stock", "pcs", 3'200'000, 0, in + ", brand_id, preferred_supplier_id", ", 21, 2, 1");
    h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, "
           "option1_value, option2_value, created_at, updated_at) VALUES (52, 'V52', 51, 0, 3200000, 0, 'Black', "
           "'64GB', 'x', 'x')");
    product(60, "stock", "pcs", 1'500'000, 1'200'000, in, ", 22");
    product(61, "stock", "pcs", 200'000, 0, in, ", 22");
    product(62, "stock", "pcs", 300'000, 0, in, ", 23");
    h.exec("INSERT INTO tyre_specs (product_id, width, profile, rim) VALUES (60, 195, 65, 15), (61, 175, 70, 13)");
    h.exec("INSERT INTO part_numbers (product_id, kind, number, number_key, created_at) VALUES "
           "(62, 'part', 'BAT-55', 'BAT55', 'x')");
    product(30, "stock", "pcs", 250'000, 180'000, in, ", 30");
    product(31, "stock", "pcs", 407'000, 0, in, ", 30");
    product(32, "stock", "pcs", 500'000, 350'000, in, ", 31");
    product(40, "stock", "pcs", 9'000, 5'000, in, ", 40");
    for (int v : {1, 2, 5, 50, 60, 30, 32, 40}) stock(v, 100'000);
    h.exec("INSERT INTO free_services (uuid, name, sort_order, is_active, created_at, updated_at) VALUES "
           "('F1', 'Air check', 1, 1, 'x', 'x')");
    h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, created_at, updated_at) "
           "VALUES (1, 'VH1', 8, 'LEB-77', 'LEB77', 'Honda', 'City', 'x', 'x')");
    honda_ = 1;
  }

  std::int64_t sell(std::initializer_list<Line> lines, std::optional<std::int64_t> customer_id = std::nullopt) {
    Draft d = draft_of(lines);
    d.customerId = customer_id;
    const json saved = ok("save_invoice", {{"draft", draft_json(d)}});
    return saved.contains("invoice") ? saved["invoice"]["id"].get<std::int64_t>() : 0;
  }
  std::int64_t first_item(std::int64_t invoice) {
    return scalar("SELECT MIN(id) FROM invoice_items WHERE invoice_id = " + std::to_string(invoice));
  }
  // Part of the bill's first line brought back in cash, to stock.
  void give_back(std::int64_t invoice, std::int64_t qty_milli) {
    ok("create_return", {{"input", {{"invoiceId", invoice},
                                    {"lines", {{{"invoiceItemId", first_item(invoice)}, {"qtyMilli", qty_milli},
                                                {"restock", true}}}},
                                    {"refundMethod", "cash"}, {"paymentTypeId", nullptr}, {"reason", "changed mind"}}}});
  }

  static json filter(const char* from, const char* to) { return {{"dateFrom", from}, {"dateTo", to}}; }
  // The two days and the month.
  static std::vector<json> periods() {
    return {filter(kReturnDay, kReturnDay), filter(kTradeDay, kTradeDay), filter(kMonthFrom, kMonthTo)};
  }
  Answer run(const std::string& id, const json& f) { return h.call("run_report", {{"id", id}, {"filter", f}}); }
  Answer export_to(const std::string& id, const json& f, const char* format, const fs::path& path,
                   const std::vector<std::string>& headers) {
    const json labels = {{"title", id}, {"subtitle", ""}, {"headers", headers}, {"total", "Total"}};
    return h.call("export_report",
                  {{"id", id}, {"filter", f}, {"format", format}, {"labels", labels}, {"path", path.string()}});
  }
  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::int64_t honda_ = 0;
  fs::path out_;
};

// Every report the catalogue lists, for each day and the month, answers
// with one cell per column, and so do its two exports.
TEST_F(EveryWeek, EveryListedReportAndItsExportsAnswerForEachDayAndTheMonth) {
  const json listed = ok("list_reports", json::object());
  // Every module a report needs is on: the whole catalogue is tried.
  ASSERT_EQ(listed.size(), wire::enum_values<services::reports::ReportId>().size());
  for (const auto& info : listed) {
    const std::string id = info["id"];
    for (const json& f : periods()) {
      const std::string at = id + " " + f["dateFrom"].get<std::string>() + ".." + f["dateTo"].get<std::string>();
      auto r = run(id, f);
      ASSERT_TRUE(r.ok()) << at << ": " << r;
      const auto width = r.body["columns"].size();
      EXPECT_EQ(r.body["totals"].size(), width) << at;
      for (const auto& row : r.body["rows"]) EXPECT_EQ(row.size(), width) << at;
      std::vector<std::string> headers;
      for (const auto& c : r.body["columns"]) headers.push_back(c["key"]);
      for (const char* format : {"csv", "xlsx"}) {
        const fs::path file = out_ / (id + "-" + f["dateTo"].get<std::string>() + "." + format);
        auto e = export_to(id, f, format, file, headers);
        ASSERT_TRUE(e.ok()) << at << " " << format << ": " << e;
        EXPECT_EQ(e.body, r.body["rows"].size()) << at << " " << format;
        EXPECT_TRUE(fs::exists(file)) << at << " " << format;
      }
    }
  }
  // The trade-in's own row in the month's CSV of items: bought back, worth
  // minus 32,000, the same cost, no profit, and no margin; the totals line
  // has none either.
  const std::string items = read_file(out_ / (std::string("products-") + kMonthTo + ".csv"));
  EXPECT_NE(items.find("\nItem 51 (C51),-1,-32000,-32000,0,\n"), std::string::npos) << items;
  const std::string totals = items.substr(items.rfind("\nTotal,") + 1);
  EXPECT_EQ(totals.substr(totals.size() - 2), ",\n") << totals;
  // In the XLSX the same row's margin column (F) holds no cell, while a
  // group with a positive base keeps its figure there.
  const fs::path xlsx = out_ / (std::string("products-") + kMonthTo + ".xlsx");
  const fs::path sheet = out_ / "products-sheet.xml";
  ASSERT_EQ(std::system(("unzip -p '" + xlsx.string() + "' xl/worksheets/sheet1.xml > '" + sheet.string() + "'").c_str()),
            0);
  const std::string xml = read_file(sheet);
  // The sheet is written a row at a time, its texts inline: a group's row is the one naming it.
  const auto row_of = [&](const std::string& name) {
    const auto at = xml.find("<t>" + name + "</t>");
    EXPECT_NE(at, std::string::npos) << name << ": " << xml;
    if (at == std::string::npos) return std::string();
    const auto open = xml.rfind("<row ", at);
    return xml.substr(open, xml.find("</row>", at) - open);
  };
  const std::string old_phone = row_of("Item 51 (C51)"), loss = row_of("Item 1 (C1)");
  EXPECT_NE(old_phone.find("<c r=\"E"), std::string::npos) << old_phone;
  EXPECT_EQ(old_phone.find("<c r=\"F"), std::string::npos) << old_phone;
  EXPECT_NE(loss.find("<c r=\"F"), std::string::npos) << loss;
}

// A group whose sales fall to zero or below answers: a margin of 0 for sales
// of 0, no margin at all (an empty cell) for sales below zero.
TEST_F(EveryWeek, GroupsWhoseSalesAreZeroOrBelowKeepTheMarginRule) {
  constexpr std::optional<std::int64_t> kNoMargin = std::nullopt;
  struct Case {
    const char* report;
    const char* group;
    std::int64_t sales, cost, profit;
    std::optional<std::int64_t> margin;
  };
  // margin = profit × 10000 ÷ sales, truncated toward zero; 0 when sales are 0; none when they are below zero.
  const Case cases[] = {
      // The old phone alone: −32,000 of sales at the same cost, the price paid taken back out: no profit, and
      // no share of sales to show.
      {"categories", "Trade-ins", -3'200'000, -3'200'000, 0, kNoMargin},
      {"products", "Item 51 (C51)", -3'200'000, -3'200'000, 0, kNoMargin},
      {"brands", "Used", -3'200'000, -3'200'000, 0, kNoMargin},
      {"supplier_sales", "Street buyers", -3'200'000, -3'200'000, 0, kNoMargin},
      {"variants", "Item 51 (Black / 64GB)", -3'200'000, -3'200'000, 0, kNoMargin},
      // The old tyre's size and the old battery's car.
      {"tyre_sizes", "175/70R13", -200'000, -200'000, 0, kNoMargin},
      {"parts_by_vehicle", "Honda City", -300'000, -300'000, 0, kNoMargin},
      // The kettles: 250,000 − 407,000 = −157,000 at a cost of 180,000 − 407,000: a profit of 70,000 and no
      // margin (by the bare quotient it would read −44.58%, a gain shown as a loss).
      {"categories", "Kitchen", -157'000, -227'000, 70'000, kNoMargin},
      // Sales of zero: the margin is 0 whatever the cost.
      {"categories", "Gifts", 0, 5'000, -5'000, 0},
      {"categories", "Free services", 0, 0, 0, 0},
      // A sale at a loss: 1000 at a cost of 1001; −1 × 10000 ÷ 1000 = −10.
      {"products", "Item 1 (C1)", 1'000, 1'001, -1, -10},
      // The new tyre's size beside the old one: 1,500,000 at 1,200,000, a margin of 20%.
      {"tyre_sizes", "195/65R15", 1'500'000, 1'200'000, 300'000, 2000},
  };
  const json no_margin = {{"text", ""}, {"value", nullptr}};
  for (const json& f : {filter(kTradeDay, kTradeDay), filter(kMonthFrom, kMonthTo)})
    for (const auto& c : cases) {
      const std::string at = std::string(c.report) + " " + c.group + " to " + f["dateTo"].get<std::string>();
      auto r = run(c.report, f);
      ASSERT_TRUE(r.ok()) << at << ": " << r;
      const json* row = nullptr;
      for (const auto& candidate : r.body["rows"])
        if (candidate[0]["text"] == c.group) row = &candidate;
      ASSERT_NE(row, nullptr) << at << ": " << r.body["rows"];
      EXPECT_EQ((*row)[2]["value"], c.sales) << at;
      EXPECT_EQ((*row)[3]["value"], c.cost) << at;
      EXPECT_EQ((*row)[4]["value"], c.profit) << at;
      const json margin = c.margin ? json{{"text", nullptr}, {"value", *c.margin}} : no_margin;
      EXPECT_EQ((*row)[5], margin) << at;
      // The totals row has no margin whatever its rows hold.
      EXPECT_EQ(r.body["totals"][5], json({{"text", nullptr}, {"value", nullptr}})) << at;
    }
}

// The period summary, the dashboard and the analytics answer for both days
// and the month.
TEST_F(EveryWeek, SummaryDashboardAndAnalyticsAnswerForTheDaysAndTheMonth) {
  for (const json& f : periods()) {
    const std::string at = f["dateFrom"].get<std::string>() + ".." + f["dateTo"].get<std::string>();
    auto s = h.call("report_summary", {{"filter", f}});
    ASSERT_TRUE(s.ok()) << at << ": " << s;
    auto a = h.call("analytics", {{"filter", f}});
    ASSERT_TRUE(a.ok()) << at << ": " << a;
    EXPECT_EQ(a.body["salesPaisa"], s.body["salesPaisa"]) << at;
    EXPECT_EQ(a.body["brands"]["id"], "brands") << at;
  }
  // The 1st holds no sale, only November's phone come back: an average of 0, the phone's margin lost.
  set_shop_clock("2026-12-01T18:00:00.000Z");
  sign_in(1);
  auto first = h.call("dashboard", json::object());
  ASSERT_TRUE(first.ok()) << first;
  EXPECT_EQ(first.body["stats"]["invoices"], 0);
  EXPECT_EQ(first.body["stats"]["averagePaisa"], 0);
  EXPECT_EQ(first.body["stats"]["returnsPaisa"], 4'500'000);
  EXPECT_EQ(first.body["stats"]["grossProfitPaisa"], -4'500'000 + 3'800'000);
  set_shop_clock("2026-12-13T18:00:00.000Z");
  sign_in(1);
  auto trade = h.call("dashboard", json::object());
  ASSERT_TRUE(trade.ok()) << trade;
  const auto today = h.call("report_summary", {{"filter", filter(kTradeDay, kTradeDay)}}).body;
  EXPECT_EQ(trade.body["stats"]["salesPaisa"], today["salesPaisa"]);
  EXPECT_EQ(trade.body["stats"]["averagePaisa"],
            today["salesPaisa"].get<std::int64_t>() / today["invoices"].get<std::int64_t>());
}

// Profit and loss: a month whose returns exceed its sales has a revenue below
// zero and no margin; a month of positive revenue keeps net profit × 10000 ÷
// revenue, truncated toward zero, and a month without revenue 0.
TEST_F(EveryWeek, ProfitAndLossOfAMonthWhoseReturnsExceedItsSalesHasNoMargin) {
  enum class Base { below_zero, zero, positive };
  struct Case {
    const char* from;
    const char* to;
    Base base;
  };
  const Case cases[] = {
      {kMonthFrom, kMonthTo, Base::below_zero},
      {kReturnDay, kReturnDay, Base::below_zero},  // only November's phone come back
      {"2026-10-01", "2026-10-31", Base::zero},     // nothing sold
      {kTradeDay, kTradeDay, Base::positive},
      {"2026-11-01", "2026-11-30", Base::positive},  // the phone sold
  };
  for (const Case& c : cases) {
    const json f = filter(c.from, c.to);
    auto pl = run("profit_loss", f);
    ASSERT_TRUE(pl.ok()) << c.from << ": " << pl;
    ASSERT_EQ(pl.body["rows"].size(), 1u) << c.from;
    const json& row = pl.body["rows"][0];
    const auto s = h.call("report_summary", {{"filter", f}}).body;
    const std::int64_t revenue = s["revenuePaisa"], net = s["netProfitPaisa"];
    EXPECT_EQ(row[1]["value"], revenue) << c.from;
    EXPECT_EQ(row[6]["value"], net) << c.from;
    switch (c.base) {
      case Base::below_zero:
        ASSERT_LT(revenue, 0) << c.from;  // the returns outweigh the sales
        EXPECT_EQ(row[7], json({{"text", ""}, {"value", nullptr}})) << c.from;
        break;
      case Base::zero:
        ASSERT_EQ(revenue, 0) << c.from;
        EXPECT_EQ(row[7]["value"], 0) << c.from;
        break;
      case Base::positive:
        ASSERT_GT(revenue, 0) << c.from;
        ASSERT_NE(net, 0) << c.from;
        EXPECT_EQ(row[7]["value"], net * 10000 / revenue) << c.from;  // C++ divides toward zero
        break;
    }
    EXPECT_EQ(pl.body["totals"][7], json({{"text", nullptr}, {"value", nullptr}})) << c.from;
  }
  // The 1st by hand: the phone's 45,000 back, its cost of 38,000 back to stock: a net of −7,000 on a revenue
  // of −45,000, which by the bare quotient would read a margin of +15.55%.
  const json first = run("profit_loss", filter(kReturnDay, kReturnDay)).body["rows"][0];
  EXPECT_EQ(first[1]["value"], -4'500'000);
  EXPECT_EQ(first[6]["value"], -700'000);
  EXPECT_TRUE(first[7]["value"].is_null());
  // November by hand: the phone sold for 45,000 (no tax) at a cost of 38,000: 7,000 of 45,000 is 15.55%.
  const json november = run("profit_loss", filter("2026-11-01", "2026-11-30")).body["rows"][0];
  EXPECT_EQ(november[1]["value"], 4'500'000);
  EXPECT_EQ(november[7]["value"], 1555);
}

}  // namespace
}  // namespace qalix::test
