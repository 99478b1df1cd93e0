// The stock writer and the services around it, called as the invoice engine
// and purchasing call them: inside one open transaction on the connection.
#include <gtest/gtest.h>

#include <limits>

#include "test_tx.h"
#include "stock_fixture.h"

namespace qalix::test {
namespace {

using services::stock::StockLot;
using services::stock::StockMovement;
using services::stock::TransferLine;

// Calls the stock services directly, with no command in between, and compares their results with
// the levels and the log. Most calls go through in_tx, which hands the work the open connection
// and commits on success; apply adds a movement built by move. Because each call has its own
// transaction, what one call committed is the starting stock of the next, so the order of the
// lines in a test matters. Products, batches and opening stock come from the fixture's helpers.
class StockWriterTest : public StockTest {
 protected:
  // Runs `work` in one write transaction, committed only when it succeeds.
  template <class F>
  auto in_tx(F&& work) {
    // The lock is taken before the transaction and so outlives it: a transaction left uncommitted
    // after a failure ends while the connection is still held.
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    auto r = work(db.conn());
    if (r.ok()) {
      EXPECT_TRUE(tx->commit().ok());
    }
    return r;
  }

  // An adjustment in the main warehouse at unit cost 0 and without a source id. The fields are
  // filled by position, so a change in their order in StockMovement has to be followed here.
  StockMovement move(std::int64_t variant, std::int64_t qty, std::optional<std::int64_t> batch = std::nullopt) {
    return StockMovement{variant, main_wh, batch, std::nullopt, "adjustment", qty, 0, "adjustment", std::nullopt,
                         "", admin_id, "2026-10-09T08:00:00.000Z", "2026-10-09"};
  }
  // A successful result is the balance of the touched level after the movement, in milli-units.
  Result<std::int64_t> apply(const StockMovement& m, bool allow_negative) {
    return in_tx([&](db::Connection& c) { return services::stock::apply_stock_movement(c, m, allow_negative); });
  }
};

TEST_F(StockWriterTest, TheOutOfStockRuleRefusesOnlyDecreasesEndingBelowZero) {
  const auto v = add_product({.name = "Filter", .code = "F1"});
  ASSERT_EQ(*apply(move(v, 5000), false), 5000);
  EXPECT_EQ(scalar("SELECT balance_after_milli FROM inventory_log"), 5000);
  EXPECT_EQ(scalar("SELECT damaged_milli FROM stock_levels"), 0);

  // 5000 - 5001 would end at -1. The refusal leaves both the level and the log as they were.
  auto refused = apply(move(v, -5001), false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), AppError::validation("errors.outOfStock"));
  EXPECT_EQ(level(v, main_wh), 5000);
  EXPECT_EQ(log_rows(), 1);

  // Ending at exactly zero is allowed. From there the balance runs 0, -3000, -1000 and stays at
  // -1000, each line building on the one before.
  EXPECT_EQ(*apply(move(v, -5000), false), 0);
  EXPECT_FALSE(apply(move(v, -1), false).ok());
  EXPECT_EQ(*apply(move(v, -3000), true), -3000);
  EXPECT_EQ(*apply(move(v, 2000), false), -1000);  // an increase is never refused
  EXPECT_FALSE(apply(move(v, -1), false).ok());    // already below zero
  EXPECT_EQ(*apply(move(v, 0), false), -1000);     // a zero movement is logged

  // A level with no row counts as 0: taking out 1 is refused, and with negatives allowed the row
  // starts at -2000.
  const auto w = add_product({.name = "Other", .code = "O1"});
  EXPECT_FALSE(apply(move(w, -1), false).ok());  // no row yet
  EXPECT_EQ(*apply(move(w, -2000), true), -2000);
  expect_levels_match_log();
}

TEST_F(StockWriterTest, BatchedAndUnbatchedLevelsAreSeparateRows) {
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true});
  const auto b = add_batch(v, "B7", "2027-01-01");
  ASSERT_EQ(*apply(move(v, 4000), false), 4000);
  // The balance is the batch's own 1500, not the 5500 the variant holds in all.
  ASSERT_EQ(*apply(move(v, 1500, b), false), 1500);
  EXPECT_EQ(scalar("SELECT balance_after_milli FROM inventory_log ORDER BY id DESC LIMIT 1"), 1500);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_levels"), 2);
}

