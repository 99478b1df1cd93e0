// Random writes of every kind (sales, edits, deletions, returns, exchanges, account
// receipts and refunds, cash entries, expenses, day closes and reopens,
// stock-in with payments, supplier payments, product imports, backups; sales
// by batch and serial number, purchase orders and their receipts, returns to
// the supplier, transfers between warehouses and to and from a branch file,
// customer imports, job cards, their bills and cancellations, shifts, tips,
// account openings, adjustments and deletions, customers opened and deleted)
// run by a separate process that is killed with SIGKILL at random points;
// some runs start with a backup and are killed once it answered. After every
// restart: the file is sound, every document is whole and numbered once,
// stock levels equal the movement log, batches and serial numbers are where
// the documents put them, stored balances equal the statements, closed days
// keep the whole summary they were closed with, shifts and tips agree with
// their entries, every backup answered is a sound database, the audit chain
// verifies and every write the driver saw answered is stored.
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
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "app/startup.h"
#include "commands/transfers.h"
#include "crash_checks.h"
#include "core/ulid.h"
#include "core/wire.h"
#include "db/repo/cashbook/cashbook.h"
#include "db/repo/jobcards.h"
#include "db/repo/ledger.h"
#include "db/repo/supplier_payments.h"
#include "services/audit.h"
#include "services/backup.h"
#include "services/cashbook.h"
#include "services/jobcards.h"
#include "services/stock.h"
#include "services/transfer_file.h"
#include "shop/shop_builder.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

// Built beside the program, in the tests folder of the build tree.
fs::path driver_path() { return fs::path(QALIX_BINARY).parent_path() / "tests" / "qalix_save_driver"; }

// `mode`: "", "backup-first" or "cover" (see the driver).
pid_t spawn_driver(const fs::path& data, long writes, unsigned seed, const fs::path& out, const fs::path& err,
                   std::string mode = "") {
  std::string bin = driver_path().string(), dir = data.string(), n = std::to_string(writes), s = std::to_string(seed);
  char* argv[] = {bin.data(), dir.data(), n.data(), s.data(), mode.empty() ? nullptr : mode.data(), nullptr};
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
  crash::Seen books;
  std::int64_t answered = 0;
  std::map<std::string, std::int64_t> by_writer;
  // The file id of each branch-transfer file the driver left, by file name.
  std::map<std::string, std::string> transfer_files;
  // Refusals by writer and reason.
  std::map<std::string, std::int64_t> refused;
};

// ---- stock documents: orders and receipts, supplier returns, transfers,
// serial numbers, batches, customer files ----

// Writers of tracked stock, orders, transfers and customer files; each must
// have answered once in a run.
constexpr const char* kStockWriters[] = {"sell_tracked",       "save_purchase_order", "receive_purchase_order",
                                         "return_to_supplier", "transfer_stock",      "export_branch_transfer",
                                         "import_branch_transfer", "import_customers"};

// Where the driver exports branch-transfer files.
fs::path driver_transfer_dir(const fs::path& data) { return data.parent_path() / "driver-transfers"; }

// Checks `sql` counts no row, naming what it found.
void expect_none(db::Connection& c, const char* what, const std::string& sql) {
  EXPECT_EQ(count(c, sql), 0) << what << ": " << sql;
}

