// The paper a print goes out on, as the page names it: the print container
// carries its size in millimetres ("80x137", "210x297") and its margins
// ("2x3": top and bottom, left and right). A4, A5 and A6 (and A4 turned on
// its side) go to the printer as the standard sheets; every other size (the
// 80 mm roll cut to the content, the 70 x 50 mm sticker, the 50 x 30 mm
// label) as a custom size of exactly that width and height. The margins are
// the printer's own: the window's print engine lays the content out in the
// space inside them at its true size, so a roll cut to the content's height
// plus its margins holds all of it.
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
  // The margins in millimetres: top and bottom, left and right.
  int margin_block_mm = 0;
  int margin_inline_mm = 0;
};

// Sizes outside this range are no print of the page's and are refused.
inline constexpr int kMinMm = 10;
inline constexpr int kMaxMm = 5000;

// The paper of a "<width>x<height>" text in whole millimetres; none for an
// empty or malformed text or a size out of range (the print then keeps the
// printing system's default paper).
std::optional<Paper> paper_from_text(std::string_view text);

// The paper of what the page names: the size text, a blank, and the margins
// as "<top and bottom>x<left and right>" in whole millimetres. Margins that
// are missing, malformed or leave no room for the content are none (zero).
std::optional<Paper> paper_from_page(std::string_view text);

}  // namespace qalix::print_paper
