/*
 * Reads and writes customer account entries and opening balances, and builds the lists of who
 * owes, who paid and who promised to pay. Entries are retired by stamping deleted_at instead of
 * removing the row, so each query that wants live entries tests that column itself, while
 * load_receipt leaves the test out to print deleted ones too. The single-row lookups report a
 * missing row as an empty optional, which keeps it apart from a database error. The lists rely on
 * customers.balance_paisa, which no writer here updates, so the caller has to refresh it after a
 * change.
 */
#include "db/repo/customer_payments.h"

#include "core/ulid.h"

namespace qalix::db::customer_payments {

namespace {

// The SQL must take the customer id as ?1 and select name, phone and credit limit in that order,
// since the columns are read by position. Both lookups below share it and differ only in their
// WHERE clause.
Result<std::optional<Contact>> read_contact(Connection& conn, std::string_view sql, std::int64_t customer_id) {
  auto st = QX_TRY(conn.prepare(sql));
  st.bind(1, customer_id);
  if (!QX_TRY(st.step())) return std::optional<Contact>{};
  Contact c;
  c.name = QX_TRY(st.text_at(0));
  c.phone = QX_TRY(st.text_at(1));
  // A NULL limit stays empty, so it is not confused with a limit of 0.
  c.credit_limit_paisa = QX_TRY(st.opt_int_at(2));
  return std::optional<Contact>(std::move(c));
}

}  // namespace

Result<std::optional<Contact>> find_customer(Connection& conn, std::int64_t customer_id) {
  return read_contact(conn, "SELECT name, phone, credit_limit_paisa FROM customers WHERE id = ?1", customer_id);
}

Result<std::optional<Contact>> find_live_customer(Connection& conn, std::int64_t customer_id) {
  return read_contact(conn,
                      "SELECT name, phone, credit_limit_paisa FROM customers WHERE id = ?1 AND deleted_at IS NULL",
                      customer_id);
}

// A missing type, an inactive one and store credit all give the same false; the caller cannot tell
// which it was.
Result<bool> payment_type_allowed(Connection& conn, std::int64_t payment_type_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM payment_types WHERE id = ?1 AND is_active = 1 AND code <> 'store_credit')",
      payment_type_id));
  return v.value_or(0) != 0;
}

// The statement does not set invoice_id, so retire_bill_collections, which matches on that column,
// leaves these entries alone. ?9 fills both created_at and updated_at. The kind is stored as
// given, and only 'receipt' rows reach load_recovery and the last payment date of
// load_receivable_rows.
Result<std::int64_t> insert_payment(Connection& conn, const PaymentInsert& p) {
  QX_CHECK(conn.execute(
      "INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, payment_type_id, "
      "reference, note, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10)",
      p.uuid, p.customer_id, p.business_date, p.kind, p.amount_paisa, p.payment_type_id, p.reference, p.note, p.at,
      p.user_id));
  return conn.last_insert_rowid();
}

// ?6 serves as both created_at and updated_at; as_of_date is the separate day the balance applies
// to.
Result<std::int64_t> insert_opening(Connection& conn, const OpeningInsert& o) {
  QX_CHECK(conn.execute(
      "INSERT INTO customer_opening_balances (uuid, customer_id, amount_paisa, as_of_date, note, created_at, "
      "updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7)",
      o.uuid, o.customer_id, o.amount_paisa, o.as_of_date, o.note, o.at, o.user_id));
  return conn.last_insert_rowid();
}

// The invoice_id lets the caller tell a receipt collected with a bill from an entry of its own,
// which has none.
Result<std::optional<LivePayment>> find_live_payment(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT customer_id, kind, invoice_id, business_date FROM customer_payments "
      "WHERE id = ?1 AND deleted_at IS NULL"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<LivePayment>{};
  LivePayment p;
  p.customer_id = QX_TRY(st.int_at(0));
  p.kind = QX_TRY(st.text_at(1));
  p.invoice_id = QX_TRY(st.opt_int_at(2));
  p.business_date = QX_TRY(st.text_at(3));
  return std::optional<LivePayment>(std::move(p));
}

Result<std::optional<std::int64_t>> find_live_opening(Connection& conn, std::int64_t id) {
  return conn.query_int("SELECT customer_id FROM customer_opening_balances WHERE id = ?1 AND deleted_at IS NULL", id);
}

