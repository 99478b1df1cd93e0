// The inventory commands through the router: adjustments with damaged counts
// and serials, opening packs, the stock views, the reorder list and the
// check of levels against the log.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "stock_fixture.h"

namespace qalix::test {
namespace {

class StockCommandTest : public StockTest {};

TEST_F(StockCommandTest, AdjustmentsBookTheirChangeAndKeepTheDamagedCount) {
  const auto v = add_product({.name = "Filter", .code = "F1", .cost_paisa = 700});
  auto a = ok("adjust_stock", adjust(v, "add", 5000));
  EXPECT_EQ(a, (json{{"qtyMilli", 5000}, {"damagedMilli", 0}, {"changeMilli", 5000}}));
  a = ok("adjust_stock", adjust(v, "damage", 2000));
  EXPECT_EQ(a, (json{{"qtyMilli", 3000}, {"damagedMilli", 2000}, {"changeMilli", -2000}}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE kind = 'damage' AND qty_milli = -2000 AND "
                   "unit_cost_paisa = 700"),
            1);
  EXPECT_EQ(refusal("adjust_stock", adjust(v, "dispose_damaged", 3000)), "errors.damagedQuantity");
  const auto rows = log_rows();
  a = ok("adjust_stock", adjust(v, "dispose_damaged", 1000));
  EXPECT_EQ(a, (json{{"qtyMilli", 3000}, {"damagedMilli", 1000}, {"changeMilli", 0}}));
  EXPECT_EQ(log_rows(), rows);

  // A count books the difference with its note; a matching count books nothing.
  a = ok("adjust_stock", adjust(v, "count", 0));
  EXPECT_EQ(a["changeMilli"], -3000);
  EXPECT_EQ(h.call("stock_log", {{"variantId", v}}).body["rows"][0]["reason"], "Stock count: checking");
  const auto audits = audit_count();
  a = ok("adjust_stock", adjust(v, "count", 0));
  EXPECT_EQ(a["changeMilli"], 0);
  EXPECT_EQ(audit_count(), audits + 1);
  expect_levels_match_log();
}

TEST_F(StockCommandTest, AdjustmentRefusalsLeaveNothingBehind) {
  const auto pcs = add_product({.name = "Filter", .code = "F1"});
  const auto litres = add_product({.name = "Oil", .code = "L1", .unit = "l"});
  const auto other = add_product({.name = "Other", .code = "O1", .has_batches = true});
  const auto foreign_batch = add_batch(other, "X", std::nullopt);
  ok("adjust_stock", adjust(pcs, "add", 5000));
  const auto rows = log_rows();
  const auto audits = audit_count();
  struct Case {
    json args;
    std::string want;
  };
  const Case cases[] = {
      {adjust(pcs, "remove", 6000), "errors.outOfStock"},
      {adjust(pcs, "add", 0), "errors.quantity"},
      {adjust(pcs, "remove", -1000), "errors.quantity"},
      {adjust(pcs, "count", -1), "errors.quantity"},
      {adjust(pcs, "add", 1500), "errors.wholeUnits"},
      {adjust(pcs, "count", 1500), "errors.wholeUnits"},
      {adjust(pcs, "add", 1000, {{"batchId", foreign_batch}}), "errors.batchGone"},
      {adjust(pcs, "add", 1000, {{"warehouseId", 999}}), "errors.warehouse"},
      {adjust(999, "add", 1000), "errors.productGone"},
      {adjust(pcs, "add", 1000, {{"reason", " x "}}), "errors.reasonRequired"},
      {adjust(pcs, "add", std::numeric_limits<std::int64_t>::max() / 1000 * 1000), "errors.quantity"},  // beyond a quantity
      {adjust(pcs, "throw", 1000), "bad_args"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal("adjust_stock", c.args), c.want) << c.args.dump();
  EXPECT_EQ(log_rows(), rows);
  EXPECT_EQ(audit_count(), audits);
  EXPECT_EQ(level(pcs, main_wh), 5000);
  EXPECT_EQ(ok("adjust_stock", adjust(litres, "add", 1500))["qtyMilli"], 1500);

  const auto cashier = add_user("cashier", Role::cashier, false);
  sign_in(cashier);
  EXPECT_EQ(refusal("adjust_stock", adjust(pcs, "add", 1000)), "forbidden");
}

TEST_F(StockCommandTest, SerialisedAdjustmentsMoveTheirSerials) {
  set_module("serials", true);
  const auto phone = add_product({.name = "Phone", .code = "P1", .is_serialized = true});
  const auto back = add_warehouse("Back");
  auto a = ok("adjust_stock", adjust(phone, "add", 2000, {{"warehouseId", main_wh}, {"serials", {" A-1 ", "", "b2"}}}));
  EXPECT_EQ(a["qtyMilli"], 2000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial_key IN ('A1', 'B2') AND status = 'in_stock'"), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE serial_id IS NOT NULL AND qty_milli = 1000"), 2);

  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "add", 2000, {{"warehouseId", main_wh}, {"serials", {"C3"}}})), "errors.serialsCount");
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", main_wh}, {"serials", {"a1"}}})), "errors.serialInStock");
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", main_wh}, {"serials", {"--"}}})), "errors.serialInvalid");
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "remove", 1000, {{"warehouseId", main_wh}, {"serials", {"ZZ9"}}})),
            "errors.serialNotInStock");
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "remove", 1000, {{"warehouseId", back}, {"serials", {"A1"}}})),
            "errors.serialNotInStock");
  // A failure on a later serial leaves no trace of the earlier ones.
  const auto rows = log_rows();
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "add", 3000, {{"warehouseId", main_wh}, {"serials", {"D4", "E5", "b-2"}}})),
            "errors.serialInStock");
  EXPECT_EQ(log_rows(), rows);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials"), 2);

  a = ok("adjust_stock", adjust(phone, "write_off", 1000, {{"warehouseId", main_wh}, {"serials", {"a-1"}}}));
  EXPECT_EQ(a["qtyMilli"], 1000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial_key = 'A1' AND status = 'written_off'"), 1);
  // A written-off serial can come back, in the adjustment's warehouse.
  ok("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", back}, {"serials", {"A1"}}}));
  EXPECT_EQ(scalar("SELECT warehouse_id FROM serials WHERE serial_key = 'A1' AND status = 'in_stock'"), back);

  set_module("serials", false);
  EXPECT_EQ(ok("adjust_stock", adjust(phone, "add", 3000, {{"warehouseId", main_wh}}))["qtyMilli"], 4000);
  expect_levels_match_log();
}

