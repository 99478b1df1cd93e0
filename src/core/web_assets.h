// Serving the embedded front end: how a request path finds its file in a
// table of Brotli-compressed files, the content type it is sent with, and
// the content-security policy of the page. The table itself is injected, so
// the rules are the same for the window's custom scheme, the loopback
// bridge and the tests.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded.h"
#include "core/error.h"

namespace qalix::web_assets {

// The origin the window's page is served from.
inline constexpr std::string_view kOrigin = "qalix://localhost";
// The file that answers the origin's root and every path not in the table.
inline constexpr std::string_view kPage = "index.html";

// The policy sent with the page, as configured.
inline constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' data: asset: http://asset.localhost; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; script-src 'self'; connect-src ipc: http://ipc.localhost; object-src 'none'; "
    "base-uri 'self'; frame-src 'none'";

// Percent-decodes `s`. None when an escape is malformed ("%4", "%zz").
std::optional<std::string> percent_decode(std::string_view s);

// The table name a URL path asks for: query and fragment dropped,
// percent-decoded, leading and trailing "/" removed; "" and "/" mean the
// page. None when the path cannot name any file (malformed escape).
std::optional<std::string> request_name(std::string_view url_path);

// The content type for a file name, by its extension.
std::string content_type_for(std::string_view name);

// The page's policy: kPolicy with `script_hashes` (e.g. "'sha256-…'")
// appended to its script-src directive.
std::string page_policy(std::span<const std::string_view> script_hashes = {});

// Decompresses a complete Brotli stream into a fresh buffer.
Result<std::string> brotli_decompress(std::string_view compressed);

struct Served {
  std::string name;          // the table entry that answered
  std::string body;          // plain bytes
  std::string content_type;
  bool is_page = false;      // an ".html" file: sent with the policy header
};

// Answers one request for `url_path` from `table` (compressed entries, a
// null name ends it). An exact name match answers that file; anything else
// (unknown routes such as "/pos", "..", stray escapes) answers the page, so
// no request ever reaches outside the table. Fails with
// "asset not found: <path>" (logged at error level) only when the page
// itself is missing or an entry does not decompress.
Result<Served> serve(const EmbeddedFile* table, std::string_view url_path);

}  // namespace qalix::web_assets
