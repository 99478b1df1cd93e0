// The SQL of the stock family: levels, the movement log, batches, serial
// numbers, and the reads behind the stock views. The caller holds the database
// lock; the writers run inside the caller's write transaction. The rules
// (who may move what, and when) live in services/stock.
//
// Invariant kept by the callers: stock_levels.qty_milli changes only through
// services::stock::apply_stock_movement (one log row per change) and the
// recount, which sets a level back to its log sum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cost_view.h"
#include "core/error.h"
#include "core/stock_marks.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::stock {

// ---- records that the stock views send ----

struct StockRow {
  std::int64_t variantId = 0;
  std::int64_t productId = 0;
  std::string name;
  std::string name2;
  std::string code;
  std::optional<std::string> unitCode;
  bool isFractional = false;
  std::int64_t qtyMilli = 0;
  std::int64_t damagedMilli = 0;
  // Null for a user who may not see costs (CostView).
  std::optional<std::int64_t> costPaisa;
  // qty × cost (positive stock only); null with the cost, and where it does
  // not fit 64 bits (a level an older version left beyond the range).
  std::optional<std::int64_t> valuePaisa;
  std::int64_t retailPricePaisa = 0;
  std::int64_t reorderPointMilli = 0;
  bool hasBatches = false;
  bool isSerialized = false;
  // A loose product that is opened from a pack.
  std::optional<std::string> opensFrom;
  std::optional<std::int64_t> packQtyMilli;
  bool operator==(const StockRow&) const = default;
};
QX_RECORD(StockRow, "src/commands/inventory", variantId, productId, name, name2, code, unitCode, isFractional,
          qtyMilli, damagedMilli, costPaisa, valuePaisa, retailPricePaisa, reorderPointMilli, hasBatches,
          isSerialized, opensFrom, packQtyMilli)

struct LogRow {
  std::int64_t id = 0;
  std::string at;
  std::string businessDate;
  std::string warehouse;
  std::string kind;
  std::int64_t qtyMilli = 0;
  std::int64_t balanceAfterMilli = 0;
  // Null for a user who may not see costs (CostView).
  std::optional<std::int64_t> unitCostPaisa;
  std::optional<std::string> batchNo;
  std::optional<std::string> serial;
  // Invoice, purchase order, transfer or credit note number.
  std::optional<std::string> reference;
  std::string sourceType;
  std::optional<std::int64_t> sourceId;
  std::string reason;
  std::optional<std::string> userName;
  bool operator==(const LogRow&) const = default;
};
QX_RECORD(LogRow, "src/commands/inventory", id, at, businessDate, warehouse, kind, qtyMilli, balanceAfterMilli,
          unitCostPaisa, batchNo, serial, reference, sourceType, sourceId, reason, userName)

struct BatchRow {
  std::int64_t batchId = 0;
  std::int64_t variantId = 0;
  std::string name;
  std::string code;
  std::string batchNo;
  std::optional<std::string> mfgDate;
  std::optional<std::string> expiryDate;
  std::int64_t warehouseId = 0;
  std::string warehouse;
  std::int64_t qtyMilli = 0;
  // Null for a user who may not see costs (CostView).
  std::optional<std::int64_t> costPaisa;
  bool expired = false;
  // The product's unit code (none without a unit), which qtyMilli counts.
  std::optional<std::string> unitCode;
  // stock_levels.damaged_milli of this batch in this warehouse.
  std::int64_t damagedMilli = 0;
  bool operator==(const BatchRow&) const = default;
};
QX_RECORD(BatchRow, "src/commands/inventory", batchId, variantId, name, code, batchNo, mfgDate, expiryDate,
          warehouseId, warehouse, qtyMilli, costPaisa, expired, unitCode, damagedMilli)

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
QX_RECORD(SerialRow, "src/commands/inventory", id, serial, variantId, name, status, warehouse, poNo, supplier,
          receivedDate, invoiceId, invoiceNo, soldDate, customer, warrantyMonths)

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
QX_RECORD(ReorderRow, "src/commands/inventory", variantId, productId, name, code, unitCode, stockMilli,
          reorderPointMilli, suggestedMilli, costPaisa, supplierId, supplier)

// ---- levels and the log ----

struct LevelRow {
  std::int64_t id = 0;
  std::int64_t qty_milli = 0;
};
// The level of (variant, warehouse, batch or the unbatched level), if it has a row.
Result<std::optional<LevelRow>> find_level(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                           std::optional<std::int64_t> batch_id);
Status set_level_qty(Connection& conn, std::int64_t level_id, std::int64_t qty_milli, std::string_view at);
Status insert_level(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                    std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::string_view at);