// Every transfer has its items and moved exactly them: out of its source
// and into its target (a branch export out only, unless it was undone; a
// branch import in only), with the audit entry of its kind. A branch
// import books a file this shop exported. The driver's folder holds the
// file of every export done and of nothing else, and every export the driver
// saw answered is among them (`seen_files`: file id by file name, read once).
void check_transfers(db::Connection& c, const fs::path& data, const std::string& reported,
                     std::map<std::string, std::string>& seen_files) {
  expect_none(c, "transfer without items",
              "SELECT COUNT(*) FROM stock_transfers t WHERE NOT EXISTS (SELECT 1 FROM stock_transfer_items WHERE "
              "transfer_id = t.id)");
  expect_none(c, "transfer unlike the stock log",
              "SELECT COUNT(*) FROM (SELECT kind, status, (SELECT SUM(qty_milli) FROM stock_transfer_items WHERE "
              "transfer_id = t.id) AS moved, (SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE source_type "
              "= 'transfer' AND source_id = t.id AND kind = 'transfer_out' AND warehouse_id IS t.from_warehouse_id) "
              "AS went, (SELECT COALESCE(SUM(qty_milli), 0) FROM inventory_log WHERE source_type = 'transfer' AND "
              "source_id = t.id AND kind = 'transfer_in' AND warehouse_id = COALESCE(t.to_warehouse_id, "
              "t.from_warehouse_id)) AS came, (SELECT COUNT(*) FROM inventory_log WHERE source_type = 'transfer' AND "
              "source_id = t.id) AS rows FROM stock_transfers t) WHERE went <> CASE kind WHEN 'branch_in' THEN 0 ELSE "
              "-moved END OR came <> CASE WHEN kind <> 'branch_out' OR status = 'cancelled' THEN moved ELSE 0 END OR "
              "rows = 0");
  expect_none(c, "stock moved by a transfer that is not there",
              "SELECT COUNT(*) FROM inventory_log WHERE source_type = 'transfer' AND source_id NOT IN (SELECT id FROM "
              "stock_transfers)");
  for (const auto& [kind, action] : {std::pair{"internal", "transfer"}, std::pair{"branch_out", "transfer_out"},
                                     std::pair{"branch_in", "transfer_in"}}) {
    EXPECT_EQ(c.query_int("SELECT COUNT(*) FROM audit_log WHERE entity = 'stock' AND action = ?1", action).value(),
              c.query_int("SELECT COUNT(*) FROM stock_transfers WHERE kind = ?1", kind).value())
        << kind;
  }
  expect_none(c, "branch import of a file this shop never exported",
              "SELECT COUNT(*) FROM stock_transfers t WHERE kind = 'branch_in' AND NOT EXISTS (SELECT 1 FROM "
              "stock_transfers o WHERE o.kind = 'branch_out' AND o.file_id = t.file_id)");

  std::set<std::string> file_ids;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(driver_transfer_dir(data), ec)) {
    const auto ext = e.path().extension();
    if (ext != ".qxt" && ext != ".booked") {
      // An export killed before its rename: its temporary file is no file
      // to import.
      auto source = ReadSource::file(e.path().string(), services::transfer_file::kTransferSource);
      EXPECT_FALSE(source.ok() && services::transfer_file::read_transfer_file(*source).ok())
          << "importable: " << e.path();
      continue;
    }
    auto& id = seen_files[e.path().filename().string()];
    if (id.empty()) {
      auto source = ReadSource::file(e.path().string(), services::transfer_file::kTransferSource);
      ASSERT_TRUE(source.ok()) << "an unreadable transfer file: " << e.path();
      auto file = services::transfer_file::read_transfer_file(*source);
      ASSERT_TRUE(file.ok()) << "a damaged transfer file: " << e.path();
      id = file->fileId;
    }
    file_ids.insert(id);
  }
  // An export is done exactly when its file is there (a restart puts in
  // place the file of one committed just before the kill).
  for (const auto& id : file_ids)
    EXPECT_EQ(c.query_int("SELECT COUNT(*) FROM stock_transfers WHERE kind = 'branch_out' AND status = 'done' AND "
                          "file_id = ?1",
                          id)
                  .value(),
              1)
        << "a transfer file of no export done: " << id;
  auto done = c.prepare("SELECT file_id, transfer_no FROM stock_transfers WHERE kind = 'branch_out' AND status = "
                        "'done'");
  ASSERT_TRUE(done.ok());
  while (done->step().value())
    EXPECT_TRUE(file_ids.contains(done->text_at(0).value()))
        << "an export done without its file: " << done->text_at(1).value();

  std::istringstream lines(reported);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;
    std::istringstream words(line);
    std::string writer;
    std::int64_t audit_id = 0;
    words >> writer >> audit_id;
    if (writer != "export_branch_transfer") continue;
    const auto file_id =
        c.query_text("SELECT file_id FROM stock_transfers WHERE id = (SELECT CAST(entity_id AS INTEGER) FROM "
                     "audit_log WHERE id = ?1)",
                     audit_id)
            .value();
    ASSERT_TRUE(file_id.has_value()) << line;
    EXPECT_TRUE(file_ids.contains(*file_id)) << "an export answered without its file: " << line;
  }
}

