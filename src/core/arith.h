// Money × quantity (or rate) ÷ divisor with exact intermediate precision and
// one rounding rule for the whole program.
#pragma once

#include <cstdint>

#include "core/error.h"

namespace qalix {

// a × b ÷ c computed in 128 bits and rounded half away from zero (2.5 → 3,
// −2.5 → −3). Internal error when c is not positive or the result does not
// fit 64 bits; it never returns a wrapped number.
Result<std::int64_t> mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace qalix
