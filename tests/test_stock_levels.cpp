// A stock level holds what a real shop holds: far more than the million
// units of one bill line. The stock writer, which every door that moves stock
// passes through, holds each level to its range for every kind of movement
// the log takes, refusing the movement that would pass it, naming the level
// that is full (a warehouse's, a batch's, the item's over all its
// warehouses) and writing nothing; each door answers that refusal as its
// own, as the adjustment does for the damaged count; the lists, reports and
// exports value the large levels exactly, and a reorder point is as large as
// a level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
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
                          "return_items", "product_variants", "batches", "serials", "invoices", "invoice_items",
                          "invoice_item_lots", "invoice_payments", "exchanges", "job_cards"})
      out += h.rows(std::string("SELECT * FROM ") + t);
    return out;
  }

  // A line of `qty` of the variant at `price` paisa a unit.
  static services::invoice::DraftLine sale(std::int64_t variant, std::int64_t qty,
                                           services::invoice::LineKind kind = services::invoice::LineKind::product,
                                           std::int64_t price = 100) {
    services::invoice::DraftLine l;
    l.kind = kind;
    l.variantId = variant;
    l.qtyMilli = SignedQuantity<"errors.quantity">::from(qty).value();
    l.unitPricePaisa = SignedAmount<"errors.price">::from(price).value();
    return l;
  }
  // A walk-in bill of `lines`, paid in full.
  static json draft(std::vector<services::invoice::DraftLine> lines) {
    services::invoice::InvoiceDraft d;
    d.payInFull = true;
    d.lines = std::move(lines);
    return wire::to_json(d);
  }

  // A bill of `qty` of the variant at 100 paisa, paid in full; its line's id.
  std::int64_t sell(std::int64_t variant, std::int64_t qty) {
    const json bill = ok("save_invoice", {{"draft", draft({sale(variant, qty)})}});
    return scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(bill["invoice"]["id"].get<std::int64_t>()));
  }
  std::int64_t invoice_of(std::int64_t item) {
    return scalar("SELECT invoice_id FROM invoice_items WHERE id = " + std::to_string(item));
  }

  // A branch-transfer file of one line of `code` (its units' serials, for a
  // serialised item), written beside the shop.
  std::string branch_file(const std::string& code, std::int64_t qty, std::vector<std::string> serials = {}) {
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
    line.serials = std::move(serials);
    f.lines.push_back(line);
    f.checksum = tf::transfer_file_checksum(f);
    const auto path = h.root() / (f.fileId + ".json");
    std::ofstream(path, std::ios::binary) << tf::render_transfer_file(f);
    return path.string();
  }

  std::int64_t back = 0;
};

