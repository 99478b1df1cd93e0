// Stock on a large shop: 100,000 stock variants and 1,000,000 movement log
// rows (ten receipts per variant, levels to match), built once per process in
// one transaction. Measured through the real command path:
//
//   build/bench/qalix_bench --benchmark_filter=Stock --benchmark_min_time=0.2s
//
// Goals: adjust_stock and transfer_stock under 2 ms median each; stock_check
// over the whole log under 1 s; the stock list's first page with a search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../tests/product_data.h"
#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/session.h"
#include "core/ulid.h"

namespace stock_bench {
namespace {

using namespace qalix;
using json = wire::json;

// One large shop, built once and shared by all the benchmarks below. Adjust and transfer write to
// it, so whatever runs after them works on the state they left, not on a fresh copy.
struct StockWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::vector<std::int64_t> variants;
  std::int64_t main_wh = 0;
  std::int64_t back_wh = 0;
  std::int64_t log_rows = 0;
  // Calls made so far to next_variant(), counted across all benchmarks. 7919 shares no factor with
  // 100,000, so every variant comes up once before one repeats: turns 0, 1 and 2 give indexes 0,
  // 7919 and 15838, and turn 13 wraps to 2947.
  std::uint64_t turn = 0;

  StockWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-stock-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    const std::int64_t admin = bench::admin_with_modules(*state, c, {"warehouses"});
    if (test::insert_generated_products(c, 100000, 11).size() != 100000) std::abort();

    main_wh = **c.query_int("SELECT id FROM warehouses WHERE is_default = 1");
    back_wh = bench::must_value(
        test::in_setup_tx(c, [&](db::Connection& tx) { return test::add_warehouse(tx, "Back", true, at); }));

    // Ten receipts per variant and the levels they add up to, in one go.
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    // k yields 1 to 10 and is joined to every variant, giving 100,000 x 10 rows. The balance runs
    // 1000, 2000, up to 10000, in receipt order within each variant; variant 42's third receipt
    // gets the uuid B0000004203.
    if (!c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 10)\n"
                   "INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, kind, qty_milli, "
                   "unit_cost_paisa, balance_after_milli, source_type, source_id, reason, user_id)\n"
                   "SELECT printf('B%08d%02d', v.id, k.n), ?1, '2026-01-01', v.id, ?2, 'purchase', 1000, 8000, "
                   "1000 * k.n, 'purchase', v.id, '', ?3 FROM product_variants v, k ORDER BY v.id, k.n",
                   at, main_wh, admin)
             .ok())
      std::abort();
    // 10000 is ten receipts of 1000 each, the last balance in the log. Change the two statements
    // together, or BM_StockCheck no longer gets its empty list.
    if (!c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) "
                   "SELECT id, ?1, 10000, ?2 FROM product_variants",
                   main_wh, at)
             .ok())
      std::abort();
    if (!tx->commit().ok()) std::abort();
    log_rows = **c.query_int("SELECT COUNT(*) FROM inventory_log");
    auto ids = c.prepare("SELECT id FROM product_variants ORDER BY id");
    while (*ids->step()) variants.push_back(ids->int_at(0).value());
    // The exact log count also shows that creating the products and the second warehouse added no
    // log rows of their own.
    if (variants.size() != 100000 || log_rows != 1000000) std::abort();
  }
  // The state goes first, so that the folder is not removed from under it. The error code keeps a
  // failed removal from throwing out of the destructor.
  ~StockWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A variant spread over the catalogue, different on every call.
  std::int64_t next_variant() { return variants[(turn++ * 7919) % variants.size()]; }
};

// Built on the first call, so a run whose filter leaves out these benchmarks doesn't pay for it.
StockWorld& world() {
  static StockWorld w;
  return w;
}

void run(benchmark::State& bs, const commands::registry::CommandEntry& e, const std::string& args) {
  benchmark::DoNotOptimize(bench::run_command(*world().state, bs, e, args).body);
}

// The arguments are built outside the call handed to calls.time, so the per-call figures leave out
// the JSON work.
void BM_StockAdjust(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("adjust_stock");
  bench::PerCall calls;
  for (auto _ : bs) {
    const std::string args =
        json{{"input",
              {{"variantId", w.next_variant()}, {"warehouseId", w.main_wh}, {"mode", "add"}, {"qtyMilli", 1000},
               {"reason", "found"}}}}
            .dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

// Stock moves one way, from main to back, 1000 at a time. A variant starts with 10000 and returns
// only after 100,000 turns, so the source doesn't run dry in a run of ordinary length.
void BM_StockTransfer(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("transfer_stock");
  bench::PerCall calls;
  for (auto _ : bs) {
    // "lines" is a list holding one object; with one pair of braces fewer it would become a plain
    // object.
    const std::string args = json{{"input",
                                   {{"fromWarehouseId", w.main_wh},
                                    {"toWarehouseId", w.back_wh},
                                    {"lines", {{{"variantId", w.next_variant()}, {"qtyMilli", 1000}}}},
                                    {"notes", ""}}}}
                                 .dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

// world() is called before the loop so that building the shop isn't timed.
void BM_StockListSearch(benchmark::State& bs) {
  world();
  const auto& e = bench::command_entry("stock_list");
  const std::string args =
      json{{"filter", {{"q", "oil filter"}, {"lowStock", false}, {"negative", false}, {"limit", 100}}}}.dump();
  for (auto _ : bs) run(bs, e, args);
}

void BM_StockListFirstPage(benchmark::State& bs) {
  world();
  const auto& e = bench::command_entry("stock_list");
  const std::string args = json{{"filter", {{"q", ""}, {"lowStock", false}, {"negative", false}}}}.dump();
  for (auto _ : bs) run(bs, e, args);
}

// An empty list is the only accepted answer; anything else ends the benchmark with the body as its
// error.
void BM_StockCheck(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("stock_check");
  for (auto _ : bs) {
    auto out = commands::registry::run_invocation(*w.state, e, "{}");
    if (out.kind != commands::registry::Outcome::Kind::Ok || out.body != "[]") bs.SkipWithError(out.body.c_str());
  }
  auto db = w.state->db.lock();
  // Counted again, since log_rows in the world holds only the count from set-up.
  bs.counters["log_rows"] = static_cast<double>(**db->query_int("SELECT COUNT(*) FROM inventory_log"));
}

BENCHMARK(BM_StockAdjust)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockTransfer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockListSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockListFirstPage)->Unit(benchmark::kMillisecond);
// The fixed count of three overrides --benchmark_min_time for this benchmark.
BENCHMARK(BM_StockCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace stock_bench
