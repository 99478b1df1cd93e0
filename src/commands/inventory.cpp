/*
 * Serves the stock screens: levels, log, batches, serials, reorder suggestions, adjustments, and
 * the admin's check and recount. The level, log and batch reads work out the user's cost view
 * under the database lock and pass it to the query. Batch and reorder rows come from helpers that
 * take an open connection and do not lock, so their callers must hold the lock. Adjusting stock
 * and opening packs run in the write transaction, the recount in the settings one. Quantities are
 * in thousandths, 1000 being one unit.
 */
#include "commands/inventory.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "commands/registry/write_tx.h"
#include "core/arith.h"
#include "core/csv.h"
#include "core/export_target.h"
#include "commands/guards.h"
#include "core/paging.h"
#include "core/quantity.h"
#include "core/search.h"
#include "core/validate.h"
#include "services/stock_adjust.h"
#include "services/time.h"

namespace qalix::commands::inventory {

namespace {


// The suggested order: back to twice the reorder point, at least one unit,
// whole units unless the unit counts in fractions. Computed in 128 bits so
// an extreme stock cannot wrap; a suggestion becomes a purchase line, so it
// is capped at the largest line a stock door takes (a level's range, whole
// units).
std::int64_t suggest_order(std::int64_t reorder_point, std::int64_t stock, bool is_fractional) {
  // The cast comes before the multiplication, so the doubling is done in 128 bits too. A reorder
  // point of 5000 with stock 2300 wants 7700, which ends as 8000 for whole units and stays 7700
  // for a fractional one. Negative stock adds to the want: -1000 gives 11000.
  __int128 want = static_cast<__int128>(reorder_point) * 2 - stock;
  // Also covers a want of zero or less: stock 12000 over a reorder point of 5000 gives -2000, and
  // the suggestion is still 1000.
  if (want < 1001) want = 1000;
  // Adding 999 before the integer division rounds a part unit up and leaves an exact multiple
  // alone. The want is positive by now, which this rounding relies on.
  if (!is_fractional) want = (want + 999) / 1000 * 1000;
  // The cap is applied after the rounding, so it must be whole units itself; otherwise a capped
  // suggestion could end in a part unit.
  static_assert(kMaxLevelMilli % 1000 == 0);
  return want > kMaxLevelMilli ? kMaxLevelMilli : static_cast<std::int64_t>(want);
}

}  // namespace

Result<wire::Page<StockRow>> stock_list(AppState& state, StockFilter filter) {
  const UserPublic user = QX_TRY(require_session(state, state.now()));
  auto db = state.db.lock();
  const CostView seen = QX_TRY(cost_view(db.conn(), user));
  db::stock::StockListQuery q;
  const auto typed = cap_search_text(filter.q);
  // Without a usable search text the answer is an empty page, not an error, and the query is not
  // run.
  if (!typed) return wire::Page<StockRow>{};
  q.q = std::string(*typed);
  q.warehouse_id = filter.warehouseId;
  q.low_stock = filter.lowStock;
  q.negative = filter.negative;
  q.limit = page_limit(filter.limit);
  q.offset = page_offset(filter.offset);
  return db::stock::stock_list(db.conn(), q, seen);
}

Result<AdjustResult> adjust_stock(AppState& state, AdjustInput input) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string reason = QX_TRY(require_reason(input.reason));

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<AdjustResult> {
    return services::stock_adjust::adjust_stock(conn, user, input, reason, now, at);
  });
}

Result<OpenPackResult> open_pack(AppState& state, OpenPackInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<OpenPackResult> {
    return services::stock_adjust::open_pack(conn, user, input, now, at);
  });
}

Result<wire::Page<LogRow>> stock_log(AppState& state, Counted<counts::Id> variant_id,
                                     std::optional<Counted<counts::Id>> warehouse_id,
                                     std::optional<Counted<counts::Paging>> limit,
                                     std::optional<Counted<counts::Paging>> offset) {
  const UserPublic user = QX_TRY(require_session(state, state.now()));
  auto db = state.db.lock();
  const CostView seen = QX_TRY(cost_view(db.conn(), user));
  return db::stock::log_page(db.conn(), variant_id, warehouse_id, page_limit(limit), page_offset(offset), seen);
}

namespace {

Result<std::vector<BatchRow>> list_batch_rows(db::Connection& conn, const BatchFilter& filter,
                                              const std::string& today, CostView seen) {
  std::optional<std::string> limit_date;
  if (filter.expiringWithinDays) {
    // Held to 0 to 3650 days, so a negative number means today and a huge one cannot upset the
    // date sum. With 30 days, 15 January 2025 gives 14 February; 9999 is cut to 3650.
    const std::int64_t days = std::clamp<std::int64_t>(*filter.expiringWithinDays, 0, 3650);
    // A date text that does not parse counts from 1 January 1970 instead of failing the read.
    const auto base = services::time::parse_date(today).value_or(date::year_month_day{date::year{1970} / 1 / 1});
    // The sum goes through sys_days because a year_month_day has no day arithmetic; months and
    // leap years carry over correctly.
    limit_date = services::time::format_date(date::year_month_day{date::sys_days{base} + date::days{days}});
  }
  std::optional<std::string_view> limit_view;
  // The view points into limit_date, which must stay alive and unchanged until the query has run.
  // With no window asked for, both stay empty and no expiry limit is passed.
  if (limit_date) limit_view = *limit_date;
  return db::stock::batch_rows(conn, filter.variantId, limit_view, filter.warehouseId, today, seen);
}

}  // namespace

