// The rules of buying from suppliers: validating and storing purchase
// orders, receiving goods into stock, supplier payments with the cached
// balance and paid amount, undoing a purchase, and returns to suppliers.
//
// Everything here runs on the caller's connection inside the caller's open
// write transaction, under the database lock; nothing begins, commits, rolls
// back, checks a session or writes an audit entry. Any error means the
// caller's transaction must roll back as a whole.
//
// Cached figures: suppliers.balance_paisa and purchase_orders.paid_paisa are
// never adjusted by an amount; every change that can move them ends with
// refresh_po_paid and/or refresh_supplier_balance, which sum the rows again.
// Stock moves only through services::stock::apply_stock_movement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/image.h"
#include "core/lenient_record.h"
#include "core/quantity.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/purchases.h"
#include "db/repo/supplier_payments.h"
#include "services/stock.h"

namespace qalix::services::purchasing {

using db::supplier_payments::SupplierLedger;

// ---- records the commands take ----

struct PoLineInput {
  Counted<counts::Id> variantId = 0;
  // The purchase unit; null = the product's own unit.
  std::optional<Counted<counts::Id>> unitId;
  // Milli purchase units.
  LevelQuantity<"errors.quantity"> qtyMilli;
  // Price of one purchase unit.
  SignedAmount<"errors.price"> pricePaisa;
  // New selling prices per base unit, applied on receiving with updatePrices.
  std::optional<SignedAmount<"errors.price">> retailPricePaisa;
  std::optional<SignedAmount<"errors.price">> discountedPricePaisa;
  bool updatePrices = false;
  std::string batchNo;
  std::optional<std::string> mfgDate;
  std::optional<std::string> expiryDate;
  // One per base unit of a serialised product; only a direct stock-in uses them.
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const PoLineInput&) const = default;
};
QX_RECORD(PoLineInput, "src/services/purchasing", variantId, unitId, qtyMilli, pricePaisa, retailPricePaisa,
          discountedPricePaisa, updatePrices, batchNo, mfgDate, expiryDate, serials)

struct PoInput {
  std::optional<Counted<counts::Id>> supplierId;
  // Null = the default warehouse.
  std::optional<Counted<counts::Id>> warehouseId;
  std::string supplierInvoiceNo;
  std::vector<PoLineInput> lines;
  Amount<"errors.purchaseCharges"> discountPaisa;
  Amount<"errors.purchaseCharges"> otherChargesPaisa;
  std::string notes;
  ImageChange billImage;
  // The version of the stored order the form was read from (its view's
  // `version`); absent for a new order and a stock-in. A save over an order
  // changed since is refused ("errors.orderSavedSince").
  std::optional<std::string> version;
  bool operator==(const PoInput&) const = default;
};
QX_RECORD(PoInput, "src/services/purchasing", supplierId, warehouseId, supplierInvoiceNo, lines, discountPaisa,
          otherChargesPaisa, notes, billImage, version)
QX_LENIENT_RECORD(PoInput, R"({"version": null})")

// Money handed to a supplier together with an action.
struct PayNow {
  Amount<"errors.paymentAmount"> amountPaisa;
  // Null = the cash type.
  std::optional<Counted<counts::Id>> paymentTypeId;
  std::string reference;
  bool operator==(const PayNow&) const = default;
};
QX_RECORD(PayNow, "src/services/purchasing", amountPaisa, paymentTypeId, reference)

struct ReceiveLine {
  Counted<counts::Id> poItemId = 0;
  // Milli purchase units arriving now; 0 = not this time.
  LevelQuantity<"errors.receiveQuantity"> qtyMilli;
  std::string batchNo;
  std::optional<std::string> mfgDate;
  std::optional<std::string> expiryDate;
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const ReceiveLine&) const = default;
};
QX_RECORD(ReceiveLine, "src/services/purchasing", poItemId, qtyMilli, batchNo, mfgDate, expiryDate, serials)

struct ReceiveInput {
  std::vector<ReceiveLine> lines;
  // Nothing more will come: the order is received whatever is short.
  bool close = false;
  PayNow pay;
  bool operator==(const ReceiveInput&) const = default;
};
QX_RECORD(ReceiveInput, "src/services/purchasing", lines, close, pay)

