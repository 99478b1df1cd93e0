// The loopback bridge as a browser meets it: the real program started with
// --serve on a temporary data directory, spoken to over HTTP with libcurl
// (and a raw socket for requests no well-behaved client sends).
#include <arpa/inet.h>
#include <sqlite3.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/registry/command.h"
#include "core/wire.h"
#include "db/connection.h"
#include "bridge_process.h"
#include "setup_fixture.h"


namespace qalix {
namespace {

using json = wire::json;

using test::BridgeProcess;
using test::collect;
using test::Http;
using test::post_command;

class BridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    proc_ = new BridgeProcess();
  }
  static void TearDownTestSuite() {
    delete proc_;
    proc_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(proc_->ready()) << "the bridge did not print its address";
    curl_ = curl_easy_init();
  }
  void TearDown() override { curl_easy_cleanup(curl_); }

  // One request on this test's connection (kept alive between calls).
  Http request(const std::string& method, const std::string& path, const std::string& body = "",
               std::vector<std::string> headers = {}) {
    Http h;
    curl_easy_reset(curl_);
    const std::string url = proc_->base() + path;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (method == "HEAD") curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    curl_slist* list = nullptr;
    headers.push_back("Expect:");
    for (const auto& hd : headers) list = curl_slist_append(list, hd.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &h.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &h.headers);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
    const CURLcode rc = curl_easy_perform(curl_);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc) << " for " << method << " " << path;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &h.status);
    char* ct = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &ct);
    if (ct) h.content_type = ct;
    curl_slist_free_all(list);
    return h;
  }
  Http call(const std::string& name, const std::string& body) {
    return request("POST", "/ipc/" + name, body, {"Authorization: Bearer " + proc_->token()});
  }
  // A call carrying `auth` instead of the token.
  Http call_with(const std::string& auth) { return request("POST", "/ipc/no_such_command", "{}", {auth}); }

  // Sends raw bytes on a fresh connection and returns what comes back until
  // the bridge closes it (or 5 s pass).
  std::string raw(const std::string& bytes) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(proc_->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      (void)send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      char buf[4096];
      for (;;) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        auto n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
    close(s);
    return got;
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(proc_->port()); }

  static BridgeProcess* proc_;
  CURL* curl_ = nullptr;
};

BridgeProcess* BridgeTest::proc_ = nullptr;

// The number of rows of audit_log (every write leaves one); -1 if unreadable.
long long audit_rows(const std::filesystem::path& db) {
  auto conn = db::Connection::open(db, SQLITE_OPEN_READONLY);
  if (!conn.ok()) return -1;
  auto n = conn->query_int("SELECT count(*) FROM audit_log");
  return n.ok() && *n ? **n : -1;
}

TEST_F(BridgeTest, PrintsItsAddressWithAFreshToken) {
  EXPECT_TRUE(proc_->url().starts_with("http://127.0.0.1:"));
  EXPECT_GE(proc_->token().size(), 32u);
  EXPECT_EQ(proc_->token().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(BridgeTest, CommandsNeedTheToken) {
  struct Case {
    const char* what;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"no token", {}},
      {"wrong token", {"Authorization: Bearer " + std::string(64, 'a')}},
      {"token of another length", {"Authorization: Bearer " + proc_->token().substr(0, 40)}},
      {"wrong cookie", {"Cookie: qalix_token=" + std::string(64, '0')}},
      {"token in another cookie", {"Cookie: other=" + proc_->token()}},
      {"token in the query only", {}},
  };
  for (const auto& c : cases) {
    const std::string path = std::string("/ipc/app_status") + (std::strcmp(c.what, "token in the query only") == 0
                                                                    ? "?token=" + proc_->token()
                                                                    : "");
    auto r = request("POST", path, "{}", c.headers);
    EXPECT_EQ(r.status, 401) << c.what;
    EXPECT_EQ(r.content_type.rfind("text/plain", 0), 0u) << c.what;
  }
}

TEST_F(BridgeTest, TheFirstPageLoadSetsAStrictCookieThatCallsMayCarry) {
  auto wrong = request("GET", "/?token=" + std::string(64, 'f'));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.headers.find("Set-Cookie"), std::string::npos);

  auto page = request("GET", "/?token=" + proc_->token());
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.headers.find("Set-Cookie: qalix_token=" + proc_->token() + "; HttpOnly; SameSite=Strict; Path=/"),
            std::string::npos)
      << page.headers;
  EXPECT_NE(page.headers.find("Content-Security-Policy:"), std::string::npos);
  EXPECT_NE(page.headers.find("connect-src 'self'"), std::string::npos) << page.headers;

  // Without the token the page is served, but no cookie is given.
  auto plain = request("GET", "/");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers.find("Set-Cookie"), std::string::npos);

  auto with_cookie =
      request("POST", "/ipc/no_such_command", "{}", {"Cookie: theme=dark; qalix_token=" + proc_->token()});
  EXPECT_EQ(with_cookie.status, 404);
  EXPECT_EQ(with_cookie.body, "Command no_such_command not found");
}

