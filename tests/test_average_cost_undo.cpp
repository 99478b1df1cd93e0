// An undone booking leaves the average cost as it found it. Every door that
// brings goods in at a cost (a trade-in at the counter, plain or by serial,
// taken on a bill or added by its correction; a stock-in; a purchase order
// received) is tried with every undo of its record (deleting the bill or the
// order, correcting the bill): the booking moves the cost, its deletion puts
// it back within the rounding of one division, and a correction that changes
// nothing leaves it where the booking put it. A correction at another price
// gives what one booking at that price gives, and stock that moved between
// the booking and its undo is taken as it stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

constexpr std::int64_t kRs = 100;  // paisa

class AverageCostUndo : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("serials", true);
    // A phone sold by its IMEI, a handset sold by count, and a new model the
    // trade-in bills sell; the first two are also bought back at the counter.
    phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true});
    pro = add_product({.name = "Phone Pro", .code = "PRO"});
    h.exec("INSERT INTO categories (uuid, name, allow_purchase, created_at, updated_at) VALUES "
           "('USED', 'Used phones', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    h.exec("UPDATE product_variants SET retail_price_paisa = " + std::to_string(500000 * kRs) +
           " WHERE id = " + std::to_string(pro));
    h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
    sup = supplier("Acme");
    ASSERT_TRUE(h.call("adjust_stock", adjust(pro, "add", 100000)).ok());
    used_model(phone);
    handset = used_model(add_product({.name = "Handset", .code = "HS"}));
    ASSERT_EQ(cost(phone), 40000 * kRs);
    ASSERT_EQ(cost(handset), 40000 * kRs);
  }

  // A model the counter buys back, priced Rs 45,000, with ten in stock
  // bought in at Rs 40,000; the variant.
  std::int64_t used_model(std::int64_t variant) {
    h.exec("UPDATE products SET category_id = (SELECT id FROM categories WHERE uuid = 'USED') WHERE id = " +
           std::to_string(product_of(variant)));
    h.exec("UPDATE product_variants SET retail_price_paisa = " + std::to_string(45000 * kRs) +
           " WHERE id = " + std::to_string(variant));
    stock_at(variant, 10, 40000 * kRs);
    return variant;
  }

  std::int64_t cost(std::int64_t variant) {
    return scalar("SELECT cost_paisa FROM product_variants WHERE id = " + std::to_string(variant));
  }
  std::int64_t on_hand(std::int64_t variant) {
    return scalar("SELECT COALESCE(SUM(qty_milli), 0) FROM stock_levels WHERE variant_id = " +
                  std::to_string(variant));
  }
  // Serials no other step of a test uses.
  json new_serials(std::int64_t variant, std::int64_t units) {
    json out = json::array();
    if (variant != phone) return out;
    for (std::int64_t i = 0; i < units; ++i) out.push_back("IMEI-" + std::to_string(++serial_no));
    return out;
  }
  json with_serials(std::int64_t variant, std::int64_t units) {
    json extra = json::object();
    if (variant == phone) extra["serials"] = new_serials(variant, units);
    return extra;
  }

  // A stock-in of `units` at `price` a unit; the order's id.
  std::int64_t stock_at(std::int64_t variant, std::int64_t units, std::int64_t price) {
    const auto a = stock_in(input(sup, json::array({line(variant, units * 1000, price, with_serials(variant, units))})));
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["id"].get<std::int64_t>() : 0;
  }
  // An order of `units` at `price`, received in two parts; the order's id.
  std::int64_t received_at(std::int64_t variant, std::int64_t units, std::int64_t price) {
    const auto po = ok("save_purchase_order",
                       {{"id", nullptr}, {"input", input(sup, json::array({line(variant, units * 1000, price)}))},
                        {"ordered", true}});
    const auto item = po["items"][0]["id"].get<std::int64_t>();
    for (const std::int64_t part : {units / 2, units - units / 2}) {
      if (part == 0) continue;
      const auto a = receive_po(po["id"], json::array({recv(item, part * 1000, with_serials(variant, part))}));
      EXPECT_TRUE(a.ok()) << a;
    }
    return po["id"].get<std::int64_t>();
  }
  // A buy-back line of `units` at `price` a unit, with new serials for the phone.
  json trade_in(std::int64_t variant, std::int64_t units, std::int64_t price) {
    return sale_line(variant, price, variant == phone ? new_serials(variant, units) : json(nullptr), "buyback",
                     -units * 1000);
  }
  json pro_sold() const { return sale_line(pro, 500000 * kRs); }
  std::int64_t bill(json lines) {
    const auto a = h.call("save_invoice", {{"draft", sale_draft(std::move(lines))}});
    EXPECT_TRUE(a.ok()) << a;
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  // A new model sold with a trade-in; the bill's id.
  std::int64_t trade_in_bill(std::int64_t variant, std::int64_t units, std::int64_t price) {
    return bill(json::array({pro_sold(), trade_in(variant, units, price)}));
  }
  // The bill's correction, its lines changed by `change` (none: saved as it is).
  Answer correct(std::int64_t invoice, const std::function<void(json& draft)>& change = {}) {
    auto d = h.call("invoice_draft", {{"id", invoice}});
    EXPECT_TRUE(d.ok()) << d;
    if (change) change(d.body);
    return h.call("edit_invoice", {{"id", invoice}, {"draft", d.body}, {"reason", "wrong price"}});
  }
  static void price_trade_in(json& draft, std::int64_t price) {
    for (auto& l : draft["lines"])
      if (l["kind"] == "buyback") l["unitPricePaisa"] = price;
    draft["payments"] = json::array();
    draft["payInFull"] = true;
  }
  Answer delete_bill(std::int64_t id) { return h.call("delete_invoice", {{"id", id}, {"reason", "entered twice"}}); }
  Answer delete_order(std::int64_t id) { return h.call("delete_purchase", {{"id", id}, {"reason", "entered twice"}}); }

  // A door that brings `units` of a variant in at `price` a unit; the record
  // its undo takes.
  struct Door {
    std::string name;
    std::string kind;  // the movements it books, as the log names them
    std::function<std::int64_t(std::int64_t variant, std::int64_t units, std::int64_t price)> book;
    std::vector<std::pair<std::string, std::function<Answer(std::int64_t record)>>> undoes;
  };
  std::vector<Door> doors() {
    const auto deleting_bill = std::make_pair(std::string("delete_invoice"),
                                              std::function<Answer(std::int64_t)>([this](std::int64_t id) {
                                                return delete_bill(id);
                                              }));
    const auto correcting_bill = std::make_pair(std::string("edit_invoice, nothing changed"),
                                                std::function<Answer(std::int64_t)>([this](std::int64_t id) {
                                                  return correct(id);
                                                }));
    const auto deleting_order = std::make_pair(std::string("delete_purchase"),
                                               std::function<Answer(std::int64_t)>([this](std::int64_t id) {
                                                 return delete_order(id);
                                               }));
    return {
        {"stock_in", "purchase",
         [this](std::int64_t v, std::int64_t units, std::int64_t price) { return stock_at(v, units, price); },
         {deleting_order}},
        {"receive_purchase_order, in two parts", "purchase",
         [this](std::int64_t v, std::int64_t units, std::int64_t price) { return received_at(v, units, price); },
         {deleting_order}},
        {"save_invoice, a buy-back line", "buyback",
         [this](std::int64_t v, std::int64_t units, std::int64_t price) { return trade_in_bill(v, units, price); },
         {deleting_bill, correcting_bill}},
        {"edit_invoice, a buy-back line added", "buyback",
         [this](std::int64_t v, std::int64_t units, std::int64_t price) {
           const auto id = bill(json::array({pro_sold()}));
           const auto a = correct(id, [&](json& d) {
             d["lines"].push_back(trade_in(v, units, price));
             d["payments"] = json::array();
             d["payInFull"] = true;
           });
           EXPECT_TRUE(a.ok()) << a;
           return id;
         },
         {deleting_bill, correcting_bill}},
    };
  }

  std::int64_t phone = 0, handset = 0, pro = 0, sup = 0;
  int serial_no = 0;
};

