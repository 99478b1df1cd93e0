// Random writes of every kind (sales, edits, deletions, returns, exchanges, account
// receipts and refunds, cash entries, expenses, day closes and reopens,
// stock-in with payments, supplier payments, product imports, backups) run
// by a separate process that is killed with SIGKILL at random points. After
// every restart: the file is sound, every document is whole, stock levels
// equal the movement log, stored balances equal the statements, closed days
// sum as they did when closed, the audit chain verifies and every write the
// driver saw answered is stored.
// QALIX_CRASH_KILLS sets the number of kills (200 by default; 2000 for the
// long run by hand).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/startup.h"
#include "core/ulid.h"
#include "db/repo/ledger.h"
#include "db/repo/supplier_payments.h"
#include "services/audit.h"
#include "services/cash.h"
#include "services/stock.h"
#include "shop/shop_builder.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

// Built beside the program, in the tests folder of the build tree.
fs::path driver_path() { return fs::path(QALIX_BINARY).parent_path() / "tests" / "qalix_save_driver"; }

pid_t spawn_driver(const fs::path& data, long writes, unsigned seed, const fs::path& out, const fs::path& err) {
  std::string bin = driver_path().string(), dir = data.string(), n = std::to_string(writes), s = std::to_string(seed);
  char* argv[] = {bin.data(), dir.data(), n.data(), s.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int64_t count(db::Connection& c, const std::string& sql) { return c.query_int(sql).value().value_or(-1); }

// What the checks carry from one restart to the next.
struct Seen {
  // Closed days: their close time and the expected cash of their summary.
  std::map<std::string, std::pair<std::string, std::int64_t>> closed_days;
  std::int64_t answered = 0;
  std::map<std::string, std::int64_t> by_writer;
};

// Opens the data directory as the program does at start and checks every
// document and every ledger, and that the writes the driver reported
// (`reported`: its output) are stored.
void check_after_restart(const fs::path& data, const std::string& reported, Seen& seen) {
  auto state = app::start_up(data, "test");
  ASSERT_TRUE(state.ok()) << state.error().text();
  auto db = (*state)->db.lock();
  auto& c = db.conn();
  EXPECT_EQ(c.query_text("PRAGMA integrity_check").value().value_or(""), "ok");

  // Whole documents.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS (SELECT 1 FROM invoice_items WHERE "
                     "invoice_id = i.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE deleted_at IS NULL AND (paid_paisa <> (SELECT "
                     "COALESCE(SUM(amount_paisa), 0) FROM invoice_payments WHERE invoice_id = i.id) OR paid_paisa + "
                     "credit_paisa <> total_paisa)"),
            0);
  // A bill never edited, deleted or returned moved exactly what it sold.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoices i WHERE edit_count = 0 AND deleted_at IS NULL AND NOT EXISTS "
                     "(SELECT 1 FROM returns WHERE invoice_id = i.id) AND (SELECT SUM(qty_milli) FROM invoice_items "
                     "WHERE invoice_id = i.id) <> -(SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE "
                     "source_type = 'invoice' AND source_id = i.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM invoice_items it WHERE qty_milli <> (SELECT COALESCE(SUM(qty_milli), 0) "
                     "FROM invoice_item_lots WHERE invoice_item_id = it.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM returns r WHERE NOT EXISTS (SELECT 1 FROM return_items WHERE "
                     "return_id = r.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM purchase_orders p WHERE NOT EXISTS (SELECT 1 FROM purchase_order_items "
                     "WHERE po_id = p.id)"),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM audit_log WHERE action = 'create' AND entity = 'invoice'"),
            count(c, "SELECT COUNT(*) FROM invoices"));
  EXPECT_EQ(count(c, "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM app_meta WHERE key = 'seq_invoice'), 0)"),
            count(c, "SELECT COALESCE(MAX(seq), 0) FROM invoices"));

  // No document number twice.
  for (const char* sql : {"SELECT COUNT(*) - COUNT(DISTINCT invoice_no) FROM invoices",
                          "SELECT COUNT(*) - COUNT(DISTINCT return_no) FROM returns",
                          "SELECT COUNT(*) - COUNT(DISTINCT po_no) FROM purchase_orders"})
    EXPECT_EQ(count(c, sql), 0) << sql;

  // Stock and balances.
  auto mismatches = services::stock::find_stock_mismatches(c);
  EXPECT_TRUE(mismatches.ok() && mismatches->empty());
  const auto shop = find_saving_shop(c);
  ASSERT_TRUE(shop.ok());
  for (std::int64_t customer : shop->customer_ids) {
    auto ledger = db::ledger::compute_customer_balance(c, customer);
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(c.query_int("SELECT balance_paisa FROM customers WHERE id = ?1", customer).value(), *ledger);
  }
  for (std::int64_t id = 0;;) {
    auto next = c.query_int("SELECT MIN(id) FROM suppliers WHERE id > ?1", id).value();
    if (!next) break;
    id = *next;
    auto ledger = db::supplier_payments::compute_supplier_balance(c, id);
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(c.query_int("SELECT balance_paisa FROM suppliers WHERE id = ?1", id).value(), *ledger)
        << "supplier " << id;
  }

  // A closed day sums as it did when it was closed, and as the last restart saw it.
  std::map<std::string, std::pair<std::string, std::int64_t>> closed;
  for (std::int64_t id = 0;;) {
    auto next = c.query_int("SELECT MIN(id) FROM day_closes WHERE status = 'closed' AND id > ?1", id).value();
    if (!next) break;
    id = *next;
    const auto date = c.query_text("SELECT business_date FROM day_closes WHERE id = ?1", id).value().value_or("");
    const auto at = c.query_text("SELECT closed_at FROM day_closes WHERE id = ?1", id).value().value_or("");
    const auto expected = c.query_int("SELECT expected_cash_paisa FROM day_closes WHERE id = ?1", id).value();
    auto summary = services::cash::build_cash_summary(c, date);
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(summary->expectedPaisa, expected.value_or(-1)) << "closed day " << date;
    if (auto before = seen.closed_days.find(date); before != seen.closed_days.end() && before->second.first == at) {
      EXPECT_EQ(before->second.second, summary->expectedPaisa) << "closed day " << date;
    }
    closed[date] = {at, summary->expectedPaisa};
  }
  seen.closed_days = std::move(closed);

  auto chain = services::audit::verify_audit_chain(c);
  EXPECT_TRUE(chain.ok() && chain->ok);

  // Every write answered is stored: its audit entry is there, as reported.
  std::istringstream lines(reported);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // a line cut by the kill
    if (line.starts_with('[')) continue;  // the program's log
    std::istringstream words(line);
    std::string writer, hash;
    std::int64_t id = 0;
    words >> writer;
    if (writer == "refused" || writer == "ready") continue;
    words >> id >> hash;
    ASSERT_FALSE(hash.empty()) << line;
    EXPECT_EQ(c.query_int("SELECT COUNT(*) FROM audit_log WHERE id = ?1 AND hash = ?2", id, hash).value(), 1)
        << "answered but lost: " << line;
    ++seen.answered;
    ++seen.by_writer[writer];
  }
}

