// The SQL of purchasing: purchase orders and their lines, the order view and
// list, what receiving reads and writes on them, and returns to suppliers.
// The caller holds the database lock; the writers run inside the caller's
// write transaction. Stock, serials and prices are written through their own
// families (db::stock through services::stock, db::products).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/image.h"
#include "core/stock_marks.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/supplier_payments.h"

namespace qalix::db::purchases {

// What the shop owes for one order `po` (the query must alias the order
// table as `po`): 0 unless the order is partial or received and not deleted;
// then the received value of its lines, each rounded half up to whole paisa,
// plus charges minus discount once received. Every payable figure (order
// view, list, paid amount, supplier balance, ledger) uses this one text.
// Saving and receiving keep qty × price + 500 within 64 bits for every line.
inline constexpr std::string_view kPayableSql =
    "(CASE WHEN po.status IN ('partial', 'received') AND po.deleted_at IS NULL THEN\n"
    "(SELECT COALESCE(SUM((i.qty_received_milli * i.purchase_price_paisa + 500) / 1000), 0)\n"
    "FROM purchase_order_items i WHERE i.po_id = po.id)\n"
    "+ CASE WHEN po.status = 'received' THEN po.other_charges_paisa - po.discount_paisa ELSE 0 END\n"
    "ELSE 0 END)";

using supplier_payments::SupplierPaymentRow;

struct PoItemView {
  std::int64_t id = 0;
  std::int64_t lineNo = 0;
  std::int64_t variantId = 0;
  std::int64_t productId = 0;
  std::string name;
  std::string code;
  std::optional<std::int64_t> unitId;
  std::optional<std::string> unitCode;
  std::optional<std::string> baseUnitCode;
  std::int64_t factorMilli = 1000;
  std::int64_t qtyOrderedMilli = 0;
  std::int64_t qtyReceivedMilli = 0;
  std::int64_t pricePaisa = 0;
  std::optional<std::int64_t> retailPricePaisa;
  std::optional<std::int64_t> discountedPricePaisa;
  std::optional<std::int64_t> oldCostPaisa;
  std::optional<std::int64_t> oldRetailPaisa;
  bool updatePrices = false;
  std::string batchNo;
  std::optional<std::string> mfgDate;
  std::optional<std::string> expiryDate;
  bool hasBatches = false;
  bool isSerialized = false;
  std::int64_t lineTotalPaisa = 0;
  std::vector<std::string> serials;
  bool operator==(const PoItemView&) const = default;
};
QX_RECORD(PoItemView, "src/db/repo/purchases", id, lineNo, variantId, productId, name, code, unitId, unitCode,
          baseUnitCode, factorMilli, qtyOrderedMilli, qtyReceivedMilli, pricePaisa, retailPricePaisa,
          discountedPricePaisa, oldCostPaisa, oldRetailPaisa, updatePrices, batchNo, mfgDate, expiryDate, hasBatches,
          isSerialized, lineTotalPaisa, serials)

// One stock level that deleting the order would take goods out of, as it
// stands now: what the order brought into it and still holds there (the sum
// of the order's movements on it), the level now and after, and the value of
// the goods at the order's latest cost of the item, the cost the reversal
// books them at.
struct PoStockLeaving {
  std::int64_t variantId = 0;
  std::string name;
  std::string code;
  std::string warehouse;
  std::optional<std::string> batchNo;
  std::optional<std::string> expiryDate;
  std::int64_t qtyMilli = 0;
  std::int64_t levelMilli = 0;
  // Below zero where the goods were sold or moved meanwhile; the deletion
  // still takes them (a count sets such a level right afterwards).
  std::int64_t afterMilli = 0;
  std::int64_t valuePaisa = 0;
  // The item's unit code, which the three quantities count (none without a unit).
  std::optional<std::string> unitCode;
  bool operator==(const PoStockLeaving&) const = default;
};
QX_RECORD(PoStockLeaving, "src/db/repo/purchases", variantId, name, code, warehouse, batchNo, expiryDate, qtyMilli,
          levelMilli, afterMilli, valuePaisa, unitCode)

// What deleting the order would do now, for the question asked before it: the
// stock that leaves, and the money. Empty for an order already deleted.
struct PoDeleteEffect {
  std::vector<PoStockLeaving> stock;
  // The value of all the stock that leaves.
  std::int64_t stockValuePaisa = 0;
  // The live payments made against the order, deleted with it.
  std::int64_t paymentsPaisa = 0;
  // The supplier's balance afterwards minus now: the payable leaves it and
  // the deleted payments come back into it; 0 without a supplier.
  std::int64_t balanceChangePaisa = 0;
  // The message key the deletion would be refused with now (serials of the
  // order sold or moved on, a closed day); null while it may go.
  std::optional<std::string> refusal;
  bool operator==(const PoDeleteEffect&) const = default;
};
QX_RECORD(PoDeleteEffect, "src/db/repo/purchases", stock, stockValuePaisa, paymentsPaisa, balanceChangePaisa,
          refusal)

struct PoView {
  std::int64_t id = 0;
  std::string poNo;
  std::string status;
  std::optional<std::int64_t> supplierId;
  std::optional<std::string> supplierName;
  std::int64_t warehouseId = 0;
  std::string warehouseName;
  std::string supplierInvoiceNo;
  std::string orderDate;
  std::optional<std::string> receivedDate;
  std::int64_t subtotalPaisa = 0;
  std::int64_t discountPaisa = 0;
  std::int64_t otherChargesPaisa = 0;
  std::int64_t totalPaisa = 0;
  std::int64_t payablePaisa = 0;
  std::int64_t paidPaisa = 0;
  std::string notes;
  std::optional<std::string> billImageDataUrl;
  std::vector<PoItemView> items;
  std::vector<SupplierPaymentRow> payments;
  std::optional<std::string> createdByName;
  std::optional<std::string> deletedAt;
  std::optional<std::string> deleteReason;
  // Filled by the purchasing service (services::purchasing::load_purchase_view).
  PoDeleteEffect deleteEffect;
  // The version of the stored order this view shows (the instant of its last
  // change); a save from a copy of it names it.
  std::string version;
  bool operator==(const PoView&) const = default;
};
QX_RECORD(PoView, "src/db/repo/purchases", id, poNo, status, supplierId, supplierName, warehouseId, warehouseName,
          supplierInvoiceNo, orderDate, receivedDate, subtotalPaisa, discountPaisa, otherChargesPaisa, totalPaisa,
          payablePaisa, paidPaisa, notes, billImageDataUrl, items, payments, createdByName, deletedAt, deleteReason,
          deleteEffect, version)

struct PoRow {
  std::int64_t id = 0;
  std::string poNo;
  std::string status;
  std::optional<std::string> supplierName;
  std::string supplierInvoiceNo;
  std::string orderDate;
  std::optional<std::string> receivedDate;
  std::int64_t items = 0;
  std::int64_t totalPaisa = 0;
  std::int64_t payablePaisa = 0;
  std::int64_t paidPaisa = 0;
  bool deleted = false;
  bool operator==(const PoRow&) const = default;
};
QX_RECORD(PoRow, "src/db/repo/purchases", id, poNo, status, supplierName, supplierInvoiceNo, orderDate, receivedDate,
          items, totalPaisa, payablePaisa, paidPaisa, deleted)

struct SupplierReturnItem {
  std::string name;
  std::int64_t qtyMilli = 0;
  std::int64_t unitCostPaisa = 0;
  std::int64_t totalPaisa = 0;
  std::optional<std::string> batchNo;
  std::optional<std::string> serial;
  bool operator==(const SupplierReturnItem&) const = default;
};
QX_RECORD(SupplierReturnItem, "src/db/repo/purchases", name, qtyMilli, unitCostPaisa, totalPaisa, batchNo, serial)

struct SupplierReturnView {
  std::int64_t id = 0;
  std::string returnNo;
  std::string supplier;
  std::string businessDate;
  std::int64_t totalPaisa = 0;
  std::string reason;
  std::vector<SupplierReturnItem> items;
  bool operator==(const SupplierReturnView&) const = default;
};
QX_RECORD(SupplierReturnView, "src/db/repo/purchases", id, returnNo, supplier, businessDate, totalPaisa, reason, items)

// ---- the order view and list ----

// The order with its lines and live payments, deleted or not; NotFound
// without a row. Writes nothing. Its deleteEffect is left empty.
Result<PoView> load_po_view(Connection& conn, std::int64_t id);

// Each stock level the order's movements still hold goods in (their sum is
// not 0), in the order first touched: the level's item, warehouse and batch,
// that sum, the level now, the unit cost of the order's latest movement of
// the item, and the item's unit code.
struct HeldStock {
  std::int64_t variant_id = 0;
  std::string name;
  std::string code;
  std::string warehouse;
  std::optional<std::string> batch_no;
  std::optional<std::string> expiry_date;
  std::int64_t held_milli = 0;
  std::int64_t level_milli = 0;
  std::int64_t unit_cost_paisa = 0;
  std::optional<std::string> unit_code;
};
Result<std::vector<HeldStock>> stock_held_by_order(Connection& conn, std::int64_t po_id);

struct PoListQuery {
  std::string q;  // trimmed; empty = no search
  std::optional<std::int64_t> supplier_id;
  std::optional<std::string> status;
  std::optional<std::string> date_from;  // "YYYY-MM-DD"
  std::optional<std::string> date_to;
  bool include_deleted = false;
  std::int64_t limit = 100;
  std::int64_t offset = 0;
};
Result<wire::Page<PoRow>> list_orders(Connection& conn, const PoListQuery& query);

// ---- the header and the lines ----

struct OrderWrite {
  std::optional<std::int64_t> supplier_id;
  std::int64_t warehouse_id = 0;
  std::string_view supplier_invoice_no;
  std::string_view status;
  std::int64_t subtotal_paisa = 0;
  std::int64_t discount_paisa = 0;
  std::int64_t other_charges_paisa = 0;
  std::int64_t total_paisa = 0;
  std::string_view notes;
  std::string_view at;
  std::int64_t user_id = 0;
};
// A new order numbered `po_no` / `seq`, dated `order_date`; returns its id.
Result<std::int64_t> insert_order(Connection& conn, std::string_view uuid, std::string_view po_no, std::int64_t seq,
                                  std::string_view order_date, const OrderWrite& w);
// Rewrites the header of an order that has not started arriving; number,
// order date and creation stamps stay.
Status update_order(Connection& conn, std::int64_t id, const OrderWrite& w);

struct EditState {
  std::string status;
  std::int64_t received_sum_milli = 0;
  std::optional<std::int64_t> supplier_id;
  // The instant of the order's last change.
  std::string updated_at;
};
// The live order's status, received quantity, supplier and version; none without one.
Result<std::optional<EditState>> read_edit_state(Connection& conn, std::int64_t id);

Status delete_items(Connection& conn, std::int64_t po_id);
struct ItemInsert {
  std::string_view uuid;
  std::int64_t po_id = 0;
  std::int64_t variant_id = 0;
  std::optional<std::int64_t> unit_id;
  std::int64_t qty_ordered_milli = 0;
  std::int64_t purchase_price_paisa = 0;
  std::optional<std::int64_t> retail_price_paisa;
  std::optional<std::int64_t> discounted_price_paisa;
  bool update_prices = false;
  BatchNo batch_no;
  std::optional<std::string_view> mfg_date;
  std::optional<std::string_view> expiry_date;
  std::int64_t unit_factor_milli = 1000;
  std::int64_t line_no = 0;
};
Status insert_item(Connection& conn, const ItemInsert& it);
// The order's line ids by line number.
Result<std::vector<std::int64_t>> item_ids(Connection& conn, std::int64_t po_id);

// Stores the bill photo, or clears it with nullptr.
Status set_bill_image(Connection& conn, std::int64_t po_id, const Image* image);

// ---- receiving ----

struct ReceiveTarget {
  std::string status;
  std::int64_t warehouse_id = 0;
  std::optional<std::int64_t> supplier_id;
};
// The live order's status, warehouse and supplier; none without one.
Result<std::optional<ReceiveTarget>> read_receive_target(Connection& conn, std::int64_t id);

struct ReceiveItem {
  std::int64_t variant_id = 0;
  std::int64_t qty_ordered_milli = 0;
  std::int64_t qty_received_milli = 0;
  std::int64_t purchase_price_paisa = 0;
  std::int64_t unit_factor_milli = 1000;
  std::optional<std::int64_t> retail_price_paisa;
  std::optional<std::int64_t> discounted_price_paisa;
  bool update_prices = false;
  std::optional<std::int64_t> old_cost_paisa;
  std::string batch_no;
};
// The line `item_id` of order `po_id`; none when it is not a line of it.
Result<std::optional<ReceiveItem>> read_receive_item(Connection& conn, std::int64_t item_id, std::int64_t po_id);
// Whether another line of the order has this variant and batch number.
Result<bool> batch_no_taken(Connection& conn, std::int64_t po_id, std::int64_t variant_id, const BatchNo& batch_no,
                            std::int64_t except_item_id);
Status snapshot_old_prices(Connection& conn, std::int64_t item_id, std::int64_t old_cost, std::int64_t old_retail);
Status add_received(Connection& conn, std::int64_t item_id, std::int64_t qty_milli, const BatchNo& batch_no,
                    std::optional<std::string_view> expiry, std::optional<std::string_view> mfg);
// (lines still short, lines with something received).
Result<std::pair<std::int64_t, std::int64_t>> count_short_and_touched(Connection& conn, std::int64_t po_id);
Status set_received_status(Connection& conn, std::int64_t po_id, std::string_view status,
                           std::string_view received_date, std::string_view at, std::int64_t user_id);

// ---- paid amount, cancel, delete ----

// The order's supplier (outer none: no such order; inner none: no supplier).
Result<std::optional<std::optional<std::int64_t>>> read_order_supplier(Connection& conn, std::int64_t id);
Result<std::int64_t> read_payable(Connection& conn, std::int64_t id);
Status set_paid(Connection& conn, std::int64_t id, std::int64_t paid_paisa);
// Whether `po_id` is a live order of that supplier.
Result<bool> live_order_of_supplier(Connection& conn, std::int64_t po_id, std::int64_t supplier_id);
Status set_cancelled(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id);
Status mark_order_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                          std::string_view reason);

// ---- returns to supplier ----

Result<std::int64_t> insert_return(Connection& conn, std::string_view uuid, std::string_view return_no,
                                   std::int64_t seq, std::int64_t supplier_id, std::int64_t warehouse_id,
                                   std::string_view business_date, std::string_view reason, std::string_view at,
                                   std::int64_t user_id);
Status insert_return_item(Connection& conn, std::int64_t return_id, std::int64_t variant_id,
                          std::optional<std::int64_t> batch_id, std::optional<std::int64_t> serial_id,
                          std::int64_t qty_milli, std::int64_t unit_cost_paisa);
Status set_return_total(Connection& conn, std::int64_t return_id, std::int64_t total_paisa);
// The stored return with its items; a database error without a row.
Result<SupplierReturnView> load_return_view(Connection& conn, std::int64_t return_id);

}  // namespace qalix::db::purchases
