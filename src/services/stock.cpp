#include "services/stock.h"

#include <algorithm>
#include <limits>
#include <map>

#include "core/arith.h"
#include "core/quantity.h"
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "db/repo/lookups.h"
#include "db/repo/stock.h"
#include "db/repo/unit_claims.h"
#include "db/repo/warranties.h"
#include "services/modules.h"

namespace qalix::services::stock {

namespace {

// Whether a level (or a variant's stock) going from `before` to `after`
// ends where level_in_range refuses, further out than it stood: a level an
// older version left beyond the range may still be brought back (by a
// count, a sale, a recount).
bool goes_out_of_level_range(std::int64_t before, std::int64_t after) {
  return !level_in_range(after) && (after > 0 ? after > before : after < before);
}

// The same for a movement of `qty` (one that would leave 64 bits too).
bool leaves_level_range(std::int64_t before, std::int64_t qty) {
  std::int64_t after = 0;
  if (__builtin_add_overflow(before, qty, &after)) return true;
  return goes_out_of_level_range(before, after);
}

// The detail of a refusal about the unit of `whereabouts`, named `serial`:
// where it is now. A unit "returned" came back damaged on a customer's
// credit note, or went back to its supplier.
AppError serial_refusal(std::string key, std::string serial, const db::stock::SerialWhereabouts& whereabouts) {
  const std::string& status = whereabouts.status;
  if (status == "in_stock" && whereabouts.warehouse)
    return AppError::validation(std::move(key), "errors.serialInWarehouse",
                                {{"serial", std::move(serial)}, {"warehouse", *whereabouts.warehouse}});
  if (status == "returned" && whereabouts.credit_note)
    return AppError::validation(std::move(key), "errors.serialCameBackDamaged",
                                {{"serial", std::move(serial)}, {"creditNote", *whereabouts.credit_note}});
  // "returned" in no warehouse: the record that brought it in was undone, and
  // the shop never held it otherwise.
  if (status == "returned" && !whereabouts.warehouse)
    return AppError::validation(std::move(key), "errors.serialNotTheShops", {{"serial", std::move(serial)}});
  const char* detail = status == "sold"          ? "errors.serialSold"
                       : status == "written_off" ? "errors.serialWrittenOff"
                       : status == "transferred" ? "errors.serialSentAway"
                       : status == "returned"    ? "errors.serialReturned"
                                                 : nullptr;
  if (!detail) return AppError::validation(std::move(key));
  return AppError::validation(std::move(key), detail, {{"serial", std::move(serial)}});
}


// The refusal of a unit named with the item it is a unit of, saying where
// it is: in a warehouse, sold (on the live bill whose line holds it), back
// damaged on a credit note, set aside as damaged, or else only whose it is.
AppError naming_item(std::string key, const db::stock::SerialWhereabouts& unit) {
  DetailValues values{{"serial", unit.serial}, {"item", unit.item}};
  const auto with = [&](const char* detail, const char* name, const std::optional<std::string>& value) {
    values.emplace_back(name, value.value_or(""));
    return AppError::validation(std::move(key), detail, std::move(values));
  };
  if (unit.status == "in_stock" && unit.warehouse) return with("errors.serialInWarehouseAs", "warehouse", unit.warehouse);
  if (unit.status == "sold" && unit.invoice) return with("errors.serialSoldOnBill", "invoice", unit.invoice);
  if (unit.status == "returned" && unit.credit_note)
    return with("errors.serialCameBackDamagedAs", "creditNote", unit.credit_note);
  if (unit.set_aside_damaged) return with("errors.serialSetAsideDamaged", "warehouse", unit.warehouse);
  const char* detail = unit.status == "sold" ? "errors.serialSoldAs" : "errors.serialOfItem";
  return AppError::validation(std::move(key), detail, std::move(values));
}

// Whether the shop holds the unit without its being in stock: back damaged
// on a customer's credit note, or set aside as damaged.
bool shop_holds(const db::stock::SerialWhereabouts& unit) {
  return (unit.status == "returned" && unit.credit_note) || unit.set_aside_damaged;
}

// Whether the unit is one the shop holds or has sold: in stock, held, or
// with a customer who bought it. A unit of another item that is so is the
// same phone, and comes in under no item but its own.
bool unit_is_live(const db::stock::SerialWhereabouts& unit) {
  return unit.status == "in_stock" || unit.status == "sold" || shop_holds(unit);
}

// A unit a damage adjustment set aside leaves its level's damaged count as
// it comes back into stock (as far as the count still holds it: a disposal
// of the damaged stock may have taken it off already).
Status leave_damaged_count(db::Connection& conn, std::int64_t serial_id, std::string_view at) {
  const auto level = QX_TRY(db::stock::damaged_level_of_unit(conn, serial_id));
  if (!level) return {};
  const auto [qty, damaged] = QX_TRY(db::stock::read_stock_level(conn, level->variant_id, level->warehouse_id,
                                                                 level->batch_id));
  (void)qty;
  if (damaged <= 0) return {};
  return db::stock::lower_damaged(conn, level->variant_id, level->warehouse_id, level->batch_id,
                                  std::min<std::int64_t>(damaged, 1000), at);
}

}  // namespace

AppError serial_not_in_stock(db::Connection& conn, std::int64_t variant_id, std::string_view typed) {
  const std::string serial(text::trim(typed));
  const auto unknown = [&] {
    return AppError::validation("errors.serialNotInStock", "errors.serialUnknown", {{"serial", serial}});
  };
  // Found by the key the doors find units by: a text that names no unit
  // ("SN\t1") is never said to be where SN1 is.
  const std::string key = typed_serial_key(serial);
  if (key.empty()) return unknown();
  auto units = db::stock::serial_units(conn, key);
  if (!units.ok()) return std::move(units).error();
  for (const auto& unit : *units)
    if (unit.variant_id == variant_id) return serial_refusal("errors.serialNotInStock", serial, unit);
  // Not a unit of this item: said whose it is, where a live one is.
  for (const auto& unit : *units)
    if (unit_is_live(unit)) return naming_item("errors.serialNotInStock", unit);
  return unknown();
}

Result<std::int64_t> apply_stock_movement(db::Connection& conn, const StockMovement& m, bool allow_negative) {
  auto level = QX_TRY(db::stock::find_level(conn, m.variant_id, m.warehouse_id, m.batch_id));
  const std::int64_t before = level ? level->qty_milli : 0;
  // A level is a running sum; one that would leave 64 bits is refused
  // rather than wrapped.
  std::int64_t after = 0;
  if (__builtin_add_overflow(before, m.qty_milli, &after)) return AppError::validation("errors.quantity");
  if (!allow_negative && m.qty_milli < 0 && after < 0) return AppError::validation("errors.outOfStock");
  // Every level, and the variant's stock over all of them, stays within the
  // range of a level; the refusal names the one that is full.
  if (leaves_level_range(before, m.qty_milli))
    return level_full(m.batch_id ? StockLevel::batch : StockLevel::warehouse);
  if (leaves_level_range(QX_TRY(db::stock::stock_on_hand(conn, m.variant_id)), m.qty_milli))
    return level_full(StockLevel::variant);
  if (level) {
    QX_CHECK(db::stock::set_level_qty(conn, level->id, after, m.at));
  } else {
    QX_CHECK(db::stock::insert_level(conn, m.variant_id, m.warehouse_id, m.batch_id, after, m.at));
  }
  const std::string uuid = new_ulid();
  QX_CHECK(db::stock::insert_log_row(
      conn,
      db::stock::LogInsert{uuid, m.at, m.business_date, m.variant_id, m.warehouse_id, m.batch_id, m.serial_id, m.kind,
                           m.qty_milli, m.unit_cost_paisa, after, m.source_type, m.source_id, m.reason, m.user_id}));
  return after;
}

// ---- stock-out planning ----

Result<StockTraits> load_stock_traits(db::Connection& conn, std::int64_t variant_id) {
  auto row = QX_TRY(db::stock::read_traits(conn, variant_id));
  if (!row || row->kind != "stock") return AppError::validation("errors.productGone");
  return StockTraits{row->product_id, row->unit_id, row->is_fractional, row->has_batches, row->is_serialized};
}

Status require_stock_variant(db::Connection& conn, std::int64_t variant_id) {
  QX_CHECK(load_stock_traits(conn, variant_id));
  return {};
}

Result<std::vector<StockLot>> allocate_batches(db::Connection& conn, std::int64_t variant_id,
                                               std::int64_t warehouse_id, std::int64_t qty_milli,
                                               std::optional<std::string_view> cutoff) {
  std::vector<StockLot> lots;
  if (qty_milli <= 0) return lots;
  auto levels = QX_TRY(db::stock::allocation_levels(conn, variant_id, warehouse_id, cutoff));
  std::int64_t remaining = qty_milli;
  for (const auto& [batch_id, qty] : levels) {
    if (remaining <= 0) break;
    const std::int64_t take = std::min(remaining, qty);
    lots.push_back(StockLot{batch_id, std::nullopt, take});
    remaining -= take;
  }
  if (remaining > 0) lots.push_back(StockLot{std::nullopt, std::nullopt, remaining});
  return lots;
}

Result<std::vector<StockLot>> allocate_sale(db::Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                            std::int64_t qty_milli, std::string_view cutoff) {
  auto lots = QX_TRY(allocate_batches(conn, variant_id, warehouse_id, qty_milli, cutoff));
  if (lots.empty() || lots.back().batch_id) return lots;
  // What the fresh batches leave short: first the stock without a batch, as
  // far as there is any, then the expired strips, then below zero.
  std::int64_t short_by = lots.back().qty_milli;
  lots.pop_back();
  const auto loose = QX_TRY(db::stock::find_level(conn, variant_id, warehouse_id, std::nullopt));
  std::int64_t unbatched = std::min(short_by, loose ? std::max<std::int64_t>(loose->qty_milli, 0) : 0);
  short_by -= unbatched;
  for (const auto& [batch_id, qty] : QX_TRY(db::stock::expired_levels(conn, variant_id, warehouse_id, cutoff))) {
    if (short_by <= 0) break;
    const std::int64_t take = std::min(short_by, qty);
    lots.push_back(StockLot{batch_id, std::nullopt, take});
    short_by -= take;
  }
  unbatched += short_by;  // both parts of the one shortfall: no overflow
  if (unbatched > 0) lots.push_back(StockLot{std::nullopt, std::nullopt, unbatched});
  return lots;
}

Result<SellableStock> get_sellable_stock(db::Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                         std::optional<std::string_view> cutoff) {
  SellableStock out;
  out.sellable_milli = QX_TRY(db::stock::stock_in_warehouse(conn, variant_id, warehouse_id));
  if (!cutoff) return out;
  // Exactly the levels the allocation skips with this cut-off.
  for (const auto& level : QX_TRY(db::stock::expired_levels(conn, variant_id, warehouse_id, *cutoff)))
    if (__builtin_add_overflow(out.expired_milli, level.second, &out.expired_milli))
      return AppError::validation("errors.quantity");
  if (__builtin_sub_overflow(out.sellable_milli, out.expired_milli, &out.sellable_milli))
    return AppError::validation("errors.quantity");
  return out;
}

Result<std::optional<std::int64_t>> check_incoming_serial(db::Connection& conn, std::int64_t variant_id,
                                                         std::string_view key, IncomingFrom from) {
  std::optional<std::int64_t> known;
  for (const auto& unit : QX_TRY(db::stock::serial_units(conn, key))) {
    if (unit.variant_id != variant_id) {
      if (unit_is_live(unit))
        return naming_item(unit.status == "in_stock" ? "errors.serialInStock" : "errors.serialHeld", unit);
      continue;
    }
    // Said with where the unit is, as the serial was stored.
    if (unit.status == "in_stock") return serial_refusal("errors.serialInStock", unit.serial, unit);
    if (from == IncomingFrom::customer && shop_holds(unit)) return naming_item("errors.serialHeld", unit);
    known = unit.id;
  }
  return known;
}

Status end_unit_claims(db::Connection& conn, std::int64_t serial_id, std::string_view at) {
  QX_CHECK(db::stock::cut_unit_from_sale(conn, serial_id, at));
  return db::warranties::void_serial_warranty(conn, serial_id, at);
}

Status take_unit_in(db::Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id,
                    std::optional<std::int64_t> po_item_id, std::optional<UnitRecord> record, std::string_view at) {
  if (record) QX_CHECK(db::unit_claims::keep_ended_claims(conn, record->source_type, record->source_id, serial_id));
  QX_CHECK(end_unit_claims(conn, serial_id, at));
  QX_CHECK(leave_damaged_count(conn, serial_id, at));
  if (po_item_id) return db::stock::restock_purchased_serial(conn, serial_id, warehouse_id, *po_item_id, at);
  return db::stock::restock_serial(conn, serial_id, warehouse_id, at);
}

Result<std::int64_t> bring_unit_in(db::Connection& conn, std::int64_t variant_id, const Serial& serial,
                                   std::int64_t warehouse_id, std::optional<UnitRecord> record, std::string_view at,
                                   IncomingFrom from) {
  const auto known = QX_TRY(check_incoming_serial(conn, variant_id, serial.key(), from));
  if (!known) return db::stock::insert_serial(conn, variant_id, serial, warehouse_id, at);
  QX_CHECK(take_unit_in(conn, *known, warehouse_id, std::nullopt, record, at));
  return *known;
}

Result<UnitComingIn> look_at_unit_in(db::Connection& conn, std::int64_t variant_id, const Serial& serial,
                                     IncomingFrom from) {
  UnitComingIn out;
  out.known = QX_TRY(check_incoming_serial(conn, variant_id, serial.key(), from));
  if (!out.known) return out;
  for (const auto& unit : QX_TRY(db::stock::serial_units(conn, serial.key())))
    if (unit.id == *out.known) out.status = unit.status;
  out.ended_sale = QX_TRY(db::stock::unit_sale(conn, *out.known));
  return out;
}

std::string typed_serial_key(std::string_view typed) {
  const std::string_view text = text::trim(typed);
  return text::has_control(text) ? std::string() : make_search_key(text);
}

Result<std::optional<std::int64_t>> find_typed_serial_in_stock(db::Connection& conn, std::int64_t variant_id,
                                                               std::string_view typed, std::int64_t warehouse_id) {
  const std::string key = typed_serial_key(typed);
  if (key.empty()) return std::optional<std::int64_t>{};
  return db::stock::find_serial_in_stock(conn, variant_id, key, warehouse_id);
}

Result<std::vector<StockLot>> plan_stock_out(db::Connection& conn, const TransferLine& line,
                                             std::int64_t warehouse_id) {
  const auto traits = QX_TRY(load_stock_traits(conn, line.variantId));
  if (line.qtyMilli <= 0 || (!traits.is_fractional && line.qtyMilli % 1000 != 0))
    return AppError::validation("errors.quantity");

  if (traits.is_serialized && QX_TRY(services::modules::read_module_enabled(conn, services::modules::get_module_name(services::modules::Module::serials)))) {
    const std::vector<std::string> none;
    const auto serials = collect_clean_serials(line.serials.has_value() ? *line.serials : none);
    if (static_cast<std::int64_t>(serials.size()) != line.qtyMilli / 1000 || line.qtyMilli % 1000 != 0)
      return AppError::validation("errors.serialsCount");
    std::vector<StockLot> lots;
    for (const auto& text : serials) {
      auto id = QX_TRY(find_typed_serial_in_stock(conn, line.variantId, text, warehouse_id));
      if (!id) return serial_not_in_stock(conn, line.variantId, text);
      for (const auto& earlier : lots)
        if (earlier.serial_id == *id) return AppError::validation("errors.serialInvalid");
      lots.push_back(StockLot{std::nullopt, *id, 1000});
    }
    return lots;
  }
  if (line.batchId) return std::vector<StockLot>{StockLot{*line.batchId, std::nullopt, line.qtyMilli}};
  return allocate_batches(conn, line.variantId, warehouse_id, line.qtyMilli, std::nullopt);
}

// ---- stock-in helpers ----

Result<std::int64_t> update_average_cost(db::Connection& conn, std::int64_t variant_id, std::int64_t qty_milli,
                                         std::int64_t unit_cost_paisa, std::string_view at) {
  const std::int64_t old_cost = QX_TRY(db::stock::read_variant_cost(conn, variant_id));
  const std::int64_t on_hand = QX_TRY(db::stock::stock_on_hand(conn, variant_id));
  std::int64_t cost = unit_cost_paisa;
  if (qty_milli >= 1 && old_cost >= 1 && on_hand >= 1) {
    // Weighted average rounded half up, exact in 128 bits for any 64-bit input.
    const __int128 q = static_cast<__int128>(on_hand) + qty_milli;
    const __int128 sum = static_cast<__int128>(on_hand) * old_cost + static_cast<__int128>(qty_milli) * unit_cost_paisa;
    const auto avg = div_rounded(sum, q, Rounding::half_away_from_zero);
    if (!avg) return AppError::internal("average cost out of range");
    cost = *avg;
  }
  QX_CHECK(db::stock::set_variant_cost(conn, variant_id, cost, at));
  return cost;
}

Status undo_average_cost(db::Connection& conn, const std::vector<db::stock::BookedIn>& booked, std::string_view at) {
  struct Undone {
    __int128 qty = 0;
    __int128 value = 0;
  };
  std::map<std::int64_t, Undone> per_variant;
  for (const auto& b : booked) {
    if (b.qty_milli < 1) continue;  // update_average_cost took nothing in
    auto& u = per_variant[b.variant_id];
    // Each quantity and cost is within 64 bits, so while the quantities sum
    // within 64 bits the value stays within 2^126.
    u.qty += b.qty_milli;
    if (u.qty > std::numeric_limits<std::int64_t>::max()) return AppError::validation("errors.quantity");
    u.value += static_cast<__int128>(b.qty_milli) * b.unit_cost_paisa;
  }
  for (const auto& [variant_id, u] : per_variant) {
    const std::int64_t cost = QX_TRY(db::stock::read_variant_cost(conn, variant_id));
    const std::int64_t on_hand = QX_TRY(db::stock::stock_on_hand(conn, variant_id));
    const __int128 left = static_cast<__int128>(on_hand) - u.qty;
    if (left < 1) continue;
    const __int128 value_left = static_cast<__int128>(on_hand) * cost - u.value;
    if (value_left < 0) continue;
    const auto avg = div_rounded(value_left, left, Rounding::half_away_from_zero);
    if (!avg) continue;  // no cost a variant can hold
    if (*avg != cost) QX_CHECK(db::stock::set_variant_cost(conn, variant_id, *avg, at));
  }
  return {};
}

Result<std::optional<std::int64_t>> find_or_create_batch(db::Connection& conn, std::int64_t variant_id,
                                                         const BatchNo& batch_no,
                                                         std::optional<std::string_view> mfg_date,
                                                         std::optional<std::string_view> expiry_date,
                                                         std::int64_t cost_paisa, std::string_view at) {
  if (batch_no.empty() && !expiry_date) return std::optional<std::int64_t>{};
  if (auto found = QX_TRY(db::stock::find_batch(conn, variant_id, batch_no, expiry_date))) return found;
  return std::optional<std::int64_t>(
      QX_TRY(db::stock::insert_batch(conn, variant_id, batch_no, mfg_date, expiry_date, cost_paisa, at)));
}

Result<std::int64_t> get_stock_in_warehouse(db::Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id) {
  return db::stock::stock_in_warehouse(conn, variant_id, warehouse_id);
}

Result<std::int64_t> read_variant_cost(db::Connection& conn, std::int64_t variant_id) {
  return db::stock::read_variant_cost(conn, variant_id);
}

// ---- reversal ----

namespace {

bool is_kept(const std::vector<std::int64_t>& kept, std::optional<std::int64_t> serial_id) {
  return serial_id && std::find(kept.begin(), kept.end(), *serial_id) != kept.end();
}

}  // namespace

namespace {

// The source's groups of one unit that the source no longer holds, in order.
Result<std::vector<db::stock::SourceGroup>> stock_groups_not_held(db::Connection& conn, std::string_view source_type,
                                                                  std::int64_t source_id,
                                                                  const std::vector<std::int64_t>& kept) {
  std::vector<db::stock::SourceGroup> out;
  for (auto& g : QX_TRY(db::stock::source_groups(conn, source_type, source_id))) {
    if (!g.serial_id || is_kept(kept, g.serial_id)) continue;
    if (!QX_TRY(db::stock::source_holds_unit(conn, source_type, source_id, *g.serial_id, g.warehouse_id,
                                             g.net_milli > 0)))
      out.push_back(std::move(g));
  }
  return out;
}

}  // namespace

Status require_units_held(db::Connection& conn, std::string_view source_type, std::int64_t source_id,
                          const std::vector<std::int64_t>& kept) {
  const auto away = QX_TRY(stock_groups_not_held(conn, source_type, source_id, kept));
  if (away.empty()) return {};
  const auto& g = away.front();
  std::string serial = QX_TRY(db::stock::read_serial_text(conn, *g.serial_id));
  const auto where = QX_TRY(db::stock::serial_whereabouts(conn, g.variant_id, typed_serial_key(serial)));
  if (!where) return AppError::validation("errors.serialsSold");
  // In stock again: it left and came back by another record, named (one
  // only moved to another warehouse is said to be there).
  std::optional<db::unit_claims::BroughtInBy> by;
  if (where->status == "in_stock" && where->warehouse)
    by = QX_TRY(db::unit_claims::unit_brought_in_by(conn, *g.serial_id));
  if (by && !(by->source_type == source_type && by->source_id == source_id)) {
    if (by->number)
      return AppError::validation(
          "errors.serialsSold", "errors.serialBackInOn",
          {{"serial", std::move(serial)}, {"warehouse", *where->warehouse}, {"record", *by->number}});
    return AppError::validation("errors.serialsSold", "errors.serialBackInByAdjustment",
                                {{"serial", std::move(serial)}, {"warehouse", *where->warehouse}});
  }
  // In stock where the source brought it, yet no longer the source's: it
  // left since and another record booked it in again.
  if (g.net_milli > 0 && where->status == "in_stock" && where->warehouse_id == g.warehouse_id && where->warehouse)
    return AppError::validation("errors.serialsSold", "errors.serialBookedInAgain",
                                {{"serial", serial}, {"warehouse", *where->warehouse}});
  return serial_refusal("errors.serialsSold", serial, *where);
}

Result<std::vector<std::int64_t>> units_not_held(db::Connection& conn, std::string_view source_type,
                                                 std::int64_t source_id, const std::vector<std::int64_t>& kept) {
  std::vector<std::int64_t> out;
  for (const auto& g : QX_TRY(stock_groups_not_held(conn, source_type, source_id, kept))) out.push_back(*g.serial_id);
  return out;
}

namespace {

// The unit `serial_id`, which the undone source brought in and has just taken
// out again, back where the source found it (reverse_stock_movements).
Status put_unit_back(db::Connection& conn, std::string_view source_type, std::int64_t source_id,
                     std::int64_t serial_id, std::int64_t user_id, std::string_view at,
                     std::string_view business_date) {
  const auto claim = QX_TRY(db::unit_claims::ended_claim(conn, source_type, source_id, serial_id));
  // A file that kept nothing of the unit (an older version's bring-in, a
  // restored backup) finds the line that held it in the movement log; its
  // warranties come back active, their claims not being known.
  const std::optional<std::int64_t> line =
      claim ? claim->invoice_item_id
            : QX_TRY(db::unit_claims::earlier_sale_line(conn, source_type, source_id, serial_id));
  const std::optional<std::int64_t> bought_on =
      claim ? claim->purchase_order_item_id : QX_TRY(db::unit_claims::purchase_line_of(conn, serial_id));
  Status done;
  if (claim && claim->status != "sold") {
    // Written off, sent to a branch, returned: as it was.
    done = db::stock::put_unit_back(conn, serial_id, claim->status, claim->warehouse_id, std::nullopt, bought_on, at);
  } else if (const auto lot = line ? QX_TRY(db::unit_claims::sold_lot(conn, *line, serial_id))
                                   : std::optional<db::unit_claims::SoldLot>()) {
    if (lot->bill_live && lot->open) {
      QX_CHECK(db::stock::put_unit_back(conn, serial_id, "sold", claim ? claim->warehouse_id : lot->warehouse_id,
                                        *line, bought_on, at));
      done = claim ? db::warranties::restore_kept_warranties(conn, source_type, source_id, serial_id, at)
                   : db::warranties::reopen_unit_warranties(conn, *line, serial_id, at);
    } else if (!lot->bill_live && lot->sale_stands) {
      // The bill was deleted while this source held the unit: its undo is
      // finished now, the unit back in stock where the bill sold it from.
      QX_CHECK(apply_stock_movement(
          conn,
          StockMovement{lot->variant_id, lot->warehouse_id, std::nullopt, serial_id, "sale_reversal", 1000,
                        lot->unit_cost_paisa, "invoice", lot->invoice_id, "", user_id, at, business_date},
          true));
      done = db::stock::put_unit_back(conn, serial_id, "in_stock", lot->warehouse_id, std::nullopt, bought_on, at);
    } else {
      done = db::stock::unit_off_the_books(conn, serial_id, at);
    }
  } else {
    done = db::stock::unit_off_the_books(conn, serial_id, at);
  }
  QX_CHECK(done);
  return db::unit_claims::forget_ended_claims(conn, source_type, source_id, serial_id);
}

}  // namespace

Status reverse_stock_movements(db::Connection& conn, std::string_view source_type, std::int64_t source_id,
                               std::string_view kind, std::string_view reason, std::int64_t user_id,
                               std::string_view at, std::string_view business_date,
                               const std::vector<std::int64_t>& kept) {
  QX_CHECK(require_units_held(conn, source_type, source_id, kept));
  // Every group is read before the first opposite movement is written.
  const auto groups = QX_TRY(db::stock::source_groups(conn, source_type, source_id));
  std::vector<std::int64_t> brought_in;
  for (const auto& g : groups) {
    if (is_kept(kept, g.serial_id)) continue;
    if (g.net_milli == std::numeric_limits<std::int64_t>::min()) return AppError::validation("errors.quantity");
    QX_CHECK(apply_stock_movement(conn,
                                StockMovement{g.variant_id, g.warehouse_id, g.batch_id, g.serial_id, kind, -g.net_milli,
                                              g.unit_cost_paisa, source_type, source_id, reason, user_id, at,
                                              business_date},
                                true));
    if (g.serial_id && g.net_milli > 0) brought_in.push_back(*g.serial_id);
  }
  for (const auto serial_id : brought_in)
    QX_CHECK(put_unit_back(conn, source_type, source_id, serial_id, user_id, at, business_date));
  return {};
}

// ---- the check against the log ----

Result<std::vector<Mismatch>> find_stock_mismatches(db::Connection& conn) {
  auto rows = QX_TRY(db::stock::level_mismatches(conn));
  std::vector<Mismatch> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back({r.variant_id, r.warehouse_id, r.batch_id, r.level_milli, r.log_milli});
  return out;
}

Status reset_levels_to_log(db::Connection& conn, const std::vector<Mismatch>& found, std::string_view at) {
  // Every level and every variant's stock is checked before the first is set.
  std::map<std::int64_t, __int128> change;  // per variant: the sum of (log − level)
  for (const auto& m : found) {
    if (goes_out_of_level_range(m.levelMilli, m.logMilli))
      return level_full(m.batchId ? StockLevel::batch : StockLevel::warehouse);
    change[m.variantId] += static_cast<__int128>(m.logMilli) - m.levelMilli;
  }
  for (const auto& [variant, delta] : change) {
    const std::int64_t before = QX_TRY(db::stock::stock_on_hand(conn, variant));
    const __int128 after = before + delta;
    if (after < std::numeric_limits<std::int64_t>::min() || after > std::numeric_limits<std::int64_t>::max() ||
        goes_out_of_level_range(before, static_cast<std::int64_t>(after)))
      return level_full(StockLevel::variant);
  }
  for (const auto& m : found)
    QX_CHECK(db::stock::reset_level(conn, m.variantId, m.warehouseId, m.batchId, m.logMilli, at));
  return {};
}

// ---- small shared checks ----

Result<std::int64_t> resolve_warehouse(db::Connection& conn, std::optional<std::int64_t> warehouse_id) {
  if (!warehouse_id) return db::lookups::get_default_warehouse_id(conn);
  if (!QX_TRY(db::stock::warehouse_exists(conn, *warehouse_id))) return AppError::validation("errors.warehouse");
  return *warehouse_id;
}

Result<std::int64_t> resolve_transfer_warehouse(db::Connection& conn, std::optional<std::int64_t> warehouse_id) {
  if (!warehouse_id) return db::lookups::get_default_warehouse_id(conn);
  if (!QX_TRY(db::stock::active_warehouse_exists(conn, *warehouse_id))) return AppError::validation("errors.warehouse");
  return *warehouse_id;
}

std::optional<std::string> SerialCursor::next_clean_serial() {
  while (pos_ < list_.size()) {
    const std::string_view t = text::trim(list_[pos_++]);
    if (!t.empty()) return std::string(t);
  }
  return std::nullopt;
}

std::vector<std::string> collect_clean_serials(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  SerialCursor cursor(list);
  while (auto s = cursor.next_clean_serial()) out.push_back(std::move(*s));
  return out;
}

}  // namespace qalix::services::stock
