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
// Two ranges. One entry that becomes a bill line (a line, a job card's part,
// a return of a line) is at most kMaxQtyMilli, one million units. A stock
// level, a variant's stock over all its levels, a damaged count, and a line
// of the stock doors that are no bill line (an adjustment or count, a
// purchase line in base units, a receipt, a transfer, a pack opening, a
// return to the supplier, a branch file's line) are at most kMaxLevelMilli,
// a million million units: a wholesaler's tonnes in grams or a tank farm's
// litres in ml fit many times over. A level times a cost is computed in the
// 128-bit helpers of core/arith (10^15 × kMaxAmountPaisa is 10^25); a value
// that does not fit 64 bits once divided is listed as none and left out of
// the totals.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/checked_integer.h"
#include "core/error.h"

namespace qalix {

// The largest quantity one bill line may carry, in milli-units: one million
// units of anything. A line of a bill (and what comes back of one) refuses
// more.
inline constexpr std::int64_t kMaxQtyMilli = 1'000'000'000;

// The largest stock level, in milli-units: 10^12 units. Every level, every
// variant's stock over all its levels and every damaged count is within
// ±kMaxLevelMilli, and so is one line of the stock doors that are no bill
// line (LevelQuantity).
inline constexpr std::int64_t kMaxLevelMilli = 1'000'000'000'000'000;
static_assert(kMaxLevelMilli >= kMaxQtyMilli && kMaxLevelMilli <= std::numeric_limits<std::int64_t>::max() / 4,
              "a level plus a line plus a level never leaves 64 bits");

// True when a stock level (one variant in one warehouse and batch), a
// variant's stock over all its levels, or a damaged count may hold
// `milli`: −kMaxLevelMilli … kMaxLevelMilli. A write that would leave it is
// refused ("errors.quantity", naming the level: see StockLevel).
constexpr bool level_in_range(std::int64_t milli) { return milli >= -kMaxLevelMilli && milli <= kMaxLevelMilli; }

// A quantity from `Least` to `Most` inclusive, refused with `Key`. `Least`
// is 0, or −kMaxQtyMilli where a sign is allowed (a bill line that takes
// goods back), or a door's own least (a conversion factor of at least 1);
// `Most` is kMaxQtyMilli unless the door's own range is another (a stock
// door's kMaxLevelMilli, a unit's conversion factor). A door with a further
// rule (at least one unit, whole units) keeps it and its key.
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
// 0 … kMaxLevelMilli: one line of a stock door that is no bill line (an
// adjustment, a purchase line, a receipt, a transfer, a pack opening, a
// return to the supplier, a branch file's line).
template <MessageKey Key>
using LevelQuantity = CheckedQuantity<Key, 0, kMaxLevelMilli>;
// −kMaxLevelMilli … kMaxLevelMilli: a variant's stock as read and sent back.
template <MessageKey Key>
using SignedLevel = CheckedQuantity<Key, -kMaxLevelMilli, kMaxLevelMilli>;

// The stock level a movement would take beyond ±kMaxLevelMilli, named in
// the refusal ("errors.quantity" with this as its detail key) so the person
// sees which level is full, not only that the line was refused.
enum class StockLevel { warehouse, batch, variant, damaged };
constexpr std::string_view stock_level_key(StockLevel level) {
  switch (level) {
    case StockLevel::warehouse: return "errors.levelWarehouseFull";
    case StockLevel::batch: return "errors.levelBatchFull";
    case StockLevel::variant: return "errors.levelVariantFull";
    case StockLevel::damaged: return "errors.levelDamagedFull";
  }
  return "errors.levelWarehouseFull";
}
// The refusal of a movement that would take `level` beyond its range.
inline AppError level_full(StockLevel level) {
  return AppError::validation("errors.quantity", std::string(stock_level_key(level)));
}

}  // namespace qalix
