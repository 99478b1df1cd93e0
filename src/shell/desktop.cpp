// The desktop program: one GTK application with one main window showing the
// embedded front end in a WebKit view.
//
// Order of a run: a second launch hands itself to the running instance
// (which brings its window forward) and ends with status 0; otherwise the
// set-up step fills the process-wide cells and runs start-up (a failure
// shows the blocking message and ends the process with status 1); then the
// main window opens and the event loop runs until the user quits; on the
// final exit the command tasks are let finish and the exit handler runs.
#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/run_common.h"
#include "commands/registry/router.h"
#include "core/log.h"
#include "core/print_paper.h"
#include "shell/assets.h"
#include "shell/shell.h"

namespace qalix::shell {
namespace {

constexpr const char* kTarget = "zuq_lib::shell";
constexpr int kRestoredWidth = 1366, kRestoredHeight = 768;
constexpr int kMinWidth = 1280, kMinHeight = 720;
constexpr const char* kPageUri = "qalix://localhost/";

// ---- the window's web view

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    log::warn(kTarget, "refused to open a new window");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    if (uri && shell_grants::is_own_page(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      log::warn(kTarget, std::string("refused to navigate away to ") + (uri ? uri : "(none)"));
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  return FALSE;  // responses: the default handling
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no context menu
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  log::error(kTarget, std::string("page failed to load: ") + (uri ? uri : "") + ": " + (error ? error->message : ""));
  return FALSE;
}

// ---- automation (only when the program was started with --automation)
//
// A WebDriver server (WebKitWebDriver) starts the program with --automation
// and then drives the main window's own web view: it finds elements, types,
// clicks and takes screenshots through the automation session. Without that
// argument the context refuses every automation request.

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) {
  // The session drives the one main window; it never gets a second view.
  return shell().view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Qalix");
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(app_version(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), nullptr);
  log::info(kTarget, "automation session started");
}

// The view closes when the page lets it (below), or when the driver closes
// its browsing context at the end of its session: that closes the window,
// and with it the program.
void on_view_close(WebKitWebView*, gpointer) {
  if (shell().window) gtk_widget_destroy(GTK_WIDGET(shell().window));
}

// A close of the window asks the page first: a page holding what would be
// lost for good (the recovery code before it is written down, a form with
// unsaved changes) puts the engine's leave question to the person; any other page lets the view close
// at once. A page that no longer answers does not hold the window.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer) {
  WebKitWebView* view = shell().view;
  if (!view || !webkit_web_view_get_is_web_process_responsive(view)) return FALSE;
  webkit_web_view_try_close(view);
  return TRUE;
}

GdkPixbuf* window_icon() {
  const EmbeddedFile* icon = find_embedded(icon_files::files(), "icon-32.rgba");
  if (!icon || icon->size != 32 * 32 * 4) return nullptr;
  return gdk_pixbuf_new_from_data(icon->data, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
}

// Builds the main window and loads the page. False (with `err`) when the
// window or its web view cannot be made.
bool build_main_window(Shell& s, std::string& err) {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (!context) {
    err = "cannot create the web context";
    return false;
  }
  register_schemes(context);
  if (s.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  // The page reaches the back end by posting to the "ipc" scheme itself
  // (see scheme.cpp); it needs nothing put on it.
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                   "is-controlled-by-automation", s.automation ? TRUE : FALSE,
                                                   nullptr));
  g_object_unref(context);  // the view keeps it
  if (!view_widget) {
    err = "cannot create the web view";
    return false;
  }
  s.view = WEBKIT_WEB_VIEW(view_widget);
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("QALIX_CONSOLE") != nullptr);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(s.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(s.view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(s.view, "close", G_CALLBACK(on_view_close), nullptr);

  GtkWidget* window = gtk_application_window_new(s.app);
  s.window = GTK_WINDOW(window);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(s.window, "Qalix");
  gtk_window_set_default_size(s.window, kRestoredWidth, kRestoredHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(s.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (GdkPixbuf* icon = window_icon()) {
    gtk_window_set_icon(s.window, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     shell().window = nullptr;
                     shell().view = nullptr;
                   }),
                   nullptr);
  gtk_window_maximize(s.window);
  webkit_web_view_load_uri(s.view, kPageUri);
  gtk_widget_show_all(window);
  gtk_window_present(s.window);
  return true;
}

// ---- printing the window (the print-window command calls it)
//
// The page lays its document out in the print container, whose
// data-paper-mm names the paper ("80x137") and data-margin-mm its margins
// ("2x3"); the shell reads them, sets that paper (a standard sheet or a
// custom size) with those margins and prints. The print engine takes the
// margins from the page setup, not from the page's own rule, and lays the
// content out in the room inside them: with the page's margins there the
// content prints at its true size, and a roll as long as the content plus
// its margins holds all of it. A driven window (--automation) whose
// environment names QALIX_PRINT_TO_FILE prints there as PDF instead of
// opening the system print dialog, so tests can look at the paper.

constexpr const char* kReadPaper =
    "(() => { const r = document.querySelector('.print-root');"
    " return r && r.dataset.paperMm ? r.dataset.paperMm + ' ' + (r.dataset.marginMm || '') : ''; })()";

// One print request: answered once, with the status of starting the print.
struct PrintJob {
  std::promise<Status> asked;
  bool answered = false;
  ~PrintJob() {
    if (!answered) asked.set_value(AppError::internal("print: no answer"));
  }
  void answer(Status status) {
    if (answered) return;
    answered = true;
    asked.set_value(std::move(status));
  }
};

GtkPageSetup* page_setup_for(const print_paper::Paper& paper) {
  GtkPaperSize* size =
      paper.standard.empty()
          ? gtk_paper_size_new_custom(("qalix_" + std::to_string(paper.width_mm) + "x" + std::to_string(paper.height_mm)).c_str(),
                                      (std::to_string(paper.width_mm) + " x " + std::to_string(paper.height_mm) + " mm").c_str(),
                                      paper.width_mm, paper.height_mm, GTK_UNIT_MM)
          : gtk_paper_size_new(paper.standard.c_str());
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, size);
  gtk_page_setup_set_orientation(setup, paper.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, paper.margin_block_mm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, paper.margin_block_mm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, paper.margin_inline_mm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, paper.margin_inline_mm, GTK_UNIT_MM);
  gtk_paper_size_free(size);
  return setup;
}

// The file a driven window prints to; empty when it shows the print dialog.
std::string print_file() {
  if (!shell().automation) return {};
  const char* path = g_getenv("QALIX_PRINT_TO_FILE");
  return path && *path && g_path_is_absolute(path) ? path : std::string();
}

// Prints the window on `paper_text`'s paper and answers `job` once the
// print has been handed on (the dialog road: before the dialog, which
// blocks; the file road: when the file is complete).
void print_on_paper(const std::string& paper_text, std::shared_ptr<PrintJob> job) {
  Shell& s = shell();
  if (!s.window || !s.view) {
    job->answer(AppError::internal("main window not found"));
    return;
  }
  WebKitPrintOperation* op = webkit_print_operation_new(s.view);
  if (auto paper = print_paper::paper_from_page(paper_text)) {
    GtkPageSetup* setup = page_setup_for(*paper);
    webkit_print_operation_set_page_setup(op, setup);
    g_object_unref(setup);
    log::info(kTarget, "printing on " + std::to_string(paper->width_mm) + " x " + std::to_string(paper->height_mm) + " mm");
  } else if (!paper_text.empty()) {
    log::warn(kTarget, "print: the page names no usable paper: " + paper_text);
  }

  const std::string file = print_file();
  if (file.empty()) {
    job->answer(Status{});
    webkit_print_operation_run_dialog(op, s.window);
    g_object_unref(op);
    return;
  }
  // The file appears complete: written beside it, renamed when done.
  struct FilePrint {
    std::shared_ptr<PrintJob> job;
    std::string part, path;
    bool failed = false;
  };
  auto* fp = new FilePrint{job, file + ".part", file};
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(fp->part.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                     auto* fp = static_cast<FilePrint*>(data);
                     fp->failed = true;
                     log::error(kTarget, std::string("print to file failed: ") + (error ? error->message : ""));
                   }),
                   fp);
  g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                     auto* fp = static_cast<FilePrint*>(data);
                     if (fp->failed || std::rename(fp->part.c_str(), fp->path.c_str()) != 0) {
                       fp->job->answer(AppError::internal("print to file failed"));
                     } else {
                       log::info(kTarget, "printed to " + fp->path);
                       fp->job->answer(Status{});
                     }
                     delete fp;
                     g_object_unref(op);
                   }),
                   fp);
  webkit_print_operation_print(op);
}

