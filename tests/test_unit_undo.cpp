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

#include <set>

#include "unit_undo_fixture.h"

namespace qalix::test {
namespace {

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
        // Back where the record left it, by another record: said so, naming
        // that record (an adjustment has no document to name).
        if (life.starts_with("sold and brought in again")) {
          EXPECT_EQ(a.detail_key(), life.ends_with("adjust_stock /input/serials") ? "errors.serialBackInByAdjustment"
                                                                                 : "errors.serialBackInOn")
              << a;
        }
        EXPECT_TRUE(h.all_rows() == before) << "a refused undo wrote";
        expect_one_place("refused");
      }
    }
  }
}

// A purchase of three phones, each sold and brought back into stock by a
// customer's return: its deletion is refused, saying the first is in stock
// again by another record, the credit note (not that it is sold or elsewhere).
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
  EXPECT_EQ(refused.detail_key(), "errors.serialBackInOn") << refused;
  EXPECT_EQ(refused.detail_values(), (json{{"serial", "P-1"}, {"warehouse", "Main"}, {"record", "CN-2610-00001"}}))
      << refused;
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

  // A trade-in undone before the phone moved on hands it back to its owner:
  // the shop never had it, so no row says it is anywhere.
  const auto traded = bill(cover_and(trade_in({"TI-2"})));
  EXPECT_EQ(ok("deletion_refusal", {{"deletion", "invoice"}, {"id", traded}}), nullptr);
  ASSERT_TRUE(h.call("delete_invoice", {{"id", traded}, {"reason", "entered twice"}}).ok());
  EXPECT_EQ(ok("serial_lookup", {{"q", "TI-2"}})[0]["status"], "returned");
  EXPECT_EQ(ok("serial_lookup", {{"q", "TI-2"}})[0]["warehouse"], nullptr);
  EXPECT_EQ(level(phone, main_wh), 0);
  expect_one_place("handed back");
  // And it can be taken in trade again.
  bill(cover_and(trade_in({"TI-2"})));
  expect_one_place("traded again");
}

}  // namespace
}  // namespace qalix::test
