// Purchasing on a large shop: 200 suppliers, 50,000 received orders of five
// lines each (250,000 lines), 100,000 supplier payments and 1,000,000 stock
// movements, built once per process with bulk statements. Supplier 1 has
// 2,000 orders and 2,000 payments, supplier 2 has 250 orders. Measured
// through the real command path:
//
//   build/bench/qalix_bench --benchmark_filter=Purchas --benchmark_min_time=0.2s
//
// Goals (median): stock_in and receive_purchase_order of five lines under
// 3 ms; pay_supplier under 2 ms for the supplier with 250 orders and under
// 10 ms for the one with 2,000 orders and 2,000 payments; the order list's
// first page with a search under 20 ms.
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

namespace {

using namespace qalix;
using json = wire::json;

using bench::must;

struct PurchaseWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::vector<std::int64_t> variants;
  std::uint64_t turn = 0;

  PurchaseWorld() {
    root = std::filesystem::temp_directory_path() / ("qalix-bench-purchasing-" + new_ulid());
    std::filesystem::create_directories(root);
    auto st = app::start_up(root / "data", "bench");
    if (!st.ok()) std::abort();
    state = std::move(st).value();
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    const std::int64_t admin = bench::admin_with_modules(*state, c, {"purchase_orders"});
    if (test::insert_generated_products(c, 5000, 13).size() != 5000) std::abort();
    const std::int64_t wh = **c.query_int("SELECT id FROM warehouses WHERE is_default = 1");

    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 200)\n"
                   "INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at)\n"
                   "SELECT n, printf('S%025d', n), printf('Traders %03d', n), ?1, ?1 FROM k",
                   at));
    // Orders 1..2000 belong to supplier 1, 2001..2250 to supplier 2, the rest
    // are spread over suppliers 3..200.
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 50000)\n"
        "INSERT INTO purchase_orders (id, uuid, po_no, seq, supplier_id, warehouse_id, supplier_invoice_no, status,\n"
        " order_date, received_date, subtotal_paisa, total_paisa, paid_paisa, created_at, updated_at, created_by)\n"
        "SELECT n, printf('P%025d', n), printf('PO-2601-%05d', n), n,\n"
        " CASE WHEN n <= 2000 THEN 1 WHEN n <= 2250 THEN 2 ELSE 3 + n % 198 END, ?2, printf('BILL-%d', n * 7),\n"
        " 'received', '2026-01-01', '2026-01-02', 5000, 5000, 0, ?1, ?1, ?3 FROM k",
        at, wh, admin));
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 250000)\n"
        "INSERT INTO purchase_order_items (uuid, po_id, variant_id, qty_ordered_milli, qty_received_milli,\n"
        " purchase_price_paisa, batch_no, unit_factor_milli, line_no)\n"
        "SELECT printf('I%025d', n), (n - 1) / 5 + 1, (SELECT MIN(id) FROM product_variants) + n % 5000, 1000, 1000,\n"
        " 1000, printf('%d', n % 5), 1000, (n - 1) % 5 + 1 FROM k"));
    // Payments 1..2000 for supplier 1's orders, the rest over the others.
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 100000)\n"
        "INSERT INTO supplier_payments (uuid, supplier_id, po_id, business_date, amount_paisa, payment_type_id,\n"
        " created_at, updated_at, created_by)\n"
        "SELECT printf('Y%025d', n), po.supplier_id, po.id, '2026-01-03', 100,\n"
        " (SELECT id FROM payment_types WHERE code = 'cash'), ?1, ?1, ?2\n"
        "FROM k JOIN purchase_orders po ON po.id = CASE WHEN n <= 2000 THEN n ELSE 2251 + n % 47750 END",
        at, admin));
    must(c.exec("UPDATE purchase_orders SET paid_paisa = "
                "(SELECT COALESCE(SUM(amount_paisa), 0) FROM supplier_payments p WHERE p.po_id = purchase_orders.id)"));
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 1000000)\n"
        "INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, kind, qty_milli,\n"
        " unit_cost_paisa, balance_after_milli, source_type, source_id, reason, user_id)\n"
        "SELECT printf('L%025d', n), ?1, '2026-01-02', (SELECT MIN(id) FROM product_variants) + n % 5000, ?2,\n"
        " 'purchase', 1000, 1000, 1000 * (n / 5000 + 1), 'purchase', n % 50000 + 1, '', ?3 FROM k",
        at, wh, admin));
    must(c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) "
                   "SELECT variant_id, ?1, SUM(qty_milli), ?2 FROM inventory_log GROUP BY variant_id",
                   wh, at));
    must(tx->commit());
    auto ids = c.prepare("SELECT id FROM product_variants ORDER BY id");
    while (*ids->step()) variants.push_back(ids->int_at(0).value());
    must(c.exec("ANALYZE"));
  }
  ~PurchaseWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::int64_t next_variant() { return variants[(turn++ * 7919) % variants.size()]; }

  // Five lines of distinct variants.
  json five_lines() {
    json lines = json::array();
    for (int i = 0; i < 5; ++i)
      lines.push_back({{"variantId", next_variant()}, {"unitId", nullptr}, {"qtyMilli", 2000}, {"pricePaisa", 1500},
                       {"updatePrices", false}, {"batchNo", ""}});
    return lines;
  }
  static json input(json supplier, json lines) {
    return {{"supplierId", supplier}, {"warehouseId", nullptr}, {"supplierInvoiceNo", "B-1"}, {"lines", lines},
            {"discountPaisa", 0},     {"otherChargesPaisa", 0},  {"notes", ""}, {"billImage", {{"kind", "keep"}}}};
  }
};