// The doors below are every kind of movement that books goods in at a cost;
// the rest of the log's kinds move stock without moving the average, or book
// at a cost with no undo.
TEST_F(AverageCostUndo, EveryKindOfMovementIsTriedOrSaysWhyNot) {
  const std::map<std::string, std::string> untried = {
      {"transfer_in",
       "a branch file is taken in at its cost and never undone; a move between warehouses or an export undone "
       "brings nothing new in"},
      {"open_pack_in", "a pack opened into loose units is never undone"},
      {"opening", "opening stock is counted in, it is not bought"},
      {"sale", "goods out leave the average as it is"},
      {"sale_reversal", "an undone sale brings back what left at the average"},
      {"purchase_reversal", "the undo of a purchase, tried here"},
      {"return_in", "a customer's return brings back what left at the average"},
      {"return_out", "goods out leave the average as it is"},
      {"adjustment", "an adjustment names no price"},
      {"damage", "goods out leave the average as it is"},
      {"transfer_out", "goods out leave the average as it is"},
      {"open_pack_out", "goods out leave the average as it is"},
      {"supply_use", "goods out leave the average as it is"},
      {"write_off", "goods out leave the average as it is"},
      {"job_card_issue", "goods out leave the average as it is"},
  };
  std::set<std::string> listed;
  for (const auto& door : doors()) {
    listed.insert(door.kind);
    const auto rows = log_rows();
    door.book(handset, 1, 20000 * kRs);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM inventory_log WHERE id > " + std::to_string(rows) +
                     " AND qty_milli > 0 AND kind = '" + door.kind + "'"),
              0)
        << door.name << " booked no " << door.kind;
  }
  for (const auto& [kind, why] : untried) EXPECT_TRUE(listed.insert(kind).second) << kind;
  const auto kinds = movement_kinds();
  EXPECT_EQ(listed, std::set<std::string>(kinds.begin(), kinds.end()));
}

