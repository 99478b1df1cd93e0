// Delivery of the setup lead and the connectivity probe, against small HTTP
// servers on 127.0.0.1 written here with plain sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/background.h"
#include "core/log.h"
#include "db/repo/settings.h"
#include "schema_test_util.h"
#include "services/audit.h"
#include "services/registration.h"
#include "setup_fixture.h"

namespace qalix::test {
namespace {

// One request as the server read it.
struct SeenRequest {
  std::string method;
  std::string target;  // the request target: a path, or an absolute URL when sent to a proxy
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers
// every request with one fixed status and body, and closes the connection.
class LocalServer {
 public:
  explicit LocalServer(int status = 200, std::string body = {}, std::string extra_head = {})
      : status_(status), body_(std::move(body)), extra_head_(std::move(extra_head)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    // Port 0 was bound, so the real number is known only after getsockname(), and it arrives in
    // network byte order.
    port_ = ntohs(a.sin_port);
    // Started last, when the socket already listens and port_ is set. A client that connects
    // before the first accept() waits in the queue made by listen().
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    // Set before the shutdown, so a loop that is still busy with a connection stops at its next
    // check instead of accepting again.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);  // wakes accept()
    // The descriptor is closed only after the thread has ended; otherwise its number could be
    // given to another socket while serve() still uses it.
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Runs on the server's thread after a request was read, before it is answered.
  void on_request(std::function<void(const SeenRequest&)> f) { hook_ = std::move(f); }
  // Returns a copy made under the lock, so the caller can read it while the server thread goes on
  // adding requests.
  std::vector<SeenRequest> requests() const {
    std::lock_guard l(mu_);
    return seen_;
  }
  // Counts accepted connections, even those that never sent a full request. Zero therefore proves
  // that nobody tried to connect, which is stronger than an empty requests().
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      // accept() fails once the destructor has shut the socket down, and that ends the thread.
      if (c < 0) break;
      ++connections_;
      // A peer that hangs up before its request is complete gets no answer and is not recorded.
      if (auto req = read_request(c)) {
        {
          // The request is stored before the answer goes out, so a client that has its answer will
          // find it in requests(). The lock ends with this block, so the hook runs without it and
          // may call requests() itself.
          std::lock_guard l(mu_);
          seen_.push_back(*req);
        }
        if (hook_) hook_(*req);
        // The reason phrase is the same for every status. "Connection: close" matches the close
        // below: one request for each connection.
        const std::string head = "HTTP/1.1 " + std::to_string(status_) + " Answer\r\nContent-Length: " +
                                 std::to_string(body_.size()) + "\r\nConnection: close\r\n" + extra_head_ + "\r\n";
        const std::string out = head + body_;
        // send() may take only part of a large answer, such as the 20000-byte body in a test
        // below, so the rest is sent in further rounds. MSG_NOSIGNAL turns a peer that hung up
        // into an error return instead of a SIGPIPE that would end the test process.
        for (std::size_t sent = 0; sent < out.size();) {
          const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      }
      ::close(c);
    }
  }

  // Reads up to the blank line, splits the head, then reads on until the body has its announced
  // length. Returns nothing if the connection ends or fails before that.
  static std::optional<SeenRequest> read_request(int c) {
    std::string in;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    // Searches the whole buffer after each recv(), because the blank line may arrive split over
    // two reads.
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      in.append(buf, static_cast<std::size_t>(n));
    }
    SeenRequest r;
    std::size_t line_end = in.find("\r\n");
    const std::string first = in.substr(0, line_end);
    // For "POST /api/leads HTTP/1.1" the spaces are at 4 and 15, so the target is the 10
    // characters from position 5.
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 + 1);
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // The last header's line end is the first half of the blank-line mark at head_end, so the
    // search for a line end inside the loop finds one. After that line pos is head_end + 2 and the
    // loop stops; a head without headers skips it at once.
    for (std::size_t pos = line_end + 2; pos < head_end;) {
      const std::size_t end = in.find("\r\n", pos);
      const std::string line = in.substr(pos, end - pos);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      // HTTP header names ignore case, so they are stored in lower case and tests look them up
      // that way. The unsigned char parameter matters: tolower() is undefined for negative values.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      r.headers[name] = value;
      pos = end + 2;
    }
    // Without a Content-Length the body is taken as empty and no further read is made.
    const std::size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    // The reads for the head may already have fetched the start of the body, or all of it.
    r.body = in.substr(head_end + 4);
    while (r.body.size() < length) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      r.body.append(buf, static_cast<std::size_t>(n));
    }
    return r;
  }

