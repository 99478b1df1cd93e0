// The embedded front end: the Vite build output, each file Brotli-compressed
// at build time into a table compiled into the program, decompressed per
// request. Served by the window's custom scheme and by the loopback bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/embedded.h"

namespace qalix {
namespace frontend_files {
// The compressed front end (generated at build time by tools/embed_frontend).
const EmbeddedFile* files();
}  // namespace frontend_files
namespace icon_files {
// "icon-32.rgba": the window icon, 32 x 32 raw RGBA rows from the top.
const EmbeddedFile* files();
}  // namespace icon_files
}  // namespace qalix

namespace qalix::shell {

struct Asset {
  std::string body;          // decompressed bytes
  std::string content_type;  // e.g. "text/html"
  bool is_page = false;      // the HTML page: carries the content-security policy
};

// Looks up `path` (the URL path, "/" for the page). Paths that are not in
// the table answer the page; paths with "..", percent-escapes or other
// tricks never leave the table.
std::optional<Asset> load_asset(std::string_view path);

// The content-security policy sent with the page.
std::string content_security_policy();

}  // namespace qalix::shell
