/*
 * Parses the paper size and margins a page names. A bad size yields nothing, while bad margins
 * still leave the size usable. The longer form is cut at its first blank and its front goes
 * through the plain size parser.
 */
#include "core/print_paper.h"

#include <charconv>

namespace qalix::print_paper {
namespace {

std::optional<int> whole_mm(std::string_view digits, int least = kMinMm) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so 80mm would read as 80; comparing the
  // end pointer refuses it.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < least || value > kMaxMm) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Paper> paper_from_text(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = whole_mm(text.substr(0, x));
  const auto height = whole_mm(text.substr(x + 1));
  if (!width || !height) return std::nullopt;

  struct Sheet {
    const char* name;
    int short_mm, long_mm;
  };
  static constexpr Sheet kSheets[] = {{"iso_a4", 210, 297}, {"iso_a5", 148, 210}, {"iso_a6", 105, 148}};
  Paper paper{"", false, *width, *height};
  for (const auto& sheet : kSheets) {
    // 210x297 is iso_a4 upright; 297x210 is the same sheet with landscape set, its width and
    // height kept as given.
    if (*width == sheet.short_mm && *height == sheet.long_mm) {
      paper.standard = sheet.name;
    } else if (*width == sheet.long_mm && *height == sheet.short_mm) {
      paper.standard = sheet.name;
      paper.landscape = true;
    }
    if (!paper.standard.empty()) break;
  }
  return paper;
}

std::optional<Paper> paper_from_page(std::string_view text) {
  const auto blank = text.find(' ');
  // Without a blank, npos makes substr take the whole text, so a size alone is valid.
  auto paper = paper_from_text(text.substr(0, blank));
  if (!paper || blank == std::string_view::npos) return paper;
  const auto margins = text.substr(blank + 1);
  const auto x = margins.find('x');
  if (x == std::string_view::npos) return paper;
  const auto block = whole_mm(margins.substr(0, x), 0);
  const auto inline_ = whole_mm(margins.substr(x + 1), 0);
  // The content keeps at least the smallest paper's room inside the margins.
  if (!block || !inline_ || paper->height_mm - 2 * *block < kMinMm || paper->width_mm - 2 * *inline_ < kMinMm) return paper;
  // Both margins are set together after the checks: 80x137 with 2x3 leaves 74 by 133 mm, while
  // 50x30 with 11x0 leaves only 8 mm of height and keeps zero margins.
  paper->margin_block_mm = *block;
  paper->margin_inline_mm = *inline_;
  return paper;
}

}  // namespace qalix::print_paper
