// An undo moves only what its record still holds. Every door that moves a
// unit by its serial (found from the command records) is tried over every
// later life of the unit it brought in: sold; sold and brought in again by
// each door that books units in (a trade-in among them); returned damaged;
// sent to its supplier; moved to another warehouse. The undo of the record
// is then refused, naming the unit, and writes nothing; with no later life
// it goes through. After every answer each serialised model's level in each
// warehouse is its serials in stock there, a unit is on at most one live
// line (the one it is sold to), and it has at most one warranty that is not
// void.
//
// A trade-in at the counter (a buy-back line of a model sold by serial) takes
// one serial a unit, by the same door as a stock-in.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "db/repo/sold_units.h"
#include "purchasing_fixture.h"
#include "record_fields.h"

namespace qalix::test {
namespace {

class UnitUndo : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("warehouses", true);
    // Used phones are bought back at the counter, where a trade-in is priced.
    const auto counter = open_phone_counter();
    phone = counter.phone;
    cover = counter.cover;
    sup = supplier("Acme");
    branch = add_warehouse("Branch");
  }

  // A phone taken in trade at 1,000 (a buy-back line), with its serials.
  json trade_in(json serials, std::int64_t qty = -1000) const {
    return sale_line(phone, 1000, std::move(serials), "buyback", qty);
  }
  // A bill selling a cover and taking phones in trade.
  json cover_and(json trade) const { return json::array({sale_line(cover, 1500), std::move(trade)}); }
  Answer save_bill(json lines) { return h.call("save_invoice", {{"draft", sale_draft(std::move(lines))}}); }
  std::int64_t bill(json lines) {
    const auto a = save_bill(std::move(lines));
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  Answer correct(std::int64_t invoice) {
    const auto d = h.call("invoice_draft", {{"id", invoice}});
    EXPECT_TRUE(d.ok()) << d;
    return h.call("edit_invoice", {{"id", invoice}, {"draft", d.body}, {"reason", "wrong price"}});
  }
  std::int64_t phone_line(std::int64_t invoice) {
    return scalar("SELECT id FROM invoice_items WHERE kind = 'product' AND invoice_id = " + std::to_string(invoice) +
                  " AND variant_id = " + std::to_string(phone));
  }

  // A door that books a unit in by its serial; the record it wrote, as the
  // undo doors take it.
  struct BringIn {
    std::string field;  // where it reads the serial, as the records name it
    std::function<std::int64_t(const std::string& serial)> call;
  };
  std::vector<BringIn> bring_ins() {
    return {
        {"adjust_stock /input/serials",
         [this](const std::string& s) {
           ok("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({s})}}));
           return std::int64_t{0};
         }},
        {"stock_in /input/lines/*/serials",
         [this](const std::string& s) {
           const auto a = stock_in(input(sup, json::array({line(phone, 1000, 100, {{"serials", json::array({s})}})})));
           EXPECT_TRUE(a.ok()) << a;
           return a.ok() ? a.body["id"].get<std::int64_t>() : 0;
         }},
        {"receive_purchase_order /input/lines/*/serials",
         [this](const std::string& s) {
           const auto po = ok("save_purchase_order", {{"id", nullptr},
                                                      {"input", input(sup, json::array({line(phone, 1000, 100)}))},
                                                      {"ordered", true}});
           const auto a =
               receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000, {{"serials", json::array({s})}})}));
           EXPECT_TRUE(a.ok()) << a;
           return po["id"].get<std::int64_t>();
         }},
        {"branch file /lines/*/serials",
         [this](const std::string& s) {
           ok("import_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}});
           return std::int64_t{0};
         }},
        {"save_invoice /draft/lines/*/serials",
         [this](const std::string& s) { return bill(cover_and(trade_in({s}))); }},
        {"edit_invoice /draft/lines/*/serials",
         [this](const std::string& s) {
           // A cover sold, the trade-in added by its correction.
           const auto id = bill(json::array({sale_line(cover, 1500)}));
           auto d = h.call("invoice_draft", {{"id", id}}).body;
           d["lines"].push_back(trade_in({s}));
           d["payments"] = json::array();
           d["payInFull"] = true;
           const auto a = h.call("edit_invoice", {{"id", id}, {"draft", d}, {"reason", "took his old phone"}});
           EXPECT_TRUE(a.ok()) << a;
           return id;
         }},
    };
  }

  // What undoes the record a door wrote.
  std::map<std::string, std::function<Answer(std::int64_t record)>> undoes_of(const std::string& field) {
    const auto delete_purchase = [this](std::int64_t id) {
      return h.call("delete_purchase", {{"id", id}, {"reason", "entered twice"}});
    };
    const auto delete_bill = [this](std::int64_t id) {
      return h.call("delete_invoice", {{"id", id}, {"reason", "entered twice"}});
    };
    const auto correct_bill = [this](std::int64_t id) { return correct(id); };
    if (field.starts_with("stock_in") || field.starts_with("receive_purchase_order"))
      return {{"delete_purchase", delete_purchase}};
    if (field.starts_with("save_invoice") || field.starts_with("edit_invoice"))
      return {{"delete_invoice", delete_bill}, {"edit_invoice", correct_bill}};
    return {};
  }

  // The fields that carry serials whose moves no door undoes, and why.
  const std::map<std::string, std::string> kNoUndo = {
      {"adjust_stock /input/serials", "an adjustment is not undone: another adjustment or a count sets it right"},
      {"branch file /lines/*/serials", "a branch file taken in is not undone"},
      {"save_purchase_order /input/lines/*/serials", "an order keeps no serials: they come with the goods"},
      {"preview_invoice /draft/lines/*/serials", "a preview writes nothing"},
      {"exchange /input/draft/lines/*/serials", "the new bill of an exchange is never undone"},
      {"create_return /input/lines/*/serials", "a credit note is not undone"},
      {"exchange /input/lines/*/serials", "a credit note is not undone"},
      {"exchange_value /lines/*/serials", "a preview writes nothing"},
      {"transfer_stock /input/lines/*/serials", "a move between warehouses is not undone"},
      {"export_branch_transfer /input/lines/*/serials",
       "undone only in its own write, when its file cannot be placed: the unit has had no other life"},
      {"return_to_supplier /input/lines/*/serials", "a return to the supplier is not undone"},
  };

  // The later lives of a unit in stock in the main warehouse.
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> lives() {
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> out = {
        {"sold", [this](const std::string& s) { bill(json::array({sale_line(phone, 40000, {s})})); }},
        {"returned damaged",
         [this](const std::string& s) {
           const auto sold = bill(json::array({sale_line(phone, 40000, {s})}));
           ok("create_return", {{"input", {{"invoiceId", sold},
                                           {"lines", {{{"invoiceItemId", phone_line(sold)}, {"qtyMilli", 1000},
                                                       {"restock", false}, {"serials", {s}}}}},
                                           {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                           {"reason", "screen dead"}}}});
         }},
        {"sent to its supplier",
         [this](const std::string& s) {
           ok("return_to_supplier", {{"input", {{"supplierId", sup}, {"warehouseId", nullptr},
                                                {"lines", {{{"variantId", phone}, {"batchId", nullptr},
                                                            {"qtyMilli", 1000}, {"unitCostPaisa", nullptr},
                                                            {"serials", {s}}}}},
                                                {"reason", "faulty"}}}});
         }},
        {"moved to another warehouse",
         [this](const std::string& s) {
           ok("transfer_stock", {{"input", {{"fromWarehouseId", nullptr}, {"toWarehouseId", branch},
                                            {"lines", {{{"variantId", phone}, {"batchId", nullptr},
                                                        {"qtyMilli", 1000}, {"serials", {s}}}}},
                                            {"notes", ""}}}});
         }},
    };
    for (const auto& door : bring_ins())
      out.push_back({"sold and brought in again by " + door.field, [this, door](const std::string& s) {
                       bill(json::array({sale_line(phone, 40000, {s})}));
                       door.call(" " + s + " ");
                     }});
    return out;
  }

  // Each serialised model's level in each warehouse is its serials in stock
  // there; a unit sold to a bill line is on that one live line, and any other
  // unit (in stock, gone, handed back by an undone trade-in) on none; at most
  // one of its warranties is not void.
  void expect_one_place(const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT v.id AS variant, w.id AS warehouse FROM product_variants v "
                     "JOIN products p ON p.id = v.product_id CROSS JOIN warehouses w WHERE p.is_serialized = 1) x "
                     "WHERE (SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels l WHERE l.variant_id = x.variant "
                     "AND l.warehouse_id = x.warehouse) <> 1000 * (SELECT COUNT(*) FROM serials s WHERE "
                     "s.variant_id = x.variant AND s.warehouse_id = x.warehouse AND s.status = 'in_stock')"),
              0)
        << "a level apart from its serials";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials s WHERE (SELECT COUNT(*) FROM invoice_item_lots l JOIN "
                     "invoice_items it ON it.id = l.invoice_item_id JOIN invoices i ON i.id = it.invoice_id WHERE "
                     "l.serial_id = s.id AND i.deleted_at IS NULL AND l.qty_milli > l.returned_milli AND "
                     QX_LOT_HOLDS_ITS_UNIT ") <> (s.status = 'sold' AND s.invoice_item_id IS NOT NULL)"),
              0)
        << "a unit on no live line or on two";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT serial_id FROM warranties WHERE serial_id IS NOT NULL AND "
                     "status <> 'void' GROUP BY serial_id HAVING COUNT(*) > 1)"),
              0)
        << "two open warranties of one unit";
    expect_levels_match_log();
  }

  std::int64_t phone = 0, cover = 0, sup = 0, branch = 0;
};

