// Changing a shop's industry: the preview (the starting-data step run and
// rolled back inside a savepoint) and the apply, through the real command
// path (argument text in, JSON text out).
//
//   build/bench/qalix_bench --benchmark_filter=IndustryChange
//
// "Fresh" runs start from a shop set up without starting data, so every
// profile record is added (or, for the preview, inserted and rolled back);
// the others run on a shop that already has them all (the common case of
// applying the same industry again, or of previewing before a change).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "commands/setup.h"
#include "core/session.h"
#include "core/ulid.h"

namespace industry_bench {
namespace {

using namespace qalix;
using json = wire::json;

// A Pakistani shop set up as a car wash without starting data, its admin
// signed in.
struct Shop {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  Shop() {
    state = bench::start_bench_shop(root, "qalix-bench-industry-");
    const auto in = bench::car_wash_setup_input(false);
    auto r = test::set_up_shop(*state, in);
    if (!r.ok()) {
      std::fprintf(stderr, "setup failed: %s\n", r.error().text().c_str());
      std::abort();
    }
    Session s;
    s.user = UserPublic{r->adminUserId, "Owner", "owner", Role::admin, AuthKind::pin};
    s.last_activity = state->now();
    state->session.set(s);
  }
  ~Shop() {
    state.reset();
    std::filesystem::remove_all(root);
  }

  // One call through the command list, as the router runs it.
  void call(benchmark::State& st, std::string_view name, const json& args) {
    for (const auto& e : commands::registry::command_list()) {
      if (e.name != name) continue;
      auto out = e.invoke(*state, e, args);
      if (out.kind != commands::registry::Outcome::Kind::Ok) st.SkipWithError(out.body.c_str());
      benchmark::DoNotOptimize(out.body);
      return;
    }
    st.SkipWithError("command not found");
  }
};

json apply_args(const std::string& industry, const json& modules) {
  return json{{"input", {{"industry", industry}, {"modules", modules}, {"addDefaults", true}}}};
}

const json kOilModules = {"vehicles", "service_due", "services", "loose_units", "commission", "credit"};
const json kWashModules = {"vehicles", "services", "wash_packages", "loyalty"};

// Preview on a shop that has none of the car wash's records: 4 categories,
// 3 services, 5 packages with their prices and 2 free services inserted,
// then rolled back.
void BM_IndustryChangePreviewFresh(benchmark::State& st) {
  Shop shop;
  const json args = {{"industry", "car_wash"}};
  for (auto _ : st) shop.call(st, "preview_industry_change", args);
}
BENCHMARK(BM_IndustryChangePreviewFresh)->Unit(benchmark::kMicrosecond);

// Preview once everything is there: only the lookups by name.
void BM_IndustryChangePreviewSettled(benchmark::State& st) {
  Shop shop;
  shop.call(st, "apply_industry_change", apply_args("car_wash", kWashModules));
  const json args = {{"industry", "car_wash"}};
  for (auto _ : st) shop.call(st, "preview_industry_change", args);
}
BENCHMARK(BM_IndustryChangePreviewSettled)->Unit(benchmark::kMicrosecond);

// Apply with starting data to a shop that has none of it (a new shop each
// iteration, its making not timed).
void BM_IndustryChangeApplyFresh(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto shop = std::make_unique<Shop>();
    st.ResumeTiming();
    shop->call(st, "apply_industry_change", apply_args("car_wash", kWashModules));
    st.PauseTiming();
    shop.reset();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_IndustryChangeApplyFresh)->Unit(benchmark::kMicrosecond)->Iterations(20);

// Preview then apply, back and forth between two industries whose records
// are all present: the switches, reminder rules, audit entry and view.
void BM_IndustryChangePreviewAndApplySettled(benchmark::State& st) {
  Shop shop;
  shop.call(st, "apply_industry_change", apply_args("car_wash", kWashModules));
  shop.call(st, "apply_industry_change", apply_args("oil_change", kOilModules));
  bool wash = true;
  for (auto _ : st) {
    const std::string to = wash ? "car_wash" : "oil_change";
    shop.call(st, "preview_industry_change", json{{"industry", to}});
    shop.call(st, "apply_industry_change", apply_args(to, wash ? kWashModules : kOilModules));
    wash = !wash;
  }
}
BENCHMARK(BM_IndustryChangePreviewAndApplySettled)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace industry_bench
