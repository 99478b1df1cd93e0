/*
 * Takes back what a saved invoice did to other rows, one or two SQL statements per function, each
 * keyed by the invoice id. No state is kept between calls, so the caller chooses which effects to
 * undo. Only the deletion mark reports an invoice it could not change; the other writes succeed
 * even when they match no row.
 */
#include "db/repo/invoice_undo.h"

namespace qalix::db::invoices {

Status mark_invoice_deleted(Connection& conn, std::int64_t invoice_id, std::string_view at, std::int64_t user_id,
                            std::string_view reason) {
  QX_CHECK(conn.execute(
      "UPDATE invoices SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4, updated_at = ?2 "
      "WHERE id = ?1 AND deleted_at IS NULL",
      invoice_id, at, user_id, reason));
  // The count belongs to the UPDATE just above, so no other write may come between. An unknown id
  // and an already deleted invoice both end here, and the first deletion's time, user and reason
  // stay.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

Status undo_fitted_tyres(Connection& conn, std::int64_t invoice_id) {
  QX_CHECK(conn.execute("DELETE FROM vehicle_tyres_fitted WHERE invoice_id = ?1", invoice_id));
  // Matches only tyres this invoice took off; those removed by another invoice stay removed.
  return conn.execute(
      "UPDATE vehicle_tyres_fitted SET removed_on = NULL, removed_by_invoice_id = NULL WHERE removed_by_invoice_id = ?1",
      invoice_id);
}

Status unlink_job_card(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute("UPDATE job_cards SET invoice_id = NULL, status = 'ready', updated_at = ?2 WHERE invoice_id = ?1",
                      invoice_id, at);
}

Status drop_invoice_lots(Connection& conn, std::int64_t invoice_id) {
  // Lots are reached through invoice_items, so this must run while the invoice's lines still
  // exist.
  return conn.execute(
      "DELETE FROM invoice_item_lots WHERE invoice_item_id IN (SELECT id FROM invoice_items WHERE invoice_id = ?1)",
      invoice_id);
}

Status reverse_invoice_commissions(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  // Commissions reversed earlier keep their first reversal time.
  return conn.execute("UPDATE staff_commissions SET reversed_at = ?2 WHERE invoice_id = ?1 AND reversed_at IS NULL",
                      invoice_id, at);
}

Status withdraw_invoice_collections(Connection& conn, std::int64_t invoice_id, std::string_view at,
                                    std::int64_t user_id, std::string_view why) {
  return conn.execute(
      "UPDATE customer_payments SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 "
      "WHERE invoice_id = ?1 AND deleted_at IS NULL",
      invoice_id, at, user_id, why);
}

Status count_invoice_edit(Connection& conn, std::int64_t invoice_id) {
  return conn.execute("UPDATE invoices SET edit_count = edit_count + 1 WHERE id = ?1", invoice_id);
}

Result<bool> invoice_lines_returned(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM return_items ri JOIN invoice_items it ON it.id = ri.invoice_item_id "
      "WHERE it.invoice_id = ?1)",
      invoice_id));
  return v.value_or(0) != 0;
}

}  // namespace qalix::db::invoices