struct SupplierReturnLine {
  Counted<counts::Id> variantId = 0;
  std::optional<Counted<counts::Id>> batchId;
  // Milli base units.
  LevelQuantity<"errors.quantity"> qtyMilli;
  // Credited per base unit; null = the variant's current cost.
  std::optional<SignedAmount<"errors.price">> unitCostPaisa;
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const SupplierReturnLine&) const = default;
};
QX_RECORD(SupplierReturnLine, "src/services/purchasing", variantId, batchId, qtyMilli, unitCostPaisa, serials)

struct SupplierReturnInput {
  Counted<counts::Id> supplierId = 0;
  std::optional<Counted<counts::Id>> warehouseId;
  std::vector<SupplierReturnLine> lines;
  std::string reason;
  bool operator==(const SupplierReturnInput&) const = default;
};
QX_RECORD(SupplierReturnInput, "src/services/purchasing", supplierId, warehouseId, lines, reason)

// The filter of the order list and a payment to a supplier: the purchasing
// commands' own records (their tag names them), kept beside the other
// purchasing records.
struct PoFilter {
  // Searched in the purchase-order number, the supplier and the supplier's bill number.
  std::string q;
  std::optional<Counted<counts::Id>> supplierId;
  std::optional<std::string> status;
  std::optional<std::string> dateFrom;
  std::optional<std::string> dateTo;
  bool includeDeleted = false;
  std::optional<Counted<counts::Paging>> limit;
  std::optional<Counted<counts::Paging>> offset;
  bool operator==(const PoFilter&) const = default;
};
QX_RECORD(PoFilter, "src/commands/purchases", q, supplierId, status, dateFrom, dateTo, includeDeleted, limit, offset)

struct SupplierPaymentInput {
  Counted<counts::Id> supplierId = 0;
  // Null: a payment on account.
  std::optional<Counted<counts::Id>> poId;
  PayNow pay;
  std::string note;
  bool operator==(const SupplierPaymentInput&) const = default;
};
QX_RECORD(SupplierPaymentInput, "src/commands/purchases", supplierId, poId, pay, note)

// ---- small checks ----

// Nothing for none; "errors.supplierGone" unless the supplier row is live.
Status check_supplier_live(db::Connection& conn, std::optional<std::int64_t> supplier_id);

// None: the default warehouse. A named one must be active
// ("errors.warehouse") and, unless it is the default, needs the warehouses
// module ("module_off").
Result<std::int64_t> resolve_warehouse(db::Connection& conn, std::optional<std::int64_t> warehouse_id);

// None or blank: none. Otherwise an existing date written year-month-day
// (one-digit month and day allowed) as "YYYY-MM-DD", else "errors.dateFormat".
Result<std::optional<std::string>> parse_optional_date(const std::optional<std::string>& text);

// ---- saving ----

// A validated order line. No two lines of one order share (variant, batch).
struct PoLine {
  std::int64_t variant_id = 0;
  std::optional<std::int64_t> unit_id;
  // Repeats merged: their sum is held to the same limit.
  LevelQuantity<"errors.quantity"> qty_milli;
  std::int64_t price_paisa = 0;
  std::optional<std::int64_t> retail_price_paisa;
  std::optional<std::int64_t> discounted_price_paisa;
  bool update_prices = false;
  BatchNo batch_no;
  std::optional<std::string> mfg_date;
  std::optional<std::string> expiry_date;
  std::vector<std::string> serials;
  std::int64_t factor_milli = 1000;
};

// The line checks in order, merging repeats of (variant, batch) with the same
// unit and price. A price, retail or discounted price above kMaxAmountPaisa
// is refused with "errors.price" (after the negative ones). Every line keeps
// qty × price + 500 and its base quantity within 64 bits ("errors.quantity").
Result<std::vector<PoLine>> validate_po_lines(db::Connection& conn, const std::vector<PoLineInput>& lines);

// The sum of the line values, and the total after charges and discount;
// "errors.purchaseCharges" for charges or discount below 0 or above
// kMaxAmountPaisa, a discount above subtotal plus charges, or a sum beyond 64
// bits.
struct PoTotals {
  std::int64_t subtotal_paisa = 0;
  std::int64_t total_paisa = 0;
};
Result<PoTotals> compute_po_totals(const std::vector<PoLine>& lines, std::int64_t discount_paisa,
                                   std::int64_t other_charges_paisa);

