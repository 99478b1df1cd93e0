// Stock changed by hand: an adjustment (added, removed, counted, damaged,
// damaged stock disposed of, written off; serials named one by one for
// serialised items), the opening of packs into their loose product, and the
// recount that sets the stored levels back to the movement log. Each
// runs inside the caller's write transaction, which rolls everything back on
// error, writes its movements through the stock writer and appends its audit
// entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/quantity.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::services::stock_adjust {

enum class AdjustMode { add, remove, count, damage, dispose_damaged, write_off };
QX_ENUM(AdjustMode, "src/commands/inventory", add, remove, count, damage, dispose_damaged, write_off)

struct AdjustInput {
  Counted<counts::Id> variantId = 0;
  std::optional<Counted<counts::Id>> warehouseId;
  std::optional<Counted<counts::Id>> batchId;
  AdjustMode mode{};
  // For "count": what was counted.
  LevelQuantity<"errors.quantity"> qtyMilli;
  std::string reason;
  // Serialised items: the serials added or taken out.
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const AdjustInput&) const = default;
};
QX_RECORD(AdjustInput, "src/commands/inventory", variantId, warehouseId, batchId, mode, qtyMilli, reason, serials)

struct AdjustResult {
  // Stock at that level afterwards.
  std::int64_t qtyMilli = 0;
  std::int64_t damagedMilli = 0;
  // What was booked (for "count": the difference).
  std::int64_t changeMilli = 0;
  bool operator==(const AdjustResult&) const = default;
};
QX_RECORD(AdjustResult, "src/commands/inventory", qtyMilli, damagedMilli, changeMilli)

struct OpenPackInput {
  // The loose product's variant (litres, pieces); its pack is the product it opens from.
  Counted<counts::Id> looseVariantId = 0;
  // How many packs (drums, cartons) to open.
  LevelQuantity<"errors.quantity"> packsMilli;
  std::optional<Counted<counts::Id>> warehouseId;
  bool operator==(const OpenPackInput&) const = default;
};
QX_RECORD(OpenPackInput, "src/commands/inventory", looseVariantId, packsMilli, warehouseId)

struct OpenPackResult {
  std::int64_t packLeftMilli = 0;
  std::int64_t looseNowMilli = 0;
  // Cost of one loose unit from this pack.
  std::int64_t looseCostPaisa = 0;
  bool operator==(const OpenPackResult&) const = default;
};
QX_RECORD(OpenPackResult, "src/commands/inventory", packLeftMilli, looseNowMilli, looseCostPaisa)

// Adjusts the stock of one variant at one level for `reason` (already checked)
// and answers the level after it. The level is in the named warehouse, or in
// the default one when none is named (a count is compared with that level
// alone, never with the stock of all warehouses). Refusals include "errors.productGone",
// "errors.batchGone", "errors.quantity", "errors.wholeUnits",
// "errors.damagedQuantity", "errors.serialsCount", "errors.serialInvalid",
// "errors.serialInStock", "errors.serialNotInStock" (each saying where the
// unit is) and "errors.outOfStock".
Result<AdjustResult> adjust_stock(db::Connection& conn, const UserPublic& user, const AdjustInput& input,
                                  const std::string& reason, TimePoint now, const std::string& at);

// Opens packs of the loose item's pack product into the loose item, the loose
// cost taken from the pack's. Refusals include the loose units module off,
// "errors.productGone", "errors.notALooseItem", "errors.quantity",
// "errors.outOfStock".
Result<OpenPackResult> open_pack(db::Connection& conn, const UserPublic& user, const OpenPackInput& input,
                                 TimePoint now, const std::string& at);

// Sets every stored level that disagrees with the movement log to the log's
// sum (stock::reset_levels_to_log), with one audit entry listing them (none
// when all agree), and answers how many were reset. Log sums that would set
// a level, or a variant's stock over its levels, beyond the range of a level
// (further out than it stands) refuse the whole recount as a movement would
// be refused ("errors.quantity" naming the level: level_full); nothing is set.
Result<std::int64_t> recount_stock(db::Connection& conn, const UserPublic& user, std::string_view at);

}  // namespace qalix::services::stock_adjust
