// Eight clients at once through the loopback bridge (`qalix --serve`):
// selling for cash and on credit, editing and returning their bills, taking
// stock in, reading, and taking backups, for a bounded time (20 s; set
// QALIX_LOAD_SECONDS for a longer run). No call fails but with a validation
// answer, none hangs, and at the end the books agree: the file's integrity,
// stock levels against the movement log, balances against statements, the
// audit chain, and every answered bill and return stored once.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "bridge_process.h"
#include "core/ulid.h"
#include "core/wire.h"
#include "db/repo/ledger.h"
#include "db/repo/maintenance.h"
#include "services/audit.h"
#include "services/backup.h"
#include "services/invoice/records.h"
#include "services/stock.h"
#include "setup_fixture.h"
#include "test_tx.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

// Works in three stages on one data directory: a first bridge process runs the setup and stops,
// the test then opens the database itself to insert products and customers, and a second bridge
// process serves the client threads. A client keeps its own bills and random generator and shares
// with the others just the mutex-guarded Tally. Once the threads are joined and the bridge has
// stopped, the database is opened again and its rows are compared with the Tally. The order
// matters: the tables are touched directly only between or after the bridge processes, and a login
// must precede the clients, which send the process's token without logging in.
constexpr int kClients = 8;
// Clients draw variant ids from 1 to kProducts and customer ids from 1 to kCustomers, so the loops
// that insert the rows must create exactly those ids.
constexpr int kProducts = 4;
constexpr int kCustomers = 3;

std::chrono::seconds run_time() {
  const char* v = std::getenv("QALIX_LOAD_SECONDS");
  // strtol gives 0 for text without a leading number, so an unset variable, "abc", "0" and "-5"
  // all lead to 20 seconds, while "90" gives 90.
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return std::chrono::seconds(n > 0 ? n : 20);
}

using services::invoice::DraftLine;
using services::invoice::InvoiceDraft;

// Quantities are in thousandths, so two pieces are passed as 2000. The other fields of the line
// keep their defaults.
DraftLine product_line(std::int64_t variant, std::int64_t qty_milli) {
  DraftLine l;
  l.variantId = variant;
  l.qtyMilli = test::sent_as_is(qty_milli);
  return l;
}

// What the clients were answered, shared between them.
struct Tally {
  // Guards the fields below while the clients run. After the threads are joined the test reads
  // them without it.
  std::mutex mu;
  // Successes are keyed by command, refusals by command and message key, so the printout shows why
  // calls were refused.
  std::map<std::string, int> ok, refused;
  std::vector<std::string> failures;
  // Raised by the clients themselves after note() returned true. An edit raises neither, because
  // it replaces a bill that was counted when it was sold.
  int sales = 0, returns = 0;

  // Counts the answer; an answer other than success or a validation refusal is a failure.
  bool note(const std::string& what, const Http& r) {
    // Released on return, which the callers rely on: they lock mu again to raise sales or returns,
    // and a std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(mu);
    if (r.status == 200) {
      ++ok[what];
      return true;
    }
    // Parsing without exceptions turns a body that is not JSON into a discarded value. is_object()
    // is then false and the answer is recorded as a failure, where an exception leaving a client
    // thread would end the whole program.
    auto err = json::parse(r.body, nullptr, false);
    if (r.status == 400 && err.is_object() && err.value("code", "") == "validation") {
      ++refused[what + " " + err.value("messageKey", "")];
      return false;
    }
    // Keeps the first 20 failures, cut to 300 characters of body. One entry is enough to fail the
    // test, so dropping the later ones loses no verdict.
    if (failures.size() < 20) failures.push_back(what + ": " + std::to_string(r.status) + " " + r.body.substr(0, 300));
    return false;
  }
};

