// What a saved bill does beyond its own rows: stock portions, serials,
// batches, supplies and buy-backs; tyres, memberships and the job card;
// coupon, loyalty, warranties and commissions; the vehicle, the balance
// collected and the customer's visit.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "create_fixture.h"
#include "db/repo/reports.h"
#include "services/invoice/edit.h"
#include "services/invoice/effects.h"
#include "services/returns.h"
#include "services/product_search.h"

namespace qalix::test {
namespace {

// The quotes are part of the text, so it goes into SQL as it stands. Being a plain pointer, it
// needs a std::string on one side of each +, which is why many statements below wrap their first
// literal.
const char* kT = "'2026-01-01T00:00:00Z'";

// The shop that SetUp builds is shared ground for every test here: tests refer to its products,
// serials, customer 7 and vehicle 3 by id, so changing a seed row changes expected strings further
// down. The saves run on business date 2026-10-09 unless a test moves the clock.
class InvoiceEffectsTest : public CreateInvoiceTest {
 protected:
  // The preview of a one-line bill, with selling below zero on or off as
  // asked: its refusal key ("ok" when it passes), the line's stock and expired
  // stock, and the preview's warnings.
  void expect_one_line_preview(const std::string& name, const Draft& draft, bool sell_below_zero, std::string_view key,
                               std::int64_t stock, std::int64_t expired, const std::vector<std::string>& warnings) {
    // The setting stays in the database after the helper returns, so a save that follows in the
    // caller runs under the same rule as the preview.
    h.exec(std::string("UPDATE shop_settings SET sell_zero_stock = ") + (sell_below_zero ? "1" : "0"));
    const auto preview = compute(draft, false);
    // A failed ASSERT only leaves this helper, not the test. Callers therefore look at
    // HasFatalFailure() before they go on to save.
    ASSERT_EQ(key_of(preview), key) << name;
    // A refused preview has no lines to look at, so the stock, expired and warning values of a
    // refused case are not compared; the zeros in those rows are fillers.
    if (!preview.ok()) return;
    EXPECT_EQ(preview.value().lines[0].stockMilli, stock) << name;
    EXPECT_EQ(preview.value().lines[0].expiredMilli, expired) << name;
    std::vector<std::string> keys;
    for (const auto& w : preview.value().warnings) keys.push_back(w.key);
    EXPECT_EQ(keys, warnings) << name;
  }