// One movement row as appended to inventory_log.
struct LogInsert {
  std::string_view uuid;
  std::string_view at;
  std::string_view business_date;
  std::int64_t variant_id = 0;
  std::int64_t warehouse_id = 0;
  std::optional<std::int64_t> batch_id;
  std::optional<std::int64_t> serial_id;
  std::string_view kind;
  std::int64_t qty_milli = 0;
  std::int64_t unit_cost_paisa = 0;
  std::int64_t balance_after_milli = 0;
  std::string_view source_type;
  std::optional<std::int64_t> source_id;
  std::string_view reason;
  std::int64_t user_id = 0;
};
Status insert_log_row(Connection& conn, const LogInsert& row);

// (qty_milli, damaged_milli) of a level; (0, 0) without a row.
Result<std::pair<std::int64_t, std::int64_t>> read_stock_level(Connection& conn, std::int64_t variant_id,
                                                               std::int64_t warehouse_id,
                                                               std::optional<std::int64_t> batch_id);
Status lower_damaged(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                     std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::string_view at);
Status raise_damaged(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                     std::optional<std::int64_t> batch_id, std::int64_t qty_milli);

// The variant's stock in one warehouse over all its batches.
Result<std::int64_t> stock_in_warehouse(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id);
// The variant's stock over every warehouse and batch.
Result<std::int64_t> stock_on_hand(Connection& conn, std::int64_t variant_id);

// The batched levels above zero that an outgoing quantity may draw from, in
// the order they are used: dated batches by expiry (then id), undated last.
// With a cut-off, batches that expired before it are left out.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> allocation_levels(Connection& conn,
                                                                            std::int64_t variant_id,
                                                                            std::int64_t warehouse_id,
                                                                            std::optional<std::string_view> cutoff);

// The levels above zero of the variant in the warehouse that allocation_levels
// with `cutoff` leaves out: those in batches that expired before it, as
// (batch id, quantity), earliest expiry first (then batch id).
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> expired_levels(Connection& conn, std::int64_t variant_id,
                                                                         std::int64_t warehouse_id,
                                                                         std::string_view cutoff);

// For each of the given variants (each the variant of a product search row),
// the stock that allocation_levels with `cutoff` leaves out as expired, over
// every warehouse: levels above zero in batches whose expiry date is before
// the cut-off. A default variant counts its whole product (every variant, as
// the row's stock does), an option variant itself. Variants without any are
// left out; the rest come in no set order. One statement for the whole list.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> expired_stock_of_variants(
    Connection& conn, const std::vector<std::int64_t>& variant_ids, std::string_view cutoff);

// One group of a source's movements that does not net to zero.
struct SourceGroup {
  std::int64_t variant_id = 0;
  std::int64_t warehouse_id = 0;
  std::optional<std::int64_t> batch_id;
  std::optional<std::int64_t> serial_id;
  std::int64_t net_milli = 0;
  std::int64_t unit_cost_paisa = 0;
};
Result<std::vector<SourceGroup>> source_groups(Connection& conn, std::string_view source_type,
                                               std::int64_t source_id);

// Whether the source (a purchase, a bill, a transfer...) still holds the unit
// `serial_id` it moved: the newest movement of the unit by a source whose
// movements of it do not cancel out (an undone bill's, a move between two of
// the shop's warehouses) is the source's own, and the unit is where the
// source left it: in stock in `warehouse_id` when the source brought it in
// (`brought_in`), out of stock when it took it out. A unit that left and came
// back through another record is that record's; each movement without a
// source id (an adjustment's) is a record of its own (QX_MOVE_STANDS).
Result<bool> source_holds_unit(Connection& conn, std::string_view source_type, std::int64_t source_id,
                               std::int64_t serial_id, std::int64_t warehouse_id, bool brought_in);

// Every level whose quantity differs from the sum of its log rows.
struct LevelMismatch {
  std::int64_t variant_id = 0;
  std::int64_t warehouse_id = 0;
  std::optional<std::int64_t> batch_id;
  std::int64_t level_milli = 0;
  std::int64_t log_milli = 0;
};
Result<std::vector<LevelMismatch>> level_mismatches(Connection& conn);
// Sets a level to `qty_milli` (the recount), creating its row when missing.
Status reset_level(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                   std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::string_view at);

// ---- variants, products and warehouses ----

struct TraitsRow {
  std::int64_t product_id = 0;
  std::optional<std::int64_t> unit_id;
  bool is_fractional = false;
  bool has_batches = false;
  bool is_serialized = false;
  std::string kind;
};
// The live variant's stock traits; none when the variant or product is gone.
Result<std::optional<TraitsRow>> read_traits(Connection& conn, std::int64_t variant_id);

