/*
 * Reads and writes customer returns in SQL and hands the rows back as plain structs. A return is
 * written in steps: insert_return adds the header and gives the id that insert_return_item needs
 * for each part, and store_return_totals then fills in the amounts. Returned quantity is kept in
 * two places, as return_items rows and as returned_milli on the sold lots, and nothing here copies
 * one to the other, so a caller has to write both within its transaction. Sums over return_items
 * leave out returns with a deleted_at, while the lot figures are read as stored.
 */
#include "db/repo/returns.h"

#include "db/repo/sold_units.h"

namespace qalix::db::returns {

std::string_view refund_method_text(RefundMethod m) { return wire::enum_to_text(m).value_or("cash"); }

// An unrecognised text still lets the credit note load. The payment type's name is chosen in SQL
// from the raw stored text, so such a row reads as cash with no payment type named.
RefundMethod parse_refund_method(std::string_view text) {
  return wire::enum_from_text<RefundMethod>(text).value_or(RefundMethod::cash);
}

// Works in two queries: the first fills the header from one row, the second folds the return_items
// rows into one entry per invoice line.
Result<ReturnView> load_return_view(Connection& conn, std::int64_t return_id) {
  // A refund by a payment type that is not cash (a card) names it: the
  // paper says how the money went back.
  auto head = QX_TRY(conn.prepare(
      "SELECT r.return_no, r.business_date, r.created_at, i.invoice_no, COALESCE(c.name, NULLIF(i.walkin_name, '')), "
      "r.refund_method, r.reason, r.total_paisa, r.tax_paisa, "
      "CASE WHEN r.refund_method = 'cash' AND t.is_cash = 0 THEN t.name END "
      "FROM returns r JOIN invoices i ON i.id = r.invoice_id LEFT JOIN customers c ON c.id = r.customer_id "
      "LEFT JOIN payment_types t ON t.id = r.payment_type_id WHERE r.id = ?1"));
  head.bind(1, return_id);
  // The invoice is an inner join, so a return whose invoice row is gone ends here too, not just an
  // unknown id. Customer and payment type are left joins and may be missing.
  if (!QX_TRY(head.step())) return AppError::database("Query returned no rows");
  ReturnView v;
  v.id = return_id;
  v.returnNo = QX_TRY(head.text_at(0));
  v.businessDate = QX_TRY(head.text_at(1));
  v.createdAt = QX_TRY(head.text_at(2));
  v.invoiceNo = QX_TRY(head.text_at(3));
  v.customerName = QX_TRY(head.opt_text_at(4));
  v.refundMethod = parse_refund_method(QX_TRY(head.text_at(5)));
  v.reason = QX_TRY(head.text_at(6));
  v.totalPaisa = QX_TRY(head.int_at(7));
  v.taxPaisa = QX_TRY(head.int_at(8));
  v.paymentTypeName = QX_TRY(head.opt_text_at(9));

  // A line sold by serial comes back as one row a unit; the credit note shows
  // it as one line with the serials that came back, in the order they were sold.
  auto lines = QX_TRY(conn.prepare(
      "SELECT ri.invoice_item_id, it.description, ri.qty_milli, ri.refund_paisa, ri.restock, u.code, s.serial "
      "FROM return_items ri JOIN invoice_items it ON it.id = ri.invoice_item_id LEFT JOIN units u ON u.id = it.unit_id "
      "LEFT JOIN serials s ON s.id = ri.serial_id WHERE ri.return_id = ?1 ORDER BY it.line_no, ri.invoice_item_id, "
      "(SELECT MIN(l.id) FROM invoice_item_lots l WHERE l.invoice_item_id = ri.invoice_item_id AND "
      "l.serial_id = ri.serial_id), ri.id"));
  lines.bind(1, return_id);
  std::optional<std::int64_t> current;
  while (QX_TRY(lines.step())) {
    const std::int64_t item_id = QX_TRY(lines.int_at(0));
    const std::int64_t qty = QX_TRY(lines.int_at(2));
    const std::int64_t refund = QX_TRY(lines.int_at(3));
    // Folding compares each row with the one before it, so it relies on the ORDER BY keeping the
    // rows of a line together. Rows (7, 1000), (7, 1000), (8, 2000) give two items of 2000 each.
    // On the first row `current` is empty and differs from any id, so an item exists before back()
    // is called. Description, unit and restock come from the line's first row.
    if (current != item_id) {
      ReturnItemView item;
      item.description = QX_TRY(lines.text_at(1));
      item.restock = QX_TRY(lines.flag_at(4));
      item.unitCode = QX_TRY(lines.opt_text_at(5));
      v.items.push_back(std::move(item));
      current = item_id;
    }
    auto& item = v.items.back();
    // The sums are written in place, but an overflow ends the load with an error, so a wrapped
    // figure never reaches the credit note.
    if (__builtin_add_overflow(item.qtyMilli, qty, &item.qtyMilli) ||
        __builtin_add_overflow(item.refundPaisa, refund, &item.refundPaisa))
      return lines.bad_column(2);
    // A row without a serial adds nothing, which leaves the list empty for goods not sold by
    // serial.
    if (auto serial = QX_TRY(lines.opt_text_at(6))) item.serials.push_back(std::move(*serial));
  }
  return v;
}

// A deleted invoice is loaded with its flag set instead of being refused, which leaves that
// decision to the caller.
Result<ReturnableInvoice> load_returnable_invoice(Connection& conn, std::int64_t invoice_id) {
  auto head = QX_TRY(conn.prepare(
      "SELECT deleted_at IS NOT NULL, customer_id, business_date, warehouse_id, total_paisa, invoice_discount_paisa, "
      "coupon_discount_paisa, loyalty_discount_paisa, is_gst_invoice, gst_mode FROM invoices WHERE id = ?1"));
  head.bind(1, invoice_id);
  if (!QX_TRY(head.step())) return AppError(ErrorKind::NotFound);
  ReturnableInvoice inv;
  inv.id = invoice_id;
  inv.deleted = QX_TRY(head.flag_at(0));
  inv.customer_id = QX_TRY(head.opt_int_at(1));
  inv.business_date = QX_TRY(head.text_at(2));
  inv.warehouse_id = QX_TRY(head.int_at(3));
  inv.total_paisa = QX_TRY(head.int_at(4));
  inv.invoice_discount_paisa = QX_TRY(head.int_at(5));
  inv.coupon_discount_paisa = QX_TRY(head.int_at(6));
  inv.loyalty_discount_paisa = QX_TRY(head.int_at(7));
  inv.is_gst_invoice = QX_TRY(head.flag_at(8));
  inv.gst_mode = QX_TRY(head.text_at(9));

  // Quantities already returned and units off the bill are separate figures that don't overlap,
  // because a fully returned lot is left out of the second. Of 3 serial units sold, with 1
  // returned and 1 taken into stock by another way, the line reads 3000 sold, 1000 returned and
  // 1000 off the bill, so 1000 can still come back. Lots without a serial drop out of the off-bill
  // sum through the inner join. A line with no variant counts as not deleted.
  auto lines = QX_TRY(conn.prepare(
      "SELECT it.id, it.kind, it.variant_id, it.qty_milli, COALESCE((SELECT SUM(ri.qty_milli) FROM return_items ri "
      "JOIN returns r ON r.id = ri.return_id WHERE ri.invoice_item_id = it.id AND r.deleted_at IS NULL), 0), "
      "it.line_total_paisa, it.tax_paisa, it.cost_paisa, it.description, "
      "COALESCE((SELECT v.deleted_at IS NOT NULL OR p.deleted_at IS NOT NULL FROM product_variants v "
      "JOIN products p ON p.id = v.product_id WHERE v.id = it.variant_id), 0), "
      "COALESCE((SELECT SUM(l.qty_milli - l.returned_milli) FROM invoice_item_lots l JOIN serials s ON s.id = "
      "l.serial_id WHERE l.invoice_item_id = it.id AND l.qty_milli > l.returned_milli "
      "AND NOT " QX_LOT_HOLDS_ITS_UNIT "), 0) "
      "FROM invoice_items it WHERE it.invoice_id = ?1 ORDER BY it.line_no"));
  lines.bind(1, invoice_id);
  while (QX_TRY(lines.step())) {
    ReturnableLine l;
    l.id = QX_TRY(lines.int_at(0));
    l.kind = QX_TRY(lines.text_at(1));
    l.variant_id = QX_TRY(lines.opt_int_at(2));
    l.qty_milli = QX_TRY(lines.int_at(3));
    l.returned_milli = QX_TRY(lines.int_at(4));
    l.line_total_paisa = QX_TRY(lines.int_at(5));
    l.tax_paisa = QX_TRY(lines.int_at(6));
    l.cost_paisa = QX_TRY(lines.int_at(7));
    l.description = QX_TRY(lines.text_at(8));
    l.item_deleted = QX_TRY(lines.flag_at(9));
    l.off_bill_milli = QX_TRY(lines.int_at(10));
    inv.lines.push_back(std::move(l));
  }
  return inv;
}

Result<std::vector<std::int64_t>> live_return_ids(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare("SELECT id FROM returns WHERE invoice_id = ?1 AND deleted_at IS NULL ORDER BY id"));
  st.bind(1, invoice_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// COUNT gives a row even when nothing matches, so an unknown invoice answers 0, not an error.
Result<std::int64_t> count_live_returns(Connection& conn, std::int64_t invoice_id) {
  auto n = QX_TRY(conn.query_int("SELECT COUNT(*) FROM returns WHERE invoice_id = ?1 AND deleted_at IS NULL",
                                 invoice_id));
  return n.value_or(0);
}

// Reads deleted returns as well. Between insert_return and store_return_totals the answer is still
// 0.
Result<std::int64_t> load_return_total(Connection& conn, std::int64_t return_id) {
  auto v = QX_TRY(conn.query_int("SELECT total_paisa FROM returns WHERE id = ?1", return_id));
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

// Uses the same live-returns rule as the returned quantity in load_returnable_invoice; change both
// together or the two will disagree about a line.
Result<LineReturned> returned_of_line(Connection& conn, std::int64_t invoice_item_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT COALESCE(SUM(ri.qty_milli), 0), COALESCE(SUM(ri.refund_paisa), 0) FROM return_items ri "
      "JOIN returns r ON r.id = ri.return_id WHERE ri.invoice_item_id = ?1 AND r.deleted_at IS NULL"));
  st.bind(1, invoice_item_id);
  LineReturned out;
  // An aggregate without GROUP BY yields one row even over no returns, where SUM is NULL and
  // COALESCE makes it 0.
  if (QX_TRY(st.step())) {
    out.qty_milli = QX_TRY(st.int_at(0));
    out.refund_paisa = QX_TRY(st.int_at(1));
  }
  return out;
}

// An unknown line also answers false, the same as a line without a unit.
Result<bool> line_unit_is_fractional(Connection& conn, std::int64_t invoice_item_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(u.is_fractional, 0) FROM invoice_items it LEFT JOIN units u ON u.id = it.unit_id "
      "WHERE it.id = ?1",
      invoice_item_id));
  return v.value_or(0) != 0;
}