TEST(InvoiceCrash, KilledWritersLeaveOnlyWholeDocuments) {
  const char* env = std::getenv("QALIX_CRASH_KILLS");
  const int kills_wanted = env ? std::atoi(env) : 200;
  const fs::path root = fs::temp_directory_path() / ("qalix-crash-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  const fs::path out = root / "driver.out", err = root / "driver.err";
  {
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    auto shop = build_saving_shop(**state);
    ASSERT_TRUE(shop.ok()) << shop.error().text();
  }

  std::mt19937 rng(20261214);
  Seen seen;
  int kills = 0;
  for (unsigned round = 0; kills < kills_wanted; ++round) {
    const pid_t pid = spawn_driver(data, 100000, round, out, err);
    ASSERT_GT(pid, 0);
    // Most kills land while it writes; one in eight anywhere from its start
    // (opening and recovering the file included).
    if (std::uniform_int_distribution<int>(0, 7)(rng) != 0) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (slurp(out).find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(rng)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(rng)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the driver stopped by itself: " << slurp(err);
    ++kills;
    check_after_restart(data, slurp(out), seen);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after kill " << kills << "; driver said: " << slurp(err);
      break;
    }
  }
  // A last run left to finish: no write fails for any reason but a refusal.
  const pid_t pid = spawn_driver(data, 200, 999999, out, err);
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(err);
  check_after_restart(data, slurp(out), seen);

  EXPECT_EQ(kills, kills_wanted);
  // Every kind of write was answered at least once.
  for (const char* writer : {"save_invoice", "edit_invoice", "delete_invoice", "create_return", "exchange", "receive_payment",
                             "add_cash_entry", "save_expense", "close_or_reopen_day", "stock_in", "pay_supplier",
                             "import_products", "backup_now"})
    EXPECT_GT(seen.by_writer[writer], 0) << writer;
  std::string mix;
  for (const auto& [w, n] : seen.by_writer) mix += w + "=" + std::to_string(n) + " ";
  std::printf("%d kills, %lld answered writes: %s\n", kills, static_cast<long long>(seen.answered), mix.c_str());
  fs::remove_all(root);
}

}  // namespace
}  // namespace qalix::test
