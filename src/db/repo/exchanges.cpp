/*
 * Writes exchange rows and reads them back, either by the row's own id or by asking whether an
 * invoice is the new bill of one, and also looks up an invoice's total. Each function runs a
 * single statement on the caller's connection and hands a failure back as its own error result.
 */
#include "db/repo/exchanges.h"

namespace qalix::db::exchanges {

Result<std::int64_t> insert_exchange(Connection& conn, const NewExchange& e) {
  // ?8 fills both created_at and updated_at, so nine values serve ten columns and a fresh row has
  // equal stamps.
  QX_CHECK(conn.execute(
      "INSERT INTO exchanges (uuid, original_invoice_id, return_id, new_invoice_id, difference_paisa, settlement, "
      "business_date, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9)",
      e.uuid, e.original_invoice_id, e.return_id, e.new_invoice_id, e.difference_paisa, e.settlement, e.business_date,
      e.at, e.user_id));
  // Must directly follow the insert: another insert on this connection would replace the id.
  return conn.last_insert_rowid();
}

Result<ExchangeRow> load_exchange(Connection& conn, std::int64_t exchange_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT return_id, new_invoice_id, difference_paisa, settlement FROM exchanges WHERE id = ?1"));
  st.bind(1, exchange_id);
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  ExchangeRow row;
  row.return_id = QX_TRY(st.int_at(0));
  row.new_invoice_id = QX_TRY(st.int_at(1));
  row.difference_paisa = QX_TRY(st.int_at(2));
  row.settlement = QX_TRY(st.text_at(3));
  return row;
}

Result<bool> is_exchange_bill(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM exchanges WHERE new_invoice_id = ?1)", invoice_id));
  return v.value_or(0) != 0;
}

Result<std::int64_t> load_invoice_total(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int("SELECT total_paisa FROM invoices WHERE id = ?1", invoice_id));
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

}  // namespace qalix::db::exchanges