// product_variants.cost_paisa; a database error when the variant has no row.
Result<std::int64_t> read_variant_cost(Connection& conn, std::int64_t variant_id);
Status set_variant_cost(Connection& conn, std::int64_t variant_id, std::int64_t cost_paisa, std::string_view at);

// Goods a record brought in at a cost, as it handed them to the average cost
// (services::stock::update_average_cost): the variant, the quantity that came
// in (milli-units, above zero for goods in) and the cost of each base unit.
struct BookedIn {
  std::int64_t variant_id = 0;
  std::int64_t qty_milli = 0;
  std::int64_t unit_cost_paisa = 0;
};
// The movements of `kind` that the source wrote, oldest first: what a
// record that books its goods in once and is never booked again (a
// purchase's receipts, "purchase") brought in.
Result<std::vector<BookedIn>> source_movements_of_kind(Connection& conn, std::string_view source_type,
                                                       std::int64_t source_id, std::string_view kind);
// What the bill's buy-back lines, as stored now, bought: each line's variant,
// its quantity negated and the price paid a unit (the line's cost), in line
// order. "errors.quantity" for a stored quantity that has no negation.
Result<std::vector<BookedIn>> bill_bought_back(Connection& conn, std::int64_t invoice_id);

// The loose product's (parent product, pack quantity); none when the variant
// has no row or its product is deleted.
struct LooseRow {
  std::optional<std::int64_t> parent_product_id;
  std::optional<std::int64_t> pack_qty_milli;
};
Result<std::optional<LooseRow>> read_loose_product(Connection& conn, std::int64_t variant_id);
// The live default variant of a product.
Result<std::optional<std::int64_t>> live_default_variant(Connection& conn, std::int64_t product_id);

// What a branch file says of a variant: product code, barcode, name, cost.
struct VariantFileData {
  std::string code;
  std::string barcode;
  std::string name;
  std::int64_t cost_paisa = 0;
};
Result<VariantFileData> read_variant_file_data(Connection& conn, std::int64_t variant_id);

// The live stock variant a branch file's line names, with its product's name
// and unit code (none without a unit).
struct FileLineMatch {
  std::int64_t variant_id = 0;
  std::string name;
  std::optional<std::string> unit_code;
};
// By product code or SKU (letter case ignored), else by barcode; the
// product's own code and then the default variant first.
Result<std::optional<FileLineMatch>> match_file_line(Connection& conn, std::string_view code,
                                                                           std::string_view barcode);

Result<bool> warehouse_exists(Connection& conn, std::int64_t warehouse_id);
Result<bool> active_warehouse_exists(Connection& conn, std::int64_t warehouse_id);

// ---- batches ----

Result<bool> batch_of_variant(Connection& conn, std::int64_t batch_id, std::int64_t variant_id);

// A batch as a sold line that names it sees it: its expiry and what it holds
// in one warehouse (0 without a level there).
struct NamedBatchLevel {
  std::optional<std::string> expiry_date;
  std::int64_t qty_milli = 0;
};
// None when the batch is not the variant's.
Result<std::optional<NamedBatchLevel>> named_batch_level(Connection& conn, std::int64_t batch_id,
                                                         std::int64_t variant_id, std::int64_t warehouse_id);
Result<std::optional<std::int64_t>> find_batch(Connection& conn, std::int64_t variant_id, const BatchNo& batch_no,
                                               std::optional<std::string_view> expiry_date);
Result<std::int64_t> insert_batch(Connection& conn, std::int64_t variant_id, const BatchNo& batch_no,
                                  std::optional<std::string_view> mfg_date,
                                  std::optional<std::string_view> expiry_date, std::int64_t cost_paisa,
                                  std::string_view at);
struct BatchData {
  std::string batch_no;
  std::optional<std::string> mfg_date;
  std::optional<std::string> expiry_date;
};
Result<BatchData> read_batch_data(Connection& conn, std::int64_t batch_id);

// ---- serial numbers ----

