// One serial number is one phone, whichever item it comes in under. A phone
// shop buys back only "Used phones", so a phone it sold as a new model comes
// back under another item. Every door that brings a unit in by its serial
// matches it against the units of every item: a phone the shop holds or has
// sold under another item is refused, naming it, that item and where it is,
// and nothing is written. A trade-in, which pays a customer, also refuses a
// phone the shop already holds under its own item (back damaged on a credit
// note, set aside as damaged). A damaged phone booked back in leaves the
// damaged count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

class SerialIdentity : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("serials", true);
    set_module("exchanges", true);
    // The new model is sold, never bought back; used phones are bought back.
    a15 = add_product({.name = "Samsung A15", .code = "A15", .is_serialized = true});
    used = add_product({.name = "Used phone", .code = "UP", .is_serialized = true});
    cover = add_product({.name = "Cover", .code = "CV"});
    h.exec("INSERT INTO categories (uuid, name, allow_purchase, created_at, updated_at) VALUES "
           "('USED', 'Used phones', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    h.exec("UPDATE products SET category_id = (SELECT id FROM categories WHERE uuid = 'USED') WHERE id = " +
           std::to_string(product_of(used)));
    h.exec("UPDATE products SET warranty_months = 12 WHERE id = " + std::to_string(product_of(a15)));
    h.exec("UPDATE product_variants SET retail_price_paisa = 4500000 WHERE id = " + std::to_string(a15));
    h.exec("UPDATE product_variants SET retail_price_paisa = 1500 WHERE id = " + std::to_string(cover));
    h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
    sup = supplier("Acme");
    EXPECT_TRUE(h.call("adjust_stock", adjust(cover, "add", 50000)).ok());
  }

  // A phone taken in trade (priced below the cover sold with it).
  json trade_in(std::int64_t variant, const std::string& serial) const {
    return sale_line(variant, 1000, json::array({serial}), "buyback", -1000);
  }
  // The units, the stock and what was paid, as a refused door must leave
  // them (a receiving's order is written before its refusal).
  std::string booked() {
    return h.rows("SELECT * FROM serials ORDER BY id") + h.rows("SELECT * FROM inventory_log ORDER BY id") +
           h.rows("SELECT * FROM stock_levels ORDER BY id") + h.rows("SELECT * FROM warranties ORDER BY id") +
           h.rows("SELECT * FROM invoices ORDER BY id") + h.rows("SELECT * FROM invoice_items ORDER BY id") +
           h.rows("SELECT * FROM purchase_order_items WHERE qty_received_milli > 0 ORDER BY id");
  }
  Answer save_bill(json lines) { return h.call("save_invoice", {{"draft", sale_draft(std::move(lines))}}); }
  json bill(json lines) {
    const auto a = save_bill(std::move(lines));
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"] : json();
  }
  std::int64_t line_of(const json& invoice, std::int64_t variant) {
    return scalar("SELECT id FROM invoice_items WHERE kind = 'product' AND invoice_id = " +
                  std::to_string(invoice["id"].get<std::int64_t>()) + " AND variant_id = " + std::to_string(variant));
  }
  json return_line(const json& invoice, std::int64_t variant, const std::string& serial, bool restock) {
    return {{"invoiceItemId", line_of(invoice, variant)}, {"qtyMilli", 1000}, {"restock", restock},
            {"serials", json::array({serial})}};
  }
  // The phone sold and brought back damaged on a credit note; its number.
  std::string came_back_damaged(std::int64_t variant, const std::string& serial) {
    const auto sold = bill(json::array({sale_line(variant, 4500000, json::array({serial}))}));
    const auto back = ok("create_return", {{"input", {{"invoiceId", sold["id"]},
                                                      {"lines", json::array({return_line(sold, variant, serial, false)})},
                                                      {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                                      {"reason", "screen dead"}}}});
    return back["returnNo"].get<std::string>();
  }
  Answer add_units(std::int64_t variant, const std::string& mode, const std::vector<std::string>& serials) {
    return h.call("adjust_stock", adjust(variant, mode, 1000 * static_cast<std::int64_t>(serials.size()),
                                         {{"serials", serials}}));
  }
  json lots(std::int64_t variant) { return ok("variant_lots", {{"variantId", variant}, {"warehouseId", nullptr}}); }

  // A door that brings one unit of `variant` in by `serial`.
  struct Door {
    std::string name;
    std::function<Answer(std::int64_t variant, const std::string& serial)> call;
  };
  std::vector<Door> doors() {
    return {
        {"a stock adjustment",
         [this](std::int64_t v, const std::string& s) { return add_units(v, "add", {s}); }},
        {"a stock-in",
         [this](std::int64_t v, const std::string& s) {
           return stock_in(input(sup, json::array({line(v, 1000, 100, {{"serials", json::array({s})}})})));
         }},
        {"receiving an order",
         [this](std::int64_t v, const std::string& s) {
           const auto po = ok("save_purchase_order", {{"id", nullptr},
                                                      {"input", input(sup, json::array({line(v, 1000, 100)}))},
                                                      {"ordered", true}});
           return receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000, {{"serials", json::array({s})}})}));
         }},
        {"a branch file",
         [this](std::int64_t v, const std::string& s) {
           return h.call("import_branch_transfer",
                         {{"path", branch_file(v == used ? "UP" : "A15", "", json::array({s}))}});
         }},
        {"a trade-in at the counter",
         [this](std::int64_t v, const std::string& s) {
           return save_bill(json::array({sale_line(cover, 1500), trade_in(v, s)}));
         }},
    };
  }

  std::int64_t a15 = 0, used = 0, cover = 0, sup = 0;
};

