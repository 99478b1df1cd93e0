// A correction of a saved bill rewrites only what it changes. Its draft names
// the version of the bill it was read from, and a draft read before the
// bill's last correction is refused with nothing written, so an older copy
// never wipes a newer one. What it keeps it keeps as it was: a line selling
// the same goods keeps its row (what names the line, such as a kept
// exchange, still finds it), a unit or quantity still on the bill keeps its
// cost at the sale, and the warranty of a unit still sold on it keeps its
// status and notes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

constexpr const char* kImei1 = "356938035643908";
constexpr const char* kImei2 = "356938035643916";
constexpr const char* kImei3 = "356938035643924";

class CorrectionKeeps : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("serials", true);
    phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true});
    cover = add_product({.name = "Cover", .code = "CV"});
    charger = add_product({.name = "Charger", .code = "CH"});
    h.exec("UPDATE products SET warranty_months = 12 WHERE id = " + std::to_string(product_of(phone)));
    h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
    sup = supplier("Acme");
    // Two phones at Rs 41,000 each, covers at Rs 2 and chargers at Rs 3.
    bring_in(json::array({line(phone, 2000, 4100000, {{"serials", json::array({kImei1, kImei2})}}),
                          line(cover, 10000, 200), line(charger, 10000, 300)}));
  }

  void bring_in(json lines) {
    const auto a = stock_in(input(sup, std::move(lines)));
    ASSERT_TRUE(a.ok()) << a;
    h.advance(std::chrono::milliseconds(1000));
  }
  std::int64_t bill(json lines) {
    const auto a = h.call("save_invoice", {{"draft", sale_draft(std::move(lines))}});
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  json draft(std::int64_t invoice) {
    const auto d = h.call("invoice_draft", {{"id", invoice}});
    EXPECT_TRUE(d.ok()) << d;
    return d.body;
  }
  // Saves `d` as the correction of `invoice`, paid in cash whatever it comes to, as the counter sends a cash bill.
  Answer correct(std::int64_t invoice, json d) {
    h.advance(std::chrono::milliseconds(1000));
    d["payInFull"] = true;
    d["payments"] = json::array();
    return h.call("edit_invoice", {{"id", invoice}, {"draft", d}, {"reason", "put right"}});
  }
  std::int64_t cost_of(std::int64_t invoice, std::int64_t variant) {
    return scalar("SELECT cost_paisa FROM invoice_items WHERE invoice_id = " + std::to_string(invoice) +
                  " AND variant_id = " + std::to_string(variant));
  }
  std::int64_t average(std::int64_t variant) {
    return scalar("SELECT cost_paisa FROM product_variants WHERE id = " + std::to_string(variant));
  }
  std::string text(const std::string& sql) {
    auto db = h.state().db.lock();
    return db.conn().query_text(sql).value().value_or("NULL");
  }
  // Everything a correction writes, as one text.
  std::string bill_footprint(std::int64_t invoice) {
    const auto id = std::to_string(invoice);
    return text("SELECT total_paisa || '/' || edit_count || '/' || updated_at FROM invoices WHERE id = " + id) + " " +
           text("SELECT group_concat(id || ':' || variant_id || ':' || qty_milli || ':' || line_total_paisa || ':' || "
                "cost_paisa) FROM invoice_items WHERE invoice_id = " + id) + " " +
           text("SELECT group_concat(id || ':' || status || ':' || notes) FROM warranties") + " " +
           text("SELECT COUNT(*) || '/' || SUM(qty_milli) FROM inventory_log") + " " +
           text("SELECT CAST(COUNT(*) AS TEXT) FROM audit_log") + " " +
           text("SELECT group_concat(serial || ':' || status) FROM serials");
  }

  std::int64_t phone = 0, cover = 0, charger = 0, sup = 0;
};

TEST_F(CorrectionKeeps, ADraftReadBeforeTheBillsLastCorrectionIsRefusedWithNothingWritten) {
  const auto id = bill(json::array({sale_line(phone, 4500000, json::array({kImei1})), sale_line(cover, 50000)}));
  auto tab1 = draft(id);
  auto tab2 = draft(id);
  EXPECT_EQ(tab1["version"], 0);

  // The second tab takes the cover off and saves.
  tab2["lines"].erase(1);
  const auto saved = correct(id, tab2);
  ASSERT_TRUE(saved.ok()) << saved;
  const auto after_tab2 = bill_footprint(id);

  // The first tab's older copy, with a charger added, is refused: the cover
  // stays off and nothing moves.
  tab1["lines"].push_back(sale_line(charger, 120000));
  const auto stale = correct(id, tab1);
  EXPECT_EQ(stale.message_key(), "errors.invoiceSavedSince") << stale;
  EXPECT_EQ(bill_footprint(id), after_tab2);
  EXPECT_EQ(scalar("SELECT total_paisa FROM invoices WHERE id = " + std::to_string(id)), 4500000);

  // Read again, the bill takes the change.
  auto fresh = draft(id);
  EXPECT_EQ(fresh["version"], 1);
  fresh["lines"].push_back(sale_line(charger, 120000));
  const auto again = correct(id, fresh);
  ASSERT_TRUE(again.ok()) << again;
  EXPECT_EQ(scalar("SELECT total_paisa FROM invoices WHERE id = " + std::to_string(id)), 4620000);
  // The copy that was current a moment ago is now the older one.
  EXPECT_EQ(correct(id, fresh).message_key(), "errors.invoiceSavedSince");
}

