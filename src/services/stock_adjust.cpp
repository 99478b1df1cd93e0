/*
 * Changes stock by hand, through an adjustment in one of several modes, the opening of packs into
 * loose units, or a recount against the movement log. The first two read what they need and check
 * their input before the first write, then move goods through stock::apply_stock_movement, so that
 * level and log change together. A recount moves nothing and sets drifted levels back to the log.
 * Every operation that changes something ends with an audit entry on the same connection, so a
 * failure there must also undo the stock writes before it.
 */
#include "services/stock_adjust.h"

#include <string>
#include <vector>

#include "core/arith.h"
#include "core/quantity.h"
#include "core/stock_marks.h"
#include "core/text.h"
#include "db/repo/stock.h"
#include "services/audit.h"
#include "services/modules.h"
#include "services/stock.h"
#include "services/time.h"

namespace qalix::services::stock_adjust {
using audit::AuditEntry;
using stock::StockMovement;

namespace {

const char* mode_text(AdjustMode m) { return wire::enum_c_text(m, "add"); }

}  // namespace

// Turns the mode into one signed change and a movement kind, then writes it unit by unit for
// serialised goods or as a single movement otherwise. The result holds the level and damaged count
// afterwards and that change, which is 0 for dispose_damaged.
Result<AdjustResult> adjust_stock(db::Connection& conn, const UserPublic& user, const AdjustInput& input,
                                  const std::string& reason, TimePoint now, const std::string& at) {
  const auto traits = QX_TRY(stock::load_stock_traits(conn, input.variantId));
  const std::int64_t warehouse = QX_TRY(stock::resolve_warehouse(conn, input.warehouseId));
  if (input.batchId && !QX_TRY(db::stock::batch_of_variant(conn, *input.batchId, input.variantId)))
    return AppError::validation("errors.batchGone");
  // Zero is valid only as a count, where it says that the shelf is empty.
  if (input.qtyMilli < 0 || (input.qtyMilli == 0 && input.mode != AdjustMode::count))
    return AppError::validation("errors.quantity");
  if (input.qtyMilli % 1000 != 0 && !traits.is_fractional) return AppError::validation("errors.wholeUnits");

  // Read before any write: a count is measured against this level, the damaged checks against this
  // damaged count, and the audit entry keeps both as the state before.
  const auto before = QX_TRY(db::stock::read_stock_level(conn, input.variantId, warehouse, input.batchId));
  const std::int64_t cost = QX_TRY(stock::read_variant_cost(conn, input.variantId));

  std::int64_t change = 0;
  std::string_view kind = "adjustment";
  switch (input.mode) {
    case AdjustMode::add:
      change = input.qtyMilli;
      break;
    case AdjustMode::count:
      // The quantity is the target here, not the difference: a level of 5000 counted as 3000 gives
      // -2000, and a level of -2000 counted as 0 gives +2000.
      if (__builtin_sub_overflow(input.qtyMilli.value(), before.first, &change)) return AppError::validation("errors.quantity");
      break;
    case AdjustMode::remove:
      change = -input.qtyMilli;
      break;
    case AdjustMode::damage:
      change = -input.qtyMilli;
      kind = "damage";
      break;
    case AdjustMode::write_off:
      change = -input.qtyMilli;
      kind = "write_off";
      break;
    // The change stays 0 because damaged goods left the level when they were set aside; disposal
    // lowers only the damaged count.
    case AdjustMode::dispose_damaged:
      break;
  }

  // The damaged count is held to the range of a level, like the level.
  std::int64_t damaged = 0;
  if (input.mode == AdjustMode::damage &&
      (__builtin_add_overflow(before.second, input.qtyMilli.value(), &damaged) || !level_in_range(damaged)))
    return level_full(StockLevel::damaged);

  // With the serials module off, a serialised variant is adjusted by plain quantity and needs no
  // serial numbers.
  const bool serial_handling = traits.is_serialized && QX_TRY(modules::read_module_enabled(
                                                           conn, modules::get_module_name(modules::Module::serials)));
  const std::string business_date = QX_TRY(time::business_date_text(conn, now));
  const std::string note = input.mode == AdjustMode::count ? "Stock count: " + reason : reason;

  // StockMovement only borrows its texts, so note, at and business_date must outlive every
  // movement built here.
  auto movement = [&](std::optional<std::int64_t> serial_id, std::int64_t qty) {
    return StockMovement{input.variantId, warehouse,    input.batchId, serial_id, kind, qty,          cost,
                         "adjustment",    std::nullopt, note,          user.id,   at,   business_date};
  };

  if (input.mode == AdjustMode::dispose_damaged) {
    if (input.qtyMilli > before.second) return AppError::validation("errors.damagedQuantity");
    QX_CHECK(db::stock::lower_damaged(conn, input.variantId, warehouse, input.batchId, input.qtyMilli, at));
  } else if (change != 0 && serial_handling) {
    const std::vector<std::string> none;
    const auto serials = stock::collect_clean_serials(input.serials.has_value() ? *input.serials : none);
    // |change| is below 2^63 here: a count's change is checked above and
    // the other modes negate a non-negative quantity.
    const std::int64_t units = change < 0 ? -change : change;
    // One serial is needed for each unit that moves, not for each unit counted: a count of 5000 on
    // a level of 3000 takes exactly the 2 serials being added.
    if (units % 1000 != 0 || static_cast<std::int64_t>(serials.size()) != units / 1000)
      return AppError::validation("errors.serialsCount");
    for (const auto& typed : serials) {
      std::int64_t serial_id = 0;
      if (change > 0) {
        // Each unit is brought in before the next is checked, so a serial listed twice is refused
        // the second time as already in stock.
        const Serial serial = QX_TRY(Serial::check(typed));
        // An adjustment is not undone: it keeps nothing of what it ended.
        serial_id = QX_TRY(stock::bring_unit_in(conn, input.variantId, serial, warehouse, std::nullopt, at));
      } else {
        // Found as every door that takes a unit out finds it.
        const auto found = QX_TRY(stock::find_typed_serial_in_stock(conn, input.variantId, typed, warehouse));
        if (!found) return stock::serial_not_in_stock(conn, input.variantId, typed);
        serial_id = *found;
        // Damage, removal, write-off and a falling count all mark the unit with this call; the
        // movement's kind is what differs between them.
        QX_CHECK(db::stock::write_off_serial(conn, serial_id, at));
      }
      // The unit was looked up by warehouse, not by batch, so it may leave even when the level
      // named by the input would end below zero.
      QX_CHECK(stock::apply_stock_movement(conn, movement(serial_id, change > 0 ? 1000 : -1000), true));
    }
  } else if (change != 0) {
    // Only a decrease is held to zero: removing 5000 from 3000 is refused, while goods added to a
    // negative level are accepted even if it stays negative.
    QX_CHECK(stock::apply_stock_movement(conn, movement(std::nullopt, change), change > 0));
  }

  // The goods go from the level to the damaged count of the same batch: 5000 with 0 damaged, less
  // 2000, becomes 3000 with 2000 damaged.
  if (input.mode == AdjustMode::damage)
    QX_CHECK(db::stock::raise_damaged(conn, input.variantId, warehouse, input.batchId, input.qtyMilli));

  // Read again rather than computed, since bringing in a unit once set aside as damaged can lower
  // the damaged count as well.
  const auto after = QX_TRY(db::stock::read_stock_level(conn, input.variantId, warehouse, input.batchId));
  wire::json before_json = {{"qtyMilli", before.first}, {"damagedMilli", before.second}};
  wire::json after_json = {{"qtyMilli", after.first},
                           {"damagedMilli", after.second},
                           {"mode", mode_text(input.mode)},
                           {"warehouseId", warehouse},
                           {"batchId", input.batchId ? wire::json(*input.batchId) : wire::json(nullptr)}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"adjust", "stock", input.variantId, before_json, after_json, note}));
  return AdjustResult{after.first, after.second, change};
}

