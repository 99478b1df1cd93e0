// The stock writer and the services around it.
//
// Stock is kept twice in step: an append-only, signed movement log
// (inventory_log) and the current level per variant × warehouse × batch
// (stock_levels). Two functions here write levels, and both hold each
// level, and a variant's stock over all its levels, within the range of a
// level (level_in_range): apply_stock_movement, through which every door
// that moves stock passes, changes a level and appends its log row
// together, so every level equals the sum of its log rows
// (find_stock_mismatches proves it); reset_levels_to_log, the recount's
// repair, sets a level that has drifted from its log back to the log's sum.
// (The damaged count, which neither changes, is raised by a damage
// adjustment and lowered by a disposal or as a unit set aside damaged comes
// back into stock: take_unit_in.)
//
// Every function here runs on the caller's connection, inside the caller's
// open "BEGIN IMMEDIATE" transaction and under the database lock the caller
// holds; none begins, commits or rolls back. Any error means the caller's
// operation must roll back as a whole: a failing movement may already have
// changed its level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/quantity.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/stock.h"

namespace qalix::services::stock {

// ---- the writer ----

// One movement handed to the writer; it borrows its texts from the caller.
struct StockMovement {
  std::int64_t variant_id = 0;
  std::int64_t warehouse_id = 0;
  std::optional<std::int64_t> batch_id;   // none: the unbatched level
  std::optional<std::int64_t> serial_id;  // one serialised unit (±1000)
  std::string_view kind;                  // an inventory_log kind
  std::int64_t qty_milli = 0;             // signed: + in, − out
  std::int64_t unit_cost_paisa = 0;
  std::string_view source_type;
  std::optional<std::int64_t> source_id;
  std::string_view reason;
  std::int64_t user_id = 0;
  std::string_view at;             // the caller's time stamp
  std::string_view business_date;  // "YYYY-MM-DD"
};

// Moves one lot: changes its level and appends its log row; returns the
// level after the movement. Without `allow_negative` a decrease that ends
// below zero is refused ("errors.outOfStock") and nothing is written.
// A movement that would take the level, or the variant's stock over all its
// levels, beyond level_in_range (core/quantity.h) is refused
// ("errors.quantity" naming the level: level_full), as is one that would
// overflow 64 bits; one that brings a level an older version left beyond the
// range back toward it is not. This is where the levels' range is held, for
// every kind and every caller: each door that moves stock passes through
// this writer, and a movement refused for it writes nothing. (The recount,
// which moves nothing, is held by reset_levels_to_log; the damaged count,
// which no movement changes, by the adjustment that moves it.)
// Unknown ids and kinds fail as database errors.
Result<std::int64_t> apply_stock_movement(db::Connection& conn, const StockMovement& m, bool allow_negative);

// ---- stock-out planning ----

// What kind of stock a variant is.
struct StockTraits {
  std::int64_t product_id = 0;
  std::optional<std::int64_t> unit_id;
  bool is_fractional = false;
  bool has_batches = false;
  bool is_serialized = false;
};

// One part of an outgoing quantity: a batch part, or one serial unit.
struct StockLot {
  std::optional<std::int64_t> batch_id;
  std::optional<std::int64_t> serial_id;
  std::int64_t qty_milli = 0;
  bool operator==(const StockLot&) const = default;
};

// One outgoing line of goods.
struct TransferLine {
  Counted<counts::Id> variantId = 0;
  // A specific batch; null: earliest expiry first.
  std::optional<Counted<counts::Id>> batchId;
  LevelQuantity<"errors.quantity"> qtyMilli;
  // Serial numbers of the units, for serialised products.
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const TransferLine&) const = default;
};
QX_RECORD(TransferLine, "src/services/stock", variantId, batchId, qtyMilli, serials)

// The traits of a live stock variant; "errors.productGone" when the variant
// or its product is missing, deleted, or not a stock product.
Result<StockTraits> load_stock_traits(db::Connection& conn, std::int64_t variant_id);

// The first check of every line that takes goods out, before anything else
// of its variant is read: an id without a row, a deleted variant or product
// and a product that is not stock all give "errors.productGone" (as
// load_stock_traits).
Status require_stock_variant(db::Connection& conn, std::int64_t variant_id);