PurchaseWorld& world() {
  static PurchaseWorld w;
  return w;
}

commands::registry::Outcome run(benchmark::State& bs, const commands::registry::CommandEntry& e,
                                const std::string& args) {
  return bench::run_command(*world().state, bs, e, args);
}

void BM_PurchaseStockIn(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("stock_in");
  bench::PerCall calls;
  for (auto _ : bs) {
    const std::string args =
        json{{"input", PurchaseWorld::input(2, w.five_lines())},
             {"pay", {{"amountPaisa", 500}, {"paymentTypeId", nullptr}, {"reference", ""}}}}
            .dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

void BM_PurchaseReceive(benchmark::State& bs) {
  auto& w = world();
  const auto& save = bench::command_entry("save_purchase_order");
  const auto& e = bench::command_entry("receive_purchase_order");
  bench::PerCall calls;
  for (auto _ : bs) {
    bs.PauseTiming();
    auto saved = run(bs, save, json{{"id", nullptr}, {"input", PurchaseWorld::input(2, w.five_lines())},
                                    {"ordered", true}}
                                   .dump());
    const json view = json::parse(saved.body);
    json lines = json::array();
    for (const auto& it : view["items"])
      lines.push_back({{"poItemId", it["id"]}, {"qtyMilli", 2000}, {"batchNo", ""}});
    const std::string args =
        json{{"id", view["id"]},
             {"input", {{"lines", lines}, {"close", false},
                        {"pay", {{"amountPaisa", 0}, {"paymentTypeId", nullptr}, {"reference", ""}}}}}}
            .dump();
    bs.ResumeTiming();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

void pay(benchmark::State& bs, std::int64_t supplier, std::int64_t first_order) {
  world();
  const auto& e = bench::command_entry("pay_supplier");
  bench::PerCall calls;
  std::int64_t n = 0;
  for (auto _ : bs) {
    const std::string args = json{{"input",
                                   {{"supplierId", supplier},
                                    {"poId", first_order + (n++ % 200)},
                                    {"pay", {{"amountPaisa", 100}, {"paymentTypeId", nullptr}, {"reference", ""}}},
                                    {"note", ""}}}}
                                 .dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

void BM_PurchasePaySupplier250Orders(benchmark::State& bs) { pay(bs, 2, 2001); }
void BM_PurchasePaySupplier2000Orders(benchmark::State& bs) { pay(bs, 1, 1); }

void BM_PurchaseListSearch(benchmark::State& bs) {
  world();
  const auto& e = bench::command_entry("list_purchase_orders");
  const std::string args = json{{"filter", {{"q", "traders 07"}, {"includeDeleted", false}}}}.dump();
  bench::PerCall calls;
  for (auto _ : bs) calls.time([&] { run(bs, e, args); });
  calls.report(bs);
}

BENCHMARK(BM_PurchaseStockIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseReceive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchasePaySupplier250Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchasePaySupplier2000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseListSearch)->Unit(benchmark::kMillisecond);

}  // namespace
