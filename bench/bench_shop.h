// What every benchmark's shop is made with: a new data directory started as
// the program starts, and the shop builder (tests/shop) for its set-up answers,
// users, modules and products.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "commands/setup.h"
#include "core/state.h"
#include "core/ulid.h"
#include "shop/shop_builder.h"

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
// started as the program starts (on `clock`, the real one unless given);
// set-up failures end the run.
inline std::unique_ptr<AppState> start_bench_shop(std::filesystem::path& root, const std::string& tag,
                                                  std::function<TimePoint()> clock = system_now) {
  root = std::filesystem::temp_directory_path() / (tag + new_ulid());
  std::filesystem::create_directories(root);
  auto st = app::start_up(root / "data", "bench", std::move(clock));
  if (!st.ok()) {
    std::fprintf(stderr, "start-up failed: %s\n", st.error().text().c_str());
    std::abort();
  }
  return std::move(st).value();
}

// Runs one command on `state` as the router would; a refusal marks the
// benchmark as skipped with the answer's text.
inline commands::registry::Outcome run_command(AppState& state, benchmark::State& bs,
                                               const commands::registry::CommandEntry& e, const std::string& args) {
  auto out = commands::registry::run_invocation(state, e, args);
  if (out.kind != commands::registry::Outcome::Kind::Ok) bs.SkipWithError(out.body.c_str());
  return out;
}

inline commands::setup::SetupInput car_wash_setup_input(bool starting_data) {
  return test::car_wash_setup_input(starting_data);
}

// The value of a set-up step; a failure ends the run.
template <class T>
T must_value(Result<T> r) {
  if (!r.ok()) {
    std::fprintf(stderr, "set-up failed: %s\n", r.error().text().c_str());
    std::abort();
  }
  return std::move(r).value();
}

// Adds the admin "admin" through the shop builder (inside the caller's
// transaction, if any) and signs it in; gives its id.
inline std::int64_t add_signed_in_admin(AppState& state, db::Connection& conn) {
  const test::NewUser admin{"Admin", "admin", Role::admin};
  const std::int64_t id = must_value(test::add_user(conn, admin));
  Session s;
  s.user = test::user_public(id, admin);
  s.last_activity = state.now();
  state.session.set(s);
  return id;
}

// Switches each named module on through the shop builder.
inline void modules_on(db::Connection& conn, const std::vector<std::string>& names) {
  must(test::switch_modules(conn, names, true));
}

// The signed-in admin and the named modules on, in one set-up transaction of
// their own (the caller holds none); gives the admin's id.
inline std::int64_t admin_with_modules(AppState& state, db::Connection& conn, const std::vector<std::string>& modules) {
  return must_value(test::in_setup_tx(conn, [&](db::Connection& c) -> Result<std::int64_t> {
    modules_on(c, modules);
    return add_signed_in_admin(state, c);
  }));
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

// This thread's processor time in milliseconds: the command and the bare
// statement beside it run on the calling thread, and a busy machine
// stretches their wall time far more than the work they do.
inline double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The thread CPU milliseconds of f().
template <class F>
double cpu_ms_of(F&& f) {
  const double t0 = thread_cpu_ms();
  f();
  return thread_cpu_ms() - t0;
}

// The middle of the timings (the upper middle of an even count); 0 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace qalix::bench
