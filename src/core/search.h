// Turning what a user typed into safe query parameters: LIKE patterns (used
// with ESCAPE '\'), full-text MATCH expressions for the trigram indexes (which
// only match terms of three or more characters) and the key codes are
// compared by. None of these can fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qalix {

// The most characters of a typed search text that any search looks for. No
// stored text a person searches is longer; a longer text (a pasted page, a
// scanner gone wrong) would otherwise reach SQLite's pattern limit and fail.
inline constexpr std::size_t kSearchTextMaxChars = 256;

// The text a search looks for: `text` trimmed of white space, cut to its
// first kSearchTextMaxChars characters (never inside a UTF-8 sequence) and
// trimmed again at the end. A view into `text`. None when the text holds a
// control character no stored text may carry (text::has_refused_control, a
// NUL among them): such a text matches nothing, and the search answers its
// empty result as for any text without a match. Every search that builds a
// LIKE pattern, a MATCH expression or a key from typed text starts from this.
std::optional<std::string_view> cap_search_text(std::string_view text);

// "%" + the trimmed text with \ % _ escaped + "%". Empty input gives "%%".
std::string make_like_pattern(std::string_view text);

// The long words (3+ characters) of the text, each in double quotes (inner
// quotes doubled), joined by " AND "; none without a long word.
std::optional<std::string> build_fts_match(std::string_view text);

// The whole text as one quoted phrase for a trigram index (inner quotes
// doubled): every row whose indexed text holds the text as a part, in any
// case, matches; so does any row a LIKE of make_like_pattern(text) finds.
// None when the text has fewer than three characters, which a trigram index
// cannot look for.
std::optional<std::string> build_fts_phrase(std::string_view text);

// make_like_pattern of each short word, in order; empty when the text has no
// long word (the caller then falls back to a prefix match).
std::vector<std::string> build_short_term_patterns(std::string_view text);

// The text without any "%" or "_" (not trimmed).
std::string strip_like_wildcards(std::string_view text);

// Only the ASCII letters and digits, letters upper-cased: "ab-12 c3" → "AB12C3".
std::string make_search_key(std::string_view text);

}  // namespace qalix
