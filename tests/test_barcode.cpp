// The Code 128-B drawing of label barcodes: the symbol values and check
// value, the exact SVG text, the refusals, and a round trip through a real
// renderer and a real barcode reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/ulid.h"
#include "services/barcode.h"

namespace qalix {
namespace {

using services::barcode::code128_pattern;
using services::barcode::code128_svg;
using services::barcode::code128b_values;

int check_value(const std::string& text) {
  auto v = code128b_values(text);
  return v ? (*v)[v->size() - 2] : -1;
}

TEST(Code128, CheckValueWeighsEachCharacterByItsPosition) {
  struct Case {
    std::string text;
    int check;
  };
  // Worked by hand: (104 + sum of position x (code - 32)) mod 103.
  const std::vector<Case> cases = {
      {"A", 34},          // 104 + 33
      {"AB", 102},        // 104 + 33 + 2*34 = 205
      {"Code 128", 64},   // 1197 mod 103
      {"Wikipedia", 88},  // 3281 mod 103
      {" ", 1},           // the blank is value 0: 104 mod 103
      {"~", 95},          // 104 + 94 = 198
  };
  for (const auto& c : cases) EXPECT_EQ(check_value(c.text), c.check) << c.text;
  auto v = code128b_values("A");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (std::vector<int>{104, 33, 34, 106}));
}

TEST(Code128, TextsOutsidePrintableAsciiGiveNoBarcode) {
  const std::vector<std::string> refused = {"", "\t", "ab\ncd", "x\x7f", "caf\xc3\xa9", "\x80", std::string("a\0b", 3)};
  for (const auto& t : refused) {
    EXPECT_FALSE(code128b_values(t)) << "text of " << t.size() << " bytes";
    EXPECT_FALSE(code128_svg(t)) << "text of " << t.size() << " bytes";
  }
  EXPECT_TRUE(code128_svg(" "));
  EXPECT_TRUE(code128_svg("~"));
}

TEST(Code128, PatternsAreTheSymbologysWidths) {
  // Every symbol is 11 modules in three bars and three spaces whose bars add
  // up to an even count; the stop is 13 modules in seven elements; no two
  // values share a pattern.
  std::set<std::vector<int>> seen;
  for (int v = 0; v <= 105; ++v) {
    const auto w = code128_pattern(v);
    ASSERT_EQ(w.size(), 6u) << v;
    int sum = 0, bars = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_GE(w[i], 1) << v;
      EXPECT_LE(w[i], 4) << v;
      sum += w[i];
      if (i % 2 == 0) bars += w[i];
    }
    EXPECT_EQ(sum, 11) << v;
    EXPECT_EQ(bars % 2, 0) << v;
    EXPECT_TRUE(seen.insert(w).second) << "value " << v << " repeats a pattern";
  }
  EXPECT_EQ(code128_pattern(106), (std::vector<int>{2, 3, 3, 1, 1, 1, 2}));
  EXPECT_TRUE(code128_pattern(107).empty());
  EXPECT_TRUE(code128_pattern(-1).empty());
}

TEST(Code128, SvgOfTheLetterAIsExact) {
  const int xs[] = {10, 13, 16, 21, 23, 27, 32, 36, 38, 43, 48, 52, 54};
  const int ws[] = {2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 3, 1, 2};
  std::string want =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 66 40\" preserveAspectRatio=\"none\" "
      "shape-rendering=\"crispEdges\"><g fill=\"#000\">";
  for (int i = 0; i < 13; ++i)
    want += "<rect x=\"" + std::to_string(xs[i]) + "\" y=\"0\" width=\"" + std::to_string(ws[i]) +
            "\" height=\"40\"/>";
  want += "</g></svg>";
  EXPECT_EQ(code128_svg("A"), want);
}

