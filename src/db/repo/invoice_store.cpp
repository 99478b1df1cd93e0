// The invoice writers: one bill's row, lines, payments, staff, portions,
// services, rewards, commissions and collected balance.
#include "db/repo/invoice_store.h"

#include "core/ulid.h"

namespace qalix::db::invoice_store {

Result<std::int64_t> insert_invoice(Connection& conn, std::string_view invoice_no, std::int64_t seq,
                                    const InvoiceHeader& h, const InvoiceAmounts& a,
                                    std::optional<std::int64_t> coupon_id, std::int64_t loyalty_points_redeemed,
                                    std::string_view at, std::int64_t user_id) {
  // There are 45 columns but 43 parameters, because ?4 fills both timestamps and ?5 both user
  // columns. job_card_id is not among them; set_invoice_job_card writes it separately.
  auto st = QX_TRY(conn.prepare(
      "INSERT INTO invoices (uuid, invoice_no, seq, created_at, updated_at, created_by, updated_by, business_date, "
      "warehouse_id, layout, customer_id, walkin_name, walkin_phone, vehicle_id, odometer_km, interval_km, "
      "next_due_km, expected_visit_date, gst_invoice_no, is_gst_invoice, gst_mode, gst_rate_bp, subtotal_paisa, "
      "line_discount_paisa, invoice_discount_kind, invoice_discount_value, invoice_discount_paisa, "
      "coupon_discount_paisa, loyalty_discount_paisa, service_charges_paisa, shipping_paisa, tax_paisa, "
      "round_off_paisa, total_paisa, paid_paisa, credit_paisa, change_paisa, cash_tendered_paisa, "
      "previous_balance_paisa, promissory_date, dock_station, additional_text, notes, coupon_id, "
      "loyalty_points_redeemed) VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
      "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, "
      "?37, ?38, ?39, ?40, ?41, ?42, ?43)"));
  // Values bind by position, so this list must follow the numbering above exactly. Many neighbours
  // are plain integers, and swapping two of them would compile and store the wrong figures. A new
  // column needs its place in the column list, the VALUES list and here.
  st.bind_all(new_ulid(), invoice_no, seq, at, user_id, h.business_date, h.warehouse_id, h.layout, h.customer_id,
              h.walkin_name, h.walkin_phone, h.vehicle_id, h.odometer_km, h.interval_km, h.next_due_km,
              h.expected_visit_date, h.gst_invoice_no, h.is_gst_invoice, h.gst_mode, h.gst_rate_bp, a.subtotal_paisa,
              a.line_discount_paisa, h.invoice_discount_kind, h.invoice_discount_value, a.invoice_discount_paisa,
              a.coupon_discount_paisa, a.loyalty_discount_paisa, a.service_charges_paisa, a.shipping_paisa,
              a.tax_paisa, a.round_off_paisa, a.total_paisa, h.paid_paisa, h.credit_paisa, h.change_paisa,
              h.cash_tendered_paisa, h.previous_balance_paisa, h.promissory_date, h.dock_station, h.additional_text,
              h.notes, coupon_id, loyalty_points_redeemed);
  QX_CHECK(st.run());
  // Read directly after the insert, because a later insert on the same connection would replace
  // this id.
  return conn.last_insert_rowid();
}

Status update_invoice_header(Connection& conn, std::int64_t invoice_id, const InvoiceHeader& h,
                             const InvoiceAmounts& a, std::string_view at, std::int64_t user_id) {
  // Number, seq, business date, warehouse, creation stamps, coupon_id and loyalty_points_redeemed
  // are left as they are. An edit that changes the coupon or the points must also call
  // set_invoice_rewards.
  auto st = QX_TRY(conn.prepare(
      "UPDATE invoices SET layout = ?2, customer_id = ?3, walkin_name = ?4, walkin_phone = ?5, vehicle_id = ?6, "
      "odometer_km = ?7, interval_km = ?8, next_due_km = ?9, expected_visit_date = ?10, gst_invoice_no = ?11, "
      "is_gst_invoice = ?12, gst_mode = ?13, gst_rate_bp = ?14, subtotal_paisa = ?15, line_discount_paisa = ?16, "
      "invoice_discount_kind = ?17, invoice_discount_value = ?18, invoice_discount_paisa = ?19, "
      "coupon_discount_paisa = ?20, loyalty_discount_paisa = ?21, service_charges_paisa = ?22, shipping_paisa = ?23, "
      "tax_paisa = ?24, round_off_paisa = ?25, total_paisa = ?26, paid_paisa = ?27, credit_paisa = ?28, "
      "change_paisa = ?29, cash_tendered_paisa = ?30, previous_balance_paisa = ?31, promissory_date = ?32, "
      "dock_station = ?33, additional_text = ?34, notes = ?35, updated_at = ?36, updated_by = ?37 WHERE id = ?1"));
  // The id comes first here as ?1, so the positions differ from those in insert_invoice: layout is
  // ?2 here and ?8 there. The time and user close the list as ?36 and ?37.
  st.bind_all(invoice_id, h.layout, h.customer_id, h.walkin_name, h.walkin_phone, h.vehicle_id, h.odometer_km,
              h.interval_km, h.next_due_km, h.expected_visit_date, h.gst_invoice_no, h.is_gst_invoice, h.gst_mode,
              h.gst_rate_bp, a.subtotal_paisa, a.line_discount_paisa, h.invoice_discount_kind,
              h.invoice_discount_value, a.invoice_discount_paisa, a.coupon_discount_paisa, a.loyalty_discount_paisa,
              a.service_charges_paisa, a.shipping_paisa, a.tax_paisa, a.round_off_paisa, a.total_paisa, h.paid_paisa,
              h.credit_paisa, h.change_paisa, h.cash_tendered_paisa, h.previous_balance_paisa, h.promissory_date,
              h.dock_station, h.additional_text, h.notes, at, user_id);
  return st.run();
}

Status clear_invoice_children(Connection& conn, std::int64_t invoice_id) {
  // Both updates find the lines through invoice_items, so they must run before the delete below;
  // afterwards the subquery would be empty and nothing would be detached. The commission rows keep
  // their invoice_id, so reverse_invoice_commissions still reaches them.
  QX_CHECK(conn.execute(
      "UPDATE staff_commissions SET invoice_item_id = NULL WHERE invoice_item_id IN "
      "(SELECT id FROM invoice_items WHERE invoice_id = ?1)",
      invoice_id));
  QX_CHECK(conn.execute(
      "UPDATE reminder_schedule SET invoice_item_id = NULL WHERE invoice_item_id IN "
      "(SELECT id FROM invoice_items WHERE invoice_id = ?1)",
      invoice_id));
  QX_CHECK(conn.execute("DELETE FROM invoice_items WHERE invoice_id = ?1", invoice_id));
  QX_CHECK(conn.execute("DELETE FROM invoice_payments WHERE invoice_id = ?1", invoice_id));
  return conn.execute("DELETE FROM invoice_staff WHERE invoice_id = ?1", invoice_id);
}

// Writes a fresh line or puts a kept one back under its old identity. For a kept line the caller
// fills both id and uuid, and the old row must already be gone, since the id is inserted as given.
Result<std::int64_t> insert_invoice_item(Connection& conn, std::int64_t invoice_id, const ItemRow& r) {
  // When ?23 is NULL the new id is one above the larger of the table's highest id and ids_above.
  // If the highest stored id is 40 after a bill's lines up to 55 were deleted, ids_above 55 gives
  // 56, while 0 would give 41 and reuse a number. The inner COALESCE matters for an empty table:
  // SQLite's two-argument MAX returns NULL if either side is NULL.
  auto st = QX_TRY(conn.prepare(
      "INSERT INTO invoice_items (uuid, invoice_id, line_no, kind, product_id, variant_id, unit_id, description, "
      "qty_milli, unit_price_paisa, charged_price_paisa, line_discount_paisa, line_total_paisa, tax_paisa, "
      "cost_paisa, vehicle_type, reminder_due_date, reminder_due_km, staff_id, sale_unit_id, sale_qty_milli, "
      "unit_factor_milli, id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
      "?18, ?19, ?20, ?21, ?22, COALESCE(?23, MAX(COALESCE((SELECT MAX(id) FROM invoice_items), 0), ?24) + 1))"));
  // Absent uuid means a new line, which gets its own; a kept line passes its stored one through.
  st.bind_all(r.uuid ? *r.uuid : new_ulid(), invoice_id, r.line_no, r.kind, r.product_id, r.variant_id, r.unit_id, r.description,
              r.qty_milli, r.unit_price_paisa, r.charged_price_paisa, r.line_discount_paisa, r.line_total_paisa,
              r.tax_paisa, r.cost_paisa, r.vehicle_type, r.reminder_due_date, r.reminder_due_km, r.staff_id,
              r.sale_unit_id, r.sale_qty_milli, r.unit_factor_milli, r.id, r.ids_above);
  QX_CHECK(st.run());
  return conn.last_insert_rowid();
}

// Must be called before clear_invoice_children deletes these rows. The id and uuid read here are
// what ItemRow needs to write a line again as the same row.
Result<std::vector<KeptLineSource>> load_lines_to_keep(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, uuid, kind, product_id, variant_id, description, qty_milli, cost_paisa FROM invoice_items "
      "WHERE invoice_id = ?1 ORDER BY line_no"));
  st.bind(1, invoice_id);
  std::vector<KeptLineSource> out;
  while (QX_TRY(st.step())) {
    KeptLineSource l;
    l.id = QX_TRY(st.int_at(0));
    l.uuid = QX_TRY(st.text_at(1));
    l.kind = QX_TRY(st.text_at(2));
    l.product_id = QX_TRY(st.opt_int_at(3));
    l.variant_id = QX_TRY(st.opt_int_at(4));
    l.description = QX_TRY(st.text_at(5));
    l.qty_milli = QX_TRY(st.int_at(6));
    l.cost_paisa = QX_TRY(st.int_at(7));
    out.push_back(std::move(l));
  }
  return out;
}