TEST_F(CorrectionKeeps, APriceCorrectionKeepsAClaimedWarrantyAndTheLinesCostAtTheSale) {
  const auto id = bill(json::array({sale_line(phone, 4500000, json::array({kImei1, kImei2}), "product", 2000)}));
  const auto claimed = scalar("SELECT w.id FROM warranties w JOIN serials s ON s.id = w.serial_id WHERE s.serial = '" +
                              std::string(kImei1) + "'");
  ASSERT_TRUE(h.call("set_warranty_status", {{"id", claimed}, {"status", "claimed"}, {"note", "screen flickers"}}).ok());
  const auto line_id = scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(id));
  const auto warranties_before = text("SELECT group_concat(id || ':' || uuid || ':' || status || ':' || notes || ':' || "
                                      "starts_on || ':' || ends_on, ' ') FROM warranties ORDER BY id");
  // A third phone bought cheaper moves the average away from the sale's cost.
  bring_in(json::array({line(phone, 1000, 2000000, {{"serials", json::array({kImei3})}})}));
  ASSERT_NE(average(phone), 4100000);

  // A Rs 2,000 discount on each phone.
  auto d = draft(id);
  d["lines"][0]["unitPricePaisa"] = 4300000;
  const auto a = correct(id, d);
  ASSERT_TRUE(a.ok()) << a;

  EXPECT_EQ(cost_of(id, phone), 4100000);
  EXPECT_EQ(scalar("SELECT total_paisa FROM invoices WHERE id = " + std::to_string(id)), 8600000);
  EXPECT_EQ(scalar("SELECT id FROM invoice_items WHERE invoice_id = " + std::to_string(id)), line_id);
  EXPECT_EQ(text("SELECT group_concat(id || ':' || uuid || ':' || status || ':' || notes || ':' || starts_on || ':' || "
                 "ends_on, ' ') FROM warranties ORDER BY id"),
            warranties_before);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM warranties WHERE status <> 'void' AND invoice_item_id = " +
                   std::to_string(line_id)),
            2);
  expect_levels_match_log();
}

// What a correction changes of a bill of one phone and one cover, after more
// phones and covers came in at other costs: the cost each line keeps (what
// it cost at the sale, the average now, or the two weighted by quantity), and
// whether the first phone's warranty is the one it had.
TEST_F(CorrectionKeeps, WhatStaysOnTheBillKeepsItsCostAndWarrantyAndWhatIsNewTakesTodays) {
  enum class Cost { at_sale, now, half_each };
  struct Case {
    const char* name;
    std::function<void(json& lines)> change;
    Cost phone;
    Cost cover;
    bool warranty_kept;
  };
  const std::vector<Case> cases = {
      {"a price only", [](json& l) { l[1]["unitPricePaisa"] = 40000; }, Cost::at_sale, Cost::at_sale, true},
      {"the lines in another order", [](json& l) { std::swap(l[0], l[1]); }, Cost::at_sale, Cost::at_sale, true},
      {"one cover more", [](json& l) { l[1]["qtyMilli"] = 2000; }, Cost::at_sale, Cost::half_each, true},
      {"a second phone added to its line", [](json& l) {
         l[0]["serials"].push_back(kImei2);
         l[0]["qtyMilli"] = 2000;
       }, Cost::half_each, Cost::at_sale, true},
      {"another phone in its place", [](json& l) { l[0]["serials"] = json::array({kImei2}); }, Cost::now,
       Cost::at_sale, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto newcomer = "35693803564" + std::to_string(4000 + ++round);
    const auto id = bill(json::array({sale_line(phone, 4500000, json::array({kImei1})), sale_line(cover, 50000)}));
    const auto phone_sold = cost_of(id, phone);
    const auto cover_sold = cost_of(id, cover);
    const auto warranty = text("SELECT id || ':' || uuid FROM warranties WHERE invoice_item_id IN (SELECT id FROM "
                               "invoice_items WHERE invoice_id = " + std::to_string(id) + ")");
    bring_in(json::array({line(phone, 1000, 3000000, {{"serials", json::array({newcomer})}}),
                          line(cover, 10000, 500)}));
    const auto phone_now = average(phone);
    const auto cover_now = average(cover);
    ASSERT_NE(phone_now, phone_sold);
    ASSERT_NE(cover_now, cover_sold);
    auto d = draft(id);
    c.change(d["lines"]);
    const auto a = correct(id, d);
    ASSERT_TRUE(a.ok()) << a;

    const auto want = [](Cost how, std::int64_t sold, std::int64_t now) {
      if (how == Cost::at_sale) return sold;
      if (how == Cost::now) return now;
      return (sold + now + 1) / 2;
    };
    EXPECT_EQ(cost_of(id, phone), want(c.phone, phone_sold, phone_now));
    EXPECT_EQ(cost_of(id, cover), want(c.cover, cover_sold, cover_now));
    const auto first_phone = text("SELECT w.id || ':' || w.uuid FROM warranties w JOIN serials s ON s.id = "
                                  "w.serial_id WHERE s.serial = '" + std::string(kImei1) + "' AND w.status <> 'void'");
    EXPECT_EQ(first_phone == warranty, c.warranty_kept) << first_phone << " vs " << warranty;
    // Whatever it changed, each unit has one open warranty while it is sold.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT serial_id FROM warranties WHERE status <> 'void' GROUP BY "
                     "serial_id HAVING COUNT(*) > 1)"),
              0);
    expect_levels_match_log();
    // The bill goes, so the next case sells the same phones afresh.
    ASSERT_TRUE(h.call("delete_invoice", {{"id", id}, {"reason", "next case"}}).ok());
  }
}