// Each door's own answer at the range: a door per row. Each row readies a
// level (or the damaged count, or the item's stock over its warehouses) two
// units short of the range, or two units short of it below zero for the
// doors that take goods out; the door moves one unit (taken: the level ends
// one unit short) and then two (refused: one unit past), answering with the
// level that is full and writing nothing. A door that needs a document first
// (a bill to void, a purchase to delete) makes it in its `arm`, which leaves
// the level as it found it. The range itself is the writer's, tried for every
// kind of movement by TheWriterHoldsTheRangeForEveryKindOfMovement: a caller
// added later is held by it without a row here.
TEST_F(StockLevels, EveryDoorFillsALevelToItsRangeAndNoFurther) {
  for (const char* m : {"serials", "wash_packages", "vehicles", "job_cards", "exchanges"}) set_module(m, true);
  h.exec("UPDATE shop_settings SET sell_zero_stock = 1");
  const auto sup = supplier("Mills");
  const auto third = add_warehouse("Third");
  constexpr std::int64_t kShort = kMaxLevelMilli - 2000;
  using Move = std::function<Answer()>;
  struct Door {
    std::string name;
    std::function<void()> setup;
    // Readies a move of `q` milli-units into the full level (out of it, for
    // a door that takes goods out); gives the call that makes it.
    std::function<Move(std::int64_t)> arm;
    const char* level;  // the detail key of the refusal
  };
  // A door that needs nothing readied.
  auto at_once = [](std::function<Answer(std::int64_t)> move) {
    return [move](std::int64_t q) { return Move([move, q] { return move(q); }); };
  };
  std::vector<Door> doors;

  const auto in_v = add_product({.name = "Sugar", .code = "D1", .unit = "g"});
  doors.push_back({"stock-in", [&] { book(in_v, main_wh, kShort); },
                   at_once([&](std::int64_t q) { return stock_in(input(std::nullopt, json::array({line(in_v, q, 3)}))); }),
                   "errors.levelWarehouseFull"});

  const auto total_v = add_product({.name = "Salt", .code = "D2", .unit = "g"});
  doors.push_back({"stock-in to a second warehouse", [&] { book(total_v, main_wh, kShort); },
                   at_once([&](std::int64_t q) {
                     return stock_in(input(std::nullopt, json::array({line(total_v, q, 3)}), {{"warehouseId", back}}));
                   }),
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
                   at_once([&](std::int64_t q) { return receive_po(po, json::array({recv(po_item, q, {{"batchNo", "LOT-1"}})})); }),
                   "errors.levelBatchFull"});

  // Serialised units come in one movement each: the second of two passes.
  const auto phone = add_product({.name = "Phone", .code = "D11", .is_serialized = true});
  int serial_no = 0;
  auto serials = [&](std::int64_t q) {
    json out = json::array();
    for (std::int64_t i = 0; i < q / 1000; ++i) out.push_back("SN-" + std::to_string(++serial_no));
    return out;
  };
  doors.push_back({"stock-in of serialised units", [&] { book(phone, main_wh, kShort); },
                   at_once([&](std::int64_t q) {
                     return stock_in(input(std::nullopt, json::array({line(phone, q, 3, {{"serials", serials(q)}})})));
                   }),
                   "errors.levelWarehouseFull"});

  const auto add_v = add_product({.name = "Screw", .code = "D4"});
  doors.push_back({"adjustment: add", [&] { book(add_v, main_wh, kShort); },
                   at_once([&](std::int64_t q) { return h.call("adjust_stock", adjust(add_v, "add", q, {{"warehouseId", main_wh}})); }),
                   "errors.levelWarehouseFull"});

  const auto tablet = add_product({.name = "Tablet", .code = "D12", .is_serialized = true});
  doors.push_back({"adjustment: add serialised units", [&] { book(tablet, main_wh, kShort); },
                   at_once([&](std::int64_t q) {
                     return h.call("adjust_stock", adjust(tablet, "add", q, {{"warehouseId", main_wh}, {"serials", serials(q)}}));
                   }),
                   "errors.levelWarehouseFull"});

  // A count sets the level; the item's stock in another warehouse fills the total.
  const auto count_v = add_product({.name = "Washer", .code = "D5"});
  doors.push_back({"adjustment: count",
                   [&] {
                     book(count_v, back, 2000);
                     book(count_v, main_wh, kShort - 2000);
                   },
                   at_once([&](std::int64_t q) {
                     return h.call("adjust_stock", adjust(count_v, "count", level(count_v, main_wh) + q, {{"warehouseId", main_wh}}));
                   }),
                   "errors.levelVariantFull"});

  const auto damage_v = add_product({.name = "Glass", .code = "D6"});
  doors.push_back({"adjustment: damage",
                   [&] {
                     book(damage_v, main_wh, kMaxLevelMilli);
                     ok("adjust_stock", adjust(damage_v, "damage", kShort, {{"warehouseId", main_wh}}));
                   },
                   at_once([&](std::int64_t q) { return h.call("adjust_stock", adjust(damage_v, "damage", q, {{"warehouseId", main_wh}})); }),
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
                   at_once([&](std::int64_t q) {
                     return h.call("transfer_stock",
                                   {{"input",
                                     {{"fromWarehouseId", main_wh},
                                      {"toWarehouseId", back},
                                      {"lines", {{{"variantId", moved_v}, {"batchId", nullptr}, {"qtyMilli", q}}}},
                                      {"notes", ""}}}});
                   }),
                   "errors.levelWarehouseFull"});

  const auto drum = add_product({.name = "Oil drum", .code = "D8"});
  const auto loose = add_product({.name = "Oil loose", .code = "D9", .parent_product_id = product_of(drum),
                                  .pack_qty_milli = 1000});
  doors.push_back({"pack opening",
                   [&] {
                     book(drum, main_wh, 10000);
                     book(loose, main_wh, kShort);
                   },
                   at_once([&](std::int64_t q) {
                     return h.call("open_pack",
                                   {{"input", {{"looseVariantId", loose}, {"packsMilli", q}, {"warehouseId", nullptr}}}});
                   }),
                   "errors.levelWarehouseFull"});

  const auto sold_v = add_product({.name = "Bulb", .code = "D10"});
  std::int64_t bill = 0, bill_item = 0;
  doors.push_back({"customer return",
                   [&] {
                     book(sold_v, main_wh, 3000);
                     bill_item = sell(sold_v, 3000);
                     bill = invoice_of(bill_item);
                     book(sold_v, main_wh, kShort);
                   },
                   at_once([&](std::int64_t q) {
                     return h.call("create_return",
                                   {{"input",
                                     {{"invoiceId", bill},
                                      {"lines", {{{"invoiceItemId", bill_item}, {"qtyMilli", q}, {"restock", true}}}},
                                      {"refundMethod", "cash"},
                                      {"paymentTypeId", nullptr},
                                      {"reason", "came back"}}}});
                   }),
                   "errors.levelWarehouseFull"});

  const auto bolt = add_product({.name = "Bolt", .code = "BF-1"});
  doors.push_back({"branch file", [&] { book(bolt, main_wh, kShort); },
                   at_once([&](std::int64_t q) {
                     return h.call("import_branch_transfer", {{"path", branch_file("BF-1", q)}, {"warehouseId", nullptr}});
                   }),
                   "errors.levelWarehouseFull"});

  const auto watch = add_product({.name = "Watch", .code = "BF-2", .is_serialized = true});
  doors.push_back({"branch file of serialised units", [&] { book(watch, main_wh, kShort); },
                   at_once([&](std::int64_t q) {
                     std::vector<std::string> units;
                     for (const auto& s : serials(q)) units.push_back(s.get<std::string>());
                     return h.call("import_branch_transfer",
                                   {{"path", branch_file("BF-2", q, units)}, {"warehouseId", nullptr}});
                   }),
                   "errors.levelWarehouseFull"});

  // The counter: a bill's sale line below zero (the shop sells at zero
  // stock), a package's supplies, and a buy-back line into a full level.
  const auto filler = add_product({.name = "Counter item", .code = "D20"});
  const auto counter_v = add_product({.name = "Biscuit", .code = "D13"});
  doors.push_back({"bill: sale line", [&] { book(counter_v, main_wh, -kShort); },
                   at_once([&](std::int64_t q) { return h.call("save_invoice", {{"draft", draft({sale(counter_v, q)})}}); }),
                   "errors.levelWarehouseFull"});

  const auto soap = add_product({.name = "Soap", .code = "D14"});
  const auto wash = add_product({.name = "Wash", .code = "D15", .kind = "package"});
  doors.push_back({"bill: package supplies",
                   [&] {
                     h.exec("INSERT INTO package_supplies (product_id, supply_variant_id, qty_milli) VALUES (" +
                            std::to_string(product_of(wash)) + ", " + std::to_string(soap) + ", 1000)");
                     book(soap, main_wh, -kShort);
                   },
                   at_once([&](std::int64_t q) {
                     return h.call("save_invoice", {{"draft", draft({sale(wash, q, services::invoice::LineKind::package)})}});
                   }),
                   "errors.levelWarehouseFull"});

  const auto used = add_product({.name = "Used phone", .code = "D16"});
  doors.push_back({"bill: buy-back line",
                   [&] {
                     h.exec("INSERT INTO categories (uuid, name, allow_purchase, created_at, updated_at) VALUES "
                            "('K-USED', 'Used', 1, 'x', 'x')");
                     h.exec("UPDATE products SET category_id = (SELECT id FROM categories WHERE uuid = 'K-USED') WHERE id = " +
                            std::to_string(product_of(used)));
                     book(used, main_wh, kShort);
                   },
                   at_once([&](std::int64_t q) {
                     return h.call("save_invoice", {{"draft", draft({sale(filler, 1000, services::invoice::LineKind::product, 1000),
                                                                     sale(used, -q, services::invoice::LineKind::buyback)})}});
                   }),
                   "errors.levelWarehouseFull"});

  // A job card's parts leave stock when the card is billed.
  const auto part = add_product({.name = "Brake pad", .code = "D17"});
  doors.push_back({"job card's parts billed",
                   [&] {
                     h.exec("INSERT INTO customers (id, uuid, kind, name, phone, created_at, updated_at) VALUES "
                            "(901, 'C901', 'individual', 'Bilal', '03001234567', 'x', 'x')");
                     h.exec("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, created_at, "
                            "updated_at) VALUES (901, 'VH901', 901, 'LEA-1234', 'LEA1234', 'Toyota', 'Corolla', 'x', 'x')");
                     book(part, main_wh, -kShort);
                   },
                   [&](std::int64_t q) {
                     const json card = ok("save_job_card",
                                          {{"id", nullptr},
                                           {"input", {{"customerId", 901}, {"vehicleId", 901}, {"fuelLevel", "1/2"},
                                                      {"complaints", "Noise"}, {"checklist", json::array()},
                                                      {"parts", {{{"variantId", part}, {"qtyMilli", q}, {"pricePaisa", 100}, {"notes", ""}}}},
                                                      {"labour", json::array()}, {"notes", ""}}}});
                     const json billed = ok("job_card_draft", {{"id", card["id"]}});
                     return Move([this, billed] { return h.call("save_invoice", {{"draft", billed}}); });
                   },
                   "errors.levelWarehouseFull"});

  // A bill voided, or corrected so that a line is no longer sold, brings its
  // goods back into a level filled since.
  const auto voided = add_product({.name = "Torch", .code = "D18"});
  auto sold_and_refilled = [&](std::int64_t variant, std::int64_t q) {
    const auto id = invoice_of(sell(variant, q));
    book(variant, main_wh, q);
    return id;
  };
  doors.push_back({"bill voided", [&] { book(voided, main_wh, kShort); },
                   [&](std::int64_t q) {
                     const auto id = sold_and_refilled(voided, q);
                     return Move([this, id] { return h.call("delete_invoice", {{"id", id}, {"reason", "billed twice"}}); });
                   },
                   "errors.levelWarehouseFull"});

  const auto corrected = add_product({.name = "Lamp", .code = "D19"});
  doors.push_back({"bill corrected", [&] { book(corrected, main_wh, kShort); },
                   [&](std::int64_t q) {
                     const auto id = sold_and_refilled(corrected, q);
                     return Move([this, id, filler] {
                       return h.call("edit_invoice", {{"id", id}, {"draft", draft({sale(filler, 1000)})}, {"reason", "wrong item"}});
                     });
                   },
                   "errors.levelWarehouseFull"});

  // An exchange takes the sold line back into a level filled since.
  const auto swapped = add_product({.name = "Shoe", .code = "D21"});
  doors.push_back({"exchange", [&] { book(swapped, main_wh, kShort); },
                   [&](std::int64_t q) {
                     const auto item = sell(swapped, q);
                     const auto id = invoice_of(item);
                     book(swapped, main_wh, q);
                     return Move([this, id, item, q, filler] {
                       return h.call("exchange",
                                     {{"input",
                                       {{"invoiceId", id},
                                        {"lines", {{{"invoiceItemId", item}, {"qtyMilli", q}, {"restock", true}}}},
                                        {"reason", "wrong size"},
                                        {"draft", draft({sale(filler, 1000)})},
                                        {"settlement", "refunded"}}}});
                     });
                   },
                   "errors.levelWarehouseFull"});

  // A purchase deleted after its goods were sold takes them out below zero.
  const auto gone = add_product({.name = "Chalk", .code = "D22"});
  doors.push_back({"purchase deleted", [&] { book(gone, main_wh, -kShort); },
                   [&](std::int64_t q) {
                     const json bought = ok("stock_in", {{"input", input(std::nullopt, json::array({line(gone, q, 3)}))}, {"pay", pay(0)}});
                     book(gone, main_wh, -q);
                     const auto id = bought["id"].get<std::int64_t>();
                     return Move([this, id] { return h.call("delete_purchase", {{"id", id}, {"reason", "wrong bill"}}); });
                   },
                   "errors.levelWarehouseFull"});

  // Doors that take goods out of a level only as far as it holds reach the
  // range through the item's total: the third warehouse sold below zero.
  auto stocked_out_of_range = [&](std::int64_t variant) { book(variant, back, -kShort); };
  auto stocked_for = [&](std::int64_t variant, std::int64_t q) {
    book(variant, main_wh, q);
    book(variant, third, -q);
  };
  const auto returned = add_product({.name = "Tile", .code = "D23"});
  doors.push_back({"return to the supplier", [&] { stocked_out_of_range(returned); },
                   [&](std::int64_t q) {
                     stocked_for(returned, q);
                     return Move([this, q, sup, returned] {
                       return h.call("return_to_supplier",
                                     {{"input",
                                       {{"supplierId", sup},
                                        {"warehouseId", nullptr},
                                        {"lines", {{{"variantId", returned}, {"batchId", nullptr}, {"qtyMilli", q}}}},
                                        {"reason", "damaged"}}}});
                     });
                   },
                   "errors.levelVariantFull"});

  const auto sent = add_product({.name = "Pipe", .code = "D24"});
  doors.push_back({"branch export", [&] { stocked_out_of_range(sent); },
                   [&](std::int64_t q) {
                     stocked_for(sent, q);
                     return Move([this, q, sent] {
                       return h.call("export_branch_transfer",
                                     {{"branch", "North"},
                                      {"input",
                                       {{"fromWarehouseId", nullptr},
                                        {"toWarehouseId", nullptr},
                                        {"lines", {{{"variantId", sent}, {"batchId", nullptr}, {"qtyMilli", q}}}},
                                        {"notes", ""}}},
                                      {"path", (h.root() / ("north-" + new_ulid() + ".json")).string()}});
                     });
                   },
                   "errors.levelVariantFull"});

  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    door.setup();
    const Answer under = door.arm(1000)();
    ASSERT_TRUE(under.ok()) << under;
    const Move past_move = door.arm(2000);
    const auto before = stock_footprint();
    const Answer past = past_move();
    EXPECT_EQ(past.code(), "validation") << past;
    EXPECT_EQ(past.message_key(), "errors.quantity") << past;
    EXPECT_EQ(past.body.value("detailKey", ""), door.level) << past;
    EXPECT_EQ(stock_footprint(), before) << "the refused door wrote";
  }

  EXPECT_EQ(level(in_v, main_wh), kMaxLevelMilli - 1000);
  EXPECT_EQ(scalar("SELECT damaged_milli FROM stock_levels WHERE variant_id = " + std::to_string(damage_v)),
            kMaxLevelMilli - 1000);
  EXPECT_EQ(level(moved_v, back), kMaxLevelMilli - 1000);
  EXPECT_EQ(level(counter_v, main_wh), -(kMaxLevelMilli - 1000));
  EXPECT_EQ(level(used, main_wh), kMaxLevelMilli - 1000);
  expect_accounts_hold();
}

