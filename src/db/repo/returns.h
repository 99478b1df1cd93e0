// Customer returns (credit notes): the returns and return_items rows, the
// returned quantities on the sold lots, and the credit-note view (a
// return's commission companions are written with the bill's commissions,
// in invoice_store). The caller holds the database lock; the
// writers run inside the caller's write transaction. The rules of a return
// live in services/returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::returns {

// How a return is refunded.
enum class RefundMethod {
  // Money paid back from the drawer (or by the chosen payment type).
  cash,
  // Taken off what the customer owes.
  account,
  // Kept as an advance for the next purchase.
  store_credit,
  // Paid into the new bill of an exchange.
  exchange,
};
QX_ENUM(RefundMethod, "src/commands/returns", cash, account, store_credit, exchange)
inline constexpr bool qx_enum_object_form(const RefundMethod*) { return true; }

// The stored text of a method ("cash", "account", "store_credit", "exchange").
std::string_view refund_method_text(RefundMethod m);
// A stored refund_method read back as what it says; an unknown text reads as cash.
RefundMethod parse_refund_method(std::string_view text);

struct ReturnItemView {
  std::string description;
  // In the product's base (stock) unit.
  std::int64_t qtyMilli = 0;
  std::optional<std::string> unitCode;
  std::int64_t refundPaisa = 0;
  bool restock = false;
  // The serial numbers of the units that came back.
  std::vector<std::string> serials;
  bool operator==(const ReturnItemView&) const = default;
};
QX_RECORD(ReturnItemView, "src/commands/returns", description, qtyMilli, unitCode, refundPaisa, restock, serials)

// A credit note, for the screen and the print.
struct ReturnView {
  std::int64_t id = 0;
  std::string returnNo;
  std::string businessDate;
  std::string createdAt;
  std::string invoiceNo;
  // The customer's name, else the walk-in name on the bill; null for a walk-in without one.
  std::optional<std::string> customerName;
  RefundMethod refundMethod = RefundMethod::cash;
  // The payment type the money went back by when a cash refund was paid by
  // one that is not cash (a card, a bank transfer); null otherwise.
  std::optional<std::string> paymentTypeName;
  std::string reason;
  std::vector<ReturnItemView> items;
  std::int64_t totalPaisa = 0;
  std::int64_t taxPaisa = 0;
  bool operator==(const ReturnView&) const = default;
};
QX_RECORD(ReturnView, "src/commands/returns", id, returnNo, businessDate, createdAt, invoiceNo, customerName,
          refundMethod, paymentTypeName, reason, items, totalPaisa, taxPaisa)

// One credit note, deleted or not; a missing row is a database error.
Result<ReturnView> load_return_view(Connection& conn, std::int64_t return_id);
// The invoice's live returns, oldest first.
Result<std::vector<std::int64_t>> live_return_ids(Connection& conn, std::int64_t invoice_id);
Result<std::int64_t> count_live_returns(Connection& conn, std::int64_t invoice_id);
// The stored total of a return; a missing row is a database error.
Result<std::int64_t> load_return_total(Connection& conn, std::int64_t return_id);

// A stored invoice as a return reads it (deleted or not).
struct ReturnableLine {
  std::int64_t id = 0;
  std::string kind;  // invoice_items.kind
  std::string description;
  std::optional<std::int64_t> variant_id;
  std::int64_t qty_milli = 0;       // base milli-units sold
  std::int64_t returned_milli = 0;  // taken back by live returns so far
  // Units of its sold lots, not returned, that the line no longer holds: a
  // door took them into stock since (db::stock::units_off_bill). They can no
  // longer come back on this bill.
  std::int64_t off_bill_milli = 0;
  std::int64_t line_total_paisa = 0;
  std::int64_t tax_paisa = 0;
  std::int64_t cost_paisa = 0;  // per base unit, at the sale
  // The item (variant or its product) was deleted since the sale: no stock
  // list sees it, so nothing may go back into its stock.
  bool item_deleted = false;
};
struct ReturnableInvoice {
  std::int64_t id = 0;
  bool deleted = false;
  std::optional<std::int64_t> customer_id;
  std::string business_date;
  std::int64_t warehouse_id = 0;
  std::int64_t total_paisa = 0;
  std::int64_t invoice_discount_paisa = 0;
  std::int64_t coupon_discount_paisa = 0;
  std::int64_t loyalty_discount_paisa = 0;
  bool is_gst_invoice = false;
  std::string gst_mode;
  std::vector<ReturnableLine> lines;  // in line order
};
// NotFound when there is no such invoice.
Result<ReturnableInvoice> load_returnable_invoice(Connection& conn, std::int64_t invoice_id);

// What live returns took of one invoice line so far.
struct LineReturned {
  std::int64_t qty_milli = 0;
  std::int64_t refund_paisa = 0;
};
Result<LineReturned> returned_of_line(Connection& conn, std::int64_t invoice_item_id);

// Whether the line's unit is counted in fractions (no unit: whole units).
Result<bool> line_unit_is_fractional(Connection& conn, std::int64_t invoice_item_id);
// The invoice's product, service and package lines with quantity not yet returned.
Result<std::int64_t> count_returnable_lines(Connection& conn, std::int64_t invoice_id);

struct NewReturn {
  std::string uuid;
  std::string return_no;
  std::int64_t seq = 0;
  std::int64_t invoice_id = 0;
  std::optional<std::int64_t> customer_id;
  std::string business_date;
  std::string reason;
  std::string refund_method;  // "cash", "account", "store_credit" or "exchange"
  std::optional<std::int64_t> payment_type_id;
  std::string at;
  std::int64_t user_id = 0;
};
// Inserts the header with its totals at 0; answers its id.
Result<std::int64_t> insert_return(Connection& conn, const NewReturn& r);
// One returned part of an invoice line: the whole line, or one unit of a
// line sold by serial (`serial_id`, the unit that came back).
Status insert_return_item(Connection& conn, std::int64_t return_id, std::int64_t invoice_item_id,
                          std::int64_t qty_milli, std::int64_t refund_paisa, bool restock,
                          std::optional<std::int64_t> serial_id);
Status store_return_totals(Connection& conn, std::int64_t return_id, std::int64_t refund_paisa, std::int64_t tax_paisa,
                           std::int64_t cost_paisa);

// A sold lot that still holds quantity not returned (one of a unit the line
// no longer holds is none).
struct OpenLot {
  std::int64_t id = 0;
  std::optional<std::int64_t> batch_id;
  std::optional<std::int64_t> serial_id;
  std::int64_t open_milli = 0;
};
// The line's open lots, newest first.
Result<std::vector<OpenLot>> open_lots(Connection& conn, std::int64_t invoice_item_id);
// A sold lot of one serialised unit, returned or not.
struct SerialLot {
  std::int64_t id = 0;
  std::optional<std::int64_t> batch_id;
  std::int64_t serial_id = 0;
  std::string serial;      // as stored
  std::string serial_key;  // its search key
  std::int64_t open_milli = 0;  // not returned yet (0 once the unit came back)
  // The line still holds the unit: no door took it into stock since the sale.
  bool held = false;
};
// The line's lots that carry a serial, oldest first.
Result<std::vector<SerialLot>> serial_lots(Connection& conn, std::int64_t invoice_item_id);
Status add_lot_returned(Connection& conn, std::int64_t lot_id, std::int64_t qty_milli, std::string_view at);

}  // namespace qalix::db::returns