// Bilal's phone, and one in stock, one back damaged, one set aside damaged,
// all of the new model: none comes in again as a used phone by any door.
// A new model's phone that left the shop for good may.
TEST_F(SerialIdentity, APhoneOfOneItemIsNeverASecondUnitUnderAnother) {
  int n = 0;
  for (const auto& door : doors()) {
    const std::string tag = std::to_string(++n);
    const std::string sold = "35-SOLD-" + tag, held = "35-HELD-" + tag, damaged = "35-DMG-" + tag,
                      aside = "35-ASIDE-" + tag, gone = "35-GONE-" + tag;
    ASSERT_TRUE(add_units(a15, "add", {sold, held, damaged, aside, gone}).ok());
    const auto bilal = bill(json::array({sale_line(a15, 4500000, json::array({sold}))}));
    const auto note = came_back_damaged(a15, damaged);
    ASSERT_TRUE(add_units(a15, "damage", {aside}).ok());
    ASSERT_TRUE(add_units(a15, "write_off", {gone}).ok());

    struct Case {
      std::string serial, key, detail;
      json values;
    };
    const std::vector<Case> cases = {
        {sold, "errors.serialHeld", "errors.serialSoldOnBill",
         {{"serial", sold}, {"item", "Samsung A15"}, {"invoice", bilal["invoiceNo"]}}},
        {held, "errors.serialInStock", "errors.serialInWarehouseAs",
         {{"serial", held}, {"item", "Samsung A15"}, {"warehouse", "Main"}}},
        {damaged, "errors.serialHeld", "errors.serialCameBackDamagedAs",
         {{"serial", damaged}, {"item", "Samsung A15"}, {"creditNote", note}}},
        {aside, "errors.serialHeld", "errors.serialSetAsideDamaged",
         {{"serial", aside}, {"item", "Samsung A15"}, {"warehouse", "Main"}}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(door.name + ", " + c.serial);
      const auto before = booked();
      const auto a = door.call(used, " " + c.serial + " ");
      EXPECT_EQ(a.message_key(), c.key) << a;
      EXPECT_EQ(a.detail_key(), c.detail) << a;
      EXPECT_EQ(a.detail_values(), c.values) << a;
      EXPECT_TRUE(booked() == before) << "a refused bring-in wrote";
    }
    // Bilal's sale stands: his warranty open, his phone on his bill.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM warranties WHERE status = 'active' AND invoice_item_id = " +
                     std::to_string(line_of(bilal, a15))),
              1);
    EXPECT_EQ(ok("serial_lookup", {{"q", sold}}).size(), 1u);

    SCOPED_TRACE(door.name + ", written off");
    const auto taken = door.call(used, gone);
    EXPECT_TRUE(taken.ok()) << taken;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE status = 'in_stock' AND variant_id = " + std::to_string(used)),
            static_cast<std::int64_t>(doors().size()));
  expect_levels_match_log();
}

