// A stock level holds what a real shop holds: far more than the million
// units of one bill line. Every door that moves stock takes a level to the
// edge of its range and refuses the movement that would pass it, naming the
// level that is full (a warehouse's, a batch's, the item's over all its
// warehouses, or the damaged count) and writing nothing; the lists, reports
// and exports value the large levels exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/arith.h"
#include "core/quantity.h"
#include "core/ulid.h"
#include "purchasing_fixture.h"
#include "services/invoice/records.h"
#include "services/transfer_file.h"

namespace qalix::test {
namespace {

class StockLevels : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    for (const char* m : {"warehouses", "loose_units", "batches_expiry"}) set_module(m, true);
    back = add_warehouse("Back");
  }

  // A movement straight through the stock writer (a sale below zero when
  // `qty` is negative): the set-up of a level the doors then work on.
  void book(std::int64_t variant, std::int64_t warehouse, std::int64_t qty,
            std::optional<std::int64_t> batch = std::nullopt) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    auto r = services::stock::apply_stock_movement(
        db.conn(),
        services::stock::StockMovement{variant, warehouse, batch, std::nullopt, qty < 0 ? "sale" : "purchase", qty, 0,
                                       "manual", std::nullopt, "", admin_id, "2026-10-09T08:00:00.000Z", "2026-10-09"},
        true);
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_TRUE(tx->commit().ok());
  }

  // Everything a refused door must leave as it was.
  std::string stock_footprint() {
    std::string out = footprint();
    for (const char* t : {"stock_levels", "inventory_log", "stock_transfers", "stock_transfer_items", "returns",
                          "return_items", "product_variants", "batches"})
      out += h.rows(std::string("SELECT * FROM ") + t);
    return out;
  }

  // A bill of `qty` of the variant at 100 paisa, paid in full; its line's id.
  std::int64_t sell(std::int64_t variant, std::int64_t qty) {
    services::invoice::InvoiceDraft d;
    d.payInFull = true;
    services::invoice::DraftLine l;
    l.variantId = variant;
    l.qtyMilli = SignedQuantity<"errors.quantity">::from(qty).value();
    l.unitPricePaisa = 100;
    d.lines = {l};
    const json bill = ok("save_invoice", {{"draft", wire::to_json(d)}});
    return scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(bill["invoice"]["id"].get<std::int64_t>()));
  }

  // A branch-transfer file of one line of `code`, written beside the shop.
  std::string branch_file(const std::string& code, std::int64_t qty) {
    namespace tf = services::transfer_file;
    tf::TransferFile f;
    f.format = std::string(tf::kFormatTag);
    f.fileId = new_ulid();
    f.fromShop = "Elsewhere";
    f.toBranch = "Here";
    f.transferNo = "TR-2610-00001";
    f.businessDate = "2026-10-09";
    tf::FileLine line;
    line.code = code;
    line.name = "Bolt";
    line.qtyMilli = LevelQuantity<"errors.transferFile">::from(qty).value();
    f.lines.push_back(line);
    f.checksum = tf::transfer_file_checksum(f);
    const auto path = h.root() / (f.fileId + ".json");
    std::ofstream(path, std::ios::binary) << tf::render_transfer_file(f);
    return path.string();
  }

  std::int64_t back = 0;
};

