// Serial and batch numbers at every door that brings goods in: a purchase
// order, its receiving, a direct stock-in, a stock adjustment and a
// branch-transfer file. A mark outside the rule (no letter or digit, over 40
// characters, any control character: a mark is one line, so a tab or a line
// break inside it too) is refused by each door with its own key and nothing
// is written; the same door takes a good mark. The doors are found from the
// command records and the branch file's record: every field named "serials"
// or "batchNo" is a door of the table, or says why it keeps no mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "commands/registry/command.h"
#include "purchasing_fixture.h"
#include "record_fields.h"

namespace qalix::test {
namespace {

// Every field named "serials" or "batchNo" in the arguments of every command
// and in the branch-transfer file's record.
std::set<std::string> mark_fields() {
  return record_fields([](const std::string& key, const std::string&) { return key == "serials" || key == "batchNo"; });
}

// The fields that carry a serial number no door of the table tries, and why.
const std::map<std::string, std::string> kNotTried = {
    {"save_purchase_order /input/lines/*/serials", "an order keeps no serials: they come with the goods"},
    {"preview_invoice /draft/lines/*/serials", "a preview only counts the serials"},
    {"edit_invoice /draft/lines/*/serials", "the bill's serials are found as save_invoice finds them"},
    {"exchange /input/draft/lines/*/serials", "the bill's serials are found as save_invoice finds them"},
    {"create_return /input/lines/*/serials", "a return names units sold on its line: the returns' serial table"},
    {"exchange /input/lines/*/serials", "a return names units sold on its line: the returns' serial table"},
    {"exchange_value /lines/*/serials", "a return names units sold on its line: the returns' serial table"},
};

class StockMarks : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("serials", true);
    set_module("batches_expiry", true);
    phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true});
    syrup = add_product({.name = "Syrup", .code = "SY", .has_batches = true});
    sup = supplier("Acme");
  }

  // A door and the key it refuses a bad mark with; `field` is the record
  // field it reads the mark from ("<command> <pointer>", or "branch file
  // <pointer>" for the transfer file's own record).
  struct Door {
    std::string field;
    std::string name;
    std::string key;
    std::function<Answer(const std::string& mark)> call;
  };

  std::vector<Door> serial_doors() {
    const auto line_with = [this](const std::string& s) {
      return line(phone, 1000, 100, {{"serials", json::array({s})}});
    };
    // The order that receiving receives, saved before any refusal is tried.
    const auto po = ok("save_purchase_order", {{"id", nullptr},
                                               {"input", input(sup, json::array({line(phone, 1000, 100)}))},
                                               {"ordered", true}});
    return {
        {"stock_in /input/lines/*/serials", "stock_in", "errors.serialInvalid",
         [=, this](const std::string& s) { return stock_in(input(sup, json::array({line_with(s)}))); }},
        {"receive_purchase_order /input/lines/*/serials", "receiving", "errors.serialInvalid",
         [=, this](const std::string& s) {
           return receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000, {{"serials", {s}}})}));
         }},
        {"adjust_stock /input/serials", "adjust_stock", "errors.serialInvalid",
         [this](const std::string& s) { return h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", {s}}})); }},
        {"branch file /lines/*/serials", "preview_branch_transfer", "errors.transferFile",
         [this](const std::string& s) {
           return h.call("preview_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}});
         }},
        {"branch file /lines/*/serials", "import_branch_transfer", "errors.transferFile",
         [this](const std::string& s) {
           return h.call("import_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}});
         }},
    };
  }

  std::vector<Door> batch_doors() {
    const auto line_with = [this](const std::string& b) { return line(syrup, 1000, 100, {{"batchNo", b}}); };
    const auto po = ok("save_purchase_order", {{"id", nullptr},
                                               {"input", input(sup, json::array({line(syrup, 1000, 100)}))},
                                               {"ordered", true}});
    return {
        {"save_purchase_order /input/lines/*/batchNo", "save_purchase_order", "errors.tooLong",
         [=, this](const std::string& b) { return save(input(sup, json::array({line_with(b)}))); }},
        {"stock_in /input/lines/*/batchNo", "stock_in", "errors.tooLong",
         [=, this](const std::string& b) { return stock_in(input(sup, json::array({line_with(b)}))); }},
        {"receive_purchase_order /input/lines/*/batchNo", "receiving", "errors.tooLong",
         [=, this](const std::string& b) {
           return receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000,
                                                         {{"batchNo", b}, {"expiryDate", "2027-12-31"}})}));
         }},
        {"branch file /lines/*/batchNo", "preview_branch_transfer", "errors.transferFile",
         [this](const std::string& b) {
           return h.call("preview_branch_transfer", {{"path", branch_file("SY", b, json::array())}});
         }},
        {"branch file /lines/*/batchNo", "import_branch_transfer", "errors.transferFile",
         [this](const std::string& b) {
           return h.call("import_branch_transfer", {{"path", branch_file("SY", b, json::array())}});
         }},
    };
  }

  // The doors that take goods out by their serials: each finds the unit in
  // stock by the serial's search key (typed_serial_key, one rule for all) and
  // stores no text. Door n finds the phone SN<n>, brought in here first,
  // given "SN<n>". A stock adjustment that takes units out is a door of its
  // own for each mode that does.
  std::vector<Door> lookup_doors() {
    set_module("warehouses", true);
    const std::int64_t back = add_warehouse("Back");
    const auto out_line = [this](const std::string& s) {
      return json::array({{{"variantId", phone}, {"batchId", nullptr}, {"qtyMilli", 1000}, {"serials", {s}}}});
    };
    const auto transfer = [=](const std::string& s) {
      return json{{"fromWarehouseId", nullptr}, {"toWarehouseId", back}, {"lines", out_line(s)}, {"notes", ""}};
    };
    const auto adjustment_out = [this](const char* mode) {
      return Door{"adjust_stock /input/serials", std::string("adjust_stock ") + mode, "errors.serialNotInStock",
                  [this, mode](const std::string& s) {
                    return h.call("adjust_stock", adjust(phone, mode, 1000, {{"warehouseId", main_wh}, {"serials", {s}}}));
                  }};
    };
    return {
        {"save_invoice /draft/lines/*/serials", "save_invoice", "errors.serialNotInStock",
         [this](const std::string& s) {
           json draft = json::parse(R"({"layout": "retail", "walkinName": "", "walkinPhone": "", "gstInvoice": false,
             "gstInvoiceNo": "", "invoiceDiscountKind": "none", "invoiceDiscountValue": 0, "serviceChargesPaisa": 0,
             "shippingPaisa": 0, "payments": [], "payInFull": true, "collectPreviousPaisa": 0, "serviceMen": [],
             "additionalText": "", "notes": ""})");
           draft["lines"] = json::array({{{"kind", "product"}, {"variantId", phone}, {"qtyMilli", 1000},
                                          {"unitPricePaisa", 5000}, {"lineDiscountPaisa", 0}, {"serials", {s}}}});
           return h.call("save_invoice", {{"draft", draft}});
         }},
        {"transfer_stock /input/lines/*/serials", "transfer_stock", "errors.serialNotInStock",
         [=, this](const std::string& s) { return h.call("transfer_stock", {{"input", transfer(s)}}); }},
        {"export_branch_transfer /input/lines/*/serials", "export_branch_transfer", "errors.serialNotInStock",
         [=, this](const std::string& s) {
           return h.call("export_branch_transfer",
                         {{"branch", "North"}, {"input", transfer(s)}, {"path", (h.root() / ("out-" + new_ulid() + ".json")).string()}});
         }},
        {"return_to_supplier /input/lines/*/serials", "return_to_supplier", "errors.serialNotInStock",
         [=, this](const std::string& s) {
           return h.call("return_to_supplier",
                         {{"input", {{"supplierId", sup}, {"warehouseId", nullptr}, {"lines", out_line(s)},
                                     {"reason", "sent back"}}}});
         }},
        adjustment_out("remove"),
        adjustment_out("damage"),
        adjustment_out("write_off"),
    };
  }

  // The stock, serial, batch, order and transfer rows, the order lines'
  // batch numbers, where each unit is and the audit trail.
  std::string written() {
    return footprint() + " transfers=" + std::to_string(scalar("SELECT COUNT(*) FROM stock_transfers")) +
           " batch numbers=" + h.rows("SELECT group_concat(batch_no, '/') FROM purchase_order_items") +
           " units=" + h.rows("SELECT group_concat(serial || ':' || status || ':' || COALESCE(warehouse_id, 0), '/') "
                              "FROM serials");
  }

  std::int64_t phone = 0, syrup = 0, sup = 0;
};

