// The desktop window shell's own pieces, shared between its files. All of
// it lives on the GTK main thread unless a comment says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/shell_grants.h"
#include "app/background.h"
#include "core/state.h"
#include "core/wire.h"

namespace qalix::shell {

// The window's one application: its handle, the main window and the state
// handed to every command. Owned by run_desktop for the whole run.
struct Shell {
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;  // the window labelled "main"; null until built
  WebKitWebView* view = nullptr;
  std::unique_ptr<AppState> state;
  // Declared after `state`, so they stop before the state goes.
  std::unique_ptr<app::BackgroundThreads> threads;
  bool restart_requested = false;
  bool build_failed = false;  // the window could not be made: exit non-zero
  // Started with --automation: a WebDriver session may drive the window.
  bool automation = false;
};

// The running shell (main thread only).
Shell& shell();

// One answer to one request of the page, given exactly once. Holds the
// request alive until it is answered; answering again is a no-op, and a
// reply dropped unanswered answers "internal: no answer" so the page's
// promise always settles. Must be answered and destroyed on the main thread.
class Reply {
 public:
  explicit Reply(WebKitURISchemeRequest* request);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void json(int status, std::string body);  // application/json
  void text(int status, std::string body);  // text/plain
  bool answered() const { return request_ == nullptr; }

 private:
  void finish(int status, const char* content_type, std::string body);
  WebKitURISchemeRequest* request_;
};

// The origin and header every answer carries.
inline constexpr const char* kAllowOrigin = "qalix://localhost";

// Registers the page's scheme "qalix" (the embedded assets) and the command
// channel "ipc" on `context`, both secure and CORS-enabled.
void register_schemes(WebKitWebContext* context);

// Runs one granted window-shell operation for the main window's page.
// Answers through `reply` (now or when a dialog closes).
void run_shell_op(shell_grants::ShellOp op, const wire::json& args, std::shared_ptr<Reply> reply);

}  // namespace qalix::shell