// With more than one warehouse the stock list's "all warehouses" figure is
// their sum. An adjustment that names none works in the default warehouse,
// in every mode, and a count of it is compared with that warehouse's level
// alone: the other warehouses' stock is neither counted nor booked. Named, a
// count is compared with that warehouse's level only.
TEST_F(StockCommandTest, WithSeveralWarehousesAnAdjustmentNamingNoneWorksInTheDefault) {
  const auto charger = add_product({.name = "Charger", .code = "C1", .cost_paisa = 180000});
  const auto godown = add_warehouse("Godown");
  receive(charger, main_wh, 15000);
  receive(charger, godown, 5000);
  ok("adjust_stock", adjust(charger, "damage", 1000, {{"warehouseId", main_wh}}));
  const auto rows = log_rows();

  // What the dialog shows as "Now" for each warehouse, and a count of it books nothing.
  for (const auto& [wh, qty, damaged] : {std::tuple{main_wh, 14000, 1000}, std::tuple{godown, 5000, 0}}) {
    const json lots = ok("variant_lots", {{"variantId", charger}, {"warehouseId", wh}});
    EXPECT_EQ(lots["qtyMilli"], qty);
    EXPECT_EQ(lots["damagedMilli"], damaged);
    EXPECT_EQ(lots["unbatchedMilli"], qty);
    const json counted = ok("adjust_stock", adjust(charger, "count", qty, {{"warehouseId", wh}}));
    EXPECT_EQ(counted["changeMilli"], 0);
  }
  EXPECT_EQ(log_rows(), rows);
  EXPECT_EQ(level(charger, main_wh), 14000);
  EXPECT_EQ(level(charger, godown), 5000);

  // Naming none (left out, or null): each mode books to the default
  // warehouse against its own level and damaged count.
  const auto last_audit = scalar("SELECT MAX(id) FROM audit_log");
  struct Step {
    const char* mode;
    std::int64_t qty;
    bool null_warehouse;
    std::int64_t change, qty_after, damaged_after;
  };
  const Step steps[] = {
      {"count", 14000, false, 0, 14000, 1000},  // the default's level, not the sum of 19,000
      {"count", 20000, true, 6000, 20000, 1000},
      {"add", 1000, false, 1000, 21000, 1000},
      {"remove", 1000, true, -1000, 20000, 1000},
      {"damage", 1000, false, -1000, 19000, 2000},
      {"dispose_damaged", 1000, true, 0, 19000, 1000},
      {"write_off", 1000, false, -1000, 18000, 1000},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.mode) + " " + std::to_string(s.qty));
    const json a = ok("adjust_stock", adjust(charger, s.mode, s.qty,
                                             s.null_warehouse ? json{{"warehouseId", nullptr}} : json::object()));
    EXPECT_EQ(a, (json{{"qtyMilli", s.qty_after}, {"damagedMilli", s.damaged_after}, {"changeMilli", s.change}}));
    EXPECT_EQ(level(charger, main_wh), s.qty_after);
  }
  EXPECT_EQ(level(charger, godown), 5000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE warehouse_id <> " + std::to_string(main_wh)), 1);
  EXPECT_EQ(h.rows("SELECT DISTINCT json_extract(after_json, '$.warehouseId') FROM audit_log WHERE id > " +
                   std::to_string(last_audit) + " AND action = 'adjust'"),
            std::to_string(main_wh) + "|\n");

  // A warehouse switched off still counts: its stock is in the sum too, and
  // naming none still means the default.
  h.exec("UPDATE warehouses SET is_active = 0 WHERE id = " + std::to_string(godown));
  EXPECT_EQ(ok("adjust_stock", adjust(charger, "add", 1000))["qtyMilli"], 19000);
  EXPECT_EQ(ok("adjust_stock", adjust(charger, "add", 1000, {{"warehouseId", godown}}))["qtyMilli"], 6000);
  expect_levels_match_log();
}

