/*
 * Checks exact integer arithmetic and business dates. One part multiplies two 64-bit numbers,
 * divides, and compares the rounding variants on ties, signs and results that do not fit. The
 * other turns a UTC moment into the shop's date, first with an explicit zone and start hour, then
 * with both read from the settings row. Most cases are table rows, so a new boundary is usually
 * one more row.
 */
#include <gtest/gtest.h>

#include "core/arith.h"
#include "core_fixture.h"
#include "services/time.h"

namespace qalix::test {
namespace {

// A tie moves away from zero whatever the sign: 2.5 gives 3 and -2.5 gives -3. Off a tie the
// nearest integer wins: 1000 * 1700 / 11700 is about 145.3 and gives 145.
TEST(MulDivRound, HalvesAwayFromZero) {
  struct Case {
    std::int64_t a, b, c, expected;
  };
  const Case cases[] = {
      {5, 1, 2, 3},           {-5, 1, 2, -3},        {1, 1, 3, 0},           {2, 1, 3, 1},
      {-2, 1, 3, -1},         {1000, 1700, 11700, 145}, {250, 1000, 3000, 83}, {7, -1, 2, -4},
      {0, 5, 7, 0},           {3, 1, 2, 2},          {-3, 1, 2, -2},
      // Products beyond 64 bits are divided exactly.
      {INT64_MAX, 1000, 1000, INT64_MAX},
      {4000000000000000000, 9, 10, 3600000000000000000},
      {INT64_MIN, 1, 1, INT64_MIN},
  };
  for (const auto& c : cases) {
    auto r = mul_div_round(c.a, c.b, c.c);
    ASSERT_TRUE(r.ok()) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(*r, c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

// The quotient must fit, not the product: INT64_MIN * -1 is one more than INT64_MAX and is
// refused. The divisor must be positive, so -3 is refused like 0.
TEST(MulDivRound, OverflowAndBadDivisorAreInternalErrors) {
  for (auto r : {mul_div_round(INT64_MAX, 2, 1), mul_div_round(INT64_MIN, -1, 1), mul_div_round(INT64_MAX, 3, 2),
                 mul_div_round(1, 1, 0), mul_div_round(1, 1, -3)}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Internal);
  }
}

// Every rounding of the one multiply-divide family on the same inputs: the
// .5 boundaries both ways, negatives, products beyond 64 bits, and results
// that do not fit (refused, or pinned where the caller asked for it).
TEST(MulDivFamily, EachRoundingByName) {
  constexpr auto none = std::nullopt;
  struct Case {
    std::int64_t a, b, c;
    // Empty means refused. The clamped form cannot refuse, so it pins to the 64-bit limit on the
    // result's side, or gives 0 when the divisor is not positive.
    std::optional<std::int64_t> half_up, truncated;
    std::int64_t clamped;
  };
  const Case cases[] = {
      {5, 1, 2, 3, 2, 3},                 // 2.5
      {-5, 1, 2, -3, -2, -3},             // −2.5
      {5, -1, 2, -3, -2, -3},             // the sign from either factor
      {1499, 1, 1000, 1, 1, 1},           // 1.499
      {1500, 1, 1000, 2, 1, 2},           // 1.5
      {-1500, 1, 1000, -2, -1, -2},       // −1.5
      {-1499, 1, 1000, -1, -1, -1},       // −1.499
      {2999, 1, 1000, 3, 2, 3},           // 2.999
      {7, 3, 10, 2, 2, 2},                // 2.1
      {0, 9, 7, 0, 0, 0},
      {INT64_MAX, 1000, 1000, INT64_MAX, INT64_MAX, INT64_MAX},  // exact beyond 64 bits
      {INT64_MIN, 3, 3, INT64_MIN, INT64_MIN, INT64_MIN},
      {INT64_MAX, 2, 1, none, none, INT64_MAX},                  // too large: refused or pinned
      {INT64_MIN, 2, 1, none, none, INT64_MIN},
      {INT64_MAX, -3, 2, none, none, INT64_MIN},
      {INT64_MAX, INT64_MAX, INT64_MAX - 1, none, none, INT64_MAX},
      {1, 1, 0, none, none, 0},                                  // no divisor
      {1, 1, -2, none, none, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " * " << c.b << " / " << c.c);
    EXPECT_EQ(mul_div_half_up(c.a, c.b, c.c), c.half_up);
    EXPECT_EQ(mul_div_truncate(c.a, c.b, c.c), c.truncated);
    EXPECT_EQ(mul_div_half_up_clamped(c.a, c.b, c.c), c.clamped);
    const auto checked = mul_div_round(c.a, c.b, c.c);
    // Must stop on a mismatch, because half_up is dereferenced below and is empty for refused
    // rows.
    ASSERT_EQ(checked.ok(), c.half_up.has_value());
    if (checked.ok()) {
      EXPECT_EQ(*checked, *c.half_up);
    } else {
      EXPECT_EQ(checked.error().kind(), ErrorKind::Internal);
    }
  }
}

// A weighted average: a sum of two products over a 128-bit divisor.
TEST(MulDivFamily, WideNumeratorDividesExactly) {
  const __int128 big = static_cast<__int128>(INT64_MAX) * 3;
  EXPECT_EQ(div_rounded(big, 3, Rounding::half_away_from_zero), INT64_MAX);
  // 3 * INT64_MAX + 1 is 3 * 2^63 - 2, so a sixth of it is 2^62 - 1/3. Rounding gives 2^62, where
  // truncation would give INT64_MAX / 2.
  EXPECT_EQ(div_rounded(big + 1, 6, Rounding::half_away_from_zero), (INT64_MAX / 2) + 1);
  EXPECT_EQ(div_rounded(big, 2, Rounding::toward_zero), std::nullopt);
  EXPECT_EQ(div_rounded(7, static_cast<__int128>(INT64_MAX) * 4, Rounding::half_away_from_zero), 0);
  EXPECT_EQ(div_rounded(-7, 2, Rounding::half_away_from_zero), -4);
  EXPECT_EQ(div_rounded(-7, 2, Rounding::toward_zero), -3);
  EXPECT_EQ(div_rounded(1, 0, Rounding::toward_zero), std::nullopt);
}

TEST(BusinessDate, ZoneAndStartHour) {
  struct Case {
    const char* moment;
    const char* zone;
    std::int64_t hour;
    const char* expected;
  };
  // Local time before the start hour belongs to the previous day: 22:30 UTC is 03:30 in Karachi,
  // before 4, so it stays on the 5th, while 23:30 UTC is 04:30 and opens the 6th.
  const Case cases[] = {
      {"2026-03-05T22:30:00.000Z", "Asia/Karachi", 4, "2026-03-05"},
      {"2026-03-05T23:30:00.000Z", "Asia/Karachi", 4, "2026-03-06"},
      {"2026-03-05T19:30:00.000Z", "Asia/Karachi", 0, "2026-03-06"},
      {"2026-03-05T23:30:00.000Z", "", 0, "2026-03-05"},
      {"2026-03-05T23:30:00.000Z", "asia/karachi", 0, "2026-03-05"},  // unknown: UTC
      {"2026-03-05T23:30:00.000Z", "Mars/Olympus", 0, "2026-03-05"},
      {"2026-03-06T02:00:00.000Z", "UTC", 30, "2026-03-05"},  // 30 counts as 23
      {"2026-03-06T00:30:00.000Z", "UTC", -2, "2026-03-06"},  // −2 counts as 0
      // Daylight saving: New York is UTC−4 in July, UTC−5 in January.
      {"2026-07-01T03:30:00.000Z", "America/New_York", 0, "2026-06-30"},
      {"2026-01-01T04:30:00.000Z", "America/New_York", 0, "2025-12-31"},
      {"2026-01-01T05:30:00.000Z", "America/New_York", 0, "2026-01-01"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(services::time::format_date(services::time::business_date_at(at(c.moment), c.zone, c.hour)), c.expected)
        << c.moment << " " << c.zone << " " << c.hour;
}

class BusinessDateDbTest : public CoreDbTest {};

TEST_F(BusinessDateDbTest, ReadsTheShopSettings) {
  auto db = state().db.lock();
  ASSERT_TRUE(db->execute("UPDATE shop_settings SET timezone = 'Asia/Karachi', business_day_start_hour = 4").ok());
  // The moment is 04:30 in Karachi, just past the start hour. Read as UTC it would fall on the
  // 5th, so the 6th shows that the stored zone is used.
  auto d = services::time::compute_business_date(*db, at("2026-03-05T23:30:00.000Z"));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(services::time::format_date(*d), "2026-03-06");
}

TEST(DateText, StrictParse) {
  // 2024 is a leap year and 2026 is not, so the same day is valid here and refused below.
  EXPECT_TRUE(services::time::parse_date("2024-02-29").has_value());
  for (const char* bad : {"2026-02-29", "2026-3-05", "2026-03-05T00", "20260305", "2026-13-01", "abcd-ef-gh"})
    EXPECT_FALSE(services::time::parse_date(bad).has_value()) << bad;
}

}  // namespace
}  // namespace qalix::test
