/*
 * Cuts a typed plate into pieces of capitals and digits, then writes the same pieces out twice,
 * dashed for display and joined as the key.
 */
#include "core/plate.h"

#include <vector>

#include "core/text.h"

namespace qalix::plate {

NormalizedPlate normalize_plate(std::string_view text) {
  // Bytes of multi-byte characters are never ASCII letters, digits or
  // separators, so walking bytes drops every non-ASCII character whole.
  std::string cleaned;
  for (char c : text::trim(text)) {
    if (c >= 'a' && c <= 'z')
      cleaned.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      cleaned.push_back(c);
    else if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '_')
      cleaned.push_back('-');
  }
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : cleaned) {
    if (c == '-') {
      // Empty pieces are skipped, so leading, trailing or doubled separators add no stray dash.
      if (!cur.empty()) pieces.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));

  if (pieces.size() == 1) {
    const std::string& p = pieces[0];
    std::size_t i = 0;
    while (i < p.size() && p[i] >= 'A' && p[i] <= 'Z') ++i;
    std::size_t j = i;
    while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
    // The digits must reach the end: LEA1234 gives i = 3, j = 7 and splits, while LEA1234B stays
    // whole. Both substrings are copied before the assignment replaces the string p refers to.
    if (i > 0 && j > i && j == p.size()) pieces = {p.substr(0, i), p.substr(i)};
  }
  NormalizedPlate out;
  for (const auto& p : pieces) {
    if (!out.reg_no.empty()) out.reg_no.push_back('-');
    out.reg_no += p;
    out.key += p;
  }
  return out;
}

}  // namespace qalix::plate
