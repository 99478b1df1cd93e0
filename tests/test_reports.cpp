// The report engine through the router: the catalogue and who sees what, the
// frame (cost hiding, totals), the period summary against the bills, the
// exports (CSV, XLSX read back by LibreOffice), the dashboard and the
// analytics, and the refusals of bad requests, which write no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "counter_fixture.h"
#include "services/reports/export.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;
using services::reports::Cell;
using services::reports::ColKind;

// Reads in binary mode, so a byte order mark and line ends reach the comparison unchanged. A
// missing file gives an empty string, the same as an empty file, so a test that must tell the two
// apart asks fs::exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits at the newline and drops it. A final newline adds no empty last entry, so the counts
// below are counts of written lines, and an empty text gives an empty vector. A carriage return
// would stay at the end of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

// Checks the cell formatter by itself, with no database and no router. A Cell holds an optional
// text and an optional whole number, and the column kind decides the scale: hundredths for money,
// thousandths for quantities, hundredths of a percent for percentages.
TEST(ReportExportCells, NumbersDatesAndTextsAsTheFileShowsThem) {
  struct Case {
    Cell cell;
    ColKind kind;
    const char* format;
    const char* text;
  };
  // Money and quantities lose trailing zeros (12300 gives 123, 1500 gives 1.5), while a percentage
  // keeps two decimals (-250 gives -2.50%). A cell with neither text nor number comes out empty,
  // not as 0. The guarding apostrophe belongs to text columns: the money value -5 also starts with
  // a minus sign and stays bare as -0.05.
  const Case cases[] = {
      {{std::nullopt, -5}, ColKind::money, "DD-MM-YYYY", "-0.05"},
      {{std::nullopt, 12300}, ColKind::money, "DD-MM-YYYY", "123"},
      {{std::nullopt, 1500}, ColKind::qty, "DD-MM-YYYY", "1.5"},
      {{std::nullopt, 1234}, ColKind::percent, "DD-MM-YYYY", "12.34%"},
      {{std::nullopt, 5}, ColKind::percent, "DD-MM-YYYY", "0.05%"},
      {{std::nullopt, -250}, ColKind::percent, "DD-MM-YYYY", "-2.50%"},
      {{std::nullopt, -7}, ColKind::int_, "DD-MM-YYYY", "-7"},
      {{"2024-12-31", std::nullopt}, ColKind::date, "DD/MM/YYYY", "31/12/2024"},
      {{"2024-12-31", std::nullopt}, ColKind::date, "MM/DD/YYYY", "12/31/2024"},
      {{"", std::nullopt}, ColKind::money, "DD-MM-YYYY", ""},
      {{std::nullopt, std::nullopt}, ColKind::text, "DD-MM-YYYY", ""},
      {{"Ali, Sons", std::nullopt}, ColKind::text, "DD-MM-YYYY", "Ali, Sons"},
      // A text a spreadsheet would run as a formula is written as text.
      {{"=HYPERLINK(\"x\")", std::nullopt}, ColKind::text, "DD-MM-YYYY", "'=HYPERLINK(\"x\")"},
      {{"+92300", std::nullopt}, ColKind::text, "DD-MM-YYYY", "'+92300"},
      {{"-1", std::nullopt}, ColKind::text, "DD-MM-YYYY", "'-1"},
      {{"@SUM", std::nullopt}, ColKind::text, "DD-MM-YYYY", "'@SUM"},
      {{"\tx", std::nullopt}, ColKind::text, "DD-MM-YYYY", "'\tx"},
      {{"\rx", std::nullopt}, ColKind::text, "DD-MM-YYYY", "'\rx"},
  };
  // The expected text is also the failure message, since it tells most rows of the table apart.
  for (const auto& c : cases)
    EXPECT_EQ(services::reports::export_cell_text(c.cell, c.kind, c.format), c.text) << c.text;
}

// The shared shop for the tests below. SetUp lays down two products, their categories and three
// customers. The helpers then write through the router's commands where they can, with plain SQL
// for rows that are easier to insert, and the reports are read back through the router as the
// signed-in user. Amounts are whole paisa and quantities are thousandths of a unit, so
// product_line(1, 1000) is one piece of item 1.
class Reports : public CounterTest {
 protected:
  // The base SetUp comes first, because the rows below go into the shop it prepares. Category 11
  // is a child of 10, and both exist before the products that name them. Item 1 sells at 1000 and
  // costs 1001, a deliberate loss of 1; item 2 sells at 300 and costs 100. Many expected figures
  // below follow from these four prices, so changing one here changes them too.
  void SetUp() override {
    CounterTest::SetUp();
    category(10, std::nullopt);
    category(11, 10);
    product(1, "stock", "pcs", 1000, 1001, ", category_id", ", 11");
    product(2, "stock", "pcs", 300, 100, ", category_id", ", 10");
    stock(1, 100000);
    stock(2, 100000);
    customer(7);
    customer(8);
    customer(9);
    // Gives the customers names that follow from their ids, so a test can expect "Customer 7"
    // without looking it up.
    h.exec("UPDATE customers SET name = 'Customer ' || id");
    // The folder must exist before a test exports: a path in a missing folder is refused, as the
    // bad-request test shows.
    out_ = h.root() / "exports";
    fs::create_directories(out_);
  }

