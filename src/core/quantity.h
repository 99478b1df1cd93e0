// A quantity that a person typed or a file carried: a value only the range
// check can make, as CheckedAmount is for money. Every quantity field of a
// command's input and of a file that is read is one of these, so a door
// that skips the check does not compile.
//
//   struct AdjustInput { …; Quantity<"errors.quantity"> qtyMilli; };
//
// Quantities are milli-units (1000 = one unit). The message key and the
// range are part of the type; decoding a number out of range refuses the
// command with that validation key before its handler runs (see core/wire.h
// CheckedNumber), so nothing is written. The value reads freely (`value()`
// or the implicit conversion); making one from a number that is not a
// literal takes `from` or `checked`, and one read back from this program's
// own database `from_stored`.
//
// The range keeps every figure made of a quantity computable: one quantity
// is at most kMaxQtyMilli (one million units), and so is every stock level
// the program writes (see level_in_range), so a level times any cost up to
// kMaxAmountPaisa is at most 10^19 before its division by 1000, exact in the
// 128-bit helpers of core/arith and, divided, far inside 64 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/checked_integer.h"
#include "core/error.h"

namespace qalix {

// The largest quantity one entry may carry, in milli-units: one million
// units of anything. A bill line, a purchase line, an adjustment, a transfer
// line: every form refuses more.
inline constexpr std::int64_t kMaxQtyMilli = 1'000'000'000;

// True when a stock level (one variant in one warehouse and batch), a
// variant's stock over all its levels, or a damaged count may hold
// `milli`: −kMaxQtyMilli … kMaxQtyMilli. A write that would leave it is
// refused ("errors.quantity").
constexpr bool level_in_range(std::int64_t milli) { return milli >= -kMaxQtyMilli && milli <= kMaxQtyMilli; }

// A quantity from `Least` to `Most` inclusive, refused with `Key`. `Least`
// is 0, or −kMaxQtyMilli where a sign is allowed (a bill line that takes
// goods back), or a door's own least (a conversion factor of at least 1);
// `Most` is kMaxQtyMilli unless the door's own range is another (a unit's
// conversion factor). A door with a further rule (at least one unit, whole
// units) keeps it and its key.
template <MessageKey Key, std::int64_t Least, std::int64_t Most = kMaxQtyMilli>
using CheckedQuantity = CheckedInteger<MilliUnit, Key, Least, Most>;

// A nullable quantity read back from the database (see from_stored).
template <class Q>
constexpr std::optional<Q> stored_quantity(StoredKey key, std::optional<std::int64_t> milli) {
  if (!milli) return std::nullopt;
  return Q::from_stored(key, *milli);
}

// 0 … kMaxQtyMilli: a count, an amount of goods moved, hours worked.
template <MessageKey Key>
using Quantity = CheckedQuantity<Key, 0>;
// −kMaxQtyMilli … kMaxQtyMilli: a bill line (negative takes goods back), or
// a quantity whose negative its door refuses with a key of its own.
template <MessageKey Key>
using SignedQuantity = CheckedQuantity<Key, -kMaxQtyMilli>;

}  // namespace qalix