// Spreads `qty_milli` over the variant's batches with stock in the warehouse,
// earliest expiry first (undated last, equal dates by batch id); batches that
// expired before `cutoff` are skipped. The rest is one unbatched lot. Zero
// or less gives no lot.
Result<std::vector<StockLot>> allocate_batches(db::Connection& conn, std::int64_t variant_id,
                                               std::int64_t warehouse_id, std::int64_t qty_milli,
                                               std::optional<std::string_view> cutoff);

// The lots a sale of `qty_milli` takes from the warehouse: the batches
// allocate_batches gives with the cut-off (the fresh ones, earliest expiry
// first); for what they leave short, the stock on hand without a batch; then
// the batches that expired before the cut-off, earliest expiry first; and
// what none of them holds as one unbatched lot, which goes below zero. So a
// sale beyond the fresh stock, which only a shop that sells below zero lets
// through (with the counter's expired-stock warning), takes the expired
// strips that are handed over instead of leaving them on the shelf.
Result<std::vector<StockLot>> allocate_sale(db::Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                            std::int64_t qty_milli, std::string_view cutoff);

// What one warehouse holds of a variant for an outgoing line. The batches
// allocate_batches skips (expired before the cut-off) are not sellable: a
// line they alone could fill is short of stock.
struct SellableStock {
  // All the variant's stock there less the expired part.
  std::int64_t sellable_milli = 0;
  // Stock in batches that expired before the cut-off (never below 0).
  std::int64_t expired_milli = 0;
};

// The variant's stock in the warehouse split as allocate_batches sees it
// with the same cut-off (none: nothing counts as expired). "errors.quantity"
// when a sum leaves 64 bits.
Result<SellableStock> get_sellable_stock(db::Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                         std::optional<std::string_view> cutoff);

// Splits one outgoing line into lots leaving `warehouse_id`: one lot per
// serial for serialised products while the serials module is on, else the
// named batch, else allocate_batches without cut-off. Validation errors:
// "errors.productGone", "errors.quantity", "errors.serialsCount",
// "errors.serialNotInStock" (saying where the unit is: serial_not_in_stock),
// "errors.serialInvalid".
Result<std::vector<StockLot>> plan_stock_out(db::Connection& conn, const TransferLine& line,
                                             std::int64_t warehouse_id);

// ---- stock-in helpers ----

// The weighted-average cost after `qty_milli` comes in at `unit_cost_paisa`,
// stored on the variant and returned. Call it before the incoming movement.
Result<std::int64_t> update_average_cost(db::Connection& conn, std::int64_t variant_id, std::int64_t qty_milli,
                                         std::int64_t unit_cost_paisa, std::string_view at);

// The undo of update_average_cost: takes out of each variant's average cost
// what the bookings `booked` put in, their quantities at their costs summed
// per variant, as (on hand × cost − booked quantity × booked cost) ÷ (on
// hand − booked quantity) in 128 bits, rounded as update_average_cost
// rounds. Every undo of goods that came in at a cost (a bill's buy-back
// lines deleted or corrected, a purchase or stock-in deleted) calls it
// before its reversing movement, while the goods are still on hand. So a
// booking undone with nothing in between leaves the cost as it was, within
// the rounding of one division, and a corrected one as one booking at the
// corrected cost. Stock moved since is taken as it stands: a later booking
// stays in the average, and goods sold at the average that held the undone
// cost leave the rest to carry the difference, so on hand × cost falls by
// the booked value exactly. The cost stays as it is where no stock, or less,
// would remain (nothing on hand carries the figure; the next booking sets
// it), or where the value left would be below zero or the quotient beyond 64
// bits (no cost a unit can have). "errors.quantity" when a variant's booked
// quantities sum beyond 64 bits.
Status undo_average_cost(db::Connection& conn, const std::vector<db::stock::BookedIn>& booked, std::string_view at);

// The batch of (variant, number, expiry), created on first sight; none when
// the number is blank and there is no expiry.
Result<std::optional<std::int64_t>> find_or_create_batch(db::Connection& conn, std::int64_t variant_id,
                                                         const BatchNo& batch_no,
                                                         std::optional<std::string_view> mfg_date,
                                                         std::optional<std::string_view> expiry_date,
                                                         std::int64_t cost_paisa, std::string_view at);

// The variant's stock in one warehouse over all its batches (0 without any).
Result<std::int64_t> get_stock_in_warehouse(db::Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id);

// The variant's current cost per base unit; a database error without a row.
Result<std::int64_t> read_variant_cost(db::Connection& conn, std::int64_t variant_id);

