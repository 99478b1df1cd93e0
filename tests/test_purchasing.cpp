// Purchase orders, receiving, direct stock-in and the supplier account,
// driven through the commands.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/arith.h"
#include "purchasing_fixture.h"
#include "services/transfer_file.h"

namespace qalix::test {
namespace {

// Every test starts with one supplier and two products that have no cost yet. The oil is measured
// in litres and may be split, while the filter is counted in pieces and must stay whole, so the
// choice of product decides which quantity rules a test meets. order() turns lines into an ordered
// purchase, whose item ids are then used for receiving.
class Purchasing : public PurchasingTest {
 protected:
  // The base set-up runs first because the supplier and the products are stored through what it
  // prepares. A cost of 0 lets the first receipt set the cost by itself.
  void SetUp() override {
    PurchasingTest::SetUp();
    sup = supplier("Lucky Traders");
    oil = add_product({.name = "Engine Oil", .code = "EO", .unit = "l", .cost_paisa = 0});
    filter = add_product({.name = "Oil Filter", .code = "OF", .unit = "pcs", .cost_paisa = 0});
  }

  // An ordered order of the lines; returns its view.
  json order(const json& lines, json extra = json::object()) {
    // A failed save is reported here but does not stop the test, and the answer's body is returned
    // either way.
    auto a = save(input(sup, lines, extra));
    EXPECT_TRUE(a.ok()) << a;
    return a.body;
  }

  std::int64_t sup = 0, oil = 0, filter = 0;
};

TEST_F(Purchasing, PayableCountsReceivedValuePerLineAndChargesOnlyOnceReceived) {
  // One litre at 1001 and one piece at 999 give 2000, less 100 plus 40 is a total of 1940. Nothing
  // has arrived, so nothing is payable yet.
  auto v = order(json::array({line(oil, 1000, 1001), line(filter, 1000, 999)}),
                 {{"discountPaisa", 100}, {"otherChargesPaisa", 40}});
  EXPECT_EQ(v["status"], "ordered");
  EXPECT_EQ(v["payablePaisa"], 0);
  EXPECT_EQ(v["totalPaisa"], 1001 + 999 - 100 + 40);
  const auto id = v["id"].get<std::int64_t>();
  // 333 × 1001 = 333333 milli-paisa → 333.
  auto p = receive_po(id, json::array({recv(v["items"][0]["id"], 333)}));
  ASSERT_TRUE(p.ok()) << p;
  EXPECT_EQ(p.body["status"], "partial");
  EXPECT_EQ(p.body["payablePaisa"], 333);
  EXPECT_EQ(balance(sup), 333);
  // No lines but with close set: the order is finished although 667 thousandths of the oil and the
  // whole filter never came. Now the discount and the charges count once, 333 - 100 + 40 = 273,
  // whereas the partial receipt before owed the bare goods value.
  auto r = receive_po(id, json::array(), true);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["status"], "received");
  EXPECT_EQ(r.body["payablePaisa"], 333 - 100 + 40);
  EXPECT_EQ(balance(sup), 273);
  // 1500 milli at 999: 1498.5 → 1499.
  EXPECT_EQ(order(json::array({line(filter, 2000, 999), line(oil, 1500, 999)}))["items"][1]["lineTotalPaisa"], 1499);
  expect_accounts_hold();
}

TEST_F(Purchasing, OrderNumbersFollowTheBusinessMonthAndTheSeries) {
  h.exec("DELETE FROM app_meta WHERE key = 'last_seen_utc'");
  // The stored counter holds the last number used, so 41 makes the next order 42. The insert turns
  // into an update if the setup already created the row.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('seq_po', '41') "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  h.set_clock("2026-03-15T08:00:00.000Z");
  sign_in(admin_id);
  // The number is built from the year and month of the clock, 2603 for March 2026, and the counter
  // padded to five digits.
  EXPECT_EQ(order(json::array({line(filter, 1000, 10)}))["poNo"], "PO-2603-00042");
  // A refused save leaves the counter where it was.
  EXPECT_EQ(save(input(sup, json::array())).message_key(), "errors.noLines");
  EXPECT_EQ(order(json::array({line(filter, 1000, 10)}))["poNo"], "PO-2603-00043");
}

TEST_F(Purchasing, ReceivingConvertsPurchaseUnitsAndCosts) {
  const auto cans = add_product({.name = "Grease", .code = "GR", .unit = "pcs"});
  const auto drum_oil = add_product({.name = "Bulk Oil", .code = "BO", .unit = "l"});
  // Factors are thousandths of the base unit for one purchase unit: a carton is 12 pieces and a
  // drum 3.785 litres. The grease gets the same drum factor but is counted in pieces, which makes
  // a single drum of it impossible to stock.
  convert(filter, "carton", "pcs", 12000);
  convert(drum_oil, "drum", "l", 3785);
  convert(cans, "drum", "pcs", 3785);
  // base and cost are the quantity and unit cost expected in base units. Two cartons at 120000
  // become 24 pieces at 10000. One drum at 1000 becomes 3.785 litres at 264, rounded from 264.2.
  // 200 drums of grease are 757 whole pieces and can be ordered, but receiving one would bring
  // 3.785 pieces and is refused.
  struct Case {
    std::int64_t variant;
    std::string unit;
    std::int64_t ordered, price, received;
    std::string want;  // "ok" or the refusal key
    std::int64_t base, cost;
  } cases[] = {
      {filter, "carton", 5000, 120000, 2000, "ok", 24000, 10000},
      {drum_oil, "drum", 1000, 1000, 1000, "ok", 3785, 264},
      {cans, "drum", 200000, 1000, 1000, "errors.wholeUnits", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit + " " + std::to_string(c.variant));
    auto v = order(json::array({line(c.variant, c.ordered, c.price, {{"unitId", unit(c.unit)}})}));
    const auto logs = log_rows();
    auto r = receive_po(v["id"], json::array({recv(v["items"][0]["id"], c.received)}));
    if (c.want != "ok") {
      EXPECT_EQ(r.message_key(), c.want) << r;
      // The refusal must leave no stock movement. The rest of the body reads the newest log row,
      // which would belong to an earlier case here, so the loop moves on.
      EXPECT_EQ(log_rows(), logs);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body["items"][0]["qtyReceivedMilli"], c.received);
    EXPECT_EQ(scalar("SELECT qty_milli FROM inventory_log ORDER BY id DESC LIMIT 1"), c.base);
    EXPECT_EQ(scalar("SELECT unit_cost_paisa FROM inventory_log ORDER BY id DESC LIMIT 1"), c.cost);
  }
  // A carton of twelve stores its factor; 1.5 cartons are not whole cartons.
  auto v = order(json::array({line(filter, 1000, 100, {{"unitId", unit("carton")}, {"batchNo", "C"}})}));
  // The factor is stored on the order line itself, next to the unit.
  EXPECT_EQ(v["items"][0]["factorMilli"], 12000);
  // 1.5 cartons would be 18 whole pieces, yet it is refused: the purchase unit has to be whole as
  // well as the base quantity.
  EXPECT_EQ(save(input(sup, json::array({line(filter, 1500, 100, {{"unitId", unit("carton")}})}))).message_key(),
            "errors.wholeUnits");
}

TEST_F(Purchasing, NeverReceivesMoreThanOrdered) {
  auto v = order(json::array({line(filter, 5000, 100)}));
  const auto id = v["id"].get<std::int64_t>();
  const auto item = v["items"][0]["id"].get<std::int64_t>();
  ASSERT_TRUE(receive_po(id, json::array({recv(item, 3000)})).ok());
  // After 3000 of 5000, 2000 are open, so 2001 is too much by one thousandth. It is also not a
  // whole number of pieces, but the answer is about the quantity to receive, so that check speaks
  // first.
  EXPECT_EQ(receive_po(id, json::array({recv(item, 2001)})).message_key(), "errors.receiveQuantity");
  // Two entries for one line count together.
  EXPECT_EQ(receive_po(id, json::array({recv(item, 1000), recv(item, 2000)})).message_key(), "errors.receiveQuantity");
  EXPECT_EQ(receive_po(id, json::array({recv(item, -1000)})).message_key(), "errors.receiveQuantity");
  // An item id that is not a line of this order is refused with the same key as a wrong quantity.
  EXPECT_EQ(receive_po(id, json::array({recv(item + 99, 1000)})).message_key(), "errors.receiveQuantity");
  // A receipt that brings nothing is refused unless it closes the order. An empty list with close
  // set is accepted in the first test.
  EXPECT_EQ(receive_po(id, json::array({recv(item, 0)})).message_key(), "errors.nothingReceived");
  auto r = receive_po(id, json::array({recv(item, 2000)}));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["status"], "received");
  // The level equals the two accepted receipts, 3000 + 2000, so none of the refused ones left
  // stock behind.
  EXPECT_EQ(level(filter, main_wh), 5000);
  EXPECT_EQ(receive_po(id, json::array({recv(item, 1000)})).message_key(), "errors.poLocked");
}

