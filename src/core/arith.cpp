/*
 * Divides in 128 bits and narrows to 64 only after a range check; the two 64-bit entry points
 * share that division and differ in how they answer a failure.
 */
#include "core/arith.h"

#include <limits>

namespace qalix {

std::optional<std::int64_t> div_rounded(__int128 n, __int128 d, Rounding mode) {
  if (d <= 0) return std::nullopt;
  __int128 q = n / d;  // toward zero
  if (mode == Rounding::half_away_from_zero) {
    const __int128 r = n - q * d;
    const __int128 abs_r = r < 0 ? -r : r;
    // −5 ÷ 2 gives q = −2 and r = −1; 1 ≥ 2 − 1, so q steps to −3. The sign comes from n because q
    // may be 0.
    if (abs_r >= d - abs_r) q += n < 0 ? -1 : 1;  // 2·|r| ≥ d, without doubling
  }
  if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(q);
}

std::int64_t mul_div_half_up_clamped(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c <= 0) return 0;
  if (auto v = mul_div_half_up(a, b, c)) return *v;
  const bool negative = (a < 0) != (b < 0) && a != 0 && b != 0;
  return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

Result<std::int64_t> mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c <= 0) return AppError::internal("mul_div_round: divisor must be positive");
  auto v = mul_div_half_up(a, b, c);
  if (!v) return AppError::internal("mul_div_round: result does not fit 64 bits");
  return *v;
}

}  // namespace qalix