// A count of a serialised item names the units it finds beyond the level
// (they come into stock) or misses from it (they are written off).
TEST_F(StockCommandTest, ACountOfASerialisedItemNamesTheUnitsFoundOrMissing) {
  set_module("serials", true);
  const auto phone = add_product({.name = "Phone", .code = "P1", .is_serialized = true});
  ok("adjust_stock", adjust(phone, "add", 3000, {{"serials", {"S1", "S2", "S3"}}}));
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "count", 2000)), "errors.serialsCount");
  EXPECT_EQ(refusal("adjust_stock", adjust(phone, "count", 2000, {{"serials", {"S4"}}})), "errors.serialNotInStock");
  auto a = ok("adjust_stock", adjust(phone, "count", 2000, {{"serials", {"S2"}}}));
  EXPECT_EQ(a["changeMilli"], -1000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial = 'S2' AND status = 'written_off'"), 1);
  a = ok("adjust_stock", adjust(phone, "count", 4000, {{"serials", {"S2", "S9"}}}));
  EXPECT_EQ(a["changeMilli"], 2000);
  EXPECT_EQ(ok("variant_lots", {{"variantId", phone}})["serials"], (json{"S1", "S2", "S3", "S9"}));
  expect_levels_match_log();
}

TEST_F(StockCommandTest, OpeningADrumGivesLitresAtThePacksCost) {
  set_module("loose_units", true);
  const auto drum = add_product({.name = "Oil Drum", .code = "DRUM", .cost_paisa = 500000});
  const auto litre = add_product(
      {.name = "Oil Loose", .code = "OIL-L", .unit = "l", .parent_product_id = product_of(drum), .pack_qty_milli = 20000});
  receive(drum, main_wh, 3000);
  auto r = ok("open_pack", {{"input", {{"looseVariantId", litre}, {"packsMilli", 1000}}}});
  EXPECT_EQ(r, (json{{"packLeftMilli", 2000}, {"looseNowMilli", 20000}, {"looseCostPaisa", 25000}}));
  EXPECT_EQ(scalar("SELECT unit_cost_paisa FROM inventory_log WHERE kind = 'open_pack_out'"), 500000);
  EXPECT_EQ(scalar("SELECT unit_cost_paisa FROM inventory_log WHERE kind = 'open_pack_in'"), 25000);
  EXPECT_EQ(scalar("SELECT cost_paisa FROM product_variants WHERE id = " + std::to_string(litre)), 25000);
  expect_levels_match_log();
}

TEST_F(StockCommandTest, OpeningPacksSkipsExpiredBatchesAndRefusesBadItems) {
  set_module("loose_units", true);
  const auto drum = add_product({.name = "Drum", .code = "DRUM", .has_batches = true, .cost_paisa = 1000});
  const auto litre = add_product(
      {.name = "Loose", .code = "L", .unit = "l", .parent_product_id = product_of(drum), .pack_qty_milli = 20000});
  const auto expired = add_batch(drum, "OLD", "2026-01-01");
  const auto fresh = add_batch(drum, "NEW", "2027-01-01");
  receive(drum, main_wh, 1000, expired);
  receive(drum, main_wh, 1000, fresh);
  ok("open_pack", {{"input", {{"looseVariantId", litre}, {"packsMilli", 1000}}}});
  EXPECT_EQ(level(drum, main_wh, expired), 1000);
  EXPECT_EQ(level(drum, main_wh, fresh), 0);
  const auto rows = log_rows();
  // Only the expired drum is left: the unbatched level has none.
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", litre}, {"packsMilli", 1000}}}}), "errors.outOfStock");
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", litre}, {"packsMilli", 500}}}}), "errors.quantity");
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", drum}, {"packsMilli", 1000}}}}),
            "errors.notALooseItem");
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", 999}, {"packsMilli", 1000}}}}), "errors.productGone");
  // The loose variant must be live stock: a deleted one, or a service, is refused.
  const auto dead = add_product(
      {.name = "Dead", .code = "DL", .unit = "l", .parent_product_id = product_of(drum), .pack_qty_milli = 1000});
  h.exec("UPDATE product_variants SET deleted_at = 'x' WHERE id = " + std::to_string(dead));
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", dead}, {"packsMilli", 1000}}}}), "errors.productGone");
  const auto service = add_product({.name = "Svc", .code = "SV", .unit = "l", .kind = "service",
                                    .parent_product_id = product_of(drum), .pack_qty_milli = 1000});
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", service}, {"packsMilli", 1000}}}}),
            "errors.productGone");
  // pack quantity × packs beyond 64 bits is refused, not wrapped.
  const auto huge = add_product({.name = "Huge", .code = "HG", .unit = "l", .parent_product_id = product_of(drum),
                                 .pack_qty_milli = std::numeric_limits<std::int64_t>::max()});
  receive(drum, main_wh, 5000);
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", huge}, {"packsMilli", 2000}}}}), "errors.quantity");
  EXPECT_EQ(log_rows(), rows + 1);  // only the receipt above
  set_module("loose_units", false);
  EXPECT_EQ(refusal("open_pack", {{"input", {{"looseVariantId", litre}, {"packsMilli", 1000}}}}), "module_off");
  expect_levels_match_log();
}

