// Saving a bill of 5 lines with a customer, a coupon and loyalty points
// earned, through the engine and through the counter's save_invoice command
// (session, write gate, audit entry and the saved bill read back), against a
// bare SQLite transaction writing the same rows (the invoice, its lines,
// payment, portions, stock levels and movements, the coupon redemption, the
// loyalty posting, the customer and the audit entry) with no rule behind
// them. All commit to the same database in one run.
//
//   build/bench/qalix_bench --benchmark_filter='CreateInvoice|SaveInvoice' --benchmark_min_time=0.2s
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"
#include "bench_shop.h"
#include "commands/sales.h"
#include "core/session.h"
#include "core/time.h"
#include "core/ulid.h"
#include "db/repo/invoice_view.h"
#include "services/invoice/create.h"

namespace invoice_create_bench {
namespace {

using namespace qalix;

// Builds one small shop on the first call of create_world() and lets three benchmarks save bills
// into it: the engine called directly, the counter's command, and plain inserts. Bills are never
// removed, so a later benchmark works on a database that the earlier ones have made larger. The
// drafts and the plain SQL name rows by literal number (user 1, category 1, customer 1, coupon 1,
// variants up to 149), which is why the constructor aborts when an id comes out differently. The
// set-up is one transaction, and the session is signed in after its commit. The line formulas in
// create_draft() and in the plain inserts must stay the same for the comparison to hold.
struct CreateWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  CreateWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-create-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    const auto ok = bench::must;
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    bench::modules_on(c, {"credit", "coupons", "loyalty"});
    // No opening stock is entered by this constructor and the bills only sell, so selling at zero
    // stock is switched on. Automatic backup is switched off for the timed runs.
    ok(c.exec("UPDATE shop_settings SET sell_zero_stock = 1, auto_backup_enabled = 0"));
    const test::NewUser owner{"Owner", "owner", Role::admin};
    const std::int64_t owner_id = bench::must_value(test::add_user(c, owner));
    if (owner_id != 1) std::abort();  // the bills below are the first user's
    auto oils = test::category("Oils");
    // The products below all go into this category, so its points rate applies to each line of the
    // bill.
    oils.loyaltyPointsPer100Rupees = 2;
    if (bench::must_value(test::add_category(c, oils, at)) != 1) std::abort();
    const std::int64_t pcs = bench::must_value(test::unit_id(c, "pcs"));
    // The drafts reach variant 1 + 4 * 37 = 149, so there must be at least that many products.
    for (int i = 1; i <= 200; ++i) {
      auto d = test::stock_product("Product " + std::to_string(i), "P" + std::to_string(i), "", 1000 + 37 * i,
                                   600 + 20 * i);
      d.unitId = pcs;
      d.categoryId = 1;
      // The ids must run 1 to 200 in step with the loop, because the bills name variants by number
      // and the plain inserts use that number as the product id too.
      if (bench::must_value(test::add_product(c, d, owner_id, at)).variant_id != i) std::abort();
    }
    // The drafts below name customer 1: the first of a new shop.
    if (bench::must_value(test::add_customer(c, test::user_public(owner_id, owner), test::individual("Bench Customer"),
                                             at)) != 1)
      std::abort();
    // The id is set by hand because the plain inserts name coupon 1.
    ok(c.execute("INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, created_at, "
                 "updated_at) VALUES (1, ?1, 'BENCH', 'BENCH', 'percent', 500, ?2, ?2)",
                 new_ulid(), at));
    ok(tx->commit());
    // save_invoice() is handed no user, only the state, so the user has to be signed in there. The
    // activity time is set to now, so the session starts as freshly used.
    Session s;
    s.user = test::user_public(1, test::NewUser{"Owner", "owner", Role::admin});
    s.last_activity = state->now();
    state->session.set(s);
  }
  // Shuts the shop down before deleting its folder; a failed delete is ignored and doesn't throw.
  ~CreateWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

CreateWorld& create_world() {
  static CreateWorld w;
  return w;
}

// Five lines on variants 1, 38, 75, 112 and 149, with quantities of 1000, 2000, 3000, 1000 and
// 2000 thousandths. The variants are spread out so that each line touches a different product.
services::invoice::InvoiceDraft create_draft() {
  services::invoice::InvoiceDraft d;
  d.customerId = 1;
  d.payInFull = true;
  d.couponCode = "BENCH";
  for (int i = 0; i < 5; ++i) {
    services::invoice::DraftLine l;
    l.variantId = 1 + i * 37;
    l.qtyMilli = test::qty_of(1000 * (1 + i % 3));
    d.lines.push_back(l);
  }
  return d;
}

// The caller's part is done by hand here: the lock, the transaction, the user, the role and the
// time. Lock and commit are inside the loop, so both are measured.
void BM_CreateInvoice(benchmark::State& st) {
  auto& w = create_world();
  const auto draft = create_draft();
  for (auto _ : st) {
    // Read once per bill, so the instant and its text form passed below agree.
    const auto now = system_now();
    auto db = w.state->db.lock();
    auto tx = WriteTx::begin(db.conn(), bench::BenchTx::key());
    auto r = services::invoice::create_invoice(db.conn(), draft, 1, Role::admin, now, format_instant(now));
    // The order matters: commit is reached only when the transaction opened and the bill was made.
    if (!tx.ok() || !r.ok() || !tx->commit().ok()) {
      // The error text may be read only if the bill itself failed; otherwise the transaction is to
      // blame.
      st.SkipWithError(r.ok() ? "transaction failed" : r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->invoice_id);
  }
}
BENCHMARK(BM_CreateInvoice)->Unit(benchmark::kMicrosecond);

// The same bill through the command the counter calls.
void BM_SaveInvoiceCommand(benchmark::State& st) {
  // No lock or transaction is opened here, unlike above: the command gets just the state and the
  // draft.
  auto& w = create_world();
  const auto draft = create_draft();
  for (auto _ : st) {
    auto r = commands::sales::save_invoice(*w.state, draft);
    if (!r.ok()) {
      st.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->invoice.id);
  }
}
BENCHMARK(BM_SaveInvoiceCommand)->Unit(benchmark::kMicrosecond);

// The same rows written straight, with prepared statements and no reads.
void BM_CreateInvoiceBareTransaction(benchmark::State& st) {
  auto& w = create_world();
  // The library may call this function several times while it settles on a number of passes; a
  // counter starting afresh would repeat invoice numbers.
  static std::int64_t seq = 1'000'000;  // kept across repetitions
  for (auto _ : st) {
    const auto now = system_now();
    const std::string at = format_instant(now);
    auto db = w.state->db.lock();
    auto& c = db.conn();
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    bool ok = tx.ok();
    std::string failure;
    // Keeps the text of the first failure and lets ok stay false from then on. Later statements
    // still run, but a success among them can't set ok back to true.
    auto run = [&](const Status& s) {
      if (ok && !s.ok()) failure = s.error().text();
      ok = ok && s.ok();
    };
    ++seq;
    // The amounts are constants, not worked out from the lines: 10,000 less 500 for the coupon is
    // 9,500, paid in full.
    run(c.execute("INSERT INTO invoices (uuid, invoice_no, seq, created_at, updated_at, created_by, updated_by, "
                  "business_date, warehouse_id, customer_id, subtotal_paisa, coupon_id, coupon_discount_paisa, "
                  "total_paisa, paid_paisa) VALUES (?1, ?2, ?3, ?4, ?4, 1, 1, '2026-12-13', 1, 1, 10000, 1, 500, "
                  "9500, 9500)",
                  new_ulid(), "BARE-" + std::to_string(seq), seq, at));
    // Must be read before the next insert, which replaces the connection's last row id.
    const auto invoice = c.last_insert_rowid();
    for (int i = 0; i < 5; ++i) {
      // The same variants and quantities as create_draft(); change both together.
      const std::int64_t variant = 1 + i * 37, qty = 1000 * (1 + i % 3);
      run(c.execute("INSERT INTO invoice_items (uuid, invoice_id, line_no, kind, product_id, variant_id, description, "
                    "qty_milli, unit_price_paisa, charged_price_paisa, line_total_paisa, cost_paisa) VALUES (?1, ?2, "
                    "?3, 'product', ?4, ?4, 'Product', ?5, 1000, 1000, 1000, 600)",
                    new_ulid(), invoice, i + 1, variant, qty));
      const auto item = c.last_insert_rowid();
      run(c.execute("INSERT INTO invoice_item_lots (uuid, invoice_item_id, qty_milli, created_at, updated_at) VALUES "
                    "(?1, ?2, ?3, ?4, ?4)",
                    new_ulid(), item, qty, at));
      // IS NULL is needed to find the stock row without a batch, as an equals test never matches
      // null.
      run(c.execute("UPDATE stock_levels SET qty_milli = qty_milli - ?2, updated_at = ?3 WHERE variant_id = ?1 AND "
                    "warehouse_id = 1 AND batch_id IS NULL",
                    variant, qty, at));
      // A sale is logged as a negative movement: 2000 sold is written as -2000.
      run(c.execute("INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, kind, qty_milli, "
                    "unit_cost_paisa, balance_after_milli, source_type, source_id, user_id) VALUES (?1, ?2, "
                    "'2026-12-13', ?3, 1, 'sale', ?4, 600, 0, 'invoice', ?5, 1)",
                    new_ulid(), at, variant, -qty, invoice));
    }
    run(c.execute("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at) VALUES "
                  "(?1, ?2, 1, 9500, ?3)",
                  new_ulid(), invoice, at));
    run(c.execute("INSERT INTO coupon_redemptions (coupon_id, invoice_id, customer_id, discount_paisa, created_at) "
                  "VALUES (1, ?1, 1, 500, ?2)",
                  invoice, at));
    run(c.execute("INSERT INTO loyalty_transactions (account_id, invoice_id, kind, points, at) VALUES "
                  "((SELECT id FROM loyalty_accounts WHERE customer_id = 1), ?1, 'earn', 2, ?2)",
                  invoice, at));
    run(c.execute("UPDATE customers SET last_visit_date = '2026-12-13', balance_paisa = 0, updated_at = ?1 WHERE id "
                  "= 1",
                  at));
    // No hash is worked out: both hash columns get the same 64-character filler, so hashing isn't
    // part of the bare time.
    run(c.execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, after_json, prev_hash, hash) VALUES "
                  "(?1, 1, 'create', 'invoice', ?2, '{}', ?3, ?3)",
                  at, std::to_string(invoice), std::string(64, '0')));
    // Commits only when each statement succeeded. The failure text stays empty if it was the
    // opening or the commit that failed, since only run() fills it.
    if (!ok || !tx->commit().ok()) {
      st.SkipWithError(("bare transaction failed: " + failure).c_str());
      break;
    }
  }
}
BENCHMARK(BM_CreateInvoiceBareTransaction)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace invoice_create_bench
