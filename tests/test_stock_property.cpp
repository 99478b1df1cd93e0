// Random sequences of adjustments, opened packs, transfers, receipts and
// their reversals, refused ones included: after every step each level equals
// the sum of its log rows and the balance of its newest row, no damaged
// count is below zero, the serials in stock match the serialised levels, and
// a level is below zero only after a reversal (the one writer that allows it
// here).
#include <gtest/gtest.h>

#include <random>

#include "test_tx.h"
#include "stock_fixture.h"

namespace qalix::test {
namespace {

// Runs a seeded random sequence of stock commands and direct writer calls against one database,
// and checks the tables after each step that is carried out. A step draws a warehouse and an
// operation, keeps a command's answer in `a` and a label in `what`, then hands over to
// check_invariants. The phone's id is a member because the serial check needs it after the test
// body has created the product. The reversed flag is carried from step to step, since one reversal
// changes what the later checks may demand.
class StockPropertyTest : public StockTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // The ASSERT macros only return from this method, so the caller has to ask HasFatalFailure
  // before it goes on. `step` is the label that tells which operation of the sequence broke a
  // rule.
  void check_invariants(bool reversed, const std::string& step) {
    auto found = h.call("stock_check");
    ASSERT_TRUE(found.ok()) << step;
    ASSERT_EQ(found.body, json::array()) << step << ": " << found.body.dump();
    // The newest row is the one with the highest id. COALESCE turns a missing batch into 0 on both
    // sides, as NULL = NULL is not true in SQL and unbatched levels would otherwise find no row. A
    // level without any log row has to be 0.
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM stock_levels sl WHERE qty_milli <> COALESCE((SELECT balance_after_milli "
                     "FROM inventory_log l WHERE l.variant_id = sl.variant_id AND l.warehouse_id = sl.warehouse_id "
                     "AND COALESCE(l.batch_id, 0) = COALESCE(sl.batch_id, 0) ORDER BY l.id DESC LIMIT 1), 0)"),
              0)
        << step;
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM stock_levels WHERE damaged_milli < 0"), 0) << step;
    // One unit is 1000 milli-units, so two phones in stock in a warehouse need a level of 2000
    // there.
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM stock_levels sl WHERE sl.variant_id = " + std::to_string(phone) +
                     " AND sl.qty_milli <> 1000 * (SELECT COUNT(*) FROM serials s WHERE s.variant_id = sl.variant_id "
                     "AND s.warehouse_id = sl.warehouse_id AND s.status = 'in_stock')"),
              0)
        << step;
    // A level that a reversal pushed below zero can stay there for many steps, so this check is
    // off for the rest of the run once one has happened.
    if (!reversed) {
      ASSERT_EQ(scalar("SELECT COUNT(*) FROM stock_levels WHERE qty_milli < 0"), 0) << step;
    }
  }

  std::int64_t phone = 0;
};

