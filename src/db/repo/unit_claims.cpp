// The statements of what a bring-in ended, and of where a unit was before it.
#include "db/repo/unit_claims.h"

#include "db/repo/sold_units.h"

namespace qalix::db::unit_claims {

// Must run before the bring-in changes the serial or its warranties, since it copies both rows as
// they stand at that moment. A later call would keep the new state, and the earlier one would be
// lost.
Status keep_ended_claims(Connection& conn, std::string_view source_type, std::int64_t source_id,
                         std::int64_t serial_id) {
  // Clearing first makes a repeated call for the same record and unit replace the old copy instead
  // of adding a second one.
  QX_CHECK(forget_ended_claims(conn, source_type, source_id, serial_id));
  QX_CHECK(conn.execute(
      "INSERT INTO unit_claims_ended (source_type, source_id, serial_id, status, warehouse_id, invoice_item_id, "
      "purchase_order_item_id) SELECT ?1, ?2, id, status, warehouse_id, invoice_item_id, purchase_order_item_id "
      "FROM serials WHERE id = ?3",
      source_type, source_id, serial_id));
  // Gives one row per warranty, so a unit with two warranties that are not void gets two rows, and
  // a unit without any gets none. The warranty id is kept with the status so that each can be
  // matched again.
  return conn.execute(
      "INSERT INTO warranty_claims_ended (source_type, source_id, serial_id, warranty_id, status) "
      "SELECT ?1, ?2, ?3, id, status FROM warranties WHERE serial_id = ?3 AND status <> 'void'",
      source_type, source_id, serial_id);
}

Result<std::optional<EndedClaim>> ended_claim(Connection& conn, std::string_view source_type, std::int64_t source_id,
                                              std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT status, warehouse_id, invoice_item_id, purchase_order_item_id FROM unit_claims_ended "
      "WHERE source_type = ?1 AND source_id = ?2 AND serial_id = ?3"));
  st.bind_all(source_type, source_id, serial_id);
  // No row at all is told apart from a row with empty columns: the first gives none, the second an
  // EndedClaim whose optional ids are unset.
  if (!QX_TRY(st.step())) return std::optional<EndedClaim>{};
  return std::optional<EndedClaim>(EndedClaim{QX_TRY(st.text_at(0)), QX_TRY(st.opt_int_at(1)),
                                              QX_TRY(st.opt_int_at(2)), QX_TRY(st.opt_int_at(3))});
}

// Reads the serial as it is now; the line it had before a bring-in is in ended_claim. A missing
// serial and a serial without a purchase line both come back as none.
Result<std::optional<std::int64_t>> purchase_line_of(Connection& conn, std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare("SELECT purchase_order_item_id FROM serials WHERE id = ?1"));
  st.bind(1, serial_id);
  if (!QX_TRY(st.step())) return std::optional<std::int64_t>{};
  return st.opt_int_at(0);
}

// Both tables are cleared under the same three-part key, so the unit's copy and its warranties'
// copies go together. What other records kept of the same unit is untouched.
Status forget_ended_claims(Connection& conn, std::string_view source_type, std::int64_t source_id,
                           std::int64_t serial_id) {
  QX_CHECK(conn.execute(
      "DELETE FROM unit_claims_ended WHERE source_type = ?1 AND source_id = ?2 AND serial_id = ?3", source_type,
      source_id, serial_id));
  return conn.execute(
      "DELETE FROM warranty_claims_ended WHERE source_type = ?1 AND source_id = ?2 AND serial_id = ?3", source_type,
      source_id, serial_id);
}