// ---- reversal ----

// An undo moves only what its record still holds. Refuses, as
// "errors.serialsSold" whose detail names the unit and says where it is now
// (as serial_not_in_stock says it), the first unit the source moved, other
// than those `kept`, that the source no longer holds
// (db::stock::source_holds_unit): sold, sent away, moved to another
// warehouse, or gone and brought back in by another record since (in stock
// again: "errors.serialBackInOn" naming the serial, the warehouse and that
// record's document, or "errors.serialBackInByAdjustment"; where no record
// is found, in stock where the source brought it: "errors.serialBookedInAgain").
Status require_units_held(db::Connection& conn, std::string_view source_type, std::int64_t source_id,
                          const std::vector<std::int64_t>& kept = {});
// Every unit require_units_held would refuse for (its serial ids, in the
// order it meets them). Writes nothing.
Result<std::vector<std::int64_t>> units_not_held(db::Connection& conn, std::string_view source_type,
                                                 std::int64_t source_id, const std::vector<std::int64_t>& kept = {});

// Writes the opposite of every non-zero net of the source's movements (per
// variant, warehouse, batch and serial) under the same source, with `kind`;
// never refused for lack of stock. A second call writes nothing. The
// movements of the units `kept` stand: the source no longer holds them, and
// no other unit leaves what holds it now (require_units_held, checked before
// anything is written).
//
// An undo gives back what its record ended: each unit the source brought in
// goes back where the source found it (put_unit_back). A unit it took from a
// sale is on that sale's line again with the warranties the source voided as
// they were (active, claimed), so the bill's return, correction and deletion
// work again; if that bill was deleted meanwhile (its deletion left its sale
// standing, as the unit was not its to give back), the bill's undo is
// finished now: the unit comes back into stock where the bill sold it from,
// under the bill. A unit written off, sent to a branch or returned goes back
// to that. A unit the source brought in new is on the books nowhere:
// "returned", in no warehouse, on no bill line.

Status reverse_stock_movements(db::Connection& conn, std::string_view source_type, std::int64_t source_id,
                               std::string_view kind, std::string_view reason, std::int64_t user_id,
                               std::string_view at, std::string_view business_date,
                               const std::vector<std::int64_t>& kept = {});

// ---- the stock screens' filters ----

struct StockFilter {
  std::string q;
  // Null = all warehouses together.
  std::optional<Counted<counts::Id>> warehouseId;
  // At or below the reorder point.
  bool lowStock = false;
  // Below zero (sold at zero stock).
  bool negative = false;
  std::optional<Counted<counts::Paging>> limit;
  std::optional<Counted<counts::Paging>> offset;
  bool operator==(const StockFilter&) const = default;
};
QX_RECORD(StockFilter, "src/commands/inventory", q, warehouseId, lowStock, negative, limit, offset)

struct BatchFilter {
  std::optional<Counted<counts::Id>> variantId;
  // Expiring within this many days (expired ones included).
  std::optional<Counted<counts::Days>> expiringWithinDays;
  std::optional<Counted<counts::Id>> warehouseId;
  bool operator==(const BatchFilter&) const = default;
};
QX_RECORD(BatchFilter, "src/commands/inventory", variantId, expiringWithinDays, warehouseId)

struct VariantLots {
  std::vector<db::stock::BatchRow> batches;
  // Serials in stock in the warehouse.
  std::vector<std::string> serials;
  // The variant's batches whose level in the warehouse is below zero (goods
  // sold, or taken back by a deleted purchase, beyond what was booked in):
  // none can be sold from, but a count sets one right.
  std::vector<db::stock::BatchRow> belowZero;
  // The variant's batches at zero in the warehouse (emptied, or never
  // stocked there): a count or an addition may book goods back into them.
  std::vector<db::stock::BatchRow> atZero;
  // The variant's stock and damaged count in the warehouse over all its
  // levels, and its level without a batch (the one an adjustment naming no
  // batch works on).
  std::int64_t qtyMilli = 0;
  std::int64_t damagedMilli = 0;
  std::int64_t unbatchedMilli = 0;
  // The damaged count of that level without a batch (each batch's is its row's).
  std::int64_t unbatchedDamagedMilli = 0;
  bool operator==(const VariantLots&) const = default;
};
QX_RECORD(VariantLots, "src/commands/inventory", batches, serials, belowZero, atZero, qtyMilli, damagedMilli,
          unbatchedMilli, unbatchedDamagedMilli)

