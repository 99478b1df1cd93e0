#include "commands/inventory.h"

#include <algorithm>
#include <limits>

#include "commands/write_tx.h"
#include "core/arith.h"
#include "core/csv.h"
#include "core/guards.h"
#include "core/search.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/modules.h"
#include "services/time.h"

namespace qalix::commands::inventory {

namespace repo = qalix::db::stock;
using services::AuditEntry;
using services::stock::StockMovement;

namespace {

std::int64_t page_limit(std::optional<std::int64_t> limit) { return limit ? std::clamp<std::int64_t>(*limit, 1, 500) : 100; }
std::int64_t page_offset(std::optional<std::int64_t> offset) { return offset && *offset > 0 ? *offset : 0; }

Result<std::string> business_date_text(db::Connection& conn, TimePoint now) {
  return services::format_date(QX_TRY(services::compute_business_date(conn, now)));
}

const char* mode_text(AdjustMode m) {
  switch (m) {
    case AdjustMode::add: return "add";
    case AdjustMode::remove: return "remove";
    case AdjustMode::count: return "count";
    case AdjustMode::damage: return "damage";
    case AdjustMode::dispose_damaged: return "dispose_damaged";
    case AdjustMode::write_off: return "write_off";
  }
  return "add";
}

// The suggested order: back to twice the reorder point, at least one unit,
// whole units unless the unit counts in fractions. Computed in 128 bits so
// an extreme stock cannot wrap; a suggestion beyond 64 bits is capped.
std::int64_t suggest_order(std::int64_t reorder_point, std::int64_t stock, bool is_fractional) {
  __int128 want = static_cast<__int128>(reorder_point) * 2 - stock;
  if (want < 1001) want = 1000;
  if (!is_fractional) want = (want + 999) / 1000 * 1000;
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max() / 1000 * 1000;
  return want > top ? top : static_cast<std::int64_t>(want);
}

}  // namespace

Result<wire::Page<StockRow>> stock_list(AppState& state, StockFilter filter) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  repo::StockListQuery q;
  q.q = std::string(text::trim(filter.q));
  q.warehouse_id = filter.warehouseId;
  q.low_stock = filter.lowStock;
  q.negative = filter.negative;
  q.limit = page_limit(filter.limit);
  q.offset = page_offset(filter.offset);
  return repo::stock_list(db.conn(), q);
}

Result<AdjustResult> adjust_stock(AppState& state, AdjustInput input) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string reason = QX_TRY(require_reason(input.reason));

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<AdjustResult> {
    const auto traits = QX_TRY(services::stock::load_stock_traits(conn, input.variantId));
    const std::int64_t warehouse = QX_TRY(services::stock::resolve_warehouse(conn, input.warehouseId));
    if (input.batchId && !QX_TRY(repo::batch_of_variant(conn, *input.batchId, input.variantId)))
      return AppError::validation("errors.batchGone");
    if (input.qtyMilli < 0 || (input.qtyMilli == 0 && input.mode != AdjustMode::count))
      return AppError::validation("errors.quantity");
    if (input.qtyMilli % 1000 != 0 && !traits.is_fractional) return AppError::validation("errors.wholeUnits");

    const auto before = QX_TRY(repo::read_stock_level(conn, input.variantId, warehouse, input.batchId));
    const std::int64_t cost = QX_TRY(services::stock::read_variant_cost(conn, input.variantId));

    std::int64_t change = 0;
    std::string_view kind = "adjustment";
    switch (input.mode) {
      case AdjustMode::add: change = input.qtyMilli; break;
      case AdjustMode::count:
        if (__builtin_sub_overflow(input.qtyMilli, before.first, &change)) return AppError::validation("errors.quantity");
        break;
      case AdjustMode::remove: change = -input.qtyMilli; break;
      case AdjustMode::damage:
        change = -input.qtyMilli;
        kind = "damage";
        break;
      case AdjustMode::write_off:
        change = -input.qtyMilli;
        kind = "write_off";
        break;
      case AdjustMode::dispose_damaged: break;
    }

    const bool serial_handling =
        traits.is_serialized &&
        QX_TRY(services::read_module_enabled(conn, services::get_module_name(services::Module::serials)));
    const std::string business_date = QX_TRY(business_date_text(conn, now));
    const std::string note = input.mode == AdjustMode::count ? "Stock count: " + reason : reason;

    auto movement = [&](std::optional<std::int64_t> serial_id, std::int64_t qty) {
      return StockMovement{input.variantId, warehouse, input.batchId, serial_id, kind, qty, cost, "adjustment",
                           std::nullopt, note, user.id, at, business_date};
    };

    if (input.mode == AdjustMode::dispose_damaged) {
      if (input.qtyMilli > before.second) return AppError::validation("errors.damagedQuantity");
      QX_CHECK(repo::lower_damaged(conn, input.variantId, warehouse, input.batchId, input.qtyMilli, at));
    } else if (change != 0 && serial_handling) {
      const std::vector<std::string> none;
      const auto serials =
          services::stock::collect_clean_serials(input.serials.has_value() ? *input.serials : none);
      // |change| is below 2^63 here: a count's change is checked above and
      // the other modes negate a non-negative quantity.
      const std::int64_t units = change < 0 ? -change : change;
      if (units % 1000 != 0 || static_cast<std::int64_t>(serials.size()) != units / 1000)
        return AppError::validation("errors.serialsCount");
      for (const auto& serial : serials) {
        const std::string key = make_search_key(serial);
        const auto row = QX_TRY(repo::find_serial(conn, input.variantId, key));
        std::int64_t serial_id = 0;
        if (change > 0) {
          if (!row) {
            if (key.empty()) return AppError::validation("errors.serialInvalid");
            serial_id = QX_TRY(repo::insert_serial(conn, input.variantId, serial, key, warehouse, at));
          } else if (row->status == "in_stock") {
            return AppError::validation("errors.serialInStock");
          } else {
            serial_id = row->id;
            QX_CHECK(repo::restock_serial(conn, serial_id, warehouse, at));
          }
        } else {
          if (!row || row->status != "in_stock" || row->warehouse_id != warehouse)
            return AppError::validation("errors.serialNotInStock");
          serial_id = row->id;
          QX_CHECK(repo::write_off_serial(conn, serial_id, at));
        }
        QX_CHECK(services::stock::apply_stock_movement(conn, movement(serial_id, change > 0 ? 1000 : -1000), true));
      }
    } else if (change != 0) {
      QX_CHECK(services::stock::apply_stock_movement(conn, movement(std::nullopt, change), change > 0));
    }

    if (input.mode == AdjustMode::damage) {
      std::int64_t damaged = 0;
      if (__builtin_add_overflow(before.second, input.qtyMilli, &damaged)) return AppError::validation("errors.quantity");
      QX_CHECK(repo::raise_damaged(conn, input.variantId, warehouse, input.batchId, input.qtyMilli));
    }

    const auto after = QX_TRY(repo::read_stock_level(conn, input.variantId, warehouse, input.batchId));
    wire::json before_json = {{"qtyMilli", before.first}, {"damagedMilli", before.second}};
    wire::json after_json = {{"qtyMilli", after.first},     {"damagedMilli", after.second},
                             {"mode", mode_text(input.mode)}, {"warehouseId", warehouse},
                             {"batchId", input.batchId ? wire::json(*input.batchId) : wire::json(nullptr)}};
    QX_CHECK(services::append_audit_entry(conn, at, user.id,
                                          AuditEntry{"adjust", "stock", input.variantId, before_json, after_json, note}));
    return AdjustResult{after.first, after.second, change};
  });
}

