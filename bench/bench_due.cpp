// The due-for-service list on a large shop: 50,000 customers with a vehicle
// each and 200,000 bills (with oil, filter and rotation lines, some on
// credit). The full rebuild of every customer's reminders, and the list read
// with filters (the read itself, after the rebuild that due_list runs first).
//
//   build/bench/qalix_bench --benchmark_filter=Due
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "bench_shop.h"
#include "app/startup.h"
#include "commands/due.h"
#include "core/ulid.h"
#include "services/due.h"
#include "services/time.h"

namespace due_bench {
namespace {

using namespace qalix;

// Times two jobs on one shop that is built once, on the first call of world(), and then shared:
// the reminder rebuild, which writes, and the due list, which reads the rows a rebuild left. The
// constructor fills customers, vehicles and bills in one transaction, then runs a first rebuild in
// a second one. The shop's clock, the rebuilds and the list reads are given the same fixed instant
// in October 2026, so what counts as due doesn't move with the day of the run. The date is written
// out in several places, and they must change together.
constexpr int kCustomers = 50000;
constexpr int kInvoices = 200000;

struct DueWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  DueWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-due-",
                                    [] { return *parse_instant("2026-10-09T08:15:00.000Z"); });
    auto db = state->db.lock();
    auto& c = db.conn();
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    bench::modules_on(c, {"vehicles", "service_due", "tyre_specs"});
    (void)c.exec("UPDATE reminder_rules SET is_enabled = 1");
    const std::int64_t admin = bench::must_value(test::add_user(c, test::NewUser{"Admin", "admin", Role::admin}));
    // The bill lines below name products 1 to 3: the first of a new shop.
    std::int64_t next_product = 1;
    for (const char* name : {"Engine Oil 4L", "Oil Filter", "Tyre Rotation"})
      if (bench::must_value(test::add_product(c, test::stock_product(name), admin)).product_id != next_product++)
        std::abort();
    // The fixed seed gives the same build the same dates, areas and products on each run, so
    // timings can be compared.
    std::mt19937 rng(19);
    const auto today = date::sys_days{date::year{2026} / 10 / 9};
    // Gives the date that many days before the fixed today as text: 8 gives 2026-10-01.
    auto day = [&](int back) { return services::time::format_date(date::year_month_day{today - date::days{back}}); };
    static const char* areas[] = {"Gulberg", "DHA", "Model Town", "Johar Town", "Saddar", "Cantt"};
    static const char* makes[] = {"Toyota", "Honda", "Suzuki", "Kia"};
    // The loop number is bound as the id of both the customer and the vehicle, so a bill can name
    // the pair with one number. Each tenth customer owes 60,000 to 109,999 paisa, the others
    // nothing.
    for (int i = 1; i <= kCustomers; ++i) {
      // Drawn once, 0 to 199 days back, so that a customer and their vehicle share one last visit.
      const std::string last = day(static_cast<int>(rng() % 200));
      (void)c.execute(
          "INSERT INTO customers (id, uuid, name, phone, phone_key, area, city, last_visit_date, balance_paisa, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4, ?5, 'Lahore', ?6, ?7, 'x', 'x')",
          i, new_ulid(), "Customer " + std::to_string(i), "0300" + std::to_string(1000000 + i),
          std::string(areas[rng() % 6]), last, static_cast<std::int64_t>(i % 10 == 0 ? 60000 + (rng() % 50000) : 0));
      (void)c.execute(
          "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, last_visit_date, daily_km, "
          "created_at, updated_at) VALUES (?1, ?2, ?1, ?3, ?4, ?5, 'City', ?6, ?7, 'x', 'x')",
          i, new_ulid(), "LE-" + std::to_string(i), "LE" + std::to_string(i), std::string(makes[rng() % 4]), last,
          static_cast<std::int64_t>(20 + rng() % 80));
    }
    std::int64_t item = 0;
    for (int n = 1; n <= kInvoices; ++n) {
      const int cust = 1 + static_cast<int>(rng() % kCustomers);
      // The same rule as for the balances above: bills of customers 10, 20 and so on carry 20,000
      // paisa of credit.
      const bool credit = cust % 10 == 0;
      (void)c.execute(
          "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, vehicle_id, odometer_km, "
          "warehouse_id, total_paisa, credit_paisa, created_at, updated_at) VALUES (?1, ?2, ?3, ?1, ?4, ?5, ?5, ?6, "
          "(SELECT id FROM warehouses WHERE is_default = 1), 250000, ?7, 'x', 'x')",
          n, new_ulid(), "INV-" + std::to_string(n), day(static_cast<int>(rng() % 400)), cust,
          static_cast<std::int64_t>(10000 + rng() % 90000), static_cast<std::int64_t>(credit ? 20000 : 0));
      // Kinds 0 and 2 give product 1, kind 1 product 2 and kind 3 product 3, so about half the
      // lines are oil. Kind 0 also stores a due odometer reading of 100,000 km; the rest store
      // null there.
      const int kind = static_cast<int>(rng() % 4);
      (void)c.execute(
          "INSERT INTO invoice_items (id, uuid, invoice_id, line_no, product_id, description, qty_milli, "
          "reminder_due_km) VALUES (?1, ?2, ?3, 1, ?4, 'line', 1000, ?5)",
          ++item, new_ulid(), n, static_cast<std::int64_t>(kind == 3 ? 3 : 1 + kind % 2),
          kind == 0 ? std::optional<std::int64_t>(100000) : std::nullopt);
    }
    (void)tx->commit();
    // The first rebuild writes every row; later ones find them.
    auto first = WriteTx::begin(c, bench::BenchTx::key());
    auto r = services::due::refresh_reminder_schedule(c, std::nullopt, "2026-10-09T08:15:00.000Z");
    // Both benchmarks depend on the reminder rows, so a failed rebuild ends the program here.
    if (!r.ok()) {
      std::fprintf(stderr, "rebuild failed: %s\n", r.error().text().c_str());
      std::abort();
    }
    (void)first->commit();
  }
  // The state goes first, so that the shop is shut down before its folder is deleted. The
  // error_code form keeps a failed delete from throwing out of the destructor.
  ~DueWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Both benchmarks call this before their loop, which keeps the long building out of the timed