// ---- the check against the log ----

// A stock level that does not match the sum of its movements in the log.
struct Mismatch {
  std::int64_t variantId = 0;
  std::int64_t warehouseId = 0;
  std::optional<std::int64_t> batchId;
  std::int64_t levelMilli = 0;
  std::int64_t logMilli = 0;
  bool operator==(const Mismatch&) const = default;
};
QX_RECORD(Mismatch, "src/services/stock", variantId, warehouseId, batchId, levelMilli, logMilli)

// Every level (or log group without level) whose quantity differs from its
// log sum, ordered by variant, warehouse, batch (unbatched first).
Result<std::vector<Mismatch>> find_stock_mismatches(db::Connection& conn);

// The recount's repair, the other writer of levels: sets the level of each
// of `found` (find_stock_mismatches, read in this transaction) to its log
// sum, creating the level row where there is none; writes no log row and
// leaves the damaged counts. Held to the range as apply_stock_movement is:
// when a level, or a variant's stock over all its levels, would end beyond
// level_in_range and further out than it stands, the whole repair is refused
// ("errors.quantity" naming the level: level_full) before any level is set.
// A level an older version left beyond the range is set back toward it.
Status reset_levels_to_log(db::Connection& conn, const std::vector<Mismatch>& found, std::string_view at);

// ---- small shared checks ----

// The warehouse a stock command works in: the default one when none is
// named; a named one must exist ("errors.warehouse"), active or not.
Result<std::int64_t> resolve_warehouse(db::Connection& conn, std::optional<std::int64_t> warehouse_id);

// The same for transfers: a named warehouse must be active.
Result<std::int64_t> resolve_transfer_warehouse(db::Connection& conn, std::optional<std::int64_t> warehouse_id);

// Whom a door that brings a unit in takes it from.
enum class IncomingFrom {
  goods,     // booked in: a stock-in or receiving, an adjustment, a branch file
  customer,  // bought from a customer: a trade-in, which pays for it
};

// The check every path that brings a serialised unit into stock makes for
// its serial search key, against the units of that key under every item of
// the shop (one serial names one unit, whichever item it comes in under):
// the unit's earlier row in this variant (sold, returned and so on: taken
// back into stock by the caller), or none for a new serial. Refused, nothing
// written, when
// - the key is in stock in this variant: "errors.serialInStock", its detail
//   naming the serial as stored and its warehouse, as serial_not_in_stock
//   says it;
// - a unit of another item holds the key and is live: in stock
//   ("errors.serialInStock"), or ("errors.serialHeld") sold, with or without
//   a bill line holding it, back damaged on a customer's credit note, or set
//   aside as damaged; its detail names the serial, that item and where the
//   unit is (its warehouse, the bill that sold it, the credit note). Such a unit is never brought in as a second one under another
//   item: the sale that holds it is taken back on its own bill, or the unit
//   bought back under the item it was sold as. A unit of another item that
//   left the shop for good (written off, sent to a branch, back with its
//   supplier) does not stand in the way;
// - it comes `from` a customer and the shop already holds this variant's
//   unit of the key: back damaged on a credit note, or set aside as damaged
//   ("errors.serialHeld", the detail naming where). Booked in as goods, such a unit comes back
//   into stock (an adjustment "add" is the door for a repaired phone).
// The rule holds for every serial text: two items' makers' numbers that
// share a search key are one unit to the shop.
Result<std::optional<std::int64_t>> check_incoming_serial(db::Connection& conn, std::int64_t variant_id,
                                                         std::string_view key,
                                                         IncomingFrom from = IncomingFrom::goods);

// A unit is with one customer at a time. When a door takes a unit into
// stock (or back from a customer), every claim of an earlier sale on it ends
// in the same write: no bill line holds it any more, so no return, exchange,
// deletion or correction of that bill gives it back again, and none of its
// warranties stays open. Every door that takes a unit in calls this: through
// take_unit_in, a customer's return, the undoing of the bill or of the
// branch export that took it out.
Status end_unit_claims(db::Connection& conn, std::int64_t serial_id, std::string_view at);

// The record that takes a unit in (its movements' source type and id), when
// it can be undone: what the unit's earlier claims were is kept under it.
struct UnitRecord {
  std::string_view source_type;
  std::int64_t source_id = 0;
};