  // Saves a bill through save_invoice and returns its id. Without a customer id the bill is a
  // walk-in's. A refused save marks the test as failed but does not stop it, and the id returned
  // is then 0, which later queries by id would carry on with.
  std::int64_t sell(std::initializer_list<Line> lines, std::optional<std::int64_t> customer_id = std::nullopt) {
    Draft d = draft_of(lines);
    d.customerId = customer_id;
    auto r = h.call("save_invoice", {{"draft", draft_json(d)}});
    EXPECT_TRUE(r.ok()) << r;
    return r.ok() ? r.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  // The default period is the whole of December 2026, which holds the 13th, the day the test
  // shop's clock shows. Both dates are required by the command; the optional filter fields are
  // added to the returned object by the tests that need them.
  static json filter(const char* from = "2026-12-01", const char* to = "2026-12-31") {
    return {{"dateFrom", from}, {"dateTo", to}};
  }
  // Reads one text straight from the database, past the router. A null comes back as the word
  // NULL, so it cannot be taken for an empty string. The database handle is a local, so its lock
  // ends with the call and the next command can take it.
  std::string text(const std::string& sql) {
    auto db = h.state().db.lock();
    return db.conn().query_text(sql).value().value_or("NULL");
  }
  // For steps that are expected to succeed. A refusal fails the test with the command's name and
  // answer, yet the body is still returned and the test runs on.
  json ok(const char* name, const json& args) {
    auto r = h.call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r;
    return r.body;
  }
  // An entry of the expense or other-income book, paid in cash, on `date`.
  void money(const char* book, const std::string& category, std::int64_t amount, const std::string& date) {
    // Looks the category up by name, so the category must already stand in the book; the id is not
    // fixed in the tests.
    const auto id = scalar("SELECT id FROM expense_categories WHERE name = '" + category + "'");
    // The null paymentTypeId is what makes this a cash entry, and so part of the drawer figures in
    // the cash report. The date is the caller's and may differ from the shop's today, which the
    // money test uses to date an entry one day back.
    ok("save_money", {{"kind", book}, {"id", nullptr}, {"reason", ""},
                      {"input", {{"businessDate", date}, {"categoryId", id}, {"amountPaisa", amount},
                                 {"paymentTypeId", nullptr}, {"reference", ""}, {"description", category},
                                 {"staffId", nullptr}, {"recurring", "none"}}}});
  }
  // Returns the raw answer, not the body, so the same helper serves tests of refusals and tests of
  // figures.
  Answer run(const char* id, const json& f = filter()) { return h.call("run_report", {{"id", id}, {"filter", f}}); }
  Answer summary(const json& f = filter()) { return h.call("report_summary", {{"filter", f}}); }
  // Exports under fixed labels; the caller supplies the path and the column headers. The number of
  // headers must equal the number of columns the signed-in user gets, or the export is refused.
  Answer export_to(const char* id, const fs::path& path, const char* format, std::vector<std::string> headers,
                   const json& f = filter()) {
    // The title and subtitle show up in the XLSX sheet above the headers. The CSV starts at the
    // headers, and in both the "total" label opens the last line.
    json labels = {{"title", "Title"}, {"subtitle", "Sub"}, {"headers", headers}, {"total", "Total"}};
    return h.call("export_report",
                  {{"id", id}, {"filter", f}, {"format", format}, {"labels", labels}, {"path", path.string()}});
  }
  // Switches on the modules that the catalogue tests need for the administrator's list to hold
  // each ReportId. The modules gst, credit, services and purchase_orders are not in this list;
  // tests that depend on them name them themselves.
  void all_modules_on() {
    modules({"commission", "serials", "tyre_specs", "part_numbers", "wash_packages", "job_cards", "targets", "coupons",
             "loyalty", "exchanges", "variants", "vehicles", "batches_expiry"});
  }
  // A cashier allowed to see reports (and to download sales), not purchase prices.
  void cashier_with_reports() {
    // User 3 is the cashier. The change works on a session already open: the first test below
    // signs in, is refused, calls this and is then let in without a new sign_in.
    h.exec("UPDATE user_permissions SET can_see_reports = 1, can_download_sales = 1, can_add_inventory = 0 "
           "WHERE user_id = 3");
  }
  // Gives the column keys in report order, so a comparison checks the order as well as the set.
  static std::vector<std::string> keys(const json& report) {
    std::vector<std::string> out;
    for (const auto& c : report["columns"]) out.push_back(c["key"]);
    return out;
  }

  fs::path out_;
};

// ---- the catalogue and cost hiding

TEST_F(Reports, CashierWithoutPurchasePricesGetsTwentyNineReportsAndNoCostColumns) {
  // The modules go on before the first listing, because a report whose module is off is left out
  // of the catalogue and would spoil the count against the enum.
  all_modules_on();
  sign_in(1);
  auto all = h.call("list_reports");
  ASSERT_TRUE(all.ok()) << all;
  // The whole catalogue for the administrator.
  EXPECT_EQ(all.body.size(), wire::enum_values<services::reports::ReportId>().size());
  // Each entry names the filter fields the report takes.
  EXPECT_EQ(all.body[0], json({{"id", "sales"}, {"group", "sales"}, {"undated", false},
                               {"filters", {"customer", "user", "staff"}}}));
  // The index pins the catalogue's order: a report added or moved before this place shifts
  // receivables and fails here. Receivables is undated, a balance as it stands now and not over a
  // period.
  EXPECT_EQ(all.body[13], json({{"id", "receivables"}, {"group", "money"}, {"undated", true}, {"filters", {"customer"}}}));

  // Sold by the administrator before the cashier signs in: one piece of each item, 1000 + 300 =
  // 1300, the figure the cashier's products report and summary must show.
  sell({product_line(1, 1000), product_line(2, 1000)});
  sign_in(3);
  // Without the reports right even the list is refused. This also proves that the later success
  // comes from the permissions set on the next line.
  EXPECT_EQ(h.call("list_reports").code(), "forbidden");
  cashier_with_reports();
  auto listed = h.call("list_reports");
  ASSERT_TRUE(listed.ok()) << listed;
  // All but the three cost reports.
  const char* const cost_reports[] = {"profit_loss", "stock_value", "wash_packages"};
  // The count and the loop together pin the difference: the list is three shorter, and none of the
  // three cost reports is in it.
  ASSERT_EQ(listed.body.size(), all.body.size() - std::size(cost_reports));
  for (const auto& r : listed.body)
    for (const char* hidden : cost_reports) EXPECT_NE(r["id"], hidden);

  // The report is still given, only with fewer columns: cost, profit and margin are cut from the
  // table itself, so there is nothing left for the front end to hide. The costHidden flag tells it
  // that this happened.
  auto products = run("products");
  ASSERT_TRUE(products.ok()) << products;
  EXPECT_EQ(keys(products.body), (std::vector<std::string>{"product", "qty", "sales"}));
  EXPECT_TRUE(products.body["costHidden"]);
  // The first total is the number of rows as text, here 2 products. The second is 2000
  // thousandths, two pieces, and the third is 1000 + 300.
  EXPECT_EQ(products.body["totals"], json::parse(R"([{"text": "2", "value": null}, {"text": null, "value": 2000},
                                                      {"text": null, "value": 1300}])"));
  // The flag speaks of the report and not of the user: sales has no cost column to lose, so the
  // same cashier gets false.
  EXPECT_FALSE(run("sales").body["costHidden"]);
  EXPECT_EQ(run("profit_loss").code(), "forbidden");
  EXPECT_EQ(run("stock_value").code(), "forbidden");

  // Headers for every column of the full report do not fit the report this user gets.
  const fs::path file = out_ / "items.csv";
  // Six headers meet three columns. Writing them would put headings over missing or wrong columns,
  // so the export is refused before a file appears; the same path with three headers then
  // succeeds.
  auto refused = export_to("products", file, "csv", {"Item", "Qty", "Sales", "Cost", "Profit", "Margin"});
  EXPECT_EQ(refused.message_key(), "errors.exportFailed");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(export_to("products", file, "csv", {"Item", "Qty", "Sales"}).ok());
  // Purchasing reports need the purchase download right.
  EXPECT_EQ(export_to("purchases", out_ / "po.csv", "csv", {"a", "b", "c", "d", "e", "f", "g"}).code(), "forbidden");

  // The summary has a fixed shape, so its cost figures come back as 0 instead of being cut. A
  // reader must not take such a zero for a real one. The sales figure is not a cost and stays at
  // 1300.
  auto s = summary();
  ASSERT_TRUE(s.ok()) << s;
  EXPECT_EQ(s.body["salesPaisa"], 1300);
  for (const char* cost : {"cogsPaisa", "returnsCostPaisa", "grossProfitPaisa", "netProfitPaisa", "stockValuePaisa"})
    EXPECT_EQ(s.body[cost], 0) << cost;
}

// The first request has two faults, a module that is off and a month 13, and is answered for the
// module. Once the module is on, the identical request is answered for its date, which fixes the
// order of the two checks.
TEST_F(Reports, ModulesDecideTheCatalogueAndAreCheckedBeforeTheDates) {
  sign_in(1);
  auto listed = h.call("list_reports");
  ASSERT_TRUE(listed.ok());
  for (const auto& r : listed.body) EXPECT_NE(r["id"], "memberships");
  EXPECT_EQ(run("memberships", filter("2026-13-01", "2026-12-01")).code(), "module_off");
  modules({"wash_packages"});
  EXPECT_EQ(run("memberships", filter("2026-13-01", "2026-12-01")).message_key(), "errors.dateFormat");
}

// ---- the Parts' values

TEST_F(Reports, MarginsRoundingAndTheEmptyReport) {
  // One piece of each item is enough to show a negative margin, a margin that does not divide
  // evenly and the roll-up of a sub-category.
  sign_in(1);
  sell({product_line(1, 1000), product_line(2, 1000)});
  auto products = run("products");
  ASSERT_TRUE(products.ok()) << products;
  ASSERT_EQ(products.body["rows"].size(), 2u);
  // Item 1: sales 1000 at a cost of 1001; Item 2: sales 300 at a cost of 100.
  EXPECT_EQ(products.body["rows"][0][0]["text"], "Item 1 (C1)");
  // 1000 - 1001 = -1. The margin is -1 of 1000, that is -0.1%, or -10 in hundredths of a percent.
  EXPECT_EQ(products.body["rows"][0][4]["value"], -1);
  EXPECT_EQ(products.body["rows"][0][5]["value"], -10);
  // 200 of 300 is 66.666...%, given as 6666: the margin is cut off and not rounded, which would
  // give 6667. Amounts of money further down are rounded.
  EXPECT_EQ(products.body["rows"][1][5]["value"], 6666);
  // The sub-category rolls up into its parent.
  auto cats = run("categories");
  // Item 1 sits in category 11 and item 2 in its parent 10, yet there is one row: 1000 + 300 =
  // 1300 under the parent.
  ASSERT_EQ(cats.body["rows"].size(), 1u);
  EXPECT_EQ(cats.body["rows"][0][0]["text"], "Cat 10");
  EXPECT_EQ(cats.body["rows"][0][2]["value"], 1300);

  // A purchase line of 2.5 units at 333 is worth 833 (832.5 rounded up).
  h.exec("INSERT INTO purchase_orders (id, uuid, po_no, warehouse_id, status, order_date, received_date, created_at, "
         "updated_at) VALUES (1, 'PO1', 'PO-1', 1, 'partial', '2026-12-13', '2026-12-13', 'x', 'x')");
  // 5000 were ordered and 2500 received. The expected 833 comes from the received quantity; the
  // ordered one would give 1665.
  h.exec("INSERT INTO purchase_order_items (uuid, po_id, variant_id, qty_ordered_milli, qty_received_milli, "
         "purchase_price_paisa) VALUES ('POI1', 1, 1, 5000, 2500, 333)");
  auto po = run("purchases");
  ASSERT_TRUE(po.ok()) << po;
  ASSERT_EQ(po.body["rows"].size(), 1u);
  EXPECT_EQ(po.body["rows"][0][5]["value"], 833);
  // The summary must round as the report does, or the two screens would differ by one paisa on the
  // same order.
  EXPECT_EQ(summary().body["purchasesPaisa"], 833);

  // A period without bills is a valid request: it gives no rows but still a totals row, and it can
  // be exported.
  auto empty = run("sales", filter("2025-01-01", "2025-01-31"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.body["rows"].empty());
  EXPECT_EQ(empty.body["totals"][0]["text"], "0");
  EXPECT_EQ(empty.body["totals"][3]["value"], 0);
  // The Bill column has no total, so its cell holds neither text nor number. That differs from the
  // 0 of a summed column, and the CSV below shows it as an empty field.
  EXPECT_EQ(empty.body["totals"][1], json({{"text", nullptr}, {"value", nullptr}}));
  const fs::path file = out_ / "empty.csv";
  auto r = export_to("sales", file, "csv", {"Date", "Bill", "Customer", "Items", "Discount", "Tax", "Total", "Paid",
                                            "Credit", "By"},
                     filter("2025-01-01", "2025-01-31"));
  ASSERT_TRUE(r.ok()) << r;
  // The answer of an export is the number of data rows written, so the header and the totals line
  // do not count.
  EXPECT_EQ(r.body, 0);
  // The file opens with the UTF-8 byte order mark, then the headers and the totals. The label
  // "Total" takes the place of the row count in the first column, the columns without a sum stay
  // empty, and there is no title line.
  EXPECT_EQ(read_file(file), "\xEF\xBB\xBF"
                             "Date,Bill,Customer,Items,Discount,Tax,Total,Paid,Credit,By\n"
                             "Total,,,0,0,0,0,0,0,\n");
}

// Five bills of 300 are saved: two for customer 7, one each for 8 and 9, and one walk-in. The
// walk-in counts as a bill and in the sales but not as a customer.
TEST_F(Reports, RepeatRateAndMonthsOfTheAnalytics) {
  sign_in(1);
  sell({product_line(2, 1000)}, 7);
  sell({product_line(2, 1000)}, 7);
  sell({product_line(2, 1000)}, 8);
  sell({product_line(2, 1000)}, 9);
  sell({product_line(2, 1000)});
  auto a = h.call("analytics", {{"filter", filter("2026-10-31", "2026-12-13")}});
  ASSERT_TRUE(a.ok()) << a;
  // One customer of three came back, 33.33...%, cut to 3333. Counting the walk-in as a fourth
  // customer would give 2500.
  EXPECT_EQ(a.body["repeatRateBp"], 3333);
  EXPECT_EQ(a.body["customers"], 3);
  // The period touches October by its last day alone, and that month still gets its own entry. The
  // bills of 13 December then stand at index 2.
  ASSERT_EQ(a.body["months"].size(), 3u);
  EXPECT_EQ(a.body["months"][0]["month"], "2026-10");
  EXPECT_EQ(a.body["months"][2]["invoices"], 5);
  EXPECT_EQ(a.body["months"][2]["newCustomers"], 3);
  // Five bills of 300 make 1500, and the average is 1500 / 5 = 300 with the walk-in's bill
  // included.
  EXPECT_EQ(a.body["salesPaisa"], 1500);
  EXPECT_EQ(a.body["averagePaisa"], 300);
  EXPECT_EQ(a.body["topCustomers"][0]["customerId"], 7);
  EXPECT_EQ(a.body["brands"]["id"], "brands");
  // The dates are well formed and in order, but 3664 days lie between them. The bad-request test
  // below finds the limit: 3660 days apart pass and 3661 are refused.
  EXPECT_EQ(h.call("analytics", {{"filter", filter("2016-12-01", "2026-12-13")}}).message_key(), "errors.dateRange");
}

// Runs whatever the catalogue lists, so a report added to the enum is covered here without a
// change to the test. It checks shape and not figures: rows and totals as wide as the columns, and
// the row count in the first total.
TEST_F(Reports, EveryReportRunsWithOneCellPerColumn) {
  all_modules_on();
  sign_in(1);
  sell({product_line(1, 1000), product_line(2, 3000)}, 7);
  auto listed = h.call("list_reports");
  ASSERT_EQ(listed.body.size(), wire::enum_values<services::reports::ReportId>().size());
  for (const auto& info : listed.body) {
    const std::string id = info["id"];
    auto r = run(id.c_str());
    ASSERT_TRUE(r.ok()) << id << ": " << r;
    EXPECT_EQ(r.body["id"], id);
    EXPECT_EQ(r.body["undated"], info["undated"]) << id;
    // The width is taken from the answer's own columns, because it differs from report to report.
    // A cell too many or too few would shift the values under the wrong heading in the table and
    // in the exports.
    const auto width = r.body["columns"].size();
    EXPECT_EQ(r.body["totals"].size(), width) << id;
    EXPECT_EQ(r.body["totals"][0]["text"], std::to_string(r.body["rows"].size())) << id;
    for (const auto& row : r.body["rows"]) EXPECT_EQ(row.size(), width) << id;
  }
}

TEST_F(Reports, StockValueWashPackagesAndTargetsOverFixtureRows) {
  modules({"wash_packages", "targets"});
  sign_in(1);
  // The bill of item 2 at 300 is made while its stock is still positive. Its id is needed twice
  // further down, for the wash line and for the seller.
  const auto inv = sell({product_line(2, 1000)});
  // 2.5 units at 1999 are worth 4998 (4997.5 rounded away from zero); stock below zero adds its
  // quantity and no value. Item 2 sits in a sub-category and counts under its parent.
  h.exec("UPDATE product_variants SET cost_paisa = 1999 WHERE id = 1");
  h.exec("UPDATE stock_levels SET qty_milli = 2500 WHERE variant_id = 1");
  h.exec("UPDATE stock_levels SET qty_milli = -1000 WHERE variant_id = 2");
  // Both items land in the one row of the parent category. The quantity is 2500 - 1000 = 1500, and
  // the value is item 1's 4998 alone.
  auto value = run("stock_value");
  ASSERT_TRUE(value.ok()) << value;
  ASSERT_EQ(value.body["rows"].size(), 1u);
  EXPECT_EQ(value.body["rows"][0][0]["text"], "Cat 10");
  EXPECT_EQ(value.body["rows"][0][2]["value"], 1500);
  EXPECT_EQ(value.body["rows"][0][3]["value"], 4998);

  // A package using 0.5 of a 1201 supply and 1 of a 300 one costs 601 + 300; two of them 1802.
  product(20, "package", "", 5000);
  // The two supplies have no selling price, just their costs of 1201 and 300. The new products'
  // variants carry the same ids as the products, which the inserts below rely on.
  product(21, "stock", "", 0, 1201);
  product(22, "stock", "", 0, 300);
  h.exec("INSERT INTO package_supplies (product_id, supply_variant_id, qty_milli) VALUES (20, 21, 500), (20, 22, 1000)");
  // The wash line is written straight into the existing bill: two washes for 10000. The bill's own
  // stored total is not touched, so it stays at 300, as the targets below confirm.
  h.exec("INSERT INTO invoice_items (uuid, invoice_id, line_no, kind, product_id, variant_id, description, qty_milli, "
         "line_total_paisa) VALUES ('W1', " + std::to_string(inv) + ", 9, 'package', 20, 20, 'Wash', 2000, 10000)");
  auto wash = run("wash_packages");
  ASSERT_TRUE(wash.ok()) << wash;
  ASSERT_EQ(wash.body["rows"].size(), 1u);
  // The cost is rounded for one package before it is multiplied: 600.5 becomes 601, with 300 that
  // is 901, and twice that is 1802. Rounding after the multiplication would give 1201 + 600 =
  // 1801.
  EXPECT_EQ(wash.body["rows"][0][4]["value"], 1802);
  // The profit is 10000 - 1802 = 8198. The margin on the next line is the same number because the
  // sales are exactly 10000: 81.98% is 8198 in hundredths of a percent.
  EXPECT_EQ(wash.body["rows"][0][5]["value"], 8198);
  EXPECT_EQ(wash.body["rows"][0][6]["value"], 8198);

  // Targets count whole months; sales count from the first date to the last.
  h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES (5, 'S5', 'Seller', 'sales_person', "
         "'x', 'x')");
  // The targets of November and December fall in months the period touches; the 9000 of January
  // 2027 must stay out.
  h.exec("INSERT INTO sales_targets (uuid, staff_id, year, month, quarter, target_paisa, created_at, updated_at) VALUES "
         "('T1', 5, 2026, 11, 4, 1000, 'x', 'x'), ('T2', 5, 2026, 12, 4, 3000, 'x', 'x'), "
         "('T3', 5, 2027, 1, 1, 9000, 'x', 'x')");
  h.exec("INSERT INTO invoice_staff (invoice_id, staff_id, role) VALUES (" + std::to_string(inv) + ", 5, 'sales_person')");
  // The period covers part of two months, but both targets count in full: 1000 + 3000 = 4000. The
  // sales are the one bill of 300 on 13 December, and 300 of 4000 is 7.5%, or 750.
  auto targets = run("targets", filter("2026-11-20", "2026-12-13"));
  ASSERT_TRUE(targets.ok()) << targets;
  ASSERT_EQ(targets.body["rows"].size(), 1u);
  EXPECT_EQ(targets.body["rows"][0][1]["value"], 4000);
  EXPECT_EQ(targets.body["rows"][0][2]["value"], 300);
  EXPECT_EQ(targets.body["rows"][0][3]["value"], 750);
  // Starting a day after the sale leaves the seller's row in place, because December still has a
  // target, with sales of 0.
  EXPECT_TRUE(run("targets", filter("2026-12-14", "2026-12-31")).body["rows"][0][2]["value"] == 0);
}

// ---- the grouped sales reports of brands, suppliers and the modules

TEST_F(Reports, GroupedSalesNameEachGroupAndGatherTheUnnamedUnderADash) {
  // One set of bills is read through five groupings, so that a line with no group in one report
  // has a name in another.
  all_modules_on();
  sign_in(1);
  // Item 1 (1000): a Shell tyre 195/65R15 without a preferred supplier. Item 2 (300): a part bought from
  // Atlas, of no brand. Item 30 in red XL (500): a variant of neither.
  h.exec("INSERT INTO brands (id, uuid, name, created_at, updated_at) VALUES (1, 'B1', 'Shell', 'x', 'x')");
  h.exec("INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at) VALUES (1, 'SU1', 'Atlas', 'x', 'x')");
  h.exec("UPDATE products SET brand_id = 1 WHERE id = 1");
  h.exec("UPDATE products SET preferred_supplier_id = 1 WHERE id = 2");
  h.exec("INSERT INTO tyre_specs (product_id, width, profile, rim) VALUES (1, 195, 65, 15)");
  // The part number is what lets item 2 into the report of parts by vehicle. The tyre of item 1
  // goes on the same car's bill and is not counted there.
  h.exec("INSERT INTO part_numbers (product_id, kind, number, number_key, created_at) VALUES (2, 'part', 'P-2', 'P2', "
         "'x')");
  product(30, "stock", "pcs", 450, 100);
  h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, "
         "option1_value, option2_value, created_at, updated_at) VALUES (31, 'V31', 30, 0, 500, 200, 'Red', 'XL', 'x', "
         "'x')");
  // The second variant of product 30 has stock of its own under its own id, and it sells at its
  // own 500, not at the product's 450.
  stock(31, 10000);
  // The command answers with a list of vehicles. The test has saved no other vehicle for customer
  // 7, so the first entry is the new one.
  const auto car = ok("save_vehicle", {{"id", nullptr}, {"input", {{"customerId", 7}, {"regNo", "LEA-1234"},
                                                                   {"vehicleType", "car"}, {"make", "Toyota"},
                                                                   {"model", "Corolla"}, {"color", ""},
                                                                   {"notes", ""}, {"isActive", true}}}})
                       ["vehicles"][0]["id"];
  // Customer 7's Corolla: two tyres and a part. A walk-in: three parts and the variant.
  Draft with_car = draft_of({product_line(1, 2000), product_line(2, 1000)});
  // The vehicle belongs to customer 7, so the draft names both; the vehicle id on the bill is what
  // ties the part to the Corolla in the report.
  with_car.customerId = 7;
  with_car.vehicleId = car.get<std::int64_t>();
  ok("save_invoice", {{"draft", draft_json(with_car)}});
  sell({product_line(2, 3000), product_line(31, 1000)});

  struct Case {
    const char* report;
    // (group, quantity in milli-units, sales), by sales.
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> rows;
  };
  // The brands show how the dash row fills: item 2 with 300 + 900 and the variant with 500 make
  // 1700 for 1000 + 3000 + 1000 pieces. Suppliers split the same lines otherwise, 2000 + 500
  // without one and 1200 for Atlas. Tyre sizes and variants have no dash row, as goods without a
  // size or an option are left out of those two reports.
  const Case cases[] = {
      {"brands", {{"Shell", 2000, 2000}, {"\u2014", 5000, 1700}}},
      {"supplier_sales", {{"\u2014", 3000, 2500}, {"Atlas", 4000, 1200}}},
      {"tyre_sizes", {{"195/65R15", 2000, 2000}}},
      {"parts_by_vehicle", {{"\u2014", 3000, 900}, {"Toyota Corolla", 1000, 300}}},
      {"variants", {{"Item 30 (Red / XL)", 1000, 500}}},
  };
  for (const auto& c : cases) {
    auto r = run(c.report);
    ASSERT_TRUE(r.ok()) << c.report << ": " << r;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> got;
    for (const auto& row : r.body["rows"])
      got.emplace_back(row[0]["text"], row[1]["value"], row[2]["value"]);
    // The vectors are compared in order, so the sorting by sales is checked too: the dash row
    // stands below Shell but above Atlas.
    EXPECT_EQ(got, c.rows) << c.report;
  }
  // The variant's cost is its own: 500 sold, 200 cost, 300 profit, a margin of 60%.
  const auto variant = run("variants").body["rows"][0];
  EXPECT_EQ(variant[3]["value"], 200);
  EXPECT_EQ(variant[4]["value"], 300);
  EXPECT_EQ(variant[5]["value"], 6000);
  EXPECT_EQ(summary().body["variantSalesPaisa"], 500);
}

TEST_F(Reports, TaxListsTheTaxedBillsWithTheBuyersNumbers) {
  modules({"gst"});
  sign_in(1);
  // The rate is in hundredths of a percent, so 1700 is 17%, and "exclusive" puts the tax on top of
  // the price instead of taking it out of it.
  h.exec("UPDATE shop_settings SET gst_rate_bp = 1700, gst_mode = 'exclusive'");
  h.exec("UPDATE customers SET kind = 'company', ntn = '1234567-8', gst_number = 'ST-99' WHERE id = 9");
  Draft taxed = draft_of({product_line(1, 1000)});
  // The draft has to ask for a tax bill. The second bill is made under the same settings without
  // this mark and carries no tax.
  taxed.gstInvoice = true;
  taxed.customerId = 9;
  ok("save_invoice", {{"draft", draft_json(taxed)}});
  sell({product_line(2, 1000)}, 7);  // no tax: not listed

  auto r = run("tax");
  ASSERT_TRUE(r.ok()) << r;
  ASSERT_EQ(r.body["rows"].size(), 1u);
  const json& row = r.body["rows"][0];
  EXPECT_EQ(row[0]["text"], "2026-12-13");
  // The bill's tax number is compared with what was stored. Since two empty texts would also be
  // equal, the next line demands that there is one.
  EXPECT_EQ(row[2]["text"], text("SELECT gst_invoice_no FROM invoices WHERE is_gst_invoice = 1"));
  EXPECT_NE(row[2]["text"], "");
  EXPECT_EQ(row[3]["text"], "Customer 9");
  EXPECT_EQ(row[4]["text"], "1234567-8");
  EXPECT_EQ(row[5]["text"], "ST-99");
  // 17% on top of 1000.
  EXPECT_EQ(row[6]["value"], 1000);
  EXPECT_EQ(row[7]["value"], 170);
  EXPECT_EQ(row[8]["value"], 1170);
  // The summary's tax comes from the taxed bill alone, so the second bill adds nothing to it.
  EXPECT_EQ(summary().body["taxPaisa"], 170);
}

TEST_F(Reports, LoyaltyGathersEachMembersBillsPointsAndDiscount) {
  modules({"loyalty"});
  sign_in(1);
  // A point is worth 100 paisa, one rupee, so 4 points take 400 off. The minimum of 1 allows so
  // small a redemption.
  h.exec("UPDATE shop_settings SET loyalty_min_redeem_points = 1, loyalty_point_value_paisa = 100");
  // Customer 7 earns 10 points on 1000 rupees of item 1 (1 point a 100 rupees), then pays 400 of a 3000 bill
  // with 4 of them; customer 8's bill of 3 rupees earns nothing and is not listed.
  sell({product_line(1, 100000)}, 7);
  // Ten pieces at 300 make 3000, and 2600 remain after the points. That is 26 rupees, too little
  // for a new point, so the earned points stay at 10 and 10 - 4 = 6 are left.
  Draft redeem = draft_of({product_line(2, 10000)});
  redeem.customerId = 7;
  redeem.loyaltyPointsRedeem = 4;
  ok("save_invoice", {{"draft", draft_json(redeem)}});
  sell({product_line(2, 1000)}, 8);

  auto r = run("loyalty");
  ASSERT_TRUE(r.ok()) << r;
  // The member, the bills, points earned, points redeemed, their discount, the points left.
  EXPECT_EQ(r.body["rows"], json::parse(R"([
      [{"text": "Customer 7", "value": null}, {"text": null, "value": 2}, {"text": null, "value": 10},
       {"text": null, "value": 4}, {"text": null, "value": 400}, {"text": null, "value": 6}]])"));
  // The summary's loyalty figure is the discount given, 400 paisa, and not a number of points.
  EXPECT_EQ(summary().body["loyaltyPaisa"], 400);
}

TEST_F(Reports, SerialsFollowEachPieceFromStockToTheBuyer) {
  modules({"serials"});
  sign_in(1);
  // A serialized product gets no stock from the fixture's stock helper here: its pieces come in
  // through adjust_stock, which takes the serial of each one.
  product(40, "stock", "pcs", 5000, 0, ", is_serialized", ", 1");
  // Two pieces come with two serials, handed over as B-2 and then A-1. The report must list A-1
  // first, so the order of entry cannot pass for the sorting.
  ok("adjust_stock", {{"input", {{"variantId", 40}, {"warehouseId", nullptr}, {"batchId", nullptr}, {"mode", "add"},
                                 {"qtyMilli", 2000}, {"reason", "opening stock"}, {"serials", {"B-2", "A-1"}}}}});
  // The line names the very piece that leaves, so the report can tie the bill and the buyer to B-2
  // and leave A-1 in stock.
  auto sold = product_line(40, 1000);
  sold.serials = {"B-2"};
  const auto inv = sell({sold}, 7);

  // Undated: every piece, by product and serial, the sold one with its bill and buyer.
  auto r = run("serials", filter("2020-01-01", "2020-01-01"));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_TRUE(r.body["undated"]);
  // The cells are turned into plain strings for one comparison. A null text is written as "null",
  // which keeps it apart from the empty fields that the unsold piece is expected to have.
  std::vector<std::vector<std::string>> got;
  for (const auto& row : r.body["rows"]) {
    got.emplace_back();
    for (const auto& cell : row) got.back().push_back(cell["text"].is_null() ? "null" : cell["text"].get<std::string>());
  }
  const std::string invoice_no = text("SELECT invoice_no FROM invoices WHERE id = " + std::to_string(inv));
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                     {"A-1", "Item 40", "in_stock", "", "", "", "", ""},
                     {"B-2", "Item 40", "sold", "", "", invoice_no, "2026-12-13", "Customer 7"}}));
}