// Every door × every undo, for goods by count and a phone by its serial.
TEST_F(AverageCostUndo, AnUndoneBookingLeavesTheAverageAsItFoundIt) {
  struct Booking {
    std::int64_t units;
    std::int64_t price;
  };
  for (const auto& door : doors()) {
    for (const auto& [undo_name, undo] : door.undoes) {
      for (const auto variant : {handset, phone}) {
        for (const auto& b : {Booking{1, 20000 * kRs}, Booking{3, 41234 * kRs + 57}}) {
          SCOPED_TRACE(door.name + " × " + undo_name + ", " + (variant == phone ? "by serial" : "by count") +
                       ", " + std::to_string(b.units) + " at " + std::to_string(b.price));
          const auto before = cost(variant);
          const auto stock = on_hand(variant);
          const auto record = door.book(variant, b.units, b.price);
          const auto booked = cost(variant);
          ASSERT_NE(booked, before) << "the booking did not move the average";
          const auto a = undo(record);
          ASSERT_TRUE(a.ok()) << a;
          // One division's rounding, scaled by what the undo divides by: at
          // most a paisa for a booking of a few units onto ten.
          if (undo_name.starts_with("edit_invoice")) {
            EXPECT_LE(std::llabs(cost(variant) - booked), 1) << "a correction took the price in again";
            EXPECT_EQ(on_hand(variant), stock + b.units * 1000);
            // Leave the shop as it was for the next case.
            ASSERT_TRUE(delete_bill(record).ok());
          } else {
            EXPECT_EQ(on_hand(variant), stock);
          }
          EXPECT_LE(std::llabs(cost(variant) - before), 1) << "booked at " << booked;
          expect_levels_match_log();
        }
      }
    }
  }
}