// A customer file writes both its rows or neither: one customer per import
// answered, and customer B's city is that of the newest imported customer.
void check_customer_imports(db::Connection& c) {
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM customers WHERE name LIKE 'Imported %'"),
            count(c, "SELECT COUNT(*) FROM audit_log WHERE entity = 'customer' AND action = 'import'"));
  expect_none(c, "customer file written in part",
              "SELECT COUNT(*) FROM customers WHERE phone = '03001110002' AND city <> COALESCE((SELECT 'City ' || "
              "MAX(CAST(substr(name, 10) AS INTEGER)) FROM customers WHERE name LIKE 'Imported %'), '')");
}

// Every shift start the driver saw answered is stored (it has no audit
// entry: the driver reported the row).
void check_started_shifts(db::Connection& c, const std::string& reported) {
  std::istringstream lines(reported);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // a line cut by the kill
    if (!line.starts_with("start_shift ")) continue;
    std::istringstream words(line);
    std::string writer, hash, tag, started;
    std::int64_t audit = 0, id = 0;
    words >> writer >> audit >> hash >> tag >> id >> started;
    ASSERT_EQ(tag, "shift") << line;
    EXPECT_EQ(c.query_int("SELECT COUNT(*) FROM shifts WHERE id = ?1 AND started_at = ?2", id, started).value(), 1)
        << "answered but lost: " << line;
  }
}

// Opens the data directory as the program does at start and checks every
// document and every ledger, and that the writes the driver reported
// (`reported`: its output) are stored.
void check_after_restart(const fs::path& data, const std::string& reported, Seen& seen) {
  auto state = app::start_up(data, "test");
  ASSERT_TRUE(state.ok()) << state.error().text();
  auto db = (*state)->db.lock();
  auto& c = db.conn();
  crash::check_books(c, data, seen.books);
  check_started_shifts(c, reported);
  check_transfers(c, data, reported, seen.transfer_files);
  check_customer_imports(c);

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
    if (writer == "refused") {
      std::string what, why;
      words >> what >> why;
      ++seen.refused[what + " " + why];
      continue;
    }
    if (writer == "ready") continue;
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
    // One run in eight starts with a backup and is killed once the backup
    // answered (a backup takes longer as the file grows: a kill at random
    // would nearly always cut it short).
    const bool backup_round = round % 8 == 3;
    const pid_t pid = spawn_driver(data, 100000, round, out, err, backup_round ? "backup-first" : "");
    ASSERT_GT(pid, 0);
    // Otherwise most kills land while it writes; one in eight anywhere from
    // its start (opening and recovering the file included).
    if (backup_round) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      // The backup answered, was refused or failed.
      auto answered = [&] {
        const std::string said = slurp(out);
        return said.find("\nbackup_now ") != std::string::npos ||
               said.find("\nrefused backup_now") != std::string::npos ||
               slurp(err).find(" failed: ") != std::string::npos;
      };
      while (!answered() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(rng)));
    } else if (std::uniform_int_distribution<int>(0, 7)(rng) != 0) {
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
  // A last run left to finish: no write fails for any reason but a refusal,
  // and it goes on until every kind of write has been answered (a slow
  // machine answers few between kills) and a shift has closed after all
  // other writes.
  const pid_t pid = spawn_driver(data, 200, 999999, out, err, "cover");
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
                             "import_products", "backup_now", "save_job_card", "job_card_bill", "cancel_job_card",
                             "start_shift",
                             "end_shift", "add_tip", "pay_tips", "add_opening_balance", "adjust_balance",
                             "delete_account_entry", "save_customer", "delete_customer"})
    EXPECT_GT(seen.by_writer[writer], 0) << writer;
  for (const char* writer : kStockWriters) EXPECT_GT(seen.by_writer[writer], 0) << writer;
  std::string mix;
  for (const auto& [w, n] : seen.by_writer) mix += w + "=" + std::to_string(n) + " ";
  std::string refusals;
  for (const auto& [w, n] : seen.refused) refusals += w + "=" + std::to_string(n) + " ";
  std::printf("refused: %s\n", refusals.c_str());
  EXPECT_GT(seen.books.shifts_recomputed.size(), 0u);
  std::printf("closed shifts checked against their entries: %zu\n", seen.books.shifts_recomputed.size());
  // The backups answered were checked at the next restart.
  EXPECT_GE(seen.books.backups_verified, kills_wanted / 8);
  std::printf("%d kills, %lld answered writes, %lld backups verified: %s\n", kills,
              static_cast<long long>(seen.answered), static_cast<long long>(seen.books.backups_verified), mix.c_str());
  fs::remove_all(root);
}