// The writer holds every level to its range for every kind of movement the
// log takes, so no caller, however it reaches the writer, can pass it. For
// each kind, on each side of zero (in past +max; out past −max, where the
// caller lets stock go below zero), and for each level the writer checks (a
// warehouse's, a batch's, the item's over all its levels): a level readied
// one unit short of the edge is brought to it exactly by a movement of that
// kind, and one milli-unit more of the same kind is refused, naming the level,
// with nothing written (the refused movement's transaction is committed, so
// whatever it left would show). The warehouse and batch rows keep the item's
// total inside the range (another warehouse holds a little stock of the other
// sign), so only the level's own check can refuse them.
TEST_F(StockLevels, TheWriterHoldsTheRangeForEveryKindOfMovement) {
  const auto kinds = movement_kinds();
  ASSERT_FALSE(kinds.empty());
  enum class Where { warehouse, batch, variant };
  struct Level {
    Where where;
    const char* name;
    const char* detail;  // the refusal's detail key
  };
  const Level levels[] = {{Where::warehouse, "a warehouse's level", "errors.levelWarehouseFull"},
                          {Where::batch, "a batch's level", "errors.levelBatchFull"},
                          {Where::variant, "the item's stock over its levels", "errors.levelVariantFull"}};
  // One movement straight through the writer, in a transaction of its own
  // that is kept whatever the writer answers.
  auto move = [&](std::int64_t variant, std::int64_t warehouse, std::optional<std::int64_t> batch,
                  const std::string& kind, std::int64_t qty) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    EXPECT_TRUE(tx.ok());
    auto r = services::stock::apply_stock_movement(
        db.conn(),
        services::stock::StockMovement{variant, warehouse, batch, std::nullopt, kind, qty, 0, "manual", std::nullopt,
                                       "", admin_id, "2026-10-09T08:00:00.000Z", "2026-10-09"},
        qty < 0);
    if (tx.ok()) {
      EXPECT_TRUE(tx->commit().ok());
    }
    return r;
  };
  auto stock_rows = [&] { return h.rows("SELECT * FROM stock_levels") + h.rows("SELECT * FROM inventory_log"); };

  int n = 0;
  for (const auto& kind : kinds) {
    for (const std::int64_t sign : {1, -1}) {
      for (const auto& l : levels) {
        SCOPED_TRACE(kind + (sign > 0 ? " in, past +max, " : " out, past -max, ") + l.name);
        ++n;
        const auto v = add_product({.name = "Kind item " + std::to_string(n), .code = "WK" + std::to_string(n),
                                    .has_batches = l.where == Where::batch});
        const std::optional<std::int64_t> batch =
            l.where == Where::batch ? std::optional<std::int64_t>(add_batch(v, "LOT-" + std::to_string(n), std::nullopt))
                                    : std::nullopt;
        // Readied by a movement of a kind of its own.
        if (l.where == Where::variant) {
          ASSERT_TRUE(move(v, back, std::nullopt, "adjustment", sign * (kMaxLevelMilli - 1000)).ok());
        } else {
          ASSERT_TRUE(move(v, main_wh, batch, "adjustment", sign * (kMaxLevelMilli - 1000)).ok());
          ASSERT_TRUE(move(v, back, std::nullopt, "adjustment", -sign * 5000).ok());
        }

        const auto taken = move(v, main_wh, batch, kind, sign * 1000);
        if (!taken.ok()) {
          ADD_FAILURE() << "to the edge: " << taken.error().text();
          continue;
        }
        EXPECT_EQ(*taken, l.where == Where::variant ? sign * 1000 : sign * kMaxLevelMilli);
        EXPECT_EQ(l.where == Where::variant
                      ? scalar("SELECT SUM(qty_milli) FROM stock_levels WHERE variant_id = " + std::to_string(v))
                      : level(v, main_wh, batch),
                  sign * kMaxLevelMilli);

        const auto before = stock_rows();
        const auto past = move(v, main_wh, batch, kind, sign);
        if (past.ok()) {
          ADD_FAILURE() << "one milli-unit past the edge was taken: the level is now " << *past;
          continue;
        }
        EXPECT_EQ(past.error().kind(), ErrorKind::Validation) << past.error().text();
        EXPECT_EQ(past.error().detail(), "errors.quantity");
        EXPECT_EQ(past.error().detail_key(), l.detail);
        EXPECT_EQ(stock_rows(), before) << "the refused movement wrote";
      }
    }
  }
  expect_levels_match_log();
}