TEST_F(Reports, MembershipsCountPlansSoldWashesTakenAndWashesLeft) {
  modules({"wash_packages"});
  sign_in(1);
  // Item 3 is the wash itself and item 9 the card that pays for it: ten washes for 10000.
  product(3, "package", "", 1500, 200);
  product(9, "membership", "", 10000, 0, ", membership_kind, membership_washes", ", 'count', 10");
  // Customer 7 buys a 10-wash card, then takes two washes on it; customer 8 buys a card and takes none.
  for (const std::int64_t buyer : {7, 8}) {
    // The line is marked as a membership, and saving the bill is what creates the card. The wash
    // line below looks that card up in the memberships table.
    Line card = product_line(9, 1000);
    card.kind = Kind::membership;
    sell({card}, buyer);
  }
  Line wash = product_line(3, 2000);
  wash.kind = Kind::package;
  wash.vehicleType = "car";
  // The helper returns the bill's id and not the card's, so the card is found by its owner, who
  // has exactly one here.
  wash.membershipId = scalar("SELECT id FROM memberships WHERE customer_id = 7");
  sell({wash}, 7);

  // The washes left are 10 - 2 = 8 on the first card and 10 on the untouched one, 18 in all.
  auto r = run("memberships");
  ASSERT_TRUE(r.ok()) << r;
  // The plan, the cards sold, their sales, washes taken in the period, cards active, washes left on them.
  EXPECT_EQ(r.body["rows"], json::parse(R"([
      [{"text": "Item 9", "value": null}, {"text": null, "value": 2000}, {"text": null, "value": 20000},
       {"text": null, "value": 2}, {"text": null, "value": 2}, {"text": null, "value": 18}]])"));
  // The washes taken were paid by the card: the wash report shows them as such and sells nothing.
  auto washes = run("wash_packages");
  // The quantity is 2000, two washes, while the sales are 0: the money was already counted when
  // the card was sold, and counting it here again would double it.
  ASSERT_EQ(washes.body["rows"].size(), 1u);
  EXPECT_EQ(washes.body["rows"][0][2]["value"], 2000);
  EXPECT_EQ(washes.body["rows"][0][3]["value"], 0);
  // A plan is listed for a period in which cards of it were sold.
  EXPECT_EQ(run("memberships", filter("2026-12-14", "2026-12-31")).body["rows"], json::array());
}

