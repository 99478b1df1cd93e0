// A unit is with one customer at a time. A phone sold on one bill and taken
// into stock again by a door that books units in by their serials (a stock
// adjustment, a stock-in, a receiving, a branch file, a trade-in on a bill,
// on its correction or on an exchange's new bill: found from the command
// records) ends every claim of that first sale in the same write: its
// warranty is void, and the first bill can no longer give the phone back.
// Each door is tried over the phone's whole life: sold, brought in, sold
// again; then the first bill's return of it is refused by every door that
// takes return lines, the second buyer's warranty is claimed, and the first
// bill's "return everything", deletion or correction leaves the phone sold
// on the second bill, the level matching the serials.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "purchasing_fixture.h"
#include "record_fields.h"

namespace qalix::test {
namespace {

// The fields that carry serial numbers but bring no known unit into stock
// by them, and why.
const std::map<std::string, std::string> kNoUnitBackIn = {
    {"save_purchase_order /input/lines/*/serials", "an order keeps no serials: they come with the goods"},
    {"preview_invoice /draft/lines/*/serials", "a preview writes nothing"},
    {"create_return /input/lines/*/serials", "a return takes back a unit its own bill holds: tried in every life"},
    {"exchange /input/lines/*/serials", "a return takes back a unit its own bill holds: tried in every life"},
    {"exchange_value /lines/*/serials", "a return takes back a unit its own bill holds: tried in every life"},
    {"transfer_stock /input/lines/*/serials", "a unit moves between warehouses, in stock all along"},
    {"export_branch_transfer /input/lines/*/serials", "a unit leaves for a branch"},
    {"return_to_supplier /input/lines/*/serials", "a unit leaves for its supplier"},
};

class UnitBackIn : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("serials", true);
    set_module("exchanges", true);
    phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true});
    cover = add_product({.name = "Cover", .code = "CV"});
    h.exec("UPDATE products SET warranty_months = 12 WHERE id = " + std::to_string(product_of(phone)));
    h.exec("UPDATE product_variants SET retail_price_paisa = 40000 WHERE id = " + std::to_string(phone));
    h.exec("UPDATE product_variants SET retail_price_paisa = 1500 WHERE id = " + std::to_string(cover));
    // Phones are bought back at the counter, priced there.
    h.exec("INSERT INTO categories (uuid, name, allow_purchase, created_at, updated_at) VALUES "
           "('USED', 'Used phones', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    h.exec("UPDATE products SET category_id = (SELECT id FROM categories WHERE uuid = 'USED') WHERE id = " +
           std::to_string(product_of(phone)));
    h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
    sup = supplier("Acme");
    EXPECT_TRUE(h.call("adjust_stock", adjust(cover, "add", 20000)).ok());
  }

  // A door that books a known unit in by its serial.
  struct Door {
    std::string field;  // where it reads the serial, as the records name it
    std::string name;
    std::function<Answer(const std::string& serial)> call;
  };

  std::vector<Door> doors() {
    return {
        {"adjust_stock /input/serials", "adjust_stock",
         [this](const std::string& s) {
           return h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({s})}}));
         }},
        {"stock_in /input/lines/*/serials", "stock_in",
         [this](const std::string& s) {
           return stock_in(input(sup, json::array({line(phone, 1000, 100, {{"serials", json::array({s})}})})));
         }},
        {"receive_purchase_order /input/lines/*/serials", "receive_purchase_order",
         [this](const std::string& s) {
           const auto po = ok("save_purchase_order", {{"id", nullptr},
                                                      {"input", input(sup, json::array({line(phone, 1000, 100)}))},
                                                      {"ordered", true}});
           return receive_po(po["id"],
                             json::array({recv(po["items"][0]["id"], 1000, {{"serials", json::array({s})}})}));
         }},
        {"branch file /lines/*/serials", "import_branch_transfer",
         [this](const std::string& s) { return h.call("import_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}}); }},
        {"save_invoice /draft/lines/*/serials", "a trade-in",
         [this](const std::string& s) { return h.call("save_invoice", {{"draft", sale_draft(cover_and_trade_in(s))}}); }},
        {"edit_invoice /draft/lines/*/serials", "a trade-in added by a correction",
         [this](const std::string& s) {
           const auto id = sell(json::array({sale_line(cover, 1500)}));
           auto d = h.call("invoice_draft", {{"id", id}}).body;
           d["lines"] = cover_and_trade_in(s);
           d["payments"] = json::array();
           d["payInFull"] = true;
           return h.call("edit_invoice", {{"id", id}, {"draft", d}, {"reason", "took his old phone"}});
         }},
        {"exchange /input/draft/lines/*/serials", "a trade-in on an exchange's new bill",
         [this](const std::string& s) {
           const auto id = sell(json::array({sale_line(cover, 1500)}));
           const auto item = scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(id));
           return h.call("exchange", {{"input", {{"invoiceId", id},
                                                 {"lines", {{{"invoiceItemId", item}, {"qtyMilli", 1000},
                                                             {"restock", true}}}},
                                                 {"reason", "wrong colour"},
                                                 {"draft", sale_draft(cover_and_trade_in(s))},
                                                 {"settlement", "refunded"}}}});
         }},
    };
  }
  // A cover sold and a phone taken in trade for 10.
  json cover_and_trade_in(const std::string& serial) const {
    return json::array({sale_line(cover, 1500), sale_line(phone, 1000, json::array({serial}), "buyback", -1000)});
  }

  // A bill saved at the counter; its id.
  std::int64_t sell(json lines) {
    auto a = h.call("save_invoice", {{"draft", sale_draft(std::move(lines))}});
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  std::int64_t phone_line(std::int64_t invoice) {
    return scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(invoice) +
                  " AND variant_id = " + std::to_string(phone));
  }
  std::int64_t warranty_of(std::int64_t invoice) {
    return scalar("SELECT id FROM warranties WHERE invoice_item_id = " + std::to_string(phone_line(invoice)));
  }
  Answer set_status(std::int64_t warranty, const char* status) {
    return h.call("set_warranty_status", {{"id", warranty}, {"status", status}, {"note", "screen dark"}});
  }

  // The doors that take return lines (found from the records, as the
  // returns' serial table finds them), each sending `lines` back from `invoice`.
  std::map<std::string, std::function<Answer(std::int64_t, json)>> return_doors() {
    return {
        {"create_return /input/lines",
         [this](std::int64_t invoice, json lines) {
           return h.call("create_return", {{"input", {{"invoiceId", invoice}, {"lines", std::move(lines)},
                                                      {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                                      {"reason", "brought back"}}}});
         }},
        {"exchange /input/lines",
         [this](std::int64_t invoice, json lines) {
           return h.call("exchange", {{"input", {{"invoiceId", invoice}, {"lines", std::move(lines)},
                                                 {"reason", "brought back"},
                                                 {"draft", sale_draft(json::array({sale_line(cover, 1500)}))},
                                                 {"settlement", "refunded"}}}});
         }},
        {"exchange_value /lines",
         [this](std::int64_t invoice, json lines) {
           return h.call("exchange_value", {{"invoiceId", invoice}, {"lines", std::move(lines)}});
         }},
    };
  }

  // Where the phone is ("sold on 7"), its level, and every warranty of it
  // that is open, by the bill it was sold on, as the look-up answers.
  std::string phone_state(const std::string& serial) {
    const auto found = h.call("warranty_lookup", {{"q", serial}});
    EXPECT_TRUE(found.ok()) << found;
    std::string open;
    for (const auto& w : found.body)
      if (w["status"] != "void") open += " open on " + std::to_string(w["invoiceId"].get<std::int64_t>());
    const auto looked = h.call("serial_lookup", {{"q", serial}});
    EXPECT_TRUE(looked.ok()) << looked;
    std::string where = looked.body.empty() ? "none" : looked.body[0]["status"].get<std::string>();
    if (!looked.body.empty() && !looked.body[0]["invoiceId"].is_null())
      where += " on " + std::to_string(looked.body[0]["invoiceId"].get<std::int64_t>());
    // The level holds every phone in stock, and only those.
    const auto in_stock = scalar("SELECT COUNT(*) * 1000 FROM serials WHERE status = 'in_stock' AND variant_id = " +
                                 std::to_string(phone));
    const auto level = level_of_phones();
    return where + (level == in_stock ? "" : ", level " + std::to_string(level) + " for " +
                                                 std::to_string(in_stock)) + open;
  }
  std::int64_t level_of_phones() {
    return scalar("SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels WHERE variant_id = " + std::to_string(phone));
  }
  std::string sold_on(std::int64_t invoice) { return "sold on " + std::to_string(invoice); }

  std::int64_t phone = 0, cover = 0, sup = 0;
};