TEST_F(Purchasing, AverageCostAndPriceHistory) {
  // Ten pieces at 100 and then ten at 150 average to 125. The count of cost changes is taken
  // between the two receipts, so the expected single new row is the change from 100 to 125.
  const auto v1 = order(json::array({line(filter, 10000, 100)}));
  ASSERT_TRUE(receive_po(v1["id"], json::array({recv(v1["items"][0]["id"], 10000)})).ok());
  const auto hist = scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'cost'");
  const auto v2 = order(json::array({line(filter, 10000, 150)}));
  ASSERT_TRUE(receive_po(v2["id"], json::array({recv(v2["items"][0]["id"], 10000)})).ok());
  EXPECT_EQ(scalar("SELECT cost_paisa FROM product_variants WHERE id = " + std::to_string(filter)), 125);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'cost'"), hist + 1);
  // Packs both prices into one number so a single query can check them: 100 × 1000 + 125 = 100125.
  // This works because the new cost stays below 1000.
  EXPECT_EQ(scalar("SELECT old_paisa * 1000 + new_paisa FROM product_prices_history WHERE field = 'cost' "
                   "ORDER BY id DESC LIMIT 1"),
            100 * 1000 + 125);
  // The first receipt's snapshot stays on the line.
  EXPECT_EQ(ok("get_purchase_order", {{"id", v2["id"]}})["items"][0]["oldCostPaisa"], 100);
  // Same cost again: no history row.
  const auto v3 = order(json::array({line(filter, 1000, 125)}));
  ASSERT_TRUE(receive_po(v3["id"], json::array({recv(v3["items"][0]["id"], 1000)})).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'cost'"), hist + 1);
}

TEST_F(Purchasing, SellingPricesOnlyWithUpdatePrices) {
  // The prices are written straight into the row, past the commands, so this step adds nothing to
  // the price history that is counted below.
  h.exec("UPDATE product_variants SET retail_price_paisa = 500, discounted_price_paisa = 450 WHERE id = " +
         std::to_string(filter));
  // The line carries a new retail price of 600, but with updatePrices off the receipt must leave
  // the variant at 500.
  auto v = order(json::array({line(filter, 1000, 100, {{"retailPricePaisa", 600}, {"updatePrices", false}})}));
  ASSERT_TRUE(receive_po(v["id"], json::array({recv(v["items"][0]["id"], 1000)})).ok());
  EXPECT_EQ(scalar("SELECT retail_price_paisa FROM product_variants WHERE id = " + std::to_string(filter)), 500);
  // Same retail, no discounted on the line: the discounted price is cleared.
  v = order(json::array({line(filter, 1000, 100, {{"retailPricePaisa", 500}, {"updatePrices", true}})}));
  ASSERT_TRUE(receive_po(v["id"], json::array({recv(v["items"][0]["id"], 1000)})).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'retail'"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_variants WHERE discounted_price_paisa IS NULL AND id = " +
                   std::to_string(filter)),
            1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'discounted' AND old_paisa = 450 "
                   "AND new_paisa IS NULL AND source_type = 'purchase_order'"),
            1);
}