TEST_F(CorrectionKeeps, AnExchangeNamingALineBeforeTheCorrectionStillFindsIt) {
  const auto id = bill(json::array({sale_line(phone, 4500000, json::array({kImei1})), sale_line(cover, 50000)}));
  const auto line_of = [&](std::int64_t variant) {
    return scalar("SELECT COALESCE(MAX(id), 0) FROM invoice_items WHERE invoice_id = " + std::to_string(id) +
                  " AND variant_id = " + std::to_string(variant));
  };
  const auto phone_line = line_of(phone);
  const auto cover_line = line_of(cover);
  const auto back = [](std::int64_t line, json serials) {
    json l = {{"invoiceItemId", line}, {"qtyMilli", 1000}, {"restock", true}};
    if (!serials.is_null()) l["serials"] = std::move(serials);
    return json::array({l});
  };
  ASSERT_TRUE(h.call("exchange_value", {{"invoiceId", id}, {"lines", back(phone_line, json::array({kImei1}))}}).ok());

  // Meanwhile the cover gives way to a charger and the phone's price is put right.
  auto d = draft(id);
  d["lines"][1] = sale_line(charger, 120000);
  d["lines"][0]["unitPricePaisa"] = 4400000;
  ASSERT_TRUE(correct(id, d).ok());

  const auto value = h.call("exchange_value", {{"invoiceId", id}, {"lines", back(phone_line, json::array({kImei1}))}});
  ASSERT_TRUE(value.ok()) << value;
  EXPECT_EQ(value.body, 4400000) << value;
  // The charger is a line of its own: the cover's row names nothing on the bill any more.
  EXPECT_EQ(line_of(phone), phone_line);
  EXPECT_GT(line_of(charger), cover_line);
  EXPECT_FALSE(h.call("exchange_value", {{"invoiceId", id}, {"lines", back(cover_line, nullptr)}}).ok());
}

// A bill whose trade-in phone has left the shop since is not corrected (the
// correction would take out again a unit the shop no longer holds), and its
// view says which unit, so the screen offers no Correct; once the unit is
// back, both are as before.
TEST_F(CorrectionKeeps, ABillWhoseTradeInHasMovedOnNamesItAndIsNotCorrected) {
  h.exec("INSERT INTO categories (uuid, name, allow_purchase, created_at, updated_at) VALUES "
         "('USED', 'Used phones', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  h.exec("UPDATE products SET category_id = (SELECT id FROM categories WHERE uuid = 'USED') WHERE id = " +
         std::to_string(product_of(phone)));
  const auto traded = bill(json::array({sale_line(charger, 150000), sale_line(phone, 100000, json::array({kImei3}),
                                                                              "buyback", -1000)}));
  const auto moved_on = [&] {
    json out = json::array();
    const auto view = ok("get_invoice", {{"id", traded}});
    for (const auto& item : view["items"])
      for (const auto& s : item["movedOnSerials"]) out.push_back(json::array({item["kind"], s}));
    return out;
  };
  EXPECT_EQ(moved_on(), json::array());

  const auto resale = bill(json::array({sale_line(phone, 2500000, json::array({kImei3}))}));
  EXPECT_EQ(moved_on(), json::array({json::array({"buyback", kImei3})}));
  auto d = draft(traded);
  d["lines"][0]["unitPricePaisa"] = 140000;
  EXPECT_EQ(correct(traded, d).message_key(), "errors.serialsSold");

  ASSERT_TRUE(h.call("delete_invoice", {{"id", resale}, {"reason", "sold by mistake"}}).ok());
  EXPECT_EQ(moved_on(), json::array());
  d = draft(traded);
  d["lines"][0]["unitPricePaisa"] = 140000;
  const auto a = correct(traded, d);
  EXPECT_TRUE(a.ok()) << a;
}

}  // namespace
}  // namespace qalix::test
