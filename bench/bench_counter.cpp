// The counter's commands through their handlers, as the screen calls them:
// the preview of a 50-line bill on a shop of 2,000 stock products, the first
// page of the sales history over 500,000 saved invoices for each kind of
// filter, and a saved bill of 5 or 50 lines opened again in that shop.
//
//   build/bench/qalix_bench --benchmark_filter=Counter
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "../tests/invoice_list_plain.h"
#include "app/startup.h"
#include "bench_shop.h"
#include "commands/sales.h"
#include "core/plate.h"
#include "core/session.h"
#include "core/ulid.h"
#include "db/repo/invoice_view.h"

namespace counter_bench {
namespace {

using namespace qalix;
using bench::median;
using bench::thread_cpu_ms;

using bench::must;
using bench::must_value;

// A shop with an admin signed in, 2,000 stock products with stock and a
// customer. With `invoices` it also holds that many saved invoices over two
// years, every tenth of the customer's.
struct CounterWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  explicit CounterWorld(int invoices) {
    state = bench::start_bench_shop(root, "qalix-bench-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    must(c.exec("BEGIN"));
    const std::int64_t admin = bench::add_signed_in_admin(*state, c);
    bench::modules_on(c, {"gst", "credit", "loyalty"});
    must(c.exec("UPDATE shop_settings SET gst_mode = 'exclusive', gst_rate_bp = 1700, round_to_rupee = 1"));
    const std::int64_t pcs = bench::must_value(test::unit_id(c, "pcs"));
    for (int i = 1; i <= 2000; ++i) {
      auto d = test::stock_product("Product " + std::to_string(i), "P" + std::to_string(i), "", 1000 + 37 * i,
                                   600 + 20 * i);
      d.unitId = pcs;
      // The bills below name variant i: the first products of a new shop.
      if (bench::must_value(test::add_product(c, d, admin, at)).variant_id != i) std::abort();
      must(c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES "
                     "(?1, (SELECT id FROM warehouses WHERE is_default = 1), 1000000000, ?2)",
                     i, at));
    }
    auto khan = test::individual("Bench Khan", "0300-1234567");
    khan.ntn = "1234567-8";
    // The drafts and bills below name customer 1: the first of a new shop.
    if (bench::must_value(test::add_customer(c, state->session.get()->user, khan, at)) != 1) std::abort();
    must(c.execute("INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) VALUES "
                   "(1, ?1, 1, 'LEA-1234', ?3, ?2, ?2)",
                   new_ulid(), at, plate::normalize_plate("LEA-1234").key));
    // Every hundredth bill is the customer's car's, every fiftieth (offset
    // by 25) deleted.
    if (invoices > 0)
      must(c.execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
          "INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, walkin_name, vehicle_id,\n"
          " warehouse_id, total_paisa, paid_paisa, created_at, updated_at, created_by, deleted_at)\n"
          "SELECT 'B' || i, printf('INV-%07d', i), i, date('2025-01-01', '+' || (i * 730 / ?1) || ' days'),\n"
          " CASE WHEN i % 10 = 0 THEN 1 END, CASE WHEN i % 10 = 0 THEN '' ELSE 'Walk-in ' || (i % 97) END,\n"
          " CASE WHEN i % 100 = 0 THEN 1 END, (SELECT id FROM warehouses WHERE is_default = 1), 1000 + i % 5000,\n"
          " 1000 + i % 5000, ?2, ?2, 1, CASE WHEN i % 50 = 25 THEN ?2 END FROM n",
          invoices, at));
    must(c.exec("COMMIT"));
    must(c.exec("ANALYZE"));
  }
  ~CounterWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

CounterWorld& shop() {
  static CounterWorld w(0);
  return w;
}
CounterWorld& history() {
  static CounterWorld w(500000);
  return w;
}

services::invoice::InvoiceDraft bench_draft(int lines) {
  services::invoice::InvoiceDraft d;
  d.customerId = 1;
  d.gstInvoice = true;
  d.payInFull = true;
  d.invoiceDiscount = services::invoice::BillDiscount(services::invoice::DiscountKind::percent, 250);
  for (int i = 0; i < lines; ++i) {
    services::invoice::DraftLine l;
    l.kind = services::invoice::LineKind::product;
    l.variantId = 1 + (i * 37) % 2000;
    l.qtyMilli = test::qty_of(1000 * (1 + i % 3));
    d.lines.push_back(l);
  }
  return d;
}

void BM_CounterPreview(benchmark::State& st) {
  auto& w = shop();
  const auto draft = bench_draft(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    auto r = commands::sales::preview_invoice(*w.state, draft, std::nullopt);
    if (!r.ok()) {
      st.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->totals.totalPaisa);
  }
}
BENCHMARK(BM_CounterPreview)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

// The bare statements' page: the total and the ids in order.
struct BareIds {
  std::int64_t total = 0;
  std::vector<std::int64_t> ids;
  bool operator==(const BareIds&) const = default;
};

BareIds run_plain(AppState& state, const test::PlainInvoiceList& plain) {
  auto db = state.db.lock();
  auto bind = [&](db::Stmt& st) {
    for (std::size_t i = 0; i < plain.args.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      if (const auto* t = std::get_if<std::string>(&plain.args[i]))
        st.bind(n, *t);
      else
        st.bind(n, std::get<std::int64_t>(plain.args[i]));
    }
  };
  BareIds out;
  {
    auto st = must_value(db->prepare(plain.count));
    bind(st);
    if (must_value(st.step())) out.total = must_value(st.int_at(0));
  }
  auto st = must_value(db->prepare(plain.page));
  bind(st);
  while (must_value(st.step())) out.ids.push_back(must_value(st.int_at(0)));
  return out;
}

// The first page of two years of bills. Kinds: 0 the whole history; 1 one
// month long ago; 2 one customer's bills; 3 deleted ones too (admin); and
// searches for 4 a customer's name, 5 an invoice number, 6 a customer's
// phone digits, 7 a registration, 8 a walk-in name, 9 a name within one
// customer's bills, 10 a text without any word of three characters, 11 one
// character, 12 two characters no bill holds.
//
// Beside the command, the bare statements: the list's own count and page
// statements as written from the filter, which the database plans with every
// index it has. Reported: median thread CPU ms of each ("cmd_ms",
// "bare_ms") and their ratio; the first iteration checks that the bare
// statements give the command's total and page (by id). The command runs
// right after the bare statements of the iteration before, which read the
// whole table and leave every cache cold; "again_ms" is the same command
// asked again at once, as the screen asks while a text is being typed.
void BM_CounterListInvoices(benchmark::State& st) {
  auto& w = history();
  db::invoices::InvoiceFilter f;
  f.dateFrom = "2025-01-01";
  f.dateTo = "2026-12-31";
  switch (st.range(0)) {
    case 1:
      f.dateFrom = "2025-06-01";
      f.dateTo = "2025-06-30";
      break;
    case 2: f.customerId = 1; break;
    case 3: f.includeDeleted = true; break;
    case 4: f.q = "khan"; break;
    case 5: f.q = "INV-0412345"; break;
    case 6: f.q = "1234567"; break;
    case 7: f.q = "lea 1234"; break;
    case 8: f.q = "walk-in 42"; break;
    case 9:
      f.q = "khan";
      f.customerId = 1;
      break;
    case 10: f.q = "42"; break;
    case 11: f.q = "7"; break;
    case 12: f.q = "zq"; break;
    default: break;
  }
  st.SetLabel("q=" + f.q);
  const auto plain = test::plain_invoice_list(f, f.includeDeleted);
  std::vector<double> cmd, again, bare;
  bool checked = false;
  for (auto _ : st) {
    const double t0 = thread_cpu_ms();
    auto r = commands::sales::list_invoices(*w.state, f);
    const double t1 = thread_cpu_ms();
    if (!r.ok()) {
      st.SkipWithError(r.error().text().c_str());
      break;
    }
    (void)commands::sales::list_invoices(*w.state, f);
    const double t2 = thread_cpu_ms();
    const BareIds b = run_plain(*w.state, plain);
    cmd.push_back(t1 - t0);
    again.push_back(t2 - t1);
    bare.push_back(thread_cpu_ms() - t2);
    if (!checked) {
      checked = true;
      BareIds got{r->total, {}};
      for (const auto& row : r->rows) got.ids.push_back(row.id);
      if (!(got == b)) {
        st.SkipWithError("the bare statements answer other rows than the command");
        return;
      }
      st.counters["matches"] = static_cast<double>(r->total);
    }
  }
  st.counters["cmd_ms"] = median(cmd);
  st.counters["again_ms"] = median(again);
  st.counters["bare_ms"] = median(bare);
  st.counters["ratio"] = median(bare) > 0 ? median(cmd) / median(bare) : 0;
}
BENCHMARK(BM_CounterListInvoices)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

// A bill of 5 or 50 lines saved through the counter in the big shop, then
// opened again as the print and the history's detail open it.
void BM_CounterGetInvoice(benchmark::State& st) {
  auto& w = history();
  auto saved = commands::sales::save_invoice(*w.state, bench_draft(static_cast<int>(st.range(0))));
  if (!saved.ok()) {
    st.SkipWithError(saved.error().text().c_str());
    return;
  }
  const std::int64_t id = saved->invoice.id;
  for (auto _ : st) {
    auto r = commands::sales::get_invoice(*w.state, id);
    if (!r.ok()) {
      st.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->items.size());
  }
}
BENCHMARK(BM_CounterGetInvoice)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace counter_bench
