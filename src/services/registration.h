// Delivery of the queued setup lead to the vendor's registration service, and
// the connectivity probe of the setup wizard. Both speak HTTP through one set
// of client settings (make_http_agent); neither ever holds the database lock
// while a request runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/connection.h"
#include "services/setup.h"

namespace qalix::services::registration {

// The built-in base address of the registration service (HTTPS, no trailing "/").
inline constexpr const char* kBuiltInApiBase = "https://api.qalix.app";
// The plain-HTTP endpoint the probe falls back to.
inline constexpr const char* kPublicProbeUrl = "http://connectivitycheck.gstatic.com/generate_204";
// Time limits of a whole call, in seconds.
inline constexpr long kLeadTimeLimitSeconds = 20;
inline constexpr long kProbeTimeLimitSeconds = 6;
// Limit for reaching a server (name resolution and connecting), so an
// offline computer gets its answer quickly.
inline constexpr long kConnectLimitSeconds = 4;
// The most of a refusal's body that is read.
inline constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;

// The client settings of every request of the lead sender and the probe.
struct HttpAgent {
  long time_limit_seconds = 0;
  long connect_limit_seconds = kConnectLimitSeconds;
  // "ZUQ/<the program's version> (<os>; <arch>)".
  std::string user_agent;
  // The proxy from the environment, if any; none means a direct connection.
  std::optional<std::string> proxy;
  // The hosts that bypass the proxy (comma separated), if given.
  std::optional<std::string> no_proxy;
};

// One request under construction.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

// The agent with `time_limit_seconds` for the whole call, the user agent and
// the proxy taken from the environment: the first of ALL_PROXY, all_proxy,
// HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy that is set and parses as a
// proxy address; NO_PROXY (or, when unset, no_proxy) lists hosts that go
// direct. Never fails.
// The operating-system family and processor architecture the program is
// built for, as the platform names them (the setup lead, the support folder
// and the user agent all use these).
const char* build_os();
const char* build_arch();

HttpAgent make_http_agent(long time_limit_seconds);

// The request with header `name` set to "application/json"; an internal error
// when `name` is not a valid header name.
Result<HttpRequest> set_json_header(HttpRequest req, std::string_view name);

// ZUQ_API_URL trimmed and stripped of every trailing "/", or the built-in base
// when that leaves nothing (or the variable is unset or not UTF-8). Never fails.
std::string resolve_api_base_url();

// Deletes the queued lead. The caller holds the database lock.
Status clear_pending_registration(db::Connection& conn);

// Sends the queued lead (the `registration_pending` text, byte for byte) as a
// POST to `base` + "/api/leads". Takes the database lock itself, only to read
// the lead and, after a 2xx answer, to delete it (when it is still the text
// that was sent) and record `sent_at` under `registration_sent_at` in one
// transaction; never while the request runs.
// false: nothing queued, nothing sent. true: accepted and marked delivered.
// Errors: the database error of a failing statement; internal
// "registration: …" for a refused target (plain HTTP to anything but this
// machine, or not HTTP at all), a failed request or a status outside 2xx. On
// any error the lead stays queued.
Result<bool> send_pending_registration(Database& db, std::string_view base, std::string_view sent_at);

// One GET of `url`: true when any HTTP answer arrived within the probe's time
// limit; otherwise logs "internet check: {url} unreachable: {why}" (info) and
// answers false.
bool probe_url(const std::string& url);

// The base + "/api/ping" probe, then (only when that got no answer) the
// public endpoint.
bool probe_online();

// Tests: replaces the public endpoint of probe_online (empty text restores it).
void set_public_probe_url_for_tests(std::string url);

// The lead document for the vendor's sales team, made when setup completes
// and queued for the sender. Never carries the secret.
Result<wire::json> build_setup_lead(db::Connection& conn, const setup::SetupPlan& plan,
                                    const industries::DefaultsAdded& added, const std::string& app_version,
                                    const std::string& at);

}  // namespace qalix::services::registration