// A level (or the damaged count, or the item's stock over its warehouses)
// two units short of the range; each door moves one unit in (taken: the
// level ends one unit short) and then two (refused: one unit past), naming
// the level and writing nothing.
TEST_F(StockLevels, EveryDoorFillsALevelToItsRangeAndNoFurther) {
  const auto sup = supplier("Mills");
  const auto third = add_warehouse("Third");
  constexpr std::int64_t kShort = kMaxLevelMilli - 2000;
  struct Door {
    std::string name;
    std::function<void()> setup;
    std::function<Answer(std::int64_t)> move;  // moves `q` milli-units into the full level
    const char* level;                         // the detail key of the refusal
  };
  std::vector<Door> doors;

  const auto in_v = add_product({.name = "Sugar", .code = "D1", .unit = "g"});
  doors.push_back({"stock-in", [&] { book(in_v, main_wh, kShort); },
                   [&](std::int64_t q) { return stock_in(input(std::nullopt, json::array({line(in_v, q, 3)}))); },
                   "errors.levelWarehouseFull"});

  const auto total_v = add_product({.name = "Salt", .code = "D2", .unit = "g"});
  doors.push_back({"stock-in to a second warehouse", [&] { book(total_v, main_wh, kShort); },
                   [&](std::int64_t q) {
                     return stock_in(input(std::nullopt, json::array({line(total_v, q, 3)}), {{"warehouseId", back}}));
                   },
                   "errors.levelVariantFull"});

  const auto lot_v = add_product({.name = "Syrup", .code = "D3", .has_batches = true});
  std::int64_t po = 0, po_item = 0;
  doors.push_back({"receiving into a batch",
                   [&] {
                     book(lot_v, main_wh, kShort, add_batch(lot_v, "LOT-1", std::nullopt));
                     const json order = ok("save_purchase_order",
                                           {{"id", nullptr},
                                            {"input", input(sup, json::array({line(lot_v, 3000, 5, {{"batchNo", "LOT-1"}})}))},
                                            {"ordered", true}});
                     po = order["id"];
                     po_item = order["items"][0]["id"];
                   },
                   [&](std::int64_t q) { return receive_po(po, json::array({recv(po_item, q, {{"batchNo", "LOT-1"}})})); },
                   "errors.levelBatchFull"});

  const auto add_v = add_product({.name = "Screw", .code = "D4"});
  doors.push_back({"adjustment: add", [&] { book(add_v, main_wh, kShort); },
                   [&](std::int64_t q) { return h.call("adjust_stock", adjust(add_v, "add", q, {{"warehouseId", main_wh}})); },
                   "errors.levelWarehouseFull"});

  // A count sets the level; the item's stock in another warehouse fills the total.
  const auto count_v = add_product({.name = "Washer", .code = "D5"});
  doors.push_back({"adjustment: count",
                   [&] {
                     book(count_v, back, 2000);
                     book(count_v, main_wh, kShort - 2000);
                   },
                   [&](std::int64_t q) {
                     return h.call("adjust_stock", adjust(count_v, "count", level(count_v, main_wh) + q, {{"warehouseId", main_wh}}));
                   },
                   "errors.levelVariantFull"});

  const auto damage_v = add_product({.name = "Glass", .code = "D6"});
  doors.push_back({"adjustment: damage",
                   [&] {
                     book(damage_v, main_wh, kMaxLevelMilli);
                     ok("adjust_stock", adjust(damage_v, "damage", kShort, {{"warehouseId", main_wh}}));
                   },
                   [&](std::int64_t q) { return h.call("adjust_stock", adjust(damage_v, "damage", q, {{"warehouseId", main_wh}})); },
                   "errors.levelDamagedFull"});

  // Into the second warehouse, whose level is full while the item's total is
  // not (the third warehouse sold below zero).
  const auto moved_v = add_product({.name = "Nut", .code = "D7"});
  doors.push_back({"transfer",
                   [&] {
                     book(moved_v, third, -5000);
                     book(moved_v, back, kShort);
                     book(moved_v, main_wh, 5000);
                   },
                   [&](std::int64_t q) {
                     return h.call("transfer_stock",
                                   {{"input",
                                     {{"fromWarehouseId", main_wh},
                                      {"toWarehouseId", back},
                                      {"lines", {{{"variantId", moved_v}, {"batchId", nullptr}, {"qtyMilli", q}}}},
                                      {"notes", ""}}}});
                   },
                   "errors.levelWarehouseFull"});

  const auto drum = add_product({.name = "Oil drum", .code = "D8"});
  const auto loose = add_product({.name = "Oil loose", .code = "D9", .parent_product_id = product_of(drum),
                                  .pack_qty_milli = 1000});
  doors.push_back({"pack opening",
                   [&] {
                     book(drum, main_wh, 10000);
                     book(loose, main_wh, kShort);
                   },
                   [&](std::int64_t q) {
                     return h.call("open_pack",
                                   {{"input", {{"looseVariantId", loose}, {"packsMilli", q}, {"warehouseId", nullptr}}}});
                   },
                   "errors.levelWarehouseFull"});

  const auto sold_v = add_product({.name = "Bulb", .code = "D10"});
  std::int64_t bill = 0, bill_item = 0;
  doors.push_back({"customer return",
                   [&] {
                     book(sold_v, main_wh, 3000);
                     bill_item = sell(sold_v, 3000);
                     bill = scalar("SELECT invoice_id FROM invoice_items WHERE id = " + std::to_string(bill_item));
                     book(sold_v, main_wh, kShort);
                   },
                   [&](std::int64_t q) {
                     return h.call("create_return",
                                   {{"input",
                                     {{"invoiceId", bill},
                                      {"lines", {{{"invoiceItemId", bill_item}, {"qtyMilli", q}, {"restock", true}}}},
                                      {"refundMethod", "cash"},
                                      {"paymentTypeId", nullptr},
                                      {"reason", "came back"}}}});
                   },
                   "errors.levelWarehouseFull"});

  const auto bolt = add_product({.name = "Bolt", .code = "BF-1"});
  doors.push_back({"branch file", [&] { book(bolt, main_wh, kShort); },
                   [&](std::int64_t q) {
                     return h.call("import_branch_transfer", {{"path", branch_file("BF-1", q)}, {"warehouseId", nullptr}});
                   },
                   "errors.levelWarehouseFull"});

  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    door.setup();
    const Answer under = door.move(1000);
    ASSERT_TRUE(under.ok()) << under;
    const auto before = stock_footprint();
    const Answer past = door.move(2000);
    EXPECT_EQ(past.code(), "validation") << past;
    EXPECT_EQ(past.message_key(), "errors.quantity") << past;
    EXPECT_EQ(past.body.value("detailKey", ""), door.level) << past;
    EXPECT_EQ(stock_footprint(), before) << "the refused door wrote";
  }
  EXPECT_EQ(level(in_v, main_wh), kMaxLevelMilli - 1000);
  EXPECT_EQ(scalar("SELECT damaged_milli FROM stock_levels WHERE variant_id = " + std::to_string(damage_v)),
            kMaxLevelMilli - 1000);
  EXPECT_EQ(level(moved_v, back), kMaxLevelMilli - 1000);
  expect_accounts_hold();
}

