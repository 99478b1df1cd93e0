// `qalix --serve` killed with SIGKILL while clients write through it: three
// clients post random writes over HTTP (sales for cash and on account, edits,
// returns, account receipts, cash entries, stock-in with part payment, day
// closes and reopens, backups), the server is killed at a random moment from
// a few milliseconds to most of a second after it came up, and restarted on
// the same data. After every kill the books are checked as the in-process
// crash test checks them (crash_checks.h), and every write a client saw
// answered 200 is found in the database by what its answer carried. A
// request the kill cut off (no answer) may or may not be stored. The last
// server is killed only once every kind of write has been answered.
// QALIX_BRIDGE_CRASH_KILLS sets the number of kills (40 by default; 400 for
// the long run by hand).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "bridge_process.h"
#include "commands/parties.h"
#include "core/ulid.h"
#include "core/wire.h"
#include "crash_checks.h"
#include "services/accounts.h"
#include "services/backup.h"
#include "services/cashbook.h"
#include "services/invoice/records.h"
#include "services/purchasing.h"
#include "services/returns.h"
#include "shop/shop_builder.h"

namespace qalix::test::bridge_crash {
namespace {

namespace fs = std::filesystem;
using json = wire::json;

constexpr int kClients = 3;

int kills_wanted() {
  const char* v = std::getenv("QALIX_BRIDGE_CRASH_KILLS");
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? static_cast<int>(n) : 40;
}

// A write answered 200 and what its answer said, to be found after the kill.
struct Answered {
  std::string command;
  std::int64_t id = 0;      // the row the write made or changed
  std::string key;          // its number, note, reason, file or date
  std::int64_t figure = 0;  // an amount or an edit count
  std::string at;           // its time stamp where the answer gives one; a reopened day: the date
};

// What the clients share: the answers, the bills they may edit or return,
// the backups asked for in order, and what went wrong.
struct Shared {
  std::mutex mu;
  std::vector<Answered> answered;
  std::map<std::string, std::int64_t> by_command, refused;
  std::int64_t cut = 0;
  struct Bill {
    std::int64_t id;
    std::int64_t item;
    bool returned = false;
  };
  std::vector<Bill> bills;
  // Every backup asked for: its file once answered, and when it was sent
  // and answered on one shared count of events (a backup cut off by the kill
  // may still have been written, and pruned older ones).
  struct Backup {
    std::string path;
    long sent = 0;
    long answered = std::numeric_limits<long>::max();
  };
  std::vector<Backup> backups;
  long events = 0;
  std::vector<std::string> failures;
  std::atomic<bool> killed{false};
  std::atomic<long> tag{0};
  std::atomic<bool> day_closed{false};