// Numbers ("PO-{YY}{MM}-{SEQ:5}", series seq_po) and inserts the header.
Result<std::int64_t> insert_purchase_order(db::Connection& conn, const PoInput& input, const PoTotals& totals,
                                           std::string_view status, std::int64_t warehouse_id,
                                           date::year_month_day business_date, std::int64_t user_id,
                                           std::string_view at);
// Replaces every line of the order with `lines`, numbered from 1.
Status replace_po_items(db::Connection& conn, std::int64_t po_id, const std::vector<PoLine>& lines);
Status store_bill_image(db::Connection& conn, std::int64_t po_id, const ImageChange& change);

// ---- receiving ----

// Receives the lines into the order's warehouse and sets the order's status
// and received date; writes nothing about money.
Status receive_po_lines(db::Connection& conn, std::int64_t po_id, std::int64_t warehouse_id,
                        const std::vector<ReceiveLine>& lines, bool close, std::int64_t user_id, std::string_view at,
                        std::string_view business_date);

// ---- supplier money ----

// Validates the payment (an amount from 1 to kMaxAmountPaisa, else
// "errors.paymentAmount") and note and inserts one payment row; refreshes
// nothing.
Result<std::int64_t> record_supplier_payment(db::Connection& conn, std::int64_t supplier_id,
                                             std::optional<std::int64_t> po_id, const PayNow& pay,
                                             std::string_view note, std::string_view business_date,
                                             std::int64_t user_id, std::string_view at);
Result<std::int64_t> refresh_supplier_balance(db::Connection& conn, std::int64_t supplier_id, std::string_view at);
// The order's paid amount (its live payments; its payable amount without a
// supplier) and, with a supplier, that supplier's balance.
Status refresh_po_paid(db::Connection& conn, std::int64_t po_id, std::string_view at);

// The supplier's ledger with running balances and live payments; NotFound
// without a supplier row. Reads only.
Result<SupplierLedger> load_supplier_ledger(db::Connection& conn, std::int64_t supplier_id);

// The order's paid amount from its live payments, without the balance (the
// payment commands refresh the account once, below).
Status refresh_po_paid_only(db::Connection& conn, std::int64_t po_id);

// The ledger, read from the rows, and its closing balance stored as the
// supplier's balance: the same sums as refresh_supplier_balance (opening
// balances + payable amounts − payments − returns) in one pass over the
// supplier's orders instead of two. Gives the ledger.
Result<SupplierLedger> refresh_supplier_account(db::Connection& conn, std::int64_t supplier_id, std::string_view at);

// ---- undoing and returning ----

// The order as load_po_view reads it, with what deleting it would do now
// (PoDeleteEffect): the stock levels undo_purchase would take goods out of,
// with the level after and the value at the cost the reversal books, the
// money, and the refusal the deletion would meet now. Every answer that shows an order is this view. Writes nothing;
// NotFound as load_po_view.
Result<db::purchases::PoView> load_purchase_view(db::Connection& conn, std::int64_t id);

// Takes a live order out of play: what its receipts put into the average
// cost taken out (stock::undo_average_cost), its stock movements reversed,
// its serials returned, its payments deleted, the order marked deleted and
// the balance refreshed. `view` is the order as read before. Checks sold serials and
// closed days first.
Status undo_purchase(db::Connection& conn, const db::purchases::PoView& view, std::string_view reason,
                     std::int64_t user_id, std::string_view at, std::string_view business_date);

// Writes one debit note for the lines (stock out, serials returned, balance
// refreshed); returns its id and number. A typed unit cost below 0 is
// "errors.priceNegative", above kMaxAmountPaisa "errors.price".
struct ReturnDone {
  std::int64_t id = 0;
  std::string return_no;
  std::int64_t total_paisa = 0;
};
Result<ReturnDone> return_goods(db::Connection& conn, const SupplierReturnInput& input, std::string_view reason,
                                std::int64_t user_id, std::string_view at, date::year_month_day business_date);

}  // namespace qalix::services::purchasing