// Works from the stored lots, so it has to be asked before drop_invoice_lots or
// clear_invoice_children runs for the bill.
Result<std::optional<std::int64_t>> line_selling_unit(Connection& conn, std::int64_t invoice_id,
                                                      std::int64_t serial_id) {
  // The sign test separates selling from buying back: a lot of 1000 for the serial matches, a
  // buy-back lot of -1000 does not.
  return conn.query_int(
      "SELECT it.id FROM invoice_item_lots l JOIN invoice_items it ON it.id = l.invoice_item_id "
      "WHERE it.invoice_id = ?1 AND it.kind = 'product' AND l.serial_id = ?2 AND l.qty_milli > 0 LIMIT 1",
      invoice_id, serial_id);
}

Status insert_invoice_payment(Connection& conn, std::int64_t invoice_id, std::int64_t payment_type_id,
                              std::int64_t amount_paisa, std::string_view reference, std::string_view at) {
  return conn.execute(
      "INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, reference, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      new_ulid(), invoice_id, payment_type_id, amount_paisa, reference, at);
}

Status insert_invoice_staff(Connection& conn, std::int64_t invoice_id, std::int64_t staff_id, std::string_view role) {
  // OR IGNORE makes a duplicate a silent no-op that still reports success, so callers can pass the
  // same person twice without checking first.
  return conn.execute("INSERT OR IGNORE INTO invoice_staff (invoice_id, staff_id, role) VALUES (?1, ?2, ?3)",
                      invoice_id, staff_id, role);
}

// Batch and serial are both optional and the quantity is stored as passed. The caller chooses the
// sign; nothing here compares it with the line's.
Status insert_item_lot(Connection& conn, std::int64_t invoice_item_id, std::optional<std::int64_t> batch_id,
                       std::optional<std::int64_t> serial_id, std::int64_t qty_milli, std::string_view at) {
  return conn.execute(
      "INSERT INTO invoice_item_lots (uuid, invoice_item_id, batch_id, serial_id, qty_milli, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
      new_ulid(), invoice_item_id, batch_id, serial_id, qty_milli, at);
}

// A product without supplies gives an empty vector. There is no ORDER BY, so callers must not rely
// on the order of the rows.
Result<std::vector<PackageSupply>> load_package_supplies(Connection& conn, std::int64_t product_id) {
  auto st = QX_TRY(conn.prepare("SELECT supply_variant_id, qty_milli FROM package_supplies WHERE product_id = ?1"));
  st.bind_all(product_id);
  std::vector<PackageSupply> out;
  while (QX_TRY(st.step())) out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))});
  return out;
}