// Where a unit of that key is: its serial as stored, its status and, while
// it has one, the name of its warehouse.
struct SerialWhereabouts {
  std::int64_t id = 0;
  std::int64_t variant_id = 0;
  std::string serial;
  std::string status;
  std::optional<std::string> warehouse;
  std::optional<std::int64_t> warehouse_id;
  // For a unit "returned" whose last move back was a customer's live return
  // that did not restock it (it came back damaged): that credit note's
  // number. None for a unit sent back to its supplier (or whose purchase was
  // undone), which the stock log shows moving after the customer's return.
  std::optional<std::string> credit_note;
  // The item it is a unit of: its product's name with the variant's options.
  std::string item;
  // For a unit "sold" that a live bill's line holds: that bill's number.
  std::optional<std::string> invoice;
  // A unit "written_off" whose last movement set it aside as damaged (a
  // "damage" adjustment): the shop still holds it, in the damaged count.
  bool set_aside_damaged = false;
};
// The variant's unit of that key; none when the variant has none.
Result<std::optional<SerialWhereabouts>> serial_whereabouts(Connection& conn, std::int64_t variant_id,
                                                            std::string_view key);
// The units of that key under every item of the shop (at most one each),
// in the order they were recorded.
Result<std::vector<SerialWhereabouts>> serial_units(Connection& conn, std::string_view key);
// The level whose damaged count holds the unit: where the "damage"
// adjustment that is its last movement set it aside; none when its last
// movement is another.
struct DamagedLevel {
  std::int64_t variant_id = 0;
  std::int64_t warehouse_id = 0;
  std::optional<std::int64_t> batch_id;
};
Result<std::optional<DamagedLevel>> damaged_level_of_unit(Connection& conn, std::int64_t serial_id);
// The serial of that key in stock in that warehouse.
Result<std::optional<std::int64_t>> find_serial_in_stock(Connection& conn, std::int64_t variant_id,
                                                         std::string_view key, std::int64_t warehouse_id);
// A new serial, in stock in `warehouse_id`; returns its id.
Result<std::int64_t> insert_serial(Connection& conn, std::int64_t variant_id, const Serial& serial,
                                   std::int64_t warehouse_id, std::string_view at);
// Back in stock in `warehouse_id` (any earlier status). A door brings a
// known unit in through services::stock::take_unit_in, which ends the
// unit's earlier claims in the same write.
Status restock_serial(Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id, std::string_view at);
// A serial bought on purchase-order line `po_item_id`, in stock in
// `warehouse_id`; returns its id.
Result<std::int64_t> insert_purchased_serial(Connection& conn, std::int64_t variant_id, const Serial& serial,
                                             std::int64_t warehouse_id, std::int64_t po_item_id, std::string_view at);
// A known serial bought again: back in stock in `warehouse_id`, linked to the
// purchase line, no longer to an invoice line.
Status restock_purchased_serial(Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id,
                                std::int64_t po_item_id, std::string_view at);
// The serial went back to its supplier.
Status mark_serial_returned(Connection& conn, std::int64_t serial_id, std::string_view at);
Status write_off_serial(Connection& conn, std::int64_t serial_id, std::string_view at);
Status move_serial(Connection& conn, std::int64_t serial_id, std::int64_t warehouse_id, std::string_view at);
Status mark_serial_transferred(Connection& conn, std::int64_t serial_id, std::string_view at);
// The serials a branch export marked "transferred" and still are.
Result<std::vector<std::int64_t>> transferred_serials(Connection& conn, std::int64_t transfer_id);
// The serials a branch export marked "transferred" back "in_stock" (the export is undone).
Status release_transferred_serials(Connection& conn, std::int64_t transfer_id, std::string_view at);
// Sold by the bill line `invoice_item_id`.
Status mark_serial_sold(Connection& conn, std::int64_t serial_id, std::int64_t invoice_item_id, std::string_view at);
Result<std::string> read_serial_text(Connection& conn, std::int64_t serial_id);
// A serial coming back from a customer: "in_stock" (restocked) or "returned"
// (damaged), in `warehouse_id`, no longer tied to the sold line.
Status take_back_serial(Connection& conn, std::int64_t serial_id, std::string_view status, std::int64_t warehouse_id,
                        std::string_view at);
// Which lot still holds its unit is one rule, db/repo/sold_units.h.
//
// The units the invoice's lines still hold, by their lots.
Result<std::vector<std::int64_t>> invoice_held_serials(Connection& conn, std::int64_t invoice_id);
// The invoice's sold lots not returned whose unit the line no longer holds,
// in line order.
struct UnitOffBill {
  std::int64_t serial_id = 0;
  std::string serial;  // as stored
  std::string item;    // the line's description
};
Result<std::vector<UnitOffBill>> units_off_bill(Connection& conn, std::int64_t invoice_id);
// The units the invoice's lines still hold back "in_stock" (their warehouse
// unchanged); a unit another sale holds now stays where it is.
Status release_invoice_serials(Connection& conn, std::int64_t invoice_id, std::string_view at);
// The sale a unit is with: the bill whose line its row names (the claim a
// door that takes the unit in ends, services::stock::end_unit_claims), with
// the bill's customer (a walk-in's name as typed; none for a walk-in left
// unnamed). None when no bill line holds the unit.
struct UnitSale {
  std::int64_t invoice_id = 0;
  std::string invoice_no;
  std::optional<std::string> customer;
};
Result<std::optional<UnitSale>> unit_sale(Connection& conn, std::int64_t serial_id);
// The unit of search key `key` a buy-back line of the invoice took in, with
// the warehouse it is in now (none while it has none); none when no such
// line took in a unit of that key.
struct BoughtBackUnit {
  std::int64_t serial_id = 0;
  std::optional<std::int64_t> warehouse_id;
};
Result<std::optional<BoughtBackUnit>> bought_back_unit(Connection& conn, std::int64_t invoice_id,
                                                       std::string_view key);
