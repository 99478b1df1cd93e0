#include <gtest/gtest.h>

#include "core/search.h"
#include "services/csv_io/money_text.h"

namespace qalix {
namespace {

TEST(SearchText, LikePatterns) {
  EXPECT_EQ(make_like_pattern(" 50%_off "), R"(%50\%\_off%)");
  EXPECT_EQ(make_like_pattern("\\"), R"(%\\%)");
  EXPECT_EQ(make_like_pattern(" \t "), "%%");
  EXPECT_EQ(strip_like_wildcards(" 5%_x "), " 5x ");
}

TEST(SearchText, FullTextAndShortTerms) {
  EXPECT_EQ(build_fts_match("oil filter 10w"), R"("oil" AND "filter" AND "10w")");
  EXPECT_FALSE(build_fts_match("ab cd").has_value());
  EXPECT_EQ(build_fts_match(R"(ab"c)"), R"("ab""c")");
  // Three characters of two bytes each are a long word; tabs, line breaks
  // and no-break spaces separate words.
  EXPECT_EQ(build_fts_match("\xC3\xA9\xC3\xA9\xC3\xA9\tab\xC2\xA0xyz\n"), "\"\xC3\xA9\xC3\xA9\xC3\xA9\" AND \"xyz\"");
  EXPECT_EQ(build_short_term_patterns("ab oil"), std::vector<std::string>{"%ab%"});
  EXPECT_TRUE(build_short_term_patterns("ab cd").empty());
  EXPECT_EQ(build_short_term_patterns("x_ oil 5%"), (std::vector<std::string>{R"(%x\_%)", R"(%5\%%)"}));
}

// A search looks for at most kSearchTextMaxChars characters of what was
// typed, cut between characters and trimmed at both ends.
TEST(SearchText, CapKeepsWholeCharactersAndTrims) {
  const std::size_t n = kSearchTextMaxChars;
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string euros;
  for (std::size_t i = 0; i < n + 5; ++i) euros.append(euro);
  std::string padded = "  ";
  padded.append(n + 1, 'a').append("  ");
  std::string blank_at_cut(n - 1, 'b');
  blank_at_cut.append(" tail");
  // (typed, searched)
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  oil filter \t", "oil filter"},
      {std::string(n, 'a'), std::string(n, 'a')},
      {padded, std::string(n, 'a')},
      {std::string(60000, 'z'), std::string(n, 'z')},
      {euros, euros.substr(0, n * euro.size())},
      // The cut falls just after a blank: the blank goes too.
      {blank_at_cut, std::string(n - 1, 'b')},
      {"", ""},
  };
  for (const auto& [typed, searched] : cases) EXPECT_EQ(cap_search_text(typed), searched) << typed.substr(0, 20);
}

TEST(SearchText, AControlCharacterMatchesNothing) {
  using namespace std::string_literals;
  // Refused: NUL anywhere (even after the cut), the other C0 controls, DEL, C1.
  for (const std::string& typed : {"Ali\0"s, "\0"s, "A\x01li"s, "Ali\x1B[0m"s, "Ali\x7F"s, "Ali\xC2\x9B"s,
                                   "A\vli"s})
    EXPECT_EQ(cap_search_text(typed), std::nullopt) << typed;
  // Tab and line breaks are white space; é (C3 A9) and other letters pass.
  EXPECT_EQ(cap_search_text("\tAli\r\n"), "Ali");
  EXPECT_EQ(cap_search_text("\v Ali\xC2\x85"), "Ali");
  EXPECT_EQ(cap_search_text("Ali\xC2\x85Raza"), "Ali\xC2\x85Raza");
  EXPECT_EQ(cap_search_text("oil\tfilter"), "oil\tfilter");
  EXPECT_EQ(cap_search_text("Caf\xC3\xA9 \xC2\xA0x"), "Caf\xC3\xA9 \xC2\xA0x");
}

TEST(SearchText, SearchKey) {
  EXPECT_EQ(make_search_key("ab-12 c3"), "AB12C3");
  EXPECT_EQ(make_search_key("\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88"), "");  // Urdu script
  EXPECT_EQ(make_search_key("Caf\xC3\xA9-9"), "CAF9");
}

TEST(MoneyText, Cells) {
  struct Case {
    const char* cell;
    std::optional<std::int64_t> paisa;
  };
  const Case cases[] = {
      {"Rs. 1,234.50", 123450},
      {"1,234", 123400},
      {"PKR 1 500", 150000},
      {"Rs. 500/-", 50000},
      {"-75", -7500},
      {"Rs -250", -25000},
      {"-Rs -250", 25000},
      {".5", 50},
      {"12.345", std::nullopt},
      {"1e3", std::nullopt},
      {"USD, 5", std::nullopt},
      {"abc", std::nullopt},
      {"(500)", 50000},
      {"", std::nullopt},
      {"1,5", 1500},
      {"5.", 500},
      {".", std::nullopt},
      {"1\xC2\xA0" "250", 125000},
      {"  Rs. 99.9  ", 9990},
      {"92233720368547758.07", INT64_MAX},
      {"92233720368547758.08", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(services::csv_io::parse_money_text(c.cell), c.paisa) << c.cell;
}

TEST(MoneyText, ScaledDecimal) {
  struct Case {
    const char* text;
    int decimals;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"007", 3, 7000},
      {"-0.5", 2, -50},
      {"9223372036854775807", 2, std::nullopt},
      {"-92233720368547758.08", 2, INT64_MIN},
      {".5", 2, 50},
      {"5.", 2, 500},
      {".", 2, std::nullopt},
      {"", 2, std::nullopt},
      {"+5", 2, std::nullopt},
      {"--5", 2, std::nullopt},
      {"1.2.3", 2, std::nullopt},
      {"1 000", 2, std::nullopt},
      {"1.234", 3, 1234},
      {"1.2345", 3, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(services::csv_io::parse_scaled_decimal(c.text, c.decimals), c.value) << c.text;
}

}  // namespace
}  // namespace qalix