  int status_;
  std::string body_;
  std::string extra_head_;  // more header lines, each ending in CR LF
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the test's thread writes it while the server's thread reads it; connections_ is
  // shared the other way round.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  // Not covered by mu_, so it has to be set before the first request is sent.
  std::function<void(const SeenRequest&)> hook_;
  // Guards seen_ alone; mutable so that the const requests() can lock it.
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port() {
  // Lets the system pick a free port, notes its number and gives it back. The socket is bound but
  // never listens, so a connection to the port is refused at once instead of running into a time
  // limit.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Sets (or unsets, with none) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied into a string at once, because the pointer from getenv() may not outlive the next
    // change of the variable. No old value is remembered as none, so the destructor unsets the
    // variable again rather than leaving it empty.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  // A copy would put the old value back a second time, perhaps in the middle of another scope.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& v) {
    // An empty text still sets the variable; only none removes it. The tests use both, since a
    // variable that is set but empty is a case of its own.
    if (v)
      ::setenv(name_.c_str(), v->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Both spellings of each name are cleared, so a proxy configured on the machine running the tests
// cannot change their results.
const char* const kProxyVars[] = {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy",
                                  "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"};

// A set-up shop with a queued lead and no proxy in the environment.
class RegistrationTest : public SetupTest {
 protected:
  // Only clears the proxy variables. A test that needs a queued lead calls set_up() or put_meta()
  // itself.
  void SetUp() override {
    for (const char* v : kProxyVars) clean_env_.push_back(std::make_unique<ScopedEnv>(v, std::nullopt));
  }
  // The probe address is kept outside the fixture, so without this call one test's address would
  // reach the next test.
  void TearDown() override { services::registration::set_public_probe_url_for_tests(""); }

  // None means the key is not stored. A failed read also gives none, but it marks the test as
  // failed first.
  std::optional<std::string> meta(const std::string& key) {
    auto conn = h.state().db.lock();
    auto v = db::settings::get_app_meta(*conn, key);
    EXPECT_TRUE(v.ok());
    return v.ok() ? *v : std::nullopt;
  }
  void put_meta(const std::string& key, const std::string& value) {
    // Held for this one write only. The server's hook calls this from another thread while a send
    // is running, so a lock held longer on either side would block the other.
    auto conn = h.state().db.lock();
    EXPECT_TRUE(db::settings::set_app_meta(*conn, key, value).ok());
  }
  Result<bool> send_to(const std::string& base) {
    // The time is stored exactly as given here, while the send_registration command writes its own
    // in UTC: 13:15 at +05:00 appears as 08:15 with a Z.
    return services::registration::send_pending_registration(h.state().db, base, "2026-10-09T13:15:00+05:00");
  }

 private:
  // Held by pointer because ScopedEnv can be neither copied nor moved. The old values come back
  // when the fixture is destroyed.
  std::vector<std::unique_ptr<ScopedEnv>> clean_env_;
};

TEST_F(RegistrationTest, CommandsAreRoutedWithoutASession) {
  LocalServer server(204);
  ScopedEnv api("ZUQ_API_URL", server.base());
  // The public address points to a closed port, so "online" can only come from the service's own
  // answer.
  services::registration::set_public_probe_url_for_tests("http://127.0.0.1:" + std::to_string(closed_port()) +
                                                         "/generate_204");
  auto online = h.call("check_internet");
  ASSERT_TRUE(online.ok()) << online;
  EXPECT_EQ(online.body, json({{"online", true}}));
  auto sent = h.call("send_registration");  // nothing queued before setup
  ASSERT_TRUE(sent.ok()) << sent;
  EXPECT_EQ(sent.body, json({{"sent", false}}));
  ASSERT_EQ(server.requests().size(), 1u);  // the probe only
  EXPECT_EQ(server.requests()[0].target, "/api/ping");
}

TEST_F(RegistrationTest, LeadReachesTheServiceAsTheQueuedJsonAndIsCleared) {
  set_up();
  const auto queued = meta("registration_pending");
  ASSERT_TRUE(queued);
  LocalServer server(200, "{\"ignored\": true}");
  // Spaces around the variable and every trailing "/" are dropped.
  ScopedEnv api("ZUQ_API_URL", "  " + server.base() + "/// ");

  auto r = h.call("send_registration");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body, json({{"sent", true}}));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/leads");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(seen[0].headers.at("accept"), "application/json");
  // rfind() with position 0 can match only at the start, so a result of 0 means the header begins
  // with this text. The part after the bracket is left open.
  EXPECT_EQ(seen[0].headers.at("user-agent").rfind("ZUQ/1.0.3 (", 0), 0u);
  EXPECT_EQ(seen[0].body, *queued);
  // Compact, keys sorted at every level, the layout's top-level keys.
  const auto doc = json::parse(seen[0].body);
  EXPECT_EQ(seen[0].body, services::audit::canonical_json(doc));
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // The list is exact: a new or missing top-level key in the lead fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"business", "device", "installId", "invoice", "lead", "owner", "regional",
                                            "registeredAt", "schema", "shop", "shopId"}));

  EXPECT_FALSE(meta("registration_pending"));
  EXPECT_EQ(meta("registration_sent_at"), "2026-10-09T08:15:00.000Z");
  // Delivered: the next attempt sends nothing.
  auto again = h.call("send_registration");
  EXPECT_EQ(again.body, json({{"sent", false}}));
  // Still one connection after two calls: with the lead gone, the second call did not even contact
  // the server.
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(RegistrationTest, AnyTwoHundredAcceptsAndAnyOtherStatusKeepsTheLead) {
  struct Case {
    int status;
    std::string body;
    bool accepted;
    std::string error;  // the error's detail when refused
  };
  // An é takes two bytes in UTF-8, so these 300 characters are 310 bytes. The limit counts
  // characters: a cut at 300 bytes would lose five of the ten é.
  const std::string long_text = std::string(290, 'x') + "ééééééééééEXTRA";  // 300 characters, then more
  // 200 and 299 are the two ends of the accepted range. A refusal quotes the start of the body
  // after the status, but nothing of a body that is not valid UTF-8, as the 404 case shows.
  const Case cases[] = {
      {200, "", true, ""},
      {201, "created", true, ""},
      {204, "", true, ""},
      {299, std::string(20000, 'z'), true, ""},
      {500, long_text, false, "registration: HTTP 500: " + std::string(290, 'x') + "éééééééééé"},
      {404, "\xff\xfe not text", false, "registration: HTTP 404: "},
      {302, "moved", false, "registration: HTTP 302: moved"},  // no Location: nothing to follow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Queued anew in each round, because an accepted case has removed the lead.
    put_meta("registration_pending", "{\"lead\":1}");
    LocalServer server(c.status, c.body);
    auto r = send_to(server.base());
    if (c.accepted) {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_TRUE(*r);
      EXPECT_FALSE(meta("registration_pending"));
      EXPECT_EQ(meta("registration_sent_at"), "2026-10-09T13:15:00+05:00");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind(), ErrorKind::Internal);
      EXPECT_EQ(r.error().detail(), c.error);
      // The sent time is not checked here, since the accepted cases earlier in the list have
      // already stored one.
      EXPECT_EQ(meta("registration_pending"), "{\"lead\":1}");
    }
  }
}

