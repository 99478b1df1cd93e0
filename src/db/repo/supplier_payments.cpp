// The supplier account's statements: payments, the cached balance, the ledger.
#include "db/repo/supplier_payments.h"

#include "db/repo/purchases.h"

namespace qalix::db::supplier_payments {

namespace {

// Reads by position, so the order here has to follow the SELECT list in payment_rows_sql. Only the
// order number may be null: the LEFT JOIN finds no order for a payment that names none.
Result<SupplierPaymentRow> read_payment_row(const Stmt& st) {
  SupplierPaymentRow r;
  r.id = QX_TRY(st.int_at(0));
  r.businessDate = QX_TRY(st.text_at(1));
  r.amountPaisa = QX_TRY(st.int_at(2));
  r.paymentType = QX_TRY(st.text_at(3));
  r.reference = QX_TRY(st.text_at(4));
  r.note = QX_TRY(st.text_at(5));
  r.poNo = QX_TRY(st.opt_text_at(6));
  return r;
}

// The condition is pasted in as SQL text, so it must be fixed text from this file, with values
// bound through ?1. It is followed by AND, which binds tighter than OR: a condition with a bare OR
// would let deleted payments through unless it is put in parentheses.
std::string payment_rows_sql(std::string_view condition) {
  return std::string(
             "SELECT p.id, p.business_date, p.amount_paisa, t.name, p.reference, p.note, po.po_no\n"
             "FROM supplier_payments p JOIN payment_types t ON t.id = p.payment_type_id\n"
             "LEFT JOIN purchase_orders po ON po.id = p.po_id\n"
             "WHERE ") +
         std::string(condition) + " AND p.deleted_at IS NULL ORDER BY p.business_date, p.id";
}

}  // namespace

// `id` is an order's or a supplier's, as `scope` says. Both statements use only ?1, so one bind
// serves either, even where the order's text names it twice. An unknown id gives an empty list.
Result<std::vector<SupplierPaymentRow>> load_payment_rows(Connection& conn, PaymentScope scope, std::int64_t id) {
  // Scoped to the order's supplier so the supplier index serves it (see the
  // invariant in the header).
  static const std::string by_order =
      payment_rows_sql("p.supplier_id = (SELECT supplier_id FROM purchase_orders WHERE id = ?1) AND p.po_id = ?1");
  static const std::string by_supplier = payment_rows_sql("p.supplier_id = ?1");
  auto st = QX_TRY(conn.prepare(scope == PaymentScope::order ? by_order : by_supplier));
  st.bind(1, id);
  std::vector<SupplierPaymentRow> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_payment_row(st)));
  return out;
}

// ?9 is used twice, so a new row has the same created_at and updated_at. The new id is read from
// the connection, so no other insert may run on it in between.
Result<std::int64_t> insert_payment(Connection& conn, const PaymentInsert& p) {
  QX_CHECK(conn.execute(
      "INSERT INTO supplier_payments (uuid, supplier_id, po_id, business_date, amount_paisa, payment_type_id, "
      "reference, note, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10)",
      p.uuid, p.supplier_id, p.po_id, p.business_date, p.amount_paisa, p.payment_type_id, p.reference, p.note, p.at,
      p.user_id));
  return conn.last_insert_rowid();
}

// False for an unknown or inactive type, and for store credit even while it is active.
Result<bool> payment_type_usable(Connection& conn, std::int64_t payment_type_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM payment_types WHERE id = ?1 AND is_active = 1 AND code <> 'store_credit')",
      payment_type_id));
  return v.value_or(0) != 0;
}

// SUM over no rows is NULL; COALESCE turns it into 0 for an order without live payments.
Result<std::int64_t> sum_po_payments(Connection& conn, std::int64_t po_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(amount_paisa), 0) FROM supplier_payments WHERE po_id = ?1 AND deleted_at IS NULL", po_id));
  return v.value_or(0);
}

// The join also matches the supplier, so a payment counts only when it carries the order's own
// supplier.
Result<bool> has_live_payments(Connection& conn, std::int64_t po_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM purchase_orders po JOIN supplier_payments p\n"
      " ON p.supplier_id = po.supplier_id AND p.po_id = po.id WHERE po.id = ?1 AND p.deleted_at IS NULL)",
      po_id));
  return v.value_or(0) != 0;
}

// Opening balances plus payable orders, less live payments and returns; above zero means the shop
// owes the supplier. For example 5000 + 20000 - 12000 - 3000 gives 10000. Each part has its own
// COALESCE, since a single NULL would make the whole sum NULL. Orders are not filtered here by
// status or deletion, so what each one counts for rests on kPayableSql alone.
Result<std::int64_t> compute_supplier_balance(Connection& conn, std::int64_t supplier_id) {
  static const std::string sql =
      "SELECT COALESCE((SELECT SUM(amount_paisa) FROM supplier_opening_balances "
      "WHERE supplier_id = ?1 AND deleted_at IS NULL), 0)\n"
      " + COALESCE((SELECT SUM(" +
      std::string(purchases::kPayableSql) +
      ") FROM purchase_orders po WHERE po.supplier_id = ?1), 0)\n"
      " - COALESCE((SELECT SUM(amount_paisa) FROM supplier_payments WHERE supplier_id = ?1 AND deleted_at IS NULL), "
      "0)\n"
      " - COALESCE((SELECT SUM(total_paisa) FROM supplier_returns WHERE supplier_id = ?1), 0)";
  // The outer SELECT has no FROM, so there is exactly one row even for an unknown supplier, whose
  // balance is 0.
  auto st = QX_TRY(conn.query_row(sql, supplier_id));
  return st.int_at(0);
}