// The comparison is strict, so a line sold as 5000 with live returns of 2000 and 3000 is no longer
// counted. Deleting one of those returns brings it back.
Result<std::int64_t> count_returnable_lines(Connection& conn, std::int64_t invoice_id) {
  auto n = QX_TRY(conn.query_int(
      "SELECT COUNT(*) FROM invoice_items it WHERE it.invoice_id = ?1 AND it.kind IN ('product', 'service', 'package') "
      "AND it.qty_milli > COALESCE((SELECT SUM(ri.qty_milli) FROM return_items ri JOIN returns r ON r.id = ri.return_id "
      "WHERE ri.invoice_item_id = it.id AND r.deleted_at IS NULL), 0)",
      invoice_id));
  return n.value_or(0);
}

// One timestamp, ?10, fills both created_at and updated_at.
Result<std::int64_t> insert_return(Connection& conn, const NewReturn& r) {
  QX_CHECK(conn.execute(
      "INSERT INTO returns (uuid, return_no, seq, invoice_id, customer_id, business_date, reason, refund_method, "
      "payment_type_id, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11)",
      r.uuid, r.return_no, r.seq, r.invoice_id, r.customer_id, r.business_date, r.reason, r.refund_method,
      r.payment_type_id, r.at, r.user_id));
  // Has to be read before any other insert on this connection, which would replace the value.
  return conn.last_insert_rowid();
}