// Every mode of an adjustment carries a line as large as a level (far past
// one bill line's million units); one milli-unit more is no quantity of any
// door and is refused before anything is read.
TEST_F(StockLevels, EveryAdjustmentModeTakesALineTheSizeOfALevel) {
  const auto v = add_product({.name = "Flour", .code = "F1", .unit = "g"});
  struct Step {
    const char* mode;
    std::int64_t qty_after, damaged_after;
  };
  const Step steps[] = {
      {"add", kMaxLevelMilli, 0},       {"damage", 0, kMaxLevelMilli}, {"dispose_damaged", 0, 0},
      {"count", kMaxLevelMilli, 0},     {"write_off", 0, 0},           {"add", kMaxLevelMilli, 0},
      {"remove", 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.mode);
    const auto before = stock_footprint();
    const Answer past = h.call("adjust_stock", adjust(v, s.mode, kMaxLevelMilli + 1000, {{"warehouseId", main_wh}}));
    EXPECT_EQ(past.message_key(), "errors.quantity") << past;
    EXPECT_FALSE(past.body.contains("detailKey")) << past;
    EXPECT_EQ(stock_footprint(), before);
    const json a = ok("adjust_stock", adjust(v, s.mode, kMaxLevelMilli, {{"warehouseId", main_wh}}));
    EXPECT_EQ(a["qtyMilli"], s.qty_after);
    EXPECT_EQ(a["damagedMilli"], s.damaged_after);
  }
  expect_levels_match_log();
}