// A branch export killed at its COMMIT leaves its whole file under a
// temporary name, for a transfer that never happened: the next start leaves
// nothing a preview accepts, and the next export to that folder removes it.
TEST(InvoiceCrash, ABranchExportKilledBeforeItsRenameLeavesNothingToImport) {
  const fs::path root = fs::temp_directory_path() / ("qalix-crash-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  const fs::path out = root / "driver.out", err = root / "driver.err";
  const fs::path transfers = driver_transfer_dir(data);
  {
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    ASSERT_TRUE(build_saving_shop(**state).ok());
  }
  const pid_t pid = spawn_driver(data, 0, 1, out, err, "export-killed");
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << slurp(err);
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(transfers)) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u) << "the kill left no temporary file";
  // The file itself is whole and its checksum holds: only its name tells.
  const fs::path whole = transfers / "whole-copy.json";
  fs::copy_file(left[0], whole);
  auto copy = ReadSource::file(whole.string(), services::transfer_file::kTransferSource);
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(services::transfer_file::read_transfer_file(*copy).ok());
  fs::remove(whole);

  auto started = app::start_up(data, "test");
  ASSERT_TRUE(started.ok()) << started.error().text();
  AppState& state = **started;
  SavingShop shop;
  {
    auto db = state.db.lock();
    shop = find_saving_shop(db.conn()).value();
    EXPECT_EQ(db.conn().query_int("SELECT COUNT(*) FROM stock_transfers").value(), 0);
  }
  state.session.set(Session{UserPublic{shop.admin_id, "Admin", "admin", Role::admin, AuthKind::pin}, state.now()});
  for (const auto& e : fs::directory_iterator(transfers)) {
    const auto preview = commands::transfers::preview_branch_transfer(
        state, commands::transfers::TransferPath::from_wire(e.path().string()));
    ASSERT_FALSE(preview.ok()) << "a preview accepts " << e.path();
    EXPECT_EQ(preview.error().text(), AppError::validation("errors.transferFile").text());
  }

  // The next export into that folder finds it and removes it.
  services::transfers::TransferInput in;
  in.fromWarehouseId = shop.default_warehouse_id;
  in.lines.push_back({});
  in.lines[0].variantId = shop.variant_ids.at(0);
  in.lines[0].qtyMilli = 1000;
  const auto sent = commands::transfers::export_branch_transfer(
      state, "North", in, ExportPath::from_wire((transfers / "next.qxt").string()));
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  left.clear();
  for (const auto& e : fs::directory_iterator(transfers)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"next.qxt"});
  started->reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace qalix::test
