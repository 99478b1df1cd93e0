// CSV imports and exports through the real command path, with the longest
// time another command would have waited for the database lock meanwhile:
//
//   build/bench/qalix_bench --benchmark_filter=Csv
//
// - preview and import of 10,000 products, half of them matching stored
//   products by code, into a shop of 50,000 products (goal: import < 5 s);
// - preview and import of 10,000 customers, 5,000 of them with a vehicle,
//   into a shop of 10,000 customers (goal: import < 5 s);
// - export of 100,000 products (goal: < 3 s).
//
// Each iteration imports a file of its own (new codes, phones and plates for
// the rows that must be new), so every import creates and updates as many
// rows as the first. Counters: "ms" (the call), "lock_wait_max_ms" (the
// longest any single attempt of a probe thread waited for the database lock
// during the call: the longest hold the call made, less the probe's own
// scheduling), "rows".
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "../tests/product_data.h"
#include "bench_shop.h"
#include "commands/registry/router.h"
#include "core/session.h"

namespace csv_bench {
namespace {

using namespace qalix;
using json = wire::json;
using Clock = std::chrono::steady_clock;

struct Shop {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::vector<test::GeneratedProduct> products;

  explicit Shop(int product_count) {
    state = bench::start_bench_shop(root, "qalix-bench-csv-");
    auto db = state->db.lock();
    auto& c = db.conn();
    bench::add_signed_in_admin(*state, c);
    bench::modules_on(c, {"vehicles"});
    if (product_count > 0) {
      products = test::insert_generated_products(c, product_count, 5);
      if (static_cast<int>(products.size()) != product_count) std::abort();
    }
  }
  ~Shop() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::string file(const std::string& name, const std::string& text) const {
    const auto p = root / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

// Runs `call` while a probe thread takes and releases the database lock
// over and over; gives the call's time and the probe's longest wait.
struct Timed {
  double ms = 0;
  double lock_wait_max_ms = 0;
};
template <class F>
Timed timed_with_probe(AppState& state, F&& call) {
  std::atomic<bool> stop{false};
  std::atomic<double> longest{0};
  std::thread probe([&] {
    while (!stop.load()) {
      const auto t0 = Clock::now();
      { auto g = state.db.lock(); }
      const double waited = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (waited > longest.load()) longest.store(waited);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const auto t0 = Clock::now();
  call();
  Timed out;
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  stop.store(true);
  probe.join();
  out.lock_wait_max_ms = longest.load();
  return out;
}

std::string run(AppState& state, std::string_view name, const json& args) {
  const auto out = commands::registry::run_invocation(state, bench::command_entry(name), args.dump());
  if (out.kind != commands::registry::Outcome::Kind::Ok) {
    std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(name.size()), name.data(), out.body.c_str());
    std::abort();
  }
  return out.body;
}

void report(benchmark::State& bs, const std::vector<Timed>& runs, std::int64_t rows) {
  double ms = 0, wait = 0;
  for (const auto& r : runs) {
    ms = std::max(ms, r.ms);
    wait = std::max(wait, r.lock_wait_max_ms);
  }
  bs.counters["ms"] = ms;
  bs.counters["lock_wait_max_ms"] = wait;
  bs.counters["rows"] = static_cast<double>(rows);
}

// 10,000 product rows: the even ones name a stored product by its code, the
// odd ones a new code of this round.
std::string product_file(const Shop& shop, int round) {
  std::string text = "code,name,category,brand,retail_price,cost_price,reorder_point,active\n";
  for (int i = 0; i < 10'000; ++i) {
    const bool matched = i % 2 == 0;
    const std::string code = matched ? shop.products[static_cast<std::size_t>(i)].code
                                     : "NEW-" + std::to_string(round) + "-" + std::to_string(i);
    const std::string name = matched ? shop.products[static_cast<std::size_t>(i)].name : "New item " + code;
    text += code + "," + name + ",Group " + std::to_string(i % 40) + ",Brand " + std::to_string(i % 25) + "," +
            std::to_string(100 + i % 900) + ".50," + std::to_string(60 + i % 500) + ",2.5,yes\n";
  }
  return text;
}

// Imports one new file per iteration (`file_of(round)`, written outside the
// timing) through `command`, or through its preview, and stops the run when
// the answer's counts are not `expect` (key and value pairs).
void time_imports(benchmark::State& bs, Shop& shop, const std::string& command, const std::string& preview_command,
                  const std::string& stem, const std::function<std::string(int)>& file_of,
                  std::initializer_list<std::pair<const char*, std::int64_t>> expect) {
  const bool preview = bs.range(0) == 0;
  std::vector<Timed> runs;
  int round = 0;
  std::int64_t rows = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    const std::string path = shop.file(stem + "-" + std::to_string(round) + ".csv", file_of(round));
    ++round;
    bs.ResumeTiming();
    std::string body;
    runs.push_back(timed_with_probe(*shop.state, [&] {
      body = run(*shop.state, preview ? preview_command : command, {{"path", path}});
    }));
    const json p = json::parse(body);
    rows = p["rows"];
    for (const auto& [key, value] : expect)
      if (p[key] != value) {
        std::fprintf(stderr, "unexpected counts: %s\n", body.substr(0, 200).c_str());
        std::abort();
      }
  }
  report(bs, runs, rows);
}

void BM_CsvProductImport(benchmark::State& bs) {
  Shop shop(50'000);
  time_imports(bs, shop, "import_products", "preview_product_import", "products",
               [&](int round) { return product_file(shop, round); }, {{"created", 5'000}, {"updated", 5'000}});
}
BENCHMARK(BM_CsvProductImport)->ArgName("import")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// 10,000 new customers, every other one with a vehicle, into a shop that
// already has 10,000 customers.
std::string customer_file(int round, int base) {
  std::string text = "name,company,phone,city,kind,credit_limit,reg_no,vehicle_type,make,model,model_year\n";
  for (int i = 0; i < 10'000; ++i) {
    const int n = base + round * 10'000 + i;
    char phone[16];
    std::snprintf(phone, sizeof phone, "0300%07d", n);
    text += "Customer " + std::to_string(n) + ",," + phone + ",Lahore,,5000,";
    if (i % 2 == 0) text += "LE" + std::to_string(n) + ",car,Toyota,Corolla,2019";
    else text += ",,,,";
    text += "\n";
  }
  return text;
}

void BM_CsvCustomerImport(benchmark::State& bs) {
  Shop shop(0);
  run(*shop.state, "import_customers", {{"path", shop.file("seed.csv", customer_file(0, 1'000'000))}});
  time_imports(bs, shop, "import_customers", "preview_customer_import", "customers",
               [](int round) { return customer_file(round, 0); }, {{"created", 10'000}, {"vehicles", 5'000}});
}
BENCHMARK(BM_CsvCustomerImport)->ArgName("import")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CsvProductExport(benchmark::State& bs) {
  Shop shop(100'000);
  const std::string path = (shop.root / "products-out.csv").string();
  std::vector<Timed> runs;
  std::int64_t rows = 0;
  for (auto _ : bs) {
    std::string body;
    runs.push_back(timed_with_probe(*shop.state, [&] { body = run(*shop.state, "export_products", {{"path", path}}); }));
    rows = std::stoll(body);
  }
  if (rows != 100'000) std::abort();
  report(bs, runs, rows);
}
BENCHMARK(BM_CsvProductExport)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace csv_bench
