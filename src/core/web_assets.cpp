/*
 * Answers a request path from a table of compressed files. The path is cut, decoded and stripped
 * to a name, the name is looked up with the page as fallback, and the entry found is decompressed
 * and labelled with its type. Failures to find or decompress an entry are logged and returned as
 * errors.
 */
#include "core/web_assets.h"

#include <brotli/decode.h>

#include "core/log.h"

namespace qalix::web_assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 fails it, while "%41"
    // passes and gives "A".
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::string> request_name(std::string_view url_path) {
  // The cut comes before decoding, so an escaped "%3F" or "%23" stays part of the name instead of
  // starting a query or fragment.
  if (auto cut = url_path.find_first_of("?#"); cut != std::string_view::npos) url_path = url_path.substr(0, cut);
  auto decoded = percent_decode(url_path);
  if (!decoded) return std::nullopt;
  // This view points into `decoded`, so the return below has to copy it.
  std::string_view name = *decoded;
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return std::string(kPage);
  return std::string(name);
}

std::string content_type_for(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},          {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},            {".woff2", "font/woff2"},     {".woff", "application/font-woff"},
      {".ttf", "font/ttf"},            {".svg", "image/svg+xml"},    {".png", "image/png"},
      {".jpg", "image/jpeg"},          {".ico", "image/x-icon"},     {".json", "application/json"},
      {".txt", "text/plain"},          {".webp", "image/webp"},
  };
  for (const auto& [ext, type] : kTypes)
    if (ends_with(name, ext)) return std::string(type);
  return "application/octet-stream";
}

std::string page_policy(std::span<const std::string_view> script_hashes) {
  std::string policy(kPolicy);
  if (script_hashes.empty()) return policy;
  // Must match the directive's text in kPolicy exactly, because the insertion point is found by
  // it. Each hash goes in with a leading space, before the ";" that ends the directive.
  constexpr std::string_view kDirective = "script-src 'self'";
  std::string extra;
  for (auto h : script_hashes) {
    extra += ' ';
    extra += h;
  }
  policy.insert(policy.find(kDirective) + kDirective.size(), extra);
  return policy;
}

Result<std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* dec = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!dec) return AppError::internal("brotli decoder unavailable");
  std::string out;
  std::size_t avail_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t used = out.size();
    // Grows by four times the input, and by at least 4096 bytes so that tiny inputs still get
    // room. Resizing may move the buffer, so `next_out` is taken afresh on each round.
    out.resize(used + std::max<std::size_t>(compressed.size() * 4, 4096));
    std::size_t avail_out = out.size() - used;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    r = BrotliDecoderDecompressStream(dec, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Drops the part the decoder left unfilled, so the next round appends right after the real
    // output.
    out.resize(out.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(dec);
  // A truncated stream asks for more input; trailing bytes after the end are
  // as much a build fault as a corrupt stream.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return AppError::internal("corrupt brotli stream");
  return out;
}

Result<Served> serve(const EmbeddedFile* table, std::string_view url_path) {
  auto not_found = [&](std::string why) -> AppError {
    std::string text = "asset not found: " + std::string(url_path);
    log::error("zuq_lib", why.empty() ? text : text + " (" + why + ")");
    return AppError::internal(text);
  };
  auto name = request_name(url_path);
  const EmbeddedFile* file = name ? find_embedded(table, *name) : nullptr;
  // A malformed path and an unknown name both end up here and get the page.
  if (!file) file = find_embedded(table, kPage);
  if (!file) return not_found("");
  auto body = brotli_decompress(file->text());
  // An entry that was found but does not decompress is an error; the page is not tried in its
  // place.
  if (!body) return not_found(body.error().detail());
  Served s;
  s.name = file->name;
  s.body = std::move(body).value();
  // The type follows the entry that answered, not the path asked for: "/pos" answered by the page
  // is sent as "text/html" and marked as a page.
  s.content_type = content_type_for(s.name);
  s.is_page = ends_with(s.name, ".html");
  return s;
}

}  // namespace qalix::web_assets