TEST_F(BridgeTest, ForeignOriginsAndHostsAreRefused) {
  const std::string auth = "Authorization: Bearer " + proc_->token();
  const std::string port = std::to_string(proc_->port());
  struct Case {
    const char* what;
    std::string header;
    long status;
  };
  const Case cases[] = {
      {"foreign origin", "Origin: http://evil.example", 403},
      {"origin on another port", "Origin: http://127.0.0.1:1", 403},
      {"https origin", "Origin: https://127.0.0.1:" + port, 403},
      {"null origin", "Origin: null", 403},
      {"rebound host name", "Host: evil.example:" + port, 403},
      {"host without port", "Host: 127.0.0.1", 403},
      {"own origin", "Origin: http://127.0.0.1:" + port, 404},
      {"localhost origin", "Origin: http://localhost:" + port, 404},
  };
  for (const auto& c : cases) {
    auto r = request("POST", "/ipc/no_such_command", "{}", {auth, c.header});
    EXPECT_EQ(r.status, c.status) << c.what;
    auto page = request("GET", "/", "", {c.header});
    EXPECT_EQ(page.status, c.status == 403 ? 403 : 200) << c.what;
  }
}

TEST_F(BridgeTest, UnknownCommandsAndMethods) {
  for (const char* name : {"no_such_command", "App_status", "app_status%20", "%zz"}) {
    auto r = call(name, "{}");
    EXPECT_EQ(r.status, 404) << name;
    EXPECT_EQ(r.content_type.rfind("text/plain", 0), 0u) << name;
  }
  EXPECT_EQ(call("no_such_command", "{}").body, "Command no_such_command not found");
  EXPECT_EQ(request("GET", "/ipc/app_status", "", {"Authorization: Bearer " + proc_->token()}).status, 405);
  EXPECT_EQ(request("DELETE", "/", "").status, 405);
}

// A command that the program routes, with its declared argument count.
const commands::registry::CommandEntry* routed_command(bool with_arguments) {
  for (const auto& e : commands::registry::command_list())
    if (e.arg_names.empty() != with_arguments) return &e;
  return nullptr;
}

TEST_F(BridgeTest, ARoutedCommandRoundTrips) {
  const auto* e = routed_command(false);
  if (!e) e = routed_command(true);
  if (!e) {
    // Nothing routed yet: the bridge still reaches the router.
    auto r = call("app_status", "{}");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "Command app_status not found");
    return;
  }
  const std::string name(e->name);
  auto r = call(name, "{}");
  if (r.status == 200) {
    EXPECT_EQ(r.content_type, "application/json");
    EXPECT_FALSE(json::parse(r.body, nullptr, false).is_discarded()) << r.body;
  } else {
    ASSERT_EQ(r.status, 400) << r.body;
    if (r.content_type == "application/json") {
      auto err = json::parse(r.body);
      EXPECT_EQ(err.size(), 2u);
      EXPECT_TRUE(err["code"].is_string());
      EXPECT_TRUE(err["messageKey"].is_string());
    } else {
      EXPECT_EQ(r.body.rfind("invalid args `", 0), 0u) << r.body;
    }
  }
}

