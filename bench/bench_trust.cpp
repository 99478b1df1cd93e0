// The counter under load, through the loopback bridge as the page calls it:
// bills saved per second by 1 and by 8 clients at once and the median and
// 99th-percentile time of one save_invoice under that load. Beside it, in the
// same run and on the same database once the clients are done, save_invoice
// called in-process and a bare transaction writing the same rows, taken in
// turn so both meet the same machine: the bare transaction is made from a
// save of the same kind of bill (see bench_rows.h: the bill, its lines, lots,
// payment and stock movements, the audit entry inserted again; the stock
// levels, the bill counter and the clock guard's last-seen time set again;
// the trigger-kept day counts and search index following), checked to touch
// the same rows as a save. Both are timed on the wall clock (COMMIT waits for
// the disk) and in thread CPU. Then the time to start again after the program
// is killed (SIGKILL, no clean close) on a shop with a year of bills: from
// launch to the bridge's address.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "bench_rows.h"
#include "bench_shop.h"
#include "commands/sales.h"
#include "core/session.h"
#include "core/log.h"
#include "db/connection.h"
#include "core/wire.h"
#include "services/invoice/records.h"

extern char** environ;

namespace qalix {
namespace trust_bench {
namespace {

namespace fs = std::filesystem;
using json = wire::json;
using Clock = std::chrono::steady_clock;

std::size_t keep_text(char* p, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

// `qalix --serve` on XDG_DATA_HOME=`root`; `started` is how long it took
// from launch to printing its address.
class Served {
 public:
  explicit Served(const fs::path& root) {
    const auto t0 = Clock::now();
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    std::vector<std::string> env{"XDG_DATA_HOME=" + root.string(), "HOME=" + root.string()};
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bin = QALIX_BINARY, serve = "--serve";
    char* argv[] = {bin.data(), serve.data(), nullptr};
    posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
    std::string line;
    for (char c; url_.empty();) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 120000) <= 0 || read(out_, &c, 1) != 1) break;
      if (c != '\n') {
        line += c;
      } else {
        if (line.starts_with("http://127.0.0.1:")) url_ = line;
        line.clear();
      }
    }
    started = Clock::now() - t0;
    drain_ = std::thread([fd = out_] {
      char buf[4096];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    });
  }
  ~Served() { end(SIGTERM); }
  void end(int sig) {
    if (pid_ > 0) {
      kill(pid_, sig);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (drain_.joinable()) drain_.join();
    if (out_ >= 0) close(out_);
    out_ = -1;
  }
  bool ok() const { return !url_.empty(); }
  std::string base() const { return url_.substr(0, url_.find("/?token=")) + "/ipc/"; }
  std::string token() const { return url_.substr(url_.find("/?token=") + 8); }
  Clock::duration started{};

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::thread drain_;
  std::string url_;
};

// One client on its own kept-alive connection.
class Caller {
 public:
  explicit Caller(const Served& s) : base_(s.base()) {
    c_ = curl_easy_init();
    h_ = curl_slist_append(nullptr, ("Authorization: Bearer " + s.token()).c_str());
    h_ = curl_slist_append(h_, "Expect:");
  }
  ~Caller() {
    curl_slist_free_all(h_);
    curl_easy_cleanup(c_);
  }
  // The answer's body, or nothing unless 200.
  std::optional<std::string> call(const std::string& name, const json& args) {
    std::string out;
    const std::string url = base_ + name, body = args.dump();
    curl_easy_setopt(c_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c_, CURLOPT_HTTPHEADER, h_);
    curl_easy_setopt(c_, CURLOPT_WRITEFUNCTION, keep_text);
    curl_easy_setopt(c_, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(c_, CURLOPT_TCP_NODELAY, 1L);
    long status = 0;
    if (curl_easy_perform(c_) != CURLE_OK) return std::nullopt;
    curl_easy_getinfo(c_, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::nullopt;
    return out;
  }

 private:
  std::string base_;
  CURL* c_ = nullptr;
  curl_slist* h_ = nullptr;
};

std::string must_body(std::optional<std::string> body, const char* what) {
  if (!body) {
    std::fprintf(stderr, "bench set-up failed: %s\n", what);
    std::abort();
  }
  return *body;
}

template <class T>
T must_ok(Result<T> r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "bench set-up failed: %s: %s\n", what, r.error().text().c_str());
    std::abort();
  }
  return std::move(r).value();
}

fs::path scratch(const std::string& tag) {
  auto p = fs::temp_directory_path() / ("qalix-bench-" + tag + "-" + new_ulid());
  fs::create_directories(p);
  return p;
}

std::string pad(long n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// A shop set up as on its first run (admin 1, PIN "1234") under
// XDG_DATA_HOME=`root`, with `products` products that sell without stock
// and, with `year`, 100,000 paid one-line bills spread over a year.
void make_shop(const fs::path& root, int products, bool year) {
  auto state = must_ok(app::start_up(root / app::kAppIdentifier, "bench"), "start-up");
  const auto& setup = bench::command_entry("complete_setup");
  auto done = setup.invoke(*state, setup, json{{"input", wire::to_json(bench::car_wash_setup_input(false))}});
  if (done.kind != commands::registry::Outcome::Kind::Ok) {
    std::fprintf(stderr, "bench set-up failed: %s\n", done.body.c_str());
    std::abort();
  }
  auto db = state->db.lock();
  auto& c = *db;
  bench::must(c.exec("BEGIN IMMEDIATE; UPDATE shop_settings SET sell_zero_stock = 1, auto_backup_enabled = 0"));
  const std::string at = "2026-01-01T00:00:00.000Z";
  for (int i = 1; i <= products; ++i) {
    bench::must(c.execute("INSERT INTO products (id, uuid, kind, name, code, created_at, updated_at) VALUES "
                          "(?1, ?2, 'stock', ?3, ?4, ?5, ?5)",
                          10000 + i, new_ulid(), "Product " + std::to_string(i), "B" + std::to_string(i), at));
    bench::must(c.execute("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, "
                          "cost_paisa, created_at, updated_at) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?6)",
                          10000 + i, new_ulid(), 10000 + i, 1000 + 37 * i, 600 + 20 * i, at));
  }
  if (year) {
    const auto cash = must_ok(c.query_int("SELECT id FROM payment_types WHERE code = 'cash'"), "cash").value();
    const auto warehouse = must_ok(c.query_int("SELECT id FROM warehouses WHERE is_default = 1"), "store").value();
    std::mt19937 rng(7);
    for (long i = 1; i <= 100000; ++i) {
      const long product = 10001 + static_cast<long>(rng() % static_cast<unsigned>(products));
      const std::int64_t price = 1000 + 37 * (product - 10000), qty = 1000, total = price;
      const std::string day = "2025-" + pad(1 + (i % 12), 2) + "-" + pad(1 + (i % 28), 2);
      bench::must(c.execute("INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, "
                            "subtotal_paisa, total_paisa, paid_paisa, created_at, updated_at) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6, ?7, ?7)",
                            "01JYEARINV" + pad(i, 16), "OLD-" + pad(i, 6), static_cast<std::int64_t>(-i), day,
                            warehouse, total, at));
      const auto invoice = c.last_insert_rowid();
      bench::must(c.execute("INSERT INTO invoice_items (uuid, invoice_id, line_no, product_id, variant_id, "
                            "description, qty_milli, unit_price_paisa, charged_price_paisa, line_total_paisa, "
                            "cost_paisa) VALUES (?1, ?2, 1, ?3, ?3, 'Product', ?4, ?5, ?5, ?6, ?7)",
                            "01JYEARITM" + pad(i, 16), invoice, static_cast<std::int64_t>(product), qty, price,
                            total, price * 6 / 10));
      bench::must(c.execute("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, "
                            "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                            "01JYEARPAY" + pad(i, 16), invoice, cash, total, at));
    }
  }
  bench::must(c.exec("COMMIT"));
}

// A cash bill of one to three lines.
services::invoice::InvoiceDraft bill_draft(std::mt19937& rng, int products, int lines = 0) {
  services::invoice::InvoiceDraft d;
  for (int i = lines > 0 ? lines : 1 + static_cast<int>(rng() % 3); i > 0; --i) {
    services::invoice::DraftLine l;
    l.variantId = 10001 + static_cast<std::int64_t>(rng() % static_cast<unsigned>(products));
    l.qtyMilli = test::qty_of(1000 * (1 + static_cast<std::int64_t>(rng() % 3)));
    d.lines.push_back(l);
  }
  d.payInFull = true;
  return d;
}

std::string bill(std::mt19937& rng, int products, std::int64_t cash) {
  (void)cash;
  return json{{"draft", wire::to_json(bill_draft(rng, products))}}.dump();
}

// The wall and thread CPU milliseconds of f().
template <class F>
std::pair<double, double> timed(F&& f) {
  const auto a = Clock::now();
  const double c = bench::thread_cpu_ms();
  f();
  return {std::chrono::duration<double, std::milli>(Clock::now() - a).count(), bench::thread_cpu_ms() - c};
}

double percentile(std::vector<double>& ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
}

// Runs 8 clients' (or one client's) bills through the bridge for a few
// seconds, then the bare transaction as often on the same database.
void BM_SalesThroughBridge(benchmark::State& st) {
  const int clients = static_cast<int>(st.range(0));
  constexpr int kProducts = 500;
  const auto run_for = std::chrono::seconds(5);
  for (auto _ : st) {
    const fs::path root = scratch("sales");
    make_shop(root, kProducts, false);
    std::vector<double> save_ms;
    long sales = 0;
    double seconds = 0;
    {
      Served s(root);
      if (!s.ok()) return st.SkipWithError("the bridge did not start");
      std::int64_t cash = 0;
      {
        Caller c(s);
        must_body(c.call("login", {{"userId", 1}, {"secret", "1234"}}), "login");
        for (const auto& t : json::parse(must_body(c.call("list_payment_types", json::object()), "types")))
          if (t["code"] == "cash") cash = t["id"].get<std::int64_t>();
      }
      std::mutex mu;
      std::atomic<bool> failed{false};
      const auto t0 = Clock::now(), until = t0 + run_for;
      std::vector<std::thread> threads;
      for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
          Caller c(s);
          std::mt19937 rng(static_cast<unsigned>(i + 1));
          std::vector<double> mine;
          while (Clock::now() < until) {
            const std::string body = bill(rng, kProducts, cash);
            const auto a = Clock::now();
            if (!c.call("save_invoice", json::parse(body))) {
              failed = true;
              break;
            }
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
          }
          std::lock_guard lock(mu);
          save_ms.insert(save_ms.end(), mine.begin(), mine.end());
        });
      for (auto& t : threads) t.join();
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      sales = static_cast<long>(save_ms.size());
      if (failed) return st.SkipWithError("a save failed");
    }
    // In-process saves of two-line bills and their bare copies, in turn, on
    // the same database; one of each as a model first, untimed.
    std::vector<double> proc_ms, proc_cpu, bare_ms, bare_cpu, bare_commit_ms;
    {
      auto state = must_ok(app::start_up(root / app::kAppIdentifier, "bench"), "start-up");
      db::Connection* conn = nullptr;
      {
        auto db = state->db.lock();
        conn = &db.conn();
        UserPublic admin;
        admin.id = must_ok(conn->query_int("SELECT MIN(id) FROM users WHERE role = 'admin'"), "admin").value();
        admin.name = "Admin";
        admin.role = Role::admin;
        Session session;
        session.user = admin;
        session.last_activity = state->now();
        state->session.set(session);
      }
      std::mt19937 rng(99);
      auto save = [&] {
        auto r = commands::sales::save_invoice(*state, bill_draft(rng, kProducts, 2));
        if (!r.ok()) {
          std::fprintf(stderr, "in-process save failed: %s\n", r.error().text().c_str());
          std::abort();
        }
        return r->invoice.id;
      };
      std::int64_t copies = 0;
      auto bare = [&](const bench::BareWrite& plan) {
        auto db = state->db.lock();
        auto tx = WriteTx::begin(db.conn(), bench::BenchTx::key());
        if (!tx.ok()) std::abort();
        plan.write(db.conn(), ++copies);
        const auto a = Clock::now();
        bench::must(tx->commit());
        bare_commit_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
      };
      std::vector<bench::RowEvent> by_save, by_bare;
      std::int64_t model = 0;
      {
        bench::RowWatch watch(*conn);
        model = save();
        by_save = watch.take();
      }
      const auto plan = [&] {
        auto db = state->db.lock();
        return bench::BareWrite::from(db.conn(), by_save, "invoices", model);
      }();
      {
        bench::RowWatch watch(*conn);
        bare(plan);
        by_bare = watch.take();
      }
      if (!(bench::touched_of(by_save) == bench::touched_of(by_bare)))
        return st.SkipWithError("the bare transaction touches other rows than a save");
      st.SetLabel("rows:" + bench::describe(bench::touched_of(by_save)));
      bare_commit_ms.clear();
      for (long n = 0; n < std::min(sales, 400L); ++n) {
        const auto [pw, pc] = timed(save);
        const auto [bw, bc] = timed([&] { bare(plan); });
        proc_ms.push_back(pw);
        proc_cpu.push_back(pc);
        bare_ms.push_back(bw);
        bare_cpu.push_back(bc);
      }
    }
    st.counters["sales_per_s"] = static_cast<double>(sales) / seconds;
    st.counters["save_p50_ms"] = percentile(save_ms, 0.50);
    st.counters["save_p99_ms"] = percentile(save_ms, 0.99);
    st.counters["proc_p50_ms"] = percentile(proc_ms, 0.50);
    st.counters["proc_p99_ms"] = percentile(proc_ms, 0.99);
    st.counters["bare_p50_ms"] = percentile(bare_ms, 0.50);
    st.counters["bare_p99_ms"] = percentile(bare_ms, 0.99);
    st.counters["proc_cpu_ms"] = percentile(proc_cpu, 0.50);
    st.counters["bare_cpu_ms"] = percentile(bare_cpu, 0.50);
    // The bare transaction's COMMIT on the wall clock: its wait for the disk.
    st.counters["bare_commit_p50_ms"] = percentile(bare_commit_ms, 0.50);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}
BENCHMARK(BM_SalesThroughBridge)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Killed while selling on a shop with a year of bills, then started again:
// the time from launch until the bridge answers with its address.
void BM_RestartAfterKill(benchmark::State& st) {
  static const fs::path root = [] {
    const fs::path r = scratch("year");
    make_shop(r, 2000, true);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root, ec);
    });
    return r;
  }();
  std::mt19937 rng(3);
  for (auto _ : st) {
    {
      Served s(root);
      if (!s.ok()) return st.SkipWithError("the bridge did not start");
      Caller c(s);
      must_body(c.call("login", {{"userId", 1}, {"secret", "1234"}}), "login");
      for (int i = 0; i < 20; ++i) must_body(c.call("save_invoice", json::parse(bill(rng, 2000, 0))), "save");
      s.end(SIGKILL);
    }
    Served again(root);
    if (!again.ok()) return st.SkipWithError("the bridge did not start again");
    st.SetIterationTime(std::chrono::duration<double>(again.started).count());
  }
}
BENCHMARK(BM_RestartAfterKill)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trust_bench
}  // namespace qalix