TEST_F(StockWriterTest, FaultsAreDatabaseErrorsAndOverflowIsRefused) {
  const auto v = add_product({.name = "Filter", .code = "F1"});
  // An unknown kind and an unknown variant both come back as database errors, although negative
  // stock is allowed here, and neither leaves a log row.
  auto m = move(v, 1000);
  m.kind = "gift";
  EXPECT_EQ(apply(m, true).error().kind(), ErrorKind::Database);
  EXPECT_EQ(apply(move(999999, 1000), true).error().kind(), ErrorKind::Database);
  EXPECT_EQ(log_rows(), 0);

  // A level, and a variant's stock over all its levels, stays within the
  // range of a level: at the limit, one milli-unit more is refused, naming
  // the level that is full.
  const auto syrup = add_product({.name = "Syrup", .code = "S1", .has_batches = true});
  const auto batch = add_batch(syrup, "B1", std::nullopt);
  ASSERT_TRUE(apply(move(v, kMaxLevelMilli - 10), true).ok());
  // The first level stands at the limit less 10. Adding 11 ends one above the upper limit, and
  // taking out twice the limit less 9 ends one below the lower one. Syrup starts at 0 and would
  // end one above.
  for (const auto& refused : {move(v, 11), move(v, -2 * kMaxLevelMilli + 9), move(syrup, kMaxLevelMilli + 1)}) {
    auto over = apply(refused, true);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), level_full(StockLevel::warehouse));
  }
  // Both ends of the range are allowed: 10 more lands exactly on the limit, and twice the limit
  // less lands exactly on its negative.
  ASSERT_TRUE(apply(move(v, 10), true).ok());
  ASSERT_TRUE(apply(move(v, -2 * kMaxLevelMilli), true).ok());
  // Two levels of one variant, each within the range and their sum not.
  ASSERT_TRUE(apply(move(syrup, kMaxLevelMilli), true).ok());
  // The batch would hold just 1, but with the unbatched level at the limit the variant's sum goes
  // one over, so the variant is named.
  auto summed = apply(move(syrup, 1, batch), true);
  ASSERT_FALSE(summed.ok());
  EXPECT_EQ(summed.error(), level_full(StockLevel::variant));
  ASSERT_TRUE(apply(move(syrup, -1, batch), true).ok());
  // The batch stands at -1 after the movement above, so this ends one over the limit. The
  // variant's sum is over as well, yet the batch is named: a level's own range is reported ahead
  // of the sum.
  auto batch_full = apply(move(syrup, kMaxLevelMilli + 2, batch), true);
  ASSERT_FALSE(batch_full.ok());
  EXPECT_EQ(batch_full.error(), level_full(StockLevel::batch));
  expect_levels_match_log();

  // The log is append-only, and the database itself refuses to change or delete its rows.
  auto db = h.state().db.lock();
  EXPECT_FALSE(db->exec("UPDATE inventory_log SET qty_milli = 0").ok());
  EXPECT_FALSE(db->exec("DELETE FROM inventory_log").ok());
}

