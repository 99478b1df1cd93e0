/*
 * Calls and addresses are admitted by comparing them with fixed names and prefixes, and whatever
 * matches none is refused. The checks are pure functions without shared state, and glob_match
 * serves the URL scope.
 */
#include "core/shell_grants.h"

namespace qalix::shell_grants {

bool is_shell_call(std::string_view call_name) { return call_name.starts_with("plugin:"); }

std::optional<ShellOp> granted_op(std::string_view call_name) {
  if (call_name == "plugin:dialog|open") return ShellOp::DialogOpen;
  if (call_name == "plugin:dialog|save") return ShellOp::DialogSave;
  if (call_name == "plugin:process|restart") return ShellOp::Restart;
  if (call_name == "plugin:opener|open_url") return ShellOp::OpenUrl;
  return std::nullopt;
}

bool is_own_page(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  uri.remove_prefix(kPageOrigin.size());
  return uri.empty() || uri.front() == '/';
}

bool call_from_own_page(bool from_main_view, const char* page_uri, const char* origin) {
  return from_main_view && page_uri && is_own_page(page_uri) && origin && std::string_view(origin) == kPageOrigin;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear enough for URLs.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, so a "*" in the text cannot use up the
    // pattern's star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching resumes behind it. For "*ab" on "aab",
      // the first try fails at t = 1, the star then takes the first "a", and "ab" matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool url_in_scope(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return url == kVendorSite || glob_match(kVendorSiteBelow, url);
}

}  // namespace qalix::shell_grants
