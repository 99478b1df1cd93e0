// The bill computation against a real database: line resolution, the
// worked GST bill, payments and credit, staff and vehicle, and the rules'
// refusals in their order.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "invoice_fixture.h"

namespace qalix::test {
namespace {

using services::invoice::DiscountKind;
using services::invoice::Warning;

class InvoiceCompute : public InvoiceShopTest {};

// The worked bill of the totals, through the whole computation, in both GST modes.
TEST_F(InvoiceCompute, FullGstBillComesToTheWorkedTotals) {
  modules({"gst"});
  h.exec("UPDATE shop_settings SET gst_rate_bp = 1700, round_to_rupee = 1, itemized_discounts = 1, "
         "service_charges_enabled = 1, shipping_enabled = 1");
  // The last argument is the tax number. A GST invoice needs a customer with one, which is why
  // customer 6 further down is refused.
  customer(5, "company", std::nullopt, "1234567-8");
  product(1, "stock", "pcs", 15000, 9000);
  product(2, "stock", "l", 3333, 2000);
  stock(1, 10000);
  stock(2, 10000);
  // Line one is 2 x 15000 = 30000. Line two is 1.5 litres at the discounted 3000, not the
  // catalogue's 3333, so 4500, less the line discount of 100 = 4400. The subtotal is 34400.
  auto d = draft_of({product_line(1, 2000), product_line(2, 1500)});
  d.lines[1].discountedPricePaisa = test::amount_of(3000);
  d.lines[1].lineDiscountPaisa = 100;
  d.customerId = 5;
  d.gstInvoice = true;
  // 500 basis points are 5 percent: 34400 gives a discount of 1720 and leaves 32680.
  d.invoiceDiscount = services::invoice::BillDiscount(DiscountKind::percent, 500);
  d.serviceChargesPaisa = 2000;
  d.shippingPaisa = 1000;
  // With service charges the taxed amount is 34680; shipping stays untaxed. Exclusive: 17 percent
  // is 5895.6, so 5896, and 34680 + 5896 + 1000 = 41576 rounds to 41600. Inclusive: the tax is the
  // part already inside, 34680 x 17 / 117 = 5039, and 34680 + 1000 = 35680 rounds to 35700.
  for (auto [mode, total, tax] : {std::tuple{"exclusive", 41600, 5896}, std::tuple{"inclusive", 35700, 5039}}) {
    // The mode belongs to the shop's settings, not to the draft, so the same draft gives two
    // totals.
    h.exec(std::string("UPDATE shop_settings SET gst_mode = '") + mode + "'");
    auto r = compute(d);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->totals.totalPaisa, total) << mode;
    EXPECT_EQ(r->totals.taxPaisa, tax) << mode;
    EXPECT_EQ(r->gst_mode, mode);
    EXPECT_EQ(r->gst_rate_bp, 1700);
    // The draft names no payment. Paid in full, it gets a single cash payment over the whole
    // total, including the rounding.
    ASSERT_EQ(r->payments.size(), 1u);
    EXPECT_EQ(r->payments[0].paymentTypeId, type_id("cash"));
    EXPECT_EQ(r->payments[0].amountPaisa, total);
    EXPECT_EQ(r->payment_totals, (services::invoice::PaymentTotals{total, 0, total, 0}));
    EXPECT_EQ(r->priced_lines[1].cost_paisa, 2000);
    // The stock shown is what is on hand, 10 litres, not what would remain after taking off the
    // 1.5 sold.
    EXPECT_EQ(r->lines[1].stockMilli, 10000);
  }
  // The same bill for a customer without NTN or GST number.
  customer(6);
  d.customerId = 6;
  // The module is on and the bill unchanged; the customer without a number is the only cause.
  EXPECT_EQ(key_of(compute(d)), "errors.gstCustomer");
  // Customer 6 is still on the draft, so two refusals apply now. The module is asked first and
  // hides the missing tax number.
  module_off("gst");
  EXPECT_EQ(key_of(compute(d)), "module_off");
}

TEST_F(InvoiceCompute, LinesResolveAgainstTheCatalogue) {
  modules({"services", "wash_packages"});
  product(1, "stock", "pcs", 1000, 600);
  stock(1, 50000);
  // Services and packages are kept without a unit and without stock.
  product(2, "service", "", 2500);
  product(3, "package", "", 1500);
  h.exec("INSERT INTO package_prices (product_id, vehicle_type, price_paisa) VALUES (3, 'suv', 2200)");
  h.exec("INSERT INTO free_services (id, uuid, name, created_at, updated_at) VALUES "
         "(1, 'F1', 'Tyre check', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // A carton of 12 pieces with its own price.
  h.exec("INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, sellable, "
         "sale_price_paisa, created_at, updated_at) VALUES ('CV1', 1, (SELECT id FROM units WHERE code = 'carton'), "
         "(SELECT id FROM units WHERE code = 'pcs'), 12000, 1, 11000, '2026-01-01T00:00:00.000Z', "
         "'2026-01-01T00:00:00.000Z')");
  // The id is looked up by code so that the test does not depend on the order in which units were
  // seeded. The lambda also bounds the database lock: it is released before compute is called.
  const auto carton = [&] {
    auto db = h.state().db.lock();
    return db.conn().query_int("SELECT id FROM units WHERE code = 'carton'").value().value();
  }();

  // Labour names no variant and lives by its text alone. The blanks around it are trimmed, and
  // 1500 milli, one and a half, is a quantity it may have.
  Line labour;
  labour.kind = Kind::service;
  labour.description = "  Fix the door  ";
  labour.qtyMilli = 1500;
  labour.unitPricePaisa = 0;
  Line free;
  free.kind = Kind::free_service;
  free.freeServiceId = 1;
  // Both the quantity and the price sent here are overruled: a free service counts as one, 1000
  // milli, and charges nothing.
  free.qtyMilli = 5000;
  free.unitPricePaisa = 9999;
  Line pack = product_line(3, 1000);
  pack.kind = Kind::package;
  // The vehicle type picks the row in package_prices: 2200 for an SUV in place of the package's
  // ordinary 1500.
  pack.vehicleType = "suv";
  // Two cartons of 12 make a base quantity of 24000 milli. They are charged at the carton's own
  // price, 2 x 11000 = 22000, and not as 24 pieces at 1000.
  Line cartons = product_line(1, 2000);
  cartons.saleUnitId = carton;
  Line service = product_line(2, 1000);
  service.kind = Kind::service;

  // The order here fixes the indexes used below: 0 labour, 1 free service, 2 package, 3 cartons, 4
  // service.
  auto r = compute(draft_of({labour, free, pack, cartons, service}));
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->lines[0].description, "Fix the door");
  EXPECT_TRUE(r->lines[0].isFractional);
  EXPECT_EQ(r->priced_lines[0].qty_milli, 1500);
  EXPECT_EQ(r->lines[1].description, "Tyre check");
  EXPECT_EQ(r->priced_lines[1].qty_milli, 1000);
  EXPECT_EQ(r->totals.lines[1].lineTotalPaisa, 0);
  EXPECT_EQ(r->lines[2].unitPricePaisa, 2200);  // the SUV price of the package
  EXPECT_EQ(r->lines[3].baseQtyMilli, 24000);
  EXPECT_EQ(r->lines[3].unitCode, "carton");
  EXPECT_EQ(r->lines[3].baseUnitCode, "pcs");
  // The product offers two units, its base unit first and then the carton.
  ASSERT_EQ(r->lines[3].units.size(), 2u);
  EXPECT_EQ(r->lines[3].units[0].source, "base");
  EXPECT_EQ(r->priced_lines[3].sale_unit_id, carton);
  // The quantity as sold and the factor are kept beside the base quantity, so 2000 x 12000 / 1000
  // gives back the 24000 of the line.
  EXPECT_EQ(r->priced_lines[3].sale_qty_milli, 2000);
  EXPECT_EQ(r->priced_lines[3].unit_factor_milli, 12000);
  EXPECT_EQ(r->totals.lines[3].lineTotalPaisa, 22000);
  EXPECT_EQ(r->totals.lines[4].lineTotalPaisa, 2500);
  // A service has no stock figure at all, which differs from a stock of 0.
  EXPECT_FALSE(r->lines[4].stockMilli);

  // With prices editable, the typed price is charged even for a package tier.
  h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
  // The vehicle type is still set, so the tier price of 2200 is available and gives way to the
  // typed 1234.
  pack.unitPricePaisa = 1234;
  auto e = compute(draft_of({pack}));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->totals.totalPaisa, 1234);
}

