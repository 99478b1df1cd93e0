// Money × quantity (or rate) ÷ divisor with exact intermediate precision and
// one rounding rule for the whole program.
#pragma once

#include <cstdint>

#include "core/error.h"

namespace qalix {

// The largest amount one entry may carry: a price, a cost, a typed discount
// or charge, one payment (100,000,000.00 in paisa). Every form that takes
// such an amount refuses more, so no single typed figure comes near the
// 64-bit range; the sums made of them are still checked for overflow.
inline constexpr std::int64_t kMaxAmountPaisa = 10'000'000'000;

// True when `paisa` lies between 0 and kMaxAmountPaisa inclusive.
constexpr bool amount_in_range(std::int64_t paisa) { return paisa >= 0 && paisa <= kMaxAmountPaisa; }

// a × b ÷ c computed in 128 bits and rounded half away from zero (2.5 → 3,
// −2.5 → −3). Internal error when c is not positive or the result does not
// fit 64 bits; it never returns a wrapped number.
Result<std::int64_t> mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace qalix