Status fit_tyre(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id, std::int64_t invoice_item_id,
                std::string_view position, std::optional<std::int64_t> variant_id,
                std::optional<std::int64_t> odometer_km, std::string_view business_date, std::string_view at) {
  // The current tyre at a position is the row with removed_on NULL. It is retired before the
  // insert so that this update cannot touch the new row. On a position with no current tyre it
  // changes nothing and the insert goes ahead. removed_by_invoice_id records which bill did it,
  // and undo_fitted_tyres relies on that.
  QX_CHECK(conn.execute(
      "UPDATE vehicle_tyres_fitted SET removed_on = ?3, removed_by_invoice_id = ?4 "
      "WHERE vehicle_id = ?1 AND position = ?2 AND removed_on IS NULL",
      vehicle_id, position, business_date, invoice_id));
  return conn.execute(
      "INSERT INTO vehicle_tyres_fitted (uuid, vehicle_id, invoice_id, invoice_item_id, position, variant_id, "
      "odometer_km, fitted_on, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      new_ulid(), vehicle_id, invoice_id, invoice_item_id, position, variant_id, odometer_km, business_date, at);
}

Status set_invoice_job_card(Connection& conn, std::int64_t invoice_id, std::optional<std::int64_t> job_card_id) {
  return conn.execute("UPDATE invoices SET job_card_id = ?2 WHERE id = ?1", invoice_id, job_card_id);
}

Status insert_coupon_redemption(Connection& conn, std::int64_t coupon_id, std::int64_t invoice_id,
                                std::optional<std::int64_t> customer_id, std::int64_t discount_paisa,
                                std::string_view at) {
  // Adds the redemption row only. The invoice's own coupon_id is written by insert_invoice or
  // set_invoice_rewards.
  return conn.execute(
      "INSERT INTO coupon_redemptions (coupon_id, invoice_id, customer_id, discount_paisa, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      coupon_id, invoice_id, customer_id, discount_paisa, at);
}

Status set_invoice_rewards(Connection& conn, std::int64_t invoice_id, std::optional<std::int64_t> coupon_id,
                           std::int64_t loyalty_points_redeemed) {
  // Both columns are overwritten together, so a caller changing one must pass the current value of
  // the other.
  return conn.execute("UPDATE invoices SET coupon_id = ?2, loyalty_points_redeemed = ?3 WHERE id = ?1", invoice_id,
                      coupon_id, loyalty_points_redeemed);
}

Status reverse_invoice_commissions(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  // Rows already reversed keep their first timestamp. The match is on invoice_id, so it includes
  // commissions detached from their lines and the negative rows that reverse_line_commissions
  // added.
  return conn.execute("UPDATE staff_commissions SET reversed_at = ?2 WHERE invoice_id = ?1 AND reversed_at IS NULL",
                      invoice_id, at);
}

Status insert_commission(Connection& conn, const CommissionRow& r, std::string_view at) {
  return conn.execute(
      "INSERT INTO staff_commissions (uuid, invoice_id, invoice_item_id, job_card_id, staff_id, business_date, basis, "
      "amount_paisa, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      new_ulid(), r.invoice_id, r.invoice_item_id, r.job_card_id, r.staff_id, r.business_date, r.basis,
      r.amount_paisa, at);
}

// Runs as a single INSERT from SELECT and leaves the original commissions untouched. Lines are
// matched by invoice_item_id, so commissions that clear_invoice_children has detached are not
// found. The prefix must differ for each return of a line, because the same prefix and row id
// would build the same uuid again.
Status reverse_line_commissions(Connection& conn, std::string_view uuid_prefix, std::string_view business_date,
                                std::int64_t returned_milli, std::int64_t sold_milli, std::string_view at,
                                std::int64_t invoice_item_id) {
  // Multiplying before dividing keeps the share in integer arithmetic: 5000 paisa with 1000 of
  // 3000 returned is 5000000 / 3000, giving -1666, whereas 1000 / 3000 first would give 0. The
  // amount_paisa > 0 test skips companion rows from earlier returns, so a reversal is not itself
  // reversed. sold_milli must not be 0, since SQLite then yields NULL instead of an amount.
  return conn.execute(
      "INSERT INTO staff_commissions (uuid, invoice_id, invoice_item_id, staff_id, business_date, basis, amount_paisa, "
      "created_at) SELECT ?1 || id, invoice_id, invoice_item_id, staff_id, ?2, basis, -(amount_paisa * ?3 / ?4), ?5 "
      "FROM staff_commissions WHERE invoice_item_id = ?6 AND reversed_at IS NULL AND amount_paisa > 0",
      uuid_prefix, business_date, returned_milli, sold_milli, at, invoice_item_id);
}

Result<CommissionRule> load_commission_rule(Connection& conn, std::int64_t product_id) {
  // The LEFT JOIN keeps a product without a category, so no row at all means the product itself is
  // missing.
  auto st = QX_TRY(conn.query_row(
      "SELECT p.commission_kind, p.commission_value, c.commission_kind, c.commission_value "
      "FROM products p LEFT JOIN categories c ON c.id = p.category_id WHERE p.id = ?1",
      product_id));
  CommissionRule rule{QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1))};
  // Kind and value are replaced as a pair, so the product's own value is ignored when it inherits.
  // A category set to "fixed" with 2000 gives exactly that; with no category both columns are NULL
  // and the rule becomes "none" with 0.
  if (rule.kind == "inherit") {
    rule.kind = QX_TRY(st.opt_text_at(2)).value_or("none");
    rule.value = QX_TRY(st.opt_int_at(3)).value_or(0);
  }
  return rule;
}