TEST_F(StockCommandTest, StockListSumsFiltersAndPages) {
  const auto back = add_warehouse("Back");
  const auto a = add_product({.name = "Alpha 50% oil", .code = "AL", .barcode = "8901", .cost_paisa = 333,
                              .reorder_point_milli = 2000});
  const auto b = add_product({.name = "alpha 500 plug", .code = "BE", .barcode = "8902", .reorder_point_milli = 0});
  const auto c = add_product({.name = "Gamma", .code = "GA", .reorder_point_milli = 1000});
  add_product({.name = "Wash", .code = "WS", .kind = "service"});
  receive(a, main_wh, 1000);
  receive(a, back, 500);
  receive(c, back, -2000);
  auto list = [&](json f) {
    json filter = {{"q", ""}, {"lowStock", false}, {"negative", false}};
    for (auto& [k, v] : f.items()) filter[k] = v;
    return ok("stock_list", {{"filter", filter}});
  };
  auto all = list({});
  EXPECT_EQ(all["total"], 3);
  EXPECT_EQ(all["rows"][0]["variantId"], a);
  EXPECT_EQ(all["rows"][0]["qtyMilli"], 1500);
  EXPECT_EQ(all["rows"][0]["valuePaisa"], 500);
  EXPECT_EQ(all["rows"][1]["variantId"], b);
  EXPECT_EQ(all["rows"][1]["qtyMilli"], 0);
  EXPECT_EQ(all["rows"][2]["valuePaisa"], 0);
  EXPECT_EQ(list({{"warehouseId", back}})["rows"][0]["qtyMilli"], 500);
  EXPECT_EQ(list({{"q", " 50% "}})["total"], 1);
  EXPECT_EQ(list({{"q", "8902"}})["rows"][0]["variantId"], b);
  EXPECT_EQ(list({{"q", "890"}})["total"], 0);
  EXPECT_EQ(list({{"q", "ga"}})["rows"][0]["variantId"], c);
  EXPECT_EQ(list({{"lowStock", true}})["total"], 2);  // a (1500 ≤ 2000) and c; b has no reorder point
  EXPECT_EQ(list({{"negative", true}})["rows"][0]["variantId"], c);
  EXPECT_EQ(list({{"lowStock", true}, {"warehouseId", main_wh}})["total"], 2);
  auto page = list({{"limit", 0}, {"offset", -10}});
  EXPECT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["total"], 3);
  EXPECT_EQ(list({{"limit", 1}, {"offset", 2}})["rows"][0]["variantId"], c);
}

// Every level, every variant's stock over its levels and every damaged count
// stays within the range the lists can value: what would leave it is
// refused and writes nothing, whichever way it comes.
TEST_F(StockCommandTest, StockStaysWithinTheRangeItsListsCanValue) {
  const auto back = add_warehouse("Back");
  const auto v = add_product({.name = "Tyre", .code = "T1", .cost_paisa = 1'200'000});
  ok("adjust_stock", adjust(v, "add", kMaxLevelMilli - 1000, {{"warehouseId", main_wh}}));
  const auto rows = log_rows();
  const auto audits = audit_count();
  const json refused[] = {
      adjust(v, "add", 2000, {{"warehouseId", main_wh}}), // two adds within the range, their sum beyond it
      adjust(v, "add", 2000, {{"warehouseId", back}}),    // the variant's stock over its warehouses
      adjust(v, "count", 2000, {{"warehouseId", back}}),  // the same by a count
  };
  for (const auto& args : refused) EXPECT_EQ(refusal("adjust_stock", args), "errors.quantity") << args.dump();
  // The refusal names the level that is full.
  EXPECT_EQ(h.call("adjust_stock", refused[0]).body["detailKey"], "errors.levelWarehouseFull");
  EXPECT_EQ(h.call("adjust_stock", refused[1]).body["detailKey"], "errors.levelVariantFull");
  EXPECT_EQ(log_rows(), rows);
  EXPECT_EQ(audit_count(), audits);
  EXPECT_EQ(level(v, main_wh), kMaxLevelMilli - 1000);

  // At the limit itself; then the damaged count is held the same way.
  const json here = {{"warehouseId", main_wh}};
  ok("adjust_stock", adjust(v, "add", 1000, here));
  ok("adjust_stock", adjust(v, "damage", kMaxLevelMilli, here));
  ok("adjust_stock", adjust(v, "add", 1000, here));
  EXPECT_EQ(refusal("adjust_stock", adjust(v, "damage", 1000, here)), "errors.quantity");
  EXPECT_EQ(h.call("adjust_stock", adjust(v, "damage", 1000, here)).body["detailKey"], "errors.levelDamagedFull");
  EXPECT_EQ(scalar("SELECT damaged_milli FROM stock_levels WHERE variant_id = " + std::to_string(v)), kMaxLevelMilli);
  expect_levels_match_log();
}

