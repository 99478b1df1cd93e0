// A line sold by serial comes back by the serials the person at the counter
// names: exactly those units go back (stock, serial status, lot, warranty),
// the others stay sold with their warranties. A part of such a line that
// names none is refused, never guessed; the whole rest of a line may name
// none. Every door that takes return lines is found from the records and
// sent every request of one table, and all answer each alike. A unit that
// comes back leaves no open warranty behind.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "record_fields.h"
#include "undo_fixture.h"

namespace qalix::test {
namespace {

constexpr std::int64_t kPhone = 3, kCharger = 4, kService = 2, kPlan = 5, kTradeIn = 6, kGuard = 8;
constexpr std::int64_t kPrice = 50000;

class ReturnSerials : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    modules({"serials", "exchanges", "services", "wash_packages"});
    product(kPhone, "stock", "pcs", kPrice, 30000, ", is_serialized, warranty_months", ", 1, 12");
    product(kCharger, "stock", "pcs", 2000, 1000, ", is_serialized", ", 1");
    product(kService, "service", "", 1000);
    // A membership of Rs 2,000, a used phone the shop buys in, a screen guard
    // with a warranty but no serial, and a free tyre check.
    product(kPlan, "membership", "", 200000, 0, ", membership_kind, membership_washes, membership_days",
            ", 'count', 10, 365");
    h.exec("INSERT INTO categories (id, uuid, name, allow_purchase, created_at, updated_at) VALUES "
           "(7, 'K7', 'Used', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    product(kTradeIn, "stock", "pcs", 20000, 15000, ", category_id", ", 7");
    product(kGuard, "stock", "pcs", 3000, 1000, ", warranty_months", ", 6");
    h.exec("INSERT INTO free_services (id, uuid, name, created_at, updated_at) VALUES "
           "(1, 'F1', 'Tyre check', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    customer(7);
  }

  // Sale number n: phones "N<n>-908" then "N<n>-005" on one line (908's
  // lot is the older), a charger "N<n>-777" on a second line, and a phone
  // "N<n>-999" left in stock, never sold; with `other`, a third line of that
  // kind (a membership, a free service, a buy-back). The phones' line is
  // `discount` below the price of two.
  struct Sale {
    std::int64_t invoice = 0, phones = 0, charger = 0, other = 0;
    std::string tag;
    std::string serial(const std::string& token) const { return tag + "-" + token; }
  };
  Sale sell(int n, std::optional<Kind> other = std::nullopt, std::int64_t discount = 0) {
    Sale s;
    s.tag = "N" + std::to_string(n);
    stock_in(kPhone, 3000, {s.serial("908"), s.serial("005"), s.serial("999")});
    stock_in(kCharger, 1000, {s.serial("777")});
    auto d = draft_of({product_line(kPhone, 2000), product_line(kCharger, 1000)});
    d.lines[0].serials = {s.serial("908"), s.serial("005")};
    d.lines[0].lineDiscountPaisa = sent_as_is(discount);
    d.lines[1].serials = {s.serial("777")};
    if (other) {
      Line l = product_line(*other == Kind::membership ? kPlan : kTradeIn, *other == Kind::buyback ? -1000 : 1000);
      l.kind = *other;
      if (*other == Kind::free_service) {
        l.variantId = std::nullopt;
        l.freeServiceId = 1;
      }
      d.lines.push_back(l);
    }
    d.customerId = 7;
    s.invoice = saved(d);
    const auto items = item_ids(s.invoice);
    s.phones = items.at(0);
    s.charger = items.at(1);
    if (other) s.other = items.at(2);
    return s;
  }

  // Where each unit of the sale stands, "908 in_stock void 1000": its
  // serial's status, its warranty's and what of its sold lot came back
  // ("-": none), one unit after the other.
  std::string units(const Sale& s) {
    std::string out;
    for (const char* token : {"908", "005", "777", "999"}) {
      std::string row = h.rows(
          "SELECT x.status || ' ' || COALESCE((SELECT w.status FROM warranties w WHERE w.serial_id = x.id), '-') || "
          "' ' || COALESCE((SELECT l.returned_milli FROM invoice_item_lots l WHERE l.serial_id = x.id), '-') "
          "FROM serials x WHERE x.serial = '" + s.serial(token) + "'");
      if (row.ends_with("|\n")) row.resize(row.size() - 2);
      out += (out.empty() ? "" : ", ") + std::string(token) + " " + row;
    }
    return out;
  }
  std::int64_t phones_in_stock() { return scalar("SELECT qty_milli FROM stock_levels WHERE variant_id = 3"); }

  // The doors that take return lines, each sending `lines` back from `invoice`.
  struct Door {
    std::string field;  // where its lines are, as the records name them
    std::string name;
    bool writes;
    std::function<Answer(std::int64_t invoice, json lines)> call;
  };
  std::vector<Door> doors() {
    return {
        {"create_return /input/lines", "create_return", true,
         [this](std::int64_t invoice, json lines) { return give_back(return_input(invoice, std::move(lines))); }},
        {"exchange /input/lines", "exchange", true,
         [this](std::int64_t invoice, json lines) {
           auto d = draft_of({product_line(kService, 1000)});
           d.lines[0].kind = Kind::service;
           d.customerId = 7;
           return h.call("exchange", {{"input", {{"invoiceId", invoice}, {"lines", std::move(lines)},
                                                 {"reason", "brought back"}, {"draft", draft_json(d)},
                                                 {"settlement", "store_credit"}}}});
         }},
        {"exchange_value /lines", "exchange_value", false,
         [this](std::int64_t invoice, json lines) {
           return h.call("exchange_value", {{"invoiceId", invoice}, {"lines", std::move(lines)}});
         }},
    };
  }
};

TEST_F(ReturnSerials, EveryDoorThatTakesReturnLinesIsTried) {
  const auto found = record_fields([](const std::string& key, const std::string& type) {
    return key == "lines" && type == "ReturnLine[]";
  });
  std::set<std::string> tried;
  for (const auto& d : doors()) tried.insert(d.field);
  EXPECT_EQ(found, tried);
}

// One table of requests, each sent to every door that takes return lines, on
// a sale of its own: the doors answer alike (the same refusal with the same
// detail, nothing written), and what a writing door takes back is what is
// named, at the figure exchange_value gives for it. Tokens stand for the
// sale's serials ("908" is N<n>-908); a text holding "{n}" is sent as typed,
// with the sale's number in it. `earlier` is returned first, by its own
// serial; `brought_in` is taken into stock again by a stock adjustment (the
// shop buys it back); `deleted` deletes the phones' item after the sale.
TEST_F(ReturnSerials, WhatComesBackIsWhatIsNamed) {
  // One line of the request, each for the phones' invoice line.
  struct Ask {
    std::int64_t qty;
    std::vector<std::string> named;
    bool restock;
  };
  struct Case {
    const char* what;
    std::vector<Ask> lines;
    const char* earlier;  // a token returned before, or ""
    bool deleted;
    const char* key;  // "" = taken
    const char* detail;
    std::vector<std::string> back;  // the tokens this return takes back
    const char* units;              // afterwards
    // The line the request names instead of the phones': the sale's line of that kind.
    std::optional<Kind> other = std::nullopt;
    const char* brought_in = "";  // a token bought back after the sale, or ""
    // The phones' line this much below two at the price: each phone is half
    // a paisa off the price, so the first to come back refunds a paisa more
    // than the second.
    std::int64_t discount = 0;
    std::optional<std::int64_t> refund = std::nullopt;  // what comes back refunds; none: the units at the price
  };
  const char* kUntouched = "777 sold - 0, 999 in_stock - -";
  const auto after = [&](const char* phones) { return std::string(phones) + ", " + kUntouched; };
  const std::string older_back = after("908 in_stock void 1000, 005 sold active 0");
  const std::string newer_back = after("908 sold active 0, 005 in_stock void 1000");
  const std::string both_back = after("908 in_stock void 1000, 005 in_stock void 1000");
  const std::string older_damaged = after("908 returned void 1000, 005 sold active 0");
  const std::string newer_back_older_bought = after("908 in_stock void 0, 005 in_stock void 1000");
  const Case cases[] = {
      {"the older named", {{1000, {"908"}, true}}, "", false, "", "", {"908"}, older_back.c_str()},
      {"the newer named", {{1000, {"005"}, true}}, "", false, "", "", {"005"}, newer_back.c_str()},
      {"both named, the newer first", {{2000, {"005", "908"}, true}}, "", false, "", "", {"908", "005"},
       both_back.c_str()},
      {"none named for the whole line", {{2000, {}, true}}, "", false, "", "", {"908", "005"}, both_back.c_str()},
      {"none named for the rest of the line", {{1000, {}, true}}, "908", false, "", "", {"005"}, both_back.c_str()},
      {"the older named, damaged", {{1000, {"908"}, false}}, "", false, "", "", {"908"}, older_damaged.c_str()},
      {"named as typed: by its letters and digits", {{1000, {" n{n} 908 "}, true}}, "", false, "", "", {"908"},
       older_back.c_str()},
      {"the item deleted since, not restocked", {{1000, {"908"}, false}}, "", true, "", "", {"908"},
       older_damaged.c_str()},
      {"none named for part of the line", {{1000, {}, true}}, "", false, "errors.returnWhichSerials",
       "errors.returnWhichSerialsOf", {}, ""},
      {"a serial of another line", {{1000, {"777"}, true}}, "", false, "errors.returnSerial",
       "errors.returnSerialNotSold", {}, ""},
      {"one already returned", {{1000, {"908"}, true}}, "908", false, "errors.returnSerial",
       "errors.returnSerialBack", {}, ""},
      {"one already returned, named with the other", {{2000, {"908", "005"}, true}}, "908", false,
       "errors.returnSerial", "errors.returnSerialBack", {}, ""},
      {"one never sold", {{1000, {"999"}, true}}, "", false, "errors.returnSerial", "errors.returnSerialNotSold", {},
       ""},
      {"one named twice", {{2000, {"908", "N{n}908"}, true}}, "", false, "errors.returnSerial",
       "errors.returnSerialTwice", {}, ""},
      {"a control character inside", {{1000, {"N{n}-\t908"}, true}}, "", false, "errors.returnSerial",
       "errors.returnSerialNotSold", {}, ""},
      {"fewer named than come back", {{2000, {"908"}, true}}, "", false, "errors.returnSerialsCount",
       "errors.returnSerialsCountOf", {}, ""},
      {"more named than come back", {{1000, {"908", "005"}, true}}, "", false, "errors.returnSerialsCount",
       "errors.returnSerialsCountOf", {}, ""},
      {"the same phone on two lines", {{1000, {"908"}, true}, {1000, {"908"}, true}}, "", false,
       "errors.returnQuantity", "", {}, ""},
      {"the line twice, each phone once", {{1000, {"908"}, true}, {1000, {"005"}, true}}, "", false,
       "errors.returnQuantity", "", {}, ""},
      {"half a phone", {{500, {}, true}}, "", false, "errors.wholeUnits", "", {}, ""},
      {"half a phone, named", {{500, {"908"}, true}}, "", false, "errors.wholeUnits", "", {}, ""},
      {"nothing", {{0, {}, true}}, "", false, "errors.returnQuantity", "", {}, ""},
      {"more than was sold", {{3000, {}, true}}, "", false, "errors.returnQuantity", "", {}, ""},
      {"more than is left", {{2000, {}, true}}, "908", false, "errors.returnQuantity", "", {}, ""},
      {"into the item deleted since", {{1000, {"908"}, true}}, "", true, "errors.returnRestockDeleted",
       "errors.returnRestockDeletedOf", {}, ""},
      {"the whole line into the item deleted since", {{2000, {}, true}}, "", true, "errors.returnRestockDeleted",
       "errors.returnRestockDeletedOf", {}, ""},
      // Lines that never come back: a membership sold (Rs 2,000 refunded
      // while it stays active), a free service, a phone bought in.
      {"a membership sold", {{1000, {}, true}}, "", false, "errors.returnQuantity", "", {}, "", Kind::membership},
      {"a free service", {{1000, {}, false}}, "", false, "errors.returnQuantity", "", {}, "", Kind::free_service},
      {"a buy-back", {{1000, {}, true}}, "", false, "errors.returnQuantity", "", {}, "", Kind::buyback},
      // A phone the shop bought back since the sale is no longer the bill's:
      // asked for by the line's quantity, it is named as when it is named.
      {.what = "none named for the whole line, one bought back since", .lines = {{2000, {}, true}}, .earlier = "",
       .deleted = false, .key = "errors.returnSerial", .detail = "errors.serialOffBill", .back = {}, .units = "",
       .brought_in = "908"},
      {.what = "the one bought back since, named", .lines = {{1000, {"908"}, true}}, .earlier = "", .deleted = false,
       .key = "errors.returnSerial", .detail = "errors.serialOffBill", .back = {}, .units = "", .brought_in = "908"},
      {.what = "none named for what the line holds, one bought back since", .lines = {{1000, {}, true}},
       .earlier = "", .deleted = false, .key = "", .detail = "", .back = {"005"},
       .units = newer_back_older_bought.c_str(), .brought_in = "908"},
      {.what = "more than was sold, one bought back since", .lines = {{3000, {}, true}}, .earlier = "",
       .deleted = false, .key = "errors.returnQuantity", .detail = "", .back = {}, .units = "", .brought_in = "908"},
      // Two phones for Rs 999.99 on one line: each refunds its share of what
      // the line gave back before it, so a phone priced as if it came back
      // first refunds a paisa too many.
      {.what = "the older named, at an odd price", .lines = {{1000, {"908"}, true}}, .earlier = "", .deleted = false,
       .key = "", .detail = "", .back = {"908"}, .units = older_back.c_str(), .discount = 1, .refund = 50000},
      {.what = "both named, the newer first, at an odd price", .lines = {{2000, {"005", "908"}, true}}, .earlier = "",
       .deleted = false, .key = "", .detail = "", .back = {"908", "005"}, .units = both_back.c_str(), .discount = 1,
       .refund = 99999},
      {.what = "the newer named after the older, at an odd price", .lines = {{1000, {"005"}, true}}, .earlier = "908",
       .deleted = false, .key = "", .detail = "", .back = {"005"}, .units = both_back.c_str(), .discount = 1,
       .refund = 49999},
      {.what = "none named for the rest, at an odd price", .lines = {{1000, {}, true}}, .earlier = "908",
       .deleted = false, .key = "", .detail = "", .back = {"005"}, .units = both_back.c_str(), .discount = 1,
       .refund = 49999},
  };
  int n = 0;
  for (const auto& c : cases) {
    // What each door answered: the refusal with its detail, or the figure taken.
    std::map<std::string, json> said;
    std::int64_t qty = 0;
    for (const auto& ask : c.lines) qty += ask.qty;
    const std::int64_t refund = c.refund.value_or(kPrice * qty / 1000);
    for (const auto& door : doors()) {
      SCOPED_TRACE(door.name + ": " + c.what);
      const Sale s = sell(++n, c.other, c.discount);
      const auto text_of = [&](std::string token) {
        const auto at = token.find("{n}");
        if (at == std::string::npos) return s.serial(token);
        return token.replace(at, 3, std::to_string(n));
      };
      if (*c.earlier) {
        const json first = {{"invoiceItemId", s.phones}, {"qtyMilli", 1000}, {"restock", true},
                            {"serials", {s.serial(c.earlier)}}};
        ASSERT_TRUE(give_back(return_input(s.invoice, json::array({first}))).ok());
      }
      if (*c.brought_in) stock_in(kPhone, 1000, {s.serial(c.brought_in)});
      if (c.deleted) {
        ASSERT_TRUE(h.call("delete_product", {{"id", kPhone}, {"reason", "no longer sold"}}).ok());
      }
      json lines = json::array();
      for (const auto& ask : c.lines) {
        json line = {{"invoiceItemId", c.other ? s.other : s.phones}, {"qtyMilli", ask.qty},
                     {"restock", ask.restock}};
        if (!ask.named.empty()) {
          line["serials"] = json::array();
          for (const auto& token : ask.named) line["serials"].push_back(text_of(token));
        }
        lines.push_back(std::move(line));
      }
      const auto level = phones_in_stock();
      const auto before = h.all_rows();
      const auto a = door.call(s.invoice, lines);
      const std::string units_after = units(s);
      const bool unchanged = h.all_rows() == before;
      if (c.deleted) {
        h.exec("UPDATE products SET deleted_at = NULL, deleted_by = NULL, delete_reason = NULL WHERE id = " +
               std::to_string(kPhone));
      }
      if (*c.key) {
        if (!a.rejected()) {
          ADD_FAILURE() << "taken: " << a;
          said[door.name] = "taken";
          continue;
        }
        EXPECT_EQ(a.message_key(), c.key) << a;
        EXPECT_EQ(a.body.value("detailKey", ""), c.detail) << a;
        EXPECT_TRUE(unchanged) << "a refused request wrote";
        // Each door has a sale of its own: its serials are compared without the sale's tag.
        std::string values = a.body.value("detailValues", json()).dump();
        for (auto at = values.find(s.tag); at != std::string::npos; at = values.find(s.tag, at + 1))
          values.replace(at, s.tag.size(), "N");
        said[door.name] = {a.message_key(), a.body.value("detailKey", ""), json::parse(values)};
        continue;
      }
      ASSERT_TRUE(a.ok()) << a;
      if (!door.writes) {
        EXPECT_TRUE(unchanged) << "exchange_value wrote";
        EXPECT_EQ(a.body, refund);
        said[door.name] = a.body;
        continue;
      }
      EXPECT_EQ(units_after, c.units);
      EXPECT_EQ(phones_in_stock(), level + (c.lines[0].restock ? qty : 0));
      // Each phone refunds its share of what the line gave back before it.
      const json& note = door.name == "exchange" ? a.body["creditNote"] : a.body;
      EXPECT_EQ(note["totalPaisa"], refund);
      ASSERT_EQ(note["items"].size(), 1u);
      EXPECT_EQ(note["items"][0]["qtyMilli"], qty);
      EXPECT_EQ(note["items"][0]["refundPaisa"], refund);
      // The credit note names the units that came back, as stored.
      std::vector<std::string> back;
      for (const auto& token : c.back) back.push_back(s.serial(token));
      EXPECT_EQ(note["items"][0]["serials"], json(back));
      said[door.name] = note["totalPaisa"];
      expect_books_consistent(c.what);
    }
    SCOPED_TRACE(c.what);
    ASSERT_EQ(said.size(), 3u);
    for (const auto& [door, answer] : said) EXPECT_EQ(answer, said.begin()->second) << door;
    // A refusal names the unit or the item it is about, as the bill shows it.
    const json& values = said.begin()->second.is_array() ? said.begin()->second[2] : json();
    if (std::string(c.detail) == "errors.returnSerialBack" || std::string(c.detail) == "errors.serialOffBill") {
      EXPECT_EQ(values, (json{{"serial", "N-908"}, {"item", "Item 3"}}));
    }
    if (std::string(c.detail) == "errors.returnRestockDeletedOf") {
      EXPECT_EQ(values, (json{{"item", "Item 3"}}));
    }
  }
}

// A unit that comes back takes its warranty with it, whatever state the
// warranty was in: the warranty is void, cannot be opened again, and when the
// phone sells again it has one open warranty, the new sale's. A warranty
// voided by hand while the unit is still with the customer can be reopened.
TEST_F(ReturnSerials, AUnitBackLeavesNoOpenWarrantyBehind) {
  const auto warranty_of = [&](const Sale& s, const char* token) {
    return scalar("SELECT w.id FROM warranties w JOIN serials x ON x.id = w.serial_id WHERE x.serial = '" +
                  s.serial(token) + "' AND w.invoice_item_id = " + std::to_string(s.phones));
  };
  const auto set_status = [&](std::int64_t id, const char* status) {
    return h.call("set_warranty_status", {{"id", id}, {"status", status}, {"note", "screen cracked"}});
  };
  int n = 0;
  {
    const Sale s = sell(++n);
    const auto id = warranty_of(s, "908");
    ASSERT_TRUE(set_status(id, "void").ok());
    auto reopened = set_status(id, "active");
    ASSERT_TRUE(reopened.ok()) << reopened;
  }

  struct Way {
    std::string name;
    std::function<Answer(const Sale&)> take_back;
  };
  std::vector<Way> ways;
  for (const auto& door : doors())
    if (door.writes)
      ways.push_back({door.name, [call = door.call](const Sale& s) {
                        return call(s.invoice, json::array({{{"invoiceItemId", s.phones}, {"qtyMilli", 1000},
                                                             {"restock", true}, {"serials", {s.serial("908")}}}}));
                      }});
  ways.push_back({"delete_invoice", [&](const Sale& s) {
                    return h.call("delete_invoice", {{"id", s.invoice}, {"reason", "entered twice"}});
                  }});
  ASSERT_EQ(ways.size(), 3u);
  for (const auto& way : ways) {
    for (const char* state : {"active", "claimed", "void"}) {
      SCOPED_TRACE(way.name + ", the warranty " + state);
      const Sale s = sell(++n);
      const auto id = warranty_of(s, "908");
      if (std::string(state) != "active") {
        ASSERT_TRUE(set_status(id, state).ok());
      }
      auto back = way.take_back(s);
      ASSERT_TRUE(back.ok()) << back;
      EXPECT_EQ(h.rows("SELECT status FROM warranties WHERE id = " + std::to_string(id)), "void|\n");
      for (const char* open : {"active", "claimed"})
        EXPECT_EQ(set_status(id, open).message_key(), "errors.warrantyUnitBack") << open;

      auto again = draft_of({product_line(kPhone, 1000)});
      again.lines[0].serials = {s.serial("908")};
      again.customerId = 7;
      auto sold = h.call("save_invoice", {{"draft", draft_json(again)}});
      ASSERT_TRUE(sold.ok()) << sold;
      const auto resold = sold.body["invoice"]["id"].get<std::int64_t>();
      for (const char* open : {"active", "claimed"})
        EXPECT_EQ(set_status(id, open).message_key(), "errors.warrantyUnitBack") << open;
      auto found = h.call("warranty_lookup", {{"q", s.serial("908")}});
      ASSERT_TRUE(found.ok()) << found;
      std::vector<std::int64_t> open_on;
      for (const auto& w : found.body)
        if (w["status"] != "void") open_on.push_back(w["invoiceId"]);
      EXPECT_EQ(open_on, std::vector<std::int64_t>{resold});
      expect_books_consistent("after the phone sold again");
    }
  }
}

// A warranty without a serial covers its whole line: it stays as it stands
// while part of the line is still with the customer, and once the whole line
// has come back it is void, claimed or not, and cannot be opened again.
TEST_F(ReturnSerials, AWarrantyWithoutASerialGoesWithItsWholeLine) {
  for (const auto& door : doors()) {
    if (!door.writes) continue;
    SCOPED_TRACE(door.name);
    stock_in(kGuard, 2000);
    auto d = draft_of({product_line(kGuard, 2000)});
    d.customerId = 7;
    const auto invoice = saved(d);
    const auto item = item_ids(invoice).at(0);
    const auto id = scalar("SELECT id FROM warranties WHERE serial_id IS NULL AND invoice_item_id = " +
                           std::to_string(item));
    const auto set_status = [&](const char* status) {
      return h.call("set_warranty_status", {{"id", id}, {"status", status}, {"note", "cracked"}});
    };
    const auto status = [&] { return h.rows("SELECT status FROM warranties WHERE id = " + std::to_string(id)); };
    ASSERT_TRUE(set_status("claimed").ok());

    auto part = door.call(invoice, json::array({line(item, 1000)}));
    ASSERT_TRUE(part.ok()) << part;
    EXPECT_EQ(status(), "claimed|\n");
    auto rest = door.call(invoice, json::array({line(item, 1000)}));
    ASSERT_TRUE(rest.ok()) << rest;
    EXPECT_EQ(status(), "void|\n");
    for (const char* open : {"active", "claimed"}) EXPECT_EQ(set_status(open).message_key(), "errors.warrantyUnitBack");
    expect_books_consistent("after the whole line came back");
  }
}

// A phone brought back by its serial is the one the records show back: the
// invoice view and the warranty look-up say which came back, and the phone
// sells again by its own number while the other stays with the customer.
TEST_F(ReturnSerials, TheNamedPhoneIsBackOnEveryRecordAndSellsAgain) {
  const Sale s = sell(1);
  auto r = give_back(return_input(
      s.invoice, json::array({{{"invoiceItemId", s.phones}, {"qtyMilli", 1000}, {"restock", true},
                               {"serials", {s.serial("908")}}}})));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["items"][0]["serials"], json::array({s.serial("908")}));