  void fail(const std::string& what) {
    std::lock_guard lock(mu);
    if (failures.size() < 20) failures.push_back(what);
  }
};

enum class Outcome { answered, refused, cut, failed };

// Sorts an answer: 200, a refusal the shop gives (a validation or a row
// that is gone), no answer because of the kill, or a fault.
Outcome sort_answer(Shared& shared, const std::string& what, const Http& r) {
  if (r.status == 200) return Outcome::answered;
  if (r.status == -1 && shared.killed) {
    std::lock_guard lock(shared.mu);
    ++shared.cut;
    return Outcome::cut;
  }
  auto err = json::parse(r.body, nullptr, false);
  const std::string code = err.is_object() ? err.value("code", "") : "";
  if (code == "validation" || code == "not_found") {
    const std::string key = err.value("messageKey", "");
    if (key == "errors.dayClosed") shared.day_closed = true;
    std::lock_guard lock(shared.mu);
    ++shared.refused[what + " " + key];
    return Outcome::refused;
  }
  shared.fail(what + ": " + std::to_string(r.status) + " " + r.body.substr(0, 300));
  return Outcome::failed;
}

void record(Shared& shared, Answered a) {
  std::lock_guard lock(shared.mu);
  ++shared.by_command[a.command];
  shared.answered.push_back(std::move(a));
}

struct ShopIds {
  std::int64_t cash_type = 0;
  std::int64_t supplier = 0;
  std::vector<std::int64_t> customers, variants;
};

// One client: random writes until the kill stops it.
void run_client(unsigned seed, int port, const std::string& token, const ShopIds& shop, Shared& shared) {
  test::BridgeClient conn(port, token);
  std::mt19937 rng(seed);
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  auto pick_of = [&](const std::vector<std::int64_t>& ids) {
    return ids[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(ids.size()) - 1))];
  };
  auto tag = [&] { return "bc" + std::to_string(seed) + "-" + std::to_string(++shared.tag); };
  auto draft = [&](bool on_account) {
    services::invoice::InvoiceDraft d;
    for (auto n = pick(1, 3); n > 0; --n) {
      services::invoice::DraftLine l;
      l.variantId = pick_of(shop.variants);
      l.qtyMilli = qty_of(pick(1, 3) * 1000);
      d.lines.push_back(l);
    }
    if (on_account) {
      d.customerId = pick_of(shop.customers);
      d.payments = {{shop.cash_type, test::amount_of(pick(0, 1500)), ""}};
    } else {
      d.payInFull = true;
    }
    return d;
  };
  // A bill answered before (in this run or an earlier one), if any.
  auto some_bill = [&](bool unreturned) -> std::optional<Shared::Bill> {
    std::lock_guard lock(shared.mu);
    for (int tries = 0; tries < 8 && !shared.bills.empty(); ++tries) {
      const auto last = static_cast<std::int64_t>(shared.bills.size()) - 1;
      const auto& b = shared.bills[static_cast<std::size_t>(pick(0, last))];
      if (!unreturned || !b.returned) return b;
    }
    return std::nullopt;
  };
  auto invoice_answer = [&](const std::string& command, const Http& r) {
    auto v = json::parse(r.body);
    const auto& inv = v["invoice"];
    Answered a{command, inv["id"].get<std::int64_t>(), inv["invoiceNo"].get<std::string>(),
               inv["editCount"].get<std::int64_t>(), inv["createdAt"].get<std::string>()};
    std::int64_t item = 0;
    for (const auto& it : v["items"])
      if (it["kind"] == "product") item = it["id"].get<std::int64_t>();
    {
      std::lock_guard lock(shared.mu);
      if (command == "save_invoice") {
        shared.bills.push_back({a.id, item});
      } else {
        for (auto& b : shared.bills)
          if (b.id == a.id) b.item = item;
      }
    }
    record(shared, std::move(a));
  };
  // Closes today, or reopens it when it is closed.
  auto close_or_reopen = [&]() -> Outcome {
    auto day = conn.call("cash_day", {{"date", nullptr}});
    if (auto o = sort_answer(shared, "cash_day", day); o != Outcome::answered) return o;
    auto d = json::parse(day.body);
    const std::string date = d["businessDate"].get<std::string>();
    if (d["close"].is_object() && d["close"]["status"] == "closed") {
      const std::string reason = tag();
      auto r = conn.call("reopen_day", {{"businessDate", date}, {"reason", reason}});
      const auto o = sort_answer(shared, "reopen_day", r);
      if (o == Outcome::answered) {
        shared.day_closed = false;
        record(shared, {"reopen_day", 0, reason, 0, date});
      }
      return o;
    }
    services::cashbook::CloseDayInput in;
    in.countedPaisa = amount_of(std::max<std::int64_t>(0, d["summary"]["expectedPaisa"].get<std::int64_t>() + pick(-100, 100)));
    in.note = tag();
    auto r = conn.call("close_day", {{"input", wire::to_json(in)}});
    const auto o = sort_answer(shared, "close_day", r);
    if (o == Outcome::answered) {
      auto v = json::parse(r.body);
      record(shared, {"close_day", 0, v["businessDate"].get<std::string>(), in.countedPaisa,
                      v["close"]["closedAt"].get<std::string>()});
    }
    return o;
  };