TEST_F(UnitBackIn, TheRecordsNameEveryDoorThatBooksAUnitIn) {
  std::set<std::string> listed;
  for (const auto& door : doors()) EXPECT_TRUE(listed.insert(door.field).second) << door.field;
  for (const auto& [field, why] : kNoUnitBackIn) EXPECT_TRUE(listed.insert(field).second) << field;
  const auto found =
      record_fields([](const std::string& key, const std::string&) { return key == "serials"; });
  for (const auto& f : found) EXPECT_TRUE(listed.contains(f)) << f << ": a door of a serial this table does not try";
  for (const auto& f : listed) EXPECT_TRUE(found.contains(f)) << f << ": no such field in the records";

  std::set<std::string> tried;
  for (const auto& [field, call] : return_doors()) tried.insert(field);
  EXPECT_EQ(tried, record_fields([](const std::string& key, const std::string& type) {
              return key == "lines" && type == "ReturnLine[]";
            }));
}

// Every door, over the phone's whole life, with each way the first bill can
// end: all of it that is left coming back, its deletion, its correction.
TEST_F(UnitBackIn, APhoneBroughtInAgainEndsItsFirstSale) {
  enum class End { return_everything, deletion, correction };
  const std::pair<End, const char*> ends[] = {
      {End::return_everything, "the first bill's return of everything"},
      {End::deletion, "the first bill deleted"},
      {End::correction, "the first bill corrected"},
  };
  int n = 0;
  for (const auto& door : doors()) {
    for (const auto& [end, end_name] : ends) {
      SCOPED_TRACE(door.name + ", " + end_name);
      const std::string imei = "35-2099-" + std::to_string(++n);
      ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({imei})}})).ok());
      const auto first = sell(json::array({sale_line(phone, 40000, json::array({imei})), sale_line(cover, 1500)}));
      const auto first_warranty = warranty_of(first);
      ASSERT_EQ(phone_state(imei), sold_on(first) + " open on " + std::to_string(first));

      // Bought back from the customer: in stock, the first sale's warranty
      // void, and no bill holds it.
      const auto in = door.call(" " + imei + " ");
      ASSERT_TRUE(in.ok()) << in;
      EXPECT_EQ(phone_state(imei), "in_stock");
      EXPECT_EQ(set_status(first_warranty, "active").message_key(), "errors.warrantyUnitBack");

      const auto second = sell(json::array({sale_line(phone, 40000, json::array({imei}))}));
      EXPECT_EQ(phone_state(imei), sold_on(second) + " open on " + std::to_string(second));

      // The first bill's view says the phone is off it (so its screens offer
      // neither its return nor a correction); the second bill's holds it.
      const auto first_view = h.call("get_invoice", {{"id", first}});
      ASSERT_TRUE(first_view.ok()) << first_view;
      EXPECT_EQ(first_view.body["items"][0]["serials"], json::array({imei}));
      EXPECT_EQ(first_view.body["items"][0]["offBillSerials"], json::array({imei}));
      EXPECT_EQ(first_view.body["items"][1]["offBillSerials"], json::array());
      EXPECT_EQ(h.call("get_invoice", {{"id", second}}).body["items"][0]["offBillSerials"], json::array());

      // The first bill's return of it is refused alike by every door, naming
      // it, and writes nothing.
      for (const auto& [field, call] : return_doors()) {
        SCOPED_TRACE(field);
        const auto before = h.all_rows();
        const auto a = call(first, json::array({{{"invoiceItemId", phone_line(first)}, {"qtyMilli", 1000},
                                                 {"restock", true}, {"serials", json::array({imei})}}}));
        EXPECT_EQ(a.message_key(), "errors.returnSerial") << a;
        EXPECT_EQ(a.body.value("detailKey", ""), "errors.serialOffBill") << a;
        EXPECT_EQ(a.body.value("detailValues", json()), (json{{"serial", imei}, {"item", "Phone"}})) << a;
        EXPECT_TRUE(h.all_rows() == before) << "a refused return wrote";
      }

      // The new buyer's warranty is the one that can be claimed.
      const auto second_warranty = warranty_of(second);
      const auto claimed = set_status(second_warranty, "claimed");
      EXPECT_TRUE(claimed.ok()) << claimed;
      EXPECT_EQ(set_status(first_warranty, "claimed").message_key(), "errors.warrantyUnitBack");

      switch (end) {
        case End::return_everything: {
          // All that is left of the first bill is its cover.
          const auto back = return_doors().at("create_return /input/lines")(first, json::array());
          ASSERT_TRUE(back.ok()) << back;
          ASSERT_EQ(back.body["items"].size(), 1u) << back;
          EXPECT_EQ(back.body["items"][0]["description"], "Cover");
          EXPECT_EQ(back.body["totalPaisa"], 1500);
          // Nothing of it is left now.
          EXPECT_EQ(return_doors().at("create_return /input/lines")(first, json::array()).message_key(),
                    "errors.nothingToReturn");
          break;
        }
        case End::deletion: {
          const auto gone = h.call("delete_invoice", {{"id", first}, {"reason", "entered twice"}});
          ASSERT_TRUE(gone.ok()) << gone;
          break;
        }
        case End::correction: {
          // Rewriting the first bill would sell the phone again: refused,
          // naming it, nothing written.
          const auto draft = h.call("invoice_draft", {{"id", first}});
          ASSERT_TRUE(draft.ok()) << draft;
          const auto before = h.all_rows();
          const auto a = h.call("edit_invoice", {{"id", first}, {"draft", draft.body}, {"reason", "wrong price"}});
          EXPECT_EQ(a.message_key(), "errors.invoiceUnitBack") << a;
          EXPECT_EQ(a.body.value("detailKey", ""), "errors.serialOffBill") << a;
          EXPECT_EQ(a.body.value("detailValues", json()), (json{{"serial", imei}, {"item", "Phone"}})) << a;
          EXPECT_TRUE(h.all_rows() == before) << "a refused correction wrote";
          break;
        }
      }
      EXPECT_EQ(phone_state(imei), sold_on(second) + " open on " + std::to_string(second));
      EXPECT_EQ(level_of_phones(), 0);
      expect_levels_match_log();

      // And the phone still comes back from the second buyer, once.
      const auto back = return_doors().at("create_return /input/lines")(
          second, json::array({{{"invoiceItemId", phone_line(second)}, {"qtyMilli", 1000}, {"restock", true},
                                {"serials", json::array({imei})}}}));
      ASSERT_TRUE(back.ok()) << back;
      EXPECT_EQ(phone_state(imei), "in_stock");
      EXPECT_EQ(level_of_phones(), 1000);
      ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "remove", 1000, {{"serials", json::array({imei})}})).ok());
    }
  }
}