TEST_F(Purchasing, SerialsAreCleanedKeyedAndListedWhole) {
  set_module("serials", true);
  const auto phone = add_product({.name = "Phone", .code = "PH", .unit = "pcs", .is_serialized = true});
  auto v = order(json::array({line(phone, 3000, 100)}));
  const auto id = v["id"].get<std::int64_t>();
  const auto item = v["items"][0]["id"].get<std::int64_t>();
  // Three pieces need three usable serials. "A1" and "a-1" are one serial once case and dashes are
  // ignored, two serials are too few, "--" has nothing left after cleaning, and 41 characters are
  // too long. One order serves all the cases because a refusal changes nothing.
  struct Case {
    json serials;
    std::string want;
  } refused[] = {
      {json::array({"A1", "a-1", "B"}), "errors.serialInvalid"},
      {json::array({"A1", "B"}), "errors.serialsCount"},
      {json::array({"--", "B", "C"}), "errors.serialInvalid"},
      {json::array({std::string(41, 'X'), "B", "C"}), "errors.serialInvalid"},
  };
  for (const auto& c : refused) {
    const auto before = footprint();
    EXPECT_EQ(receive_po(id, json::array({recv(item, 3000, {{"serials", c.serials}})})).message_key(), c.want)
        << c.serials;
    EXPECT_EQ(footprint(), before);
  }
  // The blank entry is dropped before the count, which leaves three serials for three pieces.
  // Surrounding blanks go too, while the typed form is kept for display and the key is stored
  // beside it: "A-1" has the key A1.
  auto r = receive_po(id, json::array({recv(item, 3000, {{"serials", {" A-1 ", "", "b2", "C3, D4"}}})}));
  ASSERT_TRUE(r.ok()) << r;
  // A serial that holds ", " stays one serial in the view.
  EXPECT_EQ(r.body["items"][0]["serials"], json::array({"A-1", "b2", "C3, D4"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial = 'A-1' AND serial_key = 'A1' AND status = 'in_stock'"),
            1);
  // Serialized goods are logged one unit at a time, so three pieces make three rows of 1000
  // thousandths, each tied to its serial.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE serial_id IS NOT NULL AND qty_milli = 1000"), 3);
  // A serial still in stock cannot come in again.
  auto again = order(json::array({line(phone, 1000, 100)}));
  // "a1" was never typed before, but its key equals that of "A-1", which is in stock. The clash is
  // found by the key and not by the text.
  EXPECT_EQ(receive_po(again["id"], json::array({recv(again["items"][0]["id"], 1000, {{"serials", {"a1"}}})}))
                .message_key(),
            "errors.serialInStock");
  // With the module off the serials are not needed.
  set_module("serials", false);
  ASSERT_TRUE(receive_po(again["id"], json::array({recv(again["items"][0]["id"], 1000)})).ok());
  expect_accounts_hold();
}

TEST_F(Purchasing, ReceivingCannotGiveALineAnotherLinesBatchNumber) {
  // Line one owns batch B1 and line two has no batch yet. The receipt tries to give line two " B1
  // ", which is B1 after trimming, and that would leave two lines of one order with the same
  // variant and batch.
  auto v = order(json::array({line(filter, 1000, 100, {{"batchNo", "B1"}}), line(filter, 1000, 100)}));
  const auto before = footprint();
  auto r = receive_po(v["id"], json::array({recv(v["items"][1]["id"], 1000, {{"batchNo", " B1 "}})}));
  EXPECT_EQ(r.message_key(), "errors.duplicateLine") << r;
  EXPECT_EQ(footprint(), before);
  // Its own number, or a new one, is fine.
  ASSERT_TRUE(receive_po(v["id"], json::array({recv(v["items"][0]["id"], 1000, {{"batchNo", "B1"}}),
                                             recv(v["items"][1]["id"], 1000, {{"batchNo", "B2"}})}))
                  .ok());
}

TEST_F(Purchasing, BatchesOnlyWithTheirModule) {
  const auto med = add_product({.name = "Coolant", .code = "CO", .unit = "pcs", .has_batches = true});
  // The run with the module off has to come first. The count covers all batches of this variant,
  // so a batch made by the other run would already be there when 0 is expected.
  for (bool on : {false, true}) {
    set_module("batches_expiry", on);
    auto v = order(json::array({line(med, 1000, 100, {{"batchNo", on ? "ON" : "OFF"}})}));
    ASSERT_TRUE(receive_po(v["id"], json::array({recv(v["items"][0]["id"], 1000, {{"batchNo", v["items"][0]["batchNo"]},
                                                                              {"expiryDate", "2027-1-5"}})}))
                    .ok());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM batches WHERE variant_id = " + std::to_string(med)), on ? 1 : 0);
    // The expiry date stays on the order line in both runs, padded to 2027-01-05, even when no
    // batch row is made for it.
    EXPECT_EQ(ok("get_purchase_order", {{"id", v["id"]}})["items"][0]["expiryDate"], "2027-01-05");
  }
}

// A date typed in another order than year-month-day never becomes "no
// expiry": the order, the stock-in and the receiving refuse it and store
// nothing, so the goods cannot slip past the expiry list.
TEST_F(Purchasing, ExpiryDatesInAnotherOrderAreRefusedNotStoredAsNone) {
  const auto syrup = add_product({.name = "Syrup", .code = "SY", .unit = "pcs", .has_batches = true});
  set_module("batches_expiry", true);
  // This valid order exists before the loop so there is something to receive against. Its date
  // shows that missing zeros are accepted as long as the order is year-month-day with dashes.
  auto v = order(json::array({line(syrup, 6000, 100, {{"batchNo", "B1"}, {"expiryDate", "2027-1-20"}})}));
  for (const char* typed : {"01/20/2027", "30/9/28", "20-01-2027", "2027/01/20"}) {
    SCOPED_TRACE(typed);
    // Taken before three attempts that must all leave it as it was: saving an order, stocking in
    // directly and receiving. The last typed form has the right order but slashes, and is refused
    // like the others.
    const auto before = footprint();
    const json lines = json::array({line(syrup, 6000, 100, {{"batchNo", "B2"}, {"expiryDate", typed}})});
    EXPECT_EQ(refusal("save_purchase_order", {{"id", nullptr}, {"input", input(sup, lines)}, {"ordered", true}}),
              "errors.dateFormat");
    EXPECT_EQ(refusal("stock_in", {{"input", input(sup, lines)}, {"pay", pay(0)}}), "errors.dateFormat");
    auto r = receive_po(v["id"], json::array({recv(v["items"][0]["id"], 6000, {{"batchNo", "B1"}, {"expiryDate", typed}})}));
    EXPECT_EQ(r.message_key(), "errors.dateFormat") << r;
    EXPECT_EQ(footprint(), before);
  }
  // The order at the top names a batch but was never received, so even that one has no batch row.
  // Batches come with the goods and not with the order.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM batches"), 0);
}

TEST_F(Purchasing, ReturnsCreditTheCostAndNumberAcrossMonths) {
  h.exec("DELETE FROM app_meta WHERE key = 'last_seen_utc'");
  // Returns have a counter of their own. The stored 42 makes this one 43, and the February clock
  // gives 2602.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('seq_supplier_return', '42') "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  h.set_clock("2026-02-10T08:00:00.000Z");
  sign_in(admin_id);
  receive(oil, main_wh, 5000);
  const auto bal = balance(sup);
  auto r = h.call("return_to_supplier",
                  {{"input",
                    {{"supplierId", sup},
                     {"warehouseId", nullptr},
                     {"lines", {{{"variantId", oil}, {"batchId", nullptr}, {"qtyMilli", 2500}, {"unitCostPaisa", 333}}}},
                     {"reason", "leaking cans"}}}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["returnNo"], "DN-2602-00043");
  // 2.5 litres at 333 are 832.5, which is rounded up to 833. The same figure has to appear on the
  // line, in the total and as the drop in the supplier's balance.
  EXPECT_EQ(r.body["totalPaisa"], 833);
  EXPECT_EQ(r.body["items"][0]["totalPaisa"], 833);
  EXPECT_EQ(balance(sup), bal - 833);
  // No warehouse was named, and the goods left the main one, where the 5000 had been received.
  EXPECT_EQ(level(oil, main_wh), 2500);
  auto ledger = ok("supplier_ledger", {{"supplierId", sup}});
  EXPECT_EQ(ledger["entries"].back()["kind"], "return");
  // The two escaped bytes are the UTF-8 form of the middle dot that joins the return number and
  // the reason.
  EXPECT_EQ(ledger["entries"].back()["reference"], "DN-2602-00043 \xC2\xB7 leaking cans");
  expect_accounts_hold();
}

TEST_F(Purchasing, ReturnRefusalsLeaveNothing) {
  receive(filter, main_wh, 2000);
  // Returns the refusal key and checks nothing itself, so the table below can pair calls with
  // keys. The default reason is valid, so it is not what a case fails on unless the case replaces
  // it.
  auto ret = [&](json lines, std::int64_t s, const std::string& reason = "damaged") {
    return refusal("return_to_supplier",
                   {{"input", {{"supplierId", s}, {"warehouseId", nullptr}, {"lines", lines}, {"reason", reason}}}});
  };
  auto rl = [](std::int64_t v, std::int64_t q, json cost = nullptr) {
    return json::array({{{"variantId", v}, {"batchId", nullptr}, {"qtyMilli", q}, {"unitCostPaisa", cost}}});
  };
  const auto gone = supplier("Gone Ltd");
  ok("delete_supplier", {{"id", gone}, {"reason", "closed down"}});
  // The first case breaks two rules at once and fixes their order: the supplier is checked before
  // the lines. The stock was set to 2000, so 3000 is a whole quantity that is simply not there. A
  // part of a piece gives errors.quantity here, while a purchase order gives errors.wholeUnits.
  struct Case {
    std::string name;
    std::function<std::string()> call;
    std::string want;
  } cases[] = {
      {"deleted supplier, no lines", [&] { return ret(json::array(), gone); }, "errors.supplierGone"},
      {"no lines", [&] { return ret(json::array(), sup); }, "errors.noLines"},
      {"variant without row", [&] { return ret(rl(999999, 1000), sup); }, "errors.productGone"},
      {"negative cost", [&] { return ret(rl(filter, 1000, -1), sup); }, "errors.priceNegative"},
      {"fractional whole units", [&] { return ret(rl(filter, 1500), sup); }, "errors.quantity"},
      {"more than on hand", [&] { return ret(rl(filter, 3000), sup); }, "errors.outOfStock"},
      {"short reason", [&] { return ret(rl(filter, 1000), sup, " ab "); }, "errors.reasonRequired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = footprint();
    EXPECT_EQ(c.call(), c.want);
    EXPECT_EQ(footprint(), before);
  }
}

TEST_F(Purchasing, BadOrdersAreRefusedWithTheirKeyAndLeaveNothing) {
  const auto gone = supplier("Gone Ltd");
  ok("delete_supplier", {{"id", gone}, {"reason", "closed down"}});
  const auto wash = add_product({.name = "Wash", .code = "WS", .unit = "pcs", .kind = "service"});
  const auto shut = add_warehouse("Old Store", false);
  const std::string png_head = "data:image/png;base64,";
  const std::string gif = "data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAA=";
  // 524289 bytes of "A" in base64 is too large whatever they are.
  const std::string big = png_head + std::string(((524289 + 2) / 3) * 4, 'Q');
  const auto big_line = line(filter, 1000, 100);
  // 1001 lines (a batch each, so none merge) of 922,337 pieces at the
  // largest price: each line fits 64 bits, their sum does not.
  json lines_beyond_64_bits = json::array();
  // A line's quantity times price is 922,337,000 × 10^10, just under the 64-bit limit, and its
  // value is a thousandth of that. A thousand such lines would still fit, and the one more takes
  // the sum past the limit.
  for (int i = 0; i < 1001; ++i)
    lines_beyond_64_bits.push_back(
        line(filter, 922'337'000, kMaxAmountPaisa, {{"batchNo", "B" + std::to_string(i)}}));
  // An input breaks one rule and names the key it must meet. Discount 111 is one more than the 100
  // of goods plus 10 of charges. The overflow cases separate the places where numbers grow:
  // quantity times price, quantity times the carton's factor of 12 with a price of 0, and the sum
  // of the lines.
  struct Case {
    std::string name;
    json in;
    std::string want;
  } cases[] = {
      {"no supplier", input(std::nullopt, json::array({big_line})), "errors.supplierRequired"},
      {"deleted supplier", input(gone, json::array({big_line})), "errors.supplierGone"},
      {"no lines", input(sup, json::array()), "errors.noLines"},
      {"service product", input(sup, json::array({line(wash, 1000, 100)})), "errors.productGone"},
      {"quantity 0", input(sup, json::array({line(filter, 0, 100)})), "errors.quantity"},
      {"negative price", input(sup, json::array({line(filter, 1000, -1)})), "errors.priceNegative"},
      {"negative retail", input(sup, json::array({line(filter, 1000, 1, {{"retailPricePaisa", -1}})})),
       "errors.priceNegative"},
      {"retail below discounted",
       input(sup, json::array({line(filter, 1000, 1, {{"retailPricePaisa", 5}, {"discountedPricePaisa", 6}})})),
       "errors.discountedPrice"},
      {"fractional pieces", input(sup, json::array({line(filter, 1500, 100)})), "errors.wholeUnits"},
      {"unit without conversion", input(sup, json::array({line(filter, 1000, 100, {{"unitId", unit("drum")}})})),
       "errors.purchaseUnit"},
      {"batch too long", input(sup, json::array({line(filter, 1000, 1, {{"batchNo", std::string(41, 'b')}})})),
       "errors.tooLong"},
      {"bill number too long", input(sup, json::array({big_line}), {{"supplierInvoiceNo", std::string(41, '9')}}),
       "errors.tooLong"},
      {"notes too long", input(sup, json::array({big_line}), {{"notes", std::string(501, 'n')}}), "errors.tooLong"},
      {"impossible date", input(sup, json::array({line(filter, 1000, 1, {{"expiryDate", "2024-02-30"}})})),
       "errors.dateFormat"},
      {"same batch, other price", input(sup, json::array({line(filter, 1000, 1), line(filter, 1000, 2)})),
       "errors.duplicateLine"},
      {"discount above subtotal plus charges",
       input(sup, json::array({big_line}), {{"discountPaisa", 111}, {"otherChargesPaisa", 10}}),
       "errors.purchaseCharges"},
      {"negative charges", input(sup, json::array({big_line}), {{"otherChargesPaisa", -1}}), "errors.purchaseCharges"},
      {"inactive warehouse", input(sup, json::array({big_line}), {{"warehouseId", shut}}), "errors.warehouse"},
      {"gif bill", input(sup, json::array({big_line}), {{"billImage", {{"kind", "set"}, {"dataUrl", gif}}}}),
       "errors.imageInvalid"},
      {"bill over 512 KiB", input(sup, json::array({big_line}), {{"billImage", {{"kind", "set"}, {"dataUrl", big}}}}),
       "errors.imageTooLarge"},
      {"qty × price beyond 64 bits",
       input(sup, json::array({line(filter, 1'000'000'000'000'000, kMaxAmountPaisa)})), "errors.quantity"},
      {"base quantity beyond 64 bits",
       input(sup, json::array({line(filter, 9223372036854775000LL, 0, {{"unitId", unit("carton")}})})),
       "errors.quantity"},
      {"total beyond 64 bits", input(sup, lines_beyond_64_bits), "errors.purchaseCharges"},
  };
  // The inputs hold just unit ids, so adding the conversion after the table is built is early
  // enough. Without it the carton case would be refused for its unit and never reach the overflow.
  // The drum stays without a conversion for the filter, as its case needs.
  convert(filter, "carton", "pcs", 12000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = footprint();
    EXPECT_EQ(refusal("save_purchase_order", {{"id", nullptr}, {"input", c.in}, {"ordered", true}}), c.want);
    EXPECT_EQ(footprint(), before);
    // Direct stock-in accepts a missing supplier, so this one input would not be refused there.
    if (c.want == "errors.supplierRequired") continue;
    // Direct stock-in runs the same checks (it takes a missing supplier).
    EXPECT_EQ(refusal("stock_in", {{"input", c.in}, {"pay", pay(0)}}), c.want);
    EXPECT_EQ(footprint(), before);
  }
  // Same variant, batch, unit and price: one line with the quantities added.
  auto v = order(json::array({line(filter, 1000, 7, {{"batchNo", " X "}}), line(filter, 2000, 7, {{"batchNo", "X"}})}));
  ASSERT_EQ(v["items"].size(), 1u);
  EXPECT_EQ(v["items"][0]["qtyOrderedMilli"], 3000);
  // A discount equal to subtotal plus charges is fine.
  EXPECT_EQ(order(json::array({big_line}), {{"discountPaisa", 110}, {"otherChargesPaisa", 10}})["totalPaisa"], 0);
}

// Each price, cost, charge and payment of a purchase is at most
// 100,000,000.00; the limit itself is taken.
TEST_F(Purchasing, AmountsAboveTheMoneyLimitAreRefusedAndTheLimitItselfIsTaken) {
  const std::int64_t limit = kMaxAmountPaisa;
  // Gives the receiving case an open order of two pieces. The stock received next gives the return
  // case goods to send back, so at the limit itself neither fails for lack of quantity.
  const auto po = order(json::array({line(filter, 2000, 100)}));
  const auto item = po["items"][0]["id"];
  receive(filter, main_wh, 2000);
  // This and the helpers below return the refusal key, or "ok" when the command succeeds. That
  // lets one table serve for both the refusals and the accepted limit.
  auto po_save = [&](const json& in) {
    return refusal("save_purchase_order", {{"id", nullptr}, {"input", in}, {"ordered", true}});
  };
  auto ret = [&](json cost) {
    return refusal("return_to_supplier",
                   {{"input", {{"supplierId", sup},
                               {"warehouseId", nullptr},
                               {"lines", {{{"variantId", filter}, {"batchId", nullptr}, {"qtyMilli", 1000},
                                           {"unitCostPaisa", cost}}}},
                               {"reason", "damaged"}}}});
  };
  auto pay_in = [&](std::int64_t amount) {
    return json{{"supplierId", sup}, {"poId", nullptr}, {"pay", pay(amount)}, {"note", ""}};
  };
  struct Case {
    std::string name;
    std::function<std::string(std::int64_t)> call;
    std::string want;
  } cases[] = {
      {"order price", [&](std::int64_t v) { return po_save(input(sup, json::array({line(filter, 1000, v)}))); },
       "errors.price"},
      {"order retail price",
       [&](std::int64_t v) {
         return po_save(input(sup, json::array({line(filter, 1000, 1, {{"retailPricePaisa", v}})})));
       },
       "errors.price"},
      {"order discounted price",
       [&](std::int64_t v) {
         return po_save(input(sup, json::array({line(filter, 1000, 1, {{"discountedPricePaisa", v}})})));
       },
       "errors.price"},
      {"order charges",
       [&](std::int64_t v) {
         return po_save(input(sup, json::array({line(filter, 1000, 1)}), {{"otherChargesPaisa", v}}));
       },
       "errors.purchaseCharges"},
      {"order discount",
       [&](std::int64_t v) {
         // A thousand pieces at the top price make the goods worth far more than one paisa above
         // the limit. The discount is then refused for its own size and not for exceeding the
         // subtotal. The stock-in payment below uses the same large purchase.
         return po_save(input(sup, json::array({line(filter, 1'000'000, limit)}), {{"discountPaisa", v}}));
       },
       "errors.purchaseCharges"},
      {"stock-in cost",
       [&](std::int64_t v) {
         return refusal("stock_in", {{"input", input(sup, json::array({line(filter, 1000, v)}))}, {"pay", pay(0)}});
       },
       "errors.price"},
      {"stock-in payment",
       [&](std::int64_t v) {
         return refusal("stock_in",
                        {{"input", input(sup, json::array({line(filter, 1'000'000, limit)}))}, {"pay", pay(v)}});
       },
       "errors.paymentAmount"},
      {"payment on receiving",
       [&](std::int64_t v) {
         return refusal("receive_purchase_order",
                        {{"id", po["id"]},
                         {"input", {{"lines", json::array({recv(item, 1000)})}, {"close", false}, {"pay", pay(v)}}}});
       },
       "errors.paymentAmount"},
      {"supplier payment", [&](std::int64_t v) { return refusal("pay_supplier", {{"input", pay_in(v)}}); },
       "errors.paymentAmount"},
      {"return cost", [&](std::int64_t v) { return ret(v); }, "errors.price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second amount is written as a 64-bit integer so that both list entries have the same
    // type. It fits 64 bits but would overflow if multiplied, so the limit has to be checked
    // before any arithmetic.
    for (const std::int64_t v : {limit + 1, std::int64_t{9'000'000'000'000'000'000}}) {
      const auto before = footprint();
      EXPECT_EQ(c.call(v), c.want) << v;
      EXPECT_EQ(footprint(), before);
    }
  }
  // A second loop because accepted calls change stock, payments and balances. Run in between, they
  // would alter the state the refusals are tried against.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(limit), "ok");
  }
  expect_accounts_hold();
}

TEST_F(Purchasing, EditsRewriteOnlyOrdersThatHaveNotArrived) {
  auto v = order(json::array({line(filter, 1000, 100)}));
  const auto id = v["id"].get<std::int64_t>();
  // Saving with ordered set to false takes the order back to a draft. The lines are replaced and
  // numbered from 1 again, while the order keeps its number.
  auto d = save(input(sup, json::array({line(oil, 2000, 50), line(filter, 1000, 100)})), false, id);
  ASSERT_TRUE(d.ok()) << d;
  EXPECT_EQ(d.body["status"], "draft");
  EXPECT_EQ(d.body["poNo"], v["poNo"]);
  EXPECT_EQ(d.body["items"].size(), 2u);
  EXPECT_EQ(d.body["items"][0]["lineNo"], 1);
  // A payment against the order ties it to its supplier.
  const auto other = supplier("Other Co");
  ok("pay_supplier", {{"input", {{"supplierId", sup}, {"poId", id}, {"pay", pay(500)}, {"note", ""}}}});
  // With money paid against it the order may not move to another supplier, or the payment would
  // sit on one account and the order on another. The next save, for the same supplier, still goes
  // through.
  EXPECT_EQ(save(input(other, json::array({line(filter, 1000, 100)})), true, id).message_key(), "errors.poLocked");
  ASSERT_TRUE(save(input(sup, json::array({line(filter, 2000, 100)})), true, id).ok());
  // The order is read again to get the item id, because the edits rewrote its lines and the ids in
  // the first view belong to lines that were replaced.
  ASSERT_TRUE(receive_po(id, json::array({recv(ok("get_purchase_order", {{"id", id}})["items"][0]["id"], 1000)})).ok());
  // One received piece is enough to lock the whole order, even though the other is still open.
  EXPECT_EQ(save(input(sup, json::array({line(filter, 1000, 100)})), true, id).message_key(), "errors.poLocked");
  EXPECT_EQ(save(input(sup, json::array({line(filter, 1000, 100)})), true, 999999).code(), "not_found");
  expect_accounts_hold();
}

// Two screens open one order; the later save of the older copy is refused,
// nothing written, and a save from the order read again goes through. A
// caller that names no version (an older peer) still saves.
TEST_F(Purchasing, ASaveFromACopyReadBeforeTheOrdersLastChangeIsRefused) {
  const auto v = order(json::array({line(filter, 1000, 100)}));
  const auto id = v["id"].get<std::int64_t>();
  ASSERT_TRUE(v["version"].is_string()) << v;
  // The clock moves on between the saves, so a version that follows the time of the change differs
  // from one save to the next.
  h.advance(std::chrono::milliseconds(1000));
  const auto second = save(input(sup, json::array({line(filter, 3000, 100)}), {{"version", v["version"]}}), true, id);
  ASSERT_TRUE(second.ok()) << second;
  EXPECT_NE(second.body["version"], v["version"]);

  h.advance(std::chrono::milliseconds(1000));
  const auto before = footprint();
  // The version sent is the one from the first view, but the second save has replaced it.
  // Accepting this would silently overwrite the 3000 of the other screen with the older copy's
  // lines.
  const auto stale = save(input(sup, json::array({line(oil, 2000, 50)}), {{"version", v["version"]}}), true, id);
  EXPECT_EQ(stale.message_key(), "errors.orderSavedSince") << stale;
  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(ok("get_purchase_order", {{"id", id}})["items"][0]["qtyOrderedMilli"], 3000);

  // The same change passes once it names the version that the second save returned. The refused
  // attempt did not use that version up.
  const auto again = save(input(sup, json::array({line(oil, 2000, 50)}), {{"version", second.body["version"]}}), true, id);
  ASSERT_TRUE(again.ok()) << again;
  h.advance(std::chrono::milliseconds(1000));
  // No version is sent here, so there is nothing to compare and the save is accepted.
  EXPECT_TRUE(save(input(sup, json::array({line(oil, 1000, 50)})), true, id).ok());
}

TEST_F(Purchasing, StockInWithAndWithoutSupplier) {
  // The module governs orders, not goods coming in: direct stock-in works without it, while saving
  // an order answers module_off.
  set_module("purchase_orders", false);
  // Two pieces at 100 plus charges of 30 make 230. With no supplier there is no account to owe it
  // on, so the purchase counts as paid in full although no payment was given.
  auto a = stock_in(input(std::nullopt, json::array({line(filter, 2000, 100)}), {{"otherChargesPaisa", 30}}));
  ASSERT_TRUE(a.ok()) << a;
  EXPECT_EQ(a.body["status"], "received");
  EXPECT_EQ(a.body["orderDate"], a.body["receivedDate"]);
  EXPECT_EQ(a.body["paidPaisa"], 230);
  EXPECT_EQ(save(input(sup, json::array({line(filter, 1000, 1)}))).code(), "module_off");
  const auto before = footprint();
  EXPECT_EQ(stock_in(input(std::nullopt, json::array({line(filter, 1000, 100)})), pay(100)).message_key(),
            "errors.paymentNeedsSupplier");
  EXPECT_EQ(footprint(), before);
  // With a supplier just the money handed over counts as paid, and the remaining 180 goes on the
  // account.
  auto b = stock_in(input(sup, json::array({line(filter, 3000, 100)})), pay(120));
  ASSERT_TRUE(b.ok()) << b;
  EXPECT_EQ(b.body["paidPaisa"], 120);
  EXPECT_EQ(balance(sup), 300 - 120);
  // Payment refusals roll the whole stock-in back.
  for (auto [money, key] : {std::pair{pay(10, payment_type("store_credit")), "errors.paymentType"},
                            std::pair{pay(10, std::nullopt, std::string(61, 'r')), "errors.tooLong"}}) {
    // The goods in this input are valid and just the payment is wrong. An unchanged footprint
    // therefore shows that stock, order and payment are stored together or not at all.
    const auto snap = footprint();
    EXPECT_EQ(stock_in(input(sup, json::array({line(filter, 1000, 100)})), money).message_key(), key);
    EXPECT_EQ(footprint(), snap);
  }
  expect_accounts_hold();
}

TEST_F(Purchasing, ReceivingPaysOnlyALiveSupplier) {
  auto v = order(json::array({line(filter, 2000, 100)}));
  ok("delete_supplier", {{"id", sup}, {"reason", "closed down"}});
  const auto before = footprint();
  // One piece and a payment arrive in one call. The payment fails because the supplier was deleted
  // after the order was made, and the goods must not stay behind without it.
  auto r = receive_po(v["id"], json::array({recv(v["items"][0]["id"], 1000)}), false, pay(50));
  EXPECT_EQ(r.message_key(), "errors.supplierGone") << r;
  EXPECT_EQ(footprint(), before);
  // Without money the goods still come in to the stored order.
  ASSERT_TRUE(receive_po(v["id"], json::array({recv(v["items"][0]["id"], 1000)})).ok());
}

TEST_F(Purchasing, PaymentsAndTheirDeletion) {
  // One piece at 1000 with no payment, so 1000 is owed and there is an order that payments can
  // name.
  const auto id = stock_in(input(sup, json::array({line(filter, 1000, 1000)}))).body["id"].get<std::int64_t>();
  const auto other = supplier("Other Co");
  auto p = [&](json in) { return refusal("pay_supplier", {{"input", in}}); };
  auto in = [&](std::int64_t s, json po, json money, std::string note = "") {
    return json{{"supplierId", s}, {"poId", po}, {"pay", money}, {"note", note}};
  };
  const auto gone = supplier("Gone Ltd");
  ok("delete_supplier", {{"id", gone}, {"reason", "closed down"}});
  // Cheque exists but is switched off, so the table can tell an inactive payment type from an
  // unknown id. Both get the same key.
  h.exec("UPDATE payment_types SET is_active = 0 WHERE code = 'cheque'");
  // Two cases fix what is checked first or how a case is named. The deleted supplier also has an
  // amount of 0, and the supplier is what gets reported. An order that belongs to another supplier
  // is answered as if it did not exist.
  struct Case {
    json in;
    std::string want;
  } cases[] = {
      {in(gone, nullptr, pay(0)), "errors.supplierGone"},
      {in(other, id, pay(10)), "errors.poGone"},
      {in(sup, nullptr, pay(0)), "errors.paymentAmount"},
      {in(sup, nullptr, pay(-5)), "errors.paymentAmount"},
      {in(sup, nullptr, pay(5, payment_type("store_credit"))), "errors.paymentType"},
      {in(sup, nullptr, pay(5, payment_type("cheque"))), "errors.paymentType"},
      {in(sup, nullptr, pay(5, 9999)), "errors.paymentType"},
      {in(sup, nullptr, pay(5), std::string(201, 'n')), "errors.tooLong"},
  };
  for (const auto& c : cases) {
    const auto before = footprint();
    EXPECT_EQ(p(c.in), c.want) << c.in;
    EXPECT_EQ(footprint(), before);
  }
  // More than is owed is accepted.
  auto l = ok("pay_supplier", {{"input", in(sup, id, pay(1500, std::nullopt, "chq 7"))}});
  // 1000 owed less 1500 paid leaves -500, which means the supplier now owes the shop.
  EXPECT_EQ(l["balancePaisa"], -500);
  EXPECT_EQ(l["payments"][0]["paymentType"], "Cash");
  EXPECT_EQ(l["payments"][0]["poNo"], ok("get_purchase_order", {{"id", id}})["poNo"]);
  EXPECT_EQ(l["entries"].back()["reference"], "Cash chq 7");
  // This payment names no order. After the other one is deleted it still lowers the balance to
  // 900, but the order itself shows 0 paid.
  ok("pay_supplier", {{"input", in(sup, nullptr, pay(100))}});
  const auto pid = l["payments"][0]["id"].get<std::int64_t>();
  EXPECT_EQ(refusal("delete_supplier_payment", {{"id", pid}, {"reason", "  "}}), "errors.reasonRequired");
  auto d = ok("delete_supplier_payment", {{"id", pid}, {"reason", "bounced"}});
  EXPECT_EQ(d["balancePaisa"], 1000 - 100);
  EXPECT_EQ(ok("get_purchase_order", {{"id", id}})["paidPaisa"], 0);
  EXPECT_EQ(refusal("delete_supplier_payment", {{"id", pid}, {"reason", "bounced"}}), "not_found");
  expect_accounts_hold();
}

TEST_F(Purchasing, ClosedDaysRefuseReceivingAndDeletionButNotReturns) {
  auto v = order(json::array({line(filter, 2000, 100)}));
  const auto id = v["id"].get<std::int64_t>();
  // Half the order is received, so it stays open. A later receipt is then refused for the closed
  // day and not because the order is complete.
  ASSERT_TRUE(receive_po(id, json::array({recv(v["items"][0]["id"], 1000)}), false, pay(40)).ok());
  // The date is read from the order, so the day that gets closed is the business day the receipt
  // was booked on, whatever the test clock says.
  const std::string today = ok("get_purchase_order", {{"id", id}})["receivedDate"];
  ok("close_day", {{"input", {{"businessDate", today}, {"countedPaisa", 0}, {"denominations", nullptr},
                               {"note", ""}}}});
  EXPECT_EQ(receive_po(id, json::array({recv(v["items"][0]["id"], 1000)})).message_key(), "errors.dayClosed");
  EXPECT_EQ(stock_in(input(sup, json::array({line(filter, 1000, 1)}))).message_key(), "errors.dayClosed");
  EXPECT_EQ(refusal("delete_purchase", {{"id", id}, {"reason", "wrong order"}}), "errors.dayClosed");
  // The view says so before a reason is asked.
  EXPECT_EQ(ok("get_purchase_order", {{"id", id}})["deleteEffect"]["refusal"], "errors.dayClosed");
  EXPECT_EQ(refusal("pay_supplier", {{"input", {{"supplierId", sup}, {"poId", nullptr}, {"pay", pay(5)}, {"note", ""}}}}),
            "errors.dayClosed");
  // An order moves neither stock nor money, so it can still be saved on the closed day.
  EXPECT_TRUE(save(input(sup, json::array({line(filter, 1000, 1)}))).ok());
  // The warehouse and the unit cost are left out altogether here, not sent as null, and the return
  // is still accepted. The piece it sends back is the one received before the day was closed.
  EXPECT_EQ(refusal("return_to_supplier",
                    {{"input",
                      {{"supplierId", sup},
                       {"lines", {{{"variantId", filter}, {"batchId", nullptr}, {"qtyMilli", 1000}}}},
                       {"reason", "damaged"}}}}),
            "ok");
}

TEST_F(Purchasing, CancelAndDelete) {
  auto draft = save(input(sup, json::array({line(filter, 1000, 100)})), false).body;
  auto c = h.call("cancel_purchase_order", {{"id", draft["id"]}, {"reason", "not needed"}});
  ASSERT_TRUE(c.ok()) << c;
  EXPECT_EQ(c.body["status"], "cancelled");
  // The audit row keeps the old status as JSON text, so the quotes are part of the stored value.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'cancel' AND before_json = '\"draft\"'"), 1);
  EXPECT_EQ(refusal("cancel_purchase_order", {{"id", draft["id"]}, {"reason", "again"}}), "errors.poLocked");

  // A received order: its stock goes back out, its payments are deleted.
  const auto base_level = level(filter, main_wh);
  auto v = stock_in(input(sup, json::array({line(filter, 4000, 100)})), pay(150)).body;
  const auto id = v["id"].get<std::int64_t>();
  EXPECT_EQ(balance(sup), 400 - 150);
  EXPECT_EQ(refusal("cancel_purchase_order", {{"id", id}, {"reason", "too late"}}), "errors.poLocked");
  EXPECT_EQ(refusal("delete_purchase", {{"id", id}, {"reason", "ab"}}), "errors.reasonRequired");
  // Partly sold goods: the reversal may go below zero.
  ok("adjust_stock", adjust(filter, "remove", base_level + 3000));
  ASSERT_EQ(refusal("delete_purchase", {{"id", id}, {"reason", "wrong bill"}}), "ok");
  EXPECT_EQ(level(filter, main_wh), -3000);
  // The goods value of 400 and the payment of 150 both leave the account, so the balance of 250
  // returns to 0.
  EXPECT_EQ(balance(sup), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE kind = 'purchase_reversal'"), 1);
  // A deleted order can still be opened with its reason, and it owes nothing. Deleting it a second
  // time answers not_found.
  auto gone = ok("get_purchase_order", {{"id", id}});
  EXPECT_EQ(gone["payablePaisa"], 0);
  EXPECT_EQ(gone["deleteReason"], "wrong bill");
  EXPECT_EQ(refusal("delete_purchase", {{"id", id}, {"reason", "wrong bill"}}), "not_found");
  expect_accounts_hold();
}

// Before a received purchase is deleted, its view says what the deletion
// takes: the stock of each level (a batch partly sold goes below zero), its
// value and the money; the deletion does exactly that. Afterwards the batch
// below zero is offered for a count, and the count sets it to what is on the
// shelf.
TEST_F(Purchasing, ADeletedPurchaseSaysWhatLeavesAndACountSetsItsBatchRight) {
  set_module("batches_expiry", true);
  const auto tablets = add_product({.name = "Panadol", .code = "PN", .unit = "pcs", .has_batches = true});
  // 800 tablets at 50 are worth 40000, of which 10000 is paid. Deleting the purchase would
  // therefore lower what is owed by the remaining 30000.
  auto v = stock_in(input(sup, json::array({line(tablets, 800000, 50,
                                                 {{"batchNo", "B-12"}, {"expiryDate", "2027-06-30"}})})),
                    pay(10000))
               .body;
  const auto id = v["id"].get<std::int64_t>();
  const auto batch = scalar("SELECT id FROM batches WHERE batch_no = 'B-12'");
  // The whole object is compared, so a new or missing field in the effect fails here too. The
  // variant id is the one part known only at run time and is spliced into the text.
  EXPECT_EQ(v["deleteEffect"], json::parse(R"({"stock": [{"variantId": )" + std::to_string(tablets) +
                                           R"(, "name": "Panadol", "code": "PN", "warehouse": "Main",
      "batchNo": "B-12", "expiryDate": "2027-06-30", "qtyMilli": 800000, "levelMilli": 800000, "afterMilli": 0,
      "valuePaisa": 40000, "unitCode": "pcs"}], "stockValuePaisa": 40000, "paymentsPaisa": 10000, "balanceChangePaisa": -30000,
      "refusal": null})"));

  // 181 tablets of the batch are sold.
  json draft = json::parse(R"({"layout": "retail", "walkinName": "", "walkinPhone": "", "gstInvoice": false,
    "gstInvoiceNo": "", "invoiceDiscountKind": "none", "invoiceDiscountValue": 0, "serviceChargesPaisa": 0,
    "shippingPaisa": 0, "payments": [], "payInFull": true, "collectPreviousPaisa": 0, "serviceMen": [],
    "additionalText": "", "notes": ""})");
  // The lines are added after parsing because they need the variant and batch ids. Naming the
  // batch makes the sale draw from it and not from stock without a batch.
  draft["lines"] = json::array({{{"kind", "product"}, {"variantId", tablets}, {"qtyMilli", 181000},
                                 {"unitPricePaisa", 100}, {"lineDiscountPaisa", 0}, {"batchId", batch}}});
  ok("save_invoice", {{"draft", draft}});
  ASSERT_EQ(level(tablets, main_wh, batch), 619000);

  // The effect is read again since the sale changed the level. The deletion still takes the 800000
  // that came in, so 619000 becomes -181000, and the value stays that of the whole purchase.
  const json effect = ok("get_purchase_order", {{"id", id}})["deleteEffect"];
  ASSERT_EQ(effect["stock"].size(), 1u);
  EXPECT_EQ(effect["stock"][0]["qtyMilli"], 800000);
  EXPECT_EQ(effect["stock"][0]["levelMilli"], 619000);
  EXPECT_EQ(effect["stock"][0]["afterMilli"], -181000);
  EXPECT_EQ(effect["stockValuePaisa"], 40000);
  // Taken just before the deletion so that the change in balance can be held against the announced
  // one. The level is compared with the announced afterMilli in the same way, which keeps the
  // preview and the deletion from drifting apart.
  const auto owed = balance(sup);
  ASSERT_EQ(refusal("delete_purchase", {{"id", id}, {"reason", "wrong bill"}}), "ok");
  EXPECT_EQ(level(tablets, main_wh, batch), effect["stock"][0]["afterMilli"].get<std::int64_t>());
  EXPECT_EQ(balance(sup) - owed, effect["balanceChangePaisa"].get<std::int64_t>());
  EXPECT_EQ(ok("get_purchase_order", {{"id", id}})["deleteEffect"]["stock"], json::array());

  // The batch holds no stock, so only the list of batches below zero has it.
  json lots = ok("variant_lots", {{"variantId", tablets}, {"warehouseId", nullptr}});
  EXPECT_EQ(lots["batches"], json::array());
  ASSERT_EQ(lots["belowZero"].size(), 1u);
  EXPECT_EQ(lots["belowZero"][0]["batchId"], batch);
  EXPECT_EQ(lots["belowZero"][0]["qtyMilli"], -181000);

  // 619 tablets on the shelf, counted on that batch.
  const json counted = ok("adjust_stock", adjust(tablets, "count", 619000, {{"batchId", batch}}));
  // A count sets the level instead of adding to it. From -181000 to 619000 is a change of 800000.
  // The level without a batch must stay 0, which shows that the count landed on the batch.
  EXPECT_EQ(counted["qtyMilli"], 619000);
  EXPECT_EQ(counted["changeMilli"], 800000);
  EXPECT_EQ(level(tablets, main_wh, batch), 619000);
  EXPECT_EQ(level(tablets, main_wh), 0);
  lots = ok("variant_lots", {{"variantId", tablets}, {"warehouseId", nullptr}});
  EXPECT_EQ(lots["belowZero"], json::array());
  ASSERT_EQ(lots["batches"].size(), 1u);
  EXPECT_EQ(lots["batches"][0]["qtyMilli"], 619000);
  expect_levels_match_log();
}

TEST_F(Purchasing, DeletingRefusesOrdersWhoseSerialsLeft) {
  set_module("serials", true);
  set_module("warehouses", true);
  const auto phone = add_product({.name = "Phone", .code = "PH", .unit = "pcs", .is_serialized = true});
  const auto branch = add_warehouse("Branch");
  for (const std::string how : {"sold", "transferred"}) {
    SCOPED_TRACE(how);
    const std::string s1 = how + "-1", s2 = how + "-2";
    // Two units come in and just one of them leaves, by sale or by transfer. That single unit is
    // enough to block the deletion of the whole purchase.
    auto v = stock_in(input(sup, json::array({line(phone, 2000, 100, {{"serials", {s1, s2}}})}))).body;
    if (how == "sold") {
      // Selling is the invoice engine's; the serial's state is set as a sale leaves it.
      h.exec("UPDATE serials SET status = 'sold' WHERE serial = '" + s1 + "'");
    } else {
      // The unit still belongs to the shop but stands in another warehouse than the one it was
      // received into. The deletion refuses this with the same key as a sale.
      ok("transfer_stock", {{"input",
                             {{"fromWarehouseId", nullptr},
                              {"toWarehouseId", branch},
                              {"lines", {{{"variantId", phone}, {"batchId", nullptr}, {"qtyMilli", 1000},
                                          {"serials", {s1}}}}},
                              {"notes", ""}}}});
    }
    const auto before = footprint();
    // The order's view carries the refusal the deletion meets, before any reason is asked.
    EXPECT_EQ(ok("get_purchase_order", {{"id", v["id"]}})["deleteEffect"]["refusal"], "errors.serialsSold");
    EXPECT_EQ(refusal("delete_purchase", {{"id", v["id"]}, {"reason", "wrong bill"}}), "errors.serialsSold");
    EXPECT_EQ(footprint(), before);
  }
  // Serials still in place: deleting returns them.
  auto v = stock_in(input(sup, json::array({line(phone, 1000, 100, {{"serials", {"KEEP-1"}}})}))).body;
  EXPECT_EQ(v["deleteEffect"]["refusal"], nullptr);
  ASSERT_EQ(refusal("delete_purchase", {{"id", v["id"]}, {"reason", "wrong bill"}}), "ok");
  // The serial's row is kept and marked as returned, so its history outlives the purchase.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial = 'KEEP-1' AND status = 'returned'"), 1);
}

// A deleted purchase leaves its batch at zero; the batch is still offered for
// an adjustment, with its expiry, so the goods on the shelf are counted back
// into it rather than into stock without a batch.
TEST_F(Purchasing, ABatchADeletionEmptiedIsCountedBackIntoIt) {
  set_module("batches_expiry", true);
  const auto tablets = add_product({.name = "Panadol", .code = "PN", .unit = "pcs", .has_batches = true});
  const auto v = stock_in(input(sup, json::array({line(tablets, 300000, 50,
                                                       {{"batchNo", "PX2507"}, {"expiryDate", "2027-07-31"}})})))
                     .body;
  // The id is read while the purchase still exists. The same batch must be offered again after the
  // deletion, so the later checks compare against this id.
  const auto batch = scalar("SELECT id FROM batches WHERE batch_no = 'PX2507'");
  ASSERT_EQ(refusal("delete_purchase", {{"id", v["id"]}, {"reason", "entered twice"}}), "ok");
  ASSERT_EQ(level(tablets, main_wh, batch), 0);

  // The three lists split the batches by their level: above zero, below zero and exactly zero.
  // This one was received and wholly taken back, so it is in the last list alone.
  const json lots = ok("variant_lots", {{"variantId", tablets}, {"warehouseId", nullptr}});
  EXPECT_EQ(lots["batches"], json::array());
  EXPECT_EQ(lots["belowZero"], json::array());
  ASSERT_EQ(lots["atZero"].size(), 1u);
  EXPECT_EQ(lots["atZero"][0]["batchId"], batch);
  EXPECT_EQ(lots["atZero"][0]["expiryDate"], "2027-07-31");
  EXPECT_EQ(lots["atZero"][0]["qtyMilli"], 0);
  EXPECT_EQ(lots["atZero"][0]["warehouseId"], main_wh);

  // Counting from 0 makes the change equal to the count. Afterwards the batch moves from the list
  // at zero to the one with stock, and nothing lands on the level without a batch.
  const json counted = ok("adjust_stock", adjust(tablets, "count", 300000, {{"batchId", batch}}));
  EXPECT_EQ(counted["changeMilli"], 300000);
  EXPECT_EQ(level(tablets, main_wh, batch), 300000);
  EXPECT_EQ(level(tablets, main_wh), 0);
  const json after = ok("variant_lots", {{"variantId", tablets}, {"warehouseId", nullptr}});
  ASSERT_EQ(after["batches"].size(), 1u);
  EXPECT_EQ(after["atZero"], json::array());
  expect_levels_match_log();
}

// One unit is one variant of its product: a serial that a variant holds in
// stock or has sold cannot come in again under another variant of the same
// product, by any path that brings units in; nor under another product, for
// one serial is one unit whichever item it comes in under.
TEST_F(Purchasing, ASerialHeldByOneVariantIsRefusedUnderItsSibling) {
  set_module("serials", true);
  const auto gb128 = add_product({.name = "Phone", .code = "PH", .barcode = "PH-128", .is_serialized = true});
  // The second variant is put straight into the table under the same product, with its own barcode
  // and an option value. This gives the sibling that the serial checks need.
  h.exec("INSERT INTO product_variants (uuid, product_id, barcode, option1_value, created_at, updated_at) VALUES ('" +
         new_ulid() + "', " + std::to_string(product_of(gb128)) + ", 'PH-256', '256 GB', 'x', 'x')");
  const auto gb256 = scalar("SELECT id FROM product_variants WHERE barcode = 'PH-256'");
  const auto tablet = add_product({.name = "Tablet", .code = "TB", .barcode = "TB-1", .is_serialized = true});
  // A branch file names its goods by barcode and not by id, so that path has to translate the
  // variant it is given.
  const std::map<std::int64_t, std::string> barcode_of{{gb128, "PH-128"}, {gb256, "PH-256"}, {tablet, "TB-1"}};
  const auto file = h.root() / "branch.json";

  using Path = std::function<Answer(std::int64_t variant, const std::string& serial)>;
  // Four ways to bring in one unit with a serial, all with the same signature so that one loop can
  // try them. The receiving path stores an order before it is refused, which is why the loop
  // compares the rows of the stock log and not the whole footprint.
  const std::pair<const char*, Path> paths[] = {
      {"stock in",
       [&](std::int64_t v, const std::string& s) {
         return stock_in(input(sup, json::array({line(v, 1000, 100, {{"serials", {s}}})})));
       }},
      {"receiving an order",
       [&](std::int64_t v, const std::string& s) {
         const auto po = order(json::array({line(v, 1000, 100)}));
         return receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000, {{"serials", {s}}})}));
       }},
      {"a branch file",
       [&](std::int64_t v, const std::string& s) {
         services::transfer_file::TransferFile f;
         f.format = "zuq-transfer/1";
         f.fileId = new_ulid();
         f.fromShop = "North";
         f.lines = {{"", barcode_of.at(v), "Phone", 1000, 100, "", std::nullopt, std::nullopt, {s}}};
         // The checksum is worked out from the other fields, so it has to be set after them and
         // before the file is rendered. Changing a field below this line would make the file
         // contradict its checksum.
         f.checksum = services::transfer_file::transfer_file_checksum(f);
         // The stream is a temporary and closes at the end of the statement, so the file is fully
         // written before the import opens it. Truncating clears what the previous round left.
         std::ofstream(file, std::ios::binary | std::ios::trunc) << services::transfer_file::render_transfer_file(f);
         return h.call("import_branch_transfer", {{"path", file.string()}});
       }},
      {"a stock adjustment",
       [&](std::int64_t v, const std::string& s) {
         return h.call("adjust_stock", adjust(v, "add", 1000, {{"serials", {s}}}));
       }},
  };
  int n = 0;
  // Inside the loop, receive is the path under test and hides the fixture's helper of the same
  // name.
  for (const auto& [name, receive] : paths) {
    // The 128 GB variant holds one unit in stock and has sold another.
    const std::string held = "IMEI-H" + std::to_string(++n), sold = "IMEI-S" + std::to_string(n);
    ok("adjust_stock", adjust(gb128, "add", 2000, {{"serials", {held, sold}}}));
    // Both units came in together as stock, and this turns one of them into a sold unit without
    // running a sale.
    h.exec("UPDATE serials SET status = 'sold' WHERE serial = '" + sold + "'");
    for (const auto& serial : {held, sold}) {
      SCOPED_TRACE(std::string(name) + " " + serial);
      const auto before = log_rows();
      // In stock, or (held by the shop or sold) the unit is elsewhere.
      const std::string key = serial == held ? "errors.serialInStock" : "errors.serialHeld";
      // The blanks around the serial must not make it look like a new one.
      auto refused = receive(gb256, " " + serial + " ");
      EXPECT_EQ(refused.message_key(), key) << refused;
      EXPECT_EQ(log_rows(), before);
      auto other = receive(tablet, serial);
      EXPECT_EQ(other.message_key(), key) << other;
      // The details name the product that holds the serial, Phone, and not the tablet it was
      // offered for, so the user can find the unit.
      EXPECT_EQ(other.detail_values().value("item", ""), "Phone") << other;
      EXPECT_EQ(log_rows(), before);
    }
  }
  // Counts across all four paths: no refused attempt left a serial row behind under either of the
  // other variants.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE variant_id = " + std::to_string(gb256)), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE variant_id = " + std::to_string(tablet)), 0);
}

TEST_F(Purchasing, ListFiltersSearchesAndPages) {
  // Three purchases differ in what the filters look at: the first has a supplier's bill number
  // with special characters, the second has no supplier, and the third is deleted and hidden
  // unless asked for.
  auto a = order(json::array({line(filter, 1000, 100)}), {{"supplierInvoiceNo", "INV_50%"}});
  auto b = stock_in(input(std::nullopt, json::array({line(filter, 1000, 100)}))).body;
  auto c = order(json::array({line(oil, 1000, 100)}));
  ok("delete_purchase", {{"id", c["id"]}, {"reason", "duplicate"}});
  auto list = [&](json f) {
    json filter_arg = {{"q", ""}, {"includeDeleted", false}};
    for (auto& [k, v] : f.items()) filter_arg[k] = v;
    return ok("list_purchase_orders", {{"filter", filter_arg}});
  };
  auto page = list({});
  EXPECT_EQ(page["total"], 2);
  // The later purchase comes first. It has no supplier and still has a row, with a null name.
  EXPECT_EQ(page["rows"][0]["id"], b["id"]);
  EXPECT_TRUE(page["rows"][0]["supplierName"].is_null());
  EXPECT_EQ(page["rows"][0]["payablePaisa"], 100);
  EXPECT_EQ(list({{"includeDeleted", true}})["total"], 3);
  // Percent and underscore are matched as plain characters and not as wildcards. "_5" is found in
  // INV_50%, and "0_5" is found nowhere.
  EXPECT_EQ(list({{"q", "50%"}})["total"], 1);
  EXPECT_EQ(list({{"q", "_5"}})["total"], 1);
  EXPECT_EQ(list({{"q", "0_5"}})["total"], 0);
  EXPECT_EQ(list({{"q", "lucky"}})["total"], 1);
  // An empty status is compared like any other and matches no order. To leave the status open, the
  // key has to be left out.
  EXPECT_EQ(list({{"status", ""}})["total"], 0);
  EXPECT_EQ(list({{"supplierId", sup}})["total"], 1);
  // Dates in a filter may lack their zeros too, while a month of 13 is refused below instead of
  // giving an empty list.
  EXPECT_EQ(list({{"dateFrom", "2099-1-1"}})["total"], 0);
  EXPECT_EQ(refusal("list_purchase_orders", {{"filter", {{"q", ""}, {"includeDeleted", false}, {"dateTo", "2026-13-01"}}}}),
            "errors.dateFormat");
  auto limited = list({{"limit", 0}});
  EXPECT_EQ(limited["rows"].size(), 1u);
  // A limit of 0 is raised to one row, and the total still counts both matches because it does not
  // depend on the page.
  EXPECT_EQ(limited["total"], 2);
  EXPECT_EQ(list({{"offset", 10}})["rows"].size(), 0u);
  // In a list row, items is the number of lines. In the view of a single order, the same name
  // holds the lines themselves.
  EXPECT_EQ(list({{"q", a["poNo"]}})["rows"][0]["items"], 1);
}

}  // namespace
}  // namespace qalix::test