  while (true) {
    Outcome o = Outcome::refused;
    const auto roll = shared.day_closed ? 0 : pick(1, 100);
    if (roll == 0 || roll > 97) {
      o = close_or_reopen();
    } else if (roll <= 35) {
      const bool on_account = roll > 22;
      auto r = conn.call("save_invoice", {{"draft", wire::to_json(draft(on_account))}});
      if ((o = sort_answer(shared, "save_invoice", r)) == Outcome::answered) invoice_answer("save_invoice", r);
    } else if (roll <= 47) {
      if (auto b = some_bill(true)) {
        auto r = conn.call("edit_invoice",
                           {{"id", b->id}, {"draft", wire::to_json(draft(pick(0, 1) == 1))}, {"reason", tag()}});
        if ((o = sort_answer(shared, "edit_invoice", r)) == Outcome::answered) invoice_answer("edit_invoice", r);
      }
    } else if (roll <= 57) {
      if (auto b = some_bill(false)) {
        services::returns::ReturnInput in;
        in.invoiceId = b->id;
        in.reason = tag();
        if (pick(0, 1) == 1 && b->item > 0) in.lines = {{b->item, 1000, pick(0, 3) != 0}};
        auto r = conn.call("create_return", {{"input", wire::to_json(in)}});
        if ((o = sort_answer(shared, "create_return", r)) == Outcome::answered) {
          auto v = json::parse(r.body);
          {
            std::lock_guard lock(shared.mu);
            for (auto& bill : shared.bills)
              if (bill.id == b->id) bill.returned = true;
          }
          record(shared, {"create_return", v["id"].get<std::int64_t>(), v["returnNo"].get<std::string>(),
                          v["totalPaisa"].get<std::int64_t>(), v["createdAt"].get<std::string>()});
        }
      }
    } else if (roll <= 69) {
      services::accounts::PaymentInput in;
      in.customerId = pick_of(shop.customers);
      in.amountPaisa = amount_of(pick(1, 20000));
      in.note = tag();
      auto r = conn.call("receive_payment", {{"input", wire::to_json(in)}});
      if ((o = sort_answer(shared, "receive_payment", r)) == Outcome::answered) {
        auto v = json::parse(r.body);
        record(shared, {"receive_payment", v["id"].get<std::int64_t>(), in.note, in.amountPaisa,
                        v["createdAt"].get<std::string>()});
      }
    } else if (roll <= 79) {
      services::cashbook::CashEntryInput in;
      in.kind = pick(0, 1) == 1 ? services::cashbook::CashKind::other_in : services::cashbook::CashKind::other_out;
      in.amountPaisa = amount_of(pick(1, 5000));
      in.note = tag();
      auto r = conn.call("add_cash_entry", {{"input", wire::to_json(in)}});
      if ((o = sort_answer(shared, "add_cash_entry", r)) == Outcome::answered) {
        // The entry is the day's one with this note.
        std::int64_t id = 0;
        const auto day = json::parse(r.body);
        for (const auto& e : day["entries"])
          if (e["note"] == in.note) id = e["id"].get<std::int64_t>();
        if (id == 0) shared.fail("add_cash_entry answered without its entry: " + in.note);
        record(shared, {"add_cash_entry", id, in.note, in.amountPaisa, ""});
      }
    } else if (roll <= 93) {
      services::purchasing::PoInput in;
      auto variants = shop.variants;
      std::shuffle(variants.begin(), variants.end(), rng);
      for (auto n = pick(1, 2); n > 0; --n) {
        services::purchasing::PoLineInput l;
        l.variantId = variants[static_cast<std::size_t>(n - 1)];
        l.qtyMilli = qty_of(pick(1, 10) * 1000);
        l.pricePaisa = amount_of(pick(100, 900));
        in.lines.push_back(l);
      }
      in.notes = tag();
      services::purchasing::PayNow pay;
      pay.amountPaisa = amount_of(pick(0, 1) == 1 ? pick(1, 1000) : 0);
      in.supplierId = shop.supplier;
      auto r = conn.call("stock_in", {{"input", wire::to_json(in)}, {"pay", wire::to_json(pay)}});
      if ((o = sort_answer(shared, "stock_in", r)) == Outcome::answered) {
        auto v = json::parse(r.body);
        record(shared, {"stock_in", v["id"].get<std::int64_t>(), v["poNo"].get<std::string>(),
                        v["totalPaisa"].get<std::int64_t>(), ""});
      }
    } else {
      std::size_t slot = 0;
      {
        std::lock_guard lock(shared.mu);
        slot = shared.backups.size();
        shared.backups.push_back({"", ++shared.events});
      }
      auto r = conn.call("backup_now", json::object());
      const bool cut = (o = sort_answer(shared, "backup_now", r)) == Outcome::cut;
      std::lock_guard lock(shared.mu);
      if (!cut) shared.backups[slot].answered = ++shared.events;
      if (o == Outcome::answered) {
        shared.backups[slot].path = json::parse(r.body).get<std::string>();
        ++shared.by_command["backup_now"];
        shared.answered.push_back({"backup_now", 0, shared.backups[slot].path, 0, ""});
      }
    }
    if (o == Outcome::cut || o == Outcome::failed) return;
  }
}

