// Sign-in and the application status on a shop with 50 users, through the
// router's invocation path (argument decoding, handler, answer encoding).
// A sign-in costs one Argon2id verification at the stored parameters
// (19456 KiB, 2 passes, 1 lane), which dominates it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/ulid.h"
#include "db/repo/users.h"
#include "services/secrets.h"

namespace users_bench {
namespace {

using namespace qalix;


// A shop with 50 active users (5 admins, 10 managers, 35 cashiers), each
// with the PIN 1234 hashed at the production parameters.
struct Shop {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::int64_t admin_id = 0;

  Shop() {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("qalix-bench-users-" + std::to_string(rd()));
    auto st = app::start_up(root, "bench");
    if (!st.ok()) throw std::runtime_error(st.error().text());
    state = std::move(st).value();
    const std::string hash = *services::secrets::hash_secret("1234");
    auto conn = state->db.lock();
    auto tx = WriteTx::begin(*conn, bench::BenchTx::key());
    if (!tx.ok()) throw std::runtime_error(tx.error().text());
    for (int i = 0; i < 50; ++i) {
      Role role = i < 5 ? Role::admin : i < 15 ? Role::manager : Role::cashier;
      test::NewUser user{"User " + std::to_string(i), "user" + std::to_string(i), role};
      user.secret_hash = hash;
      auto id = test::add_user(*conn, user);
      if (!id.ok()) throw std::runtime_error(id.error().text());
      if (i == 0) admin_id = *id;
    }
    if (!tx->commit().ok()) throw std::runtime_error("commit failed");
  }
  ~Shop() {
    state.reset();
    std::filesystem::remove_all(root);
  }
};

void BM_Login(benchmark::State& bs) {
  Shop shop;
  const auto& login = bench::command_entry("login");
  const std::string args = "{\"userId\":" + std::to_string(shop.admin_id) + ",\"secret\":\"1234\"}";
  for (auto _ : bs) {
    auto out = commands::registry::run_invocation(*shop.state, login, args);
    if (out.kind != commands::registry::Outcome::Kind::Ok) bs.SkipWithError(out.body.c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond);

void BM_AppStatus(benchmark::State& bs) {
  Shop shop;
  auto signed_in = commands::registry::run_invocation(
      *shop.state, bench::command_entry("login"), "{\"userId\":" + std::to_string(shop.admin_id + 20) + ",\"secret\":\"1234\"}");
  if (signed_in.kind != commands::registry::Outcome::Kind::Ok) bs.SkipWithError(signed_in.body.c_str());
  const auto& status = bench::command_entry("app_status");
  for (auto _ : bs) {
    auto out = commands::registry::run_invocation(*shop.state, status, "{}");
    if (out.kind != commands::registry::Outcome::Kind::Ok) bs.SkipWithError(out.body.c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AppStatus)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace users_bench