// A level beyond the range (an older version could write one) is listed
// without its value; every other row, and every view of the stock, answers.
// A count brings it back.
TEST_F(StockCommandTest, ALevelBeyondTheRangeIsListedWithoutItsValue) {
  const auto scanned = add_product({.name = "Alpha scanned", .code = "A1", .cost_paisa = 1'200'000,
                                    .reorder_point_milli = 1000});
  const auto plain = add_product({.name = "Beta", .code = "B1", .cost_paisa = kMaxAmountPaisa});
  receive(scanned, main_wh, 1000);
  receive(plain, main_wh, kMaxQtyMilli);
  {
    // By hand, as an older version left it: the test's own exception to the
    // one writer of levels.
    auto db = h.state().db.lock();
    ASSERT_TRUE(db->exec("UPDATE stock_levels SET qty_milli = 8964000123456000 WHERE variant_id = " +
                         std::to_string(scanned))
                    .ok());
  }
  const json list = ok("stock_list", {{"filter", {{"q", ""}, {"lowStock", false}, {"negative", false}}}});
  ASSERT_EQ(list["rows"].size(), 2u);
  EXPECT_EQ(list["rows"][0]["qtyMilli"], 8964000123456000);
  EXPECT_EQ(list["rows"][0]["costPaisa"], 1'200'000);
  EXPECT_TRUE(list["rows"][0]["valuePaisa"].is_null());
  EXPECT_EQ(list["rows"][1]["valuePaisa"], kMaxQtyMilli / 1000 * kMaxAmountPaisa);

  // The summary and the report's group (both uncategorised) show no value
  // rather than Beta's alone.
  const json period = {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-12-31"}};
  EXPECT_TRUE(ok("report_summary", {{"filter", period}})["stockValuePaisa"].is_null());
  ok("dashboard", json::object());
  ok("reorder_list", {{"supplierId", nullptr}});
  const json report = ok("run_report", {{"id", "stock_value"}, {"filter", period}});
  ASSERT_EQ(report["rows"].size(), 1u);
  EXPECT_TRUE(report["rows"][0][3]["value"].is_null());
  EXPECT_TRUE(report["totals"][3]["value"].is_null());

  // Selling more of it is refused; a count sets it back within the range.
  EXPECT_EQ(refusal("adjust_stock", adjust(scanned, "add", 1000)), "errors.quantity");
  EXPECT_EQ(ok("adjust_stock", adjust(scanned, "count", 5000))["qtyMilli"], 5000);
  EXPECT_EQ(ok("stock_list", {{"filter", {{"q", "alpha"}, {"lowStock", false}, {"negative", false}}}})["rows"][0]
                ["valuePaisa"],
            6'000'000);
  EXPECT_EQ(ok("report_summary", {{"filter", period}})["stockValuePaisa"],
            6'000'000 + kMaxQtyMilli / 1000 * kMaxAmountPaisa);
}

TEST_F(StockCommandTest, TheLogViewShowsNewestFirstWithNames) {
  const auto v = add_product({.name = "Filter", .code = "F1"});
  const auto back = add_warehouse("Back");
  ok("adjust_stock", adjust(v, "add", 5000, {{"warehouseId", main_wh}}));
  ok("adjust_stock", adjust(v, "add", 1000, {{"warehouseId", back}}));
  auto page = ok("stock_log", {{"variantId", v}, {"limit", 1}});
  EXPECT_EQ(page["total"], 2);
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["warehouse"], "Back");
  EXPECT_EQ(page["rows"][0]["reference"], nullptr);
  EXPECT_EQ(page["rows"][0]["sourceType"], "adjustment");
  EXPECT_EQ(page["rows"][0]["userName"], "admin");
  EXPECT_EQ(page["rows"][0]["batchNo"], nullptr);
  EXPECT_EQ(ok("stock_log", {{"variantId", v}, {"warehouseId", main_wh}})["total"], 1);
  EXPECT_EQ(ok("stock_log", {{"variantId", v}, {"offset", 5}})["rows"], json::array());
}