// Every write answered is in the database, by what its answer carried.
void check_answered(db::Connection& c, const Shared& shared) {
  auto one = [&](const Answered& a, const std::string& sql, auto... args) {
    EXPECT_EQ(c.query_int(sql, args...).value().value_or(-1), 1)
        << "answered but lost: " << a.command << " " << a.id << " " << a.key << " " << a.figure << " " << a.at;
  };
  std::set<std::string> numbers;
  for (const auto& a : shared.answered) {
    if (a.command == "save_invoice") {
      EXPECT_TRUE(numbers.insert(a.key).second) << "two sales answered with number " << a.key;
      one(a, "SELECT COUNT(*) FROM invoices WHERE id = ?1 AND invoice_no = ?2 AND created_at = ?3 AND deleted_at "
             "IS NULL",
          a.id, a.key, a.at);
      one(a, "SELECT COUNT(*) FROM audit_log WHERE action = 'create' AND entity = 'invoice' AND entity_id = ?1",
          std::to_string(a.id));
    } else if (a.command == "edit_invoice") {
      one(a, "SELECT COUNT(*) FROM invoices WHERE id = ?1 AND invoice_no = ?2 AND edit_count >= ?3", a.id, a.key,
          a.figure);
      one(a, "SELECT COUNT(*) >= ?2 FROM audit_log WHERE action = 'update' AND entity = 'invoice' AND entity_id = ?1",
          std::to_string(a.id), a.figure);
    } else if (a.command == "create_return") {
      one(a, "SELECT COUNT(*) FROM returns WHERE id = ?1 AND return_no = ?2 AND total_paisa = ?3 AND created_at = ?4",
          a.id, a.key, a.figure, a.at);
    } else if (a.command == "receive_payment") {
      one(a, "SELECT COUNT(*) FROM customer_payments WHERE id = ?1 AND note = ?2 AND amount_paisa = ?3 AND kind = "
             "'receipt' AND created_at = ?4 AND deleted_at IS NULL",
          a.id, a.key, a.figure, a.at);
    } else if (a.command == "add_cash_entry") {
      one(a, "SELECT COUNT(*) FROM cash_book WHERE id = ?1 AND note = ?2 AND amount_paisa = ?3", a.id, a.key,
          a.figure);
    } else if (a.command == "stock_in") {
      one(a, "SELECT COUNT(*) FROM purchase_orders WHERE id = ?1 AND po_no = ?2 AND total_paisa = ?3 AND status = "
             "'received'",
          a.id, a.key, a.figure);
    } else if (a.command == "close_day") {
      one(a, "SELECT COUNT(*) FROM audit_log WHERE action = 'close' AND entity = 'day' AND at = ?1 AND "
             "json_extract(after_json, '$.date') = ?2 AND json_extract(after_json, '$.countedPaisa') = ?3",
          a.at, a.key, a.figure);
    } else if (a.command == "reopen_day") {
      one(a, "SELECT COUNT(*) FROM audit_log WHERE action = 'reopen' AND entity = 'day' AND reason = ?1 AND "
             "json_extract(after_json, '$.date') = ?2",
          a.key, a.at);
    }
  }
  // A backup answered is under its final name (crash_checks verified it
  // whole), unless enough backups written after it may have pruned it: those
  // not answered before it was sent.
  for (const auto& b : shared.backups) {
    if (b.path.empty()) continue;
    int later = 0;
    for (const auto& other : shared.backups)
      if (&other != &b && other.answered > b.sent) ++later;
    if (later >= services::backup::kKeepNewest || fs::exists(b.path)) continue;
    std::string folder, asked;
    for (const auto& e : fs::directory_iterator(fs::path(b.path).parent_path()))
      folder += e.path().filename().string() + " ";
    for (const auto& other : shared.backups)
      asked += (other.path.empty() ? "(none)" : fs::path(other.path).filename().string()) + " ";
    ADD_FAILURE() << "answered backup gone with " << later << " written after it at most: " << b.path
                  << "\nfolder: " << folder << "\nasked: " << asked;
  }
}