// ---- the summary against the bills

TEST_F(Reports, SummaryMatchesTheBillsAndCountsEachDiscountOnce) {
  sign_in(1);
  // Puts three kinds of discount on one bill: a lowered price (2 pieces at 900 instead of 1000),
  // 50 off the line and, below, 30 off the whole bill. The amounts differ, so a mix-up between the
  // kinds would show.
  auto with_discounts = product_line(1, 2000);
  with_discounts.discountedPricePaisa = test::amount_of(900);  // itemized: 2 × 100
  with_discounts.lineDiscountPaisa = 50;
  Draft d = draft_of({with_discounts, product_line(2, 2000)});
  d.invoiceDiscount = services::invoice::BillDiscount(services::invoice::DiscountKind::amount, 30);
  d.customerId = 7;
  auto saved = h.call("save_invoice", {{"draft", draft_json(d)}});
  ASSERT_TRUE(saved.ok()) << saved;
  // A second bill without discounts must raise the sales and the bill count but not the discounts,
  // and it must stay out of the discounts report.
  sell({product_line(2, 1000)});

  auto s = summary();
  ASSERT_TRUE(s.ok()) << s;
  // The expected total is the sum of the four discount columns stored on the bills. That query
  // names no separate column for the lowered price, which is why the split into 200, 50 and 30 is
  // checked figure by figure afterwards.
  const auto bills = scalar("SELECT SUM(line_discount_paisa + invoice_discount_paisa + coupon_discount_paisa + "
                            "loyalty_discount_paisa) FROM invoices WHERE deleted_at IS NULL");
  EXPECT_EQ(s.body["discountsPaisa"], bills);
  EXPECT_EQ(s.body["itemizedDiscountPaisa"], 200);
  EXPECT_EQ(s.body["lineDiscountPaisa"], 50);
  EXPECT_EQ(s.body["invoiceDiscountPaisa"], 30);
  // The three sums are read from the stored bills and not written as numbers, so the test holds
  // the summary to the database. Deleted bills are excluded in the query, as they must be in the
  // summary.
  EXPECT_EQ(s.body["salesPaisa"], scalar("SELECT SUM(total_paisa) FROM invoices WHERE deleted_at IS NULL"));
  EXPECT_EQ(s.body["taxPaisa"], scalar("SELECT SUM(tax_paisa) FROM invoices WHERE deleted_at IS NULL"));
  EXPECT_EQ(s.body["paidPaisa"], scalar("SELECT SUM(paid_paisa) FROM invoices WHERE deleted_at IS NULL"));
  EXPECT_EQ(s.body["invoices"], 2);

  auto disc = run("discounts");
  ASSERT_TRUE(disc.ok()) << disc;
  ASSERT_EQ(disc.body["rows"].size(), 1u);
  EXPECT_EQ(disc.body["rows"][0][3]["value"], 200);
  EXPECT_EQ(disc.body["rows"][0][4]["value"], 50);
  EXPECT_EQ(disc.body["rows"][0][7]["value"], bills);

  auto sales = run("sales");
  ASSERT_EQ(sales.body["rows"].size(), 2u);
  // Column 6 of the sales report is the bill total. Its sum must agree with the summary, and so
  // must the single row of the daily report, since both bills fall on the same day.
  EXPECT_EQ(sales.body["totals"][6]["value"], s.body["salesPaisa"]);
  auto daily = run("daily");
  ASSERT_EQ(daily.body["rows"].size(), 1u);
  EXPECT_EQ(daily.body["rows"][0][2]["value"], s.body["salesPaisa"]);
}

