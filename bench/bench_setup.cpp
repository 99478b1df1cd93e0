// First-run setup of a car wash with its starting data, on a new database
// each time (the two Argon2id hashes dominate).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/startup.h"
#include "bench_shop.h"
#include "commands/setup.h"

namespace setup_bench {
namespace {

using namespace qalix;

commands::setup::SetupInput bench_input() {
  auto in = bench::car_wash_setup_input(true);
  in.paymentMethods = {"JazzCash"};
  return in;
}

void BM_CompleteSetupWithStartingData(benchmark::State& st) {
  std::random_device rd;
  for (auto _ : st) {
    st.PauseTiming();
    auto root = std::filesystem::temp_directory_path() / ("qalix-bench-setup-" + std::to_string(rd()));
    auto state = app::start_up(root, "bench");
    if (!state.ok()) {
      st.SkipWithError(state.error().text().c_str());
      return;
    }
    auto app = std::move(state).value();
    st.ResumeTiming();
    auto r = test::set_up_shop(*app, bench_input());
    if (!r.ok()) st.SkipWithError(r.error().text().c_str());
    st.PauseTiming();
    app.reset();
    std::filesystem::remove_all(root);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_CompleteSetupWithStartingData)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace setup_bench
