#include "shell/bridge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <cctype>
#include <charconv>
#include <csignal>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/registry/router.h"
#include "core/log.h"
#include "core/shown_user.h"
#include "core/web_assets.h"
#include "shell/assets.h"

namespace qalix::shell {
namespace {

using asio::ip::tcp;

constexpr const char* kTarget = "zuq_lib::bridge";
constexpr std::size_t kMaxHead = 32 * 1024;          // request line and headers
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;   // an argument object (imports carry whole files)
constexpr int kMaxConnections = 128;
// A kept-alive connection may wait this long for its next request; once a
// request's first bytes arrive, the whole request must follow within
// kRequestTimeout, however slowly it trickles in.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kRequestTimeout = std::chrono::seconds(10);
constexpr std::string_view kCookie = "qalix_token";

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Equal texts, compared in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string make_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) std::abort();  // no randomness: no bridge
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (unsigned char b : bytes) {
    t += hex[b >> 4];
    t += hex[b & 15];
  }
  return t;
}

// The page's policy, with command calls allowed to its own origin (the
// window's policy names the window's command channel instead).
std::string bridge_policy() {
  std::string p = content_security_policy();
  auto at = p.find("connect-src");
  if (at == std::string::npos) return p + "; connect-src 'self'";
  auto end = p.find(';', at);
  return p.replace(at, end == std::string::npos ? std::string::npos : end - at, "connect-src 'self'");
}

struct Request {
  std::string method;
  std::string target;
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
  std::size_t count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](auto& h) { return h.first == name; }));
  }
  bool keep_alive() const {
    const std::string* c = header("connection");
    const std::string v = c ? lower(*c) : std::string();
    return http10 ? v.find("keep-alive") != std::string::npos : v.find("close") == std::string::npos;
  }
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool close = false;
};

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

Response text(int status, std::string body, bool close = false) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.close = close;
  return r;
}

// Parses the request line and headers (`head` without the blank line).
// Returns the refusal when they are not acceptable HTTP/1.x.
std::optional<Response> parse_head(std::string_view head, Request& req) {
  auto eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  auto sp1 = line.find(' ');
  auto sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return text(400, "malformed request line", true);
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = line.substr(sp2 + 1);
  if (version == "HTTP/1.0")
    req.http10 = true;
  else if (version != "HTTP/1.1")
    return text(400, "unsupported HTTP version", true);
  if (req.target.empty() || req.target.front() != '/') return text(400, "malformed request target", true);
  std::size_t pos = eol == std::string_view::npos ? head.size() : eol + 2;
  while (pos < head.size()) {
    auto next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    std::string_view h = head.substr(pos, next - pos);
    pos = next + 2;
    auto colon = h.find(':');
    if (colon == 0 || colon == std::string_view::npos || h.front() == ' ' || h.front() == '\t')
      return text(400, "malformed header", true);
    std::string_view name = h.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return text(400, "malformed header", true);
    if (req.headers.size() >= kMaxHeaders) return text(431, "too many headers", true);
    req.headers.emplace_back(lower(name), std::string(trim(h.substr(colon + 1))));
  }
  return std::nullopt;
}

class Server;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, tcp::socket socket);
  ~Connection();
  void start() {
    arm_timer(kIdleTimeout);
    read_more();
  }
  // True while no command of this connection runs: it only waits for (or
  // receives) a request, and may be closed to make room for another.
  bool idle() const { return !busy_ && !closing_; }
  // At shutdown, once no command runs any more: closes the connection and
  // lets go of the hold a command's wait put on it (an answer that will
  // never be sent would otherwise keep it alive for good).
  void release() {
    pending_.reset();
    close();
  }
  std::chrono::steady_clock::time_point waiting_since() const { return waiting_since_; }
  void close();

 private:
  void read_more();
  void arm_timer(std::chrono::steady_clock::duration limit);
  // Looks for a complete request in what was read; handles it or reads on.
  void try_request();
  void handle(Request req);
  void send(Response r, bool head_only = false);

  Server& server_;
  std::shared_ptr<int> count_;  // the server's connection count; may outlive the server at shutdown
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string in_;
  std::array<char, 16 * 1024> chunk_{};
  bool busy_ = false;  // a request is being answered: nothing more is read
  // Keeps the connection alive while its command runs; released on the
  // network thread when the answer arrives.
  std::shared_ptr<Connection> pending_;
  bool closing_ = false;
  // The next request has begun to arrive: its deadline is set.
  bool receiving_ = false;
  std::chrono::steady_clock::time_point waiting_since_ = std::chrono::steady_clock::now();
};