// The trade-in of the shop's week: booked, corrected to another price, then
// deleted; a stock-in deleted. The figures are worked by hand.
TEST_F(AverageCostUndo, ACorrectedTradeInIsOneBookingAtItsNewPrice) {
  for (const auto variant : {handset, phone}) {
    SCOPED_TRACE(variant == phone ? "by serial" : "by count");
    const auto id = trade_in_bill(variant, 1, 20000 * kRs);
    // (10 × 40,000 + 20,000) ÷ 11 = 38,181.818…
    EXPECT_EQ(cost(variant), 3818182);
    const auto a = correct(id, [](json& d) { price_trade_in(d, 19000 * kRs); });
    ASSERT_TRUE(a.ok()) << a;
    // (10 × 40,000 + 19,000) ÷ 11 = 38,090.909…
    EXPECT_EQ(cost(variant), 3809091);
    EXPECT_EQ(scalar("SELECT cost_paisa FROM invoice_items WHERE kind = 'buyback' AND invoice_id = " +
                     std::to_string(id)),
              19000 * kRs);
    ASSERT_TRUE(delete_bill(id).ok());
    EXPECT_EQ(cost(variant), 40000 * kRs);

    const auto order = stock_at(variant, 4, 30000 * kRs);
    // (10 × 40,000 + 4 × 30,000) ÷ 14 = 37,142.857…
    EXPECT_EQ(cost(variant), 3714286);
    ASSERT_TRUE(delete_order(order).ok());
    EXPECT_EQ(cost(variant), 40000 * kRs);
    EXPECT_EQ(on_hand(variant), 10000);
  }
}

// Stock that moved between a booking and its undo is taken as it stands: a
// later booking stays in the average, goods sold since leave the rest to
// carry the difference (on hand × cost falls by the booked value), and with
// nothing left to carry it, or a value left below zero, the cost stays.
TEST_F(AverageCostUndo, StockMovedSinceIsTakenAsItStands) {
  struct Case {
    std::string name;
    std::int64_t price;  // the trade-in's, a unit
    std::function<void(std::int64_t variant)> between;
    std::int64_t after_steps;  // the average before the undo
    std::int64_t after_undo;
  };
  const auto sell = [this](std::int64_t variant, std::int64_t units) {
    bill(json::array({sale_line(variant, 45000 * kRs, nullptr, "product", units * 1000)}));
  };
  const std::vector<Case> cases = {
      // (10 × 40,000 + 20,000) ÷ 11 = 38,181.818…; undone, 40,000.
      {"nothing between", 20000 * kRs, [](std::int64_t) {}, 3818182, 40000 * kRs},
      // (11 × 38,181.82 + 4 × 30,000) ÷ 15 = 36,000.00; undone: (15 × 36,000 − 20,000) ÷ 14
      // = 37,142.857…, what the stock-in alone gives.
      {"a stock-in since", 20000 * kRs, [&](std::int64_t v) { stock_at(v, 4, 30000 * kRs); }, 3600000, 3714286},
      // 5 left at 38,181.82: (5 × 38,181.82 − 20,000) ÷ 4 = 42,727.275.
      {"six sold since", 20000 * kRs, [&](std::int64_t v) { sell(v, 6); }, 3818182, 4272728},
      // Nothing left to carry a figure.
      {"all sold since", 20000 * kRs, [&](std::int64_t v) { sell(v, 11); }, 3818182, 3818182},
      // (10 × 40,000 + 100,000) ÷ 11 = 45,454.545…; 1 left, 1 at no cost:
      // 22,727.275. The phone's Rs 100,000 is more than the two are worth.
      {"sold down, the phone dearer than what is left", 100000 * kRs,
       [&](std::int64_t v) {
         sell(v, 10);
         stock_at(v, 1, 0);
       },
       2272728, 2272728},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto variant =
        used_model(add_product({.name = "Model " + std::to_string(++n), .code = "M" + std::to_string(n)}));
    const auto id = trade_in_bill(variant, 1, c.price);
    c.between(variant);
    EXPECT_EQ(cost(variant), c.after_steps);
    ASSERT_TRUE(delete_bill(id).ok());
    EXPECT_EQ(cost(variant), c.after_undo);
    expect_levels_match_log();
  }
}

}  // namespace
}  // namespace qalix::test
