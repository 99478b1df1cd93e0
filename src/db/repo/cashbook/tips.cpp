// The tips statements.
#include "db/repo/cashbook/cashbook.h"

namespace qalix::db::cashbook {

// Both filters are switched off inside the SQL instead of building another statement: an empty
// invoice_id is bound as NULL and lets every invoice through, and unpaid_only false is bound as 0.
// Tips of deleted invoices are listed too.
Result<std::vector<TipRow>> load_tip_rows(Connection& conn, std::optional<std::int64_t> invoice_id, bool unpaid_only) {
  auto st = QX_TRY(conn.prepare(
      "SELECT t.id, t.invoice_id, i.invoice_no, i.business_date, s.id, s.name, t.amount_paisa, t.paid_out_date\n"
      "FROM tips t JOIN invoices i ON i.id = t.invoice_id JOIN staff s ON s.id = t.staff_id\n"
      "WHERE (?1 IS NULL OR t.invoice_id = ?1) AND (?2 = 0 OR t.paid_out_at IS NULL)\n"
      "ORDER BY s.name, t.id"));
  st.bind(1, invoice_id).bind(2, unpaid_only);
  std::vector<TipRow> out;
  while (QX_TRY(st.step())) {
    TipRow r;
    r.id = QX_TRY(st.int_at(0));
    r.invoiceId = QX_TRY(st.int_at(1));
    r.invoiceNo = QX_TRY(st.text_at(2));
    r.businessDate = QX_TRY(st.text_at(3));
    r.staffId = QX_TRY(st.int_at(4));
    r.staff = QX_TRY(st.text_at(5));
    r.amountPaisa = QX_TRY(st.int_at(6));
    r.paidOutDate = QX_TRY(st.opt_text_at(7));
    out.push_back(std::move(r));
  }
  return out;
}

// Empty for a deleted invoice as well as for an unknown one.
Result<std::optional<std::string>> live_invoice_date(Connection& conn, std::int64_t invoice_id) {
  return conn.query_text("SELECT business_date FROM invoices WHERE id = ?1 AND deleted_at IS NULL", invoice_id);
}

Result<bool> staff_active(Connection& conn, std::int64_t staff_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM staff WHERE id = ?1 AND is_active = 1)", staff_id));
  return v.value_or(0) != 0;
}

// The paid_out columns are not written, which is what makes a new tip unpaid.
Status insert_tip(Connection& conn, std::string_view uuid, std::int64_t invoice_id, std::int64_t staff_id,
                  std::int64_t amount_paisa, std::string_view at) {
  return conn.execute(
      "INSERT INTO tips (uuid, invoice_id, staff_id, amount_paisa, created_at) VALUES (?1, ?2, ?3, ?4, ?5)", uuid,
      invoice_id, staff_id, amount_paisa, at);
}

// Settles all unpaid tips of one staff member at once and gives their number, not their sum. With
// three unpaid it returns 3, and a repeat returns 0. Both paid_out_at and paid_out_date must be
// set: load_tip_rows tests the first, the drawer's tips_out sum the second.
Result<std::int64_t> pay_out(Connection& conn, std::int64_t staff_id, std::string_view at, std::string_view date,
                             std::int64_t user_id) {
  QX_CHECK(conn.execute(
      "UPDATE tips SET paid_out_at = ?2, paid_out_date = ?3, paid_out_by = ?4\n"
      "WHERE staff_id = ?1 AND paid_out_at IS NULL",
      staff_id, at, date, user_id));
  return conn.changes();
}

}  // namespace qalix::db::cashbook
