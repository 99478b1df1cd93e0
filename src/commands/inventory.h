// The records and enums of `src/commands/inventory` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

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

struct SerialRow {
  std::int64_t id = 0;
  std::string serial;
  std::int64_t variantId = 0;
  std::string name;
  std::string status;
  std::optional<std::string> warehouse;
  std::optional<std::string> poNo;
  std::optional<std::string> supplier;
  std::optional<std::string> receivedDate;
  std::optional<std::int64_t> invoiceId;
  std::optional<std::string> invoiceNo;
  std::optional<std::string> soldDate;
  std::optional<std::string> customer;
  std::int64_t warrantyMonths = 0;
  bool operator==(const SerialRow&) const = default;
};
QX_RECORD(SerialRow, "src/commands/inventory", id, serial, variantId, name, status, warehouse, poNo, supplier, receivedDate, invoiceId, invoiceNo, soldDate, customer, warrantyMonths)

struct ReorderRow {
  std::int64_t variantId = 0;
  std::int64_t productId = 0;
  std::string name;
  std::string code;
  std::optional<std::string> unitCode;
  std::int64_t stockMilli = 0;
  std::int64_t reorderPointMilli = 0;
  // Enough to get back to twice the reorder point.
  std::int64_t suggestedMilli = 0;
  std::int64_t costPaisa = 0;
  std::optional<std::int64_t> supplierId;
  std::optional<std::string> supplier;
  bool operator==(const ReorderRow&) const = default;
};
QX_RECORD(ReorderRow, "src/commands/inventory", variantId, productId, name, code, unitCode, stockMilli, reorderPointMilli, suggestedMilli, costPaisa, supplierId, supplier)

}  // namespace qalix::commands::inventory
