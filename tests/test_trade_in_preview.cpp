// Before Save, the counter's preview says what saving a trade-in will do
// with each serial on its buy-back line: refused (with the refusal the save
// answers), a new unit, a unit brought back from a named sale (its bill and
// customer), a known unit on no sale brought back into stock, or, on a
// correction, a unit the bill already bought back. Over every life a unit
// can have before it is typed, the preview's word is what the save then
// does: refused when the save refuses (with the same key and detail), and a
// named sale is the one whose line the save takes the unit from.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

class TradeInPreview : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    const auto counter = open_phone_counter();
    phone = counter.phone;
    cover = counter.cover;
    h.exec("INSERT INTO customers (uuid, name, created_at, updated_at) VALUES ('ASMA', 'Asma', "
           "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    asma = scalar("SELECT id FROM customers WHERE uuid = 'ASMA'");
    sup = supplier("Acme");
  }

  // A cover sold and phones taken in trade at 500 each.
  json trade_in_lines(json serials, std::int64_t qty = -1000) const {
    return json::array({sale_line(cover, 1500), sale_line(phone, 500, std::move(serials), "buyback", qty)});
  }
  std::int64_t saved(json draft) {
    const auto a = h.call("save_invoice", {{"draft", std::move(draft)}});
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  // The phone sold on a bill of its own; the bill's id.
  std::int64_t sell(const std::string& serial, std::function<void(json&)> to = nullptr) {
    json d = sale_draft(json::array({sale_line(phone, 40000, {serial})}));
    if (to) to(d);
    return saved(std::move(d));
  }
  std::int64_t trade_in(const std::string& serial) { return saved(sale_draft(trade_in_lines({serial}))); }
  void add_to_stock(const std::string& serial) {
    ok("adjust_stock", adjust(phone, "add", 1000, {{"serials", json::array({serial})}}));
  }
  json preview(json lines, json editing = nullptr) {
    const auto a = h.call("preview_invoice", {{"draft", sale_draft(std::move(lines))}, {"editingId", editing}});
    EXPECT_TRUE(a.ok()) << a;
    return a.body;
  }
  std::optional<std::string> text_of(const std::string& sql) {
    auto db = h.state().db.lock();
    auto v = db.conn().query_text(sql);
    return v.ok() ? *v : std::nullopt;
  }

  // The save's answer compared with the preview's word of its one serial.
  void expect_save_does_what_preview_said(const json& word, const Answer& answer, const std::string& serial) {
    const std::string fate = word["fate"];
    if (fate == "refused") {
      ASSERT_FALSE(answer.ok()) << "the preview refused " << word.dump() << ", the save took it";
      EXPECT_EQ(answer.body["messageKey"], word["messageKey"]);
      EXPECT_EQ(answer.body.value("detailKey", ""), word["detailKey"].get<std::string>());
      json values = json::object();
      for (const auto& v : word["detailValues"]) values[v["name"].get<std::string>()] = v["value"];
      EXPECT_EQ(answer.body.value("detailValues", json::object()), values);
      return;
    }
    ASSERT_TRUE(answer.ok()) << "the preview said " << word.dump() << ", the save refused: " << answer;
    EXPECT_EQ(text_of("SELECT status FROM serials WHERE serial_key = '" + serial + "' AND invoice_item_id IS NULL"),
              "in_stock")
        << "the unit is in stock on no bill";
  }

  std::int64_t phone = 0, cover = 0, sup = 0, asma = 0;
};

// Each life leaves the unit of serial "S<n>" where the trade-in meets it.
// `fate` is the word the present rules give; none where the bring-in's rule
// decides (a unit back damaged, a unit an undone trade-in handed back): the
// preview says whatever the save then does.
struct TradeInLife {
  const char* name;
  std::function<void(const std::string&)> live;
  std::optional<std::string> fate;
};

