// Money × quantity (or rate) ÷ divisor with exact intermediate precision.
// One family: every product-then-divide in the program goes through it, and
// each caller names the rounding it keeps.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"

namespace qalix {

// The largest amount one entry may carry: a price, a cost, a typed discount
// or charge, one payment (100,000,000.00 in paisa). Every form that takes
// such an amount refuses more, so no single typed figure comes near the
// 64-bit range; the sums made of them are still checked for overflow.
inline constexpr std::int64_t kMaxAmountPaisa = 10'000'000'000;

// True when `paisa` lies between 0 and kMaxAmountPaisa inclusive.
constexpr bool amount_in_range(std::int64_t paisa) { return paisa >= 0 && paisa <= kMaxAmountPaisa; }

// How a quotient is brought to a whole number.
enum class Rounding {
  half_away_from_zero,  // 2.5 → 3, −2.5 → −3, 2.4 → 2
  toward_zero,          // 2.9 → 2, −2.9 → −2
};

// n ÷ d rounded by `mode`. None when d is not positive or the quotient does
// not fit 64 bits; never a wrapped number. The numerator is 128 bits so a
// sum of products (a weighted average) divides exactly.
std::optional<std::int64_t> div_rounded(__int128 n, __int128 d, Rounding mode);

// a × b ÷ c computed in 128 bits (the product is always exact), rounded by
// `mode`; none as div_rounded.
inline std::optional<std::int64_t> mul_div(std::int64_t a, std::int64_t b, std::int64_t c, Rounding mode) {
  return div_rounded(static_cast<__int128>(a) * b, c, mode);
}

// a × b ÷ c rounded half away from zero; none when c ≤ 0 or it does not fit.
inline std::optional<std::int64_t> mul_div_half_up(std::int64_t a, std::int64_t b, std::int64_t c) {
  return mul_div(a, b, c, Rounding::half_away_from_zero);
}

// a × b ÷ c with the fraction dropped; none when c ≤ 0 or it does not fit.
inline std::optional<std::int64_t> mul_div_truncate(std::int64_t a, std::int64_t b, std::int64_t c) {
  return mul_div(a, b, c, Rounding::toward_zero);
}

// a × b ÷ c rounded half away from zero, pinned to the 64-bit range when
// it does not fit (for figures whose callers bound them beforehand). c must
// be positive; otherwise 0.
std::int64_t mul_div_half_up_clamped(std::int64_t a, std::int64_t b, std::int64_t c);

// The checked form: a × b ÷ c rounded half away from zero (2.5 → 3,
// −2.5 → −3). Internal error when c is not positive or the result does not
// fit 64 bits; it never returns a wrapped number.
Result<std::int64_t> mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace qalix