TEST_P(StockPropertyTest, LevelsAlwaysAgreeWithTheLog) {
  std::mt19937 rng(GetParam());
  // Gives 0 to n - 1, so n must be above zero. The engine's output is fixed by its seed, which
  // makes a failing sequence repeatable.
  auto pick = [&](std::int64_t n) { return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)); };
  set_module("serials", true);
  set_module("loose_units", true);
  set_module("warehouses", true);
  const std::int64_t back = add_warehouse("Back");
  const std::int64_t warehouses[] = {main_wh, back};
  const auto bolt = add_product({.name = "Bolt", .code = "BOLT", .cost_paisa = 50});
  const auto oil = add_product({.name = "Oil", .code = "OIL", .unit = "l", .cost_paisa = 900});
  const auto syrup = add_product({.name = "Syrup", .code = "SY", .has_batches = true, .cost_paisa = 70});
  phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true, .cost_paisa = 9000});
  const auto drum = add_product({.name = "Drum", .code = "DR", .cost_paisa = 20000});
  // The drum is the parent of the loose product, with 20000 milli-units to the pack; this pair is
  // what the open_pack steps work on.
  const auto loose = add_product(
      {.name = "Loose", .code = "LO", .unit = "l", .parent_product_id = product_of(drum), .pack_qty_milli = 20000});
  const std::int64_t batches[] = {add_batch(syrup, "A", "2026-01-01"), add_batch(syrup, "B", "2027-01-01"),
                                  add_batch(syrup, "C", std::nullopt)};
  const std::int64_t plain[] = {bolt, oil, syrup, drum, loose};
  const char* modes[] = {"add", "remove", "count", "damage", "dispose_damaged", "write_off"};

  std::int64_t next_serial = 0;
  // Each receipt gets its own source id, counted up from 1000, so reversing one touches the rows
  // of that receipt alone.
  std::int64_t next_purchase = 1000;
  std::vector<std::int64_t> purchases;
  bool reversed = false;
  int refused = 0;

  for (int step = 0; step < 250; ++step) {
    const std::int64_t wh = warehouses[pick(2)];
    const int op = static_cast<int>(pick(7));
    std::string what;
    Answer a;
    if (op == 0 || op == 1) {  // plain adjustment
      const auto v = plain[pick(5)];
      // The two products kept in litres take any quantity from 0 to 5999; the others take 0 to 5
      // whole units. Zero is drawn on purpose along with the rest.
      const bool fractional = v == oil || v == loose;
      const std::int64_t qty = fractional ? pick(6000) : 1000 * pick(6);
      json extra = {{"warehouseId", wh}};
      // Without a batchId the adjustment names no batch, so syrup is also tried that way.
      if (v == syrup && pick(2)) extra["batchId"] = batches[pick(3)];
      a = h.call("adjust_stock", adjust(v, modes[pick(6)], qty, extra));
      what = "adjust " + a.text;
    } else if (op == 2) {  // serial units in or out
      const bool in = pick(2) == 0;
      json serials = json::array();
      const std::int64_t n = 1 + pick(3);
      if (in) {
        // The counter moves on even when the command is refused, so no serial is offered twice as
        // a new one.
        for (std::int64_t i = 0; i < n; ++i) serials.push_back("SN-" + std::to_string(next_serial++));
      } else {
        // The lock on the connection ends with this block, before the command below is called.
        auto db = h.state().db.lock();
        auto st = db->prepare("SELECT serial FROM serials WHERE status = 'in_stock' AND warehouse_id = ?1 LIMIT ?2");
        st->bind(1, wh).bind(2, n);
        while (*st->step()) serials.push_back(st->text_at(0).value());
      }
      // Nothing is in stock here to take out; the step is skipped, and the tables are as the last
      // check left them.
      if (serials.empty()) continue;
      a = h.call("adjust_stock", adjust(phone, in ? "add" : (pick(2) ? "write_off" : "remove"),
                                        1000 * static_cast<std::int64_t>(serials.size()),
                                        {{"warehouseId", wh}, {"serials", serials}}));
      what = "serials " + a.text;
    } else if (op == 3) {  // transfer, plain or serialised
      json l;
      if (pick(3) == 0) {
        // Unlike the step above, an empty list is not skipped: it goes out as a transfer of
        // quantity 0.
        json serials = json::array();
        auto db = h.state().db.lock();
        auto st = db->prepare("SELECT serial FROM serials WHERE status = 'in_stock' AND warehouse_id = ?1 LIMIT 2");
        st->bind(1, wh);
        while (*st->step()) serials.push_back(st->text_at(0).value());
        l = {{"variantId", phone}, {"qtyMilli", 1000 * static_cast<std::int64_t>(serials.size())},
             {"serials", serials}};
      } else {
        const auto v = plain[pick(5)];
        // Oil moves 1 to 4000 milli-units, so mostly fractions of a litre; the rest move 1 to 4
        // whole units.
        l = {{"variantId", v}, {"qtyMilli", v == oil ? 1 + pick(4000) : 1000 * (1 + pick(4))}};
      }
      a = h.call("transfer_stock", {{"input", {{"fromWarehouseId", wh},
                                               {"toWarehouseId", wh == main_wh ? back : main_wh},
                                               {"lines", json::array({l})},
                                               {"notes", ""}}}});
      what = "transfer " + a.text;
    } else if (op == 4) {  // open packs
      a = h.call("open_pack", {{"input", {{"looseVariantId", loose}, {"packsMilli", 1000 * (1 + pick(2))},
                                          {"warehouseId", wh}}}});
      what = "open_pack " + a.text;
    } else if (op == 5) {  // a receipt through the writer, as purchasing books it
      const auto v = plain[pick(5)];
      std::optional<std::int64_t> batch;
      if (v == syrup && pick(2)) batch = batches[pick(3)];
      receive(v, wh, 1000 * (1 + pick(5)), batch, next_purchase);
      purchases.push_back(next_purchase++);
      what = "receive";
    } else {  // a purchase deleted: its movements reversed
      if (purchases.empty()) continue;
      // The source stays in the list after its reversal, so the same purchase can be drawn and
      // reversed again later.
      const auto source = purchases[static_cast<std::size_t>(pick(static_cast<std::int64_t>(purchases.size())))];
      auto db = h.state().db.lock();
      auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
      ASSERT_TRUE(services::stock::reverse_stock_movements(db.conn(), "purchase", source, "purchase_reversal",
                                                           "deleted", admin_id, "t", "2026-10-09")
                      .ok());
      ASSERT_TRUE(tx->commit().ok());
      reversed = true;
      what = "reverse";
    }
    if (!what.empty() && a.rejected()) ++refused;
    check_invariants(reversed, "step " + std::to_string(step) + " " + what);
    // A broken rule would show up again in every later step, so the run stops at the first one.
    if (HasFatalFailure()) return;
  }
  // The sequence exercised both outcomes.
  EXPECT_GT(refused, 0);
  // Guards against a sequence that passes because most of its steps were refused or skipped.
  EXPECT_GT(log_rows(), 100);
}

// Each seed is a test of its own with its own sequence.
INSTANTIATE_TEST_SUITE_P(Seeds, StockPropertyTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace qalix::test