TEST_F(Reports, ReturnsAndCustomersOverBillsMadeAtTheCounter) {
  sign_in(1);
  // Two pieces are sold so that one can come back later and the other stays sold.
  const auto a = sell({product_line(1, 2000)}, 7);
  sell({product_line(2, 1000)}, 7);
  sell({product_line(2, 1000)});
  // A walk-in with a name typed on the bill, beside the nameless one above. The customers report
  // must not treat the name as a customer.
  Draft walk_in = draft_of({product_line(2, 2000)});
  walk_in.walkinName = "Passer-by";
  ASSERT_TRUE(h.call("save_invoice", {{"draft", draft_json(walk_in)}}).ok());
  // The return refers to a line of the bill and not to a product. The bill has one line, so the
  // query finds exactly one id.
  const auto item = scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(a));
  // Returns one of the two pieces for cash without putting it back on the shelf. The refund is
  // 1000, the price of one piece.
  auto back = h.call("create_return", {{"input", {{"invoiceId", a}, {"lines", {{{"invoiceItemId", item},
                                                   {"qtyMilli", 1000}, {"restock", false}}}},
                                                   {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                                   {"reason", "wrong size"}}}});
  ASSERT_TRUE(back.ok()) << back;

  auto returns = run("returns");
  ASSERT_TRUE(returns.ok()) << returns;
  ASSERT_EQ(returns.body["rows"].size(), 1u);
  EXPECT_EQ(returns.body["rows"][0][3]["text"], "Customer 7");
  EXPECT_EQ(returns.body["rows"][0][4]["text"], "cash");
  EXPECT_EQ(returns.body["rows"][0][6]["value"], 1000);
  auto s = summary();
  EXPECT_EQ(s.body["returnsPaisa"], 1000);
  EXPECT_EQ(s.body["returnsCostPaisa"], 0);  // not restocked: no cost comes back
  // The four bills less the refund: 3200 - 1000 = 2200. The return lowers the revenue and leaves
  // the sales as they were billed.
  EXPECT_EQ(s.body["revenuePaisa"], 2000 + 300 + 300 + 600 - 1000);

  // The walk-in bills make one group, whatever their names.
  auto customers = run("customers");
  ASSERT_TRUE(customers.ok()) << customers;
  ASSERT_EQ(customers.body["rows"].size(), 2u);
  // Customer 7 stands at 2000 + 300 = 2300 with two bills: the returned 1000 is not taken off in
  // this report.
  EXPECT_EQ(customers.body["rows"][0][0]["text"], "Customer 7");
  EXPECT_EQ(customers.body["rows"][0][2]["value"], 2);
  EXPECT_EQ(customers.body["rows"][0][3]["value"], 2300);
  EXPECT_EQ(customers.body["rows"][1][0]["text"], "Walk-in");
  EXPECT_EQ(customers.body["rows"][1][1]["text"], "");
  EXPECT_EQ(customers.body["rows"][1][2]["value"], 2);
  // One customer's filter: one row.
  json one = filter();
  // The customer filter narrows both reports in their own terms: one group of customers, but two
  // bills.
  one["customerId"] = 7;
  EXPECT_EQ(run("customers", one).body["rows"].size(), 1u);
  EXPECT_EQ(run("sales", one).body["rows"].size(), 2u);
}

TEST_F(Reports, PurchasingReportsOverStockBoughtAndPaidThroughTheCommands) {
  modules({"purchase_orders"});
  sign_in(1);
  auto made = h.call("save_supplier", {{"id", nullptr},
                                       {"input", {{"companyName", "Shell"}, {"contactPerson", ""}, {"phone", "042"},
                                                  {"phone2", ""}, {"email", ""}, {"address", ""}, {"city", ""},
                                                  {"ntn", ""}, {"notes", ""}, {"isActive", true}}}});
  ASSERT_TRUE(made.ok()) << made;
  const std::int64_t supplier = made.body["id"];
  // Three pieces at 333 make goods worth 999, a figure easily told apart from the 100 of other
  // charges added to the delivery below.
  const json line = {{"variantId", 1}, {"unitId", nullptr}, {"qtyMilli", 3000}, {"pricePaisa", 333},
                     {"retailPricePaisa", nullptr}, {"discountedPricePaisa", nullptr}, {"updatePrices", false},
                     {"batchNo", ""}, {"mfgDate", nullptr}, {"expiryDate", nullptr}};
  const json in = {{"supplierId", supplier}, {"warehouseId", nullptr}, {"supplierInvoiceNo", "B-77"},
                   {"lines", {line}}, {"discountPaisa", 0}, {"otherChargesPaisa", 100}, {"notes", ""},
                   {"billImage", {{"kind", "keep"}}}};
  // Nothing is paid on delivery, so the whole 1099 is first owed to the supplier. That leaves the
  // later payment as the sole source of the payment figures.
  auto bought = h.call("stock_in", {{"input", in}, {"pay", {{"amountPaisa", 0}, {"paymentTypeId", nullptr},
                                                            {"reference", ""}}}});
  ASSERT_TRUE(bought.ok()) << bought;
  // The payment names the supplier but no purchase order, so it goes against the account as a
  // whole. The null payment type makes it cash.
  auto paid = h.call("pay_supplier", {{"input", {{"supplierId", supplier}, {"poId", nullptr},
                                                  {"pay", {{"amountPaisa", 400}, {"paymentTypeId", nullptr},
                                                           {"reference", "chq 1"}}},
                                                  {"note", ""}}}});
  ASSERT_TRUE(paid.ok()) << paid;

  auto purchases = run("purchases");
  ASSERT_TRUE(purchases.ok()) << purchases;
  ASSERT_EQ(purchases.body["rows"].size(), 1u);
  EXPECT_EQ(purchases.body["rows"][0][2]["text"], "Shell");
  EXPECT_EQ(purchases.body["rows"][0][3]["text"], "B-77");
  // The purchase counts with its other charges, 999 + 100 = 1099, and the same sum is the basis of
  // what is owed: 1099 - 400 = 699.
  EXPECT_EQ(purchases.body["rows"][0][5]["value"], 999 + 100);
  auto payments = run("supplier_payments");
  ASSERT_EQ(payments.body["rows"].size(), 1u);
  EXPECT_EQ(payments.body["rows"][0][4]["text"], "chq 1");
  EXPECT_EQ(payments.body["totals"][5]["value"], 400);
  auto owed = run("liabilities");
  ASSERT_EQ(owed.body["rows"].size(), 1u);
  EXPECT_EQ(owed.body["rows"][0][2]["value"], 1099 - 400);
  auto s = summary();
  EXPECT_EQ(s.body["purchasesPaisa"], 1099);
  EXPECT_EQ(s.body["supplierPaymentsPaisa"], 400);
  EXPECT_EQ(s.body["payablesPaisa"], 699);
  EXPECT_EQ(s.body["cashOutPaisa"], 400);  // paid in cash
  // Another supplier's filter sees none of it.
  json other = filter();
  // An id one above the new supplier's has no purchases. The answer is an empty report and not an
  // error.
  other["supplierId"] = supplier + 1;
  EXPECT_TRUE(run("purchases", other).body["rows"].empty());
}

TEST_F(Reports, CouponsReportAndTheDiscountsOfACouponBill) {
  modules({"coupons"});
  sign_in(1);
  // The value of a percent coupon is in hundredths of a percent, so 1000 stands for 10%.
  h.exec("INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
         "VALUES (1, 'CP1', 'TEN', 'TEN', 'percent', 1000, 'x', 'x')");
  // Two pieces make 2000, 10% of that is 200, and the bill comes to 1800. The report gives both
  // the discount and the sales after it.
  Draft d = draft_of({product_line(1, 2000)});
  d.couponCode = "TEN";
  d.customerId = 7;
  auto saved = h.call("save_invoice", {{"draft", draft_json(d)}});
  ASSERT_TRUE(saved.ok()) << saved;
  sell({product_line(2, 1000)});

  auto coupons = run("coupons");
  ASSERT_TRUE(coupons.ok()) << coupons;
  ASSERT_EQ(coupons.body["rows"].size(), 1u);
  EXPECT_EQ(coupons.body["rows"][0][0]["text"], "TEN");
  EXPECT_EQ(coupons.body["rows"][0][1]["value"], 1);
  EXPECT_EQ(coupons.body["rows"][0][2]["value"], 200);
  EXPECT_EQ(coupons.body["rows"][0][3]["value"], 1800);
  // The coupon bill is listed among the discounts under coupons; the plain bill is not.
  auto disc = run("discounts");
  ASSERT_EQ(disc.body["rows"].size(), 1u);
  // The discount stands in the coupon column, and the row's total is the same 200, so it is not
  // counted under another kind as well.
  EXPECT_EQ(disc.body["rows"][0][6]["value"], 200);
  EXPECT_EQ(disc.body["rows"][0][7]["value"], 200);
  auto s = summary();
  EXPECT_EQ(s.body["couponPaisa"], 200);
  EXPECT_EQ(s.body["discountsPaisa"], 200);
}

// ---- exports

TEST_F(Reports, XlsxOpensInLibreOfficeWithOneSheetAndNumbers) {
  sign_in(1);
  sell({product_line(1, 1000)}, 7);
  sell({product_line(2, 2000)});
  const fs::path file = out_ / "sales.xlsx";
  // An older file stands at the path, and the export must replace it completely; leftovers of
  // plain text would not open as a workbook.
  std::ofstream(file) << "an older file";
  auto r = export_to("sales", file, "xlsx",
                     {"Date", "Bill", "Customer", "Items", "Discount", "Tax", "Total", "Paid", "Credit", "By"});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body, 2);
  const std::string sheet_xml = out_ / "sheet.xml";
  // An XLSX file is a ZIP archive, and unzip -p prints one member of it. A file that is not a
  // proper archive fails here already, before any content is looked at.
  ASSERT_EQ(std::system(("unzip -p '" + file.string() + "' xl/workbook.xml > '" + sheet_xml + "'").c_str()), 0);
  EXPECT_NE(read_file(sheet_xml).find("name=\"Report\""), std::string::npos);
  // Looks for a second sheet entry after the first and expects none. The space in the search text
  // keeps the enclosing "sheets" element from matching.
  EXPECT_EQ(read_file(sheet_xml).find("<sheet ", read_file(sheet_xml).find("<sheet ") + 1), std::string::npos);

  // The checks above need no LibreOffice and have run by now. What follows, the check of the raw
  // cells included, is skipped on a machine without it.
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
  // A profile and a home folder of the test's own keep the conversion apart from the settings of
  // the person running it and from a LibreOffice window that is already open, whose profile would
  // be locked.
  const fs::path profile = h.root() / "lo-profile";
  const std::string cmd = "cd '" + out_.string() + "' && HOME='" + h.root().string() +
                          "' soffice -env:UserInstallation=file://" + profile.string() +
                          " --headless --convert-to csv sales.xlsx > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto rows = lines_of(read_file(out_ / "sales.csv"));
  // Seven lines: the title at 0, the subtitle block, the headers at 3, the bills at 4 and 5 and
  // the totals at 6. The commas after the title fill up the ten columns.
  ASSERT_EQ(rows.size(), 5u + 2u);
  EXPECT_EQ(rows[0], "Title,,,,,,,,,");
  EXPECT_EQ(rows[3].substr(0, 10), "Date,Bill,");
  // Money cells are numbers, in rupees.
  EXPECT_NE(rows[4].find(",1,0,0,10,10,0,"), std::string::npos) << rows[4];
  EXPECT_EQ(rows[6].substr(0, 6), "Total,");
  // The totals in rupees: 1000 + 600 paisa are 16, fully paid, with nothing on credit.
  EXPECT_NE(rows[6].find(",16,16,0,"), std::string::npos) << rows[6];
  const std::string cells = out_ / "cells.xml";
  ASSERT_EQ(std::system(("unzip -p '" + file.string() + "' xl/worksheets/sheet1.xml > '" + cells + "'").c_str()), 0);
  // G is the seventh column, the total, and row 5 of the sheet is the first bill. A cell with a
  // style but no type attribute is a number, so a spreadsheet can add it up; a text cell would
  // carry a type and fail the pattern.
  EXPECT_TRUE(std::regex_search(read_file(cells), std::regex(R"(<c r="G5" s="\d+"><v>10</v></c>)"))) << read_file(cells);
}

