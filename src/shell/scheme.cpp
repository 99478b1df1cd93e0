// The two schemes of the window's page: "qalix://localhost/…" serves the
// embedded front end; "ipc://localhost/<call name>" carries the page's calls
// (POST, the argument object as the body) to the command router or to the
// window shell's own operations. The page's policy allows network requests
// only to "ipc:", so the channel lives on a scheme of its own.
#include <libsoup/soup.h>

#include <atomic>
#include <memory>

#include "commands/registry/router.h"
#include "core/log.h"
#include "core/shown_user.h"
#include "core/web_assets.h"
#include "shell/assets.h"
#include "shell/shell.h"

namespace qalix::shell {
namespace {

constexpr const char* kTarget = "zuq_lib::shell";

const char* reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

WebKitURISchemeResponse* make_response(std::string body, int status, const char* content_type) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const gint64 size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason_for(status));
  webkit_uri_scheme_response_set_content_type(response, content_type);
  return response;
}

SoupMessageHeaders* base_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page loads its script and style sheet in CORS mode and calls the
  // command channel across schemes: both must admit the page's origin.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAllowOrigin);
  return headers;
}

// ---- the embedded front end

void serve_asset(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = load_asset(path ? path : "/");
  if (!asset) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  WebKitURISchemeResponse* response = make_response(std::move(asset->body), 200, asset->content_type.c_str());
  SoupMessageHeaders* headers = base_headers();
  if (asset->is_page) soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy().c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) { serve_asset(request); }

// ---- the command channel

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return body;
  char buf[16384];
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  g_object_unref(in);
  return body;
}

// A call is taken only from the main window's web view showing our own
// page, and only when the browser vouches for the caller's origin. Frames
// cannot exist on that page (its policy sets frame-src 'none'), so a call
// with our origin comes from the main frame.
bool from_own_page(WebKitURISchemeRequest* request) {
  Shell& s = shell();
  const bool from_main_view = s.view && webkit_uri_scheme_request_get_web_view(request) == s.view;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  return shell_grants::call_from_own_page(from_main_view, s.view ? webkit_web_view_get_uri(s.view) : nullptr,
                                          headers ? soup_message_headers_get_one(headers, "Origin") : nullptr);
}

// Logged once per run: the page is up and the channel answers.
void note_first_answer(const std::string& name, int status) {
  static std::atomic<bool> seen{false};
  if (seen.exchange(true)) return;
  log::info(kTarget, "front end connected: first call answered (" + name + ", " + std::to_string(status) + ")");
}

void answer_outcome(Reply& reply, const std::string& name, commands::registry::Outcome outcome) {
  using Kind = commands::registry::Outcome::Kind;
  int status = outcome.kind == Kind::Ok ? 200 : 400;
  note_first_answer(name, status);
  if (outcome.kind == Kind::BadArgs)
    reply.text(status, std::move(outcome.body));
  else
    reply.json(status, std::move(outcome.body));
}

void call_command(const std::string& name, std::string body, ShownUser shown, std::shared_ptr<Reply> reply) {
  Shell& s = shell();
  // The responder runs on a worker thread; the answer is given on the main
  // thread, where WebKit wants it.
  struct Pending {
    std::shared_ptr<Reply> reply;
    std::string name;
    commands::registry::Outcome outcome;
  };
  auto respond = [reply, name](commands::registry::Outcome outcome) {
    auto* p = new Pending{reply, name, std::move(outcome)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          answer_outcome(*pending->reply, pending->name, std::move(pending->outcome));
          return G_SOURCE_REMOVE;
        },
        p, [](gpointer data) { delete static_cast<Pending*>(data); });
  };
  if (!commands::registry::route_command(*s.state, name, std::move(body), std::move(respond), shown)) {
    note_first_answer(name, 404);
    reply->text(404, commands::registry::not_found_text(name));
  }
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  auto reply = std::make_shared<Reply>(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) == "OPTIONS") {
    reply->text(204, "");  // a preflight: the headers say what is allowed
    return;
  }
  if (!from_own_page(request)) {
    log::warn(kTarget, "refused a call from outside the main window's page");
    reply->text(403, "calls are accepted only from the main window's own page");
    return;
  }
  if (!method || std::string_view(method) != "POST") {
    reply->text(405, "calls are POST requests");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path ? raw_path : "";
  if (path.starts_with("/")) path.remove_prefix(1);
  auto name = web_assets::percent_decode(path);
  if (!name || name->empty()) {
    reply->text(404, commands::registry::not_found_text(path));
    return;
  }
  std::string body = read_body(request);

  if (!shell_grants::is_shell_call(*name)) {
    // The user the page shows, when it names one (core/shown_user.h).
    ShownUser shown;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const std::string shown_name(kShownUserHeader);
    if (const char* claim = headers ? soup_message_headers_get_one(headers, shown_name.c_str()) : nullptr) {
      auto parsed = ShownUser::parse(claim);
      if (!parsed) {
        reply->text(400, "malformed " + shown_name);
        return;
      }
      shown = *parsed;
    }
    call_command(*name, std::move(body), shown, std::move(reply));
    return;
  }
  auto op = shell_grants::granted_op(*name);
  if (!op) {
    log::warn(kTarget, "refused the window-shell call " + *name);
    reply->text(403, *name + " not allowed");
    return;
  }
  auto args = wire::json::parse(body.empty() ? std::string("{}") : body, nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    reply->text(400, "invalid args for " + *name + ": expected a JSON object");
    return;
  }
  run_shell_op(*op, args, std::move(reply));
}

}  // namespace

Reply::Reply(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

Reply::~Reply() {
  if (!request_) return;
  if (g_main_context_is_owner(g_main_context_default())) {
    text(500, "internal: no answer");
    return;
  }
  // Dropped unanswered on another thread: answer on the main thread.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        Reply late(static_cast<WebKitURISchemeRequest*>(data));
        late.text(500, "internal: no answer");
        return G_SOURCE_REMOVE;
      },
      request_, g_object_unref);
}

void Reply::json(int status, std::string body) { finish(status, "application/json", std::move(body)); }
void Reply::text(int status, std::string body) { finish(status, "text/plain; charset=utf-8", std::move(body)); }

void Reply::finish(int status, const char* content_type, std::string body) {
  if (!request_) return;
  WebKitURISchemeRequest* request = request_;
  request_ = nullptr;
  WebKitURISchemeResponse* response = make_response(std::move(body), status, content_type);
  SoupMessageHeaders* headers = base_headers();
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  // The page names the user it shows in a header of its own, so its calls
  // are preflighted; the answer to a preflight may be reused for a while.
  soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                              ("Content-Type, " + std::string(kShownUserHeader)).c_str());
  soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(request);
}

void register_schemes(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "qalix", on_page_request, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"qalix", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace qalix::shell
