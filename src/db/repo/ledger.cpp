/*
 * Derives what a customer owes straight from the source rows, once as a single figure and once as
 * a list of dated lines. compute_customer_balance lets SQL add everything up in kBalance, while
 * load_customer_ledger reads the kLedger lines and adds them itself. The two queries state the
 * same rules separately, so a change to a sign, a filter or a source table in one has to be made
 * in the other. Both report a total beyond 64 bits with the same text, which is_out_of_range
 * recognises.
 */
#include "db/repo/ledger.h"

namespace qalix::db::ledger {
namespace {

// The statement's sum: openings, the live bills' credit and store-credit
// payments (kept per customer by the schema's triggers), receipts and
// refunds, returns to the account and exchange credit.
constexpr std::string_view kBalance =
    "SELECT\n"
    "COALESCE((SELECT SUM(amount_paisa) FROM customer_opening_balances WHERE customer_id = ?1 AND deleted_at IS NULL), 0)\n"
    "+ COALESCE((SELECT paisa FROM customer_bill_credit WHERE customer_id = ?1), 0)\n"
    "- COALESCE((SELECT SUM(CASE kind WHEN 'receipt' THEN amount_paisa WHEN 'refund' THEN -amount_paisa ELSE -amount_paisa END)\n"
    "FROM customer_payments WHERE customer_id = ?1 AND deleted_at IS NULL), 0)\n"
    "- COALESCE((SELECT SUM(total_paisa) FROM returns WHERE customer_id = ?1 AND deleted_at IS NULL\n"
    "AND refund_method IN ('account', 'store_credit')), 0)\n"
    "+ COALESCE((SELECT SUM(e.difference_paisa) FROM exchanges e JOIN returns r ON r.id = e.return_id\n"
    "WHERE r.customer_id = ?1 AND r.deleted_at IS NULL AND e.settlement = 'store_credit'), 0)";

// Each branch yields the same eight columns: date, creation time, kind, id, reference, note,
// signed amount, total. An invoice counts its credit plus any store credit spent on it: a bill of
// 1000 with 300 on credit and 200 paid from store credit adds 500, since spending store credit
// uses up an advance. A return refunded another way is still listed, with amount 0.
constexpr std::string_view kLedger =
    "SELECT as_of_date, created_at, 'opening', id, '', note, amount_paisa, NULL FROM customer_opening_balances\n"
    "WHERE customer_id = ?1 AND deleted_at IS NULL\n"
    "UNION ALL\n"
    "SELECT i.business_date, i.created_at, 'invoice', i.id, i.invoice_no, '',\n"
    "i.credit_paisa + COALESCE((SELECT SUM(p.amount_paisa) FROM invoice_payments p JOIN payment_types t ON t.id = p.payment_type_id\n"
    "WHERE p.invoice_id = i.id AND t.code = 'store_credit'), 0),\n"
    "i.total_paisa\n"
    "FROM invoices i WHERE i.customer_id = ?1 AND i.deleted_at IS NULL\n"
    "UNION ALL\n"
    "SELECT cp.business_date, cp.created_at, cp.kind, cp.id,\n"
    "COALESCE((SELECT invoice_no FROM invoices WHERE id = cp.invoice_id), '') ||\n"
    "CASE WHEN cp.reference <> '' THEN ' ' || cp.reference ELSE '' END,\n"
    "COALESCE(t.name, '') || CASE WHEN cp.note <> '' THEN ' \xC2\xB7 ' || cp.note ELSE '' END,\n"
    "CASE cp.kind WHEN 'receipt' THEN -cp.amount_paisa ELSE cp.amount_paisa END, NULL\n"
    "FROM customer_payments cp LEFT JOIN payment_types t ON t.id = cp.payment_type_id\n"
    "WHERE cp.customer_id = ?1 AND cp.deleted_at IS NULL\n"
    "UNION ALL\n"
    "SELECT r.business_date, r.created_at, 'return', r.id, r.return_no, r.refund_method,\n"
    "CASE WHEN r.refund_method IN ('account', 'store_credit') THEN -r.total_paisa ELSE 0 END, r.total_paisa\n"
    "FROM returns r WHERE r.customer_id = ?1 AND r.deleted_at IS NULL\n"
    "UNION ALL\n"
    "SELECT e.business_date, e.created_at, 'exchange', e.id, r.return_no, '', e.difference_paisa, NULL\n"
    "FROM exchanges e JOIN returns r ON r.id = e.return_id\n"
    "WHERE r.customer_id = ?1 AND r.deleted_at IS NULL AND e.settlement = 'store_credit'\n"
    "ORDER BY 1, 2, 4";

constexpr std::string_view kOutOfRange = "balance out of range";

}  // namespace

// Matches on the message text, so kOutOfRange covers the checks made here and "integer overflow"
// the error SQLite's SUM raises.
bool is_out_of_range(const AppError& e) {
  return e.kind() == ErrorKind::Database &&
         (e.detail() == kOutOfRange || e.detail().find("integer overflow") != std::string::npos);
}

Result<std::int64_t> compute_customer_balance(Connection& conn, std::int64_t customer_id) {
  auto st = QX_TRY(conn.prepare(kBalance));
  st.bind(1, customer_id);
  // A SELECT without FROM gives exactly one row even for an unknown customer, so a missing row is
  // a failure and not a zero balance.
  if (!QX_TRY(st.step())) return AppError::database("no balance row");
  // A sum past the 64-bit range comes back as a real number: refuse it
  // rather than store a rounded balance.
  if (st.type(0) != SQLITE_INTEGER) return AppError::database(std::string(kOutOfRange));
  return QX_TRY(st.int_at(0));
}

Result<std::vector<StatementEntry>> load_customer_ledger(Connection& conn, std::int64_t customer_id) {
  auto st = QX_TRY(conn.prepare(kLedger));
  st.bind(1, customer_id);
  std::vector<StatementEntry> out;
  std::int64_t running = 0;
  while (QX_TRY(st.step())) {
    StatementEntry e;
    e.date = QX_TRY(st.text_at(0));
    // Column 1, the creation time, is skipped because it only serves the ordering.
    e.kind = QX_TRY(st.text_at(2));
    e.id = QX_TRY(st.int_at(3));
    e.reference = QX_TRY(st.text_at(4));
    e.note = QX_TRY(st.text_at(5));
    e.amountPaisa = QX_TRY(st.int_at(6));
    e.totalPaisa = QX_TRY(st.opt_int_at(7));
    // Amounts of 5000, 2000 and -3000 give balances of 5000, 7000 and 4000. An overflow on one
    // line fails the whole statement, and no partial list is returned.
    if (__builtin_add_overflow(running, e.amountPaisa, &running)) return AppError::database(std::string(kOutOfRange));
    e.balancePaisa = running;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace qalix::db::ledger