TEST_F(StockMarks, TheRecordsNameEveryDoorOfAMark) {
  std::set<std::string> listed;
  for (const auto& door : serial_doors()) listed.insert(door.field);
  for (const auto& door : batch_doors()) listed.insert(door.field);
  for (const auto& door : lookup_doors()) listed.insert(door.field);
  for (const auto& [field, why] : kNotTried) EXPECT_TRUE(listed.insert(field).second) << field;
  const std::set<std::string> found = mark_fields();
  for (const auto& f : found) EXPECT_TRUE(listed.contains(f)) << f << ": a door of a mark the table does not try";
  for (const auto& f : listed) EXPECT_TRUE(found.contains(f)) << f << ": no such field in the records";
}

TEST_F(StockMarks, ABadSerialIsRefusedAtEveryDoorThatTakesOne) {
  const std::pair<std::string, std::string> bad[] = {
      {"no letter or digit", "--"},
      {"41 characters", std::string(41, 'S')},
      {"200 characters", std::string(200, 'S')},
      {"41 characters between blanks", "  " + std::string(41, 'S') + "  "},
      {"an escape sequence", "SN\x1b[2J1"},
      {"a C0 control", "S\x01N"},
      {"a C1 control", "SN\xc2\x9b"},
      {"a tab inside", "SN\t1"},
      {"a line feed inside", "SN\n1"},
      {"a carriage return inside", "SN\r1"},
      {"a next line (U+0085) inside", "SN\xc2\x85" "1"},
      {"a line break between blanks", "  SN\n1  "},
  };
  int n = 0;
  for (const auto& door : serial_doors()) {
    for (const auto& [what, serial] : bad) {
      SCOPED_TRACE(door.name + ": " + what);
      const auto before = written();
      const auto a = door.call(serial);
      EXPECT_EQ(a.message_key(), door.key) << a;
      EXPECT_EQ(written(), before);
    }
    // The same door takes a good serial of 40 characters.
    SCOPED_TRACE(door.name + ": a good serial");
    const std::string good = "SN" + std::to_string(++n) + std::string(37, '0');
    const auto a = door.call(" " + good + " ");
    EXPECT_TRUE(a.ok()) << a;
    if (door.name != "preview_branch_transfer") {
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial = '" + good + "'"), 1);
    }
  }
}