TEST_F(StockWriterTest, BatchesAreAllocatedEarliestExpiryFirstWithUndatedLast) {
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true});
  // The batches are created and received in the reverse of their expiry order, so neither ids nor
  // receipts could give the expected result by accident.
  const auto c = add_batch(v, "C", std::nullopt);
  const auto b = add_batch(v, "B", "2025-03-01");
  const auto a = add_batch(v, "A", "2025-01-10");
  receive(v, main_wh, 1000, c);
  receive(v, main_wh, 5000, b);
  receive(v, main_wh, 2000, a);
  receive(v, main_wh, 4000);

  // 8500 is filled with 2000 from A, 5000 from B and 1000 from C; the last 500 come from the
  // unbatched stock, which is used after every batch. With no day given, no batch is passed over
  // for its date.
  auto lots = in_tx(
      [&](db::Connection& conn) { return services::stock::allocate_batches(conn, v, main_wh, 8500, std::nullopt); });
  ASSERT_TRUE(lots.ok());
  EXPECT_EQ(*lots, (std::vector<StockLot>{{a, std::nullopt, 2000}, {b, std::nullopt, 5000}, {c, std::nullopt, 1000},
                                          {std::nullopt, std::nullopt, 500}}));

  // A batch can still be used on its expiry day and is passed over from the day after, when B
  // comes first.
  auto on_day = in_tx([&](db::Connection& conn) {
    return services::stock::allocate_batches(conn, v, main_wh, 1000, std::string_view("2025-01-10"));
  });
  EXPECT_EQ(on_day->front().batch_id, a);
  auto day_after = in_tx([&](db::Connection& conn) {
    return services::stock::allocate_batches(conn, v, main_wh, 1000, std::string_view("2025-01-11"));
  });
  EXPECT_EQ(day_after->front().batch_id, b);

  // Equal expiry dates go by batch id.
  const auto v2 = add_product({.name = "Drops", .code = "D1", .has_batches = true});
  const auto first = add_batch(v2, "X1", "2026-05-05");
  const auto second = add_batch(v2, "X2", "2026-05-05");
  // The later batch is received first, so the result shows that the id decides and not the order
  // of receipt.
  receive(v2, main_wh, 1000, second);
  receive(v2, main_wh, 1000, first);
  auto tie = in_tx(
      [&](db::Connection& conn) { return services::stock::allocate_batches(conn, v2, main_wh, 1500, std::nullopt); });
  EXPECT_EQ(*tie, (std::vector<StockLot>{{first, std::nullopt, 1000}, {second, std::nullopt, 500}}));
  // A quantity of 0 gives an empty list, not an error.
  auto none = in_tx(
      [&](db::Connection& conn) { return services::stock::allocate_batches(conn, v2, main_wh, 0, std::nullopt); });
  EXPECT_TRUE(none->empty());
}

TEST_F(StockWriterTest, PlanningChecksTheLineAndItsSerials) {
  const auto pcs = add_product({.name = "Bolt", .code = "B1"});
  const auto litres = add_product({.name = "Oil", .code = "L1", .unit = "l"});
  const auto service = add_product({.name = "Wash", .code = "W1", .kind = "service"});
  const auto phone = add_product({.name = "Phone", .code = "P1", .is_serialized = true});
  set_module("serials", true);
  const auto other_wh = add_warehouse("Back");
  // Three phones, written straight to the table: one in stock here, one in the other warehouse and
  // one sold. The key holds letters and digits in upper case, so 'ab-12' is found as AB12.
  h.exec("INSERT INTO serials (uuid, variant_id, serial, serial_key, warehouse_id, status, created_at, updated_at) "
         "VALUES ('s1', " + std::to_string(phone) + ", 'ab-12', 'AB12', " + std::to_string(main_wh) +
         ", 'in_stock', 'x', 'x'), ('s2', " + std::to_string(phone) + ", 'CD34', 'CD34', " +
         std::to_string(other_wh) + ", 'in_stock', 'x', 'x'), ('s3', " + std::to_string(phone) +
         ", 'EF56', 'EF56', " + std::to_string(main_wh) + ", 'sold', 'x', 'x')");

  // Turns a plan into text to compare: "ok:" with the number of lots, or the detail of the error.
  auto plan = [&](std::int64_t v, std::int64_t qty, std::vector<std::string> serials = {}) -> std::string {
    TransferLine line{v, std::nullopt, test::sent_as_is(qty), serials};
    auto r = in_tx([&](db::Connection& c) { return services::stock::plan_stock_out(c, line, main_wh); });
    return r.ok() ? "ok:" + std::to_string(r->size()) : r.error().detail();
  };
  // 1500 is one and a half pieces, refused for a bolt, while the oil kept in litres takes it. No
  // stock was received for either, so an accepted plan does not mean that the level covers it.
  EXPECT_EQ(plan(pcs, 1500), "errors.quantity");
  EXPECT_EQ(plan(pcs, 0), "errors.quantity");
  EXPECT_EQ(plan(pcs, -1000), "errors.quantity");
  EXPECT_EQ(plan(litres, 1500), "ok:1");
  EXPECT_EQ(plan(service, 1000), "errors.productGone");
  // Three units need three serials, and the blank one is dropped, leaving two. Neither A1 nor B2
  // exists, so the count is checked before the serials are looked up.
  EXPECT_EQ(plan(phone, 3000, {"A1", "  ", "B2"}), "errors.serialsCount");
  EXPECT_EQ(plan(phone, 1000, {"cd-34"}), "errors.serialNotInStock");  // in another warehouse
  EXPECT_EQ(plan(phone, 1000, {"EF56"}), "errors.serialNotInStock");   // sold
  // Two spellings of the same key name one unit twice, which is refused even though the count is
  // right.
  EXPECT_EQ(plan(phone, 2000, {"ab-12", "AB12"}), "errors.serialInvalid");
  EXPECT_EQ(plan(phone, 1000, {" ab 12 "}), "ok:1");
  // With the module off the serials are not looked at: one unknown serial for two units passes.
  set_module("serials", false);
  EXPECT_EQ(plan(phone, 2000, {"whatever"}), "ok:1");
  h.exec("UPDATE product_variants SET deleted_at = 'x' WHERE id = " + std::to_string(pcs));
  EXPECT_EQ(plan(pcs, 1000), "errors.productGone");
}