// Writes the return row alone; the sold lot is updated separately through add_lot_returned. A line
// sold by serial gets one call per unit, and load_return_view adds the parts up again.
Status insert_return_item(Connection& conn, std::int64_t return_id, std::int64_t invoice_item_id,
                          std::int64_t qty_milli, std::int64_t refund_paisa, bool restock,
                          std::optional<std::int64_t> serial_id) {
  return conn.execute(
      "INSERT INTO return_items (return_id, invoice_item_id, qty_milli, refund_paisa, restock, serial_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      return_id, invoice_item_id, qty_milli, refund_paisa, restock, serial_id);
}

// The refund goes into both subtotal and total through ?2, so the two are equal after this call.
Status store_return_totals(Connection& conn, std::int64_t return_id, std::int64_t refund_paisa, std::int64_t tax_paisa,
                           std::int64_t cost_paisa) {
  return conn.execute(
      "UPDATE returns SET subtotal_paisa = ?2, tax_paisa = ?3, total_paisa = ?2, cost_paisa = ?4 WHERE id = ?1",
      return_id, refund_paisa, tax_paisa, cost_paisa);
}

// The left join keeps lots without a serial, which an inner join would drop. For those the holding
// test is skipped, and remaining quantity alone decides.
Result<std::vector<OpenLot>> open_lots(Connection& conn, std::int64_t invoice_item_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT l.id, l.batch_id, l.serial_id, l.qty_milli - l.returned_milli FROM invoice_item_lots l "
      "LEFT JOIN serials s ON s.id = l.serial_id WHERE l.invoice_item_id = ?1 AND l.qty_milli > l.returned_milli "
      "AND (l.serial_id IS NULL OR " QX_LOT_HOLDS_ITS_UNIT ") "
      "ORDER BY l.id DESC"));
  st.bind(1, invoice_item_id);
  std::vector<OpenLot> out;
  while (QX_TRY(st.step())) {
    OpenLot lot;
    lot.id = QX_TRY(st.int_at(0));
    lot.batch_id = QX_TRY(st.opt_int_at(1));
    lot.serial_id = QX_TRY(st.opt_int_at(2));
    lot.open_milli = QX_TRY(st.int_at(3));
    out.push_back(lot);
  }
  return out;
}

