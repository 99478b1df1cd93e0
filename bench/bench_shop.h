// The first-run answers the benchmarks set a shop up with: a Pakistani car
// wash with a PIN admin "owner" / "1234".
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/registry/command.h"
#include "commands/setup.h"
#include "core/state.h"
#include "core/ulid.h"

namespace qalix::bench {

// Benchmarks open write transactions by hand for their set-up rows (see WriteTxKey).
struct BenchTx {
  static WriteTxKey key() { return {}; }
};

// Ends the run when a set-up step fails: a benchmark on a half-built shop
// measures nothing.
inline void must(const Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "set-up failed: %s\n", s.error().text().c_str());
    std::abort();
  }
}

// The routed entry of a command, as the router finds it; a name the list
// does not hold ends the run.
inline const commands::registry::CommandEntry& command_entry(std::string_view name) {
  for (const auto& e : commands::registry::command_list())
    if (e.name == name) return e;
  std::fprintf(stderr, "command not routed: %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

// A new shop in its own temporary folder (`root`, named after `tag`),
// started as the program starts; set-up failures end the run.
inline std::unique_ptr<AppState> start_bench_shop(std::filesystem::path& root, const std::string& tag) {
  root = std::filesystem::temp_directory_path() / (tag + new_ulid());
  std::filesystem::create_directories(root);
  auto st = app::start_up(root / "data", "bench");
  if (!st.ok()) {
    std::fprintf(stderr, "start-up failed: %s\n", st.error().text().c_str());
    std::abort();
  }
  return std::move(st).value();
}

inline commands::setup::SetupInput car_wash_setup_input(bool starting_data) {
  commands::setup::SetupInput in;
  in.shop.shopName = "Bench Wash";
  in.industry = "car_wash";
  in.modules = {"vehicles", "services", "wash_packages", "loyalty"};
  in.adminName = "Owner";
  in.adminUsername = "owner";
  in.adminAuthKind = AuthKind::pin;
  in.adminSecret = "1234";
  in.invoice.invoicePrefix = "INV";
  in.startingData = starting_data;
  in.region = db::settings::RegionalSettings{"PK",  "PKR", "Rs",   false, true,  0,    "indian", "DD-MM-YYYY",
                                             "Asia/Karachi", "GST", "Sales Tax Invoice", "NTN", "STRN", "CNIC",
                                             {5000, 1000, 100}};
  return in;
}

// Times each call handed to time() on its own and reports the median and
// the 95th percentile as "median_ms" and "p95_ms".
class PerCall {
 public:
  template <class F>
  void time(F&& call) {
    const auto t0 = std::chrono::steady_clock::now();
    call();
    ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  void report(benchmark::State& bs) {
    std::sort(ms_.begin(), ms_.end());
    if (!ms_.empty()) {
      bs.counters["median_ms"] = ms_[ms_.size() / 2];
      bs.counters["p95_ms"] = ms_[ms_.size() * 95 / 100];
    }
  }

 private:
  std::vector<double> ms_;
};

}  // namespace qalix::bench