// What real shops hold: a 50 kg bag of sugar into a store holding a tonne
// (in grams), five 209 L drums of oil counted in ml, 2,000 screws on top of
// 999,000, and 1,001 boxes of 1,000 screws. Each is taken, and the stock
// list, the summary, the stock-value report and its CSV, the reorder list
// and the dashboard answer with the exact values.
TEST_F(StockLevels, WhatARealShopHoldsIsTakenAndValued) {
  const auto sup = supplier("Wholesale");
  const auto sugar = add_product({.name = "A Sugar", .code = "S1", .unit = "g", .cost_paisa = 30});
  const auto oil = add_product({.name = "B Oil", .code = "S2", .unit = "ml", .cost_paisa = 90});
  const auto screws = add_product({.name = "C Screw", .code = "S3", .cost_paisa = 250});
  const auto boxed = add_product({.name = "D Screw boxed", .code = "S4", .cost_paisa = 200});

  ok("adjust_stock", adjust(sugar, "add", 1'000'000'000, {{"warehouseId", main_wh}}));  // 1,000,000 g
  ok("stock_in", {{"input", input(std::nullopt, json::array({line(sugar, 50'000'000, 30)}))}, {"pay", pay(0)}});
  ok("stock_in", {{"input", input(std::nullopt, json::array({line(oil, 5 * 209'000'000, 90)}))}, {"pay", pay(0)}});
  ok("adjust_stock", adjust(screws, "add", 999'000'000, {{"warehouseId", main_wh}}));
  ok("adjust_stock", adjust(screws, "add", 2'000'000, {{"warehouseId", main_wh}}));
  convert(boxed, "carton", "pcs", 1'000'000);
  const json order = ok("save_purchase_order",
                        {{"id", nullptr},
                         {"input", input(sup, json::array({line(boxed, 1'001'000, 200'000, {{"unitId", unit("carton")}})}))},
                         {"ordered", true}});
  const Answer received = receive_po(order["id"], json::array({recv(order["items"][0]["id"], 1'001'000)}));
  ASSERT_TRUE(received.ok()) << received;

  struct Want {
    std::int64_t variant, qty, value;
  };
  const Want want[] = {
      {sugar, 1'050'000'000, 31'500'000},
      {oil, 1'045'000'000, 94'050'000},
      {screws, 1'001'000'000, 250'250'000},
      {boxed, 1'001'000'000, 200'200'000},
  };
  const json list = ok("stock_list", {{"filter", {{"q", ""}, {"lowStock", false}, {"negative", false}}}});
  ASSERT_EQ(list["rows"].size(), 4u);
  std::int64_t total_qty = 0, total_value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list["rows"][i]["variantId"], want[i].variant);
    EXPECT_EQ(list["rows"][i]["qtyMilli"], want[i].qty);
    EXPECT_EQ(list["rows"][i]["valuePaisa"], want[i].value);
    total_qty += want[i].qty;
    total_value += want[i].value;
  }
  const json period = {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-12-31"}};
  EXPECT_EQ(ok("report_summary", {{"filter", period}})["stockValuePaisa"], total_value);
  const json report = ok("run_report", {{"id", "stock_value"}, {"filter", period}});
  ASSERT_EQ(report["rows"].size(), 1u);
  EXPECT_EQ(report["rows"][0][2]["value"], total_qty);
  EXPECT_EQ(report["rows"][0][3]["value"], total_value);
  ok("reorder_list", {{"supplierId", nullptr}});
  ok("dashboard", json::object());

  const auto csv = h.root() / "stock.csv";
  const json labels = {{"title", "Stock"}, {"subtitle", ""}, {"headers", {"Category", "Items", "Qty", "Value"}},
                       {"total", "Total"}};
  ok("export_report", {{"id", "stock_value"}, {"filter", period}, {"format", "csv"}, {"labels", labels},
                       {"path", csv.string()}});
  std::stringstream text;
  text << std::ifstream(csv).rdbuf();
  EXPECT_NE(text.str().find("4097000"), std::string::npos) << text.str();   // the units, 4,097,000
  EXPECT_NE(text.str().find("5760000"), std::string::npos) << text.str();   // the rupees, 5,760,000

  // A full level at a cost at the money limit is exact in 128 bits but does
  // not fit 64: listed without its value and left out of the totals.
  const auto dear = add_product({.name = "E Gold", .code = "S5", .unit = "g", .cost_paisa = kMaxAmountPaisa});
  ok("adjust_stock", adjust(dear, "add", kMaxLevelMilli, {{"warehouseId", main_wh}}));
  const json with_dear = ok("stock_list", {{"filter", {{"q", "gold"}, {"lowStock", false}, {"negative", false}}}});
  ASSERT_EQ(with_dear["rows"].size(), 1u);
  EXPECT_EQ(with_dear["rows"][0]["qtyMilli"], kMaxLevelMilli);
  EXPECT_TRUE(with_dear["rows"][0]["valuePaisa"].is_null());
  EXPECT_EQ(ok("report_summary", {{"filter", period}})["stockValuePaisa"], total_value);
  const json again = ok("run_report", {{"id", "stock_value"}, {"filter", period}});
  EXPECT_EQ(again["rows"][0][2]["value"], total_qty + kMaxLevelMilli);
  EXPECT_EQ(again["rows"][0][3]["value"], total_value);
}

// A reorder point is as large as the level it watches. What ordinary shops
// keep watch at (2 t of sugar and 5 t of rice in grams, five 209 L drums in
// ml, 2,000,000 screws, 2 km of cable in mm, 1,500,000 bolts) and the
// level's own limit are taken by the product form and by the product
// import; past the limit the value is too large in both (not "no number"),
// and nothing is written.
TEST_F(StockLevels, AReorderPointIsAsLargeAsTheLevelItWatches) {
  struct Point {
    const char* code;
    const char* name;
    const char* cell;
    std::int64_t milli;
  };
  const Point points[] = {
      {"SUG1", "Sugar loose", "2000000", 2'000'000'000},  {"RICE1", "Rice loose", "5000000", 5'000'000'000},
      {"OIL1", "Oil loose", "1045000", 1'045'000'000},    {"SCR1", "Screw", "2000000", 2'000'000'000},
      {"CAB1", "Cable", "2000000", 2'000'000'000},        {"BOLT1", "Bolt", "1500000", 1'500'000'000},
      {"LIM1", "At the limit", "1000000000000", kMaxLevelMilli},
  };
  auto form = [](const json& data) {
    return json{{"id", nullptr}, {"input", {{"data", data}, {"image", {{"kind", "keep"}}}}}};
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.code);
    json data = product(std::string("Form ") + p.name, std::string("F-") + p.code);
    data["reorderPointMilli"] = p.milli;
    EXPECT_EQ(ok("save_product", form(data))["data"]["reorderPointMilli"], p.milli);
  }
  const auto stored = [&] { return stock_footprint() + h.rows("SELECT * FROM products"); };
  auto before = stored();
  json past = product("Past", "F-PAST");
  past["reorderPointMilli"] = kMaxLevelMilli + 1;
  const Answer refused = h.call("save_product", form(past));
  EXPECT_EQ(refused.code(), "validation") << refused;
  EXPECT_EQ(refused.message_key(), "errors.quantityTooLarge") << refused;
  EXPECT_EQ(stored(), before);

  std::string csv = "code,name,reorder_point\n";
  for (const auto& p : points) csv += std::string(p.code) + "," + p.name + "," + p.cell + "\n";
  const auto good = h.root() / "points.csv";
  std::ofstream(good, std::ios::binary) << csv;
  EXPECT_EQ(ok("preview_product_import", {{"path", good.string()}})["issues"], json::array());
  EXPECT_EQ(ok("import_products", {{"path", good.string()}})["created"], std::size(points));
  for (const auto& p : points)
    EXPECT_EQ(scalar(std::string("SELECT reorder_point_milli FROM products WHERE code = '") + p.code + "'"), p.milli)
        << p.code;

  // Past the limit, or past 64 bits, is too large; a cell that is no number
  // is still told apart.
  const auto bad = h.root() / "past.csv";
  std::ofstream(bad, std::ios::binary) << "code,name,reorder_point\n"
                                          "P1,Past,1000000000000.001\n"
                                          "P2,Far past,99999999999999999999\n"
                                          "P3,Grouped,\"2,000,000\"\n";
  const json preview = ok("preview_product_import", {{"path", bad.string()}});
  std::vector<std::string> issues;
  for (const auto& i : preview["issues"])
    issues.push_back(std::to_string(i["line"].get<std::int64_t>()) + " " + i["column"].get<std::string>() + " " +
                     i["messageKey"].get<std::string>());
  EXPECT_EQ(issues, (std::vector<std::string>{"2 reorder_point errors.quantityTooLarge",
                                              "3 reorder_point errors.quantityTooLarge",
                                              "4 reorder_point errors.importNumber"}));
  before = stored();
  EXPECT_EQ(refusal("import_products", {{"path", bad.string()}}), "errors.importHasErrors");
  EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace qalix::test
