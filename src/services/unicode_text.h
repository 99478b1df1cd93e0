// Unicode character classes and case mapping that the plain text helpers do
// not cover: which characters count as letters or numbers in codes, and
// full upper-casing (ß becomes SS) for grades and ratings.
#pragma once

#include <string>
#include <string_view>

namespace qalix::services::unicode_text {

// True for characters with the Alphabetic property or of a numeric general
// category (Nd, Nl, No: 7, ٧, Ⅶ, ²).
bool is_letter_or_number(char32_t c);

// Calls f(char32_t) for each code point of UTF-8 text; a malformed sequence
// is passed as U+FFFD.
template <class F>
void for_each_code_point(std::string_view s, F&& f);

// The text with the full Unicode upper-case mapping applied.
std::string to_upper(std::string_view s);

// The text with the full Unicode lower-case mapping applied.
std::string to_lower(std::string_view s);

// Every code point of `s` decoded (U+FFFD for malformed bytes).
std::u32string decode_utf8(std::string_view s);

template <class F>
void for_each_code_point(std::string_view s, F&& f) {
  for (char32_t c : decode_utf8(s)) f(c);
}

}  // namespace qalix::services::unicode_text