TEST_F(TradeInPreview, SaysOfEachLifeOfAUnitWhatTheSaveThenDoes) {
  const auto return_of = [this](std::int64_t bill, bool restock, const std::string& s) {
    const auto line = scalar("SELECT id FROM invoice_items WHERE kind = 'product' AND invoice_id = " +
                               std::to_string(bill));
    ok("create_return", {{"input", {{"invoiceId", bill},
                                       {"lines", {{{"invoiceItemId", line}, {"qtyMilli", 1000},
                                                   {"restock", restock}, {"serials", {s}}}}},
                                       {"refundMethod", "cash"}, {"paymentTypeId", nullptr},
                                       {"reason", "screen dead"}}}});
  };
  const std::vector<TradeInLife> lives = {
      {"new to the shop", [](const std::string&) {}, "new_unit"},
      {"in stock", [this](const std::string& s) { add_to_stock(s); }, "refused"},
      {"sold to a customer",
       [this](const std::string& s) {
         add_to_stock(s);
         sell(s, [this](json& d) { d["customerId"] = asma; });
       },
       "from_sale"},
      {"sold to a named walk-in",
       [this](const std::string& s) {
         add_to_stock(s);
         sell(s, [](json& d) { d["walkinName"] = "Bilal"; });
       },
       "from_sale"},
      {"sold to an unnamed walk-in",
       [this](const std::string& s) {
         add_to_stock(s);
         sell(s);
       },
       "from_sale"},
      {"sold, traded in and sold again",
       [this](const std::string& s) {
         add_to_stock(s);
         sell(s);
         trade_in(s);
         sell(s, [this](json& d) { d["customerId"] = asma; });
       },
       "from_sale"},
      {"sold and returned to stock",
       [this, &return_of](const std::string& s) {
         add_to_stock(s);
         return_of(sell(s), true, s);
       },
       "refused"},
      {"sold and returned damaged",
       [this, &return_of](const std::string& s) {
         add_to_stock(s);
         return_of(sell(s), false, s);
       },
       std::nullopt},
      {"written off",
       [this](const std::string& s) {
         add_to_stock(s);
         ok("adjust_stock", adjust(phone, "write_off", 1000, {{"serials", json::array({s})}}));
       },
       "back_in"},
      {"sent back to its supplier",
       [this](const std::string& s) {
         add_to_stock(s);
         ok("return_to_supplier", {{"input", {{"supplierId", sup}, {"warehouseId", nullptr},
                                                {"lines", {{{"variantId", phone}, {"batchId", nullptr},
                                                            {"qtyMilli", 1000}, {"unitCostPaisa", nullptr},
                                                            {"serials", {s}}}}},
                                                {"reason", "faulty"}}}});
       },
       "back_in"},
      {"sold, traded in and the trade-in deleted",
       [this](const std::string& s) {
         add_to_stock(s);
         sell(s);
         ok("delete_invoice", {{"id", trade_in(s)}, {"reason", "wrong phone"}});
       },
       std::nullopt},
  };
  int n = 0;
  for (const auto& life : lives) {
    SCOPED_TRACE(life.name);
    const std::string serial = "S" + std::to_string(++n);
    life.live(serial);
    const auto line = preview(trade_in_lines({serial}))["lines"][1];
    ASSERT_EQ(line["unitsIn"].size(), 1u) << line.dump();
    const json word = line["unitsIn"][0];
    EXPECT_EQ(word["serial"], serial);
    if (life.fate) {
      EXPECT_EQ(word["fate"], *life.fate) << word.dump();
    }

    // The sale the preview names is the one holding the unit now.
    const auto held_by = text_of("SELECT i.invoice_no FROM serials s JOIN invoice_items it ON it.id = "
                                 "s.invoice_item_id JOIN invoices i ON i.id = it.invoice_id WHERE s.serial_key = '" +
                                 serial + "'");
    const auto customer = text_of("SELECT COALESCE(c.name, NULLIF(i.walkin_name, '')) FROM serials s JOIN "
                                  "invoice_items it ON it.id = s.invoice_item_id JOIN invoices i ON i.id = "
                                  "it.invoice_id LEFT JOIN customers c ON c.id = i.customer_id WHERE s.serial_key = '" +
                                  serial + "'");
    const auto status = text_of("SELECT status FROM serials WHERE serial_key = '" + serial + "'");
    if (word["fate"] == "from_sale") {
      ASSERT_TRUE(held_by.has_value()) << "a sale named while no bill holds the unit";
      EXPECT_EQ(word["invoiceNo"], *held_by);
      EXPECT_EQ(word["customer"].is_null() ? std::nullopt : std::optional<std::string>(word["customer"]), customer);
    } else {
      EXPECT_FALSE(held_by.has_value()) << "a bill holds the unit, and the preview names none: " << *held_by;
    }
    if (word["fate"] == "new_unit") {
      EXPECT_FALSE(status.has_value()) << "a known unit called new";
    }
    if (word["fate"] == "back_in") {
      EXPECT_EQ(word["status"], *status);
    }

    const auto answer = h.call("save_invoice", {{"draft", sale_draft(trade_in_lines({serial}))}});
    expect_save_does_what_preview_said(word, answer, serial);
    if (answer.ok() && held_by) {
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials s JOIN invoice_items it ON it.id = s.invoice_item_id JOIN "
                       "invoices i ON i.id = it.invoice_id WHERE i.invoice_no = '" + *held_by +
                       "' AND it.kind = 'product'"),
                0)
          << "the sale named still holds the unit";
    }
  }
  EXPECT_EQ(n, static_cast<int>(lives.size()));
}