// passes.
DueWorld& world() {
  static DueWorld w;
  return w;
}

void BM_DueRebuildAll(benchmark::State& bs) {
  auto& w = world();
  std::int64_t open = 0;
  for (auto _ : bs) {
    auto db = w.state->db.lock();
    auto& c = db.conn();
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    auto r = services::due::refresh_reminder_schedule(c, std::nullopt, "2026-10-09T08:15:00.000Z");
    if (!r.ok()) bs.SkipWithError(r.error().text().c_str());
    (void)tx->commit();
    // Runs inside the loop, so the count is part of the measured time.
    open = c.query_int("SELECT COUNT(*) FROM reminder_schedule WHERE status = 'open'")->value_or(0);
  }
  bs.counters["open_reminders"] = static_cast<double>(open);
}
// The number of passes is fixed at three, as one pass already covers the whole shop.
BENCHMARK(BM_DueRebuildAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The argument picks the case: 0 is service reminders unfiltered, 1 the same with filters, 2
// credit reminders, 3 service reminders up to a far end date.
void BM_DueListRead(benchmark::State& bs) {
  auto& w = world();
  commands::due::DueFilter f;
  f.kind = bs.range(0) == 2 ? "credit_due" : "service_due";
  if (bs.range(0) == 1) {
    // Typed in lower case, unlike the stored "Gulberg" and "Customer 1".
    f.area = "gulberg";
    f.q = "customer 1";
    f.vehicleType = "car";
    f.dateFrom = "2026-01-01";
  }
  if (bs.range(0) == 3) f.dateTo = "2027-12-31";  // every open service reminder: the 1000-row cap
  std::size_t rows = 0;
  const auto now = *parse_instant("2026-10-09T08:15:00.000Z");
  for (auto _ : bs) {
    auto db = w.state->db.lock();
    auto l = commands::due::read_due_list(db.conn(), f, now);
    if (!l.ok()) bs.SkipWithError(l.error().text().c_str());
    rows = l->rows.size();
  }
  bs.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DueListRead)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace due_bench
