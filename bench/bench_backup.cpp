// A backup of a 200 MB shop database while commands keep arriving: how long
// the copy takes, and the longest a command waits for the database lock
// meanwhile (the copy holds it from the first page to the rename).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/startup.h"
#include "core/ulid.h"
#include "services/backup.h"

namespace backup_bench {
namespace {

namespace fs = std::filesystem;
using namespace qalix;

void BM_BackupOf200MBWhileCommandsRun(benchmark::State& bs) {
  const fs::path dir = fs::temp_directory_path() / ("qalix-bench-backup-" + new_ulid());
  auto started = app::start_up(dir, "bench");
  if (!started) {
    bs.SkipWithError(started.error().text().c_str());
    return;
  }
  AppState& state = **started;
  {
    // 200 000 rows of 1 KiB in one transaction: about 200 MB, quickly.
    auto db = state.db.lock();
    auto r = db->exec(
        "BEGIN; CREATE TABLE bulk(id INTEGER PRIMARY KEY, b BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "INSERT INTO bulk(b) SELECT randomblob(1000) FROM n; COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    if (!r) {
      bs.SkipWithError(r.error().text().c_str());
      return;
    }
  }
  const auto* zone = services::backup::zone_or_utc("Asia/Karachi");

  for (auto _ : bs) {
    std::atomic<bool> running{true};
    std::atomic<long long> longest_wait_us{0};
    std::atomic<long long> commands{0};
    // A reading command: take the lock, run a small query, release.
    std::thread client([&] {
      while (running.load()) {
        auto t0 = std::chrono::steady_clock::now();
        {
          auto db = state.db.lock();
          auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
          (void)db->query_int("SELECT COUNT(*) FROM invoices");
          if (waited.count() > longest_wait_us.load()) longest_wait_us = waited.count();
        }
        ++commands;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto t0 = std::chrono::steady_clock::now();
    {
      auto db = state.db.lock();
      auto r = services::backup::write_local_backup(*db, dir, state.now(), zone);
      if (!r) bs.SkipWithError(r.error().text().c_str());
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running = false;
    client.join();
    bs.SetIterationTime(static_cast<double>(took.count()) / 1000.0);
    bs.counters["backup_ms"] = static_cast<double>(took.count());
    bs.counters["longest_command_wait_ms"] = static_cast<double>(longest_wait_us.load()) / 1000.0;
    bs.counters["commands"] = static_cast<double>(commands.load());
    bs.counters["db_mb"] = static_cast<double>(fs::file_size(dir / "zuq.db")) / 1e6;
  }
  started->reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_BackupOf200MBWhileCommandsRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace backup_bench