// The deleted_at test keeps the stamps of the first deletion when a row is marked again. Such a
// repeat, like an unknown id, changes no row and is not reported, so a caller who must know looks
// the row up first with find_live_payment.
Status mark_payment_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                            std::string_view reason) {
  return conn.execute(
      "UPDATE customer_payments SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 "
      "WHERE id = ?1 AND deleted_at IS NULL",
      id, at, user_id, reason);
}

// Works as mark_payment_deleted does, on the opening balances; find_live_opening is the matching
// lookup.
Status mark_opening_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                            std::string_view reason) {
  return conn.execute(
      "UPDATE customer_opening_balances SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 "
      "WHERE id = ?1 AND deleted_at IS NULL",
      id, at, user_id, reason);
}

// Makes its own uuid, where insert_payment takes one from the caller. The fixed kind 'receipt'
// makes the collection count as a payment in the recovery list and as the customer's last payment.
// The bind order follows the SQL, not the parameters: invoice_id comes first in the signature but
// is ?6.
Status insert_bill_collection(Connection& conn, std::int64_t invoice_id, std::int64_t customer_id,
                              std::int64_t amount_paisa, std::int64_t payment_type_id, std::string_view business_date,
                              std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, payment_type_id, note, "
      "invoice_id, created_at, updated_at, created_by) "
      "VALUES (?1, ?2, ?3, 'receipt', ?4, ?5, 'Collected with invoice', ?6, ?7, ?7, ?8)",
      new_ulid(), customer_id, business_date, amount_paisa, payment_type_id, invoice_id, at, user_id);
}

// Matches on the invoice, not on an entry id, so it stamps all live collections of the bill, or
// none if there are none. When an edited bill collects again, this has to run before
// insert_bill_collection, or the new receipt would be retired with the old.
Status retire_bill_collections(Connection& conn, std::int64_t invoice_id, std::string_view at, std::int64_t user_id,
                               std::string_view why) {
  return conn.execute(
      "UPDATE customer_payments SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 "
      "WHERE invoice_id = ?1 AND deleted_at IS NULL",
      invoice_id, at, user_id, why);
}

// The payment type and the user are optional, so they are LEFT JOINed and a missing name becomes
// an empty text. The customer is an inner join: an entry whose customer row is gone gives none. A
// customer only marked deleted still prints.
Result<std::optional<StoredReceipt>> load_receipt(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT cp.id, cp.kind, cp.business_date, cp.created_at, c.name, c.phone, cp.amount_paisa, "
      "COALESCE(t.name, ''), cp.reference, cp.note, COALESCE(u.name, ''), cp.customer_id\n"
      "FROM customer_payments cp JOIN customers c ON c.id = cp.customer_id\n"
      "LEFT JOIN payment_types t ON t.id = cp.payment_type_id LEFT JOIN users u ON u.id = cp.created_by\n"
      "WHERE cp.id = ?1"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<StoredReceipt>{};
  StoredReceipt out;
  auto& r = out.receipt;
  r.id = QX_TRY(st.int_at(0));
  r.kind = QX_TRY(st.text_at(1));
  r.businessDate = QX_TRY(st.text_at(2));
  r.createdAt = QX_TRY(st.text_at(3));
  r.customerName = QX_TRY(st.text_at(4));
  r.customerPhone = QX_TRY(st.text_at(5));
  r.amountPaisa = QX_TRY(st.int_at(6));
  r.paymentType = QX_TRY(st.text_at(7));
  r.reference = QX_TRY(st.text_at(8));
  r.note = QX_TRY(st.text_at(9));
  r.receivedBy = QX_TRY(st.text_at(10));
  out.customer_id = QX_TRY(st.int_at(11));
  return std::optional<StoredReceipt>(std::move(out));
}

