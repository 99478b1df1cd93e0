// The counter's customer search on 50,000 generated customers with 60,000
// vehicles, through the real command path (argument text in, JSON text out):
// by a whole mobile number, by a plate, and by a fragment of a name.
//
//   build/bench/qalix_bench --benchmark_filter=Customer
//
// Each benchmark also reports the median of its runs in microseconds
// ("median_us"), the figure the search is held to.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/session.h"
#include "core/ulid.h"

namespace customers_bench {
namespace {

using namespace qalix;
using json = wire::json;

constexpr int kCustomers = 50000;
constexpr int kVehicles = 60000;

constexpr std::array<const char*, 40> kFirst = {
    "Ali",    "Ahmed",  "Bilal",   "Usman",  "Hamza",  "Imran",  "Kamran", "Faisal", "Asad",   "Zubair",
    "Tariq",  "Naveed", "Shahid",  "Waqas",  "Junaid", "Adnan",  "Farhan", "Salman", "Rizwan", "Yasir",
    "Ayesha", "Fatima", "Sana",    "Hina",   "Saba",   "Amna",   "Nadia",  "Rabia",  "Sadia",  "Maria",
    "Omar",   "Saad",   "Hassan",  "Hussain", "Danish", "Fahad", "Nabeel", "Qasim",  "Raheel", "Shoaib"};
constexpr std::array<const char*, 40> kLast = {
    "Khan",    "Malik",   "Qureshi", "Sheikh",  "Butt",    "Chaudhry", "Raza",   "Iqbal",  "Hashmi", "Javed",
    "Mirza",   "Siddiqui", "Abbasi", "Awan",    "Baig",    "Bhatti",   "Cheema", "Dar",    "Gill",   "Gondal",
    "Hayat",   "Jatoi",   "Kazmi",   "Lodhi",   "Mughal",  "Niazi",    "Paracha", "Rana",  "Saleem", "Tiwana",
    "Warraich", "Yousaf", "Zaidi",   "Afridi",  "Bukhari", "Durrani",  "Farooqi", "Ghauri", "Jamali", "Memon"};
constexpr std::array<const char*, 20> kCities = {"LEA", "LEB", "LEC", "LED", "LEE", "KHI", "KHA", "KHB", "ISB", "RIM",
                                                 "FDA", "MNA", "GJR", "SKT", "PSH", "QTA", "HYD", "SGD", "BWP", "MTN"};

std::string phone_of(int i) {
  std::string n = std::to_string(i);
  return "0300" + std::string(7 - n.size(), '0') + n;
}
std::string plate_of(int i) { return std::string(kCities[i % 20]) + "-" + std::to_string(i / 20 + 100); }

struct World {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  World() {
    state = bench::start_bench_shop(root, "qalix-bench-");
    auto db = state->db.lock();
    auto& c = db.conn();
    bench::admin_with_modules(*state, c, {"vehicles"});
    bool ok = c.exec("BEGIN").ok();
    for (int i = 0; i < kCustomers && ok; ++i) {
      const std::string name = std::string(kFirst[i % 40]) + " " + kLast[(i / 40) % 40];
      const std::string phone = phone_of(i);
      ok = c.execute(
                "INSERT INTO customers (uuid, name, phone, phone_key, city, balance_paisa, last_visit_date, "
                "created_at, updated_at) VALUES (?1, ?2, ?3, ?3, 'Lahore', ?4, ?5, '2025-01-01T10:00:00+05:00', "
                "'2025-01-01T10:00:00+05:00')",
                new_ulid(), name, phone, static_cast<std::int64_t>((i % 7) * 1000),
                "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15")
               .ok();
    }
    for (int i = 0; i < kVehicles && ok; ++i) {
      const std::string plate = plate_of(i);
      std::string key = plate;
      key.erase(std::remove(key.begin(), key.end(), '-'), key.end());
      ok = c.execute(
                "INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, 'x', 'x')",
                new_ulid(), static_cast<std::int64_t>(i % kCustomers + 1), plate, key)
               .ok();
    }
    ok = ok && c.exec("COMMIT").ok();
    if (!ok) {
      std::fprintf(stderr, "could not fill the customers\n");
      std::abort();
    }
  }
  ~World() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

World& world() {
  static World w;
  return w;
}


// A mobile typed with its dash, a plate typed in lower case with a blank,
// and three letters out of the middle of a surname.
std::string query_of(int kind) {
  switch (kind) {
    case 0: return phone_of(31337).insert(4, "-");
    case 1: return "lea " + std::to_string(41000 / 20 + 100);
    default: return "ure";  // Qureshi
  }
}
const char* kind_name(int kind) {
  static const char* names[] = {"phone", "plate", "name_fragment"};
  return names[kind];
}

void BM_CustomerSearch(benchmark::State& bs) {
  auto& w = world();
  const int kind = static_cast<int>(bs.range(0));
  const auto& e = bench::command_entry("search_customers");
  const std::string args =
      json{{"filter", {{"q", query_of(kind)}, {"outstanding", false}, {"includeInactive", false}}}}.dump();
  using clock = std::chrono::steady_clock;
  std::vector<double> ns;
  std::int64_t total = -1;
  for (auto _ : bs) {
    const auto t0 = clock::now();
    auto out = commands::registry::run_invocation(*w.state, e, args);
    ns.push_back(std::chrono::duration<double, std::nano>(clock::now() - t0).count());
    if (out.kind != commands::registry::Outcome::Kind::Ok) {
      bs.SkipWithError(out.body.c_str());
      break;
    }
    if (total < 0) total = json::parse(out.body)["total"].get<std::int64_t>();
    benchmark::DoNotOptimize(out.body);
  }
  std::sort(ns.begin(), ns.end());
  bs.counters["median_us"] = ns.empty() ? 0.0 : ns[ns.size() / 2] / 1000;
  bs.counters["hits"] = static_cast<double>(total);
  bs.SetLabel(kind_name(kind));
}
BENCHMARK(BM_CustomerSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The floor under a search with a phone part (a phone number, or a plate
// with four digits): the one scan of customers that finds phones containing
// the typed digits, alone.
void BM_CustomerPhoneScanAlone(benchmark::State& bs) {
  auto& w = world();
  for (auto _ : bs) {
    auto db = w.state->db.lock();
    auto st = db->prepare("SELECT COUNT(*) FROM customers WHERE instr(phone_key, ?1) > 0 OR instr(phone2, ?1) > 0");
    st->bind(1, std::string("03000031337"));
    benchmark::DoNotOptimize(*st->step());
  }
}
BENCHMARK(BM_CustomerPhoneScanAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace customers_bench