TEST(BridgeCrash, KilledBridgeKeepsEveryAnsweredWrite) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int wanted = kills_wanted();
  const fs::path root = fs::temp_directory_path() / ("qalix-bridge-crash-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  ShopIds shop;
  std::int64_t admin = 0;
  {
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    auto made = build_saving_shop(**state);
    ASSERT_TRUE(made.ok()) << made.error().text();
    admin = made->admin_id;
    shop.customers = made->customer_ids;
    shop.variants = made->variant_ids;
    db::parties::SupplierData supplier;
    supplier.companyName = "Bridge supplier";
    auto saved = commands::parties::save_supplier(**state, std::nullopt, supplier);
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    shop.supplier = saved->id;
    auto db = (*state)->db.lock();
    shop.cash_type = db->query_int("SELECT id FROM payment_types WHERE code = 'cash'").value().value_or(0);
    ASSERT_GT(shop.cash_type, 0);
  }

  const auto started = std::chrono::steady_clock::now();
  std::mt19937 rng(20261214);
  Shared shared;
  crash::Seen seen;
  int kills = 0;
  std::int64_t early = 0;
  // One round: the server started on the data, the clients writing until
  // `wait` returns, the kill, the restart and the checks.
  auto run_round = [&](unsigned round, const std::function<void()>& wait) {
    BridgeProcess p(root);
    ASSERT_TRUE(p.ready()) << "round " << round;
    auto login = post_command(p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump());
    ASSERT_EQ(login.status, 200) << login.body;
    shared.killed = false;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back(run_client, round * 16 + static_cast<unsigned>(i), p.port(), p.token(), std::cref(shop),
                           std::ref(shared));
    wait();
    shared.killed = true;
    const bool killed = p.kill_now();
    for (auto& t : clients) t.join();
    ASSERT_TRUE(killed) << "round " << round;
    ++kills;

    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    {
      auto db = (*state)->db.lock();
      crash::check_books(db.conn(), data, seen);
      check_answered(db.conn(), shared);
    }
    for (const auto& f : shared.failures) ADD_FAILURE() << f;
  };
  for (unsigned round = 0; kills < wanted - 1 && !::testing::Test::HasFailure(); ++round) {
    // One kill in eight within the first few milliseconds (the first
    // requests in flight); the others anywhere up to most of a second.
    const bool soon = std::uniform_int_distribution<int>(0, 7)(rng) == 0;
    early += soon;
    const int ms =
        soon ? std::uniform_int_distribution<int>(1, 8)(rng) : std::uniform_int_distribution<int>(10, 600)(rng);
    run_round(round, [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "after kill " << kills << " (" << ms << " ms)";
  }
  // The last round is killed only once every kind of write has been answered
  // at least once (a slow machine answers few writes between kills), or after
  // three minutes.
  const std::vector<std::string> kinds{"save_invoice", "edit_invoice", "create_return",
                                       "receive_payment", "add_cash_entry", "stock_in",
                                       "backup_now", "close_day", "reopen_day"};
  auto every_kind_answered = [&] {
    std::lock_guard lock(shared.mu);
    return std::all_of(kinds.begin(), kinds.end(), [&](const std::string& k) {
      auto it = shared.by_command.find(k);
      return it != shared.by_command.end() && it->second > 0;
    });
  };
  if (!::testing::Test::HasFailure()) {
    run_round(1u << 20, [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
      while (!every_kind_answered() && std::chrono::steady_clock::now() < until) {
        {
          std::lock_guard lock(shared.mu);
          if (!shared.failures.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "after the last kill";
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(kills, wanted);
  for (const auto& command : kinds) EXPECT_GT(shared.by_command[command], 0) << command;
  std::string mix, refusals;
  for (const auto& [w, n] : shared.by_command) mix += w + "=" + std::to_string(n) + " ";
  for (const auto& [w, n] : shared.refused) refusals += w + "=" + std::to_string(n) + " ";
  std::printf("%d kills (%lld within 8 ms) in %.1f s, %zu writes answered, %lld cut by the kill, %lld backups "
              "verified: %s\nrefused: %s\n",
              kills, static_cast<long long>(early), seconds, shared.answered.size(),
              static_cast<long long>(shared.cut), static_cast<long long>(seen.backups_verified), mix.c_str(),
              refusals.c_str());
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace qalix::test::bridge_crash
