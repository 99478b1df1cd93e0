/*
 * Runs the SQL for warranties: a lookup across bills, serials and customers, inserts for bill
 * lines, status changes, and the steps that carry warranties over when a bill's lines are
 * rewritten. The functions share no state; they work on the caller's connection and hand back a
 * failure of the database as their own result. A rewrite needs an order: load the rows, delete
 * them, then put them back, because the put-back reuses the old ids. Times come in as text from
 * the caller, so one write can stamp its rows alike.
 */
#include "db/repo/warranties.h"

#include "core/ulid.h"
#include "db/repo/sold_units.h"

namespace qalix::db::warranties {

Result<std::vector<WarrantyRow>> find_warranties(Connection& conn, std::string_view serial_key,
                                                 std::string_view invoice_no, std::string_view phone_key) {
  // The left joins keep a warranty whose line has no product, serial or customer; the line's own
  // description then stands in for the product name. The id as second sort key fixes the order
  // among equal end dates, so the cut at 100 rows is repeatable.
  auto st = QX_TRY(conn.prepare(
      "SELECT w.id, COALESCE(p.name, it.description), s.serial, i.id, i.invoice_no, cu.name, cu.phone, w.starts_on, "
      "w.ends_on, w.status, w.notes FROM warranties w JOIN invoice_items it ON it.id = w.invoice_item_id "
      "JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id "
      "LEFT JOIN serials s ON s.id = w.serial_id LEFT JOIN customers cu ON cu.id = w.customer_id "
      "WHERE i.deleted_at IS NULL AND ((?1 <> '' AND s.serial_key = ?1) OR i.invoice_no = ?2 COLLATE NOCASE "
      "OR (?3 <> '' AND cu.phone_key = ?3)) ORDER BY w.ends_on DESC, w.id DESC LIMIT 100"));
  st.bind_all(serial_key, invoice_no, phone_key);
  std::vector<WarrantyRow> out;
  while (QX_TRY(st.step())) {
    WarrantyRow r;
    r.id = QX_TRY(st.int_at(0));
    r.product = QX_TRY(st.text_at(1));
    r.serial = QX_TRY(st.opt_text_at(2));
    r.invoiceId = QX_TRY(st.int_at(3));
    r.invoiceNo = QX_TRY(st.text_at(4));
    r.customer = QX_TRY(st.opt_text_at(5));
    r.phone = QX_TRY(st.opt_text_at(6));
    r.startsOn = QX_TRY(st.text_at(7));
    r.endsOn = QX_TRY(st.text_at(8));
    r.status = QX_TRY(st.text_at(9));
    r.notes = QX_TRY(st.text_at(10));
    out.push_back(std::move(r));
  }
  return out;
}

Result<bool> set_warranty_status(Connection& conn, std::int64_t id, std::string_view status, std::string_view note,
                                 std::string_view at) {
  // TRIM removes the joining space when there were no notes: "" with note "screen" gives "screen",
  // while "a" with "b" gives "a b".
  QX_CHECK(conn.execute(
      "UPDATE warranties SET status = ?2, notes = TRIM(notes || CASE WHEN ?3 <> '' THEN ' ' || ?3 ELSE '' END), "
      "updated_at = ?4 WHERE id = ?1",
      id, status, note, at));
  // SQLite counts a matched row even when its values stay the same, so setting the present status
  // again still returns true. Read it before another write on this connection replaces the count.
  return conn.changes() > 0;
}

Result<std::int64_t> product_warranty_months(Connection& conn, std::int64_t product_id) {
  auto v = QX_TRY(conn.query_int("SELECT warranty_months FROM products WHERE id = ?1", product_id));
  // A missing product is an error and not 0 months, so a caller cannot take it for a product sold
  // without warranty.
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

Result<std::vector<std::int64_t>> line_serial_ids(Connection& conn, std::int64_t invoice_item_id) {
  // Portions without a serial are left out, so a line of goods without serials gives an empty
  // list, not an error.
  auto st = QX_TRY(conn.prepare(
      "SELECT serial_id FROM invoice_item_lots WHERE invoice_item_id = ?1 AND serial_id IS NOT NULL ORDER BY id"));
  st.bind(1, invoice_item_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

Status void_serial_warranty(Connection& conn, std::int64_t serial_id, std::string_view at) {
  // Rows already void are passed over, which keeps the time of their first voiding in updated_at.
  return conn.execute("UPDATE warranties SET status = 'void', updated_at = ?2 WHERE serial_id = ?1 AND status <> 'void'",
                      serial_id, at);
}

Status void_line_warranties(Connection& conn, std::int64_t invoice_item_id, std::string_view at) {
  return conn.execute(
      "UPDATE warranties SET status = 'void', updated_at = ?2 WHERE invoice_item_id = ?1 AND status <> 'void'",
      invoice_item_id, at);
}

Result<bool> warranty_goods_are_back(Connection& conn, std::int64_t id) {
  // Without a serial, returned quantities are summed over returns that are not deleted: a line of
  // 2000 with returns of 500 and 1500 is back, with 500 alone it is not. COALESCE turns the NULL
  // sum of no returns into 0; a NULL would make the comparison neither true nor false. The macro
  // is a string literal joined into this SQL, so changes to the aliases here must still suit it.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM warranties w JOIN invoice_items it ON it.id = w.invoice_item_id "
      "JOIN invoices i ON i.id = it.invoice_id WHERE w.id = ?1 AND (i.deleted_at IS NOT NULL "
      "OR (w.serial_id IS NOT NULL AND NOT EXISTS(SELECT 1 FROM invoice_item_lots l JOIN serials s ON s.id = "
      "l.serial_id WHERE l.invoice_item_id = w.invoice_item_id AND l.serial_id = w.serial_id AND l.qty_milli > "
      "l.returned_milli AND " QX_LOT_HOLDS_ITS_UNIT ")) "
      "OR (w.serial_id IS NULL AND it.qty_milli <= COALESCE((SELECT SUM(ri.qty_milli) FROM return_items ri "
      "JOIN returns r ON r.id = ri.return_id WHERE ri.invoice_item_id = it.id AND r.deleted_at IS NULL), 0))))",
      id));
  return v.value_or(0) != 0;
}

// Has no status condition, unlike the two functions above: rows already void get the new
// updated_at as well.
Status void_invoice_warranties(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute(
      "UPDATE warranties SET status = 'void', updated_at = ?2 WHERE invoice_item_id IN "
      "(SELECT id FROM invoice_items WHERE invoice_id = ?1)",
      invoice_id, at);
}

// Finds the warranties through invoice_items, so it must run while the invoice's lines still
// exist.
Status delete_invoice_warranties(Connection& conn, std::int64_t invoice_id) {
  return conn.execute(
      "DELETE FROM warranties WHERE invoice_item_id IN (SELECT id FROM invoice_items WHERE invoice_id = ?1)", invoice_id);
}

// The customer is not loaded, because put_back_warranty takes it from its caller.
Result<std::vector<StoredWarranty>> load_invoice_warranty_rows(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT w.id, w.uuid, w.serial_id, w.invoice_item_id, w.starts_on, w.ends_on, w.status, w.notes, w.created_at, "
      "w.updated_at FROM warranties w JOIN invoice_items it ON it.id = w.invoice_item_id WHERE it.invoice_id = ?1 "
      "ORDER BY w.id"));
  st.bind(1, invoice_id);
  std::vector<StoredWarranty> out;
  while (QX_TRY(st.step())) {
    StoredWarranty w;
    w.id = QX_TRY(st.int_at(0));
    w.uuid = QX_TRY(st.text_at(1));
    w.serial_id = QX_TRY(st.opt_int_at(2));
    w.invoice_item_id = QX_TRY(st.int_at(3));
    w.starts_on = QX_TRY(st.text_at(4));
    w.ends_on = QX_TRY(st.text_at(5));
    w.status = QX_TRY(st.text_at(6));
    w.notes = QX_TRY(st.text_at(7));
    w.created_at = QX_TRY(st.text_at(8));
    w.updated_at = QX_TRY(st.text_at(9));
    out.push_back(std::move(w));
  }
  return out;
}

