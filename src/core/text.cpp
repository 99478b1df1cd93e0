/*
 * Classifies and slices UTF-8 text for the checks and searches built on it. Trimming and word
 * splitting step through the text one code point at a time with a small decoder that also
 * tolerates malformed bytes, while the control checks and the character count scan bytes directly.
 * Trimmed texts and words are views into the caller's buffer, so that buffer must outlive them;
 * the case helpers that return text make copies.
 */
#include "core/text.h"

namespace qalix::text {
namespace {

// Decodes the code point starting at s[i] and sets `len` to its byte length.
// A malformed sequence reads as its first byte alone (never white space).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
  // 11110xxx is 4. A stray continuation byte gives 0.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  // Also catches a sequence cut off by the end of the text, before the loop below would read past
  // it. A length of 1 keeps callers moving forward.
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  len = n;
  return c;
}

// The start of the code point that ends just before byte `end`.
std::size_t start_before(std::string_view s, std::size_t end) {
  // Needs `end` > 0. Steps back over at most three continuation bytes, the most a sequence can
  // have: for "a" followed by E3 80 80 and end 4, it goes from 3 to 1.
  std::size_t i = end - 1;
  std::size_t back = 0;
  while (i > 0 && back < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  return i;
}

}  // namespace

bool has_refused_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // In valid UTF-8 the byte C2 occurs only as a lead byte, so looking at single bytes is enough
    // and nothing needs decoding.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return true;
    if (b == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8; U+0085 is a line break.
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F && next != 0x85) return true;
    }
  }
  return false;
}

bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(s, i, len))) break;
    i += len;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t start = start_before(s, end);
    std::size_t len = 0;
    const char32_t c = decode_at(s, start, len);
    // The decoded code point must end exactly at `end`. For "a" followed by a stray 80, the step
    // back lands on "a" with length 1, which is not 2, so trimming stops and the stray byte stays.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0, word_start = std::string_view::npos;
  while (i < s.size()) {
    std::size_t len = 0;
    const bool ws = is_white_space(decode_at(s, i, len));
    // `word_start` is npos between words, so a run of several spaces closes one word and adds no
    // empty ones.
    if (ws && word_start != std::string_view::npos) {
      words.push_back(s.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (!ws && word_start == std::string_view::npos) {
      word_start = i;
    }
    i += len;
  }
  // A word that reaches the end of the text has no white space after it to close it.
  if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
  return words;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace qalix::text