Result<std::vector<BatchRow>> list_batches(AppState& state, BatchFilter filter) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  const CostView seen = QX_TRY(cost_view(db.conn(), user));
  const std::string today = QX_TRY(services::time::business_date_text(db.conn(), now));
  return list_batch_rows(db.conn(), filter, today, seen);
}

Result<std::vector<SerialRow>> serial_lookup(AppState& state, std::string q) {
  QX_CHECK(require_session(state, state.now()));
  const auto typed = cap_search_text(q);
  if (!typed) return std::vector<SerialRow>{};
  const std::string key = make_search_key(*typed);
  // Measured in bytes of the search key, not of the typed text. A shorter key answers an empty
  // list before the database is locked.
  if (key.size() < 3) return std::vector<SerialRow>{};
  auto db = state.db.lock();
  return db::stock::serial_rows(db.conn(), key);
}

Result<VariantLots> variant_lots(AppState& state, Counted<counts::Id> variant_id,
                                 std::optional<Counted<counts::Id>> warehouse_id) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  // Resolved once and used for each read below, so the lists and totals speak of the same
  // warehouse; the one lock held throughout keeps them from the same state of the stock.
  const std::int64_t warehouse = QX_TRY(services::stock::resolve_warehouse(conn, warehouse_id));
  const CostView seen = QX_TRY(cost_view(conn, user));
  const std::string today = QX_TRY(services::time::business_date_text(conn, now));
  VariantLots lots;
  lots.batches = QX_TRY(list_batch_rows(conn, BatchFilter{variant_id, std::nullopt, warehouse}, today, seen));
  lots.serials = QX_TRY(db::stock::serials_in_stock(conn, variant_id, warehouse));
  lots.belowZero = QX_TRY(db::stock::batch_rows(conn, variant_id, std::nullopt, warehouse, today, seen, true));
  lots.atZero = QX_TRY(db::stock::zero_batch_rows(conn, variant_id, warehouse, today, seen));
  std::tie(lots.qtyMilli, lots.damagedMilli) = QX_TRY(db::stock::warehouse_stock(conn, variant_id, warehouse));
  // No batch is given here, so this is the level kept outside the batches.
  std::tie(lots.unbatchedMilli, lots.unbatchedDamagedMilli) =
      QX_TRY(db::stock::read_stock_level(conn, variant_id, warehouse, std::nullopt));
  return lots;
}

namespace {

Result<std::vector<ReorderRow>> list_reorder_rows(db::Connection& conn, std::optional<std::int64_t> supplier_id) {
  auto candidates = QX_TRY(db::stock::reorder_candidates(conn, supplier_id));
  std::vector<ReorderRow> rows;
  rows.reserve(candidates.size());
  for (auto& c : candidates) {
    // Filled in here because the fractional flag sits on the candidate, not on the row that is
    // returned.
    c.row.suggestedMilli = suggest_order(c.row.reorderPointMilli, c.row.stockMilli, c.is_fractional);
    rows.push_back(std::move(c.row));
  }
  return rows;
}

}  // namespace

Result<std::vector<ReorderRow>> reorder_list(AppState& state, std::optional<Counted<counts::Id>> supplier_id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return list_reorder_rows(db.conn(), supplier_id);
}

Result<std::int64_t> export_reorder(AppState& state, std::optional<Counted<counts::Id>> supplier_id, ExportPath path) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  // Checked before the rows are read, so a refused path ends the export early.
  const auto target = QX_TRY(path.file(state));
  std::vector<ReorderRow> rows;
  {
    // The inner block frees the database before the cells are built and the file is written.
    auto db = state.db.lock();
    rows = QX_TRY(list_reorder_rows(db.conn(), supplier_id));
  }
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const auto& r : rows)
    cells.push_back({guard_csv_cell(r.code), guard_csv_cell(r.name), guard_csv_cell(r.unitCode.value_or("")),
                     format_qty_plain(r.stockMilli), format_qty_plain(r.suggestedMilli),
                     guard_csv_cell(r.supplier.value_or(""))});
  // The column names must keep the order of the six cells pushed above.
  return write_csv_file(target, {"code", "name", "unit", "in_stock", "order_qty", "supplier"}, cells);
}

Result<std::vector<Mismatch>> stock_check(AppState& state) {
  QX_CHECK(require_admin(state, state.now()));
  auto db = state.db.lock();
  return services::stock::find_stock_mismatches(db.conn());
}

Result<std::int64_t> recount_stock(AppState& state) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  const std::string at = format_instant(now);
  // The recount repairs the stock itself, so it passes no write gate.
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<std::int64_t> {
    return services::stock_adjust::recount_stock(conn, user, at);
  });
}

}  // namespace qalix::commands::inventory