  auto view = h.call("get_invoice", {{"id", s.invoice}});
  ASSERT_TRUE(view.ok()) << view;
  EXPECT_EQ(view.body["items"][0]["serials"], json::array({s.serial("908"), s.serial("005")}));
  EXPECT_EQ(view.body["items"][0]["returnedSerials"], json::array({s.serial("908")}));
  EXPECT_EQ(view.body["items"][0]["returnedMilli"], 1000);
  auto listed = h.call("list_returns", {{"invoiceId", s.invoice}});
  ASSERT_TRUE(listed.ok()) << listed;
  EXPECT_EQ(listed.body[0]["items"][0]["serials"], json::array({s.serial("908")}));

  std::map<std::string, std::string> warranty;
  for (const char* token : {"908", "005"}) {
    auto found = h.call("warranty_lookup", {{"q", s.serial(token)}});
    ASSERT_TRUE(found.ok()) << found;
    for (const auto& w : found.body) warranty[w["serial"]] = w["status"];
  }
  EXPECT_EQ(warranty, (std::map<std::string, std::string>{{s.serial("908"), "void"}, {s.serial("005"), "active"}}));

  // The other phone still comes back whole without naming it.
  auto again = draft_of({product_line(kPhone, 1000)});
  again.lines[0].serials = {s.serial("908")};
  auto sold = h.call("save_invoice", {{"draft", draft_json(again)}, {"editingId", nullptr}});
  ASSERT_TRUE(sold.ok()) << sold;
  EXPECT_EQ(h.rows("SELECT status FROM serials WHERE serial = '" + s.serial("908") + "'"), "sold|\n");
  auto rest = give_back(return_input(s.invoice, json::array({line(s.phones, 1000)})));
  ASSERT_TRUE(rest.ok()) << rest;
  EXPECT_EQ(rest.body["items"][0]["serials"], json::array({s.serial("005")}));
  EXPECT_EQ(h.rows("SELECT status FROM serials WHERE serial = '" + s.serial("005") + "'"), "in_stock|\n");
  expect_books_consistent("after the phone sold again");
}

}  // namespace
}  // namespace qalix::test
