// Sixty days of random trade made through the commands (sales, returns,
// purchases, expenses, account receipts and refunds, cash-book entries, day
// closes), then every view of the same figures must agree: the day-by-day
// report and the bill list, the summary and plain sums over the bills, the
// months and the range, the grouped reports and the line figures, the
// dashboard and today's summary, the cash report and each day's cash book.
#include <gtest/gtest.h>

#include <random>

#include "core/dates.h"
#include "counter_fixture.h"

namespace qalix::test {
namespace {

// Plays a repeatable run of shop commands against the test database, then queries that database
// through separate reports and checks that their figures match to the paisa. The fixture lays down
// a small catalogue and six customers whose ids the test draws from, and its helpers run a
// command, fetch a report, list dates and add up a report column. The test first builds the trade
// one day at a time, moving the shop clock forward, and only compares once all sixty days are in.
// The clock then still stands on the last day, which the dashboard checks rely on.
class ReportsProperty : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    modules({"purchase_orders"});
    category(10, std::nullopt);
    category(11, 10);
    category(12, std::nullopt);
    product(1, "stock", "pcs", 1000, 640, ", category_id", ", 11");
    product(2, "stock", "l", 333, 201, ", category_id", ", 10");
    product(3, "stock", "pcs", 2550, 1999, ", category_id", ", 12");
    // Product 4 gets no category, so the grouped reports also have to total lines that belong to
    // no group.
    product(4, "stock", "pcs", 777, 0);
    // Sales take out at most 60 days x 3 bills x 3 lines x 3000 = 1,620,000 thousandths of an
    // item, so stock lasts without the random purchases.
    for (int p = 1; p <= 4; ++p) stock(p, 10'000'000);
    for (int c = 7; c <= 12; ++c) customer(c);
  }

  static json filter(const std::string& from, const std::string& to) { return {{"dateFrom", from}, {"dateTo", to}}; }
  // A refused command is recorded as a failure but does not stop the test, because an ASSERT
  // cannot be used in a function that returns a value. The body comes back either way.
  json ok(const char* name, const json& args) {
    auto r = h.call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r;
    return r.body;
  }
  json report(const char* id, const json& f) { return ok("run_report", {{"id", id}, {"filter", f}}); }
  // Both ends are included, and stepping in sys_days crosses month ends, so 2026-10-31 is followed
  // by 2026-11-01. The parsed dates are dereferenced unchecked, so callers must pass valid ones.
  static std::vector<std::string> dates_of(const std::string& from, const std::string& to) {
    std::vector<std::string> out;
    for (auto d = date::sys_days{*dates::parse_date(from)}; d <= date::sys_days{*dates::parse_date(to)}; d += date::days{1})
      out.push_back(dates::format_date(date::year_month_day{d}));
    return out;
  }
  // Cells hold their figure under "value". A null cell counts as zero, and a report without rows
  // sums to zero.
  static std::int64_t column_sum(const json& rep, std::size_t col) {
    std::int64_t s = 0;
    for (const auto& row : rep["rows"]) s += row[col]["value"].is_null() ? 0 : row[col]["value"].get<std::int64_t>();
    return s;
  }
};