TEST_F(Reports, BadRequestsAreRefusedAndWriteNoFile) {
  sign_in(1);
  // Report ids are matched with their case. The object form with a null, two lines down, is
  // accepted as another way to write the same id, whereas a filter without its end date does not
  // parse.
  EXPECT_TRUE(h.call("run_report", {{"id", "Cash"}, {"filter", filter()}}).bad_args());
  EXPECT_TRUE(h.call("run_report", {{"id", "nope"}, {"filter", filter()}}).bad_args());
  EXPECT_TRUE(h.call("run_report", {{"id", {{"cash", nullptr}}}, {"filter", filter()}}).ok());
  EXPECT_TRUE(h.call("run_report", {{"id", "sales"}, {"filter", {{"dateFrom", "2026-12-01"}}}}).bad_args());
  struct Case {
    const char* from;
    const char* to;
    const char* key;
  };
  // Covers a day that does not exist, a wrong order of the parts, a month 13 and reversed dates.
  // The fifth and sixth rows stand on both sides of the longest period: 3661 days apart is
  // refused, 3660 passes. A single day is a valid period, and an empty key means success.
  const Case cases[] = {
      {"2026-02-30", "2026-03-01", "errors.dateFormat"}, {"01-02-2024", "2024-03-01", "errors.dateFormat"},
      {"2026-12-01", "2026-13-01", "errors.dateFormat"}, {"2026-12-02", "2026-12-01", "errors.dateRange"},
      {"2016-01-01", "2026-01-09", "errors.dateRange"},  {"2016-01-01", "2026-01-08", ""},
      {"2026-12-01", "2026-12-01", ""},
  };
  for (const auto& c : cases) {
    // Receivables takes no period into account, yet its dates are checked like those of a dated
    // report, so the answer does not depend on the report chosen.
    for (const char* id : {"sales", "receivables"}) {
      auto r = run(id, filter(c.from, c.to));
      EXPECT_EQ(r.ok() ? std::string() : r.message_key(), c.key) << id << " " << c.from << " " << c.to;
    }
    auto s = summary(filter(c.from, c.to));
    EXPECT_EQ(s.ok() ? std::string() : s.message_key(), c.key) << c.from << " " << c.to;
  }
  const std::vector<std::string> headers = {"Date", "Bill", "Customer", "Items", "Discount",
                                            "Tax",  "Total", "Paid",    "Credit", "By"};
  // A folder that does not exist, a relative path, the database file itself and a place among the
  // backups. An export to one of the last two could destroy the shop's own data.
  const fs::path bad_paths[] = {out_ / "missing" / "x.csv", "relative.csv", h.data_dir() / "zuq.db",
                                h.data_dir() / "backups" / "x.xlsx"};
  // The size of the database is taken first, so the line after the loop can show that the refused
  // exports left it as it was.
  const auto before = read_file(h.data_dir() / "zuq.db").size();
  for (const auto& p : bad_paths)
    for (const char* format : {"csv", "xlsx"}) {
      EXPECT_EQ(export_to("sales", p, format, headers).message_key(), "errors.exportFailed") << p << format;
      // The database file exists before the test starts, so its presence proves nothing; for the
      // other paths a file would mean that the refusal came too late.
      if (p.filename() != "zuq.db") {
        EXPECT_FALSE(fs::exists(p)) << p;
      }
    }
  EXPECT_EQ(read_file(h.data_dir() / "zuq.db").size(), before);
  EXPECT_EQ(export_to("sales", out_ / "x.csv", "csv", headers, filter("2026-12-02", "2026-12-01")).message_key(),
            "errors.dateRange");
  EXPECT_FALSE(fs::exists(out_ / "x.csv"));
}

// The day-by-day report, the profit and loss and the period summary are
// figures of whole bills (their tax, bill discounts and returns are stored per
// bill): a category, brand or supplier filter is refused for them with its
// key, by the run, both exports and the summary alike, before anything is
// computed. Every other report refuses, with its own key, only the fields it
// does not take (the catalogue names those it takes), and the bill filters
// stay open to these three.
TEST_F(Reports, FiguresOfWholeBillsRefuseAGoodsFilterAndEveryReportAFieldItDoesNotTake) {
  all_modules_on();
  sign_in(1);
  sell({product_line(1, 1000), product_line(2, 1000)}, 7);
  const json listed = ok("list_reports", json::object());
  ASSERT_EQ(listed.size(), wire::enum_values<services::reports::ReportId>().size());
  struct Field {
    const char* key;
    const char* name;
    bool goods;
  };
  // The last column divides the fields: the first three describe goods, the others describe the
  // bill. The expected answers below follow from that mark and from the catalogue, so the test
  // holds no list of reports and fields of its own.
  const Field fields[] = {{"categoryId", "category", true}, {"brandId", "brand", true},
                          {"supplierId", "supplier", true}, {"customerId", "customer", false},
                          {"userId", "user", false},         {"staffId", "staff", false}};
  // Turns an answer into one string, empty for success, so that allowed and refused requests can
  // be compared in the same way.
  const auto answer = [](const Answer& r) { return r.ok() ? std::string() : r.message_key(); };
  for (const auto& field : fields) {
    json f = filter();
    // The value is 1 for each field. The test is about which field is named; this test creates no
    // brand or supplier with that id, and a report that takes the field must still answer.
    f[field.key] = 1;
    for (const auto& info : listed) {
      const std::string id = info["id"];
      const bool whole_bills = id == "daily" || id == "profit_loss";
      const auto& takes = info["filters"];
      const bool taken = std::find(takes.begin(), takes.end(), field.name) != takes.end();
      // Ties the catalogue to the rule: these reports offer the bill fields and none of the goods
      // fields. Without this check a wrong catalogue entry would simply change the expected answer
      // below.
      if (whole_bills) {
        EXPECT_EQ(taken, !field.goods) << id << " " << field.key;
      }
      // Three outcomes: sales with a customer runs, daily with a brand gets the goods key, and
      // sales with a brand gets the general key, because sales takes neither that field nor
      // belongs to the whole-bill reports.
      const std::string want = taken                          ? ""
                               : field.goods && whole_bills ? "errors.reportGoodsFilter"
                                                            : "errors.reportFilter";
      EXPECT_EQ(answer(run(id.c_str(), f)), want) << id << " " << field.key;
      // The exports are tried for the whole-bill reports alone; the other reports are done after
      // the run.
      if (!whole_bills) continue;
      for (const char* format : {"csv", "xlsx"}) {
        const fs::path file = out_ / (id + "-" + field.key + "." + format);
        const auto e = export_to(id.c_str(), file, format, std::vector<std::string>(20, "H"), f);
        // The bill filters get as far as the labels (20 headers fit no report).
        EXPECT_EQ(answer(e), field.goods ? "errors.reportGoodsFilter" : "errors.exportFailed") << id << " " << format;
        EXPECT_FALSE(fs::exists(file)) << id << " " << format;
      }
    }
    // The summary follows the whole-bill reports: it refuses the goods fields and answers for a
    // customer, user or staff filter.
    EXPECT_EQ(answer(summary(f)), field.goods ? "errors.reportGoodsFilter" : "") << field.key;
  }
  // The dates are checked first, as for every report.
  json late = filter("2026-12-02", "2026-12-01");
  // The request now has two faults, reversed dates and a goods filter, and both the report and the
  // summary must name the dates.
  late["categoryId"] = 1;
  EXPECT_EQ(run("daily", late).message_key(), "errors.dateRange");
  EXPECT_EQ(summary(late).message_key(), "errors.dateRange");
  late["categoryId"] = nullptr;
  // With the category back at null, the customer is the one filter set, and expenses is asked with
  // it over reversed dates. The dates are named first here too.
  late["customerId"] = 1;
  EXPECT_EQ(run("expenses", late).message_key(), "errors.dateRange");
}

// A request with several faults is answered by the first the run would meet:
// the download right, then the run's own refusals (module, cost, dates),
// and the path only after them.
TEST_F(Reports, AnExportWithSeveralFaultsIsRefusedForTheFirstAndWritesNothing) {
  cashier_with_reports();
  sign_in(3);
  // Ten headers fit the sales report, so for that case the labels are not a further fault.
  const std::vector<std::string> headers(10, "H");
  // Each export below carries these reversed dates and a relative path, so both later faults are
  // present whenever an earlier one is expected as the answer.
  const json bad_dates = filter("2026-12-02", "2026-12-01");
  struct Case {
    const char* id;
    const char* answer;
  };
  const Case cases[] = {
      {"purchases", "forbidden"},      // no purchase download right
      {"profit_loss", "forbidden"},    // cost-only, for a user who may not see cost
      {"memberships", "module_off"},   // its module is off
      {"sales", "errors.dateRange"},   // the dates, before the path
  };
  for (const auto& c : cases)
    for (const char* format : {"csv", "xlsx"}) {
      auto r = export_to(c.id, "relative.csv", format, headers, bad_dates);
      // A refusal for bad input has the general code "validation", and its message key tells
      // which; the other refusals are told apart by the code itself.
      EXPECT_EQ(r.code() == "validation" ? r.message_key() : r.code(), c.answer) << c.id << " " << format;
    }
  // A relative path would be resolved against the folder the test runs in, so that is where a
  // stray file would lie.
  EXPECT_FALSE(fs::exists("relative.csv"));
  // The analytics' permission comes before their dates.
  EXPECT_EQ(h.call("analytics", {{"filter", bad_dates}}).code(), "forbidden");
}

TEST_F(Reports, AFailedSaveLeavesWhatStoodAtThePath) {
  sign_in(1);
  sell({product_line(1, 1000)});
  const std::vector<std::string> headers = {"Date", "Bill", "Customer", "Items", "Discount",
                                            "Tax",  "Total", "Paid",    "Credit", "By"};
  // A folder stands where the file should go: the finished file cannot be put
  // in its place, and the folder and what it holds stay as they were.
  const fs::path target = out_ / "taken";
  // The folder sits at the target path under a name with no extension. The file inside keeps it
  // from being empty, so a plain rename or removal cannot quietly take its place.
  fs::create_directories(target);
  std::ofstream(target / "keep.txt") << "kept";
  for (const char* format : {"csv", "xlsx"}) {
    EXPECT_EQ(export_to("sales", target, format, headers).message_key(), "errors.exportFailed") << format;
    EXPECT_EQ(read_file(target / "keep.txt"), "kept");
  }
  // The listing shows that nothing else remains beside the folder either: a file half written or
  // waiting to be renamed would appear here as a second name.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"taken"});
}

