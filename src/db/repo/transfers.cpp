// Transfer headers and items.
#include "db/repo/transfers.h"

namespace qalix::db::transfers {

namespace {

// The transfer row query; each use appends its own condition or order.
#define QX_TRANSFER_ROW_QUERY \
    "SELECT t.id, t.transfer_no, t.kind, wf.name, wt.name, t.branch_name, t.business_date,\n" \
    "(SELECT COUNT(*) FROM stock_transfer_items i WHERE i.transfer_id = t.id),\n" \
    "(SELECT COALESCE(SUM(qty_milli), 0) FROM stock_transfer_items i WHERE i.transfer_id = t.id), t.notes\n" \
    "FROM stock_transfers t LEFT JOIN warehouses wf ON wf.id = t.from_warehouse_id LEFT JOIN warehouses wt ON wt.id = " \
    "t.to_warehouse_id"

// Reads the columns by position, so the select list of QX_TRANSFER_ROW_QUERY and this order must
// change together. The two warehouse names come from left joins and are null when that side of the
// transfer has no warehouse, hence the optional reads.
Result<TransferRow> read_row(const Stmt& st) {
  return TransferRow{QX_TRY(st.int_at(0)),      QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.opt_text_at(3)),
                     QX_TRY(st.opt_text_at(4)), QX_TRY(st.text_at(5)), QX_TRY(st.text_at(6)), QX_TRY(st.int_at(7)),
                     QX_TRY(st.int_at(8)),      QX_TRY(st.text_at(9))};
}

}  // namespace

// The id returned here is what insert_item needs as its transfer_id, so the header goes in first.
// It is read straight after the insert, because another insert on the same connection would
// replace it. One timestamp and one user fill both the created and the updated columns.
Result<std::int64_t> insert_header(Connection& conn, const HeaderInsert& h) {
  QX_CHECK(conn.execute(
      "INSERT INTO stock_transfers (uuid, transfer_no, seq, kind, from_warehouse_id, to_warehouse_id, branch_name, "
      "file_id, business_date,\n"
      "status, notes, created_at, updated_at, created_by, updated_by)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'done', ?10, ?11, ?11, ?12, ?12)",
      h.uuid, h.transfer_no, h.seq, h.kind, h.from_warehouse_id, h.to_warehouse_id, h.branch_name, h.file_id,
      h.business_date, h.notes, h.at, h.user_id));
  return conn.last_insert_rowid();
}

// Nothing is totalled on the header: the row query counts and sums these item rows at each read.
// Two items of 2500 and 500 thousandths show as 2 items with a quantity of 3000.
Status insert_item(Connection& conn, std::int64_t transfer_id, std::int64_t variant_id,
                   std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::int64_t unit_cost_paisa,
                   std::string_view serials_json) {
  return conn.execute(
      "INSERT INTO stock_transfer_items (transfer_id, variant_id, batch_id, qty_milli, unit_cost_paisa, "
      "serials_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      transfer_id, variant_id, batch_id, qty_milli, unit_cost_paisa, serials_json);
}

Result<TransferRow> load_row(Connection& conn, std::int64_t transfer_id) {
  auto st = QX_TRY(conn.prepare(QX_TRANSFER_ROW_QUERY " WHERE t.id = ?1"));
  st.bind(1, transfer_id);
  // Status is not part of the condition, so a cancelled transfer is still found by its id,
  // although newest_rows hides it.
  if (!QX_TRY(st.step())) return AppError::database("no row: stock_transfers");
  return read_row(st);
}

Result<std::vector<TransferRow>> newest_rows(Connection& conn) {
  // The order is that of insertion, not of the business date, so a back-dated transfer still comes
  // first. Cancelled rows are dropped before the limit is applied and take up none of the 200
  // places.
  auto st = QX_TRY(conn.prepare(QX_TRANSFER_ROW_QUERY " WHERE t.status = 'done' ORDER BY t.id DESC LIMIT 200"));
  std::vector<TransferRow> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_row(st)));
  return out;
}

// Touches the header alone; the item rows stay, and load_row still counts them. The current status
// is not tested, and an id without a row changes nothing.
Status mark_cancelled(Connection& conn, std::int64_t transfer_id, std::string_view at, std::int64_t user_id) {
  return conn.execute("UPDATE stock_transfers SET status = 'cancelled', updated_at = ?2, updated_by = ?3 WHERE id = ?1",
                      transfer_id, at, user_id);
}

// The kind matters because a branch_out row can carry a file id too, and an export must not count
// as an import. The status is not looked at, so a cancelled branch_in row would still count.
Result<bool> file_imported(Connection& conn, std::string_view file_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM stock_transfers WHERE file_id = ?1 AND kind = 'branch_in')", file_id));
  return v.value_or(0) != 0;
}

}  // namespace qalix::db::transfers
