/*
 * Typed text is turned into query parameters by plain string building, with no database access.
 * cap_search_text returns a view into its caller's buffer, so that buffer must outlive the result.
 * is_long is the one dividing line between the builders: long words go into the MATCH expression
 * and short ones into LIKE patterns, so no word is looked for in both ways.
 */
#include "core/search.h"

#include "core/text.h"

namespace qalix {

std::optional<std::string_view> cap_search_text(std::string_view input) {
  const std::string_view t = text::trim(input);
  if (text::has_refused_control(t)) return std::nullopt;
  // For 300 ASCII letters the count passes 256 at i = 256, and bytes 0 to 255 are kept. The cut
  // falls on a starting byte, so the character before it stays whole.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80 && ++chars > kSearchTextMaxChars)
      return text::trim_end(t.substr(0, i));
  }
  return t;
}

std::string make_like_pattern(std::string_view input) {
  const auto t = text::trim(input);
  std::string out = "%";
  for (char c : t) {
    // The escape character must itself be escaped: typed 50% becomes %50\%%, whose middle percent
    // sign is literal.
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

namespace {
bool is_long(std::string_view word) { return text::char_count(word) >= 3; }
}  // namespace

std::optional<std::string> build_fts_match(std::string_view input) {
  std::string out;
  bool any = false;
  for (auto word : text::split_words(input)) {
    if (!is_long(word)) continue;
    if (any) out += " AND ";
    any = true;
    out.push_back('"');
    for (char c : word) {
      // Doubling keeps a typed quote inside the quoted term; alone it would end the term and leave
      // the rest to be read as MATCH syntax.
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  if (!any) return std::nullopt;
  return out;
}

std::optional<std::string> build_fts_phrase(std::string_view input) {
  if (!is_long(input)) return std::nullopt;
  std::string out = "\"";
  for (char c : input) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::vector<std::string> build_short_term_patterns(std::string_view input) {
  std::vector<std::string> out;
  // "ab cable" gives the single pattern %ab%, while "ab cd" gives none.
  if (!build_fts_match(input)) return out;
  for (auto word : text::split_words(input))
    if (!is_long(word)) out.push_back(make_like_pattern(word));
  return out;
}

std::string strip_like_wildcards(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input)
    if (c != '%' && c != '_') out.push_back(c);
  return out;
}

std::string make_search_key(std::string_view input) {
  std::string out;
  for (char c : input) {
    // Comparing ranges keeps the key independent of the locale. Bytes outside ASCII are dropped,
    // so a text without ASCII letters or digits gives an empty key.
    if (c >= 'a' && c <= 'z')
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

}  // namespace qalix