// The adjustment shows as "Now" the level its count is compared with: each
// batch's own stock and damaged count in the warehouse, or those of the
// level without a batch, never the item's total; counting what is shown
// books nothing. Each lot says the unit it counts.
TEST_F(StockCommandTest, LotsGiveEachLevelACountIsComparedWith) {
  const auto v = add_product({.name = "Panadol", .code = "PN1", .unit = "box", .has_batches = true});
  const auto a = add_batch(v, "A", "2027-01-01");
  const auto b = add_batch(v, "B", "2027-06-01");
  receive(v, main_wh, 3000, a);
  receive(v, main_wh, 6000, b);
  receive(v, main_wh, 2000);
  ok("adjust_stock", adjust(v, "damage", 1000, {{"warehouseId", main_wh}, {"batchId", a}}));
  ok("adjust_stock", adjust(v, "damage", 1000, {{"warehouseId", main_wh}}));
  const json lots = ok("variant_lots", {{"variantId", v}, {"warehouseId", main_wh}});
  EXPECT_EQ(lots["qtyMilli"], 9000);
  EXPECT_EQ(lots["damagedMilli"], 2000);
  EXPECT_EQ(lots["unbatchedMilli"], 1000);
  EXPECT_EQ(lots["unbatchedDamagedMilli"], 1000);
  ASSERT_EQ(lots["batches"].size(), 2u);
  const auto rows = log_rows();
  for (const auto& lot : lots["batches"]) {
    const auto batch = lot["batchId"].get<std::int64_t>();
    EXPECT_EQ(lot["qtyMilli"], level(v, main_wh, batch)) << lot.dump();
    EXPECT_EQ(lot["damagedMilli"], batch == a ? 1000 : 0) << lot.dump();
    EXPECT_EQ(lot["unitCode"], "box");
    const json counted = ok("adjust_stock", adjust(v, "count", lot["qtyMilli"].get<std::int64_t>(),
                                                   {{"warehouseId", main_wh}, {"batchId", batch}}));
    EXPECT_EQ(counted["changeMilli"], 0);
    EXPECT_EQ(counted["damagedMilli"], lot["damagedMilli"]);
  }
  const json counted = ok("adjust_stock", adjust(v, "count", 1000, {{"warehouseId", main_wh}}));
  EXPECT_EQ(counted["changeMilli"], 0);
  EXPECT_EQ(counted["damagedMilli"], 1000);
  EXPECT_EQ(log_rows(), rows);
  // A batch emptied by damage keeps its damaged count among those at zero.
  ok("adjust_stock", adjust(v, "damage", 2000, {{"warehouseId", main_wh}, {"batchId", a}}));
  const json emptied = ok("variant_lots", {{"variantId", v}, {"warehouseId", main_wh}})["atZero"];
  ASSERT_EQ(emptied.size(), 1u);
  EXPECT_EQ(emptied[0]["damagedMilli"], 3000);
}

TEST_F(StockCommandTest, BatchesAndLotsListWhatIsInStock) {
  h.set_clock("2026-10-09T08:15:00.000Z");
  set_module("serials", true);
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true});
  const auto back = add_warehouse("Back");
  const auto yesterday = add_batch(v, "Y", "2026-10-08");
  const auto today = add_batch(v, "T", "2026-10-09");
  const auto undated = add_batch(v, "U", std::nullopt);
  const auto empty = add_batch(v, "E", "2026-10-10");
  receive(v, main_wh, 1000, yesterday);
  receive(v, main_wh, 1000, today);
  receive(v, back, 1000, today);
  receive(v, main_wh, 1000, undated);
  receive(v, main_wh, 0, empty);
  auto all = ok("list_batches", {{"filter", json::object()}});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["batchId"], yesterday);
  EXPECT_EQ(all[0]["expired"], true);
  EXPECT_EQ(all[1]["expired"], false);
  EXPECT_EQ(all[3]["batchId"], undated);
  EXPECT_EQ(ok("list_batches", {{"filter", {{"expiringWithinDays", -5}}}}).size(), 3u);
  EXPECT_EQ(ok("list_batches", {{"filter", {{"warehouseId", back}}}}).size(), 1u);

  const auto phone = add_product({.name = "Phone", .code = "P1", .is_serialized = true});
  ok("adjust_stock", adjust(phone, "add", 2000, {{"warehouseId", main_wh}, {"serials", {"S-1", "S-2"}}}));
  auto lots = ok("variant_lots", {{"variantId", v}});
  EXPECT_EQ(lots["batches"].size(), 3u);
  // The batches a count or an addition may fill again: at zero in the
  // warehouse, or never stocked there, in expiry order.
  auto ids = [](const json& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r["batchId"].get<std::int64_t>());
    return out;
  };
  EXPECT_EQ(ids(lots["atZero"]), (std::vector<std::int64_t>{empty}));
  const json back_lots = ok("variant_lots", {{"variantId", v}, {"warehouseId", back}});
  EXPECT_EQ(ids(back_lots["atZero"]), (std::vector<std::int64_t>{yesterday, empty, undated}));
  EXPECT_EQ(back_lots["atZero"][0]["warehouseId"], back);
  EXPECT_EQ(back_lots["atZero"][0]["expired"], true);
  EXPECT_EQ(back_lots["qtyMilli"], 1000);
  EXPECT_EQ(back_lots["unbatchedMilli"], 0);
  EXPECT_EQ(ok("variant_lots", {{"variantId", phone}})["serials"], (json{"S-1", "S-2"}));
  EXPECT_EQ(ok("variant_lots", {{"variantId", phone}, {"warehouseId", back}})["serials"], json::array());
  EXPECT_EQ(refusal("variant_lots", {{"variantId", v}, {"warehouseId", 999}}), "errors.warehouse");
}

TEST_F(StockCommandTest, SerialLookupMatchesLettersAndDigitsOnly) {
  set_module("serials", true);
  const auto phone = add_product({.name = "Phone", .code = "P1", .is_serialized = true, .kind = "stock"});
  ok("adjust_stock", adjust(phone, "add", 3000, {{"serials", {"356912-0001", "AB-356912-X", "3569"}}}));
  EXPECT_EQ(ok("serial_lookup", {{"q", "a-1"}}), json::array());
  auto hits = ok("serial_lookup", {{"q", " 3569-12 "}});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0]["serial"], "AB-356912-X");  // newest first
  EXPECT_EQ(hits[0]["status"], "in_stock");
  EXPECT_EQ(hits[0]["warehouse"], "Main");
  EXPECT_EQ(hits[0]["poNo"], nullptr);
  auto exact = ok("serial_lookup", {{"q", "3569"}});
  EXPECT_EQ(exact[0]["serial"], "3569");  // the equal key first
  h.state().session.clear();
  EXPECT_EQ(refusal("serial_lookup", {{"q", "ab"}}), "not_authenticated");
}