// A text holding a control character names no unit at any door that takes
// one out, though its letters and digits alone are the key of a unit in
// stock right there: the door refuses it, says the item has no unit of that
// serial (not that the unit is in the very warehouse it was to leave), and
// writes nothing; the same unit typed with blanks and in lower case, as the
// counter takes it, leaves.
TEST_F(StockMarks, ASerialWithAControlCharacterFindsNoUnitInStock) {
  int n = 0;
  for (const auto& door : lookup_doors()) {
    const std::string sn = "SN" + std::to_string(++n);
    ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", main_wh}, {"serials", {sn}}})).ok());
    // Each of these reads SN<n> by its search key, letters and digits only.
    for (const std::string& bad : {"SN\t" + sn.substr(2), "SN\n" + sn.substr(2), "SN\r" + sn.substr(2),
                                   "SN\xc2\x85" + sn.substr(2), "SN\x1b" + sn.substr(2)}) {
      SCOPED_TRACE(door.name + ": " + json(bad).dump());
      const auto before = written();
      const auto a = door.call(bad);
      EXPECT_EQ(a.message_key(), door.key) << a;
      EXPECT_EQ(a.body.value("detailKey", ""), "errors.serialUnknown") << a;
      EXPECT_EQ(a.body.value("detailValues", json()), (json{{"serial", bad}})) << a;
      EXPECT_EQ(written(), before);
    }
    SCOPED_TRACE(door.name + ": " + sn);
    EXPECT_TRUE(door.call(" sn" + sn.substr(2) + " ").ok());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial = '" + sn + "' AND status = 'in_stock' AND "
                     "warehouse_id = " + std::to_string(main_wh)),
              0);
  }
}