TEST(Code128, WidthGrowsElevenModulesPerCharacterAndBlanksAreKept) {
  const std::regex view_box("viewBox=\"0 0 (\\d+) 40\"");
  for (const std::string text : {"A", "12", " 12 ", "4006381333931", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"}) {
    auto svg = code128_svg(text);
    ASSERT_TRUE(svg) << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*svg, m, view_box)) << text;
    EXPECT_EQ(std::stoi(m[1].str()), static_cast<int>(11 * text.size() + 55)) << text;
  }
  // The blanks at the ends are drawn (value 0), not trimmed away.
  EXPECT_EQ(*code128b_values(" 12 "), (std::vector<int>{104, 0, 17, 18, 0, check_value(" 12 "), 106}));
  EXPECT_NE(code128_svg(" 12 "), code128_svg("12"));
}

// ---- round trip: rsvg-convert draws the SVG, zbarimg reads it back

bool have_tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class Code128Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("rsvg-convert") || !have_tool("zbarimg"))
      GTEST_SKIP() << "rsvg-convert or zbarimg is not installed (scripts/deps.sh installs librsvg2-bin and zbar-tools)";
    dir_ = std::filesystem::temp_directory_path() / ("qalix-barcode-" + new_ulid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Draws `text` at 3 pixels a module and returns what zbarimg reads.
  std::string scan(const std::string& text) {
    auto svg = code128_svg(text);
    if (!svg) return "<no svg>";
    const std::string n = std::to_string(count_++);
    const auto svg_path = dir_ / (n + ".svg");
    const auto png_path = dir_ / (n + ".png");
    const auto out_path = dir_ / (n + ".txt");
    std::ofstream(svg_path) << *svg;
    const int width = (11 * static_cast<int>(text.size()) + 55) * 3;
    const std::string draw = "rsvg-convert -b white -w " + std::to_string(width) + " -h 120 -o '" +
                             png_path.string() + "' '" + svg_path.string() + "'";
    if (std::system(draw.c_str()) != 0) return "<render failed>";
    const std::string read = "zbarimg --quiet --raw '" + png_path.string() + "' > '" + out_path.string() + "' 2>/dev/null";
    if (std::system(read.c_str()) != 0) return "<not decoded>";
    std::ifstream in(out_path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string got = ss.str();
    if (!got.empty() && got.back() == '\n') got.pop_back();
    return got;
  }

  std::filesystem::path dir_;
  int count_ = 0;
};

TEST_F(Code128Scan, ReaderDecodesDigitsLettersAndPunctuation) {
  for (const std::string text : {"4006381333931", "8964000123457", "AB-12/x.y", "Qalix #42 (5W-30) 4L!", "oil_filter@rack:B3"})
    EXPECT_EQ(scan(text), text);
}

TEST_F(Code128Scan, ReaderDecodesEveryCharacterOfCodeSetB) {
  std::string all;
  for (char c = '!'; c <= '~'; ++c) all += c;
  // Four symbols of at most 24 characters each carry all of 33..126; the
  // blank is carried inside a text above and below.
  for (std::size_t i = 0; i < all.size(); i += 24) {
    const std::string chunk = all.substr(i, 24);
    EXPECT_EQ(scan(chunk), chunk);
  }
  EXPECT_EQ(scan("a b"), "a b");
}

TEST_F(Code128Scan, ReaderAcceptsTheHighCheckValues) {
  // Check values 95..102 only ever appear as check symbols in code set B;
  // the reader refuses a symbol whose check pattern is wrong.
  for (int want = 95; want <= 102; ++want) {
    std::string text;
    for (char a = '0'; a <= 'Z' && text.empty(); ++a)
      for (char b = '0'; b <= 'Z' && text.empty(); ++b) {
        const std::string t{'Q', a, b};
        if (check_value(t) == want) text = t;
      }
    ASSERT_FALSE(text.empty()) << want;
    EXPECT_EQ(scan(text), text) << "check value " << want;
  }
}

}  // namespace
}  // namespace qalix
