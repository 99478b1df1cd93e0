// The records and enums of `src/commands/inventory` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/stock.h"
#include "services/stock.h"

namespace qalix::commands::inventory {

struct StockFilter {
  std::string q;
  // Null = all warehouses together.
  std::optional<std::int64_t> warehouseId;
  // At or below the reorder point.
  bool lowStock = false;
  // Below zero (sold at zero stock).
  bool negative = false;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  bool operator==(const StockFilter&) const = default;
};
QX_RECORD(StockFilter, "src/commands/inventory", q, warehouseId, lowStock, negative, limit, offset)

enum class AdjustMode { add, remove, count, damage, dispose_damaged, write_off };
QX_ENUM(AdjustMode, "src/commands/inventory", add, remove, count, damage, dispose_damaged, write_off)

struct AdjustInput {
  std::int64_t variantId = 0;
  std::optional<std::int64_t> warehouseId;
  std::optional<std::int64_t> batchId;
  AdjustMode mode{};
  std::int64_t qtyMilli = 0;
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
  std::int64_t looseVariantId = 0;
  // How many packs (drums, cartons) to open.
  std::int64_t packsMilli = 0;
  std::optional<std::int64_t> warehouseId;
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

struct BatchFilter {
  std::optional<std::int64_t> variantId;
  // Expiring within this many days (expired ones included).
  std::optional<std::int64_t> expiringWithinDays;
  std::optional<std::int64_t> warehouseId;
  bool operator==(const BatchFilter&) const = default;
};
QX_RECORD(BatchFilter, "src/commands/inventory", variantId, expiringWithinDays, warehouseId)

using db::stock::BatchRow;
using db::stock::LogRow;
using db::stock::ReorderRow;
using db::stock::SerialRow;
using db::stock::StockRow;
using services::stock::Mismatch;

struct VariantLots {
  std::vector<BatchRow> batches;
  // Serials in stock in the warehouse.
  std::vector<std::string> serials;
  bool operator==(const VariantLots&) const = default;
};
QX_RECORD(VariantLots, "src/commands/inventory", batches, serials)

// ---- the commands ----
// Reads take the session guard only (the reorder list and its export need
// canAddInventory); writes run in one transaction behind the write gate.

// One page of stock per variant, over all warehouses or one.
Result<wire::Page<StockRow>> stock_list(AppState& state, StockFilter filter);
// Adds, removes, counts, sets aside as damaged, disposes of or writes off
// stock of one level (canAddInventory).
Result<AdjustResult> adjust_stock(AppState& state, AdjustInput input);
// Turns packs into loose units (canAddInventory; module loose_units).
Result<OpenPackResult> open_pack(AppState& state, OpenPackInput input);
// A variant's movements, newest first.
Result<wire::Page<LogRow>> stock_log(AppState& state, std::int64_t variant_id, std::optional<std::int64_t> warehouse_id,
                                     std::optional<std::int64_t> limit, std::optional<std::int64_t> offset);
// Batches with stock, earliest expiry first.
Result<std::vector<BatchRow>> list_batches(AppState& state, BatchFilter filter);
// Serial numbers whose letters and digits contain the typed ones.
Result<std::vector<SerialRow>> serial_lookup(AppState& state, std::string q);
// The batches and in-stock serials of a variant in one warehouse.
Result<VariantLots> variant_lots(AppState& state, std::int64_t variant_id, std::optional<std::int64_t> warehouse_id);
// Variants at or below their reorder point, with a suggested quantity.
Result<std::vector<ReorderRow>> reorder_list(AppState& state, std::optional<std::int64_t> supplier_id);
// The same list as a CSV file at `path`; returns the number of data rows.
Result<std::int64_t> export_reorder(AppState& state, std::optional<std::int64_t> supplier_id, std::string path);
// Every level that differs from the sum of its log rows (admin).
Result<std::vector<Mismatch>> stock_check(AppState& state);
// Sets every such level to its log sum (admin); returns how many.
Result<std::int64_t> recount_stock(AppState& state);

}  // namespace qalix::commands::inventory