TEST_F(StockWriterTest, AverageCostIsTheWeightedMeanRoundedHalfUp) {
  struct Case {
    std::int64_t old_cost, on_hand, qty, cost, want;
  };
  // The first case is (3000 * 10000 + 1000 * 12000) / 4000 = 10500. Where there is no stock on
  // hand, no old cost or nothing coming in, there is nothing to weigh and the new cost is taken as
  // it is.
  const Case cases[] = {
      {10000, 3000, 1000, 12000, 10500},  // the worked example
      {100, 1000, 1000, 101, 101},        // 100.5 rounds up
      {100, 2000, 1000, 101, 100},        // 100.33
      {100, 0, 1000, 250, 250},           // nothing on hand
      {100, -500, 1000, 250, 250},        // below zero on hand
      {0, 3000, 1000, 250, 250},          // no old cost
      {100, 3000, 0, 250, 250},           // nothing coming in
      // Products far beyond 64 bits stay exact (the stock at its limit).
      {std::numeric_limits<std::int64_t>::max() / 2, kMaxQtyMilli, 1000, std::numeric_limits<std::int64_t>::max() / 2,
       std::numeric_limits<std::int64_t>::max() / 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto v = add_product({.name = "Item" + std::to_string(n), .code = "I" + std::to_string(n++),
                                .cost_paisa = c.old_cost});
    // Only the old stock is booked before the call; the incoming quantity is passed as an argument
    // and must not be in the level yet, or it would be weighed twice. A case with 0 on hand has no
    // level row at all.
    if (c.on_hand != 0) receive(v, main_wh, c.on_hand);
    auto r = in_tx([&](db::Connection& conn) {
      return services::stock::update_average_cost(conn, v, c.qty, c.cost, "2026-10-09T08:00:00.000Z");
    });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.want) << "case " << n;
    // The new average is both returned and stored on the variant.
    EXPECT_EQ(scalar("SELECT cost_paisa FROM product_variants WHERE id = " + std::to_string(v)), c.want);
  }
}

TEST_F(StockWriterTest, BatchesAreFoundByNumberAndExpiry) {
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true});
  // The number goes through BatchNo::check first, and QX_TRY returns its error from the lambda,
  // which is why the return type is spelled out.
  auto find = [&](std::string no, std::optional<std::string_view> exp) {
    return in_tx(
        [&](db::Connection& c) -> Result<std::optional<std::int64_t>> {
          return services::stock::find_or_create_batch(c, v, QX_TRY(BatchNo::check(no)), std::nullopt, exp, 10, "x");
        });
  };
  // A blank number means no batch: the call succeeds with nothing and adds no row.
  EXPECT_EQ(*find("  ", std::nullopt), std::nullopt);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM batches"), 0);
  const auto b1 = *find("B1", std::string_view("2025-06-30"));
  // The number is trimmed before it is compared. Number and expiry together identify a batch, so
  // B1 without a date is a second one.
  EXPECT_EQ(*find(" B1 ", std::string_view("2025-06-30")), b1);
  EXPECT_NE(*find("B1", std::nullopt), b1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM batches"), 2);
}

