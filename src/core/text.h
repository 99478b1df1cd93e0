// Unicode text basics shared by the validators and the search helpers. Texts
// are UTF-8; "characters" are Unicode scalar values and "white space" is the
// Unicode White_Space property (space, tab, line breaks, no-break space, the
// typographic spaces, ideographic space...).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qalix::text {

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end (a view into `s`).
std::string_view trim(std::string_view s);
// Without white space at the start / at the end only.
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// True when the text holds a control character that no stored text may
// carry: U+0000 to U+001F but tab, line feed and carriage return, DEL
// (U+007F) and the C1 controls U+0080 to U+009F but the line break U+0085.
// The validators refuse such texts and the searches match nothing for them.
// (At either end the white-space ones among them are trimmed away first.)
bool has_refused_control(std::string_view s);

// True when the text holds any control character at all: U+0000 to U+001F
// (tab and the line breaks too), DEL and U+0080 to U+009F (U+0085 too). A
// text that must stay one line (a serial or batch number) refuses them all.
bool has_control(std::string_view s);

// The number of Unicode scalar values (every byte that does not continue a
// UTF-8 sequence starts one).
std::size_t char_count(std::string_view s);

// The maximal runs of characters that are not white space, in order.
std::vector<std::string_view> split_words(std::string_view s);

// ASCII a-z turned into A-Z; every other byte unchanged.
std::string ascii_upper(std::string_view s);
// ASCII A-Z turned into a-z; every other byte unchanged.
std::string ascii_lower(std::string_view s);

// Byte-for-byte equality with ASCII letters folded (other bytes compared as
// they are).
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace qalix::text