// The same holds the other way (a used phone is not booked in as a new
// one), for any serial text: two items never share a unit's number.
TEST_F(SerialIdentity, ASerialTextIsOneUnitForEveryItem) {
  ASSERT_TRUE(add_units(used, "add", {"SN-001"}).ok());
  for (const auto& door : doors()) {
    if (door.name == "a trade-in at the counter") continue;  // the new model is never bought back
    SCOPED_TRACE(door.name);
    const auto before = booked();
    const auto a = door.call(a15, "sn001");
    EXPECT_EQ(a.message_key(), "errors.serialInStock") << a;
    EXPECT_EQ(a.detail_values(),
              (json{{"serial", "SN-001"}, {"item", "Used phone"}, {"warehouse", "Main"}}))
        << a;
    EXPECT_TRUE(booked() == before);
  }
}

// The sale door says whose unit a serial is when the item sold has none.
TEST_F(SerialIdentity, SellingAnotherItemsPhoneNamesThatItem) {
  ASSERT_TRUE(add_units(used, "add", {"35-U1"}).ok());
  const auto before = h.all_rows();
  const auto a = save_bill(json::array({sale_line(a15, 4500000, json::array({"35-u1"}))}));
  EXPECT_EQ(a.message_key(), "errors.serialNotInStock") << a;
  EXPECT_EQ(a.detail_key(), "errors.serialInWarehouseAs") << a;
  EXPECT_EQ(a.detail_values(),
            (json{{"serial", "35-U1"}, {"item", "Used phone"}, {"warehouse", "Main"}}))
      << a;
  EXPECT_TRUE(h.all_rows() == before);
  const auto unknown = save_bill(json::array({sale_line(a15, 4500000, json::array({"35-NONE"}))}));
  EXPECT_EQ(unknown.detail_key(), "errors.serialUnknown") << unknown;
}

