// The records and enums of `src/commands/inventory` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/export_path.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/stock.h"
#include "services/stock.h"
#include "services/stock_adjust.h"

namespace qalix::commands::inventory {

using db::stock::BatchRow;
using db::stock::LogRow;
using db::stock::ReorderRow;
using db::stock::SerialRow;
using db::stock::StockRow;
using services::stock::BatchFilter;
using services::stock::Mismatch;
using services::stock::StockFilter;
using services::stock::VariantLots;
using services::stock_adjust::AdjustInput;
using services::stock_adjust::AdjustMode;
using services::stock_adjust::AdjustResult;
using services::stock_adjust::OpenPackInput;
using services::stock_adjust::OpenPackResult;

// ---- the commands ----
// Reads take the session guard only (the reorder list and its export need
// canAddInventory); writes run in one transaction behind the write gate.
// The reads that answer a cost or a stock value (the stock list, the
// movement log, batches and lots) leave it null for a user the cost rule
// (CostView) keeps from seeing it.

// One page of stock per variant, over all warehouses or one.
Result<wire::Page<StockRow>> stock_list(AppState& state, StockFilter filter);
// Adds, removes, counts, sets aside as damaged, disposes of or writes off
// stock of one level (canAddInventory).
Result<AdjustResult> adjust_stock(AppState& state, AdjustInput input);
// Turns packs into loose units (canAddInventory; module loose_units).
Result<OpenPackResult> open_pack(AppState& state, OpenPackInput input);
// A variant's movements, newest first.
Result<wire::Page<LogRow>> stock_log(AppState& state, Counted<counts::Id> variant_id,
                                     std::optional<Counted<counts::Id>> warehouse_id,
                                     std::optional<Counted<counts::Paging>> limit,
                                     std::optional<Counted<counts::Paging>> offset);
// Batches with stock, earliest expiry first.
Result<std::vector<BatchRow>> list_batches(AppState& state, BatchFilter filter);
// Serial numbers whose letters and digits contain the typed ones.
Result<std::vector<SerialRow>> serial_lookup(AppState& state, std::string q);
// The batches and in-stock serials of a variant in one warehouse.
Result<VariantLots> variant_lots(AppState& state, Counted<counts::Id> variant_id,
                                 std::optional<Counted<counts::Id>> warehouse_id);
// Variants at or below their reorder point, with a suggested quantity.
Result<std::vector<ReorderRow>> reorder_list(AppState& state, std::optional<Counted<counts::Id>> supplier_id);
// The same list as a CSV file at `path`, which must pass ExportTarget::file
// ("errors.exportFailed", nothing written); returns the number of data rows.
Result<std::int64_t> export_reorder(AppState& state, std::optional<Counted<counts::Id>> supplier_id, ExportPath path);
// Every level that differs from the sum of its log rows (admin).
Result<std::vector<Mismatch>> stock_check(AppState& state);
// Sets every such level to its log sum (admin); returns how many.
Result<std::int64_t> recount_stock(AppState& state);

}  // namespace qalix::commands::inventory