TEST_F(InvoiceCompute, LineRefusals) {
  modules({"services", "wash_packages"});
  product(1, "stock", "pcs", 1000);
  // Three pieces in stock: the case asking for four goes beyond that, and the valid quantities of
  // the other cases stay within it.
  stock(1, 3000);
  // Litres may be sold in fractions, pieces may not; the two products let the same 1500 milli pass
  // once and fail once.
  product(2, "stock", "l", 1000);
  stock(2, 100000);
  h.exec("INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, sellable, "
         "created_at, updated_at) VALUES ('CV2', 1, (SELECT id FROM units WHERE code = 'box'), "
         "(SELECT id FROM units WHERE code = 'pcs'), 333, 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  product(4, "stock", "pcs", 1000, 0, ", is_active", ", 0");
  const auto box = [&] {
    auto db = h.state().db.lock();
    return db.conn().query_int("SELECT id FROM units WHERE code = 'box'").value().value();
  }();
  auto labour = [](std::string text, std::int64_t qty) {
    Line l;
    l.kind = Kind::service;
    l.description = std::move(text);
    l.qtyMilli = test::sent_as_is(qty);
    return l;
  };
  // Takes the line by value and returns the changed copy, so each case stays independent of the
  // others.
  auto with = [](Line l, std::function<void(Line&)> f) {
    f(l);
    return l;
  };
  // The key is "ok" where the line must pass, which pins both sides of a limit: 120 characters of
  // labour pass and 121 do not. Whole units are judged in the base unit: three boxes of 0.333 come
  // to 999 milli, not a whole piece, though the number of boxes is whole.
  struct Case {
    const char* name;
    Line line;
    const char* key;
  } cases[] = {
      {"labour of 121 characters", labour(std::string(121, 'x'), 1000), "errors.labourLine"},
      {"labour of 120 characters", labour(std::string(120, 'x'), 1000), "ok"},
      {"labour of blanks", labour("   ", 1000), "errors.labourLine"},
      {"labour of no quantity", labour("Wash", 0), "errors.labourLine"},
      {"labour by a staff member who never was", with(labour("Wash", 1000), [](Line& l) { l.staffId = 99; }),
       "errors.staffGone"},
      {"a stock product on a service line", with(product_line(1, 1000), [](Line& l) { l.kind = Kind::service; }),
       "errors.quantity"},
      {"a product line of minus one", product_line(1, -1000), "errors.quantity"},
      {"a buy-back of plus one", with(product_line(1, 1000), [](Line& l) { l.kind = Kind::buyback; }),
       "errors.quantity"},
      {"a buy-back outside a buying category",
       with(product_line(1, -1000), [](Line& l) { l.kind = Kind::buyback; }), "errors.buybackNotAllowed"},
      {"no variant", with(product_line(1, 1000), [](Line& l) { l.variantId.reset(); }), "errors.productGone"},
      {"an unknown variant", product_line(77, 1000), "errors.productGone"},
      {"an inactive product", product_line(4, 1000), "errors.productInactive"},
      {"half a piece", product_line(1, 1500), "errors.wholeUnits"},
      {"1.5 litres", product_line(2, 1500), "ok"},
      {"three boxes of 0.333 pieces", with(product_line(1, 3000), [&](Line& l) { l.saleUnitId = box; }),
       "errors.wholeUnits"},
      {"a unit the product is not sold in",
       with(product_line(1, 1000), [](Line& l) { l.saleUnitId = 2; }), "errors.saleUnit"},
      {"more than in stock", product_line(1, 4000), "errors.outOfStock"},
      {"a line discount while they are off",
       with(product_line(1, 1000), [](Line& l) { l.lineDiscountPaisa = 1; }), "errors.lineDiscountOff"},
      {"tyre positions without the module",
       with(product_line(1, 1000), [](Line& l) { l.tyrePositions = {"FL"}; }), "module_off"},
      {"a membership on a product line",
       with(product_line(1, 1000), [](Line& l) { l.membershipId = 1; }), "errors.membershipInvalid"},
  };
  // Holds for the whole loop but matters only to the case that carries a line discount.
  h.exec("UPDATE shop_settings SET itemized_discounts = 0");
  // Each line goes on a bill of its own, so no other line can be the source of the refusal.
  for (const auto& c : cases) EXPECT_EQ(key_of(compute(draft_of({c.line}))), c.key) << c.name;
}

TEST_F(InvoiceCompute, StockWarningsAndEditedInvoices) {
  product(1, "stock", "pcs", 1000);
  product(2, "stock", "pcs", 1000, 0, ", is_serialized", ", 1");
  stock(1, 2000);
  stock(2, 5000);
  modules({"serials"});
  // Selling the last 2 of an invoice being edited: they are counted back in.
  invoice(40, std::nullopt);
  h.exec("INSERT INTO invoice_items (uuid, invoice_id, line_no, kind, product_id, variant_id, description, qty_milli) "
         "VALUES ('II1', 40, 1, 'product', 1, 1, 'Item 1', 2000)");
  // Sets the stock as the saved sale left it: nothing on hand, with 2 pieces on invoice 40.
  h.exec("UPDATE stock_levels SET qty_milli = 0 WHERE variant_id = 1");
  auto d = draft_of({product_line(1, 2000)});
  // Computed as a new bill, nothing is counted back and the same two pieces are out of stock.
  EXPECT_EQ(key_of(compute(d)), "errors.outOfStock");
  // The last argument names the invoice being edited. Its own 2000 milli are added to the stock of
  // 0, which just covers the line.
  auto edited = compute(d, true, Role::admin, 1, 40);
  ASSERT_TRUE(edited.ok()) << edited.error().text();
  EXPECT_EQ(edited->lines[0].stockMilli, 2000);

  // Selling below zero warns when the shop allows it; a short serial count
  // warns in the preview and refuses the save.
  h.exec("UPDATE shop_settings SET sell_zero_stock = 1");
  auto serial_line = product_line(2, 2000);
  // A blank entry is no serial number, so one counts where two pieces need two.
  serial_line.serials = {"SN1", "  "};
  auto both = draft_of({product_line(1, 1000), serial_line});
  // The second argument says whether the bill is being saved; false asks for the preview, which
  // turns some refusals into warnings.
  auto preview = compute(both, false);
  ASSERT_TRUE(preview.ok()) << preview.error().text();
  EXPECT_EQ(preview->warnings,
            (std::vector<Warning>{{1, "pos.lowStockWarning"}, {2, "pos.serialsNeeded"}}));
  EXPECT_TRUE(preview->lines[1].serialized);
  EXPECT_EQ(key_of(compute(both, true)), "errors.serialsCount");
  both.lines[1].serials = {"SN1", "SN2"};
  EXPECT_EQ(key_of(compute(both, true)), "ok");
}

TEST_F(InvoiceCompute, PaymentsCreditAndChange) {
  modules({"credit"});
  product(1, "stock", "pcs", 4250);
  product(2, "stock", "pcs", 5000);
  product(3, "stock", "pcs", 10000);
  stock(1, 100000);
  stock(2, 100000);
  stock(3, 100000);
  // The third argument is the credit limit. Owing 8000 of 10000 already, this customer has room
  // for 2000 more.
  customer(5, "individual", 10000);
  opening(5, 8000);
  customer(6, "walkin");
  customer(7);
  // A negative opening balance is money the shop owes the customer, an advance that can be spent
  // as store credit.
  opening(7, -3000);
  const auto cash = type_id("cash"), card = type_id("card"), store = type_id("store_credit"),
             exchange = type_id("exchange");

  // Pay in full with tendered cash.
  auto full = draft_of({product_line(1, 1000)});
  // 5000 handed over for a bill of 4250: the payment recorded is 4250 and the 750 is change.
  full.cashTenderedPaisa = test::amount_of(5000);
  auto r = compute(full);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->payments, (std::vector<services::invoice::BillPayment>{{cash, 4250, ""}}));
  EXPECT_EQ(r->payment_totals, (services::invoice::PaymentTotals{4250, 0, 4250, 750}));
  full.cashTenderedPaisa = test::amount_of(4000);
  // Cash of 4000 does not cover 4250, and a bill to be paid in full is then refused.
  EXPECT_EQ(key_of(compute(full)), "errors.tenderedLess");

  // Exchange credit larger than the bill: one exchange payment, the rest left.
  auto exch = draft_of({product_line(2, 1000)});
  // Of the 8000 credit only the bill's 5000 is used, and 3000 is left over. No cash payment is
  // added, as nothing remains to be paid.
  exch.exchangeCreditPaisa = 8000;
  auto x = compute(exch);
  ASSERT_TRUE(x.ok()) << x.error().text();
  EXPECT_EQ(x->payments, (std::vector<services::invoice::BillPayment>{{exchange, 5000, ""}}));
  EXPECT_EQ(x->exchange_used_paisa, 5000);
  EXPECT_EQ(x->exchange_left_paisa, 3000);
  // A negative credit cannot be made (as it is read: "errors.exchange").
  EXPECT_FALSE(decltype(exch.exchangeCreditPaisa)::from(-1));

  // The default variant costs 10000, so a payment's distance from 10000 is what is left on credit
  // or overpaid. With payInFull off the listed payments stand as given.
  auto paid = [&](std::optional<std::int64_t> customer_id, std::vector<services::invoice::PaymentLine> payments,
                  std::int64_t variant = 3) {
    auto d = draft_of({product_line(variant, 1000)});
    d.payInFull = false;
    d.customerId = customer_id;
    d.payments = std::move(payments);
    return d;
  };
  // Customer 5 owes 8000: leaving 2000 reaches the limit of 10000 exactly and passes, leaving 2001
  // does not. The first case is also overpaid, so its result shows that a payment of 0 is refused
  // before the sum is looked at. Exchange credit has its own field and may not be typed in as a
  // payment.
  struct Case {
    const char* name;
    Draft draft;
    bool saving;
    const char* key;
  } cases[] = {
      {"a card payment of 0", paid(std::nullopt, {{card, 0, ""}, {cash, 20000, ""}}), true, "errors.paymentAmount"},
      {"overpaid", paid(std::nullopt, {{card, 10001, ""}}), true, "errors.overpaid"},
      {"a walk-in leaving a rest", paid(std::nullopt, {{cash, 9000, ""}}), true, "errors.unpaid"},
      {"a walk-in customer row leaving a rest", paid(6, {{cash, 9000, ""}}), true, "errors.unpaid"},
      {"2000 on credit within the limit", paid(5, {{cash, 8000, ""}}), true, "ok"},
      {"2001 on credit over the limit", paid(5, {{cash, 7999, ""}}), true, "errors.creditLimit"},
      {"store credit within the advance", paid(7, {{store, 3000, ""}, {cash, 7000, ""}}), true, "ok"},
      {"store credit beyond the advance", paid(5, {{store, 1, ""}, {cash, 9999, ""}}), true, "errors.storeCredit"},
      {"an exchange payment typed by hand", paid(std::nullopt, {{exchange, 10000, ""}}), true, "errors.paymentType"},
      {"an unknown payment type", paid(std::nullopt, {{999, 10000, ""}}), true, "errors.paymentType"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(compute(c.draft, c.saving)), c.key) << c.name;

  auto advance = paid(7, {{store, 3000, ""}, {cash, 7000, ""}});
  // The split accepted above asks for 3000 of store credit. An advance of 2999 falls one paisa
  // short of it.
  h.exec("UPDATE customer_opening_balances SET amount_paisa = -2999 WHERE customer_id = 7");
  EXPECT_EQ(key_of(compute(advance)), "errors.storeCredit");
  // Switched off after the cases, which need the card type to be active.
  h.exec("UPDATE payment_types SET is_active = 0 WHERE code = 'card'");
  EXPECT_EQ(key_of(compute(paid(std::nullopt, {{card, 10000, ""}}))), "errors.paymentType");

  // The preview shows what a walk-in would still owe.
  auto preview = compute(paid(std::nullopt, {{cash, 9000, ""}}), false);
  ASSERT_TRUE(preview.ok());
  // 10000 less the 9000 paid. A preview still works out the rest, although saving this bill would
  // be refused.
  EXPECT_EQ(preview->payment_totals.creditPaisa, 1000);
  // Number 0 marks a warning that concerns the whole bill and not a line.
  EXPECT_EQ(preview->warnings, (std::vector<Warning>{{0, "pos.mustPayInFull"}}));

  // A previous advance does not enlarge the limit.
  customer(8, "individual", 1000);
  opening(8, -5000);
  // The limit is 1000 and the customer is 5000 ahead. Paying 8999 leaves 1001, over the limit by
  // one, whatever the advance; paying 9000 leaves exactly 1000 and passes.
  EXPECT_EQ(key_of(compute(paid(8, {{cash, 8999, ""}}))), "errors.creditLimit");
  EXPECT_EQ(key_of(compute(paid(8, {{cash, 9000, ""}}))), "ok");

  // What the preview says of a rest left names its cause: with credit sales
  // on, the walk-in (no customer, or a walk-in customer row); with them
  // off, the shop's credit sales switch, whoever buys (choosing a customer
  // would not help then); either way the save is refused.
  const auto warned = [&](std::optional<std::int64_t> customer_id) {
    // Asked as a preview, because a save would end in a refusal and carry no warnings to read.
    auto shown = compute(paid(customer_id, {{cash, 9000, ""}}), false);
    EXPECT_TRUE(shown.ok()) << shown.error().text();
    return shown.ok() ? shown->warnings : std::vector<Warning>{};
  };
  EXPECT_EQ(warned(6), (std::vector<Warning>{{0, "pos.mustPayInFull"}}));
  // Customer 7 has no limit set and credit sales are on, so leaving 1000 needs no warning.
  EXPECT_EQ(warned(7), std::vector<Warning>{});
  module_off("credit");
  EXPECT_EQ(warned(std::nullopt), (std::vector<Warning>{{0, "pos.creditSalesOff"}}));
  EXPECT_EQ(warned(6), (std::vector<Warning>{{0, "pos.creditSalesOff"}}));
  // The same customer is warned once the switch is off, and the key names the switch, not the
  // customer.
  EXPECT_EQ(warned(7), (std::vector<Warning>{{0, "pos.creditSalesOff"}}));
  EXPECT_EQ(key_of(compute(paid(7, {{cash, 9000, ""}}))), "errors.unpaid");
}

// A bill whose rest may not be left on account says why, in cash as in a
// split: cash received short of a bill paid in full is refused with the
// cause as its detail, and a split leaving a rest is warned of it. The cause
// is the credit sales switch while it is off, whoever buys; with it on, the
// walk-in; a customer with credit sales on may leave the rest, so a split
// says nothing and cash short is refused without a cause (Split or On
// account would take it).
TEST_F(InvoiceCompute, ARestThatMayNotBeLeftNamesItsCause) {
  // One bill of 93000 serves both ways of paying, each of them 43000 short with 50000 given.
  product(1, "stock", "pcs", 93000);
  stock(1, 100000);
  customer(5);
  customer(6, "walkin");
  const auto cash = type_id("cash");
  struct Party {
    const char* name;
    std::optional<std::int64_t> id;
  };
  const Party parties[] = {{"no customer", std::nullopt}, {"a walk-in row", 6}, {"a customer", 5}};
  // What each way of paying short is told: the refusal and its detail (cash), the warning (split).
  const auto told = [&](std::optional<std::int64_t> customer_id) {
    // Paid in full by default: the cash received is the only thing that falls short.
    auto short_cash = draft_of({product_line(1, 1000)});
    short_cash.customerId = customer_id;
    short_cash.cashTenderedPaisa = test::amount_of(50000);
    // Cash short of the bill is refused even in a preview, whereas the split below is merely
    // warned about.
    const auto refused = compute(short_cash, false);
    auto split = draft_of({product_line(1, 1000)});
    split.customerId = customer_id;
    split.payInFull = false;
    split.payments = {{cash, 50000, ""}};
    const auto shown = compute(split, false);
    EXPECT_TRUE(shown.ok()) << shown.error().text();
    // Three entries in fixed order: the key of the refusal, its detail, and the first warning of
    // the split, or "none" when there is no warning.
    std::vector<std::string> out{key_of(refused), refused.ok() ? "" : refused.error().detail_key(), "none"};
    if (shown.ok() && !shown->warnings.empty()) out[2] = shown->warnings.front().key;
    return out;
  };
  using Told = std::vector<std::string>;
  const Told walk_in{"errors.tenderedLess", "errors.mustPayInFull", "pos.mustPayInFull"};
  const Told credit_off{"errors.tenderedLess", "errors.creditSalesOff", "pos.creditSalesOff"};
  const Told on_account{"errors.tenderedLess", "", "none"};
  modules({"credit"});
  // With credit sales on only the real customer may leave a rest; the walk-in row is treated like
  // no customer at all.
  for (const auto& p : parties) EXPECT_EQ(told(p.id), p.id == 5 ? on_account : walk_in) << "credit on, " << p.name;
  module_off("credit");
  // With the switch off all three get the same answer, so the switch is judged before who is
  // buying.
  for (const auto& p : parties) EXPECT_EQ(told(p.id), credit_off) << "credit off, " << p.name;

  // Cash short of a split's own cash row is short of what was typed, not of the bill: no cause.
  auto typed = draft_of({product_line(1, 1000)});
  typed.payInFull = false;
  // The cash row covers the bill in full, so no rest is left on account. Only the 50000 received
  // falls short of the 93000 typed.
  typed.payments = {{cash, 93000, ""}};
  typed.cashTenderedPaisa = test::amount_of(50000);
  const auto r = compute(typed);
  ASSERT_FALSE(r.ok());
  // The whole error is compared, not just its key, so a detail naming a cause would make this
  // fail.
  EXPECT_EQ(r.error(), AppError::validation("errors.tenderedLess"));
}

TEST_F(InvoiceCompute, EditedInvoiceIsTakenOutOfTheBalance) {
  modules({"credit"});
  product(1, "stock", "pcs", 10000);
  stock(1, 100000);
  customer(5, "individual", 10000);
  opening(5, 2000);
  invoice(40, 5, 6000);  // left 6000 on credit
  // Paying an invoice with store credit uses up an advance, so it raises what the customer owes by
  // 500.
  h.exec("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at) VALUES "
         "('IP1', 40, (SELECT id FROM payment_types WHERE code = 'store_credit'), 500, '2026-12-01T00:00:00.000Z')");
  // A receipt tied to the invoice works the other way and lowers the balance by 1500.
  h.exec("INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, invoice_id, created_at, "
         "updated_at) VALUES ('CP1', 5, '2026-12-01', 'receipt', 1500, 40, '2026-12-01T00:00:00.000Z', "
         "'2026-12-01T00:00:00.000Z')");
  // Balance: 2000 + 6000 + 500 − 1500 = 7000; the invoice's own effect is 6000 + 500 − 1500 = 5000.
  auto d = draft_of({product_line(1, 1000)});
  d.customerId = 5;
  auto fresh = compute(d);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh->previous_balance_paisa, 7000);
  // While invoice 40 is edited, its effect of 5000 comes off the 7000 and leaves the opening 2000.
  // Otherwise the invoice would count both in the old balance and in the bill being computed.
  auto edited = compute(d, true, Role::admin, 1, 40);
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(edited->previous_balance_paisa, 2000);
}