TEST_F(StockCommandTest, ReorderSuggestsTwiceTheReorderPointInWholeUnits) {
  h.exec("INSERT INTO suppliers (uuid, company_name, created_at, updated_at) VALUES ('sup1', 'Zed Traders', 'x', 'x'), "
         "('sup2', 'Acme, Ltd', 'x', 'x')");
  const auto zed = scalar("SELECT id FROM suppliers WHERE uuid = 'sup1'");
  const auto acme = scalar("SELECT id FROM suppliers WHERE uuid = 'sup2'");
  struct Case {
    std::string unit;
    std::int64_t point, stock, want;
  };
  const Case cases[] = {
      {"pcs", 5000, 1200, 9000}, {"l", 5000, 1200, 8800}, {"pcs", 300, 300, 1000},
      {"l", 300, 300, 1000},     {"pcs", 2500, 0, 5000},  {"", 2500, 1500, 4000},
      // A point as large as a level: twice it is more than one purchase line
      // may carry, so the suggestion is the most a line takes.
      {"pcs", kMaxLevelMilli, 0, kMaxLevelMilli},
  };
  constexpr std::size_t kAcme = std::size(cases);
  int n = 0;
  std::vector<std::int64_t> variants;
  for (const auto& c : cases) {
    const auto v = add_product({.name = "Item " + std::to_string(n), .code = "R" + std::to_string(n),
                                .unit = c.unit, .reorder_point_milli = c.point, .supplier_id = acme});
    ++n;
    if (c.stock) receive(v, main_wh, c.stock);
    variants.push_back(v);
  }
  const auto above = add_product({.name = "Above", .code = "AB", .reorder_point_milli = 1000, .supplier_id = zed});
  receive(above, main_wh, 1001);
  const auto none = add_product({.name = "No point", .code = "NP"});
  (void)none;
  const auto zed_item = add_product({.name = "Zed item", .code = "ZI", .reorder_point_milli = 1000, .supplier_id = zed});
  const auto loose = add_product({.name = "Loose", .code = "LO", .reorder_point_milli = 1000});

  auto rows = ok("reorder_list", json::object());
  ASSERT_EQ(rows.size(), kAcme + 2);  // those of Acme, then Zed's, then the one without supplier
  for (std::size_t i = 0; i < kAcme; ++i) {
    EXPECT_EQ(rows[i]["variantId"], variants[i]);
    EXPECT_EQ(rows[i]["suggestedMilli"], cases[i].want) << i;
  }
  EXPECT_EQ(rows[kAcme]["variantId"], zed_item);
  EXPECT_EQ(rows[kAcme + 1]["variantId"], loose);
  EXPECT_EQ(rows[kAcme + 1]["supplier"], nullptr);
  EXPECT_EQ(ok("reorder_list", {{"supplierId", zed}}).size(), 1u);

  const auto path = h.root() / "reorder.csv";
  EXPECT_EQ(ok("export_reorder", {{"supplierId", acme}, {"path", path.string()}}), kAcme);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.str().find("code,name,unit,in_stock,order_qty,supplier\n"), std::string::npos);
  EXPECT_NE(text.str().find("R0,Item 0,pcs,1.2,9,\"Acme, Ltd\"\n"), std::string::npos);
  EXPECT_NE(text.str().find("R5,Item 5,,1.5,4,"), std::string::npos);
  EXPECT_EQ(refusal("export_reorder", {{"path", (h.root() / "no" / "such.csv").string()}}), "errors.exportFailed");
}

TEST_F(StockCommandTest, RecountSetsLevelsBackToTheLog) {
  EXPECT_EQ(ok("stock_check"), json::array());
  EXPECT_EQ(ok("recount_stock"), 0);
  EXPECT_EQ(audit_count(), 0);
  const auto v = add_product({.name = "Filter", .code = "F1"});
  const auto w = add_product({.name = "Other", .code = "O1"});
  receive(v, main_wh, 4000);
  h.exec("UPDATE stock_levels SET qty_milli = 5000");
  h.exec("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES (" + std::to_string(w) +
         ", " + std::to_string(main_wh) + ", 3000, 'x')");
  auto found = ok("stock_check");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (json{{"variantId", v}, {"warehouseId", main_wh}, {"batchId", nullptr}, {"levelMilli", 5000},
                            {"logMilli", 4000}}));
  EXPECT_EQ(ok("recount_stock"), 2);
  EXPECT_EQ(level(v, main_wh), 4000);
  EXPECT_EQ(level(w, main_wh), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'recount' AND entity = 'stock'"), 1);
  expect_levels_match_log();

  const auto manager = add_user("manager", Role::manager, true);
  sign_in(manager);
  EXPECT_EQ(refusal("stock_check", json::object()), "forbidden");
  EXPECT_EQ(refusal("recount_stock", json::object()), "forbidden");
}