TEST_F(UnitUndo, TheRecordsNameEveryDoorThatMovesAUnit) {
  std::set<std::string> listed;
  for (const auto& door : bring_ins()) {
    if (undoes_of(door.field).empty()) continue;
    EXPECT_TRUE(listed.insert(door.field).second) << door.field;
  }
  for (const auto& [field, why] : kNoUndo) EXPECT_TRUE(listed.insert(field).second) << field;
  const auto found = record_fields([](const std::string& key, const std::string&) { return key == "serials"; });
  for (const auto& f : found) EXPECT_TRUE(listed.contains(f)) << f << ": a door of a unit this table does not try";
  for (const auto& f : listed) EXPECT_TRUE(found.contains(f)) << f << ": no such field in the records";
}

// Every door whose record can be undone, every undo of it, every later life
// of the unit it brought in.
TEST_F(UnitUndo, AnUndoMovesOnlyWhatItsRecordStillHolds) {
  int n = 0;
  for (const auto& door : bring_ins()) {
    for (const auto& [undo_name, undo] : undoes_of(door.field)) {
      // No later life: the record holds its unit, and its undo moves it.
      {
        SCOPED_TRACE(door.field + ", " + undo_name + ", no later life");
        const std::string imei = "UNDO-" + std::to_string(++n);
        const auto record = door.call(imei);
        expect_one_place("brought in");
        const auto a = undo(record);
        EXPECT_TRUE(a.ok()) << a;
        expect_one_place("undone");
      }
      for (const auto& [life, live] : lives()) {
        SCOPED_TRACE(door.field + ", " + undo_name + ", " + life);
        const std::string imei = "UNDO-" + std::to_string(++n);
        const auto record = door.call(imei);
        live(imei);
        expect_one_place("after its life");
        const auto before = h.all_rows();
        const auto a = undo(record);
        EXPECT_EQ(a.message_key(), "errors.serialsSold") << a;
        EXPECT_EQ(a.detail_values().value("serial", ""), imei) << a;
        // Back where the record left it, by another record: said so.
        if (life.starts_with("sold and brought in again")) {
          EXPECT_EQ(a.detail_key(), "errors.serialBookedInAgain") << a;
        }
        EXPECT_TRUE(h.all_rows() == before) << "a refused undo wrote";
        expect_one_place("refused");
      }
    }
  }
}