class Server {
 public:
  Server(AppState& state, asio::io_context& io, tcp::acceptor acceptor)
      : state_(state), io_(io), acceptor_(std::move(acceptor)), token_(make_token()), policy_(bridge_policy()) {
    port_ = acceptor_.local_endpoint().port();
  }

  void accept() {
    acceptor_.async_accept([this](std::error_code ec, tcp::socket s) {
      if (ec) {
        if (ec != asio::error::operation_aborted) accept();
        return;
      }
      // At the limit, the connection that has waited longest without a
      // command running makes room: idle or trickling connections cannot
      // lock a client out. Only when every connection runs a command is
      // the newcomer turned away.
      std::erase_if(live_, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
      if (*connections_ >= kMaxConnections && !close_longest_waiting()) {
        std::error_code ignored;
        s.close(ignored);
      } else {
        auto c = std::make_shared<Connection>(*this, std::move(s));
        live_.push_back(c);
        c->start();
      }
      accept();
    });
  }
  // Closes the idle connection that has waited longest; false if none is idle.
  bool close_longest_waiting() {
    std::shared_ptr<Connection> oldest;
    for (const auto& w : live_) {
      auto c = w.lock();
      if (c && c->idle() && (!oldest || c->waiting_since() < oldest->waiting_since())) oldest = c;
    }
    if (!oldest) return false;
    oldest->close();
    return true;
  }
  void stop_accepting() {
    std::error_code ignored;
    acceptor_.close(ignored);
  }
  // Closes every connection and ends the holds of commands whose answers
  // will not be sent; only once the command threads have stopped.
  void release_connections() {
    for (const auto& w : live_)
      if (auto c = w.lock()) c->release();
    live_.clear();
  }

  AppState& state() { return state_; }
  asio::io_context& io() { return io_; }
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& policy() const { return policy_; }
  const std::shared_ptr<int>& connections() const { return connections_; }

  // The Host names this bridge: 127.0.0.1 or localhost with its port.
  bool own_host(std::string_view host) const {
    const std::string h = lower(host), p = ":" + std::to_string(port_);
    return h == "127.0.0.1" + p || h == "localhost" + p;
  }
  bool own_origin(std::string_view origin) const {
    const std::string o = lower(origin);
    return o.starts_with("http://") && own_host(std::string_view(o).substr(7));
  }
  bool authorised(const Request& req) const {
    if (const std::string* a = req.header("authorization")) {
      std::string_view v = trim(*a);
      if (v.size() > 7 && lower(v.substr(0, 7)) == "bearer " && same_secret(trim(v.substr(7)), token_)) return true;
    }
    if (const std::string* c = req.header("cookie")) {
      std::string_view rest = *c;
      while (!rest.empty()) {
        auto semi = rest.find(';');
        std::string_view pair = trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        auto eq = pair.find('=');
        if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == kCookie &&
            same_secret(trim(pair.substr(eq + 1)), token_))
          return true;
      }
    }
    return false;
  }

 private:
  AppState& state_;
  asio::io_context& io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::string token_;
  std::string policy_;
  std::shared_ptr<int> connections_ = std::make_shared<int>(0);
  std::vector<std::weak_ptr<Connection>> live_;  // pruned of ended ones at each accept
};

Connection::Connection(Server& server, tcp::socket socket)
    : server_(server), count_(server.connections()), socket_(std::move(socket)), timer_(server.io()) {
  ++*count_;
}

Connection::~Connection() { --*count_; }

void Connection::arm_timer(std::chrono::steady_clock::duration limit) {
  timer_.expires_after(limit);
  timer_.async_wait([weak = weak_from_this()](std::error_code ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->close();
  });
}

