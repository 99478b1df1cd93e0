// The arithmetic of a bill, the spreading of amounts over lines, the net
// line values of a stored bill, and the draft's JSON forms and clean-up.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

#include "core/arith.h"
#include "services/invoice/draft.h"
#include "services/invoice/totals.h"

namespace qalix {
namespace {

using services::invoice::DiscountKind;
using services::invoice::InvoiceDraft;
using services::invoice::TotalsInput;
using services::invoice::TotalsLineInput;

// Folds a result into one string, so a table can expect either "ok" or an error key in the same
// column. The string comes back as std::string, which makes EXPECT_EQ against a const char*
// compare the text and not the pointers.
std::string key_of(const Result<services::invoice::Totals>& r) { return r.ok() ? "ok" : r.error().detail(); }

// Quantities are in thousandths of a unit, so one_line(1000, 1000) is one unit at 1000 paisa.
// Everything else keeps the defaults of TotalsInput: no bill discount, charges, shipping, GST mode
// or rounding.
TotalsInput one_line(std::int64_t qty, std::int64_t price) {
  TotalsInput in;
  in.lines.push_back({qty, price, std::nullopt, 0});
  return in;
}

// Lines whose totals add up to exactly INT64_MAX, each price within the
// money limit: 922 lines of a million units at the largest price, one more
// line at that price and one at 10.00 for what is left.
std::vector<TotalsLineInput> lines_adding_up_to_int64_max() {
  // With a limit of 10,000,000,000 paisa the 922 full lines make 9,220,000,000,000,000,000, which
  // leaves 3,372,036,854,775,807 for the two lines below. The split depends on that limit: if
  // kMaxAmountPaisa changes, the quantities here must be worked out again or the overflow cases
  // stop sitting on the edge.
  const std::int64_t price = kMaxAmountPaisa;
  std::vector<TotalsLineInput> lines(922, TotalsLineInput{1'000'000'000, price, std::nullopt, 0});
  lines.push_back({337'203'685, price, std::nullopt, 0});  // 3,372,036,850,000,000
  // 4775.807 units at 1000 paisa give exactly 4,775,807, with nothing lost to rounding. One more
  // paisa anywhere on the bill now passes INT64_MAX.
  lines.push_back({4'775'807, 1000, std::nullopt, 0});
  return lines;
}

// The worked bill: two lines, a 5% bill discount, charges, shipping, 17% GST,
// rounding to rupees; in both GST modes.
TEST(InvoiceTotals, WholeBillInBothGstModes) {
  TotalsInput in;
  // The second line is 1.5 units at 3333, which is 4999.5 and rounds to a gross of 5000. At the
  // discounted price of 3000 it costs 4500, so the item discount is 500, and the line discount of
  // 100 leaves 4400.
  in.lines = {{2000, 15000, std::nullopt, 0}, {1500, 3333, 3000, 100}};
  in.invoice_discount_kind = DiscountKind::percent;
  // Percentages are in hundredths of a percent, so 500 is 5%: 34400 gives a discount of 1720.
  in.invoice_discount_value = 500;
  in.service_charges_paisa = 2000;
  in.shipping_paisa = 1000;
  // Tax is taken on 34400 - 1720 + 2000 = 34680, without the shipping. Exclusive: 34680 * 17% =
  // 5895.6, so 5896 goes on top. Inclusive: 34680 * 1700 / 11700 = 5038.97, so 5039 is already
  // inside the amount.
  in.gst_rate_bp = 1700;
  in.round_to_rupee = true;
  struct Case {
    db::settings::GstMode mode;
    // The expected shares follow the weights 30000, 4400 and 2000, that is the line totals before
    // the bill discount, plus the service charges. For a tax of 5896 the exact parts are 4859.34,
    // 712.75 and 323.96; rounded down they leave two paisa, which go to the largest fractions and
    // give 4859, 713 and 324.
    std::int64_t tax, share1, share2, share_sc, total, round_off;
    bool inclusive;
  } cases[] = {
      {db::settings::GstMode::exclusive, 5896, 4859, 713, 324, 41600, 24, false},
      {db::settings::GstMode::inclusive, 5039, 4153, 609, 277, 35700, 20, true},
  };
  for (const auto& c : cases) {
    in.gst_mode = c.mode;
    auto r = services::invoice::compute_totals(in);
    ASSERT_TRUE(r.ok()) << r.error().text();
    const auto& t = *r;
    EXPECT_EQ(t.lines[0].grossPaisa, 30000);
    EXPECT_EQ(t.lines[0].itemizedDiscountPaisa, 0);
    EXPECT_EQ(t.lines[0].lineTotalPaisa, 30000);
    EXPECT_EQ(t.lines[1].grossPaisa, 5000);
    EXPECT_EQ(t.lines[1].itemizedDiscountPaisa, 500);
    EXPECT_EQ(t.lines[1].chargedPricePaisa, 3000);
    EXPECT_EQ(t.lines[1].lineTotalPaisa, 4400);
    EXPECT_EQ(t.subtotalPaisa, 34400);
    EXPECT_EQ(t.invoiceDiscountPaisa, 1720);
    EXPECT_EQ(t.taxablePaisa, 34680);
    // The item discount of 500, the line discount of 100 and the bill discount of 1720.
    EXPECT_EQ(t.userDiscountPaisa, 2320);
    EXPECT_EQ(t.taxPaisa, c.tax);
    EXPECT_EQ(t.lines[0].taxPaisa, c.share1);
    EXPECT_EQ(t.lines[1].taxPaisa, c.share2);
    EXPECT_EQ(t.serviceChargesTaxPaisa, c.share_sc);
    // Exclusive: 34680 + 5896 + 1000 shipping = 41576, rounded to 41600 with 24 as the round-off.
    // Inclusive: 34680 + 1000 = 35680, rounded to 35700 with 20.
    EXPECT_EQ(t.totalPaisa, c.total);
    EXPECT_EQ(t.roundOffPaisa, c.round_off);
    EXPECT_EQ(t.taxInclusive, c.inclusive);
  }
}

// Each case gives the error key expected for one input, and limits are tested from both sides
// where the edge matters. A case that breaks more than one rule also fixes the order of the
// checks, so moving a check in compute_totals can change which key comes back.
TEST(InvoiceTotals, RefusesWithTheFirstBrokenRule) {
  auto with = [](auto f) {
    // The starting bill is one unit at 1000 paisa, so its subtotal is 1000. The amounts in the
    // cases are chosen around that figure, such as a line discount of 1000 that passes and one of
    // 1001 that is refused.
    TotalsInput in = one_line(1000, 1000);
    f(in);
    return in;
  };
  struct Case {
    const char* name;
    TotalsInput in;
    const char* key;
  } cases[] = {
      {"no lines", with([](TotalsInput& i) { i.lines.clear(); }), "errors.noLines"},
      {"zero quantity", one_line(0, 100), "errors.quantity"},
      {"a million units", one_line(1'000'000'000, 1), "ok"},
      {"minus a million units is a buy-back outweighing the bill", one_line(-1'000'000'000, 1), "errors.negativeTotal"},
      {"one milli-unit above a million", one_line(1'000'000'001, 1), "errors.quantity"},
      {"negative price", one_line(1000, -1), "errors.priceNegative"},
      {"negative discounted price", with([](TotalsInput& i) { i.lines[0].discounted_price_paisa = -1; }),
       "errors.priceNegative"},
      {"negative line discount", with([](TotalsInput& i) { i.lines[0].line_discount_paisa = -1; }),
       "errors.priceNegative"},
      {"buy-back with an item discount", with([](TotalsInput& i) {
         // A discounted price of 400 is below the price of 500 and so is a real discount, which a
         // line with a negative quantity may not carry.
         i.lines.push_back({-1000, 500, 400, 0});
       }),
       "errors.buybackDiscount"},
      {"buy-back with a line discount", with([](TotalsInput& i) { i.lines.push_back({-1000, 500, std::nullopt, 1}); }),
       "errors.buybackDiscount"},
      {"buy-back with a discounted price above the price", with([](TotalsInput& i) {
         // At 600 against a price of 500 the discounted price gives no discount and is ignored, so
         // the buy-back rule is not broken. The bill comes to 1000 - 500 = 500.
         i.lines.push_back({-1000, 500, 600, 0});
       }),
       "ok"},
      {"line discount equal to the line", with([](TotalsInput& i) { i.lines[0].line_discount_paisa = 1000; }), "ok"},
      {"line discount one paisa more", with([](TotalsInput& i) { i.lines[0].line_discount_paisa = 1001; }),
       "errors.lineDiscount"},
      {"free line with a discount", with([](TotalsInput& i) { i.lines = {{1000, 0, std::nullopt, 1}}; }),
       "errors.lineDiscount"},
      {"buy-backs outweigh sales", with([](TotalsInput& i) { i.lines.push_back({-3000, 500, std::nullopt, 0}); }),
       "errors.negativeTotal"},
      {"percent above 100", with([](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::percent;
         // 10000 stands for 100%, so this is the first value above it; the figures test further
         // down shows that 10000 itself is accepted.
         i.invoice_discount_value = 10001;
       }),
       "errors.invoiceDiscount"},
      {"percent below 0", with([](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::percent;
         i.invoice_discount_value = -1;
       }),
       "errors.invoiceDiscount"},
      {"negative amount", with([](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::amount;
         // A negative amount gets the same key as a negative price, while a negative percentage
         // gets the key for the bill discount.
         i.invoice_discount_value = -1;
       }),
       "errors.priceNegative"},
      {"amount above the subtotal", with([](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::amount;
         i.invoice_discount_value = 1001;
       }),
       "errors.invoiceDiscount"},
      {"amount, coupon and loyalty above the subtotal", with([](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::amount;
         i.invoice_discount_value = 500;
         i.coupon_discount_paisa = 300;
         // 500 + 300 + 201 = 1001 against a subtotal of 1000. Each discount would fit by itself,
         // so the limit has to be applied to their sum.
         i.loyalty_discount_paisa = 201;
       }),
       "errors.invoiceDiscount"},
      {"kind none ignores its value", with([](TotalsInput& i) { i.invoice_discount_value = -99999; }), "ok"},
      {"negative coupon", with([](TotalsInput& i) { i.coupon_discount_paisa = -1; }), "errors.priceNegative"},
      {"negative shipping", with([](TotalsInput& i) { i.shipping_paisa = -1; }), "errors.priceNegative"},
      {"GST rate above 100%", with([](TotalsInput& i) {
         i.gst_mode = db::settings::GstMode::inclusive;
         // The rate is checked when a GST mode is set. The next case has no mode, and there 99999
         // passes.
         i.gst_rate_bp = 10001;
       }),
       "errors.gstRate"},
      {"no GST mode: any rate", with([](TotalsInput& i) { i.gst_rate_bp = 99999; }), "ok"},
      {"price at the money limit", one_line(1000, kMaxAmountPaisa), "ok"},
      {"price above the money limit", one_line(1000, kMaxAmountPaisa + 1), "errors.price"},
      {"negative discounted price before a price above the limit", with([](TotalsInput& i) {
         // Two rules are broken on one line: the price is one paisa above the limit and the
         // discounted price is negative. The expected key shows that the check for negative prices
         // comes first.
         i.lines = {{1000, kMaxAmountPaisa + 1, -1, 0}};
       }),
       "errors.priceNegative"},
      // A price whose line amount would pass 64 bits is above the limit long before.
      {"line amount beyond 64 bits", one_line(1'000'000'000, INT64_MAX), "errors.price"},
      {"lines adding up beyond 64 bits", with([](TotalsInput& i) {
         i.lines = lines_adding_up_to_int64_max();
         // One paisa on top of INT64_MAX. The sum must be caught before it overflows, because
         // signed overflow is undefined behaviour in C++.
         i.lines.push_back({1000, 1, std::nullopt, 0});
       }),
       "errors.quantity"},
      {"shipping on top beyond 64 bits", with([](TotalsInput& i) {
         i.lines = lines_adding_up_to_int64_max();
         // Here the lines themselves still fit and the overflow would come from adding the
         // shipping, so that later addition needs its own check.
         i.shipping_paisa = 1;
       }),
       "errors.quantity"},
      {"rounding at the top of the range cannot wrap", with([](TotalsInput& i) {
         i.lines = lines_adding_up_to_int64_max();
         // INT64_MAX ends in 07, so the nearest whole rupee lies 7 paisa below it and the rounded
         // total still fits in 64 bits.
         i.round_to_rupee = true;
       }),
       "ok"},
  };
  // The case name is printed on a mismatch, as many rows share the same key and the key alone
  // would not tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(key_of(services::invoice::compute_totals(c.in)), c.key) << c.name;
}

// Pins down the rounding of single figures with bills small enough to check by hand. The
// line_total column refers to the first line, and the other three columns to the whole bill. In
// the buy-back row the second line is -499.5, which becomes -500, so the total is 3000 - 500 =
// 2500.
TEST(InvoiceTotals, LineAndBillFigures) {
  struct Case {
    const char* name;
    TotalsInput in;
    std::int64_t line_total, tax, total, round_off;
  };
  // Takes the lines first and then lets f change the rest of the bill; the none lambda below
  // serves the cases that need no change.
  auto mk = [](std::vector<TotalsLineInput> lines, auto f) {
    TotalsInput in;
    in.lines = std::move(lines);
    f(in);
    return in;
  };
  auto none = [](TotalsInput&) {};
  Case cases[] = {
      {"half a paisa rounds up", mk({{1500, 333, std::nullopt, 0}}, none), 500, 0, 500, 0},
      {"a buy-back rounds away from zero too",
       mk({{3000, 1000, std::nullopt, 0}, {-1500, 333, std::nullopt, 0}}, none), 3000, 0, 2500, 0},
      {"a discounted price above the price is ignored", mk({{1000, 1000, 1200, 0}}, none), 1000, 0, 1000, 0},
      {"10% of 12345 is 1235", mk({{1000, 12345, std::nullopt, 0}}, [](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::percent;
         // 10% of 12345 is 1234.5; the half rounds up to 1235 and leaves 11110.
         i.invoice_discount_value = 1000;
       }),
       12345, 0, 11110, 0},
      {"100% takes the whole subtotal", mk({{1000, 12345, std::nullopt, 0}}, [](TotalsInput& i) {
         i.invoice_discount_kind = DiscountKind::percent;
         i.invoice_discount_value = 10000;
       }),
       12345, 0, 0, 0},
      {"exclusive 17% on 10000", mk({{1000, 10000, std::nullopt, 0}}, [](TotalsInput& i) {
         i.gst_mode = db::settings::GstMode::exclusive;
         i.gst_rate_bp = 1700;
         // Shipping joins the total after the tax has been worked out: 10000 + 1700 + 300 = 12000.
         // Were it taxed as well, the tax would be 1751.
         i.shipping_paisa = 300;
       }),
       10000, 1700, 12000, 0},
      {"inclusive 18% in 11800", mk({{1000, 11800, std::nullopt, 0}}, [](TotalsInput& i) {
         i.gst_mode = db::settings::GstMode::inclusive;
         // 11800 * 1800 / 11800 = 1800, so the price holds 10000 net and 1800 tax. The total is
         // 11800 + 300, as the tax is not added a second time.
         i.gst_rate_bp = 1800;
         i.shipping_paisa = 300;
       }),
       11800, 1800, 12100, 0},
      {"12350 rounds up to 12400", mk({{1000, 12350, std::nullopt, 0}}, [](TotalsInput& i) { i.round_to_rupee = true; }),
       12350, 0, 12400, 50},
      {"12349 rounds down to 12300", mk({{1000, 12349, std::nullopt, 0}}, [](TotalsInput& i) { i.round_to_rupee = true; }),
       12349, 0, 12300, -49},
  };
  // Success is asserted before the result is read, since lines[0] and the totals exist in a
  // successful result alone.
  for (const auto& c : cases) {
    auto r = services::invoice::compute_totals(c.in);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    EXPECT_EQ(r->lines[0].lineTotalPaisa, c.line_total) << c.name;
    EXPECT_EQ(r->taxPaisa, c.tax) << c.name;
    EXPECT_EQ(r->totalPaisa, c.total) << c.name;
    // The round-off is signed, as rounded total minus exact total: 12350 gives +50 and 12349 gives
    // -49.
    EXPECT_EQ(r->roundOffPaisa, c.round_off) << c.name;
  }
}

// Checks that the shares of lines and service charges together make up the bill's tax, first with
// no charges and then with charges as the sole thing that has a price.
TEST(InvoiceTotals, TaxIsSpreadOverLinesAndCharges) {
  TotalsInput in;
  in.lines = {{1000, 1000, std::nullopt, 0}, {1000, 1000, std::nullopt, 0}, {1000, 1000, std::nullopt, 0}};
  in.gst_mode = db::settings::GstMode::inclusive;
  in.gst_rate_bp = 10000;  // 3000 inclusive of 100%: tax 1500
  auto r = services::invoice::compute_totals(in);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->taxPaisa, 1500);
  // The sum is compared and not each share, so this check holds whichever line would receive a
  // leftover paisa.
  EXPECT_EQ(r->lines[0].taxPaisa + r->lines[1].taxPaisa + r->lines[2].taxPaisa, 1500);
  EXPECT_EQ(r->serviceChargesTaxPaisa, 0);

  // Every line free: the whole tax lies on the service charges.
  TotalsInput charges;
  charges.lines = {{1000, 0, std::nullopt, 0}, {2000, 0, std::nullopt, 0}};
  // 5000 * 17% = 850. Both lines weigh zero and the charges weigh 5000, so no part of the tax may
  // land on a free line.
  charges.service_charges_paisa = 5000;
  charges.gst_mode = db::settings::GstMode::exclusive;
  charges.gst_rate_bp = 1700;
  auto c = services::invoice::compute_totals(charges);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->taxPaisa, 850);
  EXPECT_EQ(c->serviceChargesTaxPaisa, 850);
  EXPECT_EQ(c->lines[0].taxPaisa, 0);
  EXPECT_EQ(c->lines[1].taxPaisa, 0);
}

// Each share is first rounded down, then the units left over go one by one to the largest
// remainders, and a tie goes to the earlier entry. For 10 over {2, 1} the exact parts are 6.67 and
// 3.33; 6 and 3 leave one unit, which goes to the first. In the last row the two weights add up to
// more than 64 bits hold, so the arithmetic inside needs a wider type or an equivalent.
TEST(Apportion, SplitsExactlyByLargestRemainder) {
  struct Case {
    std::int64_t total;
    std::vector<std::int64_t> weights, shares;
  } cases[] = {
      {10, {2, 1}, {7, 3}},
      {10, {1, 1, 1}, {4, 3, 3}},
      {100, {1, 1, 1, 0}, {34, 33, 33, 0}},
      {10, {0, -5}, {0, 10}},  // nothing weighs: the last takes it all, no division by zero
      {7, {0, 0, 0}, {0, 0, 7}},
      {0, {5, 5}, {0, 0}},
      {10, {}, {}},
      {INT64_MAX, {INT64_MAX, INT64_MAX}, {INT64_MAX / 2 + 1, INT64_MAX / 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(services::invoice::apportion_largest_remainder(c.total, c.weights), c.shares) << c.total;
}

// The three bill discounts add up to 1000 and are spread over the positive lines of 6000 and 4000
// as 600 and 400. The line of -2000 takes no share and keeps its value.
TEST(NetLineValues, SpreadBillDiscountsAndAddTaxOnTop) {
  services::invoice::StoredBillFigures bill;
  bill.invoice_discount_paisa = 600;
  bill.coupon_discount_paisa = 300;
  bill.loyalty_discount_paisa = 100;
  bill.lines = {{11, 6000, 900}, {12, 4000, 600}, {13, -2000, 0}};
  bill.is_gst_invoice = true;
  // In inclusive mode the line amounts already contain the tax, so the net values stay at 5400 and
  // 3600.
  bill.gst_mode = "inclusive";
  using services::invoice::NetLineValue;
  EXPECT_EQ(services::invoice::compute_net_line_values(bill),
            (std::vector<NetLineValue>{{11, 5400, 900}, {12, 3600, 600}, {13, -2000, 0}}));
  // In exclusive mode the line's own tax is added after the discount: 5400 + 900 = 6300 and 3600 +
  // 600 = 4200.
  bill.gst_mode = "exclusive";
  EXPECT_EQ(services::invoice::compute_net_line_values(bill),
            (std::vector<NetLineValue>{{11, 6300, 900}, {12, 4200, 600}, {13, -2000, 0}}));
  // The mode is still "exclusive" here, yet no tax is added once the bill is not a GST invoice:
  // the flag decides before the mode does.
  bill.is_gst_invoice = false;
  EXPECT_EQ(services::invoice::compute_net_line_values(bill)[0].net_paisa, 5400);
}

// Random bills: every figure adds up the way the bill is printed.
TEST(InvoiceTotals, RandomBillsAddUp) {
  // A fixed seed makes a failure repeatable with the same standard library. The numbers drawn by
  // uniform_int_distribution may differ between libraries, so the test relies on rules that hold
  // for any bill and not on particular figures.
  std::mt19937_64 rng(20261213);
  auto pick = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); };
  int computed = 0;
  for (int round = 0; round < 3000; ++round) {
    TotalsInput in;
    const int n = static_cast<int>(pick(1, 8));
    for (int i = 0; i < n; ++i) {
      TotalsLineInput l;
      // About one line in ten is a buy-back. Quantities start at 1, so zero, which is refused,
      // does not come up.
      l.qty_milli = pick(1, 20000) * (pick(0, 9) == 0 ? -1 : 1);
      l.unit_price_paisa = pick(0, 500000);
      // Buy-backs get no discounts because those would be refused. The discounted price may reach
      // 600000 while the price stops at 500000, so some lie above the price and must count as no
      // discount.
      if (l.qty_milli > 0 && pick(0, 2) == 0) l.discounted_price_paisa = pick(0, 600000);
      if (l.qty_milli > 0 && pick(0, 3) == 0) l.line_discount_paisa = pick(0, 2000);
      in.lines.push_back(l);
    }
    in.invoice_discount_kind = static_cast<DiscountKind>(pick(0, 2));
    // A percentage stays at or below 30%, and an amount at or below 50000 paisa, so that enough
    // bills pass the discount limit.
    in.invoice_discount_value = in.invoice_discount_kind == DiscountKind::percent ? pick(0, 3000) : pick(0, 50000);
    in.coupon_discount_paisa = pick(0, 1) ? pick(0, 20000) : 0;
    in.loyalty_discount_paisa = pick(0, 1) ? pick(0, 20000) : 0;
    in.service_charges_paisa = pick(0, 1) ? pick(0, 30000) : 0;
    in.shipping_paisa = pick(0, 1) ? pick(0, 30000) : 0;
    const auto mode = pick(0, 2);
    // A draw of 0 leaves the mode unset, which means a bill without GST even though a rate is set
    // on the next line.
    if (mode) in.gst_mode = mode == 1 ? db::settings::GstMode::inclusive : db::settings::GstMode::exclusive;
    in.gst_rate_bp = pick(0, 3000);
    in.round_to_rupee = pick(0, 1) == 1;

    auto r = services::invoice::compute_totals(in);
    if (!r.ok()) continue;  // refusals are covered by the table above
    ++computed;
    const auto& t = *r;
    std::int64_t gross = 0, itemized = 0, line_disc = 0, subtotal = 0, line_tax = 0;
    for (const auto& l : t.lines) {
      EXPECT_EQ(l.grossPaisa - l.itemizedDiscountPaisa - l.lineDiscountPaisa, l.lineTotalPaisa);
      // A discounted price above the normal price must not turn into a negative discount, that is,
      // a surcharge.
      EXPECT_GE(l.itemizedDiscountPaisa, 0);
      gross += l.grossPaisa;
      itemized += l.itemizedDiscountPaisa;
      line_disc += l.lineDiscountPaisa;
      subtotal += l.lineTotalPaisa;
      line_tax += l.taxPaisa;
    }
    EXPECT_EQ(gross, t.grossPaisa);
    EXPECT_EQ(itemized, t.itemizedDiscountPaisa);
    EXPECT_EQ(line_disc, t.lineDiscountPaisa);
    EXPECT_EQ(subtotal, t.subtotalPaisa);
    EXPECT_GE(t.subtotalPaisa, 0);
    EXPECT_EQ(line_tax + t.serviceChargesTaxPaisa, t.taxPaisa);
    const std::int64_t discounts = t.invoiceDiscountPaisa + t.couponDiscountPaisa + t.loyaltyDiscountPaisa;
    EXPECT_EQ(t.taxablePaisa, t.subtotalPaisa - discounts + t.serviceChargesPaisa);
    // The discounts cannot exceed the subtotal, so what is left of the goods is zero or more and
    // the taxable amount cannot fall below the service charges.
    EXPECT_GE(t.taxablePaisa, t.serviceChargesPaisa);
    // Line totals plus charges minus discounts plus tax (when on top) is the grand total.
    EXPECT_EQ(t.subtotalPaisa + t.serviceChargesPaisa + t.shippingPaisa - discounts +
                  (t.taxInclusive ? 0 : t.taxPaisa) + t.roundOffPaisa,
              t.totalPaisa);
    // Coupon and loyalty discounts are left out of this figure, although they do reduce the total.
    EXPECT_EQ(t.userDiscountPaisa, t.itemizedDiscountPaisa + t.lineDiscountPaisa + t.invoiceDiscountPaisa);
    if (in.round_to_rupee) {
      EXPECT_EQ(t.totalPaisa % 100, 0);
      // Halves round up, so the round-off runs from -49, for a total ending in 49, to 50, for one
      // ending in 50.
      EXPECT_GE(t.roundOffPaisa, -49);
      EXPECT_LE(t.roundOffPaisa, 50);
    } else {
      EXPECT_EQ(t.roundOffPaisa, 0);
    }
    // The same input gives the same bill.
    EXPECT_EQ(services::invoice::compute_totals(in).value(), t);
  }
  // Refused bills are skipped above, so without this lower bound the test would also pass if
  // compute_totals refused everything.
  EXPECT_GT(computed, 1000);
}

// ---- the draft ----

wire::json minimal_draft() {
  // Holds the keys the tests treat as required. Optional ones such as customerId, payInFull,
  // couponCode and version are left out, so the first checks of the reading test see their
  // defaults.
  return {{"layout", "retail"},          {"walkinName", ""},         {"walkinPhone", ""},
          {"gstInvoice", false},         {"gstInvoiceNo", ""},       {"lines", wire::json::array()},
          {"invoiceDiscountKind", "none"}, {"invoiceDiscountValue", 0}, {"serviceChargesPaisa", 0},
          {"shippingPaisa", 0},          {"payments", wire::json::array()}, {"collectPreviousPaisa", 0},
          {"serviceMen", wire::json::array()}, {"additionalText", ""}, {"notes", ""}};
}

// Separates three situations: a key left out, a key set to null and a key with a wrong value.
// couponCode may be left out and then reads as empty, but null is refused; customerId may be null.
TEST(InvoiceDraftJson, ReadsWhatTheCounterSends) {
  auto read = [](const wire::json& j) { return services::invoice::deserialize_invoice_draft(j); };
  auto base = minimal_draft();
  auto d = read(base);
  ASSERT_TRUE(d.ok()) << d.error().text();
  EXPECT_FALSE(d->customerId);
  EXPECT_FALSE(d->payInFull);
  EXPECT_EQ(d->couponCode, "");
  EXPECT_EQ(d->exchangeCreditPaisa, 0);
  // A draft that names no stored bill's version (a new bill, an older caller).
  EXPECT_FALSE(d->version);

  struct Case {
    const char* name;
    // Every case starts from a fresh minimal draft and makes a single change, so the outcome can
    // be traced to that change. A kind may be written as a plain string or as an object with one
    // key whose value is null.
    std::function<void(wire::json&)> change;
    bool ok;
  } cases[] = {
      {"an unknown key is skipped", [](wire::json& j) { j["foo"] = {{"x", 1}}; }, true},
      {"customerId null is a walk-in", [](wire::json& j) { j["customerId"] = nullptr; }, true},
      {"couponCode null is refused", [](wire::json& j) { j["couponCode"] = nullptr; }, false},
      {"notes left out is refused", [](wire::json& j) { j.erase("notes"); }, false},
      {"serviceMen left out is refused", [](wire::json& j) { j.erase("serviceMen"); }, false},
      {"percent as an object", [](wire::json& j) { j["invoiceDiscountKind"] = {{"percent", nullptr}}; }, true},
      {"Percent in capitals", [](wire::json& j) { j["invoiceDiscountKind"] = "Percent"; }, false},
      {"percent object with a value", [](wire::json& j) { j["invoiceDiscountKind"] = {{"percent", 1}}; }, false},
      {"empty object", [](wire::json& j) { j["invoiceDiscountKind"] = wire::json::object(); }, false},
      {"a fraction in a quantity",
       [](wire::json& j) {
         // Quantities are whole thousandths, so 1.5 is refused and not cut to 1. The next case
         // shows that a line with these same four keys is otherwise complete.
         j["lines"] = wire::json::array({{{"kind", "product"}, {"qtyMilli", 1.5}, {"unitPricePaisa", 0},
                                          {"lineDiscountPaisa", 0}}});
       },
       false},
      {"a buy-back line written as an object, negative quantity",
       [](wire::json& j) {
         j["lines"] = wire::json::array({{{"kind", {{"buyback", nullptr}}}, {"qtyMilli", -1000},
                                          {"unitPricePaisa", 0}, {"lineDiscountPaisa", 0}}});
       },
       true},
  };
  for (const auto& c : cases) {
    auto j = minimal_draft();
    c.change(j);
    EXPECT_EQ(read(j).ok(), c.ok) << c.name;
  }
  // A key given twice is refused.
  wire::json twice;
  std::string err;
  ASSERT_TRUE(wire::parse_json(R"({"layout":"retail","layout":"service"})", twice, err));
  EXPECT_FALSE(read(twice).ok());
}

// Guards the written form as well as the round trip: a field missing from the writer would change
// the key count, and one missing from the reader would break the equality at the end when its
// value here differs from the default.
TEST(InvoiceDraftJson, WritesEveryKeyAndReadsBack) {
  InvoiceDraft d;
  d.customerId = 7;
  d.lines.push_back({});
  d.lines[0].kind = services::invoice::LineKind::buyback;
  d.lines[0].qtyMilli = -1000;
  d.payments.push_back({1, 500, "x"});
  d.couponCode = "EID";
  d.version = 3;
  const auto text = services::invoice::serialize_invoice_draft(d);
  wire::json j = wire::json::parse(text);
  // Unset fields are written too, as null where they have no value, like vehicleId below. A new
  // draft field means a new count here.
  EXPECT_EQ(j.size(), 30u);
  EXPECT_EQ(j["version"], 3);
  EXPECT_TRUE(j["vehicleId"].is_null());
  EXPECT_EQ(j.begin().key(), "layout");
  EXPECT_EQ(j["lines"][0]["kind"], "buyback");
  // No value in this draft contains a space, so any space found would come from formatting.
  EXPECT_EQ(text.find(' '), std::string::npos);
  auto back = services::invoice::deserialize_invoice_draft(j);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, d);
}

TEST(InvoiceDraftNormalize, TrimsLimitsAndDropsPaymentsOfAPaidBill) {
  InvoiceDraft d;
  // The raw name is 83 characters long and 80 after trimming. It is accepted, so the length must
  // be measured after the trim.
  d.walkinName = "  " + std::string(80, 'a') + " ";
  d.walkinPhone = " 3001234567 ";
  // Once trimmed, the number has ten digits and starts with 3; the expected result has a leading 0
  // added.
  d.notes = " note ";
  d.payInFull = true;
  d.payments = {{1, 100, ""}, {2, 200, ""}};
  auto n = services::invoice::normalize_invoice_draft(d, true);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->walkinName, std::string(80, 'a'));
  EXPECT_EQ(n->walkinPhone, "03001234567");
  EXPECT_EQ(n->notes, "note");
  EXPECT_TRUE(n->payments.empty());
  EXPECT_EQ(d.payments.size(), 2u);  // the caller's draft is untouched

  // Without payInFull the payments stay, even one with an amount of 0.
  d.payInFull = false;
  d.payments = {{1, 0, ""}};
  EXPECT_EQ(services::invoice::normalize_invoice_draft(d, false)->payments.size(), 1u);

  // 80 letters of another script count as 80.
  std::string urdu;
  // This letter takes two bytes in UTF-8, so the name is 160 bytes long. A limit that counted
  // bytes would refuse it.
  for (int i = 0; i < 80; ++i) urdu += "\u0627";
  d.walkinName = urdu;
  EXPECT_TRUE(services::invoice::normalize_invoice_draft(d, false).ok());
  // The name now has 81 letters, one more than the length accepted just above.
  d.walkinName = urdu + "\u0627";
  d.notes = std::string(501, 'n');
  auto r = services::invoice::normalize_invoice_draft(d, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().detail(), "errors.tooLong");
}

}  // namespace
}  // namespace qalix
