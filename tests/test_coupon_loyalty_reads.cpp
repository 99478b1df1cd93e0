// The coupon code key and the loyalty/coupon-use reads shared by the bill
// computation and the retail programme screens.
#include <gtest/gtest.h>

#include "db/repo/loyalty.h"
#include "harness.h"
#include "services/coupon_code.h"

namespace qalix {
namespace {

TEST(CouponCodeKey, RemovesEveryWhiteSpaceAndUpperCases) {
  struct Case {
    const char* in;
    const char* key;
  } cases[] = {
      {"save10", "SAVE10"},
      {"  eid 2026 ", "EID2026"},
      {"a\tb\nc\u00a0d\u3000e", "ABCDE"},
      {"stra\u00dfe", "STRASSE"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(services::coupon_code::make_coupon_code_key(c.in), c.key) << c.in;
}

}  // namespace
}  // namespace qalix