// A serial that is not in stock where a unit is to leave is refused saying
// where that unit is, at every door that takes units out by their serials and
// at a stock adjustment; a serial brought in while its unit is in stock says
// where too.
TEST_F(StockMarks, ASerialNotThereIsRefusedSayingWhereItIs) {
  const auto doors = lookup_doors();
  const std::int64_t back = scalar("SELECT id FROM warehouses WHERE name = 'Back'");
  const auto bring = [&](const std::string& sn, std::int64_t wh) {
    ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", wh}, {"serials", {sn}}})).ok()) << sn;
  };
  const auto take_out = [&](const std::string& sn) {
    return h.call("adjust_stock", adjust(phone, "remove", 1000, {{"warehouseId", main_wh}, {"serials", {sn}}}));
  };
  const auto where = [](const Answer& a) { return json{a.body.value("detailKey", ""), a.body.value("detailValues", json())}; };
  const json in_back = {"errors.serialInWarehouse", {{"serial", "BK1"}, {"warehouse", "Back"}}};

  // In the back room: every door, and the adjustment, names it, and writes nothing.
  bring("BK1", back);
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    const auto before = written();
    const auto a = door.call(" BK1 ");
    EXPECT_EQ(a.message_key(), door.key) << a;
    EXPECT_EQ(where(a), in_back) << a;
    EXPECT_EQ(written(), before);
  }
  EXPECT_EQ(where(take_out("BK1")), in_back);
  // Counted missing in the shop (which holds one other phone), it is not there to miss.
  bring("M1", main_wh);
  EXPECT_EQ(where(h.call("adjust_stock", adjust(phone, "count", 0, {{"warehouseId", main_wh}, {"serials", {"bk-1"}}}))),
            (json{"errors.serialInWarehouse", {{"serial", "bk-1"}, {"warehouse", "Back"}}}));
  // Found in the shop, it is already in stock in the back room (said as stored).
  const auto found = h.call("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", main_wh}, {"serials", {"bk1"}}}));
  EXPECT_EQ(found.message_key(), "errors.serialInStock");
  EXPECT_EQ(where(found), in_back);

  // Where a unit went that a door took out of the shop, and one never brought in.
  const std::map<std::string, json> went = {
      {"save_invoice", {"errors.serialSold", {{"serial", "GO1"}}}},
      {"transfer_stock", {"errors.serialInWarehouse", {{"serial", "GO2"}, {"warehouse", "Back"}}}},
      {"export_branch_transfer", {"errors.serialSentAway", {{"serial", "GO3"}}}},
      {"return_to_supplier", {"errors.serialReturned", {{"serial", "GO4"}}}},
      {"adjust_stock remove", {"errors.serialWrittenOff", {{"serial", "GO5"}}}},
      {"adjust_stock damage", {"errors.serialWrittenOff", {{"serial", "GO6"}}}},
      {"adjust_stock write_off", {"errors.serialWrittenOff", {{"serial", "GO7"}}}},
  };
  int n = 0;
  for (const auto& door : doors) {
    const std::string sn = "GO" + std::to_string(++n);
    SCOPED_TRACE(door.name + ": " + sn);
    bring(sn, main_wh);
    ASSERT_TRUE(door.call(sn).ok());
    const auto a = take_out(sn);
    EXPECT_EQ(a.message_key(), "errors.serialNotInStock");
    EXPECT_EQ(where(a), went.at(door.name));
  }
  bring("WO1", main_wh);
  ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "write_off", 1000, {{"warehouseId", main_wh}, {"serials", {"WO1"}}})).ok());
  EXPECT_EQ(where(take_out("WO1")), (json{"errors.serialWrittenOff", {{"serial", "WO1"}}}));
  EXPECT_EQ(where(take_out(" NEVER-1 ")), (json{"errors.serialUnknown", {{"serial", "NEVER-1"}}}));
}