// Reads the page's paper, then prints on it. Main thread.
void start_print(std::shared_ptr<PrintJob> job) {
  Shell& s = shell();
  if (!s.window || !s.view) {
    job->answer(AppError::internal("main window not found"));
    return;
  }
  auto* held = new std::shared_ptr<PrintJob>(std::move(job));
  webkit_web_view_evaluate_javascript(
      s.view, kReadPaper, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::shared_ptr<PrintJob> job = std::move(*static_cast<std::shared_ptr<PrintJob>*>(data));
        delete static_cast<std::shared_ptr<PrintJob>*>(data);
        std::string paper;
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
          if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            paper = text;
            g_free(text);
          }
          g_object_unref(value);
        } else {
          log::warn(kTarget, std::string("print: cannot read the page's paper: ") + (error ? error->message : ""));
          g_clear_error(&error);
        }
        print_on_paper(paper, std::move(job));
      },
      held);
}

Status print_main_window() {
  auto job = std::make_shared<PrintJob>();
  std::future<Status> asked = job->asked.get_future();
  if (g_main_context_is_owner(g_main_context_default())) {
    // Asked on the main thread itself: the print goes on after this returns.
    start_print(job);
    return {};
  }
  auto* held = new std::shared_ptr<PrintJob>(job);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        start_print(*static_cast<std::shared_ptr<PrintJob>*>(data));
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<PrintJob>*>(data); });
  // The event loop may already have ended (the program is closing).
  if (asked.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return AppError::internal("main window not found");
  return asked.get();
}