void Connection::close() {
  closing_ = true;
  timer_.cancel();
  std::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void Connection::read_more() {
  if (closing_) return;
  socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
    if (ec) {
      self->close();
      return;
    }
    self->in_.append(self->chunk_.data(), n);
    self->try_request();
  });
}

void Connection::try_request() {
  if (busy_ || closing_) return;
  if (!in_.empty() && !receiving_) {
    receiving_ = true;
    arm_timer(kRequestTimeout);
  }
  const auto end = in_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (in_.size() > kMaxHead) return send(text(431, "request head too large", true));
    return read_more();
  }
  if (end > kMaxHead) return send(text(431, "request head too large", true));
  Request req;
  if (auto refusal = parse_head(std::string_view(in_).substr(0, end), req)) return send(std::move(*refusal));
  if (req.header("transfer-encoding")) return send(text(501, "only bodies with a Content-Length are accepted", true));
  std::size_t length = 0;
  if (const std::string* cl = req.header("content-length")) {
    const char* first = cl->data();
    const char* last = first + cl->size();
    auto [p, ec] = std::from_chars(first, last, length);
    if (req.count("content-length") != 1 || cl->empty() || ec != std::errc() || p != last)
      return send(text(400, "malformed Content-Length", true));
    if (length > kMaxBody) return send(text(413, "request body too large", true));
  }
  const std::size_t total = end + 4 + length;
  if (in_.size() < total) return read_more();
  req.body = in_.substr(end + 4, length);
  in_.erase(0, total);
  timer_.cancel();
  receiving_ = false;
  busy_ = true;
  handle(std::move(req));
}

void Connection::handle(Request req) {
  const bool keep = req.keep_alive();
  auto finish = [&](Response r, bool head_only = false) {
    if (!keep) r.close = true;
    send(std::move(r), head_only);
  };

  // A page elsewhere (DNS rebinding, a foreign site) never gets an answer.
  const std::string* host = req.header("host");
  if (!host || req.count("host") != 1 || !server_.own_host(*host)) return finish(text(403, "forbidden host"));
  if (const std::string* origin = req.header("origin"); origin && !server_.own_origin(*origin))
    return finish(text(403, "forbidden origin"));

  std::string_view target = req.target;
  std::string_view path = target.substr(0, target.find('?'));
  std::string_view query = target.find('?') == std::string_view::npos ? std::string_view() : target.substr(target.find('?') + 1);

  if (path.starts_with("/ipc/")) {
    if (req.method != "POST") {
      Response r = text(405, "commands are called with POST");
      r.headers.emplace_back("Allow", "POST");
      return finish(std::move(r));
    }
    if (!server_.authorised(req)) return finish(text(401, "unauthorized"));
    auto name = web_assets::percent_decode(path.substr(5));
    if (!name) return finish(text(404, commands::registry::not_found_text(path.substr(5))));
    // The user the page shows, when it names one (core/shown_user.h).
    ShownUser shown;
    const std::string shown_name = lower(kShownUserHeader);
    if (const std::string* claim = req.header(shown_name)) {
      auto parsed = req.count(shown_name) == 1 ? ShownUser::parse(*claim) : std::nullopt;
      if (!parsed) return finish(text(400, "malformed " + std::string(kShownUserHeader)));
      shown = *parsed;
    }
    std::weak_ptr<Connection> weak = weak_from_this();
    asio::io_context& io = server_.io();
    const std::string command = *name;
    const bool routed = commands::registry::route_command(
        server_.state(), command, std::move(req.body), [weak, &io, keep](commands::registry::Outcome o) {
          Response r;
          r.status = o.kind == commands::registry::Outcome::Kind::Ok ? 200 : 400;
          r.content_type =
              o.kind == commands::registry::Outcome::Kind::BadArgs ? "text/plain; charset=utf-8" : "application/json";
          r.body = std::move(o.body);
          r.close = !keep;
          asio::post(io, [weak, r = std::move(r)]() mutable {
            if (auto self = weak.lock()) {
              self->pending_.reset();
              self->send(std::move(r));
            }
          });
        },
        shown);
    if (!routed) return finish(text(404, commands::registry::not_found_text(command)));
    pending_ = shared_from_this();
    return;  // answered when the command ends
  }

  if (req.method != "GET" && req.method != "HEAD") {
    Response r = text(405, "method not allowed");
    r.headers.emplace_back("Allow", "GET, HEAD, POST");
    return finish(std::move(r));
  }
  // The address printed at start carries the token once; the page keeps it
  // as a cookie that scripts cannot read and other sites cannot send.
  std::optional<std::string_view> given;
  for (std::string_view rest = query; !rest.empty();) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.starts_with("token=")) given = pair.substr(6);
  }
  if (given && !same_secret(*given, server_.token())) return finish(text(401, "unauthorized"));
  auto asset = load_asset(path);
  if (!asset) return finish(text(500, "the front end is missing"));
  Response r;
  r.content_type = asset->content_type;
  r.body = std::move(asset->body);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  if (asset->is_page) {
    r.headers.emplace_back("Content-Security-Policy", server_.policy());
    r.headers.emplace_back("X-Frame-Options", "DENY");
    r.headers.emplace_back("Cache-Control", "no-store");
  } else {
    r.headers.emplace_back("Cache-Control", "no-cache");
  }
  if (given)
    r.headers.emplace_back("Set-Cookie",
                           std::string(kCookie) + "=" + server_.token() + "; HttpOnly; SameSite=Strict; Path=/");
  finish(std::move(r), req.method == "HEAD");
}