// A phone a customer brought back damaged (returned without going back into
// stock) is said to have come back on its credit note, at every door that
// takes a unit out; one sent on to its supplier since went back to its
// supplier; sold and brought back damaged again, it names the newer note.
TEST_F(StockMarks, APhoneThatCameBackDamagedNamesItsCreditNote) {
  const auto doors = lookup_doors();
  const auto& sell = doors.front();
  ASSERT_EQ(sell.name, "save_invoice");
  const auto& to_supplier =
      *std::find_if(doors.begin(), doors.end(), [](const Door& d) { return d.name == "return_to_supplier"; });
  const auto bring = [&] {
    ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"warehouseId", main_wh}, {"serials", {"DM-1"}}})).ok());
  };
  // Sold at the counter and brought back damaged; the credit note's number.
  const auto sold_and_back_damaged = [&] {
    EXPECT_TRUE(sell.call("DM-1").ok());
    const std::int64_t item = scalar("SELECT invoice_item_id FROM serials WHERE serial = 'DM-1'");
    const auto back = h.call(
        "create_return",
        {{"input",
          {{"invoiceId", scalar("SELECT invoice_id FROM invoice_items WHERE id = " + std::to_string(item))},
           {"lines", {{{"invoiceItemId", item}, {"qtyMilli", 1000}, {"restock", false}, {"serials", {"DM-1"}}}}},
           {"refundMethod", "cash"},
           {"paymentTypeId", nullptr},
           {"reason", "screen cracked"}}}});
    EXPECT_TRUE(back.ok()) << back;
    return back.body.value("returnNo", "");
  };
  const auto where = [](const Answer& a) { return json{a.body.value("detailKey", ""), a.body.value("detailValues", json())}; };

  bring();
  const std::string first = sold_and_back_damaged();
  ASSERT_FALSE(first.empty());
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    const auto before = written();
    const auto a = door.call(" dm1 ");
    EXPECT_EQ(a.message_key(), door.key) << a;
    EXPECT_EQ(where(a), (json{"errors.serialCameBackDamaged", {{"serial", "dm1"}, {"creditNote", first}}})) << a;
    EXPECT_EQ(written(), before);
  }

  // Repaired, booked in again and sent to the supplier: its last move back.
  bring();
  ASSERT_TRUE(to_supplier.call("DM-1").ok());
  EXPECT_EQ(where(sell.call("DM-1")), (json{"errors.serialReturned", {{"serial", "DM-1"}}}));

  // Booked in again, sold and brought back damaged once more.
  bring();
  const std::string second = sold_and_back_damaged();
  ASSERT_NE(second, first);
  EXPECT_EQ(where(sell.call("DM-1")),
            (json{"errors.serialCameBackDamaged", {{"serial", "DM-1"}, {"creditNote", second}}}));
}

TEST_F(StockMarks, ABlankSerialInABranchFileIsRefused) {
  // Typed at the other doors a blank entry is dropped; a file must carry one
  // serial per unit.
  for (const char* door : {"preview_branch_transfer", "import_branch_transfer"}) {
    SCOPED_TRACE(door);
    EXPECT_EQ(h.call(door, {{"path", branch_file("PH", "", json::array({"   "}))}}).message_key(),
              "errors.transferFile");
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transfers"), 0);
}

TEST_F(StockMarks, ABadBatchNumberIsRefusedAtEveryDoorThatTakesOne) {
  const std::pair<std::string, std::string> bad[] = {
      {"41 characters", std::string(41, 'B')},
      {"an escape and 67 characters", "\x1b" + std::string(67, 'B')},
      {"an escape sequence", "B1\x1b[31m"},
      {"a bell", "B\x07"},
      {"a C1 control", "B\xc2\x85\xc2\x90"},
      {"a tab inside", "B\t1"},
      {"a line feed inside", "B\n1"},
      {"a carriage return inside", "B\r1"},
      {"a next line (U+0085) inside", "B\xc2\x85" "1"},
  };
  int n = 0;
  for (const auto& door : batch_doors()) {
    for (const auto& [what, batch_no] : bad) {
      SCOPED_TRACE(door.name + ": " + what);
      const auto before = written();
      const auto a = door.call(batch_no);
      EXPECT_EQ(a.message_key(), door.key) << a;
      EXPECT_EQ(written(), before);
    }
    // The same door takes a good number of 40 characters, trimmed.
    SCOPED_TRACE(door.name + ": a good number");
    const std::string good = "B" + std::to_string(++n) + std::string(38, '0');
    const auto a = door.call("  " + good + " ");
    EXPECT_TRUE(a.ok()) << a;
  }
  // Each door that stores a batch stored the trimmed number.
  for (const char* good : {"B2", "B3", "B5"})
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM batches WHERE batch_no = '" + std::string(good) + std::string(38, '0') +
                     "'"),
              1)
        << good;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM purchase_order_items WHERE batch_no = 'B1" + std::string(38, '0') + "'"), 1);
}

}  // namespace
}  // namespace qalix::test