// A known unit (check_incoming_serial's row: sold, returned damaged, written
// off, sent to a branch, back with its supplier) in stock in `warehouse_id`
// again, bought on the purchase line `po_item_id` when a purchase brings
// it; its earlier claims end (end_unit_claims), kept first under `record`
// (db::unit_claims) so that the record's undo gives them back, and a unit a
// damage adjustment set aside leaves its level's damaged count. The one way a
// door that brings units in by their serials (an adjustment, a stock-in or
// receiving, a branch file, a trade-in) takes a known unit in.
Status take_unit_in(db::Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id,
                    std::optional<std::int64_t> po_item_id, std::optional<UnitRecord> record, std::string_view at);

// The unit of `serial` in stock in `warehouse_id`, checked as
// check_incoming_serial checks it (its refusals): a new serial gets its row,
// a known unit comes in through take_unit_in. Its id; the caller writes the
// unit's movement. How a door that brings units in by their serials without
// a purchase (an adjustment, a branch file, a trade-in `from` a customer)
// takes each in.
Result<std::int64_t> bring_unit_in(db::Connection& conn, std::int64_t variant_id, const Serial& serial,
                                   std::int64_t warehouse_id, std::optional<UnitRecord> record, std::string_view at,
                                   IncomingFrom from = IncomingFrom::goods);

// What bring_unit_in would do with `serial` coming `from` there, read
// without writing: the same check (check_incoming_serial; its refusal is
// answered), then either a new serial (`known` none) or a known unit, with
// its status and the sale whose claims taking it in ends (end_unit_claims;
// none when no bill line holds the unit). The counter's preview says by it
// what saving a trade-in will do with each serial, so the preview follows the
// bring-in's rules as they change.
struct UnitComingIn {
  std::optional<std::int64_t> known;
  std::string status;
  std::optional<db::stock::UnitSale> ended_sale;
};
Result<UnitComingIn> look_at_unit_in(db::Connection& conn, std::int64_t variant_id, const Serial& serial,
                                     IncomingFrom from);

// The refusal of a serial a person typed (`typed`, trimmed) that is not in
// stock where a unit was to leave: "errors.serialNotInStock", whose detail
// says where the unit of its typed_serial_key is (in another warehouse,
// named; sold; written off; sent to a branch; came back damaged on a
// customer's credit note, "errors.serialCameBackDamaged" with the note's
// number; back with its supplier); when the variant has no unit of that
// serial but another item has a live one (as check_incoming_serial counts
// them), whose unit it is and where, naming that item; or,
// "errors.serialUnknown", that no item has a live unit of that serial or
// the text names none, naming the serial as typed. Every door that takes a unit out by its serial refuses
// with it. Answers the fault instead when reading where the unit is fails.
AppError serial_not_in_stock(db::Connection& conn, std::int64_t variant_id, std::string_view typed);

// The search key of a serial a person typed as `typed` (trimmed), by which
// every door that takes a unit out finds it (find_typed_serial_in_stock:
// a sale, an adjustment's removal, damage, write-off or count below the
// level, a transfer, a branch export, a return to the supplier) and a
// customer return finds the unit it names; empty when the text names no
// unit: it holds a control character (a serial is one line, and none stored
// holds one, so "SN\t1" does not find SN1) or no letter or digit. A door
// that brings a unit in checks the text as a Serial (core/stock_marks),
// which refuses such a text, and finds the unit by that Serial's key.
std::string typed_serial_key(std::string_view typed);

// The unit of the variant in stock in the warehouse whose serial a person
// typed as `typed` (trimmed), found by its search key; none when no such unit
// is there. A text holding a control character names no unit (a serial is
// one line, and none stored holds one), so "SN\t1" does not find SN1.
Result<std::optional<std::int64_t>> find_typed_serial_in_stock(db::Connection& conn, std::int64_t variant_id,
                                                               std::string_view typed, std::int64_t warehouse_id);

// A cursor over typed serial numbers: each text trimmed, empty ones skipped,
// order kept. Never fails, never reads the database.
class SerialCursor {
 public:
  explicit SerialCursor(const std::vector<std::string>& list) : list_(list) {}
  // The next clean serial, or none at the end (and ever after).
  std::optional<std::string> next_clean_serial();

 private:
  const std::vector<std::string>& list_;
  std::size_t pos_ = 0;
};
std::vector<std::string> collect_clean_serials(const std::vector<std::string>& list);

}  // namespace qalix::services::stock