TEST_F(Reports, FiguresOutOfRangeAndUnreadableModulesAnswerInternal) {
  sign_in(1);
  // Two bills whose totals together pass the 64-bit range: the totals row is refused.
  for (int id : {90, 91})
    h.exec("INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, warehouse_id, total_paisa, tax_paisa, "
           "created_at, updated_at) VALUES (" + std::to_string(id) + ", 'B" + std::to_string(id) + "', 'B-" +
           std::to_string(id) + "', " + std::to_string(id) + ", '2026-12-02', 1, 5000000000000000000, "
           "-5000000000000000000, 'x', 'x')");
  // 5,000,000,000,000,000,000 twice is ten quintillion, and a signed 64-bit number ends near 9.22
  // quintillion. The answer must be an error, since a wrapped sum would look like a real, negative
  // total.
  EXPECT_EQ(run("sales").code(), "internal");
  // One such bill: sales less tax passes the range in the summary's own arithmetic.
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = 91");
  // With one bill left the total fits, but its tax is the same amount below zero, so sales less
  // tax again comes to ten quintillion.
  EXPECT_EQ(summary().code(), "internal");
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = 90");
  // Once both bills are marked deleted the summary works again, which shows that the two bills
  // caused the refusals and nothing else in the shop did.
  ASSERT_TRUE(summary().ok());
  // The catalogue cannot tell which modules are on: refused, not quietly short.
  h.exec("ALTER TABLE business_modules RENAME TO business_modules_gone");
  // This step comes last, because the renamed table stays gone for the rest of the test.
  EXPECT_EQ(h.call("list_reports").code(), "internal");
}

// ---- dashboard

TEST_F(Reports, DashboardCountsVehiclesSevenDaysAheadAndNullsSwitchedOffModules) {
  sign_in(1);
  // Without their modules these counts are null, not 0. The difference matters to the screen:
  // further down the job cards are on and the count is a true 0.
  auto off = h.call("dashboard");
  ASSERT_TRUE(off.ok()) << off;
  EXPECT_TRUE(off.body["attention"]["vehiclesDue"].is_null());
  EXPECT_TRUE(off.body["attention"]["jobsOpen"].is_null());
  EXPECT_TRUE(off.body["attention"]["expiring"].is_null());

  modules({"vehicles", "job_cards", "batches_expiry"});
  // The due dates are today plus seven, today plus eight and six weeks ago, seen from 13 December.
  // The date also serves as registration and key, which keeps the three vehicles distinct.
  for (const char* due : {"2026-12-20", "2026-12-21", "2026-11-01"})
    h.exec(std::string("INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, expected_visit_date, created_at, "
                       "updated_at) VALUES ('VH") + due + "', 7, '" + due + "', '" + due + "', '" + due + "', 'x', 'x')");
  sell({product_line(1, 2000)}, 7);
  sell({product_line(2, 1000)});
  auto d = h.call("dashboard");
  ASSERT_TRUE(d.ok()) << d;
  EXPECT_EQ(d.body["today"], "2026-12-13");
  EXPECT_EQ(d.body["attention"]["vehiclesDue"], 2);  // D+7 and the late one, not D+8
  EXPECT_EQ(d.body["attention"]["jobsOpen"], 0);
  // 2000 + 300 = 2300 over two bills, so the average is 1150.
  EXPECT_EQ(d.body["stats"]["salesPaisa"], 2300);
  EXPECT_EQ(d.body["stats"]["invoices"], 2);
  EXPECT_EQ(d.body["stats"]["averagePaisa"], 1150);
  // The dashboard's figures are compared with the summary of the same single day, so the two
  // cannot drift apart in how they count profit and returns.
  auto today = summary(filter("2026-12-13", "2026-12-13")).body;
  EXPECT_EQ(d.body["stats"]["grossProfitPaisa"], today["grossProfitPaisa"]);
  EXPECT_EQ(d.body["stats"]["returnsPaisa"], today["returnsPaisa"]);
  // Thirty days with today at the end: index 29 is 13 December and index 0 is 29 days earlier, 14
  // November. Days without sales have their place too, or the first label would be later.
  ASSERT_EQ(d.body["graphs"]["sales"].size(), 30u);
  EXPECT_EQ(d.body["graphs"]["sales"][29], json({{"label", "2026-12-13"}, {"value", 2300}}));
  EXPECT_EQ(d.body["graphs"]["sales"][0]["label"], "2026-11-14");
  // One customer for two bills: the walk-in is not counted.
  EXPECT_EQ(d.body["graphs"]["customers"][29]["value"], 1);
  ASSERT_EQ(d.body["bestSellers"].size(), 2u);
  // Item 1 leads both by pieces, 2 to 1, and by sales, 2000 to 300.
  EXPECT_EQ(d.body["bestSellers"][0]["name"], "Item 1");

  // A cashier without the dashboard flags: no stats, no graphs, the counts and best sellers still.
  sign_in(3);
  auto c = h.call("dashboard");
  ASSERT_TRUE(c.ok()) << c;
  EXPECT_TRUE(c.body["stats"].is_null());
  EXPECT_TRUE(c.body["graphs"].is_null());
  EXPECT_EQ(c.body["bestSellers"].size(), 2u);
  // The flag opens the statistics for the cashier, but the gross profit within them stays null for
  // this user instead of showing a 0 that could be read as a result.
  h.exec("UPDATE user_permissions SET show_dashboard_stats = 1 WHERE user_id = 3");
  EXPECT_TRUE(h.call("dashboard").body["stats"]["grossProfitPaisa"].is_null());
}

// ---- money, balance and job-card reports over what the cash book, the
// customer accounts and the job cards wrote through their commands

TEST_F(Reports, MoneyAndBalanceReportsOverTheCashBookAndTheAccounts) {
  all_modules_on();
  sign_in(1);
  // The 12th: 70 of scrap sold for cash; the drawer counted 60 at its close.
  money("revenue", "Scrap sale", 70, "2026-12-12");
  // The drawer should hold 70 and 60 are counted, which gives the difference of -10 in the cash
  // report. Closing the day also fixes the 60 that a later day starts from.
  ok("close_day", {{"input", {{"businessDate", "2026-12-12"}, {"countedPaisa", 60}, {"denominations", nullptr},
                              {"note", ""}}}});
  // The 13th: 1000 put in the drawer at opening; a bill of 300 paid in cash; 200 received from customer 7 on an
  // opening debt of 700; 40 of customer 8's advance of 340 paid back; 100 of rent.
  ok("add_cash_entry", {{"input", {{"kind", "opening"}, {"amountPaisa", 1000}, {"note", ""}}}});
  sell({product_line(2, 1000)});
  // A positive opening balance is money the customer owes, a negative one an advance the shop
  // holds. After the payment and the refund below, customer 7 owes 700 - 200 = 500 and customer 8
  // still has 340 - 40 = 300 to the good.
  for (auto [customer_id, amount] : {std::pair{7, 700}, {8, -340}})
    ok("add_opening_balance", {{"input", {{"customerId", customer_id}, {"amountPaisa", amount},
                                          {"asOfDate", "2026-12-01"}, {"note", ""}}}});
  ok("receive_payment", {{"input", {{"customerId", 7}, {"amountPaisa", 200}, {"paymentTypeId", nullptr},
                                    {"reference", "rcpt 1"}, {"note", ""}}}});
  ok("refund_advance", {{"input", {{"customerId", 8}, {"amountPaisa", 40}, {"paymentTypeId", nullptr},
                                   {"reference", ""}, {"note", ""}}}});
  money("expense", "Rent", 100, "2026-12-13");
  // Today's drawer on the dashboard is the cash book's.
  const json book = ok("cash_day", {{"date", "2026-12-13"}});
  // The sum is 1360. The opening entry of 1000 stands by itself: the 60 counted the evening before
  // is not added to it.
  EXPECT_EQ(book["summary"]["expectedPaisa"], 1000 + 300 + 200 - 100 - 40);
  EXPECT_EQ(ok("dashboard", json::object())["stats"]["cashExpectedPaisa"], book["summary"]["expectedPaisa"]);
  // A year later: 50 of rent dated the 31st and 999 dated New Year's day.
  set_shop_clock("2027-01-01T08:15:00.000Z");
  sign_in(1);
  money("expense", "Rent", 50, "2026-12-31");
  money("expense", "Rent", 999, "2027-01-01");

  // December holds the rent of 100 and the 50 dated the 31st, two entries and 150 together. The
  // 999 belongs to January by its own date, although both late entries were made on the same day.
  auto expenses = run("expenses");
  ASSERT_TRUE(expenses.ok()) << expenses;
  EXPECT_EQ(expenses.body["rows"], json::parse(R"([[{"text": "Rent", "value": null}, {"text": null, "value": 2},
                                                    {"text": null, "value": 150}]])"));
  EXPECT_EQ(run("revenue").body["totals"][2]["value"], 70);

  auto cash = run("cash");
  ASSERT_TRUE(cash.ok()) << cash;
  // 12th: closed, revenue 70 in; 13th: opening 1000, in 300 + 200, out 100 + 40, not closed; 31st: the 12th's
  // count carried, the rent out.
  EXPECT_EQ(cash.body["rows"], json::parse(R"([
      [{"text": "2026-12-12", "value": null}, {"text": null, "value": 0}, {"text": null, "value": 70},
       {"text": null, "value": 0}, {"text": null, "value": 70}, {"text": null, "value": 60},
       {"text": null, "value": -10}],
      [{"text": "2026-12-13", "value": null}, {"text": null, "value": 1000}, {"text": null, "value": 500},
       {"text": null, "value": 140}, {"text": null, "value": 1360}, {"text": "", "value": null},
       {"text": "", "value": null}],
      [{"text": "2026-12-31", "value": null}, {"text": null, "value": 60}, {"text": null, "value": 0},
       {"text": null, "value": 50}, {"text": null, "value": 10}, {"text": "", "value": null},
       {"text": "", "value": null}]])"));
  // The one day with a count supplies the whole total; the days not closed have no difference and
  // do not enter as zeros.
  EXPECT_EQ(cash.body["totals"][6]["value"], -10);
  // The opening 1000 is not income, so the money coming in is 70 on the 12th and 300 + 200 on the
  // 13th.
  EXPECT_EQ(summary().body["cashInPaisa"], 70 + 500);
  EXPECT_EQ(summary().body["cashOutPaisa"], 140 + 50);
  // The day not closed has no counted cash: an empty field in CSV, no cell in XLSX.
  const std::vector<std::string> cash_headers = {"Date", "Opening", "In", "Out", "Expected", "Counted", "Difference"};
  ASSERT_TRUE(export_to("cash", out_ / "cash.csv", "csv", cash_headers).ok());
  // Index 2 is the second day, after the header and the 12th. Amounts are in rupees, so 1360 reads
  // 13.60, and the line ends in two empty fields for the missing count and difference.
  EXPECT_EQ(lines_of(read_file(out_ / "cash.csv"))[2], "13-12-2026,10,5,1.40,13.60,,");
  ASSERT_TRUE(export_to("cash", out_ / "cash.xlsx", "xlsx", cash_headers).ok());
  const std::string sheet = out_ / "cash.xml";
  ASSERT_EQ(std::system(("unzip -p '" + (out_ / "cash.xlsx").string() + "' xl/worksheets/sheet1.xml > '" + sheet + "'").c_str()), 0);
  // F is the sixth column, the count. Row 5 is the closed 12th, and row 6, the 13th, must have no
  // such cell: a written zero would claim that the drawer was counted and empty.
  EXPECT_NE(read_file(sheet).find("<c r=\"F5\""), std::string::npos);  // the closed day's count
  EXPECT_EQ(read_file(sheet).find("<c r=\"F6\""), std::string::npos);

  // What customer 7 still owes; the advance customer 8 holds is owed by the shop, not to it.
  auto receivables = run("receivables");
  ASSERT_EQ(receivables.body["rows"].size(), 1u);
  EXPECT_EQ(receivables.body["rows"][0][2]["value"], 500);
  EXPECT_TRUE(receivables.body["undated"]);
  EXPECT_EQ(summary().body["receivablesPaisa"], 500);
  // The receipt, not the refund nor the opening balances.
  auto recovery = run("recovery");
  ASSERT_EQ(recovery.body["rows"].size(), 1u);
  EXPECT_EQ(recovery.body["rows"][0][3]["text"], "rcpt 1");
  EXPECT_EQ(recovery.body["rows"][0][5]["value"], 200);
  EXPECT_EQ(summary().body["receiptsPaisa"], 200);

  auto pl = run("profit_loss", filter("2026-11-15", "2027-01-10"));
  ASSERT_TRUE(pl.ok()) << pl;
  // The period touches three months, and each has its row, November with nothing booked in it as
  // well. That puts December at index 1 and January at index 2.
  ASSERT_EQ(pl.body["rows"].size(), 3u);
  EXPECT_EQ(pl.body["rows"][1][0]["text"], "2026-12");
  EXPECT_EQ(pl.body["rows"][1][4]["value"], 70);
  EXPECT_EQ(pl.body["rows"][1][5]["value"], 150);
  // January's row holds the 999 dated New Year's day, the counterpart of its absence from the
  // December expenses.
  EXPECT_EQ(pl.body["rows"][2][5]["value"], 999);
}

