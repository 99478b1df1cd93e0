// Start-up time: on a new database (the nine scripts run) and on an existing
// shop's database with 10,000 products and 100,000 invoices (migration is a
// no-op there; the integrity check reads every page). Goal for the existing
// database: under 300 ms.
//
// BM_StartUpYearVsQuickCheck/N opens a set-up shop's year of data (the same
// 100,000 bills over N customers with a vehicle each, the due list on, daily
// backups on) through the program's start-up, beside a bare open of the same
// file with "PRAGMA quick_check", in the same run. Goal: start-up within 1.5x
// of the bare check.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_shop.h"
#include "core/log.h"
#include "db/connection.h"

namespace qalix {
namespace startup_bench {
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
std::filesystem::path make_big_shop(long customers = 2000) {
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
  for (long i = 1; i <= customers; ++i)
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
                   walk_in ? std::optional<std::int64_t>{} : std::optional<std::int64_t>(1 + i % customers), warehouse,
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

// The big shop made a set-up shop's year: setup complete (so every start runs
// the day catch-up), automatic backups on, a vehicle for each customer on
// its bills, and the service-due reminders on.
std::filesystem::path make_year_shop(long customers) {
  const auto dir = make_big_shop(customers);
  auto state = must(app::start_up(dir, "bench"));
  auto db = state->db.lock();
  auto& c = *db;
  must(c.exec("BEGIN IMMEDIATE"));
  must(c.exec("UPDATE shop_settings SET setup_complete = 1, auto_backup_enabled = 1"));
  must(c.exec("INSERT INTO business_modules (module, enabled, updated_at) VALUES ('vehicles', 1, 'x'), "
              "('service_due', 1, 'x') ON CONFLICT(module) DO UPDATE SET enabled = 1"));
  must(c.exec("INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) "
              "SELECT 'V' || id, id, 'LEA-' || (1000 + id), 'LEA' || (1000 + id), 'x', 'x' FROM customers"));
  must(c.exec("UPDATE invoices SET vehicle_id = (SELECT v.id FROM vehicles v WHERE v.customer_id = "
              "invoices.customer_id), odometer_km = 10000 + id % 50000 WHERE customer_id IS NOT NULL"));
  must(c.exec("UPDATE vehicles SET last_visit_date = (SELECT MAX(business_date) FROM invoices i WHERE i.vehicle_id = "
              "vehicles.id); UPDATE customers SET last_visit_date = (SELECT MAX(business_date) FROM invoices i WHERE "
              "i.customer_id = customers.id)"));
  must(c.exec("UPDATE reminder_rules SET is_enabled = 1"));
  must(c.exec("COMMIT"));
  return dir;
}

// Wall and thread CPU milliseconds of one call.
struct Took {
  double wall = 0, cpu = 0;
};
template <class F>
Took took(F&& f) {
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = bench::thread_cpu_ms();
  f();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count(),
          bench::thread_cpu_ms() - c0};
}

// The first row of `check` on `c` must be "ok".
void bare_check(db::Connection& c, const char* check) {
  auto v = c.query_text(check);
  if (!v.ok() || !*v || **v != "ok") std::abort();
}

// The bare floor: open the file and run the integrity check start-up runs;
// with `copy_to`, also what a day's first backup does bare: copy the file
// with the online backup and check the copy whole.
void bare_quick_check(const std::filesystem::path& file, const std::filesystem::path* copy_to = nullptr) {
  auto h = must(db::Connection::open(file, SQLITE_OPEN_READWRITE));
  bare_check(h, "PRAGMA quick_check");
  if (!copy_to) return;
  std::filesystem::remove(*copy_to);
  {
    auto out = must(db::Connection::open(*copy_to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    sqlite3_backup* b = sqlite3_backup_init(out.raw(), "main", h.raw(), "main");
    if (!b) std::abort();
    while (sqlite3_backup_step(b, 256) == SQLITE_OK) {
    }
    if (sqlite3_backup_finish(b) != SQLITE_OK) std::abort();
  }
  auto copy = must(db::Connection::open(*copy_to, SQLITE_OPEN_READONLY));
  bare_check(copy, "PRAGMA integrity_check");
}

// Every iteration: the bare check, then the program's start-up on the same
// file ("start_*"), then, once a backup is due again (the backups folder
// emptied, as on the first start of a business day), a start-up that writes
// the day's backup ("first_of_day_*"), beside its bare floor: the check, the
// online copy and the whole check of the copy ("bare_first_*"). Medians of
// wall and thread CPU.
void BM_StartUpYearVsQuickCheck(benchmark::State& st) {
  quiet_log();
  static std::map<long, std::filesystem::path> shops;
  if (!shops.count(st.range(0))) shops[st.range(0)] = make_year_shop(st.range(0));
  const std::filesystem::path shop = shops[st.range(0)];
  const auto file = shop / "zuq.db";
  {
    auto warm = app::start_up(shop, "bench");  // the day's backup, the due list built once
    if (!warm.ok()) return st.SkipWithError(warm.error().text().c_str());
    // The catch-up ran: the due list holds the customers' reminders.
    auto db = (*warm)->db.lock();
    const auto open = must(db->query_int("SELECT count(*) FROM reminder_schedule"));
    if (open.value_or(0) == 0) return st.SkipWithError("the start-up's catch-up left no reminder");
    st.counters["open_reminders"] = static_cast<double>(*open);
  }
  std::vector<double> bare_w, bare_c, start_w, start_c, first_w, first_c, bare_first_w, bare_first_c;
  for (auto _ : st) {
    const Took b = took([&] { bare_quick_check(file); });
    bare_w.push_back(b.wall);
    bare_c.push_back(b.cpu);
    Result<std::unique_ptr<AppState>> state = AppError::internal("not started");
    const Took s = took([&] { state = app::start_up(shop, "bench"); });
    if (!state.ok()) return st.SkipWithError(state.error().text().c_str());
    state = AppError::internal("closed");
    start_w.push_back(s.wall);
    start_c.push_back(s.cpu);
    const auto copy = scratch_dir("copy") / "copy.db";
    const Took bb = took([&] { bare_quick_check(file, &copy); });
    bare_first_w.push_back(bb.wall);
    bare_first_c.push_back(bb.cpu);
    st.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(shop / "backups", ec);
    st.ResumeTiming();
    const Took f = took([&] { state = app::start_up(shop, "bench"); });
    if (!state.ok()) return st.SkipWithError(state.error().text().c_str());
    state = AppError::internal("closed");
    first_w.push_back(f.wall);
    first_c.push_back(f.cpu);
  }
  st.counters["bare_wall_ms"] = bench::median(bare_w);
  st.counters["bare_cpu_ms"] = bench::median(bare_c);
  st.counters["start_wall_ms"] = bench::median(start_w);
  st.counters["start_cpu_ms"] = bench::median(start_c);
  st.counters["first_of_day_wall_ms"] = bench::median(first_w);
  st.counters["first_of_day_cpu_ms"] = bench::median(first_c);
  st.counters["bare_first_wall_ms"] = bench::median(bare_first_w);
  st.counters["bare_first_cpu_ms"] = bench::median(bare_first_c);
  st.counters["ratio_wall"] = bench::median(bare_w) > 0 ? bench::median(start_w) / bench::median(bare_w) : 0;
  st.counters["ratio_cpu"] = bench::median(bare_c) > 0 ? bench::median(start_c) / bench::median(bare_c) : 0;
}
BENCHMARK(BM_StartUpYearVsQuickCheck)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace startup_bench
}  // namespace qalix
