// The paper the window prints on, read from the size the page names.
#include <gtest/gtest.h>

#include "core/print_paper.h"

namespace qalix {
namespace {

TEST(PrintPaper, StandardSheetsByNameAndEverythingElseAsItsOwnSize) {
  struct Case {
    const char* text;
    std::optional<print_paper::Paper> paper;
  };
  using P = print_paper::Paper;
  // Sides run from 10 to 5000 mm inclusive, so 9 and 5001 are refused, and a number too large to
  // hold gives no paper either. The whole text must be two plain whole numbers around one x. Only
  // a named sheet can be landscape: 297x210 is A4 turned, while 70x50 stays an unnamed size with
  // the flag off, although it is wider than high.
  for (const auto& c : std::initializer_list<Case>{
           {"210x297", P{"iso_a4", false, 210, 297}},
           {"297x210", P{"iso_a4", true, 297, 210}},
           {"148x210", P{"iso_a5", false, 148, 210}},
           {"105x148", P{"iso_a6", false, 105, 148}},
           {"80x137", P{"", false, 80, 137}},
           {"70x50", P{"", false, 70, 50}},
           {"50x30", P{"", false, 50, 30}},
           {"10x5000", P{"", false, 10, 5000}},
           {"", std::nullopt},
           {"80", std::nullopt},
           {"80x", std::nullopt},
           {"x137", std::nullopt},
           {"80.5x137", std::nullopt},
           {"80x137x2", std::nullopt},
           {"-80x137", std::nullopt},
           {" 80x137", std::nullopt},
           {"9x137", std::nullopt},
           {"80x5001", std::nullopt},
           {"99999999999x30", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    const auto got = print_paper::paper_from_text(c.text);
    // Presence is compared first, since an absent paper has no fields to read.
    ASSERT_EQ(got.has_value(), c.paper.has_value());
    if (!got) continue;
    EXPECT_EQ(got->standard, c.paper->standard);
    EXPECT_EQ(got->landscape, c.paper->landscape);
    EXPECT_EQ(got->width_mm, c.paper->width_mm);
    EXPECT_EQ(got->height_mm, c.paper->height_mm);
  }
}

TEST(PrintPaper, MarginsFollowTheSizeWhenTheyLeaveRoomForTheContent) {
  struct Case {
    const char* text;
    bool paper;
    // The underscore is there because inline is a keyword.
    int width, height, block, inline_;
  };
  // The block margin counts twice against the height and the inline margin twice against the
  // width. For 50x30 with 10x20 that leaves 30 - 20 = 10 and 50 - 40 = 10, just enough. A block
  // margin of 11 leaves 8, and an inline margin of 21 also leaves 8. One margin that does not fit
  // drops both, so 11x1 prints with 0 and 0.
  for (const auto& c : std::initializer_list<Case>{
           {"80x137 2x3", true, 80, 137, 2, 3},
           {"210x297 10x10", true, 210, 297, 10, 10},
           {"50x30 1x1", true, 50, 30, 1, 1},
           {"50x30 0x0", true, 50, 30, 0, 0},
           // The content keeps at least 10 mm each way: else no margins.
           {"50x30 10x20", true, 50, 30, 10, 20},
           {"50x30 11x1", true, 50, 30, 0, 0},
           {"50x30 1x21", true, 50, 30, 0, 0},
           // Missing or malformed margins print without any.
           {"80x137", true, 80, 137, 0, 0},
           {"80x137 ", true, 80, 137, 0, 0},
           {"80x137 2", true, 80, 137, 0, 0},
           {"80x137 2x", true, 80, 137, 0, 0},
           {"80x137 -2x3", true, 80, 137, 0, 0},
           {"80x137 2.5x3", true, 80, 137, 0, 0},
           {"80x137 2x3 ", true, 80, 137, 0, 0},
           // The size decides whether there is a paper at all.
           {"", false, 0, 0, 0, 0},
           {" 2x3", false, 0, 0, 0, 0},
           {"80x 2x3", false, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.text);
    const auto got = print_paper::paper_from_page(c.text);
    // Bad margins still give a paper; only a bad size gives none.
    ASSERT_EQ(got.has_value(), c.paper);
    if (!got) continue;
    EXPECT_EQ(got->width_mm, c.width);
    EXPECT_EQ(got->height_mm, c.height);
    EXPECT_EQ(got->margin_block_mm, c.block);
    EXPECT_EQ(got->margin_inline_mm, c.inline_);
  }
}

}  // namespace
}  // namespace qalix