// Balances of 0 or below are left out. The subquery takes live receipts only, so a refund or an
// adjustment does not move the last payment date. MAX compares text, which is date order for
// "YYYY-MM-DD", and gives NULL without a receipt, hence the optional read of column 5. Balances of
// 900, 500 and 500 list the 900 first and the other two by name.
Result<std::vector<ReceivableRow>> load_receivable_rows(Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT c.id, c.name, c.phone, c.balance_paisa, c.credit_limit_paisa,\n"
      "(SELECT MAX(business_date) FROM customer_payments p WHERE p.customer_id = c.id AND p.kind = 'receipt' "
      "AND p.deleted_at IS NULL)\n"
      "FROM customers c WHERE c.deleted_at IS NULL AND c.balance_paisa > 0 ORDER BY c.balance_paisa DESC, c.name"));
  std::vector<ReceivableRow> out;
  while (QX_TRY(st.step())) {
    ReceivableRow r;
    r.customerId = QX_TRY(st.int_at(0));
    r.name = QX_TRY(st.text_at(1));
    r.phone = QX_TRY(st.text_at(2));
    r.balancePaisa = QX_TRY(st.int_at(3));
    r.creditLimitPaisa = QX_TRY(st.opt_int_at(4));
    r.lastPaymentDate = QX_TRY(st.opt_text_at(5));
    out.push_back(std::move(r));
  }
  return out;
}

// BETWEEN includes both ends, so the same day twice gives that one day, and a `from` after `to`
// gives an empty list. Deleted customers stay in, because money received from them still belongs
// to the period.
Result<std::vector<RecoveryRow>> load_recovery(Connection& conn, std::string_view from, std::string_view to) {
  auto st = QX_TRY(conn.prepare(
      "SELECT cp.id, cp.business_date, c.id, c.name, cp.amount_paisa, COALESCE(t.name, ''), cp.reference,\n"
      "(SELECT invoice_no FROM invoices WHERE id = cp.invoice_id), u.name\n"
      "FROM customer_payments cp JOIN customers c ON c.id = cp.customer_id "
      "LEFT JOIN payment_types t ON t.id = cp.payment_type_id\n"
      "LEFT JOIN users u ON u.id = cp.created_by\n"
      "WHERE cp.kind = 'receipt' AND cp.deleted_at IS NULL AND cp.business_date BETWEEN ?1 AND ?2\n"
      "ORDER BY cp.business_date, cp.id"));
  st.bind(1, from).bind(2, to);
  std::vector<RecoveryRow> out;
  while (QX_TRY(st.step())) {
    RecoveryRow r;
    r.id = QX_TRY(st.int_at(0));
    r.businessDate = QX_TRY(st.text_at(1));
    r.customerId = QX_TRY(st.int_at(2));
    r.customer = QX_TRY(st.text_at(3));
    r.amountPaisa = QX_TRY(st.int_at(4));
    r.paymentType = QX_TRY(st.text_at(5));
    r.reference = QX_TRY(st.text_at(6));
    // The subquery gives NULL for a receipt without an invoice and does not test whether the bill
    // was deleted.
    r.invoiceNo = QX_TRY(st.opt_text_at(7));
    r.receivedBy = QX_TRY(st.opt_text_at(8));
    out.push_back(std::move(r));
  }
  return out;
}

// The balance test is on the customer, not the bill. With promised bills of 500 and 300 paisa on
// credit and a balance of 100, both are listed, each with its full credit; at a balance of 0 both
// disappear. creditPaisa is therefore not what remains unpaid on the bill.
Result<std::vector<PromiseRow>> load_promises(Connection& conn, std::string_view limit) {
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.invoice_no, i.business_date, i.promissory_date, c.id, c.name, c.phone, i.credit_paisa, "
      "c.balance_paisa\n"
      "FROM invoices i JOIN customers c ON c.id = i.customer_id\n"
      "WHERE i.deleted_at IS NULL AND i.promissory_date IS NOT NULL AND i.promissory_date <= ?1 "
      "AND c.balance_paisa > 0\n"
      "ORDER BY i.promissory_date, c.name"));
  st.bind(1, limit);
  std::vector<PromiseRow> out;
  while (QX_TRY(st.step())) {
    PromiseRow r;
    r.invoiceId = QX_TRY(st.int_at(0));
    r.invoiceNo = QX_TRY(st.text_at(1));
    r.businessDate = QX_TRY(st.text_at(2));
    r.promissoryDate = QX_TRY(st.text_at(3));
    r.customerId = QX_TRY(st.int_at(4));
    r.customer = QX_TRY(st.text_at(5));
    r.phone = QX_TRY(st.text_at(6));
    r.creditPaisa = QX_TRY(st.int_at(7));
    r.balancePaisa = QX_TRY(st.int_at(8));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace qalix::db::customer_payments