// The recount is the other writer of levels, and holds the same range: a
// level, or the item's stock over its levels, that the log's sum would set
// beyond the range (further out than it stands) refuses the whole recount,
// naming the level, with nothing set and no audit entry; the edge itself is
// set, and so is a level an older version left beyond the range that the log
// brings back toward it. The log is made to drift by rows appended by hand
// (a log an older version wrote); each refused case is then set right the
// same way, so the next case is the only mismatch.
TEST_F(StockLevels, TheRecountHoldsTheRangeAsTheWriterDoes) {
  const auto drift = [&](std::int64_t variant, std::int64_t warehouse, std::optional<std::int64_t> batch,
                         std::int64_t qty) {
    h.exec("INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, batch_id, kind, qty_milli, "
           "balance_after_milli, source_type, user_id) VALUES ('" + new_ulid() + "', '2026-10-09T08:00:00.000Z', "
           "'2026-10-09', " + std::to_string(variant) + ", " + std::to_string(warehouse) + ", " +
           (batch ? std::to_string(*batch) : "NULL") + ", 'adjustment', " + std::to_string(qty) + ", 0, 'manual', " +
           std::to_string(admin_id) + ")");
  };
  struct Case {
    const char* name;
    std::int64_t sign;
    enum { warehouse, batch, other_warehouse } drifts;
    std::int64_t by;          // what the log gains past the level
    const char* refused;      // the detail key, or null: set
    std::int64_t level_after; // of the drifted level, when set
  };
  constexpr std::int64_t kEdge = kMaxLevelMilli;
  const Case cases[] = {
      {"a warehouse's level past the range", 1, Case::warehouse, 2000, "errors.levelWarehouseFull", 0},
      {"a warehouse's level past the range below zero", -1, Case::warehouse, -2000, "errors.levelWarehouseFull", 0},
      {"a batch's level past the range", 1, Case::batch, 2000, "errors.levelBatchFull", 0},
      {"the item's stock past the range, each level within it", 1, Case::other_warehouse, 2000,
       "errors.levelVariantFull", 0},
      {"a warehouse's level to the edge", 1, Case::warehouse, 1000, nullptr, kEdge},
      {"a batch's level to the edge below zero", -1, Case::batch, -1000, nullptr, -kEdge},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const auto v = add_product({.name = "Recounted " + std::to_string(n), .code = "RC" + std::to_string(n),
                                .has_batches = c.drifts == Case::batch});
    const std::optional<std::int64_t> batch =
        c.drifts == Case::batch ? std::optional<std::int64_t>(add_batch(v, "LOT-" + std::to_string(n), std::nullopt))
                                : std::nullopt;
    book(v, main_wh, c.sign * (kEdge - 1000), batch);
    const std::int64_t drifted_wh = c.drifts == Case::other_warehouse ? back : main_wh;
    drift(v, drifted_wh, batch, c.by);

    const auto before = stock_footprint();
    const Answer a = h.call("recount_stock");
    if (!c.refused) {
      ASSERT_TRUE(a.ok()) << a;
      EXPECT_EQ(a.body, 1);
      EXPECT_EQ(level(v, drifted_wh, batch), c.level_after);
      continue;
    }
    EXPECT_EQ(a.code(), "validation") << a;
    EXPECT_EQ(a.message_key(), "errors.quantity") << a;
    EXPECT_EQ(a.body.value("detailKey", ""), c.refused) << a;
    EXPECT_EQ(stock_footprint(), before) << "the refused recount wrote";
    drift(v, drifted_wh, batch, -c.by);
  }
  expect_levels_match_log();

  // An older version left a level past the range; the log brings it back
  // toward it, not yet within, and the recount sets it there.
  const auto old = add_product({.name = "Left over", .code = "RC-OLD"});
  book(old, main_wh, kEdge);
  drift(old, main_wh, std::nullopt, 2000);
  h.exec("UPDATE stock_levels SET qty_milli = " + std::to_string(kEdge + 5000) + " WHERE variant_id = " +
         std::to_string(old));
  const Answer back_toward = h.call("recount_stock");
  ASSERT_TRUE(back_toward.ok()) << back_toward;
  EXPECT_EQ(level(old, main_wh), kEdge + 2000);
  expect_levels_match_log();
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
  const auto read = [](const std::filesystem::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
  };
  EXPECT_NE(read(csv).find("4097000"), std::string::npos) << read(csv);   // the units, 4,097,000
  EXPECT_NE(read(csv).find("5760000"), std::string::npos) << read(csv);   // the rupees, 5,760,000

  // A full level at a cost at the money limit (10^12 units at Rs 100,000,000)
  // is exact in 128 bits but does not fit 64: listed without its value. Its
  // group, Bullion, holds silver that is valued too: the group, the report's
  // total, its CSV and XLSX and the summary show no figure rather than the
  // silver alone; the other goods' group keeps its own.
  const auto dear = add_product({.name = "E Gold", .code = "S5", .unit = "g", .cost_paisa = kMaxAmountPaisa});
  const auto silver = add_product({.name = "F Silver", .code = "S6", .unit = "g", .cost_paisa = 10});
  h.exec("INSERT INTO categories (id, uuid, name, created_at, updated_at) VALUES (90, 'K90', 'Bullion', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  h.exec("UPDATE products SET category_id = 90 WHERE id IN (" + std::to_string(product_of(dear)) + ", " +
         std::to_string(product_of(silver)) + ")");
  ok("adjust_stock", adjust(dear, "add", kMaxLevelMilli, {{"warehouseId", main_wh}}));
  ok("adjust_stock", adjust(silver, "add", 1'000'000, {{"warehouseId", main_wh}}));  // 1,000 g at 10: Rs 100
  const json with_dear = ok("stock_list", {{"filter", {{"q", "gold"}, {"lowStock", false}, {"negative", false}}}});
  ASSERT_EQ(with_dear["rows"].size(), 1u);
  EXPECT_EQ(with_dear["rows"][0]["qtyMilli"], kMaxLevelMilli);
  EXPECT_TRUE(with_dear["rows"][0]["valuePaisa"].is_null());
  EXPECT_TRUE(ok("report_summary", {{"filter", period}})["stockValuePaisa"].is_null());
  const json none = {{"text", nullptr}, {"value", nullptr}};
  const json again = ok("run_report", {{"id", "stock_value"}, {"filter", period}});
  ASSERT_EQ(again["rows"].size(), 2u);
  EXPECT_EQ(again["rows"][0][3]["value"], total_value);
  EXPECT_EQ(again["rows"][1][0]["text"], "Bullion");
  EXPECT_EQ(again["rows"][1][2]["value"], kMaxLevelMilli + 1'000'000);
  EXPECT_EQ(again["rows"][1][3], none);
  EXPECT_EQ(again["totals"][2]["value"], total_qty + kMaxLevelMilli + 1'000'000);
  EXPECT_EQ(again["totals"][3], none);

  ok("export_report", {{"id", "stock_value"}, {"filter", period}, {"format", "csv"}, {"labels", labels},
                       {"path", csv.string()}});
  std::stringstream lines(read(csv));
  std::vector<std::string> line;
  for (std::string l; std::getline(lines, l);) line.push_back(l);
  ASSERT_EQ(line.size(), 4u);
  EXPECT_EQ(line[1], "\u2014,4,4097000,5760000");
  EXPECT_EQ(line[2], "Bullion,2,1000000001000,");
  EXPECT_EQ(line[3], "Total,6,1000004098000,");
  const auto xlsx = h.root() / "stock.xlsx";
  ok("export_report", {{"id", "stock_value"}, {"filter", period}, {"format", "xlsx"}, {"labels", labels},
                       {"path", xlsx.string()}});
  const auto sheet = h.root() / "sheet.xml";
  ASSERT_EQ(std::system(("unzip -p '" + xlsx.string() + "' xl/worksheets/sheet1.xml > '" + sheet.string() + "'").c_str()),
            0);
  // Row 5 the other goods, 6 Bullion, 7 the totals; D the value.
  const std::string cells = read(sheet);
  EXPECT_NE(cells.find("<c r=\"D5\""), std::string::npos);
  EXPECT_NE(cells.find("<c r=\"C6\""), std::string::npos);
  EXPECT_EQ(cells.find("<c r=\"D6\""), std::string::npos);
  EXPECT_NE(cells.find("<c r=\"C7\""), std::string::npos);
  EXPECT_EQ(cells.find("<c r=\"D7\""), std::string::npos);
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
