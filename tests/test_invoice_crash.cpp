// Bills saved by a separate process that is killed with SIGKILL at random
// points: after every restart each stored bill is whole (lines, payments,
// stock movements and audit entry), stock levels equal the movement log,
// cached balances equal the statements and the audit chain verifies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "app/startup.h"
#include "core/ulid.h"
#include "db/repo/ledger.h"
#include "services/audit.h"
#include "services/stock.h"
#include "shop/shop_builder.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

// Built beside the program, in the tests folder of the build tree.
fs::path driver_path() { return fs::path(QALIX_BINARY).parent_path() / "tests" / "qalix_save_driver"; }

pid_t spawn_driver(const fs::path& data, long saves, unsigned seed) {
  std::string bin = driver_path().string(), dir = data.string(), n = std::to_string(saves), s = std::to_string(seed);
  char* argv[] = {bin.data(), dir.data(), n.data(), s.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::int64_t count(db::Connection& c, const char* sql) { return c.query_int(sql).value().value_or(-1); }

// Opens the data directory as the program does at start and checks every
// bill and every ledger; gives the number of bills stored.
std::int64_t check_after_restart(const fs::path& data) {
  auto state = app::start_up(data, "test");
  EXPECT_TRUE(state.ok()) << state.error().text();
  if (!state.ok()) return -1;
  auto db = (*state)->db.lock();
  auto& c = db.conn();
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS (SELECT 1 FROM invoice_items WHERE "
                     "invoice_id = i.id) OR NOT EXISTS (SELECT 1 FROM invoice_payments WHERE invoice_id = i.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE (SELECT SUM(qty_milli) FROM invoice_items WHERE "
                     "invoice_id = i.id) <> -(SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE "
                     "source_type = 'invoice' AND source_id = i.id) OR paid_paisa <> (SELECT SUM(amount_paisa) "
                     "FROM invoice_payments WHERE invoice_id = i.id) OR paid_paisa + credit_paisa <> total_paisa"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoice_items it WHERE qty_milli <> (SELECT COALESCE(SUM(qty_milli), 0) "
                     "FROM invoice_item_lots WHERE invoice_item_id = it.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'create' AND entity = 'invoice'"),
            count(c, "SELECT COUNT(*) FROM invoices"));
  EXPECT_EQ(count(c, "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM app_meta WHERE key = 'seq_invoice'), 0)"),
            count(c, "SELECT COALESCE(MAX(seq), 0) FROM invoices"));
  auto mismatches = services::stock::find_stock_mismatches(c);
  EXPECT_TRUE(mismatches.ok() && mismatches->empty());
  const auto shop = find_saving_shop(c);
  EXPECT_TRUE(shop.ok());
  for (std::int64_t customer : shop.ok() ? shop->customer_ids : std::vector<std::int64_t>{}) {
    auto ledger = db::ledger::compute_customer_balance(c, customer);
    EXPECT_TRUE(ledger.ok());
    if (ledger.ok()) {
      EXPECT_EQ(c.query_int("SELECT balance_paisa FROM customers WHERE id = ?1", customer).value(), *ledger);
    }
  }
  auto chain = services::audit::verify_audit_chain(c);
  EXPECT_TRUE(chain.ok() && chain->ok);
  return count(c, "SELECT COUNT(*) FROM invoices");
}

TEST(InvoiceCrash, KilledSaverLeavesOnlyWholeBills) {
  const fs::path root = fs::temp_directory_path() / ("qalix-crash-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  {
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    auto shop = build_saving_shop(**state);
    ASSERT_TRUE(shop.ok()) << shop.error().text();
  }

  constexpr std::int64_t kSaves = 1000;
  std::mt19937 rng(20261213);
  std::int64_t stored = 0;
  int kills = 0;
  for (unsigned round = 0; stored < kSaves && round < 40; ++round) {
    const pid_t pid = spawn_driver(data, kSaves - stored, round);
    ASSERT_GT(pid, 0);
    int status = 0;
    if (round < 8) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(40, 400)(rng)));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) ++kills;
    } else {
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const auto now_stored = check_after_restart(data);
    ASSERT_GE(now_stored, stored);
    stored = now_stored;
  }
  EXPECT_EQ(stored, kSaves);
  EXPECT_GE(kills, 5);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qalix::test