// A text that names no unit, and one unit typed twice on a bill (the second
// time with other spaces and case): the preview refuses what the save
// refuses, and names the first of a repeated unit as the save would take it.
TEST_F(TradeInPreview, RefusesATextOrARepeatTheSaveRefuses) {
  struct Case {
    const char* name;
    json lines;
    std::vector<std::string> fates;
  };
  const std::vector<Case> cases = {
      {"a serial holding a tab", trade_in_lines({"35\t11"}), {"refused"}},
      {"one line naming a unit twice", trade_in_lines({"AB 12", " ab12 "}, -2000), {"new_unit", "refused"}},
      {"two lines naming one unit",
       json::array({sale_line(cover, 1500), sale_line(phone, 500, {"AB12"}, "buyback", -1000),
                    sale_line(phone, 500, {"A-B-1-2"}, "buyback", -1000)}),
       {"new_unit", "refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = preview(c.lines);
    std::vector<std::string> fates;
    for (const auto& line : body["lines"])
      for (const auto& word : line["unitsIn"]) fates.push_back(word["fate"]);
    EXPECT_EQ(fates, c.fates) << body["lines"].dump();
    const auto answer = h.call("save_invoice", {{"draft", sale_draft(c.lines)}});
    EXPECT_FALSE(answer.ok()) << "the save took a bill its preview refused";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials"), 0) << "a refused bill wrote a unit";
  }
}

// A correction of a trade-in reads its own unit as the bill's (not as in
// stock, nor as the earlier sale it ended), and the correction saves; a unit
// the corrected bill sold is refused.
TEST_F(TradeInPreview, ACorrectionReadsItsOwnUnitAsKept) {
  add_to_stock("OLD1");
  sell("OLD1", [this](json& d) { d["customerId"] = asma; });
  const auto trade = trade_in("OLD1");
  auto draft = h.call("invoice_draft", {{"id", trade}}).body;
  const auto a = h.call("preview_invoice", {{"draft", draft}, {"editingId", trade}});
  ASSERT_TRUE(a.ok()) << a;
  ASSERT_EQ(a.body["lines"][1]["unitsIn"].size(), 1u) << a.body.dump();
  EXPECT_EQ(a.body["lines"][1]["unitsIn"][0]["fate"], "kept");
  const auto edited = h.call("edit_invoice", {{"id", trade}, {"draft", draft}, {"reason", "wrong price"}});
  EXPECT_TRUE(edited.ok()) << edited;

  // The first bill, corrected to buy back the phone it sold: refused both ways.
  add_to_stock("OLD2");
  const auto second = sell("OLD2");
  auto again = h.call("invoice_draft", {{"id", second}}).body;
  again["lines"].push_back(sale_line(phone, 1000, {"OLD2"}, "buyback", -1000));
  again["payments"] = json::array();
  again["payInFull"] = true;
  const auto p = h.call("preview_invoice", {{"draft", again}, {"editingId", second}});
  ASSERT_TRUE(p.ok()) << p;
  EXPECT_EQ(p.body["lines"][1]["unitsIn"][0]["fate"], "refused") << p.body.dump();
  EXPECT_FALSE(h.call("edit_invoice", {{"id", second}, {"draft", again}, {"reason", "took it back"}}).ok());
}

}  // namespace
}  // namespace qalix::test