// Unlike open_lots, this keeps lots that are fully returned or no longer held, so a caller can
// tell why a serial can't come back. With two arguments MAX is SQLite's scalar function, not the
// aggregate: it floors the open quantity at 0 and still gives one row per lot.
Result<std::vector<SerialLot>> serial_lots(Connection& conn, std::int64_t invoice_item_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT l.id, l.batch_id, l.serial_id, s.serial, s.serial_key, MAX(l.qty_milli - l.returned_milli, 0), "
      QX_LOT_HOLDS_ITS_UNIT " "
      "FROM invoice_item_lots l JOIN serials s ON s.id = l.serial_id WHERE l.invoice_item_id = ?1 ORDER BY l.id"));
  st.bind(1, invoice_item_id);
  std::vector<SerialLot> out;
  while (QX_TRY(st.step())) {
    SerialLot lot;
    lot.id = QX_TRY(st.int_at(0));
    lot.batch_id = QX_TRY(st.opt_int_at(1));
    lot.serial_id = QX_TRY(st.int_at(2));
    lot.serial = QX_TRY(st.text_at(3));
    lot.serial_key = QX_TRY(st.text_at(4));
    lot.open_milli = QX_TRY(st.int_at(5));
    // Independent of open_milli: a unit can be unreturned and yet not held, so check both before
    // taking it back.
    lot.held = QX_TRY(st.flag_at(6));
    out.push_back(std::move(lot));
  }
  return out;
}

// Adds to the stored figure, so repeating a call counts the quantity twice. Keep it within the
// lot's open_milli: a lot of 5000 with 2000 returned takes at most 3000 more, after which
// open_lots no longer lists it.
Status add_lot_returned(Connection& conn, std::int64_t lot_id, std::int64_t qty_milli, std::string_view at) {
  return conn.execute("UPDATE invoice_item_lots SET returned_milli = returned_milli + ?2, updated_at = ?3 WHERE id = ?1",
                      lot_id, qty_milli, at);
}

}  // namespace qalix::db::returns
