/*
 * Turns a text into Code 128 modules and draws them as SVG. code128_svg gets the symbol values
 * from code128b_values, expands each one through code128_pattern into bar and space widths, and
 * walks the joined widths to place the bars. Nothing is shared but constant tables, and a text
 * that cannot be encoded ends at the first step with none.
 */
#include "services/barcode.h"

#include <array>
#include <cstddef>

namespace qalix::services::barcode {
namespace {

// The module widths of the symbol values 0..105 (bar, space, bar, space,
// bar, space), each adding up to 11 modules, as the symbology defines them.
constexpr std::array<const char*, 106> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",  // 0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",  // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",  // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",  // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",  // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",  // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",  // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",  // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",  // 90
    "114131", "311141", "411131", "211412", "211214", "211232",                                          // 100
};
// Seven widths adding up to 13 modules, so the symbol ends with a bar; the other patterns have six
// and end with a space.
constexpr const char* kStop = "2331112";
constexpr int kStartB = 104;
constexpr int kStopValue = 106;
constexpr int kQuiet = 10;
constexpr int kHeight = 40;

}  // namespace

// "AB" gives 104, 33, 34, 102, 106: the check is 104 + 1 x 33 + 2 x 34 = 205, and 205 modulo 103
// is 102.
std::optional<std::vector<int>> code128b_values(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<int> values;
  values.reserve(text.size() + 3);
  values.push_back(kStartB);
  // The check sum stays small: at most 94 x n(n+1)/2 for a label's text.
  long long sum = kStartB;
  long long position = 0;
  for (unsigned char c : text) {
    if (c < 32 || c > 126) return std::nullopt;
    const int v = c - 32;
    values.push_back(v);
    // Reducing at each character leaves the same remainder as one division at the end.
    sum = (sum + ++position * v) % 103;
  }
  values.push_back(static_cast<int>(sum % 103));
  values.push_back(kStopValue);
  return values;
}

std::vector<int> code128_pattern(int value) {
  if (value < 0 || value > kStopValue) return {};
  // The stop value lies one past the end of kPatterns, so it must be picked out before the table
  // is indexed.
  const char* p = value == kStopValue ? kStop : kPatterns[static_cast<std::size_t>(value)];
  std::vector<int> widths;
  for (; *p; ++p) widths.push_back(*p - '0');
  return widths;
}

std::optional<std::string> code128_svg(std::string_view text) {
  const auto values = code128b_values(text);
  if (!values) return std::nullopt;
  std::vector<int> widths;
  widths.reserve(values->size() * 6 + 1);
  int total = 2 * kQuiet;
  for (int v : *values)
    for (int w : code128_pattern(v)) {
      widths.push_back(w);
      total += w;
    }

  std::string svg;
  svg.reserve(160 + widths.size() * 24);
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  svg += std::to_string(total);
  svg += ' ';
  svg += std::to_string(kHeight);
  svg += "\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\"><g fill=\"#000\">";
  int x = kQuiet;
  // Six widths per ordinary symbol keep bars on even positions across symbol borders. A space
  // draws nothing but still moves x, so the next bar lands after it.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // Even positions are bars; the list starts and ends with one.
    if (i % 2 == 0) {
      svg += "<rect x=\"";
      svg += std::to_string(x);
      svg += "\" y=\"0\" width=\"";
      svg += std::to_string(widths[i]);
      svg += "\" height=\"";
      svg += std::to_string(kHeight);
      svg += "\"/>";
    }
    x += widths[i];
  }
  svg += "</g></svg>";
  return svg;
}

}  // namespace qalix::services::barcode
