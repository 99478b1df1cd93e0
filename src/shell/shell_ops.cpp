// The window-shell operations the page may call: the open and save
// choosers, restarting the program and opening the maker's web site.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "shell/shell.h"

namespace qalix::shell {
namespace {

constexpr const char* kTarget = "zuq_lib::shell";
using wire::json;
using shell_grants::ShellOp;

std::string quoted(const std::string& s) { return json(s).dump(); }

// {filters: [{name, extensions: [..]}]} -> chooser filters ("*.csv").
// A malformed entry is skipped rather than failing the whole chooser.
void add_filters(GtkFileChooser* chooser, const json& options) {
  auto it = options.find("filters");
  if (it == options.end() || !it->is_array()) return;
  for (const auto& f : *it) {
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = f.contains("name") && f["name"].is_string() ? f["name"].get<std::string>() : "";
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& ext : f["extensions"])
      if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
}

bool flag(const json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// The chooser's own size (about 60 by 45 letters, or the size it last had)
// can be larger than a small screen: at 1366x768 its buttons fell below the
// bottom edge. When the chooser is about to appear, it is brought within
// 90% of the work area of the monitor the main window is on (the screen
// less its panels) and centred there, so its buttons stay on screen.
constexpr int kChooserShareOfScreen = 90;  // percent of the work area, each way

gboolean fit_chooser_on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_FILE_CHOOSER_DIALOG(object)) return TRUE;  // stay for the chooser itself
  GtkWindow* dialog = GTK_WINDOW(object);
  GtkWindow* parent = gtk_window_get_transient_for(dialog);
  GdkWindow* on = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
  GdkMonitor* monitor = on ? gdk_display_get_monitor_at_window(display, on) : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return TRUE;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(dialog, &width, &height);
  const int w = std::max(1, std::min(width, area.width * kChooserShareOfScreen / 100));
  const int h = std::max(1, std::min(height, area.height * kChooserShareOfScreen / 100));
  gtk_window_resize(dialog, w, h);
  gtk_window_move(dialog, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
  return TRUE;
}

// Shows the chooser, fitted to the screen as it is first mapped (the
// system's portal chooser, when one is used, sizes itself).
void show_fitted(GtkNativeDialog* dialog) {
  const guint map_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(map_signal, 0, fit_chooser_on_map, nullptr, nullptr);
  gtk_native_dialog_show(dialog);
  g_signal_remove_emission_hook(map_signal, hook);
}

struct Chooser {
  std::shared_ptr<Reply> reply;
  bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Chooser> c(static_cast<Chooser*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    c->reply->json(200, "null");  // cancelled: the page does nothing
  } else if (c->multiple) {
    json paths = json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) paths.push_back(static_cast<const char*>(f->data));
    g_slist_free_full(files, g_free);
    c->reply->json(200, paths.dump());
  } else {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    c->reply->json(200, path ? quoted(path) : "null");
    g_free(path);
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
}

void open_chooser(GtkFileChooserAction action, const json& args, std::shared_ptr<Reply> reply) {
  const json options = args.contains("options") && args["options"].is_object() ? args["options"] : json::object();
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  if (!saving && flag(options, "directory")) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(saving ? "Save" : "Open", shell().window, action, saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const bool multiple = !saving && flag(options, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (auto it = options.find("defaultPath"); it != options.end() && it->is_string()) {
      const std::string def = it->get<std::string>();
      if (g_path_is_absolute(def.c_str())) {
        gchar* dir = g_path_get_dirname(def.c_str());
        gchar* base = g_path_get_basename(def.c_str());
        gtk_file_chooser_set_current_folder(chooser, dir);
        gtk_file_chooser_set_current_name(chooser, base);
        g_free(dir);
        g_free(base);
      } else {
        gchar* base = g_path_get_basename(def.c_str());
        gtk_file_chooser_set_current_name(chooser, base);
        g_free(base);
      }
    }
  }
  if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) add_filters(chooser, options);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new Chooser{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  show_fitted(GTK_NATIVE_DIALOG(dialog));
}

void open_url(const json& args, Reply& reply) {
  auto it = args.find("url");
  if (it == args.end() || !it->is_string()) {
    reply.text(400, "invalid args `url` for plugin:opener|open_url: expected a string");
    return;
  }
  const std::string url = it->get<std::string>();
  // Opening with a named program would let the page start any program.
  if (auto w = args.find("with"); w != args.end() && !w->is_null()) {
    reply.text(403, "opening with a chosen program is not allowed");
    return;
  }
  if (!shell_grants::url_in_scope(url)) {
    log::warn(kTarget, "refused to open a URL outside the allowed scope");
    reply.text(403, "url not allowed by the scope: " + url);
    return;
  }
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    std::string msg = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    reply.text(400, "could not open " + url + ": " + msg);
    return;
  }
  reply.json(200, "null");
}

}  // namespace

void run_shell_op(ShellOp op, const json& args, std::shared_ptr<Reply> reply) {
  switch (op) {
    case ShellOp::DialogOpen:
      open_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, args, std::move(reply));
      return;
    case ShellOp::DialogSave:
      open_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, args, std::move(reply));
      return;
    case ShellOp::Restart:
      // Answer first; the program then leaves its event loop (the exit
      // handler runs) and starts itself anew (run_desktop).
      log::info(kTarget, "restart requested by the page");
      reply->json(200, "null");
      shell().restart_requested = true;
      g_application_quit(G_APPLICATION(shell().app));
      return;
    case ShellOp::OpenUrl:
      open_url(args, *reply);
      return;
  }
}

}  // namespace qalix::shell
