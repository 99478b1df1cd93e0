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

namespace invoice_bench {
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
    const std::int64_t admin = bench::add_signed_in_admin(*state, c);
    bench::modules_on(c, {"gst", "credit", "coupons", "loyalty"});
    ok(c.exec("UPDATE shop_settings SET gst_mode = 'exclusive', gst_rate_bp = 1700, round_to_rupee = 1"));
    for (int k = 1; k <= 20; ++k) {
      const auto parent = k > 5 ? std::optional<std::int64_t>((k % 5) + 1) : std::nullopt;
      if (bench::must_value(test::add_category(c, test::category("Category " + std::to_string(k), parent), at)) != k)
        std::abort();
    }
    const std::int64_t pcs = bench::must_value(test::unit_id(c, "pcs"));
    const std::int64_t carton = bench::must_value(test::unit_id(c, "carton"));
    for (int i = 1; i <= 2000; ++i) {
      auto d = test::stock_product("Product " + std::to_string(i), "P" + std::to_string(i), "", 1000 + 37 * i,
                                   600 + 20 * i);
      d.unitId = pcs;
      d.categoryId = (i % 20) + 1;
      if (i % 10 == 0) d.purchaseUnits = {{carton, 12000, true, std::nullopt}};
      // The bills name variant i: the first products of a new shop.
      if (bench::must_value(test::add_product(c, d, admin, at)).variant_id != i) std::abort();
      ok(c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES "
                   "(?1, (SELECT id FROM warehouses WHERE is_default = 1), 1000000, ?2)",
                   i, at));
    }
    auto traders = test::individual("Bench Traders");
    traders.kind = db::customers::CustomerKind::company;
    traders.ntn = "1234567-8";
    // The drafts below name customer 1: the first of a new shop.
    if (bench::must_value(test::add_customer(c, state->session.get()->user, traders, at)) != 1) std::abort();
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
  d.invoiceDiscount = services::invoice::BillDiscount(services::invoice::DiscountKind::percent, 250);
  for (int i = 0; i < lines; ++i) {
    services::invoice::DraftLine l;
    l.kind = services::invoice::LineKind::product;
    l.variantId = 1 + (i * 37) % 2000;
    l.qtyMilli = test::qty_of(1000 * (1 + i % 3));
    if (i % 4 == 0) l.discountedPricePaisa = decltype(l.discountedPricePaisa)::value_type(900);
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
}  // namespace invoice_bench
