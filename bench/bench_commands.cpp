// The command layer's own cost: reading and writing a large record, routing
// a call through the worker threads, and a call through the loopback bridge
// (HTTP on 127.0.0.1, excluding any command's own work).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <random>

#include "commands/inventory.h"
#include "commands/registry/router.h"
#include "commands/setup.h"

// Five benchmarks that split the cost of a command into layers: JSON encoding and decoding alone,
// then a call routed inside this process, then a call over HTTP to a child process. The two row
// benchmarks share the page built by serial_rows, so their times can be compared. Inputs are
// prepared before each timed loop, so only the loop bodies count. The last two wait on another
// thread or process, hence UseRealTime: this thread's CPU time would leave the waiting out.
extern char** environ;

namespace qalix {
namespace commands_bench {
namespace {

using json = wire::json;

// A page of 200 serial-number rows, as the serial lookup answers it.
std::vector<commands::inventory::SerialRow> serial_rows() {
  std::vector<commands::inventory::SerialRow> rows;
  for (int i = 0; i < 200; ++i) {
    commands::inventory::SerialRow r;
    r.id = 1000 + i;
    r.serial = "SN-2026-" + std::to_string(700000 + i);
    r.variantId = 40 + i % 7;
    r.name = "Tubeless tyre 185/65 R15 brand " + std::to_string(i % 5);
    r.status = i % 3 ? "sold" : "in_stock";
    r.warehouse = "Main store";
    r.poNo = "PO-2610-" + std::to_string(100 + i);
    r.supplier = "Lahore Tyre Traders";
    // The day runs from 1 to 9, so the fixed "0" before it always gives two digits.
    r.receivedDate = "2026-10-0" + std::to_string(1 + i % 9);
    // Rows 0, 3, 6 and so on stay in stock: 67 of the 200 keep these fields at their defaults, and
    // the other 133 fill them.
    if (i % 3) {
      r.invoiceId = 5000 + i;
      r.invoiceNo = "INV-" + std::to_string(5000 + i);
      r.soldDate = "2026-10-12";
      r.customer = "Customer " + std::to_string(i);
    }
    r.warrantyMonths = 12;
    rows.push_back(std::move(r));
  }
  return rows;
}

void BM_EncodeSerialRows(benchmark::State& state) {
  const auto rows = serial_rows();
  for (auto _ : state) {
    std::string text = wire::to_json(rows).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncodeSerialRows)->Unit(benchmark::kMicrosecond);

void BM_DecodeSerialRows(benchmark::State& state) {
  const std::string text = wire::to_json(serial_rows()).dump();
  for (auto _ : state) {
    // Declared inside the loop so that each pass also pays for building and freeing the JSON tree
    // and the rows.
    json j;
    std::string err;
    if (!wire::parse_json(text, j, err)) state.SkipWithError(err.c_str());
    std::vector<commands::inventory::SerialRow> rows;
    if (!wire::decode(j, rows, err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(rows);
  }
  // Counts the JSON text read, not the size of the decoded rows.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSerialRows)->Unit(benchmark::kMicrosecond);

// The setup wizard's one large argument: nested records, lists, an enum.
void BM_DecodeSetupInput(benchmark::State& state) {
  commands::setup::SetupInput in;
  in.shop.shopName = "Bilal Auto Care";
  in.industry = "oil_change";
  in.modules = {"vehicles", "service_due", "services", "loyalty", "credit"};
  in.adminName = "Bilal";
  in.adminUsername = "bilal";
  in.adminSecret = "1234";
  in.region.countryCode = "PK";
  in.region.cashDenominations = {5000, 1000, 500, 100, 50, 20, 10, 5, 2, 1};
  in.paymentMethods = {"JazzCash", "Easypaisa"};
  const std::string text = json{{"input", wire::to_json(in)}}.dump();
  for (auto _ : state) {
    json j;
    std::string err;
    if (!wire::parse_json(text, j, err)) state.SkipWithError(err.c_str());
    commands::setup::SetupInput out;
    if (!wire::decode(j["input"], out, err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DecodeSetupInput)->Unit(benchmark::kMicrosecond);

// Ignores the secret, but the call still has to carry it as a declared argument.
Result<std::int64_t> echo(AppState&, std::int64_t user_id, const std::string&) { return user_id; }

// route(): find the name, hand the call to a worker thread, decode, run a
// handler that does nothing, encode, answer.
void BM_RouteThroughWorkers(benchmark::State& state) {
  static const std::vector<commands::registry::CommandEntry> list = {QX_COMMAND("login", echo, "user_id", "secret")};
  const commands::registry::CommandTable table(list);
  auto conn = db::Connection::open_main(":memory:");
  AppState app(std::move(conn).value(), {}, "0");
  for (auto _ : state) {
    // A promise can be set only once, so each pass needs its own. f.get() blocks until the
    // callback has answered, which keeps one call in flight at a time.
    std::promise<commands::registry::Outcome> p;
    auto f = p.get_future();
    table.route(app, "login", R"({"userId":7,"secret":"1234"})",
                [&p](commands::registry::Outcome o) { p.set_value(std::move(o)); });
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_RouteThroughWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Returning the full size tells curl the body was consumed; a smaller count would make the
// transfer fail.
std::size_t sink(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// One HTTP call on a kept-alive connection to `qalix --serve`. With a
// command that takes arguments, an empty object is refused after routing
// (a worker thread decodes it), so no command's own work is measured.
void BM_BridgeRoundTrip(benchmark::State& state) {
  std::random_device rd;
  const auto root = std::filesystem::temp_directory_path() / ("qalix-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(root);
  int fds[2];
  if (pipe(fds) != 0) return state.SkipWithError("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  // The child gets just these two variables, both pointing at the temporary root, instead of the
  // caller's environment.
  std::vector<std::string> env{"XDG_DATA_HOME=" + root.string(), "HOME=" + root.string()};
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = QALIX_BINARY, serve = "--serve";
  char* argv[] = {bin.data(), serve.data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // With this copy of the write end closed, reads reach end of file once the child exits.
  close(fds[1]);
  std::string line, url;
  // Reads one byte at a time until a line holds the URL. It gives up at end of file or after 30
  // seconds without output; the limit restarts with each byte.
  for (char c; url.empty();) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0 || read(fds[0], &c, 1) != 1) break;
    if (c != '\n') {
      line += c;
    } else {
      if (line.starts_with("http://127.0.0.1:")) url = line;
      line.clear();
    }
  }
  // Keeps emptying the pipe, since a full one would block the child on its next write.
  std::thread drain([fd = fds[0]] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  if (url.empty()) {
    state.SkipWithError("the bridge did not start");
  } else {
    // A line ending in 4100/?token=abc gives a base ending in 4100 and the token abc; the 8 skips
    // "/?token=".
    const std::string base = url.substr(0, url.find("/?token="));
    const std::string token = url.substr(url.find("/?token=") + 8);
    // Stays in use only if no listed command takes arguments; the label shows which name was
    // called.
    std::string name = "no_such_command";
    for (const auto& e : commands::registry::command_list())
      if (!e.arg_names.empty()) {
        name = std::string(e.name);
        break;
      }
    state.SetLabel(name);
    CURL* c = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    // The empty value stops curl from sending this header, which could add a wait for an interim
    // reply.
    headers = curl_slist_append(headers, "Expect:");
    const std::string target = base + "/ipc/" + name;
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    for (auto _ : state) {
      // Reusing the handle keeps the connection open. An HTTP error status still returns CURLE_OK
      // here, so the expected refusal doesn't stop the run.
      if (curl_easy_perform(c) != CURLE_OK) {
        state.SkipWithError("request failed");
        break;
      }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
  }
  // The order matters: the child's exit closes its end of the pipe, which lets drain finish, and
  // only then are the descriptor closed and the directory removed.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  drain.join();
  close(fds[0]);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace commands_bench
}  // namespace qalix