// Overwrites the cached figure rather than adding to it, so the balance passed in has to be
// computed after the change it should reflect.
Status store_supplier_balance(Connection& conn, std::int64_t supplier_id, std::int64_t balance_paisa,
                              std::string_view at) {
  return conn.execute("UPDATE suppliers SET balance_paisa = ?2, updated_at = ?3 WHERE id = ?1", supplier_id,
                      balance_paisa, at);
}

// None for an unknown id and for a payment already deleted alike.
Result<std::optional<LivePayment>> find_live_payment(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT supplier_id, po_id, amount_paisa, business_date FROM supplier_payments "
      "WHERE id = ?1 AND deleted_at IS NULL"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<LivePayment>{};
  LivePayment p;
  p.supplier_id = QX_TRY(st.int_at(0));
  p.po_id = QX_TRY(st.opt_int_at(1));
  p.amount_paisa = QX_TRY(st.int_at(2));
  p.business_date = QX_TRY(st.text_at(3));
  return std::optional<LivePayment>(std::move(p));
}

// The row stays, but the reads here skip it once deleted_at is set. There is no check for an
// earlier deletion, whose time, user and reason would be overwritten; find_live_payment tells
// whether the payment is still live.
Status mark_payment_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                            std::string_view reason) {
  return conn.execute(
      "UPDATE supplier_payments SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4 WHERE id = ?1", id, at,
      user_id, reason);
}

// Payments deleted earlier keep their own time, user and reason, because only live ones are
// matched.
Status mark_order_payments_deleted(Connection& conn, std::int64_t po_id, std::string_view at, std::int64_t user_id,
                                   std::string_view reason) {
  return conn.execute(
      "UPDATE supplier_payments SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4\n"
      "WHERE supplier_id = (SELECT supplier_id FROM purchase_orders WHERE id = ?1) AND po_id = ?1 "
      "AND deleted_at IS NULL",
      po_id, at, user_id, reason);
}

// Also finds a deleted supplier's name; supplier_live is the test for deletion.
Result<std::optional<std::string>> supplier_name(Connection& conn, std::int64_t supplier_id) {
  auto st = QX_TRY(conn.prepare("SELECT company_name FROM suppliers WHERE id = ?1"));
  st.bind(1, supplier_id);
  if (!QX_TRY(st.step())) return std::optional<std::string>{};
  return std::optional<std::string>(QX_TRY(st.text_at(0)));
}

Result<bool> supplier_live(Connection& conn, std::int64_t supplier_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM suppliers WHERE id = ?1 AND deleted_at IS NULL)", supplier_id));
  return v.value_or(0) != 0;
}

// Amounts are signed by their effect on the debt: openings and purchases as stored or computed,
// returns and payments negated. Lines sort by date, then group, then id, so on one day an opening
// (0) comes before a purchase (1), and both before returns and payments (2). Those two share a
// group, so payment 3 comes before return 4. UNION ALL keeps lines that happen to be identical.
Result<std::vector<LedgerEntry>> load_ledger_lines(Connection& conn, std::int64_t supplier_id) {
  // Columns: date, kind, reference, poId, paymentId, amount, group, tie id.
  static const std::string sql =
      "SELECT as_of_date, 'opening', note, NULL, NULL, amount_paisa, 0, id FROM supplier_opening_balances\n"
      " WHERE supplier_id = ?1 AND deleted_at IS NULL\n"
      "UNION ALL\n"
      "SELECT COALESCE(po.received_date, po.order_date), 'purchase',\n"
      " po.po_no || CASE WHEN po.supplier_invoice_no <> '' THEN ' / ' || po.supplier_invoice_no ELSE '' END,\n"
      " po.id, NULL, " +
      std::string(purchases::kPayableSql) +
      ", 1, po.id FROM purchase_orders po\n"
      " WHERE po.supplier_id = ?1 AND po.deleted_at IS NULL AND po.status IN ('partial', 'received')\n"
      "UNION ALL\n"
      "SELECT business_date, 'return', return_no || ' \xC2\xB7 ' || reason, NULL, NULL, -total_paisa, 2, id\n"
      " FROM supplier_returns WHERE supplier_id = ?1\n"
      "UNION ALL\n"
      "SELECT p.business_date, 'payment', t.name || CASE WHEN p.reference <> '' THEN ' ' || p.reference ELSE '' END,\n"
      " p.po_id, p.id, -p.amount_paisa, 2, p.id\n"
      " FROM supplier_payments p JOIN payment_types t ON t.id = p.payment_type_id\n"
      " WHERE p.supplier_id = ?1 AND p.deleted_at IS NULL\n"
      "ORDER BY 1, 7, 8";
  auto st = QX_TRY(conn.prepare(sql));
  st.bind(1, supplier_id);
  std::vector<LedgerEntry> out;
  while (QX_TRY(st.step())) {
    LedgerEntry e;
    e.date = QX_TRY(st.text_at(0));
    e.kind = QX_TRY(st.text_at(1));
    e.reference = QX_TRY(st.text_at(2));
    // Purchases carry the order id, payments their own id and the order's if they name one;
    // openings and returns have neither.
    e.poId = QX_TRY(st.opt_int_at(3));
    e.paymentId = QX_TRY(st.opt_int_at(4));
    e.amountPaisa = QX_TRY(st.int_at(5));
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace qalix::db::supplier_payments