// Takes packs out of the parent product's default variant and puts their content into the loose
// variant in the same warehouse, carrying the cost across.
Result<OpenPackResult> open_pack(db::Connection& conn, const UserPublic& user, const OpenPackInput& input,
                                 TimePoint now, const std::string& at) {
  QX_CHECK(modules::require_module(conn, modules::Module::loose_units));
  const auto loose = QX_TRY(db::stock::read_loose_product(conn, input.looseVariantId));
  if (!loose) return AppError::validation("errors.productGone");
  if (!loose->parent_product_id || !loose->pack_qty_milli) return AppError::validation("errors.notALooseItem");
  // The loose side is stock that comes in: it must be a live stock variant
  // too, or the opened packs would land on a deleted or non-stock item.
  QX_CHECK(stock::load_stock_traits(conn, input.looseVariantId));
  const auto pack_variant = QX_TRY(db::stock::live_default_variant(conn, *loose->parent_product_id));
  if (!pack_variant) return AppError::validation("errors.productGone");
  const auto pack_traits = QX_TRY(stock::load_stock_traits(conn, *pack_variant));
  if (input.packsMilli < 1 || (!pack_traits.is_fractional && input.packsMilli % 1000 != 0))
    return AppError::validation("errors.quantity");
  const std::int64_t warehouse = QX_TRY(stock::resolve_warehouse(conn, input.warehouseId));
  const std::string business_date = QX_TRY(time::business_date_text(conn, now));
  const std::int64_t pack_cost = QX_TRY(stock::read_variant_cost(conn, *pack_variant));

  // Both products are exact in 128 bits; one that does not fit 64 bits is
  // an impossible quantity, refused as such.
  auto loose_qty = mul_div_round(*loose->pack_qty_milli, input.packsMilli, 1000);
  if (!loose_qty) return AppError::validation("errors.quantity");
  // The pack's cost is spread over its content: 5000 paisa for a pack of 10000 gives 5000 × 1000 ÷
  // 10000 = 500 per loose unit.
  auto loose_cost = mul_div_round(pack_cost, 1000, *loose->pack_qty_milli);
  if (!loose_cost) return AppError::validation("errors.quantity");

  // Batches that expired before the business date are skipped, and what the others leave short
  // becomes an unbatched lot. That lot is refused below if the unbatched level cannot cover it, so
  // expired packs are not opened.
  const auto lots = QX_TRY(stock::allocate_batches(conn, *pack_variant, warehouse, input.packsMilli, business_date));
  for (const auto& lot : lots) {
    QX_CHECK(stock::apply_stock_movement(
        conn,
        StockMovement{*pack_variant, warehouse, lot.batch_id, std::nullopt, "open_pack_out", -lot.qty_milli, pack_cost,
                      "open_pack", std::nullopt, "Opened", user.id, at, business_date},
        false));
  }
  // Must run before the loose goods come in, as the average weighs them against the stock on hand:
  // 20000 at 400 joined by 20000 at 500 gives 450. Afterwards the new goods would count twice.
  QX_CHECK(stock::update_average_cost(conn, input.looseVariantId, *loose_qty, *loose_cost, at));
  const std::int64_t loose_now = QX_TRY(stock::apply_stock_movement(
      conn,
      StockMovement{input.looseVariantId, warehouse, std::nullopt, std::nullopt, "open_pack_in", *loose_qty,
                    *loose_cost, "open_pack", std::nullopt, "Opened", user.id, at, business_date},
      true));
  // This sums all the pack's batches in the warehouse, expired ones included, whereas loose_now is
  // the unbatched level alone.
  const std::int64_t pack_left = QX_TRY(stock::get_stock_in_warehouse(conn, *pack_variant, warehouse));
  wire::json after = {{"packVariantId", *pack_variant}, {"packsMilli", input.packsMilli}, {"looseMilli", *loose_qty}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"open_pack", "stock", input.looseVariantId, std::nullopt, after, std::nullopt}));
  return OpenPackResult{pack_left, loose_now, *loose_cost};
}

// Returns how many levels differed from the log. The list is read before the repair, which removes
// the differences, and is kept in the audit entry as the state before. When everything matches, it
// returns 0 and leaves no entry.
Result<std::int64_t> recount_stock(db::Connection& conn, const UserPublic& user, std::string_view at) {
  const auto found = QX_TRY(stock::find_stock_mismatches(conn));
  QX_CHECK(stock::reset_levels_to_log(conn, found, at));
  if (!found.empty()) {
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"recount", "stock", 0, wire::to_json(found), std::nullopt, std::nullopt}));
  }
  return static_cast<std::int64_t>(found.size());
}

}  // namespace qalix::services::stock_adjust