// A purchase of three phones, each sold and brought back into stock by a
// customer's return: its deletion is refused, saying the first is in stock
// again by another record (not that it is sold or elsewhere).
TEST_F(UnitUndo, APurchaseWhosePhonesAreBackInStockSaysSo) {
  const auto a = stock_in(input(sup, json::array({line(phone, 3000, 100, {{"serials", {"P-1", "P-2", "P-3"}}})})));
  ASSERT_TRUE(a.ok()) << a;
  for (const std::string s : {"P-1", "P-2", "P-3"}) {
    const auto sold = bill(json::array({sale_line(phone, 40000, {s})}));
    ok("create_return", {{"input", {{"invoiceId", sold},
                                    {"lines", {{{"invoiceItemId", phone_line(sold)}, {"qtyMilli", 1000},
                                                {"restock", true}, {"serials", {s}}}}},
                                    {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                    {"reason", "changed his mind"}}}});
  }
  EXPECT_EQ(level(phone, main_wh), 3000);
  const auto before = h.all_rows();
  const auto refused = h.call("delete_purchase", {{"id", a.body["id"]}, {"reason", "entered twice"}});
  EXPECT_EQ(refused.message_key(), "errors.serialsSold") << refused;
  EXPECT_EQ(refused.detail_key(), "errors.serialBookedInAgain") << refused;
  EXPECT_EQ(refused.detail_values(), (json{{"serial", "P-1"}, {"warehouse", "Main"}})) << refused;
  EXPECT_TRUE(h.all_rows() == before);
  expect_one_place("refused");
}

// The checks of a trade-in by command: its serials are one a unit, a new one
// comes in, a sold one comes in again ending its sale, one in stock is
// refused; the level is the serials all along; the trade-in bill's undo after
// the phone's resale is refused, before it hands the phone back.
TEST_F(UnitUndo, ATradeInTakesThePhoneByItsSerial) {
  // Without its serial: the preview asks for it, the save refuses it.
  const auto preview =
      h.call("preview_invoice", {{"draft", sale_draft(cover_and(trade_in(json::array())))}, {"editing_id", nullptr}});
  ASSERT_TRUE(preview.ok()) << preview;
  EXPECT_EQ(preview.body["lines"][1]["serialized"], true);
  EXPECT_EQ(preview.body["warnings"], (json::array({{{"line", 2}, {"key", "pos.serialsNeeded"}}})));
  for (const auto& [why, line] : std::vector<std::pair<std::string, json>>{
           {"no serial", trade_in(json::array())},
           {"blank serials", trade_in({" ", ""})},
           {"too few", trade_in({"TI-1"}, -2000)},
       }) {
    SCOPED_TRACE(why);
    const auto before = h.all_rows();
    EXPECT_EQ(save_bill(cover_and(line)).message_key(), "errors.serialsCount");
    EXPECT_TRUE(h.all_rows() == before);
  }
  expect_one_place("refused");

  // A new serial: in stock, shown on the bill's line and reopened by its correction.
  const auto first_in = bill(cover_and(trade_in({" TI-1 "})));
  EXPECT_EQ(level(phone, main_wh), 1000);
  expect_one_place("a new serial");
  const auto view = ok("get_invoice", {{"id", first_in}});
  EXPECT_EQ(view["items"][1]["serials"], json::array({"TI-1"}));
  EXPECT_EQ(view["items"][1]["returnedSerials"], json::array());
  EXPECT_EQ(ok("invoice_draft", {{"id", first_in}})["lines"][1]["serials"], json::array({"TI-1"}));
  EXPECT_TRUE(correct(first_in).ok());
  expect_one_place("corrected");

  // In stock: refused naming it, nothing written; so is one bill selling and
  // taking back the same phone.
  for (const auto& [why, lines, key, detail] : std::vector<std::tuple<std::string, json, std::string, json>>{
           {"in stock", cover_and(trade_in({"ti-1"})), "errors.serialInStock",
            {{"serial", "TI-1"}, {"warehouse", "Main"}}},
           {"sold and bought back on one bill", json::array({sale_line(phone, 40000, {"TI-1"}), trade_in({"TI-1"})}),
            "errors.serialInvalid", json()},
       }) {
    SCOPED_TRACE(why);
    const auto before = h.all_rows();
    const auto a = save_bill(lines);
    EXPECT_EQ(a.message_key(), key) << a;
    EXPECT_EQ(a.body.value("detailValues", json()), detail) << a;
    EXPECT_TRUE(h.all_rows() == before);
  }

  // Sold, then taken in trade again: its sale ends.
  const auto sold = bill(json::array({sale_line(phone, 40000, {"TI-1"})}));
  const auto first_warranty = scalar("SELECT id FROM warranties WHERE invoice_item_id = " +
                                     std::to_string(phone_line(sold)));
  const auto again = bill(cover_and(trade_in({"TI-1"})));
  expect_one_place("bought back");
  EXPECT_EQ(scalar("SELECT status = 'void' FROM warranties WHERE id = " + std::to_string(first_warranty)), 1);
  EXPECT_EQ(h.call("set_warranty_status", {{"id", first_warranty}, {"status", "claimed"}, {"note", "dead"}})
                .message_key(),
            "errors.warrantyUnitBack");
  const auto back = h.call("create_return", {{"input", {{"invoiceId", sold},
                                                        {"lines", {{{"invoiceItemId", phone_line(sold)},
                                                                    {"qtyMilli", 1000}, {"restock", true},
                                                                    {"serials", {"TI-1"}}}}},
                                                        {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                                        {"reason", "brought back"}}}});
  EXPECT_EQ(back.body.value("detailKey", ""), "errors.serialOffBill") << back;
  EXPECT_EQ(ok("get_invoice", {{"id", sold}})["items"][0]["offBillSerials"], json::array({"TI-1"}));

  // Sold once more: neither trade-in bill can be undone any more.
  bill(json::array({sale_line(phone, 40000, {"TI-1"})}));
  for (const auto id : {first_in, again}) {
    const auto before = h.all_rows();
    EXPECT_EQ(ok("deletion_refusal", {{"deletion", "invoice"}, {"id", id}}), "errors.serialsSold");
    const auto a = h.call("delete_invoice", {{"id", id}, {"reason", "entered twice"}});
    EXPECT_EQ(a.message_key(), "errors.serialsSold") << a;
    EXPECT_EQ(a.body.value("detailValues", json()), (json{{"serial", "TI-1"}})) << a;
    EXPECT_TRUE(h.all_rows() == before);
  }
  expect_one_place("resold");

  // A trade-in undone before the phone moved on hands it back to its owner.
  const auto traded = bill(cover_and(trade_in({"TI-2"})));
  EXPECT_EQ(ok("deletion_refusal", {{"deletion", "invoice"}, {"id", traded}}), nullptr);
  ASSERT_TRUE(h.call("delete_invoice", {{"id", traded}, {"reason", "entered twice"}}).ok());
  EXPECT_EQ(ok("serial_lookup", {{"q", "TI-2"}})[0]["status"], "sold");
  EXPECT_EQ(level(phone, main_wh), 0);
  expect_one_place("handed back");
  // And it can be taken in trade again.
  bill(cover_and(trade_in({"TI-2"})));
  expect_one_place("traded again");
}

}  // namespace
}  // namespace qalix::test