// The unit is tied to no bill line any more (a door took it into stock).
Status cut_unit_from_sale(Connection& conn, std::int64_t serial_id, std::string_view at);
// Cuts every serial loose that still names one of the invoice's lines, so the
// lines can be rewritten.
Status cut_serial_links(Connection& conn, std::int64_t invoice_id, std::string_view at);
// The unit as an undone bring-in found it: its status, warehouse, the bill
// line that held it and the purchase line it came on.
Status put_unit_back(Connection& conn, std::int64_t serial_id, std::string_view status,
                     std::optional<std::int64_t> warehouse_id, std::optional<std::int64_t> invoice_item_id,
                     std::optional<std::int64_t> purchase_order_item_id, std::string_view at);
// A unit an undone record brought in new, which the shop never held before:
// "returned" (gone back to whoever brought it), in no warehouse and on no
// bill line. Its purchase line, if any, stays as the history of where it came from.
Status unit_off_the_books(Connection& conn, std::int64_t serial_id, std::string_view at);
// Up to 500 serials in stock in the warehouse, first recorded first.
Result<std::vector<std::string>> serials_in_stock(Connection& conn, std::int64_t variant_id,
                                                  std::int64_t warehouse_id);

// ---- the views ----

struct StockListQuery {
  std::string q;  // trimmed; empty = no search
  std::optional<std::int64_t> warehouse_id;
  bool low_stock = false;
  bool negative = false;
  std::int64_t limit = 100;
  std::int64_t offset = 0;
};
// Cost and value are left null unless `cost_seen` shows them.
Result<wire::Page<StockRow>> stock_list(Connection& conn, const StockListQuery& query, CostView cost_seen);

// The unit cost is left null unless `cost_seen` shows it.
Result<wire::Page<LogRow>> log_page(Connection& conn, std::int64_t variant_id, std::optional<std::int64_t> warehouse_id,
                                    std::int64_t limit, std::int64_t offset, CostView cost_seen);

// Batches with stock of live (not deleted) variants of live products, or,
// with `below_zero`, those whose level is below zero instead; `limit_date`
// keeps those expiring on or before it. The cost is left null unless
// `cost_seen` shows it.
Result<std::vector<BatchRow>> batch_rows(Connection& conn, std::optional<std::int64_t> variant_id,
                                         std::optional<std::string_view> limit_date,
                                         std::optional<std::int64_t> warehouse_id, std::string_view today,
                                         CostView cost_seen, bool below_zero = false);

// The variant's batches whose level in the warehouse is zero or that have no
// level there (a purchase deleted, stock sold or moved away), as BatchRows in
// that warehouse with quantity 0, in the order of batch_rows: a count or an
// addition may still book goods into them. Live variants of live products
// only; the cost is left null unless `cost_seen` shows it.
Result<std::vector<BatchRow>> zero_batch_rows(Connection& conn, std::int64_t variant_id, std::int64_t warehouse_id,
                                              std::string_view today, CostView cost_seen);

// The variant's stock and damaged count in one warehouse over all its levels.
Result<std::pair<std::int64_t, std::int64_t>> warehouse_stock(Connection& conn, std::int64_t variant_id,
                                                              std::int64_t warehouse_id);

// Up to 50 serials whose key contains `key`; an equal key first, then newest.
Result<std::vector<SerialRow>> serial_rows(Connection& conn, std::string_view key);

// The reorder candidates with their stock and whether their unit counts in
// fractions (the suggestion is the caller's); ordered by supplier, then name.
struct ReorderCandidate {
  ReorderRow row;
  bool is_fractional = false;
};
Result<std::vector<ReorderCandidate>> reorder_candidates(Connection& conn, std::optional<std::int64_t> supplier_id);

}  // namespace qalix::db::stock
