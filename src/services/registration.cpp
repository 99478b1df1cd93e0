/*
 * Builds the setup lead as JSON, delivers the queued lead by HTTP POST and checks whether the
 * internet can be reached. Requests take their limits, user agent and proxy from make_http_agent
 * and run through perform, which answers with an Exchange whose status 0 means that no answer
 * arrived. Delivery has three steps: read the queued text under the database lock, send it with
 * the lock released, then lock again to clear the queue and record the time in one transaction. A
 * refused target, a failed request or a status outside 2xx returns before the queue is touched.
 */
#include "services/registration.h"

#include <sys/utsname.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/log.h"
#include "core/text.h"
#include "db/repo/settings.h"
#include "services/industry_apply.h"

namespace qalix::services::registration {

namespace {

constexpr const char* kRegistrationLog = "zuq_lib::services::registration";
// Counted in characters, not bytes, so quoting a refusal never splits a multi-byte character.
constexpr std::size_t kRefusalTextChars = 300;

// The one table of system names: the platform's own names for the
// operating-system family and the processor architecture of this build.
#if defined(__APPLE__)
#define QX_BUILD_OS "macos"
#elif defined(_WIN32)
#define QX_BUILD_OS "windows"
#elif defined(__linux__)
#define QX_BUILD_OS "linux"
#else
#define QX_BUILD_OS "unknown"
#endif
#if defined(__x86_64__) || defined(_M_X64)
#define QX_BUILD_ARCH "x86_64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define QX_BUILD_ARCH "aarch64"
#elif defined(__i386__)
#define QX_BUILD_ARCH "x86"
#elif defined(__arm__)
#define QX_BUILD_ARCH "arm"
#else
#define QX_BUILD_ARCH "unknown"
#endif
// The program's one version (the project's, through QALIX_VERSION).
constexpr const char* kUserAgent = "ZUQ/" QALIX_VERSION " (" QX_BUILD_OS "; " QX_BUILD_ARCH ")";

// libcurl needs its global set-up done before the first handle is used. call_once makes requests
// that start together on several threads wait for that one set-up.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  // char may be signed; without the cast, bytes from 0x80 up could compare as negative numbers and
  // miss the ranges below.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  char32_t cp = 0;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and 0x80 to 0xBF are continuation
  // bytes, so none of them is accepted as a first byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop: it keeps b(i + k) inside the text and rejects a sequence cut off by
  // the end.
  if (i + n > s.size()) return 0;
  // Each continuation byte adds six bits. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The bit pattern alone is not enough: this turns away overlong forms (E0 80 80 decodes to 0,
  // below 0x800), values past U+10FFFF and the UTF-16 surrogates.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The first `max` characters of valid UTF-8 text.
std::string first_chars(std::string_view s, std::size_t max) {
  // i moves by whole sequences, so the cut falls between characters. At an invalid byte
  // utf8_sequence gives 0 and i would stop there, which is why the text has to pass valid_utf8
  // first.
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < max; ++count) i += utf8_sequence(s, i);
  return std::string(s.substr(0, i));
}

// A variable that is set but empty comes back as an empty string, not as none; the NO_PROXY choice
// in make_http_agent depends on that difference.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// The parts of a URL as the client reads it, or none when it does not parse.
struct UrlParts {
  std::string scheme;
  std::string host;
};

// With flags 0 the text must carry its own scheme, as a lead address does; the proxy check passes
// flags that relax this. Both a scheme and a non-empty host are required, else the answer is none.
std::optional<UrlParts> parse_url(const std::string& url, unsigned int flags) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), flags) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* v = nullptr;
    // libcurl allocates the part for the caller, so it is copied into the string and then released
    // with curl_free.
    if (curl_url_get(u.get(), part, &v, 0) != CURLUE_OK || !v) return std::nullopt;
    *out = v;
    curl_free(v);
  }
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