TEST_F(Reports, LabourAndCommissionOfJobCardsBilledAtTheCounter) {
  modules({"vehicles", "services", "job_cards", "commission", "credit"});
  sign_in(1);
  // The rate is in hundredths of a percent, so 250 is 2.5%. It is set before the bills are made.
  ok("set_labour_commission", {{"bp", 250}});
  // The command answers with the staff list, so the new entry is picked out by its name, which
  // must be unique in the test. If it is not found the id is 0.
  auto mechanic = [&](const char* name) {
    for (const auto& m : ok("save_staff", {{"id", nullptr}, {"input", {{"name", name}, {"role", "mechanic"},
                                                                         {"phone", ""}, {"cnic", ""},
                                                                         {"isActive", true}}}}))
      if (m["data"]["name"] == name) return m["id"].get<std::int64_t>();
    return std::int64_t{0};
  };
  const auto asif = mechanic("Asif"), bashir = mechanic("Bashir");
  const auto car = ok("save_vehicle", {{"id", nullptr}, {"input", {{"customerId", 7}, {"regNo", "LEA-1234"},
                                                                   {"vehicleType", "car"}, {"make", ""}, {"model", ""},
                                                                   {"color", ""}, {"notes", ""}, {"isActive", true}}}})
                       ["vehicles"][0]["id"];
  // Builds one labour line. The mechanic is passed as JSON so that a line can have a null in place
  // of an id.
  auto labour = [](const char* what, std::int64_t amount, json staff) {
    return json{{"description", what}, {"mechanicStaffId", staff}, {"hoursMilli", 1000}, {"amountPaisa", amount}};
  };
  // Two cards billed at the counter, the first paid, the second on credit; the second's tuning names no
  // mechanic.
  bool paid = true;
  // Asif works on both cards, Bashir on one. The first card comes to 2400 and the second to 2800,
  // and the amounts of each line differ enough to tell which share belongs to whom.
  for (const json& lines : {json{labour("Brakes", 1600, asif), labour("Wash", 800, bashir)},
                            json{labour("Oil", 800, asif), labour("Tuning", 2000, nullptr)}}) {
    const json card = ok("save_job_card", {{"id", nullptr}, {"input", {{"customerId", 7}, {"vehicleId", car},
                                                                       {"fuelLevel", "1/2"}, {"complaints", ""},
                                                                       {"checklist", json::array()},
                                                                       {"parts", json::array()}, {"labour", lines},
                                                                       {"notes", ""}}}});
    // The draft for the bill is taken from the card itself, which links the two. The test changes
    // one field of it, the payment: true for the first card, false for the second, so the second
    // bill is left on credit.
    json draft = ok("job_card_draft", {{"id", card["id"]}});
    draft["payInFull"] = paid;
    paid = false;
    ok("save_invoice", {{"draft", draft}});
  }
  // A bill without a card and without labour adds nothing.
  sell({product_line(2, 1000)}, 7);

  // Asif has 1600 + 800 = 2400 on two cards. The tuning without a mechanic gets a row under the
  // dash, so the rows still add up to the summary's 5200.
  auto report = run("labour");
  ASSERT_TRUE(report.ok()) << report;
  // By amount: the mechanic, the lines, the cards, the labour.
  EXPECT_EQ(report.body["rows"], json::parse(R"([
      [{"text": "Asif", "value": null}, {"text": null, "value": 2}, {"text": null, "value": 2},
       {"text": null, "value": 2400}],
      [{"text": "\u2014", "value": null}, {"text": null, "value": 1}, {"text": null, "value": 1},
       {"text": null, "value": 2000}],
      [{"text": "Bashir", "value": null}, {"text": null, "value": 1}, {"text": null, "value": 1},
       {"text": null, "value": 800}]])"));
  EXPECT_EQ(summary().body["labourPaisa"], 5200);

  // 2.5% of each mechanic's labour; the bill on credit's share apart from the paid bills'.
  auto commission = run("commission");
  ASSERT_TRUE(commission.ok()) << commission;
  EXPECT_EQ(commission.body["rows"], json::parse(R"([
      [{"text": "Asif", "value": null}, {"text": null, "value": 2}, {"text": null, "value": 60},
       {"text": null, "value": 40}],
      [{"text": "Bashir", "value": null}, {"text": null, "value": 1}, {"text": null, "value": 20},
       {"text": null, "value": 20}]])"));
  // 60 for Asif and 20 for Bashir. The tuning's 2000 has nobody to earn on it and adds nothing. Of
  // Asif's 60, the 40 on the paid bill come from 2.5% of 1600.
  EXPECT_EQ(summary().body["commissionPaisa"], 80);
  json one = filter();
  one["staffId"] = bashir;
  EXPECT_EQ(run("commission", one).body["rows"].size(), 1u);
}

TEST_F(Reports, ExchangesListTheBillsOnBothSidesAndTheirSettlement) {
  modules({"exchanges"});
  sign_in(1);
  // Customer 7 swaps a 1000 item for a 300 one and takes 700 back in cash; a walk-in swaps a 300 item for two
  // and pays 300 more.
  const auto first = sell({product_line(1, 1000)}, 7);
  const auto second = sell({product_line(2, 1000)});
  // Hands back the bill's one piece, returned to stock, and sells the new lines in the same
  // command. Each bill swapped here has a single line, so the lowest line id is the piece in
  // question.
  auto swap = [&](std::int64_t invoice, std::optional<std::int64_t> customer_id, std::initializer_list<Line> lines,
                  const char* settlement) {
    Draft d = draft_of(lines);
    d.customerId = customer_id;
    const auto item = scalar("SELECT MIN(id) FROM invoice_items WHERE invoice_id = " + std::to_string(invoice));
    ok("exchange", {{"input", {{"invoiceId", invoice},
                               {"lines", {{{"invoiceItemId", item}, {"qtyMilli", 1000}, {"restock", true}}}},
                               {"reason", "wrong one"}, {"draft", draft_json(d)}, {"settlement", settlement}}}});
  };
  // New goods of 300 against 1000 returned leave -700, which the settlement pays out. In the
  // second swap 600 against 300 leaves 300 to collect.
  swap(first, 7, {product_line(2, 1000)}, "refunded");
  // The customer paid more: collected, whatever the dialog offered for money going back.
  swap(second, std::nullopt, {product_line(2, 2000)}, "refunded");

  auto r = run("exchanges");
  ASSERT_TRUE(r.ok()) << r;
  ASSERT_EQ(r.body["rows"].size(), 2u);
  const json& back = r.body["rows"][0];
  EXPECT_EQ(back[1]["text"], text("SELECT invoice_no FROM invoices WHERE id = " + std::to_string(first)));
  // The numbers of the return and of the new bill are read from the first stored rows, which fits
  // the first exchange: the report lists the two in the order they were made.
  EXPECT_EQ(back[2]["text"], text("SELECT return_no FROM returns ORDER BY id LIMIT 1"));
  EXPECT_EQ(back[3]["text"], text("SELECT invoice_no FROM invoices WHERE id = (SELECT new_invoice_id FROM exchanges "
                                  "ORDER BY id LIMIT 1)"));
  EXPECT_EQ(back[4]["text"], "Customer 7");
  EXPECT_EQ(back[5]["value"], 1000);
  EXPECT_EQ(back[6]["value"], 300);
  // The sign follows the shop's side: negative when money goes back to the customer, positive when
  // the customer pays more.
  EXPECT_EQ(back[7]["value"], -700);
  EXPECT_EQ(back[8]["text"], "refunded");
  const json& more = r.body["rows"][1];
  EXPECT_EQ(more[4]["text"], "");
  EXPECT_EQ(more[7]["value"], 300);
  EXPECT_EQ(more[8]["text"], "collected");
  // -700 + 300 = -400, so the total is the net of both directions and not a sum of amounts moved.
  EXPECT_EQ(r.body["totals"][7]["value"], -400);
  // Only the 700 paid back leaves the drawer.
  EXPECT_EQ(ok("cash_day", {{"date", "2026-12-13"}})["summary"]["expectedPaisa"], 1000 + 300 - 700 + 300);
  // One customer's filter: that customer's exchange alone.
  json one = filter();
  // The filter goes by the customer on the exchange, so the walk-in's row drops out.
  one["customerId"] = 7;
  EXPECT_EQ(run("exchanges", one).body["rows"].size(), 1u);
}

}  // namespace
}  // namespace qalix::test