TEST_F(InvoiceCompute, BillLevelRefusalsInOrder) {
  modules({"credit"});
  product(1, "stock", "pcs", 10000);
  stock(1, 100000);
  customer(5);
  opening(5, 3000);
  h.exec("INSERT INTO staff (id, uuid, name, created_at, updated_at) VALUES "
         "(1, 'S1', 'Ali', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z'), "
         "(2, 'S2', 'Gone', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // Staff are marked as deleted and keep their row, so finding the id is not enough to accept it.
  h.exec("UPDATE staff SET deleted_at = '2026-06-01T00:00:00.000Z' WHERE id = 2");
  h.exec("UPDATE shop_settings SET dock_stations = 2");
  // Starts from a bill that passes, for a customer who owes 3000, and lets each case change what
  // it is about.
  auto bill = [&](std::function<void(Draft&)> f) {
    auto d = draft_of({product_line(1, 1000)});
    d.customerId = 5;
    f(d);
    return d;
  };
  const auto cash = type_id("cash");
  // The cases stand on both sides of each limit. Of a debt of 3000, collecting 3000 passes and
  // 3001 does not. Stations run from 1 to the shop's 2, so 0 and 3 are refused. Service men {1,
  // 99, 98} fail on their number, not on 99 being unknown, which would give the key for a missing
  // sales person.
  struct Case {
    const char* name;
    Draft draft;
    const char* key;
  } cases[] = {
      {"charges while off", bill([](Draft& d) { d.serviceChargesPaisa = 100; }), "errors.chargesOff"},
      {"shipping while off", bill([](Draft& d) { d.shippingPaisa = 100; }), "errors.chargesOff"},
      {"a promise on a paid bill", bill([](Draft& d) { d.promissoryDate = "2026-12-20"; }), "errors.promissoryDate"},
      {"a promise badly written",
       bill([&](Draft& d) {
         // The split leaves 5000 owing. Without a rest the promise itself would be refused, as in
         // the case above, and its format would not be reached.
         d.payInFull = false;
         d.payments = {{cash, 5000, ""}};
         d.promissoryDate = "20-12-2026";
       }),
       "errors.dateFormat"},
      {"a promise in the past",
       bill([&](Draft& d) {
         d.payInFull = false;
         d.payments = {{cash, 5000, ""}};
         // One day before the fixture's business date of 2026-12-13; the next case takes that very
         // date and passes.
         d.promissoryDate = "2026-12-12";
       }),
       "errors.promissoryDate"},
      {"a promise today",
       bill([&](Draft& d) {
         d.payInFull = false;
         d.payments = {{cash, 5000, ""}};
         d.promissoryDate = "2026-12-13";
       }),
       "ok"},
      {"collecting more than owed", bill([](Draft& d) { d.collectPreviousPaisa = 3001; }), "errors.collectPrevious"},
      {"collecting all that is owed", bill([](Draft& d) { d.collectPreviousPaisa = 3000; }), "ok"},
      {"collecting on a walk-in bill",
       bill([](Draft& d) {
         // Without a customer there is no old balance, so even 1 paisa is more than can be
         // collected.
         d.customerId.reset();
         d.collectPreviousPaisa = 1;
       }),
       "errors.collectPrevious"},
      {"collecting a negative amount", bill([](Draft& d) { d.collectPreviousPaisa = -1; }), "errors.collectPrevious"},
      {"three service men are refused before any is read",
       bill([](Draft& d) { d.serviceMen = {1, 99, 98}; }), "errors.serviceMen"},
      {"a deleted service man", bill([](Draft& d) { d.serviceMen = {1, 2}; }), "errors.salesPerson"},
      {"a sales person who never was", bill([](Draft& d) { d.salesPersonId = 77; }), "errors.salesPerson"},
      {"staff that exist", bill([](Draft& d) {
         d.salesPersonId = 1;
         // One person may be both the sales person and a service man on the same bill.
         d.serviceMen = {1};
       }),
       "ok"},
      {"dock station 0", bill([](Draft& d) { d.dockStation = 0; }), "errors.dockStation"},
      {"dock station 3 of 2", bill([](Draft& d) { d.dockStation = 3; }), "errors.dockStation"},
      {"dock station 2 of 2", bill([](Draft& d) { d.dockStation = 2; }), "ok"},
      {"an odometer without a vehicle", bill([](Draft& d) { d.odometerKm = 100; }), "errors.vehicleGone"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(compute(c.draft)), c.key) << c.name;
}

// The old balance is collected as money: the exchange and store-credit types,
// an inactive type or one that does not exist are refused.
TEST_F(InvoiceCompute, OldBalanceCollectionNeedsAMoneyType) {
  product(1, "stock", "pcs", 1000);
  stock(1, 100000);
  customer(5);
  // The customer owes 3000 and each case collects 2000, so the amount is never the cause and only
  // the type decides.
  opening(5, 3000);
  h.exec("UPDATE payment_types SET is_active = 0 WHERE code = 'cheque'");
  // No type given is allowed as well. The cheque exists but is switched off, while 999 does not
  // exist; both get the same key.
  struct Case {
    std::optional<std::int64_t> type;
    const char* key;
  } cases[] = {
      {std::nullopt, "ok"},
      {type_id("cash"), "ok"},
      {type_id("card"), "ok"},
      {type_id("exchange"), "errors.paymentType"},
      {type_id("store_credit"), "errors.paymentType"},
      {type_id("cheque"), "errors.paymentType"},
      {999, "errors.paymentType"},
  };
  for (const auto& c : cases) {
    auto d = draft_of({product_line(1, 1000)});
    d.customerId = 5;
    d.collectPreviousPaisa = 2000;
    d.collectPreviousTypeId = c.type;
    EXPECT_EQ(key_of(compute(d)), c.key) << c.type.value_or(0);
  }
}

TEST_F(InvoiceCompute, DiscountLimitOfTheUser) {
  product(1, "stock", "pcs", 10000);
  stock(1, 100000);
  h.exec("INSERT INTO users (id, uuid, name, username, role, secret_hash, created_at, updated_at) VALUES "
         "(20, 'US20', 'Cashier', 'cashier', 'cashier', 'x', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // 1000 basis points allow 10 percent, which on a bill of 10000 is a discount of 1000. The limit
  // is kept as a percentage and the discounts below are amounts, so the two have to be converted
  // before they are compared.
  h.exec("INSERT INTO user_permissions (user_id, max_discount_kind, max_discount_value, updated_at) VALUES "
         "(20, 'percent', 1000, '2026-01-01T00:00:00.000Z')");
  auto with_discount = [&](std::int64_t paisa) {
    auto d = draft_of({product_line(1, 1000)});
    // The factory gives an empty result for a discount it does not accept; the amounts used here
    // are accepted, so it is dereferenced directly.
    d.invoiceDiscount = *services::invoice::BillDiscount::from(DiscountKind::amount, paisa);
    return d;
  };
  EXPECT_EQ(key_of(compute(with_discount(1000), true, Role::cashier, 20)), "ok");
  EXPECT_EQ(key_of(compute(with_discount(1001), true, Role::cashier, 20)), "errors.discountOverLimit");
  // User 20 is stored as a cashier with a limit, but it is the role passed in that counts, and an
  // administrator is not held to the limit.
  EXPECT_EQ(key_of(compute(with_discount(9000), true, Role::admin, 20)), "ok");
  // The same user with a limit in paisa: 500 is the most allowed, so 501 is one too many.
  h.exec("UPDATE user_permissions SET max_discount_kind = 'amount', max_discount_value = 500 WHERE user_id = 20");
  EXPECT_EQ(key_of(compute(with_discount(501), true, Role::cashier, 20)), "errors.discountOverLimit");
  // The value column still holds 500, yet the kind 'none' means that it is not applied.
  h.exec("UPDATE user_permissions SET max_discount_kind = 'none' WHERE user_id = 20");
  EXPECT_EQ(key_of(compute(with_discount(9000), true, Role::manager, 20)), "ok");
  // User 21 does not exist. The user is looked up even for a discount of 0, and the failure is a
  // missing record, not a broken limit.
  EXPECT_EQ(compute(with_discount(0), true, Role::cashier, 21).error().kind(), ErrorKind::NotFound);
}

TEST_F(InvoiceCompute, VehicleChecksAndNextVisit) {
  modules({"vehicles"});
  product(1, "stock", "pcs", 1000);
  stock(1, 100000);
  customer(5);
  customer(6);
  h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, last_odometer_km, created_at, updated_at) "
         "VALUES (1, 'VH1', 5, 'ABC-1', 'ABC1', 50000, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // A reading of 50000 km thirty days before the business date of 2026-12-13; the daily distance
  // is worked out from it and the new odometer figure.
  h.exec("INSERT INTO vehicle_mileage_log (vehicle_id, business_date, odometer_km, source_type, source_id, "
         "created_at) VALUES (1, '2026-11-13', 50000, 'invoice', 99, '2026-11-13T00:00:00.000Z')");
  // The customer defaults to 5, the vehicle's owner, so only the cases about ownership have to
  // name another.
  auto visit = [&](std::optional<std::int64_t> odo, std::optional<std::int64_t> interval,
                   std::optional<std::int64_t> customer_id = 5) {
    auto d = draft_of({product_line(1, 1000)});
    d.customerId = customer_id;
    d.vehicleId = 1;
    d.odometerKm = odo;
    d.intervalKm = interval;
    return d;
  };
  auto r = compute(visit(53000, 5000));
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->daily_km, 100);  // 3000 km in 30 days
  // The reading of 53000 plus the interval of 5000. At 100 km a day that distance takes 50 days;
  // the expected visit is set at 48.
  EXPECT_EQ(r->next_due_km, 58000);
  EXPECT_EQ(r->expected_visit_date, "2027-01-30");  // 48 days on
  EXPECT_TRUE(r->warnings.empty());
  // At the same 100 km a day, 200 km last only two days, and no visit date is given for so short
  // an interval.
  auto short_interval = compute(visit(53000, 200));
  ASSERT_TRUE(short_interval.ok());
  EXPECT_FALSE(short_interval->expected_visit_date);

  // The highest odometer reading is 5000000 and the longest interval 15000, both still allowed; an
  // interval of 0 is refused like a negative reading. A vehicle with an owner must be billed to
  // that owner, so leaving the customer out is refused as well.
  struct Case {
    const char* name;
    Draft draft;
    const char* key;
  } cases[] = {
      {"odometer 5000000", visit(5000000, std::nullopt), "ok"},
      {"odometer 5000001", visit(5000001, std::nullopt), "errors.mileage"},
      {"a negative odometer", visit(-1, std::nullopt), "errors.mileage"},
      {"interval 15000", visit(60000, 15000), "ok"},
      {"interval 15001", visit(60000, 15001), "errors.mileage"},
      {"interval 0", visit(60000, 0), "errors.mileage"},
      {"another customer's vehicle", visit(60000, std::nullopt, 6), "errors.vehicleOwner"},
      {"a customer's vehicle on a walk-in bill", visit(60000, std::nullopt, std::nullopt), "errors.vehicleOwner"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(compute(c.draft)), c.key) << c.name;

  modules({"tyre_specs"});
  // The interval of 15001 refused above passes once tyre specifications are on, so the module
  // raises the limit.
  EXPECT_EQ(key_of(compute(visit(60000, 15001))), "ok");

  // 40000 is below the 50000 last recorded. A reading that goes backwards is let through with a
  // warning, since the older figure may be the wrong one.
  auto back = compute(visit(40000, std::nullopt));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->warnings, (std::vector<Warning>{{0, "pos.odometerBack"}}));

  // No usable history and no stored figure: 50 km a day.
  h.exec("DELETE FROM vehicle_mileage_log");
  auto guess = compute(visit(60000, 5000));
  ASSERT_TRUE(guess.ok());
  EXPECT_EQ(guess->daily_km, 50);
  // The draft still names a vehicle, which is enough for the refusal once the module is off.
  module_off("vehicles");
  EXPECT_EQ(key_of(compute(visit(60000, 5000))), "module_off");
}

TEST_F(InvoiceCompute, MembershipsAndTyres) {
  modules({"wash_packages", "vehicles", "tyre_specs"});
  customer(5);
  product(3, "package", "", 1500);
  product(9, "membership", "", 5000, 0, ", membership_kind", ", 'count'");
  product(1, "stock", "pcs", 8000);
  stock(1, 100000);
  h.exec("INSERT INTO tyre_specs (product_id, width) VALUES (1, 195)");
  h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) VALUES "
         "(1, 'VH1', 5, 'ABC-1', 'ABC1', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // Ten washes, valid up to and including 2026-12-13, which is the business date of the bills
  // here.
  h.exec("INSERT INTO memberships (id, uuid, customer_id, plan_product_id, kind, washes_total, starts_on, ends_on, "
         "created_at, updated_at) VALUES (1, 'M1', 5, 9, 'count', 10, '2026-01-01', '2026-12-13', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // Nine of the ten are used, so exactly one wash is left for the calls below.
  h.exec("INSERT INTO membership_usage (membership_id, used_on, count) VALUES (1, '2026-06-01', 9)");
  auto wash = [&](std::int64_t qty) {
    Line l = product_line(3, qty);
    l.kind = Kind::package;
    l.membershipId = 1;
    auto d = draft_of({l});
    d.customerId = 5;
    return d;
  };
  EXPECT_EQ(key_of(compute(wash(1000))), "ok");  // the last wash, on the last day
  // Two washes against the one remaining: the quantity of the line is checked, not only whether
  // something is left.
  EXPECT_EQ(key_of(compute(wash(2000))), "errors.membershipUsedUp");
  // Ended the day before the bill. The same single wash that passed above is now refused for its
  // date.
  h.exec("UPDATE memberships SET ends_on = '2026-12-12'");
  EXPECT_EQ(key_of(compute(wash(1000))), "errors.membershipInvalid");

  Line plan = product_line(9, 1000);
  plan.kind = Kind::membership;
  // The bill names no customer, and a plan has to be sold to somebody.
  EXPECT_EQ(key_of(compute(draft_of({plan}))), "errors.membershipCustomer");

  auto tyres = [&](std::int64_t qty, std::vector<std::string> positions) {
    Line l = product_line(1, qty);
    l.tyrePositions = std::move(positions);
    auto d = draft_of({l});
    d.customerId = 5;
    d.vehicleId = 1;
    return d;
  };
  EXPECT_EQ(key_of(compute(tyres(2000, {"FL", "FR"}))), "ok");
  EXPECT_TRUE(compute(tyres(2000, {"FL", "FR"}))->lines[0].tyre);
  // One tyre cannot go to two positions; there may not be more positions than tyres sold.
  EXPECT_EQ(key_of(compute(tyres(1000, {"FL", "FR"}))), "errors.tyrePositions");
  // Two tyres and two positions, but the same wheel twice. The number fits, so the repetition is
  // what is refused.
  EXPECT_EQ(key_of(compute(tyres(2000, {"FL", "FL"}))), "errors.tyrePositions");
  // Position codes are matched exactly, in capitals.
  EXPECT_EQ(key_of(compute(tyres(1000, {"fl"}))), "errors.tyrePositions");
}

// Each kind of catalogue line takes its own checks, in one order: the kind
// the product is, the module, the unit, a membership (a package's only), the
// tyre positions (a sold product's only); and a refusal found first hides a
// later one on the same line.
TEST_F(InvoiceCompute, EachCatalogueKindChecksInItsOrder) {
  modules({"services", "wash_packages", "vehicles", "tyre_specs"});
  customer(5);
  h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) VALUES "
         "(1, 'VH1', 5, 'ABC-1', 'ABC1', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  h.exec("INSERT INTO categories (id, uuid, name, allow_purchase, created_at, updated_at) VALUES "
         "(7, 'K7', 'Used', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  product(2, "service", "", 2500, 0, ", reminder_days", ", 30");
  product(3, "package", "", 1500);
  product(9, "membership", "", 5000, 0, ", membership_kind", ", 'count'");
  product(10, "membership", "", 5000);  // no plan kind: not a plan
  // In category 7, which allows buying, so this product can be bought back. Its catalogue cost of
  // 300 is kept different from its price of 1000 to tell the two apart below.
  product(11, "stock", "pcs", 1000, 300, ", category_id", ", 7");
  stock(11, 4000);
  product(12, "stock", "pcs", 20000);
  stock(12, 100000);
  h.exec("INSERT INTO memberships (id, uuid, customer_id, plan_product_id, kind, washes_total, starts_on, ends_on, "
         "created_at, updated_at) VALUES (1, 'M1', 5, 9, 'count', 10, '2026-01-01', '2026-12-31', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  // As in the other tests, the unit is found by its code and the lock is given back before any
  // bill is computed.
  const auto pcs = [&] {
    auto db = h.state().db.lock();
    return db.conn().query_int("SELECT id FROM units WHERE code = 'pcs'").value().value();
  }();
  auto line = [](std::int64_t variant, Kind kind, std::int64_t qty, std::function<void(Line&)> f = {}) {
    Line l = product_line(variant, qty);
    l.kind = kind;
    // An empty std::function throws when called, so the change is applied only where a case
    // supplies one.
    if (f) f(l);
    return l;
  };
  auto bill = [](Line l) {
    auto d = draft_of({std::move(l)});
    // Customer and vehicle are always set, so a refusal about memberships or tyres does not come
    // from their absence.
    d.customerId = 5;
    d.vehicleId = 1;
    return d;
  };
  // Returns the function that sets the membership. The id is captured by value because the
  // parameter is gone by the time that function runs.
  auto membership = [](std::int64_t id) { return [id](Line& l) { l.membershipId = id; }; };
  auto fl = [](Line& l) { l.tyrePositions = {"FL"}; };
  // Two cases carry two faults to fix the order: the wrong unit is reported before the gone
  // membership, and the membership on a buy-back before its tyre positions. A membership on
  // anything but a package is invalid, even where the membership itself exists.
  struct Case {
    const char* name;
    Line line;
    const char* key;
  } cases[] = {
      {"a package line on a service", line(2, Kind::package, 1000), "errors.quantity"},
      {"a service line on a package", line(3, Kind::service, 1000), "errors.quantity"},
      {"a membership line on a package", line(3, Kind::membership, 1000), "errors.quantity"},
      {"a product line on a plan", line(9, Kind::product, 1000), "errors.quantity"},
      {"a plan that is none", line(10, Kind::membership, 1000), "errors.membershipPlan"},
      {"a membership on a service", line(2, Kind::service, 1000, membership(1)), "errors.membershipInvalid"},
      {"a membership on a plan sold", line(9, Kind::membership, 1000, membership(1)), "errors.membershipInvalid"},
      {"a membership on a buy-back", line(11, Kind::buyback, -1000, membership(1)), "errors.membershipInvalid"},
      {"a gone membership on a package", line(3, Kind::package, 1000, membership(99)), "errors.membershipGone"},
      {"a package in a unit it has not, from a gone membership",
       line(3, Kind::package, 1000, [](Line& l) { l.membershipId = 99; l.saleUnitId = 1; }), "errors.saleUnit"},
      {"a membership on a buy-back with tyre positions",
       line(11, Kind::buyback, -1000, [](Line& l) { l.membershipId = 1; l.tyrePositions = {"FL"}; }),
       "errors.membershipInvalid"},
      {"tyre positions on a package", line(3, Kind::package, 1000, fl), "errors.tyrePositions"},
      {"tyre positions on a service", line(2, Kind::service, 1000, fl), "errors.tyrePositions"},
      {"tyre positions on a buy-back", line(11, Kind::buyback, -1000, fl), "errors.tyrePositions"},
      {"a product sold in its own base unit", line(11, Kind::product, 1000, [&](Line& l) { l.saleUnitId = pcs; }),
       "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(compute(bill(c.line))), c.key) << c.name;

  // What each resolver sets: a buy-back, of more than the stock holds (only
  // a sale is checked against it), costs what the shop pays for it, not the
  // catalogue's cost, and shows the stock; a service carries its reminder;
  // a wash taken from a membership charges nothing.
  auto trade_in = bill(line(12, Kind::product, 1000));
  // Nine pieces are bought for 9000 while the stock holds four. The product sold for 20000 keeps
  // the total of the bill positive.
  trade_in.lines.push_back(line(11, Kind::buyback, -9000));
  auto r = compute(trade_in);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The shop pays 1000 a piece, and that becomes the cost, where the catalogue would have given
  // 300.
  EXPECT_EQ(r->priced_lines[1].cost_paisa, 1000);
  EXPECT_EQ(r->lines[1].stockMilli, 4000);
  r = compute(bill(line(2, Kind::service, 1000)));
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The product's 30 reminder days counted from 2026-12-13.
  EXPECT_EQ(r->priced_lines[0].reminder_due_date, "2027-01-12");
  EXPECT_EQ(r->priced_lines[0].cost_paisa, 0);
  EXPECT_FALSE(r->lines[0].stockMilli);
  // Two washes out of the membership's ten, all of them unused here.
  r = compute(bill(line(3, Kind::package, 2000, membership(1))));
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The package costs 1500 by itself; drawn from a membership its price becomes 0, and so does the
  // total.
  EXPECT_EQ(r->lines[0].unitPricePaisa, 0);
  EXPECT_EQ(r->totals.totalPaisa, 0);

  // The module of each kind, asked after the kind matches.
  module_off("services");
  EXPECT_EQ(key_of(compute(bill(line(2, Kind::service, 1000)))), "module_off");
  // A service line on a package while services are off has two faults. The kind is reported, which
  // shows that it is checked before the module.
  EXPECT_EQ(key_of(compute(bill(line(3, Kind::service, 1000)))), "errors.quantity");
  module_off("wash_packages");
  EXPECT_EQ(key_of(compute(bill(line(3, Kind::package, 1000)))), "module_off");
  // Selling a plan depends on the wash packages module too; memberships have no switch of their
  // own here.
  EXPECT_EQ(key_of(compute(bill(line(9, Kind::membership, 1000)))), "module_off");
}

// Random bills through the whole computation: what is paid and what is left
// on credit make up the total, and computing the same draft again (a second
// preview) gives exactly the same bill.
TEST_F(InvoiceCompute, RandomBillsBalanceAndRepeat) {
  modules({"credit", "gst", "services"});
  h.exec("UPDATE shop_settings SET service_charges_enabled = 1, shipping_enabled = 1, round_to_rupee = 1, "
         "sell_zero_stock = 1");
  // The limit is far above what six lines can come to, so the credit limit does not thin out the
  // bills.
  customer(5, "company", 100'000'000, "NTN-1");
  for (int i = 1; i <= 6; ++i) {
    // Odd products are sold by the piece, even ones by the litre. The extra 37 paisa gives prices
    // that do not come out even, so fractions and percentages have to be rounded.
    product(i, "stock", i % 2 ? "pcs" : "l", 1000 * i + 37, 500 * i);
    stock(i, 20000);
  }
  const auto cash = type_id("cash"), card = type_id("card");
  // A fixed seed gives the same bills on every run, so a round that fails can be repeated.
  std::mt19937_64 rng(1312);
  auto pick = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); };
  int computed = 0;
  for (int round = 0; round < 150; ++round) {
    Draft d;
    const int n = static_cast<int>(pick(1, 6));
    for (int i = 0; i < n; ++i) {
      const auto v = pick(1, 6);
      // Odd products get whole pieces, since a fraction of one would be refused; litres get up to
      // 999 milli on top.
      Line l = product_line(v, pick(1, 5) * 1000 + (v % 2 ? 0 : pick(0, 999)));
      if (pick(0, 2) == 0) l.discountedPricePaisa = test::amount_of(pick(0, 7000));
      if (pick(0, 3) == 0) l.lineDiscountPaisa = test::amount_of(pick(0, 300));
      d.lines.push_back(l);
    }
    d.customerId = pick(0, 1) ? std::optional<std::int64_t>(5) : std::nullopt;
    // Only with a customer can the bill be a GST invoice, because that customer is the one with a
    // tax number. Without a customer the second number is not even drawn.
    d.gstInvoice = d.customerId && pick(0, 1);
    // The cast relies on the discount kinds having the values 0, 1 and 2.
    const auto kind = static_cast<DiscountKind>(pick(0, 2));
    d.invoiceDiscount =
        *services::invoice::BillDiscount::from(kind, kind == DiscountKind::percent ? pick(0, 2000) : pick(0, 2000));
    d.serviceChargesPaisa = test::amount_of(pick(0, 1) ? pick(0, 3000) : 0);
    d.shippingPaisa = test::amount_of(pick(0, 1) ? pick(0, 3000) : 0);
    d.payInFull = pick(0, 1) == 1;
    // The payments are drawn without regard to the total, so some bills are overpaid and others
    // leave a rest.
    if (!d.payInFull) d.payments = {{cash, test::amount_of(pick(1, 5000)), ""}, {card, test::amount_of(pick(1, 5000)), ""}};
    const bool saving = pick(0, 1) == 1;
    auto a = compute(d, saving);
    // A draft the rules refuse has nothing to check and is skipped; the count after the loop keeps
    // the test from skipping too many.
    if (!a.ok()) continue;
    ++computed;
    const auto& t = a->totals;
    EXPECT_EQ(a->payment_totals.paidPaisa + a->payment_totals.creditPaisa, t.totalPaisa);
    // The payments are added up independently, to check the stored sum against its parts.
    std::int64_t paid = 0;
    for (const auto& p : a->payments) paid += p.amountPaisa;
    EXPECT_EQ(paid, a->payment_totals.paidPaisa);
    // Charges and shipping go on, the three discounts come off. Tax is added only when prices
    // exclude it, since otherwise it is already inside them. For the worked bill above: 34400 +
    // 2000 + 1000 - 1720 + 5896 + 24 = 41600 exclusive, where 24 is the rounding.
    EXPECT_EQ(t.subtotalPaisa + t.serviceChargesPaisa + t.shippingPaisa - t.invoiceDiscountPaisa -
                  t.couponDiscountPaisa - t.loyaltyDiscountPaisa + (t.taxInclusive ? 0 : t.taxPaisa) + t.roundOffPaisa,
              t.totalPaisa);
    auto b = compute(d, saving);
    ASSERT_TRUE(b.ok());
    // The whole result is compared, lines, warnings and payments included, so a computation that
    // left something behind in the database would show here if it altered the next one.
    EXPECT_EQ(*a, *b);
  }
  // More than 50 of the 150 rounds must have given a bill; otherwise the checks above would have
  // run on too few, or on none.
  EXPECT_GT(computed, 50);
}

}  // namespace
}  // namespace qalix::test
