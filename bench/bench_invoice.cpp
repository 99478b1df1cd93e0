// The bill computation on a shop of 2,000 stock products with categories,
// stock and a sellable carton pack on every tenth: one bill of 5 lines and
// one of 50, each line a different product, computed as the counter's
// preview computes it (a customer, a bill discount, GST, a coupon and points
// earned), under the database lock.
//
//   build/bench/qalix_bench --benchmark_filter=ComputeInvoice
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"
#include "bench_shop.h"
#include "core/ulid.h"
#include "services/invoice/compute.h"

namespace {

using namespace qalix;

struct InvoiceWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  InvoiceWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    const auto ok = bench::must;
    ok(c.exec("BEGIN"));
    for (const char* m : {"gst", "credit", "coupons", "loyalty"})
      ok(c.execute("INSERT OR REPLACE INTO business_modules (module, enabled, updated_at) VALUES (?1, 1, ?2)", m, at));
    ok(c.exec("UPDATE shop_settings SET gst_mode = 'exclusive', gst_rate_bp = 1700, round_to_rupee = 1"));
    for (int k = 1; k <= 20; ++k)
      ok(c.execute("INSERT INTO categories (id, uuid, parent_id, name, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
                   "?5, ?5)",
                   k, new_ulid(), k > 5 ? std::optional<std::int64_t>((k % 5) + 1) : std::nullopt,
                   "Category " + std::to_string(k), at));
    for (int i = 1; i <= 2000; ++i) {
      ok(c.execute("INSERT INTO products (id, uuid, kind, name, code, unit_id, category_id, created_at, updated_at) "
                   "VALUES (?1, ?2, 'stock', ?3, ?4, (SELECT id FROM units WHERE code = 'pcs'), ?5, ?6, ?6)",
                   i, new_ulid(), "Product " + std::to_string(i), "P" + std::to_string(i), (i % 20) + 1, at));
      ok(c.execute("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, "
                   "created_at, updated_at) VALUES (?1, ?2, ?1, 1, ?3, ?4, ?5, ?5)",
                   i, new_ulid(), 1000 + 37 * i, 600 + 20 * i, at));
      ok(c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES "
                   "(?1, (SELECT id FROM warehouses WHERE is_default = 1), 1000000, ?2)",
                   i, at));
      if (i % 10 == 0)
        ok(c.execute("INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, "
                     "sellable, created_at, updated_at) VALUES (?1, ?2, (SELECT id FROM units WHERE code = 'carton'), "
                     "(SELECT id FROM units WHERE code = 'pcs'), 12000, 1, ?3, ?3)",
                     new_ulid(), i, at));
    }
    ok(c.execute("INSERT INTO customers (id, uuid, kind, name, ntn, created_at, updated_at) VALUES "
                 "(1, ?1, 'company', 'Bench Traders', '1234567-8', ?2, ?2)",
                 new_ulid(), at));
    ok(c.execute("INSERT INTO coupons (uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
                 "VALUES (?1, 'BENCH', 'BENCH', 'percent', 500, ?2, ?2)",
                 new_ulid(), at));
    ok(c.exec("COMMIT"));
  }
  ~InvoiceWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

InvoiceWorld& invoice_world() {
  static InvoiceWorld w;
  return w;
}

services::invoice::InvoiceDraft bench_draft(int lines) {
  services::invoice::InvoiceDraft d;
  d.customerId = 1;
  d.gstInvoice = true;
  d.payInFull = true;
  d.couponCode = "bench";
  d.invoiceDiscountKind = services::invoice::DiscountKind::percent;
  d.invoiceDiscountValue = 250;
  for (int i = 0; i < lines; ++i) {
    services::invoice::DraftLine l;
    l.kind = services::invoice::LineKind::product;
    l.variantId = 1 + (i * 37) % 2000;
    l.qtyMilli = 1000 * (1 + i % 3);
    l.discountedPricePaisa = i % 4 == 0 ? std::optional<std::int64_t>(900) : std::nullopt;
    d.lines.push_back(l);
  }
  return d;
}

void BM_ComputeInvoice(benchmark::State& st) {
  auto& w = invoice_world();
  const auto draft = bench_draft(static_cast<int>(st.range(0)));
  const date::year_month_day today{date::year{2026}, date::month{12}, date::day{13}};
  for (auto _ : st) {
    auto db = w.state->db.lock();
    auto r = services::invoice::compute_invoice(db.conn(), draft, today, 1, Role::admin, std::nullopt, false);
    if (!r.ok()) {
      st.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->totals.totalPaisa);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_ComputeInvoice)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