// The line id inside `w` is ignored in favour of the argument, so a warranty can move to a
// rewritten line with another id. updated_at is the stored one: putting a row back does not count
// as a change.
Status put_back_warranty(Connection& conn, const StoredWarranty& w, std::int64_t invoice_item_id,
                         std::optional<std::int64_t> customer_id) {
  return conn.execute(
      "INSERT INTO warranties (id, uuid, serial_id, invoice_item_id, customer_id, starts_on, ends_on, status, notes, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      w.id, w.uuid, w.serial_id, invoice_item_id, customer_id, w.starts_on, w.ends_on, w.status, w.notes,
      w.created_at, w.updated_at);
}

Result<bool> line_has_warranty(Connection& conn, std::int64_t invoice_item_id, std::optional<std::int64_t> serial_id) {
  // IS instead of = lets an absent serial match a NULL column; with = that comparison would never
  // be true.
  const auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM warranties WHERE invoice_item_id = ?1 AND serial_id IS ?2)", invoice_item_id,
      serial_id));
  return v.value_or(0) != 0;
}

Status insert_warranty(Connection& conn, std::optional<std::int64_t> serial_id, std::int64_t invoice_item_id,
                       std::optional<std::int64_t> customer_id, std::string_view starts_on, std::string_view ends_on,
                       std::string_view at) {
  // Status and notes are not named, so the table's defaults fill them. ?7 is used twice: a new row
  // has equal creation and update times.
  return conn.execute(
      "INSERT INTO warranties (uuid, serial_id, invoice_item_id, customer_id, starts_on, ends_on, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
      new_ulid(), serial_id, invoice_item_id, customer_id, starts_on, ends_on, at);
}

}  // namespace qalix::db::warranties