// Who may see a cost is one rule at every door that answers one: an admin or
// a user allowed to add stock sees the purchase cost and the stock value; a
// cashier without that flag gets them left out (null, or 0 where the field
// is always a number), whichever door he asks.
TEST_F(StockCommandTest, EveryDoorThatAnswersACostAsksTheOneCostRule) {
  h.set_clock("2026-10-09T08:15:00.000Z");
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true, .cost_paisa = 700});
  const auto b = add_batch(v, "B1", "2027-01-01");
  receive(v, main_wh, 3000, b);
  add_batch(v, "B0", "2027-02-01");  // never stocked: offered at zero
  ok("adjust_stock", adjust(v, "add", 1000));  // logged at the variant's cost
  const auto product = product_of(v);

  enum class Hidden { as_null, as_zero };
  struct Door {
    const char* name;
    json args;
    std::vector<std::string> costs;  // JSON pointers to the cost figures
    Hidden hidden;
  };
  const json stock_filter = {{"q", ""}, {"lowStock", false}, {"negative", false}};
  const json product_filter = {{"q", "S1"}, {"includeInactive", false}, {"lowStock", false}};
  const Door doors[] = {
      {"stock_list", {{"filter", stock_filter}}, {"/rows/0/costPaisa", "/rows/0/valuePaisa"}, Hidden::as_null},
      {"list_batches", {{"filter", json::object()}}, {"/0/costPaisa"}, Hidden::as_null},
      {"variant_lots", {{"variantId", v}}, {"/batches/0/costPaisa", "/atZero/0/costPaisa"}, Hidden::as_null},
      {"stock_log", {{"variantId", v}}, {"/rows/0/unitCostPaisa"}, Hidden::as_null},
      {"search_products", {{"filter", product_filter}}, {"/rows/0/costPaisa"}, Hidden::as_null},
      {"get_product", {{"id", product}}, {"/data/costPaisa"}, Hidden::as_zero},
  };
  // What an admin sees is the figure itself, the same for a cashier allowed
  // to add stock.
  auto at = [](const json& answer, const std::string& pointer) {
    const json::json_pointer p(pointer);
    return answer.contains(p) ? answer[p] : json("absent");
  };
  std::map<std::string, json> seen;
  for (const auto& d : doors) {
    const auto answer = ok(d.name, d.args);
    for (const auto& pointer : d.costs) {
      const auto figure = at(answer, pointer);
      EXPECT_TRUE(figure.is_number()) << d.name << pointer << " " << answer.dump();
      seen[std::string(d.name) + pointer] = figure;
    }
  }
  EXPECT_EQ(seen["stock_list/rows/0/valuePaisa"], 2800);  // 4 × 700
  EXPECT_EQ(seen["stock_log/rows/0/unitCostPaisa"], 700);

  const auto allowed = add_user("stocker", Role::cashier, true);
  const auto plain = add_user("till", Role::cashier, false);
  for (const auto user : {allowed, plain}) {
    sign_in(user);
    for (const auto& d : doors) {
      const auto answer = ok(d.name, d.args);
      for (const auto& pointer : d.costs) {
        const auto figure = at(answer, pointer);
        if (user == allowed)
          EXPECT_EQ(figure, seen[std::string(d.name) + pointer]) << d.name << pointer;
        else
          EXPECT_EQ(figure, d.hidden == Hidden::as_null ? json() : json(0)) << d.name << pointer;
      }
    }
  }
}

// A deleted item's stock stops haunting the shelf: its batches leave the
// expiry list, the lots and Home's expiring count, while its history stays.
TEST_F(StockCommandTest, ADeletedItemsBatchesLeaveTheExpiryListAndHome) {
  h.set_clock("2026-10-09T08:15:00.000Z");
  set_module("batches_expiry", true);
  const auto gone = add_product({.name = "Old syrup", .code = "S1", .has_batches = true});
  const auto kept = add_product({.name = "New syrup", .code = "S2", .has_batches = true});
  const auto expired = add_batch(gone, "X", "2026-10-01");
  receive(gone, main_wh, 7000, expired);
  receive(kept, main_wh, 2000, add_batch(kept, "K", "2026-10-20"));
  auto listed = [&] {
    std::vector<std::int64_t> out;
    for (const auto& r : ok("list_batches", {{"filter", {{"expiringWithinDays", 30}}}})) out.push_back(r["variantId"]);
    return out;
  };
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{gone, kept}));
  EXPECT_EQ(ok("dashboard")["attention"]["expiring"], 2);
  // The delete dialog's figure: what the item still holds.
  EXPECT_EQ(ok("get_product", {{"id", product_of(gone)}})["stockMilli"], 7000);

  ok("delete_product", {{"id", product_of(gone)}, {"reason", "recalled"}});
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{kept}));
  EXPECT_EQ(ok("dashboard")["attention"]["expiring"], 1);
  EXPECT_EQ(ok("variant_lots", {{"variantId", gone}})["batches"], json::array());
  EXPECT_EQ(ok("stock_log", {{"variantId", gone}})["total"], 1);  // the history is kept
  EXPECT_EQ(level(gone, main_wh, expired), 7000);                  // nothing was moved
}

}  // namespace
}  // namespace qalix::test