// The guess flag lets a bare "proxyhost:8080" pass as http. The other flag is needed because the
// socks names are proxy schemes, not URL schemes that libcurl transfers with; the list below then
// decides which schemes count.
bool parses_as_proxy(const std::string& v) {
  if (text::trim(v).empty()) return false;
  const auto parts = parse_url(v, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (!parts) return false;
  for (const char* s : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"})
    if (parts->scheme == s) return true;
  return false;
}

// The characters HTTP allows in a header name. A space, a colon or a line break is refused, so a
// name cannot break up the header line it is put into.
bool is_header_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// How one exchange treats the answer's body.
enum class BodyUse {
  Discard,      // any answer is enough; nothing is read
  RefusalOnly,  // a 2xx body is not read; another status's body is kept (at most kMaxBodyBytes)
};

// The defaults are what the probe uses: either scheme, no redirects, the agent's proxy and no
// interest in the body. The lead sender sets each field itself.
struct SendOptions {
  const char* protocols = "http,https";
  bool follow_redirects = false;
  bool direct = false;  // bypass any proxy
  BodyUse body = BodyUse::Discard;
};

// A status other than 0 says that an answer began, not that it arrived in full; check body_whole
// before using body.
struct Exchange {
  long status = 0;    // 0: no answer arrived
  std::string error;  // the client's error text when status is 0
  std::string body;   // the refusal's body when it was read whole
  bool body_whole = false;
};

// Lives on the stack of perform and is reached by on_body through a raw pointer, which works
// because the transfer ends before perform returns.
struct BodySink {
  CURL* handle = nullptr;
  BodyUse use = BodyUse::Discard;
  std::string body;
  bool stopped = false;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. That
// is intended here, and perform therefore judges by the status before the result code.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t len = size * count;
  if (sink->use == BodyUse::Discard) {
    sink->stopped = true;
    return 0;  // stops the transfer: the answer itself is all that counts
  }
  long status = 0;
  // The headers come before the body, so the status is already known when the first piece arrives.
  curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
  // The size is tested before appending, so body never grows past kMaxBodyBytes. A longer refusal
  // is stopped, and perform then reports it as not whole.
  if ((status >= 200 && status <= 299) || sink->body.size() + len > kMaxBodyBytes) {
    sink->stopped = true;
    return 0;
  }
  sink->body.append(data, len);
  return len;
}

// Runs one blocking exchange on a fresh handle. A failure is reported in the Exchange, not thrown
// or returned as an error.
Exchange perform(const HttpAgent& agent, const HttpRequest& req, const SendOptions& opt) {
  ensure_curl();
  Exchange ex;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    ex.error = "the HTTP client could not be started";
    return ex;
  }
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  BodySink sink{c, opt.body, {}, false};

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  // curl_slist_append returns the head of the list, the same pointer once the list has an entry.
  // Ownership is released first, because reset would otherwise free the list it is being given.
  auto add_header = [&](const std::string& line) {
    if (curl_slist* next = curl_slist_append(headers.get(), line.c_str())) {
      headers.release();
      headers.reset(next);
    }
  };
  for (const auto& line : req.headers) add_header(line);
  // The body goes at once; no waiting for a "100 Continue".
  if (req.method == "POST") add_header("Expect:");

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its timeouts, which a program with several threads cannot
  // tolerate.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, agent.time_limit_seconds);
  // Connecting may not outlast the whole call: with limits of 4 and 20 seconds it gets 4, with a
  // whole limit of 2 it would get 2.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(agent.connect_limit_seconds, agent.time_limit_seconds));
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, opt.protocols);
  // A redirect is followed only to HTTPS, so a plain-HTTP send to this
  // computer cannot be turned to a plain-HTTP send elsewhere.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, opt.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // The proxy is always set explicitly (empty text: none), so the client
  // does not apply its own reading of the environment on top of ours.
  const std::string proxy = opt.direct ? std::string() : agent.proxy.value_or("");
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  if (agent.no_proxy && !opt.direct) curl_easy_setopt(c, CURLOPT_NOPROXY, agent.no_proxy->c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer to the body, so req must outlive the transfer. The explicit
    // size means the length is not taken from a terminating NUL.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode rc = curl_easy_perform(c);
  // Asked whatever rc says: a transfer stopped by on_body ends in an error although the server did
  // answer.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &ex.status);
  if (ex.status == 0) {
    ex.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_OK) ex.error = "no HTTP answer";
    return ex;
  }
  ex.body = std::move(sink.body);
  // rc catches a connection lost in the middle of the body, stopped catches a body that on_body
  // declined.
  ex.body_whole = rc == CURLE_OK && !sink.stopped;
  return ex;
}

// Whether the lead may travel to `url`: over HTTPS to any host, over plain
// HTTP only to this computer (a local test or relay server). Sets `local`.
Status check_lead_target(const std::string& url, bool& local) {
  const auto parts = parse_url(url, 0);
  if (!parts) return AppError::internal("registration: malformed address of the registration service");
  std::string host = parts->host;
  // Host names ignore letter case, so "LOCALHOST" has to match as well.
  for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // libcurl returns an IPv6 host with its brackets. `local` is set before the scheme is judged, so
  // HTTPS to this computer also bypasses the proxy.
  local = host == "127.0.0.1" || host == "[::1]" || host == "localhost";
  if (parts->scheme == "https") return {};
  if (parts->scheme == "http" && local) return {};
  return AppError::internal("registration: refused to send the lead over " + parts->scheme +
                            "; only HTTPS (or plain HTTP to this computer) is used");
}