// One client's loop. The deadline is checked between calls, so a call under way is finished first.
// Of 100 rolls about 55 sell, 15 return, 10 edit, 8 take in stock, 6 read a bill and 6 check
// stock. While the client has no bill, every roll sells, so the branches that pick from bills find
// at least one.
void run_client(int index, int port, const std::string& token, std::chrono::steady_clock::time_point until,
                std::int64_t cash, Tally& tally) {
  test::BridgeClient c(port, token);
  // Seeds 1000 to 1007 are the same in each run, but timing and the answers received still change
  // what the clients end up doing.
  std::mt19937 rng(1000 + index);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Bill {
    std::int64_t id;
    // The id of the bill's first line, the one a return names.
    std::int64_t item;
    bool returned = false;
  };
  std::vector<Bill> bills;
  auto next_backup = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    if (index == 0 && std::chrono::steady_clock::now() >= next_backup) {
      tally.note("backup_now", c.call("backup_now", json::object()));
      // Counted from the due time and not from the end of the call, so a slow backup does not
      // shift the later ones. In a run of 20 s they fall due at about 2, 6, 10, 14 and 18 s.
      next_backup += std::chrono::seconds(4);
      continue;
    }
    const int roll = pick(1, 100);
    if (roll <= 55 || bills.empty()) {
      InvoiceDraft draft;
      draft.payInFull = true;
      // One to three lines of one to three pieces. The product is drawn anew for each line, so a
      // bill may hold the same product twice.
      for (int i = pick(1, 3); i > 0; --i) draft.lines.push_back(product_line(pick(1, kProducts), pick(1, 3) * 1000));
      // Half of the drafts go to a customer with 0 to 1500 paisa in cash. The cheapest bill is
      // 1000, so these range from nothing paid, through part payment, to more than the bill.
      if (pick(0, 1) == 1) {
        draft.customerId = pick(1, kCustomers);
        draft.payInFull = false;
        draft.payments = {{cash, test::amount_of(pick(0, 1500)), ""}};
      }
      auto r = c.call("save_invoice", {{"draft", wire::to_json(draft)}});
      if (tally.note("save_invoice", r)) {
        auto b = json::parse(r.body);
        bills.push_back({b["invoice"]["id"].get<std::int64_t>(), b["items"][0]["id"].get<std::int64_t>()});
        std::lock_guard lock(tally.mu);
        ++tally.sales;
      }
    } else if (roll <= 70) {
      // The bill may already have been returned in full. A validation refusal of the second return
      // is counted as refused and does not fail the test.
      auto& b = bills[static_cast<std::size_t>(pick(0, static_cast<int>(bills.size()) - 1))];
      json input = {{"invoiceId", b.id},
                    {"lines", json::array({{{"invoiceItemId", b.item}, {"qtyMilli", 1000}, {"restock", true}}})},
                    {"refundMethod", "cash"},
                    {"paymentTypeId", nullptr},
                    {"reason", "changed mind"}};
      if (tally.note("create_return", c.call("create_return", {{"input", input}}))) {
        b.returned = true;
        std::lock_guard lock(tally.mu);
        ++tally.returns;
      }
    } else if (roll <= 80) {
      auto& b = bills.back();
      InvoiceDraft draft;
      draft.payInFull = true;
      draft.lines = {product_line(pick(1, kProducts), pick(1, 2) * 1000)};
      auto r = c.call("edit_invoice", {{"id", b.id}, {"draft", wire::to_json(draft)}, {"reason", "wrong item"}});
      if (tally.note("edit_invoice", r)) {
        // The edited bill keeps its number; its lines are new.
        auto v = json::parse(r.body);
        // Both ids are written back through the reference into bills, so that a later return names
        // a line the edited bill really has.
        b.id = v["invoice"]["id"].get<std::int64_t>();
        b.item = v["items"][0]["id"].get<std::int64_t>();
      }
    } else if (roll <= 88) {
      json input = {{"variantId", pick(1, kProducts)}, {"warehouseId", nullptr}, {"batchId", nullptr},
                    {"mode", "add"},                    {"qtyMilli", 5000},      {"reason", "delivery"}};
      tally.note("adjust_stock", c.call("adjust_stock", {{"input", input}}));
    } else if (roll <= 94) {
      tally.note("get_invoice", c.call("get_invoice", {{"id", bills.back().id}}));
    } else {
      tally.note("stock_check", c.call("stock_check", json::object()));
    }
  }
}