Result<OpenPackResult> open_pack(AppState& state, OpenPackInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<OpenPackResult> {
    QX_CHECK(services::require_module(conn, services::Module::loose_units));
    const auto loose = QX_TRY(repo::read_loose_product(conn, input.looseVariantId));
    if (!loose) return AppError::validation("errors.productGone");
    if (!loose->parent_product_id || !loose->pack_qty_milli) return AppError::validation("errors.notALooseItem");
    // The loose side is stock that comes in: it must be a live stock variant
    // too, or the opened packs would land on a deleted or non-stock item.
    QX_CHECK(services::stock::load_stock_traits(conn, input.looseVariantId));
    const auto pack_variant = QX_TRY(repo::live_default_variant(conn, *loose->parent_product_id));
    if (!pack_variant) return AppError::validation("errors.productGone");
    const auto pack_traits = QX_TRY(services::stock::load_stock_traits(conn, *pack_variant));
    if (input.packsMilli < 1 || (!pack_traits.is_fractional && input.packsMilli % 1000 != 0))
      return AppError::validation("errors.quantity");
    const std::int64_t warehouse = QX_TRY(services::stock::resolve_warehouse(conn, input.warehouseId));
    const std::string business_date = QX_TRY(business_date_text(conn, now));
    const std::int64_t pack_cost = QX_TRY(services::stock::read_variant_cost(conn, *pack_variant));

    // Both products are exact in 128 bits; one that does not fit 64 bits is
    // an impossible quantity, refused as such.
    auto loose_qty = mul_div_round(*loose->pack_qty_milli, input.packsMilli, 1000);
    if (!loose_qty) return AppError::validation("errors.quantity");
    auto loose_cost = mul_div_round(pack_cost, 1000, *loose->pack_qty_milli);
    if (!loose_cost) return AppError::validation("errors.quantity");

    const auto lots =
        QX_TRY(services::stock::allocate_batches(conn, *pack_variant, warehouse, input.packsMilli, business_date));
    for (const auto& lot : lots) {
      QX_CHECK(services::stock::apply_stock_movement(
          conn,
          StockMovement{*pack_variant, warehouse, lot.batch_id, std::nullopt, "open_pack_out", -lot.qty_milli, pack_cost,
                        "open_pack", std::nullopt, "Opened", user.id, at, business_date},
          false));
    }
    QX_CHECK(services::stock::update_average_cost(conn, input.looseVariantId, *loose_qty, *loose_cost, at));
    const std::int64_t loose_now = QX_TRY(services::stock::apply_stock_movement(
        conn,
        StockMovement{input.looseVariantId, warehouse, std::nullopt, std::nullopt, "open_pack_in", *loose_qty,
                      *loose_cost, "open_pack", std::nullopt, "Opened", user.id, at, business_date},
        true));
    const std::int64_t pack_left = QX_TRY(services::stock::get_stock_in_warehouse(conn, *pack_variant, warehouse));
    wire::json after = {{"packVariantId", *pack_variant}, {"packsMilli", input.packsMilli}, {"looseMilli", *loose_qty}};
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id, AuditEntry{"open_pack", "stock", input.looseVariantId, std::nullopt, after, std::nullopt}));
    return OpenPackResult{pack_left, loose_now, *loose_cost};
  });
}