TEST_F(StockWriterTest, ReversalWritesTheOppositeOfWhatTheSourceStillNets) {
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true});
  const auto b7 = add_batch(v, "B7", "2027-01-01");
  receive(v, main_wh, 5000, b7, 900);
  receive(v, main_wh, 5000, std::nullopt, 900);
  // Each sale is booked under invoice 42, the source that the reversal below looks for.
  auto sell = [&](std::optional<std::int64_t> batch, std::int64_t qty, std::int64_t cost) {
    return in_tx([&](db::Connection& c) {
      return services::stock::apply_stock_movement(c,
                                                   StockMovement{v, main_wh, batch, std::nullopt, "sale", -qty, cost,
                                                                 "invoice", 42, "", admin_id, "t", "2026-10-09"},
                                                   false);
    });
  };
  ASSERT_TRUE(sell(b7, 2000, 70).ok());
  ASSERT_TRUE(sell(std::nullopt, 1000, 75).ok());
  auto reverse = [&] {
    return in_tx([&](db::Connection& c) {
      return services::stock::reverse_stock_movements(c, "invoice", 42, "sale_reversal", "", admin_id, "t2",
                                                      "2026-10-10");
    });
  };
  // The invoice nets -2000 on B7 and -1000 unbatched. The reversal writes one row for each, +2000
  // and +1000, and both levels are back at 5000.
  ASSERT_TRUE(reverse().ok());
  EXPECT_EQ(level(v, main_wh, b7), 5000);
  EXPECT_EQ(level(v, main_wh), 5000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE kind = 'sale_reversal'"), 2);
  EXPECT_EQ(scalar("SELECT qty_milli FROM inventory_log WHERE kind = 'sale_reversal' ORDER BY id LIMIT 1"), 2000);
  // The smaller of the two costs is 75, so the row for B7 does not carry the 70 it was sold at.
  EXPECT_EQ(scalar("SELECT MIN(unit_cost_paisa) FROM inventory_log WHERE kind = 'sale_reversal'"), 75);
  const auto rows = log_rows();
  // After the first reversal the invoice nets to zero on both levels, so there is nothing left to
  // write.
  ASSERT_TRUE(reverse().ok());
  EXPECT_EQ(log_rows(), rows);  // a second reversal writes nothing

  // A purchase whose stock was sold meanwhile is undone below zero.
  ASSERT_TRUE(sell(std::nullopt, 5000, 75).ok());
  ASSERT_TRUE(in_tx([&](db::Connection& c) {
                return services::stock::reverse_stock_movements(c, "purchase", 900, "purchase_reversal", "deleted",
                                                                admin_id, "t3", "2026-10-10");
              }).ok());
  // The sale emptied the unbatched level, so taking back the purchase's 5000 ends at -5000. B7
  // still held its 5000 and ends at 0.
  EXPECT_EQ(level(v, main_wh), -5000);
  EXPECT_EQ(level(v, main_wh, b7), 0);
  expect_levels_match_log();
}

TEST_F(StockWriterTest, CleanSerialsAreTrimmedWithBlanksDropped) {
  // A no-break space is trimmed like a blank. Its literal is split because a hex escape takes in
  // every hex digit that follows, and "c3" would be read as part of it.
  EXPECT_EQ(services::stock::collect_clean_serials({" A-1 ", "", "\t", "b2",
                                                    "\xC2\xA0"
                                                    "c3"}),
            (std::vector<std::string>{"A-1", "b2", "c3"}));
  std::vector<std::string> none;
  // An exhausted cursor can be asked again and keeps giving nothing.
  services::stock::SerialCursor cursor(none);
  EXPECT_EQ(cursor.next_clean_serial(), std::nullopt);
  EXPECT_EQ(cursor.next_clean_serial(), std::nullopt);
}

}  // namespace
}  // namespace qalix::test