// Before the phone sells again, only the rule on the bill itself stands
// between a correction of the first bill and the phone leaving stock for a
// second time: the stock has it, so the sale's own check lets it through.
// Refused whichever door brought the phone in, naming it, nothing written;
// the phone stays in stock.
TEST_F(UnitBackIn, TheFirstBillIsNotCorrectedWhileItsPhoneIsBackInStock) {
  int n = 0;
  for (const auto& door : doors()) {
    SCOPED_TRACE(door.name);
    const std::string imei = "35-3011-" + std::to_string(++n);
    ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({imei})}})).ok());
    const auto first = sell(json::array({sale_line(phone, 40000, json::array({imei})), sale_line(cover, 1500)}));
    const auto in = door.call(imei);
    ASSERT_TRUE(in.ok()) << in;
    ASSERT_EQ(phone_state(imei), "in_stock");

    const auto draft = h.call("invoice_draft", {{"id", first}});
    ASSERT_TRUE(draft.ok()) << draft;
    // As the bill stands, and with only the cover's price changed.
    json cheaper = draft.body;
    for (auto& l : cheaper["lines"])
      if (l["variantId"] == cover) l["unitPricePaisa"] = 1200;
    ASSERT_NE(cheaper, draft.body);
    for (const auto& [what, sent] : {std::pair{"as it stands", draft.body}, std::pair{"the cover cheaper", cheaper}}) {
      SCOPED_TRACE(what);
      const auto before = h.all_rows();
      const auto a = h.call("edit_invoice", {{"id", first}, {"draft", sent}, {"reason", "wrong price"}});
      EXPECT_EQ(a.message_key(), "errors.invoiceUnitBack") << a;
      EXPECT_EQ(a.body.value("detailKey", ""), "errors.serialOffBill") << a;
      EXPECT_EQ(a.body.value("detailValues", json()), (json{{"serial", imei}, {"item", "Phone"}})) << a;
      EXPECT_TRUE(h.all_rows() == before) << "a refused correction wrote";
    }
    EXPECT_EQ(phone_state(imei), "in_stock");
    EXPECT_EQ(level_of_phones(), 1000);
    expect_levels_match_log();
    ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "remove", 1000, {{"serials", json::array({imei})}})).ok());
  }
}