Result<wire::Page<LogRow>> stock_log(AppState& state, std::int64_t variant_id, std::optional<std::int64_t> warehouse_id,
                                     std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return repo::log_page(db.conn(), variant_id, warehouse_id, page_limit(limit), page_offset(offset));
}

namespace {

Result<std::vector<BatchRow>> list_batch_rows(db::Connection& conn, const BatchFilter& filter,
                                              const std::string& today) {
  std::optional<std::string> limit_date;
  if (filter.expiringWithinDays) {
    const std::int64_t days = std::clamp<std::int64_t>(*filter.expiringWithinDays, 0, 3650);
    const auto base = services::parse_date(today).value_or(date::year_month_day{date::year{1970} / 1 / 1});
    limit_date = services::format_date(date::year_month_day{date::sys_days{base} + date::days{days}});
  }
  std::optional<std::string_view> limit_view;
  if (limit_date) limit_view = *limit_date;
  return repo::batch_rows(conn, filter.variantId, limit_view, filter.warehouseId, today);
}

}  // namespace

Result<std::vector<BatchRow>> list_batches(AppState& state, BatchFilter filter) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  const std::string today = QX_TRY(business_date_text(db.conn(), now));
  return list_batch_rows(db.conn(), filter, today);
}

Result<std::vector<SerialRow>> serial_lookup(AppState& state, std::string q) {
  QX_CHECK(require_session(state, state.now()));
  const std::string key = make_search_key(q);
  if (key.size() < 3) return std::vector<SerialRow>{};
  auto db = state.db.lock();
  return repo::serial_rows(db.conn(), key);
}

Result<VariantLots> variant_lots(AppState& state, std::int64_t variant_id, std::optional<std::int64_t> warehouse_id) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const std::int64_t warehouse = QX_TRY(services::stock::resolve_warehouse(conn, warehouse_id));
  const std::string today = QX_TRY(business_date_text(conn, now));
  VariantLots lots;
  lots.batches = QX_TRY(list_batch_rows(conn, BatchFilter{variant_id, std::nullopt, warehouse}, today));
  lots.serials = QX_TRY(repo::serials_in_stock(conn, variant_id, warehouse));
  return lots;
}

namespace {

Result<std::vector<ReorderRow>> list_reorder_rows(db::Connection& conn, std::optional<std::int64_t> supplier_id) {
  auto candidates = QX_TRY(repo::reorder_candidates(conn, supplier_id));
  std::vector<ReorderRow> rows;
  rows.reserve(candidates.size());
  for (auto& c : candidates) {
    c.row.suggestedMilli = suggest_order(c.row.reorderPointMilli, c.row.stockMilli, c.is_fractional);
    rows.push_back(std::move(c.row));
  }
  return rows;
}

}  // namespace

Result<std::vector<ReorderRow>> reorder_list(AppState& state, std::optional<std::int64_t> supplier_id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return list_reorder_rows(db.conn(), supplier_id);
}

Result<std::int64_t> export_reorder(AppState& state, std::optional<std::int64_t> supplier_id, std::string path) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  std::vector<ReorderRow> rows;
  {
    auto db = state.db.lock();
    rows = QX_TRY(list_reorder_rows(db.conn(), supplier_id));
  }
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const auto& r : rows)
    cells.push_back({r.code, r.name, r.unitCode.value_or(""), format_qty_plain(r.stockMilli),
                     format_qty_plain(r.suggestedMilli), r.supplier.value_or("")});
  return write_csv_file(path, {"code", "name", "unit", "in_stock", "order_qty", "supplier"}, cells);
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
  return in_settings_tx(state, [&](db::Connection& conn) -> Result<std::int64_t> {
    const auto found = QX_TRY(services::stock::find_stock_mismatches(conn));
    for (const auto& m : found)
      QX_CHECK(repo::reset_level(conn, m.variantId, m.warehouseId, m.batchId, m.logMilli, at));
    if (!found.empty()) {
      QX_CHECK(services::append_audit_entry(
          conn, at, user.id, AuditEntry{"recount", "stock", 0, wire::to_json(found), std::nullopt, std::nullopt}));
    }
    return static_cast<std::int64_t>(found.size());
  });
}

}  // namespace qalix::commands::inventory