// One bill never sells a phone and takes it back, under one item or two, in
// either order.
TEST_F(SerialIdentity, OneBillNeverSellsAndBuysBackOnePhone) {
  ASSERT_TRUE(add_units(a15, "add", {"35-ONE"}).ok());
  ASSERT_TRUE(add_units(used, "add", {"35-TWO"}).ok());
  struct Case {
    const char* why;
    json lines;
    std::string detail;  // none: the second naming of the unit is refused
  };
  const std::vector<Case> cases = {
      {"sold new, bought back used",
       json::array({sale_line(a15, 4500000, json::array({"35-ONE"})), trade_in(used, "35-one")}),
       ""},
      {"sold used, bought back used",
       json::array({sale_line(used, 4500000, json::array({"35-TWO"})), trade_in(used, "35-TWO")}),
       ""},
      {"bought back used, sold new",
       json::array({trade_in(used, "35-ONE"), sale_line(a15, 4500000, json::array({"35-ONE"}))}),
       "errors.serialInWarehouseAs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto before = h.all_rows();
    const auto a = save_bill(c.lines);
    EXPECT_EQ(a.message_key(), c.detail.empty() ? "errors.serialInvalid" : "errors.serialInStock") << a;
    EXPECT_EQ(a.detail_key(), c.detail) << a;
    EXPECT_TRUE(h.all_rows() == before);
  }
}

// A phone the shop already holds under the item it is traded in as is not
// paid for again: back damaged on a credit note (on a later bill, or on the
// very exchange that takes it back), or set aside as damaged. An adjustment
// still books a repaired phone back in, paying no one.
TEST_F(SerialIdentity, ATradeInRefusesAPhoneTheShopHolds) {
  ASSERT_TRUE(add_units(used, "add", {"35-D1", "35-X"}).ok());
  const auto note = came_back_damaged(used, "35-D1");
  ASSERT_TRUE(add_units(used, "add", {"35-D2"}).ok());
  ASSERT_TRUE(add_units(used, "damage", {"35-D2"}).ok());
  const std::vector<std::pair<std::string, json>> refused = {
      {"35-D1", {{"serial", "35-D1"}, {"item", "Used phone"}, {"creditNote", note}}},
      {"35-D2", {{"serial", "35-D2"}, {"item", "Used phone"}, {"warehouse", "Main"}}},
  };
  for (const auto& [serial, values] : refused) {
    SCOPED_TRACE(serial);
    const auto before = h.all_rows();
    const auto a = save_bill(json::array({sale_line(cover, 1500), trade_in(used, serial)}));
    EXPECT_EQ(a.message_key(), "errors.serialHeld") << a;
    EXPECT_EQ(a.detail_values(), values) << a;
    EXPECT_TRUE(h.all_rows() == before);
  }

  // The exchange that takes a phone back damaged cannot buy it back on its new bill.
  const auto sold = bill(json::array({sale_line(used, 4500000, json::array({"35-X"}))}));
  const auto before = h.all_rows();
  const auto a = h.call("exchange", {{"input", {{"invoiceId", sold["id"]},
                                                {"lines", json::array({return_line(sold, used, "35-X", false)})},
                                                {"reason", "screen dead"},
                                                {"draft", sale_draft(json::array({sale_line(cover, 1500),
                                                                                  trade_in(used, "35-X")}))},
                                                {"settlement", "refunded"}}}});
  EXPECT_EQ(a.message_key(), "errors.serialHeld") << a;
  EXPECT_EQ(a.detail_key(), "errors.serialCameBackDamagedAs") << a;
  EXPECT_TRUE(h.all_rows() == before);

  // Repaired: booked back in by an adjustment.
  const auto repaired = add_units(used, "add", {"35-D1"});
  EXPECT_TRUE(repaired.ok()) << repaired;
  expect_levels_match_log();
}

// A phone set aside as damaged and booked back in is on the shelf, not in
// the damaged count: eight phones, one damaged, that one back: eight and
// none damaged. One disposed of first leaves the count as it stands.
TEST_F(SerialIdentity, ADamagedPhoneBookedBackInLeavesTheDamagedCount) {
  std::vector<std::string> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back("35-S" + std::to_string(i));
  ASSERT_TRUE(add_units(used, "add", eight).ok());
  ASSERT_TRUE(add_units(used, "damage", {"35-S1", "35-S2"}).ok());
  auto l = lots(used);
  EXPECT_EQ(l["qtyMilli"], 6000);
  EXPECT_EQ(l["damagedMilli"], 2000);

  ASSERT_TRUE(add_units(used, "add", {"35-S1"}).ok());
  l = lots(used);
  EXPECT_EQ(l["qtyMilli"], 7000);
  EXPECT_EQ(l["damagedMilli"], 1000);

  // Stock-in of the other: the count drops to none.
  const auto in = stock_in(input(sup, json::array({line(used, 1000, 100, {{"serials", json::array({"35-S2"})}})})));
  ASSERT_TRUE(in.ok()) << in;
  l = lots(used);
  EXPECT_EQ(l["qtyMilli"], 8000);
  EXPECT_EQ(l["damagedMilli"], 0);

  // Set aside, thrown away, and found again: the count, already down, stays at none.
  ASSERT_TRUE(add_units(used, "damage", {"35-S3"}).ok());
  ASSERT_TRUE(h.call("adjust_stock", adjust(used, "dispose_damaged", 1000)).ok());
  ASSERT_TRUE(add_units(used, "add", {"35-S3"}).ok());
  l = lots(used);
  EXPECT_EQ(l["qtyMilli"], 8000);
  EXPECT_EQ(l["damagedMilli"], 0);
  expect_levels_match_log();
}

}  // namespace
}  // namespace qalix::test