void Connection::send(Response r, bool head_only) {
  if (closing_) return;
  busy_ = true;
  timer_.cancel();
  auto out = std::make_shared<std::string>();
  *out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  *out += "Content-Type: " + r.content_type + "\r\n";
  *out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (r.status != 200 || r.content_type == "application/json") *out += "Cache-Control: no-store\r\n";
  for (const auto& [k, v] : r.headers) *out += k + ": " + v + "\r\n";
  if (r.close) *out += "Connection: close\r\n";
  *out += "\r\n";
  if (!head_only) *out += r.body;
  const bool close_after = r.close;
  asio::async_write(socket_, asio::buffer(*out), [self = shared_from_this(), out, close_after](std::error_code ec, std::size_t) {
    if (ec || close_after) return self->close();
    self->busy_ = false;
    self->waiting_since_ = std::chrono::steady_clock::now();
    self->arm_timer(kIdleTimeout);
    self->try_request();  // a request may already wait in the buffer
  });
}

}  // namespace

struct Bridge::Impl {
  AppState& state;
  asio::io_context io{1};
  std::unique_ptr<Server> server;
  asio::signal_set signals{io, SIGINT, SIGTERM};
  explicit Impl(AppState& s) : state(s) {}
};

Bridge::Bridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Bridge::~Bridge() {
  // The network thread has ended and so have the command threads (their
  // answers were posted to a stopped loop): connections still waiting for an
  // answer are let go here, before the loop and its handlers are destroyed.
  if (impl_ && impl_->server) impl_->server->release_connections();
}

Result<std::unique_ptr<Bridge>> Bridge::listen(AppState& state, std::uint16_t port) {
  auto impl = std::make_unique<Impl>(state);
  std::error_code ec;
  tcp::acceptor acceptor(impl->io);
  const tcp::endpoint ep(asio::ip::address_v4::loopback(), port);
  acceptor.open(ep.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return AppError::io("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  impl->server = std::make_unique<Server>(state, impl->io, std::move(acceptor));
  return std::unique_ptr<Bridge>(new Bridge(std::move(impl)));
}

std::uint16_t Bridge::port() const { return impl_->server->port(); }
const std::string& Bridge::token() const { return impl_->server->token(); }
std::string Bridge::url() const { return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token(); }

void Bridge::run() {
  impl_->signals.async_wait([this](std::error_code ec, int sig) {
    if (ec) return;
    log::info(kTarget, "stopping on signal " + std::to_string(sig));
    stop();
  });
  impl_->server->accept();
  log::info(kTarget, "serving on http://127.0.0.1:" + std::to_string(port()));
  impl_->io.run();
}

void Bridge::stop() {
  asio::post(impl_->io, [this] {
    impl_->server->stop_accepting();
    impl_->signals.cancel();
    impl_->io.stop();
  });
}

}  // namespace qalix::shell