Result<std::optional<std::int64_t>> find_user_staff_id(Connection& conn, std::int64_t user_id) {
  return conn.query_int("SELECT id FROM staff WHERE user_id = ?1 AND deleted_at IS NULL LIMIT 1", user_id);
}

// Only stamps the invoice row. Its lots, fitted tyres and commissions are undone by their own
// functions.
Status mark_invoice_deleted(Connection& conn, std::int64_t invoice_id, std::string_view at, std::int64_t user_id,
                            std::string_view reason) {
  // The deleted_at test protects the time, user and reason of the first deletion from being
  // overwritten by a second call.
  QX_CHECK(conn.execute(
      "UPDATE invoices SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4, updated_at = ?2 "
      "WHERE id = ?1 AND deleted_at IS NULL",
      invoice_id, at, user_id, reason));
  // The update itself succeeds when it matches nothing, so the row count decides. It must be read
  // before another statement runs on the connection. An unknown id and an already deleted invoice
  // give the same error.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

Status undo_fitted_tyres(Connection& conn, std::int64_t invoice_id) {
  // Deleting first also removes a tyre this bill both fitted and replaced, so the update below
  // restores only tyres other bills had fitted. If this bill took off a tyre from bill 3, that
  // older row becomes the current one again.
  QX_CHECK(conn.execute("DELETE FROM vehicle_tyres_fitted WHERE invoice_id = ?1", invoice_id));
  return conn.execute(
      "UPDATE vehicle_tyres_fitted SET removed_on = NULL, removed_by_invoice_id = NULL WHERE removed_by_invoice_id = ?1",
      invoice_id);
}

Status drop_invoice_lots(Connection& conn, std::int64_t invoice_id) {
  // The lots are found through invoice_items, so this must run before clear_invoice_children
  // deletes the lines.
  return conn.execute(
      "DELETE FROM invoice_item_lots WHERE invoice_item_id IN (SELECT id FROM invoice_items WHERE invoice_id = ?1)",
      invoice_id);
}

Status count_invoice_edit(Connection& conn, std::int64_t invoice_id) {
  // Counts inside the statement, so the caller needs no earlier read of the value.
  return conn.execute("UPDATE invoices SET edit_count = edit_count + 1 WHERE id = ?1", invoice_id);
}

Result<bool> invoice_lines_returned(Connection& conn, std::int64_t invoice_id) {
  // EXISTS yields one row holding 0 or 1. The check joins through the current lines, so it must
  // come before they are deleted; afterwards it would answer false even for a bill with returns.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM return_items ri JOIN invoice_items it ON it.id = ri.invoice_item_id "
      "WHERE it.invoice_id = ?1)",
      invoice_id));
  return v.value_or(0) != 0;
}

}  // namespace qalix::db::invoice_store