// Guards g_public_probe_url, where empty text stands for kPublicProbeUrl.
std::mutex g_probe_mu;
std::string g_public_probe_url;

std::string public_probe_url() {
  std::lock_guard l(g_probe_mu);
  return g_public_probe_url.empty() ? std::string(kPublicProbeUrl) : g_public_probe_url;
}

}  // namespace

const char* build_os() { return QX_BUILD_OS; }

const char* build_arch() { return QX_BUILD_ARCH; }

HttpAgent make_http_agent(long time_limit_seconds) {
  HttpAgent agent;
  agent.time_limit_seconds = time_limit_seconds;
  agent.user_agent = kUserAgent;
  // The order is the precedence. A value that is not a usable proxy address is passed over and the
  // next name is tried; the one found serves http and https targets alike.
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    if (auto v = env(name); v && parses_as_proxy(*v)) {
      agent.proxy = *v;
      break;
    }
  }
  // An empty NO_PROXY still counts as set, so no_proxy is then not looked at.
  if (auto v = env("NO_PROXY")) {
    agent.no_proxy = *v;
  } else if (auto w = env("no_proxy")) {
    agent.no_proxy = *w;
  }
  return agent;
}

// Takes the request by value and hands it back, so callers move it through. On an error the moved
// request is gone.
Result<HttpRequest> set_json_header(HttpRequest req, std::string_view name) {
  if (name.empty()) return AppError::internal("invalid HTTP header name");
  for (char ch : name)
    if (!is_header_token_char(ch)) return AppError::internal("invalid HTTP header name");
  req.headers.push_back(std::string(name) + ": application/json");
  return req;
}

std::string resolve_api_base_url() {
  if (auto v = env("ZUQ_API_URL"); v && valid_utf8(*v)) {
    std::string_view base = text::trim(*v);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (!base.empty()) return std::string(base);
  }
  return kBuiltInApiBase;
}

Status clear_pending_registration(db::Connection& conn) {
  return db::settings::delete_app_meta(conn, "registration_pending");
}

// The sender's one write (see WriteTxKey).
struct LeadQueueTx {
  static WriteTxKey key() { return {}; }
};

Result<bool> send_pending_registration(Database& db, std::string_view base, std::string_view sent_at) {
  std::optional<std::string> lead;
  {
    // The block ends the lock before the request, which may take up to kLeadTimeLimitSeconds.
    auto guard = db.lock();
    lead = QX_TRY(db::settings::get_app_meta(*guard, "registration_pending"));
  }
  if (!lead) return false;

  const std::string url = std::string(base) + "/api/leads";
  bool local = false;
  QX_CHECK(check_lead_target(url, local));
  const HttpAgent agent = make_http_agent(kLeadTimeLimitSeconds);
  HttpRequest req{"POST", url, {}, *lead};
  req = QX_TRY(set_json_header(std::move(req), "Content-Type"));
  req = QX_TRY(set_json_header(std::move(req), "Accept"));
  // Plain HTTP is allowed only to this computer, so it never goes through a
  // proxy that could carry the text elsewhere.
  const SendOptions opt{local ? "http,https" : "https", true, local, BodyUse::RefusalOnly};
  const Exchange ex = perform(agent, req, opt);
  if (ex.status == 0) return AppError::internal("registration: " + ex.error);
  if (ex.status < 200 || ex.status > 299) {
    // The refusal's text is quoted only when it arrived whole and is valid UTF-8; otherwise the
    // message ends after the status.
    const std::string body = ex.body_whole && valid_utf8(ex.body) ? first_chars(ex.body, kRefusalTextChars) : "";
    return AppError::internal("registration: HTTP " + std::to_string(ex.status) + ": " + body);
  }

  {
    auto guard = db.lock();
    auto tx = QX_TRY(WriteTx::begin(*guard, LeadQueueTx::key()));
    // Only the lead that went out is removed; one stored meanwhile waits for
    // its own delivery.
    const auto now_queued = QX_TRY(db::settings::get_app_meta(*guard, "registration_pending"));
    // Both sides are optional: if the row has gone meanwhile they differ and nothing is deleted.
    // The sent time is recorded in either case, since this lead was accepted.
    if (now_queued == lead) QX_CHECK(clear_pending_registration(*guard));
    QX_CHECK(db::settings::set_app_meta(*guard, "registration_sent_at", sent_at));
    QX_CHECK(tx.commit());
  }
  log::info(kRegistrationLog, "registration sent");
  return true;
}