// Finds the newest lot of the unit on the line and tests the log separately. A sale of -1000 with
// a reversal of +1000 nets to 0 and no longer stands; -1000 alone does. The newest outgoing
// movement is left-joined, so a lot without one is still returned, with no warehouse or cost.
Result<std::optional<SoldLot>> sold_lot(Connection& conn, std::int64_t invoice_item_id, std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT it.invoice_id, i.deleted_at IS NULL, l.qty_milli > l.returned_milli,\n"
      "COALESCE((SELECT SUM(h.qty_milli) FROM inventory_log h WHERE h.source_type = 'invoice' AND h.source_id = "
      "it.invoice_id AND h.variant_id = s.variant_id AND h.serial_id = s.id), 0) <> 0,\n"
      "s.variant_id, g.warehouse_id, g.unit_cost_paisa\n"
      "FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id JOIN invoices i ON i.id = "
      "it.invoice_id JOIN serials s ON s.id = l.serial_id\n"
      "LEFT JOIN inventory_log g ON g.id = (SELECT m.id FROM inventory_log m WHERE m.source_type = 'invoice' AND "
      "m.source_id = it.invoice_id AND m.variant_id = s.variant_id AND m.serial_id = s.id AND m.qty_milli < 0 "
      "ORDER BY m.id DESC LIMIT 1)\n"
      "WHERE l.invoice_item_id = ?1 AND l.serial_id = ?2 AND l.qty_milli > 0 ORDER BY l.id DESC LIMIT 1"));
  st.bind_all(invoice_item_id, serial_id);
  if (!QX_TRY(st.step())) return std::optional<SoldLot>{};
  SoldLot lot;
  lot.invoice_id = QX_TRY(st.int_at(0));
  lot.bill_live = QX_TRY(st.flag_at(1));
  lot.open = QX_TRY(st.flag_at(2));
  lot.sale_stands = QX_TRY(st.flag_at(3));
  lot.variant_id = QX_TRY(st.int_at(4));
  const auto warehouse = QX_TRY(st.opt_int_at(5));
  const auto cost = QX_TRY(st.opt_int_at(6));
  // A sold lot without its sale's movement is no unit that left from a warehouse.
  if (!warehouse) lot.sale_stands = false;
  // The 0 only fills the field when there is no movement and is not a warehouse id. Check
  // sale_stands before using it, as it is false in that case.
  lot.warehouse_id = warehouse.value_or(0);
  lot.unit_cost_paisa = cost.value_or(0);
  return std::optional<SoldLot>(lot);
}

// The record's lowest movement id marks where the unit's earlier history ends. If the record has
// no movement of the unit, that minimum is null, the comparison matches nothing and the result is
// none.
Result<std::optional<std::int64_t>> earlier_sale_line(Connection& conn, std::string_view source_type,
                                                      std::int64_t source_id, std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT g.source_type = 'invoice' AND g.qty_milli < 0,\n"
      "(SELECT l.invoice_item_id FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id\n"
      "WHERE it.invoice_id = g.source_id AND l.serial_id = g.serial_id AND l.qty_milli > 0 ORDER BY l.id DESC "
      "LIMIT 1)\n"
      "FROM serials s JOIN inventory_log g ON g.variant_id = s.variant_id AND g.serial_id = s.id\n"
      "WHERE s.id = ?3 AND g.id < (SELECT MIN(f.id) FROM inventory_log f WHERE f.source_type = ?1 AND f.source_id = "
      "?2 AND f.variant_id = s.variant_id AND f.serial_id = s.id)\n"
      "AND " QX_MOVE_STANDS "\n"
      "ORDER BY g.id DESC LIMIT 1"));
  st.bind_all(source_type, source_id, serial_id);
  if (!QX_TRY(st.step())) return std::optional<std::int64_t>{};
  // Only the newest standing movement decides; the search does not go further back. With a sale at
  // log id 10, an adjustment at 14 and the record's first movement at 20, row 14 is picked and the
  // answer is none. Without row 14 it would be the line of the sale.
  if (!QX_TRY(st.flag_at(0))) return std::optional<std::int64_t>{};
  return st.opt_int_at(1);
}

// The number is looked up in the table that fits the source type. A type outside the four listed,
// or a document row that is gone, leaves it null while the type and id are still returned.
Result<std::optional<BroughtInBy>> unit_brought_in_by(Connection& conn, std::int64_t serial_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT g.qty_milli > 0, g.source_type, g.source_id, CASE g.source_type\n"
      "WHEN 'invoice' THEN (SELECT invoice_no FROM invoices WHERE id = g.source_id)\n"
      "WHEN 'purchase' THEN (SELECT po_no FROM purchase_orders WHERE id = g.source_id)\n"
      "WHEN 'transfer' THEN (SELECT transfer_no FROM stock_transfers WHERE id = g.source_id)\n"
      "WHEN 'return' THEN (SELECT return_no FROM returns WHERE id = g.source_id) END\n"
      "FROM serials s JOIN inventory_log g ON g.variant_id = s.variant_id AND g.serial_id = s.id\n"
      "WHERE s.id = ?1 AND " QX_MOVE_STANDS " ORDER BY g.id DESC LIMIT 1"));
  st.bind(1, serial_id);
  // The direction is tested on the chosen row and not in the WHERE clause. Filtering there would
  // skip a newer outgoing movement and name an older record, though the unit has since left.
  if (!QX_TRY(st.step()) || !QX_TRY(st.flag_at(0))) return std::optional<BroughtInBy>{};
  return std::optional<BroughtInBy>(BroughtInBy{QX_TRY(st.text_at(1)), QX_TRY(st.opt_int_at(2)), QX_TRY(st.opt_text_at(3))});
}

}  // namespace qalix::db::unit_claims