// ---- the application's events

// The blocking failure message of the set-up step.
void show_failure(const std::string& text) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Qalix");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// The set-up step: runs once in the first instance, as its event loop
// starts and before any page is shown.
void on_startup(GApplication*, gpointer) {
  shell().state = app::open_or_exit(show_failure);  // exits the process on failure
  shell().state->shell.set_print_main_window(&print_main_window);
  shell().threads = app::start_background_threads(*shell().state);
}

// The first activation opens the window; a later one is a second launch:
// un-minimise, then focus.
void on_activate(GApplication*, gpointer) {
  Shell& s = shell();
  // A launch that arrives while the set-up step still waits on its failure
  // message finds no state: no window is opened on that road.
  if (!s.state) return;
  if (s.window) {
    gtk_window_deiconify(s.window);
    gtk_window_present(s.window);
    return;
  }
  std::string err;
  if (!build_main_window(s, err)) {
    std::fprintf(stderr, "error while building Qalix: %s\n", err.c_str());
    log::error("zuq_lib", "error while building Qalix: " + err);
    s.build_failed = true;
    g_application_quit(G_APPLICATION(s.app));
  }
}

// SIGTERM / SIGINT close the program as the window's close would; during a
// failed set-up (its message on screen) they end it with that failure.
gboolean on_stop_signal(gpointer) {
  if (!shell().state) std::exit(1);
  g_application_quit(G_APPLICATION(shell().app));
  return G_SOURCE_CONTINUE;
}

bool session_bus_available() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_error_free(err);
    return false;
  }
  g_object_unref(bus);
  return true;
}

// Lets a restarted program own the single-instance name at once, instead of
// handing itself to this closing instance. GApplication normally gives the
// name up itself when its run ends; this covers it still being held.
void release_instance_name(GApplication* app) {
  if (!g_application_get_is_registered(app) || g_application_get_is_remote(app)) return;
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (!bus) return;
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "ReleaseName",
                                            g_variant_new("(s)", app::kAppIdentifier), G_VARIANT_TYPE("(u)"),
                                            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (r) g_variant_unref(r);
}

}  // namespace

Shell& shell() {
  static Shell* s = new Shell();  // lives until the process ends
  return *s;
}

}  // namespace qalix::shell

namespace qalix::app {

int run_desktop(int argc, char** argv) {
  using shell::shell;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("error while building Qalix: cannot open the display\n", stderr);
    return 1;
  }
  shell::Shell& s = shell();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) s.automation = true;
  GApplicationFlags flags = G_APPLICATION_DEFAULT_FLAGS;
  if (s.automation) {
    // A driven window is an instance of its own: it neither hands itself to
    // a running window nor takes the launches meant for one.
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    log::info("zuq_lib", "started for automation: a WebDriver session may drive the window");
  } else if (!shell::session_bus_available()) {
    // Single-instance hand-over runs over the session bus.
    std::fputs("Qalix: no session bus; a second launch cannot reach this window\n", stderr);
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  }
  s.app = gtk_application_new(kAppIdentifier, flags);
  if (!s.app) {
    std::fputs("error while building Qalix: cannot create the application\n", stderr);
    return 1;
  }
  g_signal_connect(s.app, "startup", G_CALLBACK(shell::on_startup), nullptr);
  g_signal_connect(s.app, "activate", G_CALLBACK(shell::on_activate), nullptr);
  g_unix_signal_add(SIGTERM, shell::on_stop_signal, nullptr);
  g_unix_signal_add(SIGINT, shell::on_stop_signal, nullptr);

  // Our own options are not GApplication's: it sees only the program name.
  char* app_argv[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(s.app), 1, app_argv);

  // The final exit event (only the first instance gets here with a state).
  if (s.state) {
    commands::registry::stop_command_pool();
    // The exit handler runs here, on the main thread, with the state still
    // alive: the background threads are stopped first, then the automatic
    // backup with the reason "app close".
    s.threads.reset();
    app::run_exit_handler(*s.state);
    log::info("zuq_lib", "Qalix closed");
  }
  if (s.build_failed) return 1;
  if (s.restart_requested) {
    shell::release_instance_name(G_APPLICATION(s.app));
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "error while running Qalix: restart failed: %s\n", g_strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace qalix::app