TEST_F(BridgeTest, BadBodiesAreRefusedAndServingGoesOn) {
  const auto* e = routed_command(true);
  const std::string name = e ? std::string(e->name) : "no_such_command";
  const long long rows_before = audit_rows(proc_->db_path());
  ASSERT_GE(rows_before, 0);
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const std::string bodies[] = {
      "not json", "{\"a\":", "{\"a\":\"\xff\xfe\"}", deep, "{\"a\":-}", "{\"a\":1}{\"b\":2}",
  };
  for (const auto& b : bodies) {
    auto r = call(name, b);
    if (e) {
      EXPECT_EQ(r.status, 400) << b.substr(0, 40);
      EXPECT_EQ(r.content_type.rfind("text/plain", 0), 0u) << b.substr(0, 40);
      EXPECT_EQ(r.body.rfind("invalid args for command `" + name + "`: invalid JSON", 0), 0u) << r.body;
    } else {
      EXPECT_EQ(r.status, 404);
    }
  }
  // A well-formed value that cannot be kept is refused as its argument's.
  if (e) {
    const std::string key = commands::registry::camel_case(e->arg_names.front());
    auto r = call(name, "{\"" + key + "\":99999999999999999999}");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body.rfind("invalid args `" + key + "` for command `" + name + "`: invalid value: ", 0), 0u) << r.body;
  }
  // A body over the limit is refused from its announced length, unread.
  const std::string big = raw("POST /ipc/" + name + " HTTP/1.1\r\n" + host() + "\r\nAuthorization: Bearer " +
                              proc_->token() + "\r\nContent-Length: 999999999\r\n\r\n{");
  EXPECT_EQ(big.rfind("HTTP/1.1 413 ", 0), 0u) << big;
  // Chunked bodies, broken request lines and endless headers.
  EXPECT_EQ(raw("POST /ipc/x HTTP/1.1\r\n" + host() + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n").rfind(
                "HTTP/1.1 501 ", 0),
            0u);
  EXPECT_EQ(raw("GARBAGE\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
  EXPECT_EQ(raw("GET / HTTP/2.0\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
  EXPECT_EQ(raw("GET / HTTP/1.1\r\nX: " + std::string(40000, 'a') + "\r\n\r\n").rfind("HTTP/1.1 431 ", 0), 0u);
  EXPECT_EQ(raw("POST /ipc/x HTTP/1.1\r\n" + host() + "\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                .rfind("HTTP/1.1 400 ", 0),
            0u);
  // Still serving, and nothing was written.
  EXPECT_EQ(request("GET", "/").status, 200);
  EXPECT_EQ(audit_rows(proc_->db_path()), rows_before);
}

TEST_F(BridgeTest, ConnectionsAreKeptAliveAndPipelined) {
  EXPECT_EQ(call("no_such_command", "{}").status, 404);
  long connects = -1;
  EXPECT_EQ(call("no_such_command", "{}").status, 404);
  curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
  EXPECT_EQ(connects, 0) << "the second call opened a new connection";

  // Two requests in one write; the second closes the connection.
  const std::string auth = "Authorization: Bearer " + proc_->token() + "\r\n";
  const std::string two = "POST /ipc/a HTTP/1.1\r\n" + host() + "\r\n" + auth + "Content-Length: 2\r\n\r\n{}" +
                          "POST /ipc/b HTTP/1.1\r\n" + host() + "\r\n" + auth +
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
  const std::string got = raw(two);
  const auto first = got.find("Command a not found");
  const auto second = got.find("Command b not found");
  EXPECT_NE(first, std::string::npos) << got;
  EXPECT_NE(second, std::string::npos) << got;
  EXPECT_LT(first, second);
}

// A connection to the bridge, for the clients no browser would be.
int open_socket(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// True when the peer has closed (or reset) the connection.
bool closed_by_peer(int s, int wait_ms) {
  pollfd p{s, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return false;
  char buf[256];
  return recv(s, buf, sizeof buf, MSG_DONTWAIT) <= 0;
}

// More connections than the bridge keeps, idle or sending half a request,
// do not lock a real client out: the one that waited longest makes room.
TEST_F(BridgeTest, IdleConnectionsDoNotLockOthersOut) {
  std::vector<int> idle;
  const std::string half = "POST /ipc/app_status HTTP/1.1\r\n" + host() + "\r\n";
  for (int i = 0; i < 300; ++i) {
    const int s = open_socket(proc_->port());
    ASSERT_GE(s, 0);
    if (i % 2 == 0) (void)send(s, half.data(), half.size(), MSG_NOSIGNAL);
    idle.push_back(s);
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("no_such_command", "{}").status, 404);
  EXPECT_EQ(request("GET", "/").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The first ones were closed to make room; the bridge holds at most its limit.
  int closed = 0;
  for (int s : idle) closed += closed_by_peer(s, 0) ? 1 : 0;
  EXPECT_GE(closed, 300 - 128);
  for (int s : idle) close(s);
}

// A request that trickles in is cut off at its deadline, however steadily
// its bytes come, and the bridge serves others meanwhile.
TEST_F(BridgeTest, ASlowSenderIsCutOff) {
  const int s = open_socket(proc_->port());
  ASSERT_GE(s, 0);
  const std::string req = "POST /ipc/app_status HTTP/1.1\r\n" + host() + "\r\nAuthorization: Bearer " +
                          proc_->token() + "\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, ' ');
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  std::size_t sent = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(25) && sent < req.size()) {
    if (send(s, req.data() + sent, 1, MSG_NOSIGNAL) != 1 || closed_by_peer(s, 250)) {
      cut = true;
      break;
    }
    ++sent;
    if (sent % 8 == 0) {
      EXPECT_EQ(call("no_such_command", "{}").status, 404) << "others wait for the slow sender";
    }
  }
  close(s);
  EXPECT_TRUE(cut) << "still open after " << sent << " bytes";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(BridgeTest, HeadersOverTheLimitsAreRefused) {
  std::string many = "GET / HTTP/1.1\r\n" + host() + "\r\n";
  for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": a\r\n";
  EXPECT_EQ(raw(many + "\r\n").rfind("HTTP/1.1 431 ", 0), 0u);
  // A head that never ends is refused once it passes the limit, unanswered by the router.
  EXPECT_EQ(raw("GET / HTTP/1.1\r\n" + host() + "\r\n" + std::string(40000, 'x')).rfind("HTTP/1.1 431 ", 0), 0u);
  // A token one character off, or followed by more, is refused like any other.
  std::string off = proc_->token();
  off.back() = off.back() == 'a' ? 'b' : 'a';
  EXPECT_EQ(call_with("Authorization: Bearer " + off).status, 401);
  EXPECT_EQ(call_with("Authorization: Bearer " + proc_->token() + "0").status, 401);
  EXPECT_EQ(call_with("Authorization: Basic " + proc_->token()).status, 401);
  EXPECT_EQ(call("no_such_command", "{}").status, 404);
}

// The bridge listens on the loopback address and nowhere else.
TEST_F(BridgeTest, ListensOnlyOnLoopback) {
  std::set<std::string> inodes;
  const auto fd_dir = std::filesystem::path("/proc") / std::to_string(proc_->pid()) / "fd";
  for (const auto& e : std::filesystem::directory_iterator(fd_dir)) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  int listening = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
      f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      if (state != "0A" || !inodes.count(inode)) continue;  // 0A: listening
      ++listening;
      EXPECT_EQ(local, "0100007F:" + [&] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", proc_->port());
        return std::string(hex);
      }()) << table;
    }
  }
  EXPECT_EQ(listening, 1);
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The support folder made through the bridge holds the program's own log
// file, as it stands, byte for byte.
TEST(BridgeSupportFolder, HoldsTheLogFile) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  BridgeProcess p;
  ASSERT_TRUE(p.ready());
  const std::filesystem::path log_file = p.db_path().parent_path() / "logs" / "Qalix.log";
  ASSERT_TRUE(std::filesystem::is_regular_file(log_file));

  auto setup = post_command(p, "complete_setup", json{{"input", test::setup_input()}}.dump());
  ASSERT_EQ(setup.status, 200) << setup.body;
  const auto admin = json::parse(setup.body)["adminUserId"].get<std::int64_t>();
  auto login = post_command(p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump());
  ASSERT_EQ(login.status, 200) << login.body;

  const std::filesystem::path out = p.db_path().parent_path().parent_path() / "support-out";
  std::filesystem::create_directories(out);
  auto r = post_command(p, "export_support_bundle", json{{"folder", out.string()}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  const std::filesystem::path folder = json::parse(r.body).get<std::string>();
  EXPECT_EQ(folder.parent_path(), out);
  // The program may log again after the copy was made: the copy is the file
  // as it stood then.
  const std::string copy = file_bytes(folder / "Qalix.log");
  const std::string original = file_bytes(log_file);
  EXPECT_NE(copy.find("opening database at"), std::string::npos);
  ASSERT_GE(original.size(), copy.size());
  EXPECT_EQ(copy, original.substr(0, copy.size()));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "info.json"));
  EXPECT_EQ(p.stop(), 0);
}

// Each call names the user its page shows in a header; the bridge hands it
// to the router, so a tab that still shows another user than the signed-in
// one acts as nobody, and a header that does not read is refused before any
// command runs.
TEST(BridgeShownUser, ACallActsOnlyAsTheUserItsPageShows) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  BridgeProcess p;
  ASSERT_TRUE(p.ready());
  auto setup = post_command(p, "complete_setup", json{{"input", test::setup_input()}}.dump());
  ASSERT_EQ(setup.status, 200) << setup.body;
  const auto admin = json::parse(setup.body)["adminUserId"].get<std::int64_t>();
  ASSERT_EQ(post_command(p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump()).status, 200);
  const auto shows = [](std::int64_t id) { return std::vector<std::string>{"Qalix-Shown-User: " + std::to_string(id)}; };

  auto stale = post_command(p, "set_font_scale", R"({"pct": 130})", shows(admin + 1));
  EXPECT_EQ(stale.status, 400);
  EXPECT_EQ(json::parse(stale.body, nullptr, false),
            json({{"code", "session_changed"}, {"messageKey", "errors.sessionChanged"}}));
  auto nobody = post_command(p, "ping_activity", "{}", shows(0));
  EXPECT_EQ(json::parse(nobody.body, nullptr, false)["code"], "session_changed") << nobody.body;
  // The status needs no session: the stale page reads it and follows. The
  // refused call changed nothing.
  auto status = post_command(p, "app_status", "{}", shows(admin + 1));
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(json::parse(status.body)["session"]["id"], admin);
  EXPECT_EQ(json::parse(status.body)["fontScalePct"], 100);
  // The page that shows the owner acts as the owner.
  auto own = post_command(p, "set_font_scale", R"({"pct": 120})", shows(admin));
  EXPECT_EQ(own.status, 200) << own.body;

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"Qalix-Shown-User: -1"},
                                              {"Qalix-Shown-User: 1x"},
                                              {"Qalix-Shown-User;"},  // curl's way to send it empty
                                              {"Qalix-Shown-User: 1", "Qalix-Shown-User: 1"}}) {
    auto r = post_command(p, "set_font_scale", R"({"pct": 90})", bad);
    EXPECT_EQ(r.status, 400) << bad[0];
    EXPECT_EQ(r.body, "malformed Qalix-Shown-User") << bad[0];
  }
  EXPECT_EQ(json::parse(post_command(p, "app_status", "{}").body)["fontScalePct"], 120);
  EXPECT_EQ(p.stop(), 0);
}

TEST(BridgeStop, TerminationEndsItCleanly) {
  BridgeProcess p;
  ASSERT_TRUE(p.ready());
  EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace qalix