// Any status counts, even 404 or a redirect, because it proves that a server was reached.
bool probe_url(const std::string& url) {
  const HttpAgent agent = make_http_agent(kProbeTimeLimitSeconds);
  const Exchange ex = perform(agent, HttpRequest{"GET", url, {}, {}}, SendOptions{});
  if (ex.status != 0) return true;
  log::info(kRegistrationLog, "internet check: " + url + " unreachable: " + ex.error);
  return false;
}

// The probes run one after the other, so an offline computer can wait for both time limits, 12
// seconds in all.
bool probe_online() {
  if (probe_url(resolve_api_base_url() + "/api/ping")) return true;
  return probe_url(public_probe_url());
}

void set_public_probe_url_for_tests(std::string url) {
  std::lock_guard l(g_probe_mu);
  g_public_probe_url = std::move(url);
}

using wire::json;

namespace {

// Trimmed and cut to its first `n` characters (never inside a character).
std::string trim_cut(std::string_view s, std::size_t n) {
  // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The loop
  // stops at the start of character n + 1, which keeps the last one whole: "añb" cut to 2 gives
  // the three bytes of "añ".
  s = text::trim(s);
  std::size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  return std::string(s.substr(0, i));
}

// The operating system as the lead reports it.
struct OsInfo {
  std::string name = "Linux";
  std::string version = "unknown";
  std::optional<std::string> edition;
};

OsInfo os_info() {
  OsInfo info;
  struct utsname u {};
  if (uname(&u) == 0) {
    info.name = u.sysname;
    info.version = u.release;
  }
  return info;
}

}  // namespace

// Only reads from the database; storing the document is left to the caller. p.profile must be set,
// as it is used without a check.
Result<json> build_setup_lead(db::Connection& conn, const setup::SetupPlan& p, const industries::DefaultsAdded& added,
                              const std::string& app_version, const std::string& at) {
  const OsInfo os = os_info();
  json doc = json::object();
  doc["schema"] = 1;
  auto device_id = QX_TRY(db::settings::get_app_meta(conn, "device_id"));
  // A missing row is written as null, so the key is present either way; a failing read ends the
  // whole build.
  doc["installId"] = device_id ? json(*device_id) : json(nullptr);
  auto shop_id = QX_TRY(db::settings::get_app_meta(conn, "shop_id"));
  doc["shopId"] = shop_id ? json(*shop_id) : json(nullptr);
  doc["registeredAt"] = at;
  doc["shop"] = db::settings::serialize_shop_profile(p.shop);
  doc["regional"] = db::settings::serialize_regional_settings(p.region);
  doc["business"] = {
      {"defaultsAdded", wire::to_json(added)},  {"industry", p.profile->id},
      {"industryGroup", p.profile->group},         {"modules", industry_apply::module_names_json(p.modules)},
      {"paymentMethods", p.payment_methods}, {"startingData", p.starting_data}};
  // The tax rate is held in hundredths of a percent: 1700 is sent as 17.0.
  doc["invoice"] = {{"creditAllowed", p.credit_allowed},
                    {"pageSize", std::string(db::settings::page_size_text(p.page_size))},
                    {"prefix", p.invoice_prefix},
                    {"sellZeroStock", p.sell_zero_stock},
                    {"serviceCharges", p.service_charges},
                    {"taxEnabled", p.gst_enabled},
                    {"taxMode", std::string(db::settings::gst_mode_text(p.gst_mode))},
                    {"taxRatePercent", static_cast<double>(p.gst_rate_bp) / 100.0}};
  json owner = json::object();
  owner["name"] = p.admin_name;
  owner["signInWith"] = auth_kind_text(p.admin_auth_kind);
  owner["username"] = p.admin_username;
  doc["owner"] = owner;
  // These texts come from the setup plan as given, so their length is capped at 60 characters
  // each.
  doc["lead"] = {{"heardFrom", trim_cut(p.lead.heard_from, 60)},
                 {"teamSize", trim_cut(p.lead.team_size, 60)}};
  doc["device"] = {{"appVersion", app_version},
                   {"arch", registration::build_arch()},
                   {"language", trim_cut(p.lead.system_language, 60)},
                   {"os", registration::build_os()},
                   {"osEdition", os.edition ? json(*os.edition) : json(nullptr)},
                   {"osName", os.name},
                   {"osVersion", os.version},
                   {"screen", trim_cut(p.lead.screen, 60)}};
  return doc;
}



}  // namespace qalix::services::registration