  void SetUp() override {
    // The base setup comes first because the seeding below already works through its h and its
    // helpers.
    CreateInvoiceTest::SetUp();
    modules({"serials", "batches_expiry", "services", "wash_packages", "vehicles", "credit", "coupons", "loyalty",
             "commission", "tyre_specs"});
    h.exec(std::string("INSERT INTO categories (id, uuid, name, allow_purchase, created_at, updated_at) VALUES "
                       "(9, 'K9', 'Used', 1, ") + kT + ", " + kT + ")");
    // The last two arguments are SQL fragments, extra column names and their values, each starting
    // with a comma because they continue an existing list.
    product(10, "stock", "pcs", 100000, 60000, ", is_serialized", ", 1");
    product(20, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
    product(30, "package", "kg", 80000);
    product(40, "stock", "ml", 200, 100);
    product(50, "stock", "pcs", 20000, 10000, ", category_id", ", 9");
    // Two oils of different grades let the vehicle test see which of them is remembered when both
    // are on one bill.
    product(60, "stock", "ltr", 3000, 2000, ", oil_grade", ", '5W-30'");
    product(61, "stock", "ltr", 3500, 2500, ", oil_grade", ", '10W-40'");
    // One whole package uses 333 thousandths of variant 40. The odd figure makes 1.5 packages use
    // 499.5, which forces a rounding.
    h.exec("INSERT INTO package_supplies (product_id, supply_variant_id, qty_milli) VALUES (30, 40, 333)");
    // Quantities are in thousandths, so each of these starts with 100 units. Variants 10 and 20
    // are left out because their stock is held by serial and by batch.
    for (auto v : {40, 50, 60, 61}) stock(v, 100000);
    h.exec(std::string("INSERT INTO warehouses (id, uuid, name, is_default, is_active, created_at, updated_at) "
                       "VALUES (2, 'W2', 'Back', 0, 1, ") + kT + ", " + kT + ")");
    serial(1, "A1", 1);
    serial(2, "B2", 1);
    serial(3, "C3", 2);
    // The levels must match the serials above: two in warehouse 1 make 2000 and one in warehouse 2
    // makes 1000.
    h.exec(std::string("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES (10, 1, "
                       "2000, ") + kT + "), (10, 2, 1000, " + kT + ")");
    customer(7);
    h.exec(std::string("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, last_odometer_km, "
                       "created_at, updated_at) VALUES (3, 'VH3', 7, 'LEA-1', 'LEA1', 40000, ") + kT + ", " + kT + ")");
  }
  // Inserts a serial of variant 10 only and leaves the stock level alone, so a caller adding
  // serials must raise the level itself. The same text is stored as the lookup key, so pass it in
  // upper case without spaces or dashes, the form in which "B-2" finds B2.
  void serial(std::int64_t id, const std::string& text, std::int64_t warehouse) {
    h.exec("INSERT INTO serials (id, uuid, variant_id, serial, serial_key, warehouse_id, created_at, updated_at) "
           "VALUES (" + std::to_string(id) + ", 'SR" + std::to_string(id) + "', 10, '" + text + "', '" + text +
           "', " + std::to_string(warehouse) + ", " + kT + ", " + kT + ")");
  }
  // Creates the batch and its level in warehouse 1 in one go. The expiry is pasted in as SQL, so a
  // date carries its own quotes and NULL stands bare; the quantity is in thousandths.
  void batch(std::int64_t id, std::int64_t variant, const char* expiry, std::int64_t qty) {
    h.exec("INSERT INTO batches (id, uuid, variant_id, batch_no, expiry_date, created_at, updated_at) VALUES (" +
           std::to_string(id) + ", 'B" + std::to_string(id) + "', " + std::to_string(variant) + ", 'N" +
           std::to_string(id) + "', " + expiry + ", " + kT + ", " + kT + ")");
    h.exec("INSERT INTO stock_levels (variant_id, warehouse_id, batch_id, qty_milli, updated_at) VALUES (" +
           std::to_string(variant) + ", 1, " + std::to_string(id) + ", " + std::to_string(qty) + ", " + kT + ")");
  }
  // Takes the line by value and hands back the changed copy, so a line can be built inside a table
  // entry without a named variable.
  static Line with_serials(Line l, std::vector<std::string> s) {
    l.serials = std::move(s);
    return l;
  }
  static Line of_kind(Line l, Kind k) {
    l.kind = k;
    return l;
  }
};

TEST_F(InvoiceEffectsTest, StockSideOfASale) {
  for (auto [id, text] : {std::pair{4, "D4"}, {5, "E5"}, {6, "F6"}}) serial(id, text, 1);
  // Serials 1, 2, 4, 5 and 6 are now in warehouse 1, so its level goes to five units to agree with
  // them.
  h.exec("UPDATE stock_levels SET qty_milli = 5000 WHERE variant_id = 10 AND warehouse_id = 1");
  product(21, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  product(22, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  // Batch 1 expires first and holds less than the 5000 sold below, so the sale must empty it and
  // take the other 2000 from batch 2.
  batch(1, 20, "'2027-01-01'", 3000);
  batch(2, 20, "'2027-06-01'", 4000);
  batch(3, 21, "'2026-10-08'", 3000);  // expired yesterday
  batch(4, 22, "NULL", 3000);
  batch(9, 40, "NULL", 3000);
  Line chosen = product_line(22, 1000);
  chosen.batchId = 4;
  // Batch 9 belongs to variant 40, while this line sells variant 22. The batch exists and has
  // stock, so only the mismatch of variant can refuse the line.
  Line foreign = product_line(22, 1000);
  foreign.batchId = 9;
  struct Case {
    const char* name;
    Draft draft;
    const char* key;
    const char* movements;  // kind|variant|batch|serial|qty of the bill's log rows
    const char* lots;       // batch|serial|qty of its portions
  };
  // The cases run in order on one shop, so each serial that is sold is gone for the later ones;
  // that is why they use different serials. Log quantities are signed, negative for goods going
  // out, while portions are positive. A package writes no movement of its own, only that of its
  // supply: 1.5 × 333 = 499.5, stored as -500.
  const Case cases[] = {
      {"two serials in stock", draft_of({with_serials(product_line(10, 2000), {" a1 ", "B-2"})}), "ok",
       "sale|10|null|1|-1000;sale|10|null|2|-1000", "null|1|1000;null|2|1000"},
      {"one serial in two spellings", draft_of({with_serials(product_line(10, 2000), {"d-4", "D4"})}),
       "errors.serialNotInStock", "", ""},
      {"a blank serial is skipped", draft_of({with_serials(product_line(10, 1000), {"  ", "E5"})}), "ok",
       "sale|10|null|5|-1000", "null|5|1000"},
      {"a blank serial does not count", draft_of({with_serials(product_line(10, 2000), {"  ", "F6"})}),
       "errors.serialsCount", "", ""},
      {"serial only in another warehouse", draft_of({with_serials(product_line(10, 1000), {"C3"})}),
       "errors.serialNotInStock", "", ""},
      {"batches earliest expiry first", draft_of({product_line(20, 5000)}), "ok",
       "sale|20|1|null|-3000;sale|20|2|null|-2000", "1|null|3000;2|null|2000"},
      {"only batch expired yesterday", draft_of({product_line(21, 2000)}), "errors.outOfStock", "", ""},
      {"chosen batch", draft_of({chosen}), "ok", "sale|22|4|null|-1000", "4|null|1000"},
      {"chosen batch of another variant", draft_of({foreign}), "errors.batchGone", "", ""},
      {"package supplies rounded away from zero", draft_of({of_kind(product_line(30, 1500), Kind::package)}), "ok",
       "supply_use|40|null|null|-500", ""},
      {"buy-back comes in without portions",
       draft_of({product_line(60, 20000), of_kind(product_line(50, -2000), Kind::buyback)}), "ok",
       "sale|60|null|null|-20000;buyback|50|null|null|2000", "null|null|20000"},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, because the accepted bills before it have already changed the
    // data.
    const std::string before = footprint();
    auto r = save(c.draft);
    EXPECT_EQ(key_of_save(r), c.key) << c.name;
    // A refused bill must leave no trace, and there is no invoice id to query, so the loop moves
    // on after comparing footprints.
    if (!r.ok()) {
      EXPECT_EQ(footprint(), before) << c.name;
      continue;
    }
    const auto id = std::to_string(r.value().invoice_id);
    EXPECT_EQ(rows("SELECT kind, variant_id, batch_id, serial_id, qty_milli FROM inventory_log WHERE source_type = "
                   "'invoice' AND source_id = " + id + " ORDER BY id"),
              c.movements)
        << c.name;
    // Portions hang on invoice lines rather than on the invoice, hence the join. Ordering by id
    // keeps the order in which they were written, which the expected strings rely on.
    EXPECT_EQ(rows("SELECT l.batch_id, l.serial_id, l.qty_milli FROM invoice_item_lots l JOIN invoice_items i ON "
                   "i.id = l.invoice_item_id WHERE i.invoice_id = " + id + " ORDER BY l.id"),
              c.lots)
        << c.name;
  }
  // Sold serials point at their line; the refused ones stayed in stock.
  EXPECT_EQ(rows("SELECT s.id, s.status, i.line_no FROM serials s LEFT JOIN invoice_items i ON i.id = "
                 "s.invoice_item_id ORDER BY s.id"),
            "1|sold|1;2|sold|1;3|in_stock|null;4|in_stock|null;5|sold|1;6|in_stock|null");
  // Buy-back: the average cost takes the goods in at the price paid.
  EXPECT_EQ(num("SELECT cost_paisa FROM product_variants WHERE id = 50"), 10196);  // (100×10000 + 2×20000) / 102
}

// Stock in batches that expired before the business date is not for sale:
// the counter's figure and its check leave it out, as the allocation does.
TEST_F(InvoiceEffectsTest, ExpiredBatchesAreNotStockToSell) {
  today = date::year_month_day{date::year{2026}, date::month{10}, date::day{9}};  // the save's business date
  product(21, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  product(23, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  batch(3, 21, "'2026-10-08'", 4000);  // expired yesterday: the only batch
  batch(5, 23, "'2026-10-08'", 3000);  // expired
  batch(6, 23, "'2026-10-09'", 1000);  // last day today: still good
  // The counter's search row: "stock on hand|to sell|expired", by variant.
  auto searched = [&] {
    auto db = h.state().db.lock();
    db::products::ProductFilter filter;
    // The limit is well above the number of seeded variants, so one page holds every row the test
    // looks up.
    filter.limit = 500;
    auto found = services::product_search::search_products(db.conn(), filter, CostView::of(all_permissions()), h.now());
    EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().detail());
    // Keyed by variant, so the checks do not depend on the order of the search results.
    std::map<std::int64_t, std::string> out;
    if (found.ok())
      for (const auto& r : found.value().rows)
        out[r.variantId] = std::to_string(r.stockMilli) + "|" + std::to_string(r.sellableMilli) + "|" +
                           std::to_string(r.expiredMilli);
    return out;
  };
  {
    // This local hides the rows() query helper, so the block around it matters: further down
    // rows(...) means the query again. Looking up an absent variant yields an empty string, which
    // shows up as a failed comparison.
    auto rows = searched();
    EXPECT_EQ(rows[21], "4000|0|4000");  // the only batch expired: nothing to sell
    EXPECT_EQ(rows[23], "4000|1000|3000");
    EXPECT_EQ(rows[20], "0|0|0");             // batch-tracked, no stock
    EXPECT_EQ(rows[40], "100000|100000|0");  // not held by batch
  }

  struct Case {
    const char* name;
    std::int64_t variant, qty;
    bool sell_below_zero;
    const char* key;                           // of the preview and of the save
    std::int64_t stock, expired;               // shown on the line
    std::vector<std::string> warnings;         // of the preview
  };
  // Order matters here too. The third case saves and empties batch 6, so the last one asks for
  // 2000 when variant 23 has only its 3000 expired left. Batch 3 keeps its 4000 throughout, since
  // its first case is refused and its second is only previewed.
  const Case cases[] = {
      {"only an expired batch, below zero off", 21, 1000, false, "errors.outOfStock", 0, 0, {}},
      {"only an expired batch, below zero on", 21, 1000, true, "ok", 0, 4000, {"pos.expiredStockWarning"}},
      {"the good batch covers the line", 23, 1000, false, "ok", 1000, 3000, {}},
      {"more than the good batch, below zero off", 23, 2000, false, "errors.outOfStock", 0, 0, {}},
  };
  for (const auto& c : cases) {
    const auto draft = draft_of({product_line(c.variant, c.qty)});
    expect_one_line_preview(c.name, draft, c.sell_below_zero, c.key, c.stock, c.expired, c.warnings);
    // Without this stop a failed preview check would be followed by a save, and the later cases
    // would run on stock they do not expect.
    if (HasFatalFailure()) return;
    if (c.sell_below_zero) continue;  // a saved sale below zero changes the stock the next cases see
    // For a refused case the save must fail with the preview's key and change nothing; for an
    // accepted one the footprint goes unused.
    const std::string before = footprint();
    EXPECT_EQ(key_of_save(save(draft)), c.key) << c.name;
    if (std::string(c.key) != "ok") {
      EXPECT_EQ(footprint(), before) << c.name;
    }
  }
  // The good batch was sold; the expired ones kept their stock.
  EXPECT_EQ(rows("SELECT batch_id, qty_milli FROM stock_levels WHERE variant_id IN (21, 23) ORDER BY batch_id"),
            "3|4000;5|3000;6|0");

  // Below zero on, the sale of the expired-only strip goes through with the
  // warning, and the strip handed over leaves the expired batch.
  h.exec("UPDATE shop_settings SET sell_zero_stock = 1");
  // Batch 3 drops from 4000 to 3000. The query below sees every level of the variant, so its
  // single row also shows that no level without a batch was opened for the sale.
  auto r = save(draft_of({product_line(21, 1000)}));
  ASSERT_TRUE(r.ok()) << r.error().detail();
  EXPECT_EQ(rows("SELECT batch_id, qty_milli FROM stock_levels WHERE variant_id = 21 ORDER BY batch_id IS NULL"),
            "3|3000");

  // The search agrees: nothing to sell, the expired batch still apart.
  // An option variant's row counts its own batches; a default variant's row
  // its whole product, as its stock does.
  product(24, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  // Both are non-default variants of product 24, so the search has option rows to list in place of
  // the default one.
  h.exec("INSERT INTO product_variants (id, uuid, product_id, is_default, option1_value, retail_price_paisa, "
         "created_at, updated_at) VALUES (25, 'V25', 24, 0, 'Big', 5000, " + std::string(kT) + ", " + kT +
         "), (26, 'V26', 24, 0, 'Small', 5000, " + kT + ", " + kT + ")");
  // Batch 7 ended in January and batch 8 lasts into 2027, so the two options fall on opposite
  // sides of the business date.
  batch(7, 25, "'2026-01-31'", 2000);
  batch(8, 26, "'2027-01-31'", 5000);
  {
    // Variant 23 now shows 3000 on hand instead of 4000, since its good batch was sold. The
    // absence of variant 24 is tested with count, because operator[] would insert the missing key.
    auto after = searched();
    EXPECT_EQ(after[21], "3000|0|3000");
    EXPECT_EQ(after[23], "3000|0|3000");
    EXPECT_EQ(after[25], "2000|0|2000");
    EXPECT_EQ(after[26], "5000|5000|0");
    EXPECT_EQ(after.count(24), 0u);  // listed through its option variants
  }
  // With both options inactive the default row is listed again and adds up their batches: 2000 +
  // 5000 = 7000 on hand, of which 5000 can be sold and 2000 is expired.
  h.exec("UPDATE product_variants SET is_active = 0 WHERE id IN (25, 26)");
  EXPECT_EQ(searched()[24], "7000|5000|2000");

  // With the batches module off nothing counts as expired.
  module_off("batches_expiry");
  // The same 3000 that counted as expired a moment ago is now all for sale; the stock itself has
  // not changed.
  EXPECT_EQ(searched()[21], "3000|3000|0");
}

// Where the shop sells below zero, a sale beyond the fresh stock hands over
// the strips on the shelf: fresh batches first, then the stock without a
// batch, then the expired batches, earliest expiry first, and only the rest
// below zero. Deleting, returning or editing the bill puts each strip back in
// the batch it came from.
TEST_F(InvoiceEffectsTest, ASaleBeyondTheFreshStockTakesTheExpiredStrips) {
  h.exec("UPDATE shop_settings SET sell_zero_stock = 1");
  // The expiry is an SQL fragment with its own quotes, passed straight on to batch().
  struct Batch {
    std::int64_t id;
    const char* expiry;
    std::int64_t qty;
  };
  struct Case {
    const char* name;
    std::int64_t variant;
    std::vector<Batch> batches;
    std::int64_t loose;  // stock without a batch
    std::int64_t sold;
    std::vector<std::string> warnings;
    const char* lots;    // batch|qty of the line's portions
    const char* levels;  // batch|qty of the variant's levels after the sale
  };
  // Each case has its own variant and batch ids, so the bills do not disturb each other and can be
  // undone separately below. In the second case the amounts show the order of taking, not the
  // order of the rows: 1000 fresh and 1000 loose are used up before 1000 of the 2000 expired,
  // though the loose portion is listed last.
  const Case cases[] = {
      {"two expired batches, earliest expiry first", 81, {{31, "'2026-10-05'", 3000}, {32, "'2026-10-01'", 2000}}, 0,
       4000, {"pos.expiredStockWarning"}, "32|2000;31|2000", "31|1000;32|0"},
      {"fresh, then without a batch, then expired", 82, {{33, "'2027-01-01'", 1000}, {34, "'2026-10-01'", 2000}}, 1000,
       3000, {"pos.expiredStockWarning"}, "33|1000;34|1000;null|1000", "33|0;34|1000;null|0"},
      {"more than the shelf holds: the rest below zero", 83, {{35, "'2026-10-01'", 1000}}, 0, 3000,
       {"pos.expiredStockWarning"}, "35|1000;null|2000", "35|0;null|-2000"},
      {"within the fresh stock the expired stays", 84, {{36, "'2027-01-01'", 2000}, {37, "'2026-10-01'", 1000}}, 0,
       2000, {}, "36|2000", "36|0;37|1000"},
  };
  // SQLite sorts null first by default; ordering by batch_id IS NULL puts the stock without a
  // batch last, where the expected strings have it.
  auto levels_of = [&](std::int64_t variant) {
    return rows("SELECT batch_id, qty_milli FROM stock_levels WHERE variant_id = " + std::to_string(variant) +
                " ORDER BY batch_id IS NULL, batch_id");
  };
  std::map<std::int64_t, std::int64_t> bills;  // variant → invoice
  for (const auto& c : cases) {
    product(c.variant, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
    for (const auto& b : c.batches) batch(b.id, c.variant, b.expiry, b.qty);
    // With no loose stock no such level is created, so a null entry in the expected levels of
    // those cases can only come from the sale itself, as the -2000 of variant 83 does.
    if (c.loose) stock(c.variant, c.loose);
    const auto draft = draft_of({product_line(c.variant, c.sold)});
    const auto preview = compute(draft, false);
    ASSERT_EQ(key_of(preview), "ok") << c.name;
    std::vector<std::string> keys;
    for (const auto& w : preview.value().warnings) keys.push_back(w.key);
    EXPECT_EQ(keys, c.warnings) << c.name;
    auto r = save(draft);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().detail();
    // The invoice ids are kept because the delete, return and edit below each undo one of these
    // bills.
    bills[c.variant] = r.value().invoice_id;
    EXPECT_EQ(rows("SELECT l.batch_id, l.qty_milli FROM invoice_item_lots l JOIN invoice_items i ON i.id = "
                   "l.invoice_item_id WHERE i.invoice_id = " + std::to_string(r.value().invoice_id) + " ORDER BY l.id"),
              c.lots)
        << c.name;
    EXPECT_EQ(levels_of(c.variant), c.levels) << c.name;
  }
  // Home's expiring count is the shelf's: the emptied expired batch (32) is
  // gone from it, the ones with strips left (31, 34, 37) stay.
  {
    auto db = h.state().db.lock();
    // Batch 35 was emptied by its sale as well. Batches 33 and 36 are empty too and expire only in
    // 2027, after the date passed here.
    EXPECT_EQ(db::reports::count_expiring_batches(db.conn(), "2026-11-08").value(), 3);
  }

  // The undo of each kind puts the strips back where they came from.
  const UserPublic admin{1, "Admin", "admin", Role::admin};
  // Runs one service call inside its own write transaction and commits only if it succeeded. The
  // lock is held just for the call, so the levels are read after it has been released. A failed
  // ASSERT leaves only this lambda.
  auto in_tx = [&](const std::function<Status(db::Connection&)>& work) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), TestTx::key());
    ASSERT_TRUE(tx.ok());
    const auto done = work(db.conn());
    ASSERT_TRUE(done.ok()) << done.error().detail();
    ASSERT_TRUE(tx->commit().ok());
  };
  const auto at = format_instant(h.now());
  // Bill 82 took 1000 from each of three places, and each gets exactly its own 1000 back; the
  // expired batch 34 returns to 2000.
  in_tx([&](db::Connection& c) { return services::invoice::delete_saved_invoice(c, admin, bills[82], "wrong", at); });
  EXPECT_EQ(levels_of(82), "33|1000;34|2000;null|1000");
  in_tx([&](db::Connection& c) -> Status {
    // No lines are listed, and the whole bill comes back: 2000 to batch 31 and 2000 to batch 32,
    // which restores their 3000 and 2000.
    services::returns::ReturnRequest all{bills[81], {}, std::nullopt, "cash", "unopened"};
    QX_CHECK(services::returns::record_return(c, admin, all, h.now(), at));
    return {};
  });
  EXPECT_EQ(levels_of(81), "31|3000;32|2000");
  in_tx([&](db::Connection& c) -> Status {
    // The edit puts back all 3000 of the old bill before selling 1000 again. Batch 35 goes from 0
    // to 1000 and back to 0, while the level without a batch rises from -2000 to 0 and keeps its
    // row.
    QX_CHECK(services::invoice::edit_saved_invoice(c, admin, bills[83], draft_of({product_line(83, 1000)}), "fewer",
                                                   at));
    return {};
  });
  EXPECT_EQ(levels_of(83), "35|0;null|0");
}

// A line naming its batch is filled from that batch alone; a batch that
// expired before the bill's date (a bill held before midnight and recalled
// after) holds nothing to sell, so the line is refused, or warned of where
// the shop sells below zero, and preview and save agree.
TEST_F(InvoiceEffectsTest, ALineNamingAnExpiredBatchIsFilledOnlyByExpiredStock) {
  product(41, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  product(43, "stock", "pcs", 5000, 3000, ", has_batches", ", 1");
  // Batch ids 41 and 43 happen to equal the variant ids they belong to, while batch 42 is also of
  // variant 41. The second argument of batch() is the variant.
  batch(41, 41, "'2026-10-08'", 2000);  // expired yesterday
  batch(42, 41, "'2027-01-01'", 1000);
  batch(43, 43, "'2027-01-01'", 5000);
  // The line always sells variant 41, whichever batch it names, so naming batch 43 gives a line
  // whose batch belongs to another item.
  auto named = [](std::int64_t batch_id, std::int64_t qty) {
    Line l = product_line(41, qty);
    l.batchId = batch_id;
    return l;
  };
  struct Case {
    const char* name;
    Line line;
    bool sell_below_zero;
    const char* key;  // of the preview and of the save
    std::int64_t stock, expired;
    std::vector<std::string> warnings;
  };
  // In the second case the expired batch could make up the missing 1000, but a named batch is not
  // topped up from another. The third case has selling below zero on, which does not excuse a
  // batch of the wrong item. The last two succeed and take 1000 each from batches 41 and 42.
  const Case cases[] = {
      {"the expired batch, below zero off", named(41, 1000), false, "errors.outOfStock", 0, 0, {}},
      {"a fresh batch holding too little", named(42, 2000), false, "errors.outOfStock", 0, 0, {}},
      {"another item's batch", named(43, 1000), true, "errors.batchGone", 0, 0, {}},
      {"the expired batch, below zero on", named(41, 1000), true, "ok", 0, 2000, {"pos.expiredStockWarning"}},
      {"a fresh batch that covers the line", named(42, 1000), false, "ok", 1000, 0, {}},
  };
  for (const auto& c : cases) {
    const auto draft = draft_of({c.line});
    expect_one_line_preview(c.name, draft, c.sell_below_zero, c.key, c.stock, c.expired, c.warnings);
    if (HasFatalFailure()) return;
    // Here the sale below zero is saved as well, unlike in the test of expired batches, because
    // the only case after it uses a different batch.
    const std::string before = footprint();
    EXPECT_EQ(key_of_save(save(draft)), c.key) << c.name;
    if (std::string(c.key) != "ok") {
      EXPECT_EQ(footprint(), before) << c.name;
    }
  }
  // The strip sold after the warning left the named batch.
  EXPECT_EQ(rows("SELECT batch_id, qty_milli FROM stock_levels WHERE variant_id = 41 ORDER BY batch_id IS NULL, "
                 "batch_id"),
            "41|1000;42|0");
}

TEST_F(InvoiceEffectsTest, ServiceSideOfASale) {
  // Two plans that differ in what they limit: 70 gives 10 washes within 30 days, 71 runs by period
  // and has no number of days set.
  product(70, "membership", "", 500000, 0, ", membership_kind, membership_washes, membership_days",
          ", 'count', 10, 30");
  product(71, "membership", "", 300000, 0, ", membership_kind", ", 'period'");
  product(72, "stock", "pcs", 900000, 500000);
  h.exec("INSERT INTO tyre_specs (product_id, width, profile, rim) VALUES (72, 195, 65, 15)");
  stock(72, 10000);
  // Eight of ten washes are used, so the two washes on the bill below exactly finish the
  // membership.
  h.exec(std::string("INSERT INTO memberships (id, uuid, customer_id, plan_product_id, kind, washes_total, "
                     "washes_used, starts_on, created_at, updated_at) VALUES (4, 'M4', 7, 70, 'count', 10, 8, "
                     "'2026-01-01', ") + kT + ", " + kT + ")");
  // The usage row carries the same 8 washes as washes_used above, so the count and its log agree
  // before the sale.
  h.exec("INSERT INTO membership_usage (membership_id, used_on, count) VALUES (4, '2026-02-01', 8)");
  // One tyre sits where the sale fits a new one and one where it does not, so the test can tell a
  // replaced tyre from one left on.
  h.exec(std::string("INSERT INTO vehicle_tyres_fitted (uuid, vehicle_id, position, fitted_on, created_at) VALUES "
                     "('T1', 3, 'FL', '2025-01-01', ") + kT + "), ('T2', 3, 'RR', '2025-01-01', " + kT + ")");
  h.exec(std::string("INSERT INTO job_cards (id, uuid, job_no, seq, business_date, status, created_at, updated_at) "
                     "VALUES (11, 'J11', 'JC-1', 1, '2026-10-01', 'ready', ") + kT + ", " + kT + ")");

  // Two tyres, two positions: FL replaces a fitted tyre, FR was recorded as empty.
  Line tyre = product_line(72, 2000);
  tyre.tyrePositions = {"FL", "FR"};
  // Two packages are charged to membership 4, one wash per whole unit.
  Line wash = of_kind(product_line(30, 2000), Kind::package);
  wash.membershipId = 4;
  // A quantity of 3000 on a plan means three memberships, not one three times as long.
  auto d = draft_of({tyre, of_kind(product_line(70, 3000), Kind::membership),
                     of_kind(product_line(71, 1000), Kind::membership), wash});
  d.customerId = 7;
  d.vehicleId = 3;
  d.odometerKm = 45000;
  d.jobCardId = 11;
  auto r = save(d);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  const auto id = std::to_string(r.value().invoice_id);
  // Only T1 is taken off, and it names the bill that did so; T2 at RR stays fitted.
  EXPECT_EQ(rows("SELECT uuid, position, removed_on, removed_by_invoice_id FROM vehicle_tyres_fitted WHERE uuid IN "
                 "('T1', 'T2') ORDER BY uuid"),
            "T1|FL|2026-10-09|" + id + ";T2|RR|null|null");
  EXPECT_EQ(rows("SELECT position, variant_id, odometer_km, fitted_on FROM vehicle_tyres_fitted WHERE invoice_id = " +
                 id + " ORDER BY id"),
            "FL|72|45000|2026-10-09;FR|72|45000|2026-10-09");
  // Counting distinct uuids shows that the three memberships of plan 70 are separate rows. Thirty
  // days from 2026-10-09 end on 2026-11-08; plan 71 has no days, so its end stays null.
  EXPECT_EQ(rows("SELECT plan_product_id, kind, washes_total, starts_on, ends_on, status, COUNT(DISTINCT uuid) FROM "
                 "memberships WHERE invoice_id = " + id + " GROUP BY plan_product_id ORDER BY plan_product_id"),
            "70|count|10|2026-10-09|2026-11-08|active|3;71|period|null|2026-10-09|null|active|1");
  // 8 + 2 reaches the total of 10, and the status changes in the same save.
  EXPECT_EQ(rows("SELECT washes_used, status FROM memberships WHERE id = 4"), "10|used_up");
  EXPECT_EQ(rows("SELECT count, used_on FROM membership_usage WHERE invoice_id = " + id), "2|2026-10-09");
  // The link is kept on both sides: the card stores the invoice, and the invoice stores the card.
  EXPECT_EQ(rows("SELECT status, invoice_id FROM job_cards WHERE id = 11"), "delivered|" + id);
  EXPECT_EQ(num("SELECT job_card_id FROM invoices WHERE id = " + id), 11);

  // The same card cannot be closed by a second bill; a cancelled card by none.
  auto again = draft_of({product_line(72, 1000)});
  // The card is now delivered, so it refuses any further bill.
  again.jobCardId = 11;
  EXPECT_EQ(key_of_save(save(again)), "errors.jobCardClosed");
  h.exec(std::string("INSERT INTO job_cards (id, uuid, job_no, seq, business_date, status, created_at, updated_at) "
                     "VALUES (12, 'J12', 'JC-2', 2, '2026-10-01', 'cancelled', ") + kT + ", " + kT + ")");
  again.jobCardId = 12;
  EXPECT_EQ(key_of_save(save(again)), "errors.jobCardClosed");
}

TEST_F(InvoiceEffectsTest, CommissionsOfASale) {
  // Staff member 3 is tied to user 1, the signed-in user, and is the one paid when a bill names
  // nobody. The other two have no user.
  h.exec(std::string("INSERT INTO staff (id, uuid, name, created_at, updated_at, user_id) VALUES "
                     "(1, 'S1', 'A', ") + kT + ", " + kT + ", NULL), (2, 'S2', 'B', " + kT + ", " + kT +
         ", NULL), (3, 'S3', 'C', " + kT + ", " + kT + ", 1)");
  h.exec("UPDATE shop_settings SET labour_commission_bp = 1000");
  // Percent values are in hundredths of a percent: 500 is 5%. The margin on three pieces is 3 ×
  // (1200 - 1000) = 600, so the commission is 30.
  product(80, "stock", "pcs", 1200, 1000, ", commission_kind, commission_value", ", 'percent', 500");
  // Three products share a fixed 150 per piece and differ in cost. A margin of 200 covers it, a
  // margin of 100 does not and pays nothing, and a cost of 0 counts as unknown, so the margin does
  // not block the payment.
  product(81, "stock", "pcs", 1200, 1000, ", commission_kind, commission_value", ", 'fixed', 150");
  product(82, "stock", "pcs", 1200, 1100, ", commission_kind, commission_value", ", 'fixed', 150");
  product(83, "stock", "pcs", 1200, 0, ", commission_kind, commission_value", ", 'fixed', 150");
  h.exec(std::string("INSERT INTO categories (id, uuid, name, commission_kind, commission_value, created_at, "
                     "updated_at) VALUES (8, 'K8', 'Paid', 'fixed', 101, ") + kT + ", " + kT + ")");
  // This product has no rule of its own, so the fixed 101 of category 8 applies to it.
  product(84, "stock", "pcs", 100000, 1, ", category_id", ", 8");
  product(85, "stock", "pcs", 100000, 1, ", commission_kind, commission_value", ", 'fixed', 1");
  for (auto v : {80, 81, 82, 83, 84, 85}) stock(v, 100000);
  // Labour is a free-text service line without a product. It names its own staff member, so it
  // pays without any service man on the bill.
  Line labour;
  labour.kind = Kind::service;
  labour.description = "Engine work";
  labour.qtyMilli = 1000;
  labour.unitPricePaisa = 2545;
  labour.staffId = 2;
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::int64_t> service_men;
    const char* commissions;  // line|staff|basis|amount
  };
  // Labour at 10% of 2545 is 254.5, paid as 255. Shares follow the order in which the service men
  // are named: 101 splits into 51 and 50, and a single paisa gives 1 to the first and a row of 0
  // to the second.
  const Case cases[] = {
      {"labour 1000 bp of 2545, rounded half away", {labour}, {}, "1|2|labour|255"},
      {"percent of margin", {product_line(80, 3000)}, {1}, "1|1|fixed|30"},
      {"fixed within the margin", {product_line(81, 2000)}, {1}, "1|1|fixed|300"},
      {"fixed above the margin is not paid", {product_line(82, 2000)}, {1}, ""},
      {"fixed without a known cost", {product_line(83, 2000)}, {1}, "1|1|fixed|300"},
      {"category rule shared, the odd paisa to the first", {product_line(84, 1000)}, {1, 2},
       "1|1|fixed|51;1|2|fixed|50"},
      {"one paisa over two still writes both rows", {product_line(85, 1000)}, {2, 1}, "1|2|fixed|1;1|1|fixed|0"},
      {"the signed-in user's staff member when nobody is named", {product_line(80, 3000)}, {}, "1|3|fixed|30"},
  };
  for (const auto& c : cases) {
    auto d = draft_of({});
    d.lines = c.lines;
    d.serviceMen.assign(c.service_men.begin(), c.service_men.end());
    auto r = save(d);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().detail();
    // Only rows not yet reversed count as what the bill pays; ordering by id keeps the order in
    // which the shares were written.
    EXPECT_EQ(rows("SELECT i.line_no, c.staff_id, c.basis, c.amount_paisa FROM staff_commissions c JOIN invoice_items "
                   "i ON i.id = c.invoice_item_id WHERE c.invoice_id = " + std::to_string(r.value().invoice_id) +
                   " AND c.reversed_at IS NULL ORDER BY c.id"),
              c.commissions)
        << c.name;
  }
  // Without the module only labour is paid; a rerun retires the earlier rows.
  module_off("commission");
  // The line of product 80 would pay service man 1 with the module on. With it off, one row is
  // left, the labour.
  auto d = draft_of({labour, product_line(80, 3000)});
  d.serviceMen = {1};
  auto r = save(d);
  ASSERT_TRUE(r.ok());
  const auto id = r.value().invoice_id;
  EXPECT_EQ(num("SELECT COUNT(*) FROM staff_commissions WHERE invoice_id = " + std::to_string(id)), 1);
  {
    auto bill = compute(d);
    ASSERT_TRUE(bill.ok());
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), TestTx::key()).value();
    // The item ids are read in line order because they are handed over alongside the priced lines
    // and totals, which must refer to the same lines position by position.
    std::vector<std::int64_t> items;
    auto st = db.conn().prepare("SELECT id FROM invoice_items WHERE invoice_id = ?1 ORDER BY line_no").value();
    st.bind(1, id);
    while (st.step().value()) items.push_back(st.int_at(0).value());
    ASSERT_TRUE(services::invoice::record_staff_commissions(db.conn(), id, items, bill.value().priced_lines,
                                                            bill.value().totals.lines, d, 1, "2026-10-09",
                                                            "2026-10-09T09:00:00.000Z")
                    .ok());
    ASSERT_TRUE(tx.commit().ok());
  }
  // The rerun marks the first labour row as reversed instead of deleting it, so two rows exist,
  // one is active, and the active sum is still 255 rather than 510.
  EXPECT_EQ(rows("SELECT COUNT(*), SUM(reversed_at IS NULL), SUM(CASE WHEN reversed_at IS NULL THEN amount_paisa END) "
                 "FROM staff_commissions WHERE invoice_id = " + std::to_string(id)),
            "2|1|255");
}

TEST_F(InvoiceEffectsTest, RewardsAndWarrantiesOfASale) {
  // Loyalty is fully switched on, so the missing account checked below is due to the bill having
  // no customer.
  h.exec("UPDATE shop_settings SET loyalty_expiry_days = 365");
  h.exec(std::string("INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, created_at, "
                     "updated_at) VALUES (1, 'CP1', 'SAVE', 'SAVE', 'amount', 1000, ") + kT + ", " + kT + ")");
  product(90, "stock", "pcs", 100000, 50000, ", warranty_months", ", 12");
  stock(90, 10000);
  // No customer is set, so the coupon and the warranty must both work without one.
  auto walkin = draft_of({product_line(90, 1000)});
  walkin.couponCode = "SAVE";
  auto r = save(walkin);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  auto id = std::to_string(r.value().invoice_id);
  // The redemption row keeps the discount actually given, and the invoice below repeats it with
  // the coupon's id.
  EXPECT_EQ(rows("SELECT coupon_id, customer_id, discount_paisa FROM coupon_redemptions"), "1|null|1000");
  EXPECT_EQ(rows("SELECT coupon_id, loyalty_points_redeemed, coupon_discount_paisa FROM invoices WHERE id = " + id),
            "1|0|1000");
  EXPECT_EQ(num("SELECT COUNT(*) FROM loyalty_accounts"), 0);
  // A product without serials gets one warranty with a null serial. Twelve months run to the same
  // day of the next year.
  EXPECT_EQ(rows("SELECT serial_id, customer_id, starts_on, ends_on, status FROM warranties"),
            "null|null|2026-10-09|2027-10-09|active");

  // Serialised warranty line: one warranty per serial, in portion order.
  h.exec("UPDATE products SET warranty_months = 1 WHERE id = 10");
  // The serials are named in the reverse of their id order, so the result can show that warranties
  // follow the line (2, then 1) and not the ids.
  auto sold = draft_of({with_serials(product_line(10, 2000), {"B2", "A1"})});
  sold.customerId = 7;
  r = save(sold);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  EXPECT_EQ(rows("SELECT serial_id, customer_id, ends_on FROM warranties WHERE serial_id IS NOT NULL ORDER BY id"),
            "2|7|2026-11-09;1|7|2026-11-09");
}

TEST_F(InvoiceEffectsTest, VehicleAndCustomerFollowUp) {
  // Rounding to whole rupees is switched off, so the total is the plain sum of the lines.
  h.exec("UPDATE shop_settings SET round_to_rupee = 0");
  // The two oils stand second and fourth, with other goods before and between them. Variant 60 is
  // remembered below: the first oil on the bill, not the first line or the last oil.
  auto d = draft_of({product_line(40, 1000), product_line(60, 1000), product_line(50, 1000), product_line(61, 1000)});
  d.customerId = 7;
  d.vehicleId = 3;
  d.odometerKm = 45000;
  d.intervalKm = 5000;
  // With no payment given, the whole total goes on credit and must show up as the customer's
  // balance.
  d.payInFull = false;
  d.collectPreviousPaisa = 0;
  auto r = save(d);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  const auto first = r.value().invoice_id;
  // The next service is due at 45000 + 5000 = 50000 km. The expected date is checked only for
  // being set.
  EXPECT_EQ(rows("SELECT last_visit_date, last_odometer_km, interval_km, next_due_km, last_oil_variant_id, "
                 "expected_visit_date IS NOT NULL FROM vehicles WHERE id = 3"),
            "2026-10-09|45000|5000|50000|60|1");
  // The reading is tied to the invoice through source_id, which lets an edit replace that bill's
  // own entry later.
  EXPECT_EQ(rows("SELECT vehicle_id, business_date, odometer_km, source_id FROM vehicle_mileage_log"),
            "3|2026-10-09|45000|" + std::to_string(first));
  EXPECT_EQ(rows("SELECT first_visit_date, last_visit_date, balance_paisa FROM customers WHERE id = 7"),
            "2026-10-09|2026-10-09|" + std::to_string(num("SELECT total_paisa FROM invoices")));

  // A later bill on a later day with a collection of the old balance in cash.
  h.set_clock("2026-10-20T08:00:00.000Z");
  // This bill has no oil and gives no interval, so the vehicle must keep the oil, interval and due
  // figure of the first bill while its odometer and visit date move on.
  auto later = draft_of({product_line(50, 1000)});
  later.customerId = 7;
  later.vehicleId = 3;
  later.odometerKm = 46000;
  later.collectPreviousPaisa = 5000;
  r = save(later);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  const auto second = r.value().invoice_id;
  // The collection is a customer payment of its own, separate from the payments of the bill it
  // came with.
  EXPECT_EQ(rows("SELECT p.amount_paisa, t.code, p.note, p.kind, p.business_date FROM customer_payments p JOIN "
                 "payment_types t ON t.id = p.payment_type_id"),
            "5000|cash|Collected with invoice|receipt|2026-10-20");
  // The first visit stays fixed; only the last one moves.
  EXPECT_EQ(rows("SELECT first_visit_date, last_visit_date FROM customers WHERE id = 7"), "2026-10-09|2026-10-20");
  EXPECT_EQ(rows("SELECT last_visit_date, last_odometer_km, last_oil_variant_id FROM vehicles WHERE id = 3"),
            "2026-10-20|46000|60");

  // Writing the older bill again (as an edit does) replaces its own reading
  // but leaves the vehicle's current figures to the later bill.
  {
    auto bill = compute(d);
    ASSERT_TRUE(bill.ok());
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), TestTx::key()).value();
    // A changed reading makes the rewrite visible: the log entry of the first bill must go from
    // 45000 to 45100.
    d.odometerKm = 45100;
    ASSERT_TRUE(services::invoice::update_vehicle_visit(db.conn(), first, d, bill.value(), "2026-10-09",
                                                        "2026-10-21T08:00:00.000Z", 1)
                    .ok());
    // Recording the same collection again retires the payment made by the save and writes a new
    // one. The call below, with 0 to collect, retires that one and writes nothing, which leaves
    // two deleted rows.
    ASSERT_TRUE(services::invoice::record_balance_collection(db.conn(), second, later, "2026-10-20",
                                                             "2026-10-21T08:00:00.000Z", 1)
                    .ok());
    later.collectPreviousPaisa = 0;
    ASSERT_TRUE(services::invoice::record_balance_collection(db.conn(), second, later, "2026-10-20",
                                                             "2026-10-21T08:00:00.000Z", 1)
                    .ok());
    // An earlier date is passed on purpose: the last visit must not go back from 2026-10-20 to
    // 2026-10-09.
    ASSERT_TRUE(services::invoice::update_customer_visit(db.conn(), 7, "2026-10-09", "2026-10-21T08:00:00.000Z").ok());
    ASSERT_TRUE(tx.commit().ok());
  }
  // The vehicle still shows 46000 km from the later bill, while the due figure of 50000 remains
  // from the first.
  EXPECT_EQ(rows("SELECT last_visit_date, last_odometer_km, interval_km, next_due_km FROM vehicles WHERE id = 3"),
            "2026-10-20|46000|5000|50000");
  EXPECT_EQ(rows("SELECT source_id, odometer_km FROM vehicle_mileage_log ORDER BY source_id"),
            std::to_string(first) + "|45100;" + std::to_string(second) + "|46000");
  // Retired payments stay in the table with a reason, so both rows are still there to be counted.
  EXPECT_EQ(rows("SELECT deleted_at IS NOT NULL, delete_reason FROM customer_payments ORDER BY id"),
            "1|invoice edited;1|invoice edited");
  EXPECT_EQ(rows("SELECT first_visit_date, last_visit_date FROM customers WHERE id = 7"), "2026-10-09|2026-10-20");

  // A walk-in bill without a vehicle touches neither.
  const std::string before = rows("SELECT * FROM vehicles") + rows("SELECT * FROM customers");
  // The comparison covers every column of both tables, so even a touched timestamp would fail it.
  ASSERT_TRUE(save(draft_of({product_line(50, 1000)})).ok());
  EXPECT_EQ(rows("SELECT * FROM vehicles") + rows("SELECT * FROM customers"), before);
}

}  // namespace
}  // namespace qalix::test
