// Start-up time: on a new database (the nine scripts run) and on an existing
// shop's database with 10,000 products and 100,000 invoices (migration is a
// no-op there; the integrity check reads every page). Goal for the existing
// database: under 300 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_shop.h"
#include "core/log.h"

namespace qalix {
namespace {

// The folders made for the run, removed when the program ends.
std::vector<std::filesystem::path>& made_dirs() {
  static std::vector<std::filesystem::path> dirs;
  return dirs;
}

std::filesystem::path scratch_dir(const char* what) {
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() /
           ("qalix-bench-" + std::string(what) + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(p);
  if (made_dirs().empty())
    std::atexit([] {
      std::error_code ec;
      for (const auto& d : made_dirs()) std::filesystem::remove_all(d, ec);
    });
  made_dirs().push_back(p);
  return p;
}

// Records go to a scratch log file, not to the console.
void quiet_log() {
  static bool done = false;
  if (done) return;
  std::string err;
  log::init(scratch_dir("logs"), false, &err);
  done = true;
}

using bench::must;

template <class T>
T must(Result<T> r) {
  if (!r.ok()) {
    std::fprintf(stderr, "bench setup failed: %s\n", r.error().text().c_str());
    std::abort();
  }
  return std::move(r).value();
}

std::string pad(long n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// A shop's database: 10,000 products with their default variants, 2,000
// customers and 100,000 paid invoices of one line each, spread over a year.
std::filesystem::path make_big_shop() {
  const auto dir = scratch_dir("shop");
  auto state = must(app::start_up(dir, "bench"));
  auto db = state->db.lock();
  auto& c = *db;
  must(c.exec("BEGIN IMMEDIATE"));
  const std::string at = "2026-01-01T00:00:00.000Z";
  const auto cash = must(c.query_int("SELECT id FROM payment_types WHERE code = 'cash'")).value();
  const auto warehouse = must(c.query_int("SELECT id FROM warehouses WHERE is_default = 1")).value();
  const auto pcs = must(c.query_int("SELECT id FROM units WHERE code = 'pcs'")).value();
  std::mt19937 rng(7);

  const std::int64_t admin = bench::must_value(test::add_user(c, test::NewUser{"Admin", "admin", Role::admin}));
  for (long i = 1; i <= 10000; ++i) {
    auto d = test::stock_product("Product " + std::to_string(i) + " engine oil 5W-30", "SKU-" + pad(i, 6),
                                 "890" + pad(i, 10), static_cast<std::int64_t>(10000 + (i % 500) * 100),
                                 static_cast<std::int64_t>(8000 + (i % 500) * 80));
    d.unitId = pcs;
    // The bill lines below name products 1 to 10,000: the first of a new shop.
    const auto ids = bench::must_value(test::add_product(c, d, admin, at));
    if (ids.product_id != i || ids.variant_id != i) std::abort();
  }
  for (long i = 1; i <= 2000; ++i)
    must(c.execute("INSERT INTO customers (uuid, name, phone, phone_key, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?3, ?4, ?4)",
                   "01JBENCHCUS" + pad(i, 15), "Customer " + std::to_string(i), "0300" + pad(i, 7), at));
  for (long i = 1; i <= 100000; ++i) {
    const long product = 1 + static_cast<long>(rng() % 10000);
    const std::int64_t price = 10000 + (product % 500) * 100;
    const std::int64_t qty = 1000 * (1 + static_cast<std::int64_t>(rng() % 3));
    const std::int64_t total = price * qty / 1000;
    const std::string day = "2026-" + pad(1 + (i % 12), 2) + "-" + pad(1 + (i % 28), 2);
    const bool walk_in = i % 3 == 0;
    must(c.execute("INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, warehouse_id, "
                   "subtotal_paisa, total_paisa, paid_paisa, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?7, ?8, ?8)",
                   "01JBENCHINV" + pad(i, 15), "INV-2601-" + pad(i, 6), static_cast<std::int64_t>(i), day,
                   walk_in ? std::optional<std::int64_t>{} : std::optional<std::int64_t>(1 + i % 2000), warehouse,
                   total, at));
    const auto invoice = c.last_insert_rowid();
    must(c.execute("INSERT INTO invoice_items (uuid, invoice_id, line_no, product_id, variant_id, description, "
                   "unit_id, qty_milli, unit_price_paisa, charged_price_paisa, line_total_paisa, cost_paisa) "
                   "VALUES (?1, ?2, 1, ?3, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?9)",
                   "01JBENCHITM" + pad(i, 15), invoice, static_cast<std::int64_t>(product),
                   "Product " + std::to_string(product), pcs, qty, price, total, price * 8 / 10));
    must(c.execute("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   "01JBENCHPAY" + pad(i, 15), invoice, cash, total, at));
  }
  must(c.exec("COMMIT"));
  return dir;
}

void BM_StartUpNewDatabase(benchmark::State& st) {
  quiet_log();
  for (auto _ : st) {
    st.PauseTiming();
    const auto dir = scratch_dir("new");
    st.ResumeTiming();
    auto state = app::start_up(dir, "bench");
    st.PauseTiming();
    if (!state.ok()) st.SkipWithError(state.error().text().c_str());
    state = AppError::internal("closed");  // close the connection before removing the folder
    std::filesystem::remove_all(dir);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpNewDatabase)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartUpExistingDatabase(benchmark::State& st) {
  quiet_log();
  static const std::filesystem::path shop = make_big_shop();
  for (auto _ : st) {
    auto state = app::start_up(shop, "bench");
    if (!state.ok()) {
      st.SkipWithError(state.error().text().c_str());
      break;
    }
    st.PauseTiming();
    state = AppError::internal("closed");
    st.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpExistingDatabase)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qalix