TEST_F(RegistrationTest, ALeadChangedWhileTheRequestRanIsKept) {
  put_meta("registration_pending", "{\"lead\":\"old\"}");
  LocalServer server(200);
  // The server changes the stored lead before it answers; this can only
  // happen if the sender does not hold the database lock during the request.
  server.on_request([&](const SeenRequest&) { put_meta("registration_pending", "{\"lead\":\"new\"}"); });
  auto r = send_to(server.base());
  ASSERT_TRUE(r.ok()) << r.error().text();
  // True, because the old lead was delivered. Only its removal is skipped: the stored text no
  // longer equals what was sent, so the new lead waits for the next attempt.
  EXPECT_TRUE(*r);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, "{\"lead\":\"old\"}");
  EXPECT_EQ(meta("registration_pending"), "{\"lead\":\"new\"}");
  EXPECT_EQ(meta("registration_sent_at"), "2026-10-09T13:15:00+05:00");
}

TEST_F(RegistrationTest, AFailingFinalTransactionKeepsTheLeadQueued) {
  put_meta("registration_pending", "{\"lead\":1}");
  {
    auto conn = h.state().db.lock();
    // Makes storing the sent time fail, so the removal of the lead must be undone with it. A TEMP
    // trigger exists only for the connection that created it, so the test relies on the sender
    // writing through this same one.
    ASSERT_TRUE(conn->exec("CREATE TEMP TRIGGER no_sent_at BEFORE INSERT ON app_meta "
                           "WHEN NEW.key = 'registration_sent_at' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                    .ok());
  }
  LocalServer server(200);
  auto r = send_to(server.base());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  // The server did accept the lead, yet it stays queued, so a later attempt would deliver it a
  // second time. The order prefers a duplicate to a loss.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(meta("registration_pending"), "{\"lead\":1}");
  EXPECT_FALSE(meta("registration_sent_at"));
}

TEST_F(RegistrationTest, NoQueuedLeadMeansNoRequest) {
  LocalServer server(200);
  auto r = send_to(server.base());
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(RegistrationTest, TheLeadTravelsOnlyOverHttpsOrToThisComputer) {
  put_meta("registration_pending", "{\"lead\":1}");
  // Every request would reach this server as a proxy, so a connection
  // attempt to any refused address would show here.
  LocalServer proxy(200);
  ScopedEnv all("ALL_PROXY", proxy.base());
  for (const std::string base : {"http://192.0.2.10", "http://example.com:8080", "http://localhost.example.com",
                                 "http://127.0.0.2", "ftp://127.0.0.1", "file:///tmp", "not a url"}) {
    SCOPED_TRACE(base);
    auto r = send_to(base);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().detail().rfind("registration: ", 0), 0u);
    EXPECT_EQ(meta("registration_pending"), "{\"lead\":1}");
  }
  EXPECT_EQ(proxy.connections(), 0);

  // Plain HTTP to this computer goes direct, never through the proxy.
  LocalServer local(200);
  // Host names ignore case, so both spellings count as this computer. ALL_PROXY is still set here,
  // which makes the zero connections at the end meaningful.
  for (const std::string host : {"localhost", "LocalHost"}) {
    put_meta("registration_pending", "{\"lead\":1}");
    auto r = send_to("http://" + host + ":" + std::to_string(local.port()));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_TRUE(*r);
  }
  EXPECT_EQ(local.requests().size(), 2u);
  EXPECT_EQ(proxy.connections(), 0);
}

TEST_F(RegistrationTest, ARedirectIsFollowedOnlyToHttps) {
  put_meta("registration_pending", "{\"lead\":1}");
  LocalServer elsewhere(200);
  for (int status : {301, 307, 308}) {
    SCOPED_TRACE(status);
    // The target is plain HTTP on this computer, an address that would be accepted as the base
    // itself; as a redirect target it is still refused.
    LocalServer moved(status, "", "Location: " + elsewhere.base() + "/api/leads\r\n");
    auto r = send_to(moved.base());
    ASSERT_FALSE(r.ok());
    // The redirect's own status becomes the error, as with other refusals.
    EXPECT_EQ(r.error().detail().rfind("registration: HTTP " + std::to_string(status), 0), 0u) << r.error().text();
    EXPECT_EQ(moved.requests().size(), 1u);
  }
  // This server lives through all three rounds, so the zero covers each status.
  EXPECT_EQ(elsewhere.connections(), 0);
  EXPECT_EQ(meta("registration_pending"), "{\"lead\":1}");
}

TEST_F(RegistrationTest, ATransportFailureKeepsTheLeadAndTheCommandAnswersFalse) {
  set_up();
  const auto queued = meta("registration_pending");
  test::TempDir logs;
  std::string err;
  ASSERT_TRUE(log::init(logs.path(), false, &err)) << err;
  {
    ScopedEnv api("ZUQ_API_URL", "http://127.0.0.1:" + std::to_string(closed_port()));
    auto r = h.call("send_registration");
    ASSERT_TRUE(r.ok()) << r;
    // A delivery that fails is not an error for the caller: the command succeeds with false, and
    // the reason goes to the log.
    EXPECT_EQ(r.body, json({{"sent", false}}));
  }
  // Logging ends before its file is read, and logs outlives both, so the directory is still there.
  log::shutdown();
  EXPECT_EQ(meta("registration_pending"), queued);
  const std::string text = read_file(logs / log::kLogFileName);
  EXPECT_NE(text.find("[zuq_lib::commands::registration][WARN] registration not sent yet: "), std::string::npos)
      << text;
  // The log never carries the shop's or the owner's details.
  EXPECT_EQ(text.find("Imran"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sparkle"), std::string::npos) << text;
}

TEST_F(RegistrationTest, TheLeadSenderThreadCycleDeliversAndSurvivesFailures) {
  set_up();
  {
    LocalServer refusing(503, "later");
    ScopedEnv api("ZUQ_API_URL", refusing.base());
    // The refusal does not escape the cycle, and the single request shows that one cycle makes one
    // attempt.
    app::lead_sender_cycle(h.state());
    EXPECT_TRUE(meta("registration_pending"));
    EXPECT_EQ(refusing.requests().size(), 1u);
  }
  LocalServer server(201);
  ScopedEnv api("ZUQ_API_URL", server.base());
  app::lead_sender_cycle(h.state());
  EXPECT_FALSE(meta("registration_pending"));
  EXPECT_EQ(meta("registration_sent_at"), "2026-10-09T08:15:00.000Z");
  app::lead_sender_cycle(h.state());  // nothing left: no request
  EXPECT_EQ(server.connections(), 1);
}

TEST(RegistrationBase, ApiBaseComesFromTheEnvironmentWithoutTrailingSlashes) {
  struct Case {
    std::optional<std::string> value;
    std::string base;
  };
  // The order is trim, then drop trailing slashes, then fall back if nothing is left: "///"
  // becomes empty and gives the built-in base, while " / / " is trimmed to "/ /" and loses one
  // slash, leaving "/ ".
  const Case cases[] = {
      {std::nullopt, services::registration::kBuiltInApiBase},
      {"", services::registration::kBuiltInApiBase},
      {" \t ", services::registration::kBuiltInApiBase},
      {"///", services::registration::kBuiltInApiBase},
      {" / / ", "/ "},  // only trailing "/" go, after the trim
      {"  https://leads.example.com/// \n", "https://leads.example.com"},
      {"https://leads.example.com/v2/", "https://leads.example.com/v2"},
      {"\xff\xfe", services::registration::kBuiltInApiBase},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    ScopedEnv api("ZUQ_API_URL", c.value);
    EXPECT_EQ(services::registration::resolve_api_base_url(), c.base);
  }
  // The built-in base must itself meet the rule that a lead leaves this computer only over HTTPS.
  EXPECT_EQ(std::string(services::registration::kBuiltInApiBase).rfind("https://", 0), 0u);
}

TEST(RegistrationHttp, JsonHeadersAndAgentSettings) {
  auto req = services::registration::set_json_header(
      services::registration::HttpRequest{"POST", "https://x.test", {}, ""}, "Content-Type");
  ASSERT_TRUE(req.ok());
  EXPECT_EQ(req->headers, std::vector<std::string>{"Content-Type: application/json"});
  // An empty name, a space, a colon and a line break: none can be part of a header name, and a
  // line break would start a new header line.
  for (const char* bad : {"", "Bad Name", "X:Y", "Line\r\nBreak"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(services::registration::set_json_header(services::registration::HttpRequest{}, bad).ok());
  }

  std::vector<std::unique_ptr<ScopedEnv>> env;
  // This test does not use the fixture, so it clears the proxy variables itself.
  for (const char* v : kProxyVars) env.push_back(std::make_unique<ScopedEnv>(v, std::nullopt));
  EXPECT_FALSE(services::registration::make_http_agent(6).proxy);
  {
    // Set but unusable values are skipped; the first usable one wins.
    ScopedEnv a("ALL_PROXY", "");
    ScopedEnv b("all_proxy", "http://");
    // The first value with a host behind its scheme. It comes before http_proxy in the search, so
    // other.test is not used.
    ScopedEnv c("HTTPS_PROXY", "http://proxy.test:3128");
    ScopedEnv d("http_proxy", "http://other.test:8080");
    ScopedEnv e("no_proxy", "internal.test");
    const auto agent = services::registration::make_http_agent(20);
    EXPECT_EQ(agent.time_limit_seconds, 20);
    EXPECT_EQ(agent.proxy, "http://proxy.test:3128");
    EXPECT_EQ(agent.no_proxy, "internal.test");
    ScopedEnv f("NO_PROXY", "a.test,b.test");  // the upper-case name wins
    EXPECT_EQ(services::registration::make_http_agent(20).no_proxy, "a.test,b.test");
  }
}

TEST_F(RegistrationTest, ProbeUsesTheProxyFromTheEnvironmentUnlessTheHostIsExcluded) {
  LocalServer proxy(200);
  // The agent holds one proxy for every scheme, so this variable also applies to the plain http
  // address below.
  ScopedEnv https("HTTPS_PROXY", proxy.base());
  const std::string url = "http://localhost:" + std::to_string(closed_port()) + "/api/ping";
  EXPECT_TRUE(services::registration::probe_url(url));  // the proxy answered for the closed port
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].method, "GET");
  EXPECT_EQ(proxy.requests()[0].target, url);
  EXPECT_EQ(proxy.requests()[0].headers.at("user-agent").rfind("ZUQ/1.0.3 (", 0), 0u);

  // HTTPS_PROXY is still set, so the exclusion alone makes the difference between the two probes.
  ScopedEnv none("NO_PROXY", "example.test,localhost");
  EXPECT_FALSE(services::registration::probe_url(url));  // direct to the closed port
  EXPECT_EQ(proxy.connections(), 1);
}

TEST_F(RegistrationTest, CheckInternetTriesTheServiceThenThePublicEndpoint) {
  struct Case {
    const char* name;
    bool service_up;
    int service_status;
    bool public_up;
    bool online;
    // How many requests the public server must see; 0 where the service's answer is enough.
    std::size_t public_requests;
  };
  // An answer of any status counts as online, even 500: in that case the public server is down, so
  // the result can come only from the service. The public address is tried when the service gives
  // no answer.
  const Case cases[] = {
      {"service answers", true, 204, true, true, 0},
      {"service answers 404", true, 404, true, true, 0},
      {"service answers 500", true, 500, false, true, 0},
      {"service down, public up", false, 0, true, true, 1},
      {"nothing answers", false, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Optional, so that a server runs only in the cases that want one. A LocalServer cannot be
    // moved because of its mutex, so emplace() builds it in place.
    std::optional<LocalServer> service, pub;
    if (c.service_up) service.emplace(c.service_status);
    if (c.public_up) pub.emplace(204);
    const std::string service_base =
        service ? service->base() : "http://127.0.0.1:" + std::to_string(closed_port());
    const std::string public_url =
        (pub ? pub->base() : "http://127.0.0.1:" + std::to_string(closed_port())) + "/generate_204";
    // The slash added here must be dropped again, or the target checked below would be
    // "//api/ping".
    ScopedEnv api("ZUQ_API_URL", service_base + "/");
    services::registration::set_public_probe_url_for_tests(public_url);
    auto r = h.call("check_internet");
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body, json({{"online", c.online}}));
    if (service) {
      ASSERT_EQ(service->requests().size(), 1u);
      EXPECT_EQ(service->requests()[0].method, "GET");
      EXPECT_EQ(service->requests()[0].target, "/api/ping");
    }
    if (pub) {
      ASSERT_EQ(pub->requests().size(), c.public_requests);
      if (c.public_requests) {
        EXPECT_EQ(pub->requests()[0].target, "/generate_204");
      }
    }
  }
}

TEST_F(RegistrationTest, AnOfflineCheckLogsBothUnreachableAddresses) {
  const std::string service = "http://127.0.0.1:" + std::to_string(closed_port());
  const std::string pub = "http://127.0.0.1:" + std::to_string(closed_port()) + "/generate_204";
  ScopedEnv api("ZUQ_API_URL", service);
  services::registration::set_public_probe_url_for_tests(pub);
  test::TempDir logs;
  std::string err;
  ASSERT_TRUE(log::init(logs.path(), false, &err)) << err;
  // With both ports closed the probe has to go through both addresses, and each leaves its own
  // line in the log.
  EXPECT_FALSE(services::registration::probe_online());
  log::shutdown();
  const std::string text = read_file(logs / log::kLogFileName);
  // The text after "unreachable: " depends on the system and is not compared. The service's line
  // shows its base with /api/ping added; the public address appears as it was set.
  EXPECT_NE(text.find("[zuq_lib::services::registration][INFO] internet check: " + service + "/api/ping unreachable: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[zuq_lib::services::registration][INFO] internet check: " + pub + " unreachable: "),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace qalix::test