// A file an older version wrote when it brought a sold phone in without
// ending its first sale: the first warranty still open beside the new
// buyer's, or, before the phone sold again, the phone still naming its
// first bill's line. The sale the phone is on now is the one whose warranty
// can be claimed, and the first bill gives the phone back no more.
TEST_F(UnitBackIn, AnOlderFileWithTwoOpenWarrantiesClaimsTheOneOfTheSaleThePhoneIsOn) {
  const std::string imei = "OLD-1";
  ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({imei})}})).ok());
  const auto first = sell(json::array({sale_line(phone, 40000, json::array({imei}))}));
  ASSERT_TRUE(h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({imei})}})).ok());
  // As the older version left it: the serial still names the first line, its warranty open.
  const auto first_warranty = warranty_of(first);
  h.exec("UPDATE serials SET invoice_item_id = " + std::to_string(phone_line(first)) + " WHERE serial = 'OLD-1'");
  h.exec("UPDATE warranties SET status = 'active' WHERE id = " + std::to_string(first_warranty));

  const auto refuse_return = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto before = h.all_rows();
    for (const auto& [field, call] : return_doors()) {
      const auto a = call(first, json::array({{{"invoiceItemId", phone_line(first)}, {"qtyMilli", 1000},
                                               {"restock", true}, {"serials", json::array({imei})}}}));
      EXPECT_EQ(a.body.value("detailKey", ""), "errors.serialOffBill") << field << ": " << a;
    }
    EXPECT_TRUE(h.all_rows() == before);
  };
  refuse_return("in stock");
  EXPECT_EQ(set_status(first_warranty, "claimed").message_key(), "errors.warrantyUnitBack");

  const auto second = sell(json::array({sale_line(phone, 40000, json::array({imei}))}));
  h.exec("UPDATE warranties SET status = 'active' WHERE id = " + std::to_string(first_warranty));
  refuse_return("sold again");
  const auto claimed = set_status(warranty_of(second), "claimed");
  EXPECT_TRUE(claimed.ok()) << claimed;
  EXPECT_EQ(set_status(first_warranty, "claimed").message_key(), "errors.warrantyUnitBack");

  // Deleting the first bill leaves the phone with the second buyer.
  ASSERT_TRUE(h.call("delete_invoice", {{"id", first}, {"reason", "entered twice"}}).ok());
  EXPECT_EQ(phone_state(imei), sold_on(second) + " open on " + std::to_string(second));
  expect_levels_match_log();
}

}  // namespace
}  // namespace qalix::test