TEST(BridgeLoad, EightClientsKeepTheBooks) {
  // Called before the threads exist, because libcurl's global setup should be done once, before
  // several threads use the library.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const fs::path root = fs::temp_directory_path() / ("qalix-load-" + new_ulid());
  // The bridge is given root while start_up is given this directory below it. Both must lead to
  // the same database.
  const fs::path data = root / "com.qalix.pos";
  std::int64_t admin = 0;
  {
    BridgeProcess p(root);
    ASSERT_TRUE(p.ready());
    json input = setup_input("general_store");
    // No starting data, because the rows inserted below use fixed low ids that a ready-made
    // catalogue could already hold.
    input["startingData"] = false;
    input["modules"] = json::array();
    auto setup = post_command(p, "complete_setup", json{{"input", input}}.dump());
    ASSERT_EQ(setup.status, 200) << setup.body;
    admin = json::parse(setup.body)["adminUserId"].get<std::int64_t>();
    EXPECT_EQ(p.stop(), 0);
  }
  {
    // The catalogue and customers straight in the tables; stock comes in
    // through the stock writer below.
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    // Declared after state, and tx after db, so that they are destroyed in reverse: transaction,
    // lock, then the state that owns the database.
    auto db = (*state)->db.lock();
    auto tx = WriteTx::begin(db.conn(), TestTx::key());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db->exec("UPDATE shop_settings SET sell_zero_stock = 1, round_to_rupee = 0;"
                         "INSERT OR REPLACE INTO business_modules (module, enabled, updated_at) VALUES "
                         "('credit', 1, '2026-01-01T00:00:00Z')")
                    .ok());
    // Product 1001 gets variant 1 at 1000 paisa, and so on up to product 1004 with variant 4 at
    // 4000.
    for (int v = 1; v <= kProducts; ++v) {
      ASSERT_TRUE(db->execute("INSERT INTO products (id, uuid, kind, name, code, created_at, updated_at) VALUES "
                              "(?1, ?2, 'stock', ?2, ?2, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
                              1000 + v, "LOAD" + std::to_string(v))
                      .ok());
      ASSERT_TRUE(db->execute("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, "
                              "cost_paisa, created_at, updated_at) VALUES (?1, ?2, ?3, 1, ?4, 100, "
                              "'2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
                              v, "LV" + std::to_string(v), 1000 + v, 1000 * v)
                      .ok());
    }
    // The limit is out of reach: a bill is at most 3 lines of 3 pieces at 4000, that is 36000
    // paisa, so it would take over 27 million unpaid bills.
    for (int c = 1; c <= kCustomers; ++c)
      ASSERT_TRUE(db->execute("INSERT INTO customers (id, uuid, kind, name, credit_limit_paisa, created_at, "
                              "updated_at) VALUES (?1, ?2, 'individual', ?2, 1000000000000, "
                              "'2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
                              c, "LC" + std::to_string(c))
                      .ok());
    ASSERT_TRUE(tx->commit().ok());
  }

  Tally tally;
  {
    BridgeProcess p(root);
    ASSERT_TRUE(p.ready());
    auto login = post_command(p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump());
    ASSERT_EQ(login.status, 200) << login.body;
    std::int64_t cash = 0;
    {
      auto types = post_command(p, "list_payment_types", "{}");
      ASSERT_EQ(types.status, 200) << types.body;
      // cash stays 0 when no type has this code, which the check below catches before a client
      // uses it.
      for (const auto& t : json::parse(types.body))
        if (t["code"] == "cash") cash = t["id"].get<std::int64_t>();
      ASSERT_GT(cash, 0) << types.body;
    }
    // Sent as a command rather than written to the tables, so that the movement log accounts for
    // the opening 1000 pieces when levels are compared with it.
    for (int v = 1; v <= kProducts; ++v) {
      json input = {{"variantId", v}, {"warehouseId", nullptr}, {"batchId", nullptr}, {"mode", "add"},
                    {"qtyMilli", 1'000'000}, {"reason", "opening stock"}};
      auto r = post_command(p, "adjust_stock", json{{"input", input}}.dump());
      ASSERT_EQ(r.status, 200) << r.body;
    }
    const auto until = std::chrono::steady_clock::now() + run_time();
    std::vector<std::thread> clients;
    // std::ref is needed because std::thread copies its arguments, and a Tally with its mutex
    // cannot be copied.
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back(run_client, i, p.port(), p.token(), until, cash, std::ref(tally));
    for (auto& t : clients) t.join();
    EXPECT_EQ(p.stop(), 0);  // and the closing backup is taken
  }
  for (const auto& f : tally.failures) ADD_FAILURE() << f;
  for (const auto& [what, n] : tally.ok) std::printf("%s: %d answered\n", what.c_str(), n);
  for (const auto& [what, n] : tally.refused) std::printf("refused %s: %d\n", what.c_str(), n);
  // Guards against an empty success: with hardly any bill stored, the comparisons below would hold
  // without proving much.
  EXPECT_GT(tally.sales, 8);
  EXPECT_GT(tally.ok["backup_now"], 0);

  auto state = app::start_up(data, "test");
  ASSERT_TRUE(state.ok()) << state.error().text();
  {
    auto db = (*state)->db.lock();
    auto& c = db.conn();
    auto integrity = db::maintenance::integrity_check(c);
    ASSERT_TRUE(integrity.ok());
    EXPECT_EQ(*integrity, "ok");
    // Every bill answered is stored (edits keep the number and replace the
    // row's lines), every return answered is stored, numbers are unique.
    EXPECT_EQ(c.query_int("SELECT COUNT(*) FROM invoices").value().value_or(-1), tally.sales);
    EXPECT_EQ(c.query_int("SELECT COUNT(*) FROM returns").value().value_or(-1), tally.returns);
    // COUNT(DISTINCT) skips NULL, so a bill without a number would show up here as well as a
    // repeated one.
    EXPECT_EQ(c.query_int("SELECT COUNT(*) - COUNT(DISTINCT invoice_no) FROM invoices").value().value_or(-1), 0);
    auto mismatches = services::stock::find_stock_mismatches(c);
    ASSERT_TRUE(mismatches.ok());
    EXPECT_TRUE(mismatches->empty());
    for (std::int64_t customer = 1; customer <= kCustomers; ++customer) {
      // Works the balance out afresh from the ledger and compares it with the figure stored on the
      // customer's row.
      auto ledger = db::ledger::compute_customer_balance(c, customer);
      ASSERT_TRUE(ledger.ok());
      EXPECT_EQ(c.query_int("SELECT balance_paisa FROM customers WHERE id = ?1", customer).value(), *ledger);
    }
    auto chain = services::audit::verify_audit_chain(c);
    ASSERT_TRUE(chain.ok());
    EXPECT_TRUE(chain->ok);
  }
  // The backups taken under load are whole.
  int backups = 0;
  for (const auto& e : fs::directory_iterator(data / "backups")) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    if (e.path().extension() != ".db") continue;
    ++backups;
    auto source = ReadSource::file(e.path().string(), services::backup::kBackupSource);
    ASSERT_TRUE(source.ok()) << e.path();
    auto preview = services::backup::inspect_backup(*source, data);
    EXPECT_TRUE(preview.ok()) << e.path() << ": " << (preview.ok() ? "" : preview.error().text());
  }
  EXPECT_GT(backups, 0);
  // Closes the database before its directory is removed. With the error code, a failed removal
  // neither throws nor fails the test.
  state->reset();
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace qalix::test
