#include "core/arith.h"

namespace qalix {

Result<std::int64_t> mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c <= 0) return AppError::internal("mul_div_round: divisor must be positive");
  const __int128 n = static_cast<__int128>(a) * b;  // |a·b| < 2^126: exact
  __int128 q = n / c;
  const __int128 r = n - q * c;
  const __int128 abs_r = r < 0 ? -r : r;
  if (2 * abs_r >= c) q += n < 0 ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) return AppError::internal("mul_div_round: result does not fit 64 bits");
  return static_cast<std::int64_t>(q);
}

}  // namespace qalix
