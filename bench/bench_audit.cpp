// The audit chain under load: appending entries (each append reads only the
// last hash) and walking a long chain.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/startup.h"
#include "bench_shop.h"
#include "core/log.h"
#include "services/audit.h"

namespace audit_bench {
namespace {

using namespace qalix;

// A fresh shop in its own randomly named temp folder, with one admin added. Each benchmark builds
// its own, so the length of its audit chain is known from the start and no run sees another's
// entries.
struct BenchDb {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  BenchDb() {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("qalix-bench-audit-" + std::to_string(rd()));
    auto st = app::start_up(root, "bench");
    if (!st.ok()) throw std::runtime_error(st.error().text());
    state = std::move(st).value();
    auto db = state->db.lock();
    auto r = test::in_setup_tx(*db, [](db::Connection& c) {
      return test::add_user(c, test::NewUser{"Owner", "owner", Role::admin});
    });
    // append_entries names user 1 as the author of each entry, so the constructor stops if the new
    // owner gets another id.
    if (!r.ok()) throw std::runtime_error(r.error().text());
    if (*r != 1) throw std::runtime_error("the entries below are user 1's");
  }
  ~BenchDb() {
    // Letting go of the app state first closes its hold on the database before the folder under it
    // is deleted.
    state.reset();
    std::filesystem::remove_all(root);
  }
};

// The index goes into the entity id and both prices, so neighbouring entries differ in content:
// entry 5 goes from 125005 to 130005.
services::audit::AuditEntry sample_entry(std::int64_t i) {
  services::audit::AuditEntry e;
  e.action = "update";
  e.entity = "product";
  e.entity_id = i;
  e.before = wire::json{{"name", "Oil filter 10W-40"}, {"pricePaisa", 125000 + i}, {"code", "OF-1040"}};
  e.after = wire::json{{"name", "Oil filter 10W-40"}, {"pricePaisa", 130000 + i}, {"code", "OF-1040"}};
  e.reason = "price change";
  return e;
}

// Writes entries from up to, not including, from + n in a single transaction: from 1000 with n
// 10000 gives 1000 to 10999. With n 1 it is one entry per commit.
void append_entries(db::Connection& conn, std::int64_t from, std::int64_t n) {
  auto tx = WriteTx::begin(conn, bench::BenchTx::key());
  if (!tx.ok()) throw std::runtime_error(tx.error().text());
  for (std::int64_t i = from; i < from + n; ++i) {
    auto r = services::audit::append_audit_entry(conn, "2026-03-05T10:00:00.000Z", 1, sample_entry(i));
    if (!r.ok()) throw std::runtime_error(r.error().text());
  }
  if (!tx->commit().ok()) throw std::runtime_error("commit failed");
}

// 10,000 appends in one transaction, on a table that already holds entries.
void BM_AppendAuditEntries(benchmark::State& state) {
  BenchDb bench;
  auto db = bench.state->db.lock();
  append_entries(*db, 0, 1000);
  // Carried across iterations so that no index repeats. The table is not reset, so three
  // iterations take it from 1,000 to 31,000 entries.
  std::int64_t next = 1000;
  for (auto _ : state) {
    append_entries(*db, next, 10000);
    next += 10000;
  }
  // The counter is a total that the library divides by elapsed time, which UseRealTime makes wall
  // time, so waiting on the disk counts too.
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendAuditEntries)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 1,000 appends, each committed on its own as a command's write would be.
void BM_AppendAuditEntriesOnePerCommit(benchmark::State& state) {
  BenchDb bench;
  auto db = bench.state->db.lock();
  std::int64_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) append_entries(*db, next++, 1);
  }
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendAuditEntriesOnePerCommit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Walking a chain of 100,000 entries.
void BM_VerifyAuditChain(benchmark::State& state) {
  BenchDb bench;
  auto db = bench.state->db.lock();
  for (std::int64_t i = 0; i < 100000; i += 10000) append_entries(*db, i, 10000);
  for (auto _ : state) {
    auto r = services::audit::verify_audit_chain(*db);
    // The count is checked as well as the verdict, so a walk that covered fewer entries cannot
    // pass as a fast one.
    if (!r.ok() || !r->ok || r->checked != 100000) {
      state.SkipWithError("chain did not verify");
      break;
    }
  }
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 100000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyAuditChain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace audit_bench
