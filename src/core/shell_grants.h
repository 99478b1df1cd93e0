// What the window's page may ask of the window shell itself, beside the
// program's own commands: four operations under "plugin:" call names, from
// the main window's own page only, and a URL opener limited to the maker's
// web site. Everything else named "plugin:…" is refused.
#pragma once

#include <optional>
#include <string_view>

namespace qalix::shell_grants {

// The maker's web site: the URL opener's scope is this root and "/*" below it.
inline constexpr std::string_view kVendorSite = "https://qalix.pk";
inline constexpr std::string_view kVendorSiteBelow = "https://qalix.pk/*";

enum class ShellOp {
  DialogOpen,  // "plugin:dialog|open"
  DialogSave,  // "plugin:dialog|save"
  Restart,     // "plugin:process|restart"
  OpenUrl,     // "plugin:opener|open_url"
};

// True for call names handled by the window shell ("plugin:" prefix).
bool is_shell_call(std::string_view call_name);

// The granted operation a call name names; none for every other name
// (closing or retitling the window, printing the web view, quitting,
// opening paths, writing to the log, unknown plug-ins).
std::optional<ShellOp> granted_op(std::string_view call_name);

// Glob match where "*" stands for any run of characters (also none).
bool glob_match(std::string_view pattern, std::string_view text);

// The origin of the window's page.
inline constexpr std::string_view kPageOrigin = "qalix://localhost";

// True for the page's own addresses ("qalix://localhost" and below it).
bool is_own_page(std::string_view uri);

// True when a call on the command channel may be taken: it comes from the
// main window's web view (`from_main_view`), that view shows our own page
// (`page_uri`), and the browser names our origin as the caller's (`origin`,
// null when the request carries none).
bool call_from_own_page(bool from_main_view, const char* page_uri, const char* origin);

// True when the URL opener may open `url`: the vendor root itself or an
// address below it, with no white space or control characters.
bool url_in_scope(std::string_view url);

}  // namespace qalix::shell_grants
