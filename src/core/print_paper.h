// The paper a print goes out on, as the page names it: the print container
// carries its size in millimetres ("80x137", "210x297"). A4, A5 and A6 (and
// A4 turned on its side) go to the printer as the standard sheets; every
// other size (the 80 mm roll cut to the content, the 70 x 50 mm sticker, the
// 50 x 30 mm label) as a custom size of exactly that width and height.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qalix::print_paper {

struct Paper {
  // The standard sheet's name as the printing system knows it ("iso_a4",
  // "iso_a5", "iso_a6"); empty for a custom size.
  std::string standard;
  bool landscape = false;
  // The paper as it lies on the page, in millimetres.
  int width_mm = 0;
  int height_mm = 0;
};

// Sizes outside this range are no print of the page's and are refused.
inline constexpr int kMinMm = 10;
inline constexpr int kMaxMm = 5000;

// The paper of a "<width>x<height>" text in whole millimetres; none for an
// empty or malformed text or a size out of range (the print then keeps the
// printing system's default paper).
std::optional<Paper> paper_from_text(std::string_view text);

}  // namespace qalix::print_paper