TEST_F(ReportsProperty, EveryViewOfSixtyRandomDaysAgrees) {
  // The fixed seed gives the same trade on each run. Adding, removing or reordering a pick call
  // shifts every later draw and so changes the whole data set.
  std::mt19937 rng(20261213);
  // Gives 0 to n - 1, so pick(4) == 0 is true about one time in four. n must be above zero, as it
  // is the divisor.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Sixty days from 15 October end on 13 December: 17 days in October, 30 in November and 13 in
  // December. The literal start date used for the range below must match this one.
  const auto first = date::sys_days{date::year{2026} / 10 / 15};
  std::vector<std::int64_t> invoices;
  std::string today;
  const std::int64_t categories[] = {scalar("SELECT id FROM expense_categories WHERE name = 'Rent'"),
                                     scalar("SELECT id FROM expense_categories WHERE name = 'Tea and meals'")};
  const json by_card = type_id("card");
  std::int64_t closes = 0;
  for (int d = 0; d < 60; ++d) {
    today = dates::format_date(date::year_month_day{first + date::days{d}});
    set_shop_clock((today + "T09:00:00.000Z").c_str());
    sign_in(1);
    if (pick(4) == 0)
      ok("add_cash_entry", {{"input", {{"kind", "opening"}, {"amountPaisa", pick(5000)}, {"note", ""}}}});
    for (int s = pick(4); s > 0; --s) {
      Draft dr;
      dr.payInFull = true;
      for (int l = 1 + pick(3); l > 0; --l) {
        const int variant = 1 + pick(4);  // item 2 is sold by the litre, the others whole
        // Quantities are in thousandths: item 2 sells in quarter litres up to 3000, the others as
        // 1000, 2000 or 3000. A quarter litre at 333 comes to 83.25, so rounding has to agree
        // between the views too.
        auto line = product_line(variant, variant == 2 ? 250 * (1 + pick(12)) : 1000 * (1 + pick(3)));
        if (pick(4) == 0) line.lineDiscountPaisa = test::amount_of(pick(40));
        dr.lines.push_back(line);
      }
      if (pick(3) != 0) dr.customerId = 7 + pick(6);
      auto r = h.call("save_invoice", {{"draft", draft_json(dr)}});
      // Stops here on a refusal, since the next line reads the new bill's id from the body.
      ASSERT_TRUE(r.ok()) << r;
      invoices.push_back(r.body["invoice"]["id"].get<std::int64_t>());
    }
    // The empty check must come first, as pick(0) would divide by zero.
    if (!invoices.empty() && pick(5) == 0) {
      // Draws from every bill so far, so a return can fall in a later day or month than its sale.
      const auto id = invoices[static_cast<std::size_t>(pick(static_cast<int>(invoices.size())))];
      // Takes only the bill's first line, at its full quantity, so drawing the same bill twice
      // asks for the same return again.
      const auto item = scalar("SELECT MIN(id) FROM invoice_items WHERE invoice_id = " + std::to_string(id));
      const auto qty = scalar("SELECT qty_milli FROM invoice_items WHERE id = " + std::to_string(item));
      const json in = {{"invoiceId", id}, {"lines", {{{"invoiceItemId", item}, {"qtyMilli", qty}, {"restock", pick(2) == 0}}}},
                       {"refundMethod", "cash"}, {"paymentTypeId", nullptr}, {"reason", "changed mind"}};
      (void)h.call("create_return", {{"input", in}});  // a line already returned in full is refused: fine
    }
    if (pick(5) == 0) {
      const json line = {{"variantId", 1 + pick(4)}, {"unitId", nullptr}, {"qtyMilli", 1000 * (1 + pick(9))},
                         {"pricePaisa", 100 + pick(900)}, {"retailPricePaisa", nullptr},
                         {"discountedPricePaisa", nullptr}, {"updatePrices", false}, {"batchNo", ""},
                         {"mfgDate", nullptr}, {"expiryDate", nullptr}};
      const json in = {{"supplierId", nullptr}, {"warehouseId", nullptr}, {"supplierInvoiceNo", ""},
                       {"lines", {line}}, {"discountPaisa", 0}, {"otherChargesPaisa", 0}, {"notes", ""},
                       {"billImage", {{"kind", "keep"}}}};
      ok("stock_in", {{"input", in}, {"pay", {{"amountPaisa", 0}, {"paymentTypeId", nullptr}, {"reference", ""}}}});
    }
    // A null payment type stands for cash. About a quarter of the expenses go by card, so expenses
    // and cash paid out are not the same figure.
    if (pick(3) == 0)
      ok("save_money", {{"kind", "expense"}, {"id", nullptr}, {"reason", ""},
                        {"input", {{"businessDate", nullptr}, {"categoryId", categories[pick(2)]},
                                   {"amountPaisa", 100 + pick(5000)}, {"paymentTypeId", pick(4) == 0 ? by_card : json()},
                                   {"reference", ""}, {"description", "day " + today}, {"staffId", nullptr},
                                   {"recurring", "none"}}}});
    if (pick(4) == 0) {
      // Money taken on account (in cash or by card), and now and then part of an advance paid back.
      const int c = 7 + pick(6);
      ok("receive_payment", {{"input", {{"customerId", c}, {"amountPaisa", 1 + pick(3000)},
                                        {"paymentTypeId", pick(3) == 0 ? by_card : json()}, {"reference", ""},
                                        {"note", ""}}}});
      // The amount can exceed what the customer has in advance, for instance 500 after a receipt
      // of 10, so the outcome is not checked.
      if (pick(2) == 0)
        (void)h.call("refund_advance", {{"input", {{"customerId", c}, {"amountPaisa", 1 + pick(500)},
                                                   {"paymentTypeId", nullptr}, {"reference", ""}, {"note", ""}}}});
    }
    if (pick(6) == 0) {
      const char* kinds[] = {"from_owner", "to_owner", "other_in", "other_out"};
      ok("add_cash_entry", {{"input", {{"kind", kinds[pick(4)]}, {"amountPaisa", 1 + pick(2000)}, {"note", "float"}}}});
    }
    // Some days are closed (the next opening carries their count), one of them reopened.
    if (d < 59 && pick(4) == 0) {
      // The count is drawn without regard to the expected cash, so closes carry real differences
      // for the cash report to show.
      ok("close_day", {{"input", {{"businessDate", nullptr}, {"countedPaisa", pick(20000)}, {"denominations", nullptr},
                                  {"note", ""}}}});
      // Counts every close made, including the one undone. Only the third is reopened, on the same
      // day.
      if (++closes == 3) ok("reopen_day", {{"businessDate", today}, {"reason", "miscounted"}});
    }
  }
  // Three closes prove that the reopening took place; without it the reopened case would go
  // untested.
  ASSERT_GE(closes, 3);
  ASSERT_GT(invoices.size(), 40u);
  const std::string from = "2026-10-15";
  const json range = filter(from, today);

  // The day-by-day report against the bill list.
  const json daily = report("daily", range);
  const json sales = report("sales", range);
  EXPECT_EQ(column_sum(daily, 2), sales["totals"][6]["value"].get<std::int64_t>());
  EXPECT_EQ(column_sum(daily, 1), static_cast<std::int64_t>(sales["rows"].size()));

  // The summary against plain sums over the live bills.
  const json s = ok("report_summary", {{"filter", range}});
  // Dates are stored as year-month-day text, so BETWEEN compares them in calendar order with both
  // ends included.
  const std::string live = " FROM invoices WHERE deleted_at IS NULL AND business_date BETWEEN '" + from + "' AND '" +
                           today + "'";
  EXPECT_EQ(s["salesPaisa"], scalar("SELECT SUM(total_paisa)" + live));
  EXPECT_EQ(s["taxPaisa"], scalar("SELECT SUM(tax_paisa)" + live));
  EXPECT_EQ(s["paidPaisa"], scalar("SELECT SUM(paid_paisa)" + live));
  EXPECT_EQ(s["invoices"], scalar("SELECT COUNT(*)" + live));
  EXPECT_EQ(s["discountsPaisa"], scalar("SELECT SUM(line_discount_paisa + invoice_discount_paisa + "
                                        "coupon_discount_paisa + loyalty_discount_paisa)" + live));
  EXPECT_EQ(column_sum(daily, 3), s["returnsPaisa"].get<std::int64_t>());
  EXPECT_EQ(column_sum(daily, 9), s["netProfitPaisa"].get<std::int64_t>());

  // The months and the monthly profit and loss add up to the range.
  const json a = ok("analytics", {{"filter", range}});
  std::int64_t months_sales = 0;
  for (const auto& m : a["months"]) months_sales += m["salesPaisa"].get<std::int64_t>();
  // October, November and December, the first and last only in part.
  EXPECT_EQ(a["months"].size(), 3u);
  EXPECT_EQ(months_sales, s["salesPaisa"].get<std::int64_t>());
  EXPECT_EQ(a["salesPaisa"], s["salesPaisa"]);
  const json pl = report("profit_loss", range);
  EXPECT_EQ(column_sum(pl, 1), s["revenuePaisa"].get<std::int64_t>());
  EXPECT_EQ(column_sum(pl, 3), s["grossProfitPaisa"].get<std::int64_t>());
  EXPECT_EQ(column_sum(pl, 5), s["expensesPaisa"].get<std::int64_t>());
  EXPECT_EQ(column_sum(pl, 6), s["netProfitPaisa"].get<std::int64_t>());

  // The grouped reports total the line figures.
  for (const char* id : {"categories", "products", "brands", "supplier_sales"}) {
    // No brand or supplier is set up here, so the totals must keep lines without a group or they
    // fall short of the line figures.
    const json g = report(id, range);
    EXPECT_EQ(g["totals"][2]["value"], s["lineSalesPaisa"]) << id;
    EXPECT_EQ(g["totals"][3]["value"], s["cogsPaisa"]) << id;
  }

  // The dashboard's stats are today's summary.
  const json dash = ok("dashboard", json::object());
  const json t = ok("report_summary", {{"filter", filter(today, today)}});
  EXPECT_EQ(dash["today"], today);
  EXPECT_EQ(dash["stats"]["salesPaisa"], t["salesPaisa"]);
  EXPECT_EQ(dash["stats"]["invoices"], t["invoices"]);
  EXPECT_EQ(dash["stats"]["returnsPaisa"], t["returnsPaisa"]);
  EXPECT_EQ(dash["stats"]["receivablesPaisa"], t["receivablesPaisa"]);
  EXPECT_EQ(dash["stats"]["grossProfitPaisa"], t["grossProfitPaisa"]);

  // The cash report is each day's cash book: a row for every day with cash
  // moved or a close standing, its counted cash and difference from that close.
  const json cash = report("cash", range);
  // Cursor into the report's rows, moved on only for days that should have one.
  std::size_t row = 0;
  std::int64_t in = 0, out = 0, difference = 0;
  for (const auto& date : dates_of(from, today)) {
    const json book = ok("cash_day", {{"date", date}});
    const json& sum = book["summary"];
    // A reopened day may still carry a close record, so its status is checked as well as its
    // presence.
    const bool closed = !book["close"].is_null() && book["close"]["status"] == "closed";
    // The cursor stays put here, so an unwanted row for a quiet day shows up as a date mismatch on
    // the next expected one.
    if (!closed && sum["cashInPaisa"] == 0 && sum["cashOutPaisa"] == 0) continue;
    ASSERT_LT(row, cash["rows"].size()) << date;
    const json& r = cash["rows"][row++];
    EXPECT_EQ(r[0]["text"], date);
    EXPECT_EQ(r[1]["value"], sum["openingPaisa"]) << date;
    EXPECT_EQ(r[2]["value"], sum["cashInPaisa"]) << date;
    EXPECT_EQ(r[3]["value"], sum["cashOutPaisa"]) << date;
    EXPECT_EQ(r[4]["value"], sum["expectedPaisa"]) << date;
    // json() is null: a day that is open or reopened must show no count, rather than zero.
    EXPECT_EQ(r[5]["value"], closed ? book["close"]["countedPaisa"] : json()) << date;
    EXPECT_EQ(r[6]["value"], closed ? book["close"]["differencePaisa"] : json()) << date;
    in += sum["cashInPaisa"].get<std::int64_t>();
    out += sum["cashOutPaisa"].get<std::int64_t>();
    if (closed) difference += book["close"]["differencePaisa"].get<std::int64_t>();
  }
  // Catches surplus rows after the last expected day, which the loop would not reach.
  EXPECT_EQ(row, cash["rows"].size());
  EXPECT_EQ(cash["totals"][6]["value"], difference);
  EXPECT_EQ(in, s["cashInPaisa"].get<std::int64_t>());
  EXPECT_EQ(out, s["cashOutPaisa"].get<std::int64_t>());
  // Today's drawer on the dashboard is today's cash book.
  EXPECT_EQ(dash["stats"]["cashExpectedPaisa"], ok("cash_day", {{"date", today}})["summary"]["expectedPaisa"]);
}

}  // namespace
}  // namespace qalix::test
