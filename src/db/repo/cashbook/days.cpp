// The cash drawer's statements: the sums and movements of a day read from
// their own tables, and the writes of cash_book, day_closes and shifts.
#include "db/repo/cashbook/cashbook.h"

namespace qalix::db::cashbook {

// These texts are data as well as labels. sum_cash_line binds the one of from_owner, other_in,
// to_owner or other_out as ?3 against cash_book.kind, so a changed spelling there would sum to
// zero without an error. The other eleven match the kind literals in kMovementsSql. The switch has
// no default, so only a value outside the enumerators reaches the empty text.
std::string_view line_kind_text(LineKind k) {
  switch (k) {
    case LineKind::sales: return "sales";
    case LineKind::receipts: return "receipts";
    case LineKind::revenue: return "revenue";
    case LineKind::tips_in: return "tips_in";
    case LineKind::from_owner: return "from_owner";
    case LineKind::other_in: return "other_in";
    case LineKind::returns: return "returns";
    case LineKind::exchange_refunds: return "exchange_refunds";
    case LineKind::refunds: return "refunds";
    case LineKind::expenses: return "expenses";
    case LineKind::supplier_payments: return "supplier_payments";
    case LineKind::cash_purchases: return "cash_purchases";
    case LineKind::tips_out: return "tips_out";
    case LineKind::to_owner: return "to_owner";
    case LineKind::other_out: return "other_out";
  }
  return "";
}

namespace {

// The one statement of each kind; ?1 and ?2 the first and last date. Only a
// payment of a cash type (payment_types.is_cash = 1, active or not) moves the
// drawer.
std::string_view line_sql(LineKind k) {
  // Each statement gives exactly one row, the sum and then the row count, and COALESCE turns the
  // NULL that SUM yields over no rows into 0. Outgoing kinds are not negated here as they are in
  // kMovementsSql, so the caller has to know from the kind whether a line adds to the drawer or
  // takes from it.
  switch (k) {
    // The day is the invoice's, not that of the payment, and the count is of payments. One invoice
    // settled with two cash payments of 300 and 200 adds 500 and counts 2.
    case LineKind::sales:
      return "SELECT COALESCE(SUM(p.amount_paisa), 0), COUNT(*) FROM invoices i\n"
             "JOIN invoice_payments p ON p.invoice_id = i.id JOIN payment_types t ON t.id = p.payment_type_id\n"
             "WHERE i.business_date BETWEEN ?1 AND ?2 AND i.deleted_at IS NULL AND t.is_cash = 1";
    case LineKind::receipts:
      return "SELECT COALESCE(SUM(c.amount_paisa), 0), COUNT(*) FROM customer_payments c\n"
             "JOIN payment_types t ON t.id = c.payment_type_id\n"
             "WHERE c.business_date BETWEEN ?1 AND ?2 AND c.kind = 'receipt' AND c.deleted_at IS NULL AND t.is_cash = 1";
    case LineKind::refunds:
      return "SELECT COALESCE(SUM(c.amount_paisa), 0), COUNT(*) FROM customer_payments c\n"
             "JOIN payment_types t ON t.id = c.payment_type_id\n"
             "WHERE c.business_date BETWEEN ?1 AND ?2 AND c.kind = 'refund' AND c.deleted_at IS NULL AND t.is_cash = 1";
    case LineKind::revenue:
      return "SELECT COALESCE(SUM(m.amount_paisa), 0), COUNT(*) FROM revenues m\n"
             "JOIN payment_types t ON t.id = m.payment_type_id\n"
             "WHERE m.business_date BETWEEN ?1 AND ?2 AND m.deleted_at IS NULL AND t.is_cash = 1";
    case LineKind::expenses:
      return "SELECT COALESCE(SUM(m.amount_paisa), 0), COUNT(*) FROM expenses m\n"
             "JOIN payment_types t ON t.id = m.payment_type_id\n"
             "WHERE m.business_date BETWEEN ?1 AND ?2 AND m.deleted_at IS NULL AND t.is_cash = 1";
    case LineKind::supplier_payments:
      return "SELECT COALESCE(SUM(s.amount_paisa), 0), COUNT(*) FROM supplier_payments s\n"
             "JOIN payment_types t ON t.id = s.payment_type_id\n"
             "WHERE s.business_date BETWEEN ?1 AND ?2 AND s.deleted_at IS NULL AND t.is_cash = 1";
    // A tip comes in on the business date of its invoice, since this statement never looks at the
    // tip's own dates.
    case LineKind::tips_in:
      // Neither the invoice's deletion nor the tip's pay-out is considered.
      return "SELECT COALESCE(SUM(tp.amount_paisa), 0), COUNT(*) FROM tips tp JOIN invoices i ON i.id = tp.invoice_id\n"
             "WHERE i.business_date BETWEEN ?1 AND ?2";
    // A tip goes out on the day it was paid. A tip of 500 on Monday's invoice, paid out on
    // Wednesday, therefore raises Monday's drawer and lowers Wednesday's. One not yet paid has a
    // NULL paid_out_date, which BETWEEN never matches.
    case LineKind::tips_out:
      return "SELECT COALESCE(SUM(amount_paisa), 0), COUNT(*) FROM tips WHERE paid_out_date BETWEEN ?1 AND ?2";
    // Both tests must hold: the refund was made in cash and its payment type is a cash type. The
    // inner join also drops a return that names no payment type.
    case LineKind::returns:
      return "SELECT COALESCE(SUM(r.total_paisa), 0), COUNT(*) FROM returns r\n"
             "JOIN payment_types t ON t.id = r.payment_type_id\n"
             "WHERE r.business_date BETWEEN ?1 AND ?2 AND r.deleted_at IS NULL AND r.refund_method = 'cash'\n"
             "AND t.is_cash = 1";
    // A stored difference of -300 adds 300 here, while kMovementsSql takes the same -300 as it
    // stands. Deletion is read from the linked return.
    case LineKind::exchange_refunds:
      // Stored as the (negative) difference the shop paid back.
      return "SELECT COALESCE(SUM(-e.difference_paisa), 0), COUNT(*) FROM exchanges e\n"
             "JOIN returns r ON r.id = e.return_id\n"
             "WHERE e.business_date BETWEEN ?1 AND ?2 AND e.settlement = 'refunded' AND r.deleted_at IS NULL";
    // Only orders without a supplier are summed, by received_date and by what was paid on them. An
    // order that names a supplier is left out here, and payments to suppliers are summed from
    // supplier_payments instead.
    case LineKind::cash_purchases:
      return "SELECT COALESCE(SUM(paid_paisa), 0), COUNT(*) FROM purchase_orders\n"
             "WHERE supplier_id IS NULL AND deleted_at IS NULL AND received_date BETWEEN ?1 AND ?2 AND paid_paisa > 0";
    // The four hand-entered kinds share one statement and differ only in ?3. Opening entries live
    // in the same table but have no LineKind, so they never enter these sums; entered_opening
    // reads them.
    case LineKind::from_owner:
    case LineKind::other_in:
    case LineKind::to_owner:
    case LineKind::other_out:
      return "SELECT COALESCE(SUM(amount_paisa), 0), COUNT(*) FROM cash_book\n"
             "WHERE business_date BETWEEN ?1 AND ?2 AND kind = ?3 AND voided_at IS NULL";
  }
  return "";
}

// The eleven sources of a day's movements, each signed as it moves the drawer.
constexpr std::string_view kMovementsSql =
    "SELECT p.created_at, 'sales', COALESCE(i.invoice_no, ''), COALESCE(c.name, i.walkin_name, ''), p.amount_paisa,\n"
    " u.name FROM invoices i JOIN invoice_payments p ON p.invoice_id = i.id\n"
    " JOIN payment_types t ON t.id = p.payment_type_id LEFT JOIN customers c ON c.id = i.customer_id\n"
    " LEFT JOIN users u ON u.id = i.created_by\n"
    " WHERE i.business_date = ?1 AND i.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL\n"
    "SELECT cp.created_at, CASE cp.kind WHEN 'receipt' THEN 'receipts' ELSE 'refunds' END,\n"
    " COALESCE(inv.invoice_no, cp.reference, ''), COALESCE(c.name, ''),\n"
    " CASE cp.kind WHEN 'receipt' THEN cp.amount_paisa ELSE -cp.amount_paisa END, u.name\n"
    " FROM customer_payments cp JOIN payment_types t ON t.id = cp.payment_type_id\n"
    " LEFT JOIN invoices inv ON inv.id = cp.invoice_id LEFT JOIN customers c ON c.id = cp.customer_id\n"
    " LEFT JOIN users u ON u.id = cp.created_by\n"
    " WHERE cp.business_date = ?1 AND cp.deleted_at IS NULL AND cp.kind IN ('receipt', 'refund') AND t.is_cash = 1\n"
    "UNION ALL\n"
    "SELECT r.created_at, 'returns', COALESCE(r.return_no, ''), COALESCE(c.name, ''), -r.total_paisa, u.name\n"
    " FROM returns r JOIN payment_types t ON t.id = r.payment_type_id LEFT JOIN customers c ON c.id = r.customer_id\n"
    " LEFT JOIN users u ON u.id = r.created_by\n"
    " WHERE r.business_date = ?1 AND r.deleted_at IS NULL AND r.refund_method = 'cash' AND t.is_cash = 1\n"
    "UNION ALL\n"
    "SELECT e.created_at, 'exchange_refunds', COALESCE(r.return_no, ''), COALESCE(c.name, ''), e.difference_paisa,\n"
    " u.name FROM exchanges e JOIN returns r ON r.id = e.return_id LEFT JOIN customers c ON c.id = r.customer_id\n"
    " LEFT JOIN users u ON u.id = e.created_by\n"
    " WHERE e.business_date = ?1 AND e.settlement = 'refunded' AND r.deleted_at IS NULL\n"
    "UNION ALL\n"
    "SELECT m.created_at, 'expenses', ec.name, m.description, -m.amount_paisa, u.name\n"
    " FROM expenses m JOIN payment_types t ON t.id = m.payment_type_id\n"
    " JOIN expense_categories ec ON ec.id = m.category_id LEFT JOIN users u ON u.id = m.created_by\n"
    " WHERE m.business_date = ?1 AND m.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL\n"
    "SELECT m.created_at, 'revenue', ec.name, m.description, m.amount_paisa, u.name\n"
    " FROM revenues m JOIN payment_types t ON t.id = m.payment_type_id\n"
    " JOIN expense_categories ec ON ec.id = m.category_id LEFT JOIN users u ON u.id = m.created_by\n"
    " WHERE m.business_date = ?1 AND m.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL\n"
    "SELECT sp.created_at, 'supplier_payments', COALESCE(po.po_no, sp.reference, ''), COALESCE(s.company_name, ''),\n"
    " -sp.amount_paisa, u.name FROM supplier_payments sp JOIN payment_types t ON t.id = sp.payment_type_id\n"
    " LEFT JOIN purchase_orders po ON po.id = sp.po_id LEFT JOIN suppliers s ON s.id = sp.supplier_id\n"
    " LEFT JOIN users u ON u.id = sp.created_by\n"
    " WHERE sp.business_date = ?1 AND sp.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL\n"
    "SELECT po.created_at, 'cash_purchases', COALESCE(po.po_no, ''), COALESCE(po.supplier_invoice_no, ''),\n"
    " -po.paid_paisa, u.name FROM purchase_orders po LEFT JOIN users u ON u.id = po.created_by\n"
    " WHERE po.supplier_id IS NULL AND po.deleted_at IS NULL AND po.received_date = ?1 AND po.paid_paisa > 0\n"
    "UNION ALL\n"
    "SELECT tp.created_at, 'tips_in', COALESCE(i.invoice_no, ''), COALESCE(s.name, ''), tp.amount_paisa, NULL\n"
    " FROM tips tp JOIN invoices i ON i.id = tp.invoice_id LEFT JOIN staff s ON s.id = tp.staff_id\n"
    " WHERE i.business_date = ?1\n"
    "UNION ALL\n"
    "SELECT tp.paid_out_at, 'tips_out', COALESCE(i.invoice_no, ''), COALESCE(s.name, ''), -tp.amount_paisa, u.name\n"
    " FROM tips tp LEFT JOIN invoices i ON i.id = tp.invoice_id LEFT JOIN staff s ON s.id = tp.staff_id\n"
    " LEFT JOIN users u ON u.id = tp.paid_out_by WHERE tp.paid_out_date = ?1\n"
    "UNION ALL\n"
    "SELECT cb.created_at, cb.kind, cb.note, '',\n"
    " CASE WHEN cb.kind IN ('from_owner', 'other_in') THEN cb.amount_paisa ELSE -cb.amount_paisa END, u.name\n"
    " FROM cash_book cb LEFT JOIN users u ON u.id = cb.created_by\n"
    " WHERE cb.business_date = ?1 AND cb.voided_at IS NULL AND cb.kind <> 'opening'\n"
    "ORDER BY 1";

}  // namespace

// Gives {sum, count} for one kind over from to to, both days included; a single day is passed as
// both ends. The dates are compared as text, so they must be written in the stored format, where
// text order is date order. A reversed range matches nothing and gives {0, 0}.
Result<std::pair<std::int64_t, std::int64_t>> sum_cash_line(Connection& conn, LineKind kind, std::string_view from,
                                                            std::string_view to) {
  auto st = QX_TRY(conn.prepare(line_sql(kind)));
  st.bind(1, from).bind(2, to);
  // Only the shared cash_book statement has a ?3. SQLite refuses to bind an index that a statement
  // does not have, so the count of parameters decides.
  if (st.parameter_count() >= 3) st.bind(3, line_kind_text(kind));
  // An aggregate without GROUP BY yields a row even over an empty table, so this is only a guard.
  if (!QX_TRY(st.step())) return std::pair<std::int64_t, std::int64_t>{0, 0};
  return std::pair<std::int64_t, std::int64_t>{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))};
}

// The pair is {count, sum}, the reverse of sum_cash_line, and as both halves have the same type
// the compiler won't catch a swap. The count is what tells a day with no opening, {0, 0}, from one
// whose opening was entered as zero, {1, 0}.
Result<std::pair<std::int64_t, std::int64_t>> entered_opening(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.query_row(
      "SELECT COUNT(*), COALESCE(SUM(amount_paisa), 0) FROM cash_book\n"
      "WHERE business_date = ?1 AND kind = 'opening' AND voided_at IS NULL",
      date));
  return std::pair<std::int64_t, std::int64_t>{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))};
}

// Finds the latest closed day strictly before the date, however far back, and gives its date with
// the cash counted then, not the cash expected. If the 7th closed at 4000, the 8th was reopened
// and the 9th never closed, the 10th gets the 7th and 4000. Empty when no earlier day is closed.
Result<std::optional<std::pair<std::string, std::int64_t>>> carried_opening(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.prepare(
      "SELECT business_date, counted_cash_paisa FROM day_closes\n"
      "WHERE business_date < ?1 AND status = 'closed' ORDER BY business_date DESC LIMIT 1"));
  st.bind(1, date);
  if (!QX_TRY(st.step())) return std::optional<std::pair<std::string, std::int64_t>>{};
  return std::optional<std::pair<std::string, std::int64_t>>{
      std::pair<std::string, std::int64_t>{QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1))}};
}

// Adds up invoice payments and customer receipts per payment type that is not cash. UNION ALL
// matters: a plain UNION would merge two card payments of 500 into one and show 500 instead of
// 1000. Grouping by id keeps two types of the same name apart. Refunds are not subtracted.
Result<std::vector<NonCash>> non_cash_takings(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.prepare(
      "SELECT t.name, SUM(x.amount) FROM (\n"
      " SELECT p.payment_type_id AS type_id, p.amount_paisa AS amount FROM invoices i\n"
      "  JOIN invoice_payments p ON p.invoice_id = i.id WHERE i.business_date = ?1 AND i.deleted_at IS NULL\n"
      " UNION ALL\n"
      " SELECT payment_type_id, amount_paisa FROM customer_payments\n"
      "  WHERE business_date = ?1 AND deleted_at IS NULL AND kind = 'receipt'\n"
      ") x JOIN payment_types t ON t.id = x.type_id WHERE t.is_cash = 0 GROUP BY t.id ORDER BY t.name, t.id"));
  st.bind(1, date);
  std::vector<NonCash> out;
  while (QX_TRY(st.step())) out.push_back(NonCash{QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1))});
  return out;
}

Result<std::vector<CashMove>> movements_of(Connection& conn, std::string_view date) {
  // The conditions in this statement repeat those of line_sql branch by branch. A filter changed
  // in one place must be changed in the other, or the listed movements no longer explain the sums.
  auto st = QX_TRY(conn.prepare(kMovementsSql));
  st.bind(1, date);
  std::vector<CashMove> out;
  // The rows arrive merged across the sources, since the final ORDER BY 1 sorts the whole union by
  // time. Columns are read by position, so each branch must keep the same six in the same order.
  while (QX_TRY(st.step())) {
    CashMove m;
    m.at = QX_TRY(st.text_at(0));
    m.kind = QX_TRY(st.text_at(1));
    m.reference = QX_TRY(st.text_at(2));
    m.party = QX_TRY(st.text_at(3));
    // Already signed by the statement: a receipt of 200 reads 200, a refund of 200 reads -200.
    m.amountPaisa = QX_TRY(st.int_at(4));
    // The tips_in branch selects NULL here, so those movements carry no user.
    m.userName = QX_TRY(st.opt_text_at(5));
    out.push_back(std::move(m));
  }
  return out;
}

// Lists the live hand-made entries, opening included, which movements_of leaves out. Amounts come
// as stored, without a sign, so the kind has to tell in from out. Order is by id.
Result<std::vector<CashEntry>> entries_of(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.prepare(
      "SELECT cb.id, cb.kind, cb.amount_paisa, cb.note, cb.created_at, u.name FROM cash_book cb\n"
      "LEFT JOIN users u ON u.id = cb.created_by WHERE cb.business_date = ?1 AND cb.voided_at IS NULL ORDER BY cb.id"));
  st.bind(1, date);
  std::vector<CashEntry> out;
  while (QX_TRY(st.step())) {
    CashEntry e;
    e.id = QX_TRY(st.int_at(0));
    e.kind = QX_TRY(st.text_at(1));
    e.amountPaisa = QX_TRY(st.int_at(2));
    e.note = QX_TRY(st.text_at(3));
    e.createdAt = QX_TRY(st.text_at(4));
    e.userName = QX_TRY(st.opt_text_at(5));
    out.push_back(std::move(e));
  }
  return out;
}

// There is at most one row per day, since write_close upserts on business_date. A reopened day is
// returned too, with its old figures, so the caller must look at the status before treating the
// day as closed. Empty means the day has never been closed.
Result<std::optional<CloseRow>> close_of(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.prepare(
      "SELECT d.status, d.expected_cash_paisa, d.counted_cash_paisa, d.difference_paisa, d.note, d.closed_at,\n"
      " u.name, d.reopened_at, d.reopen_reason, d.denominations_json FROM day_closes d\n"
      "LEFT JOIN users u ON u.id = d.closed_by WHERE d.business_date = ?1"));
  st.bind(1, date);
  if (!QX_TRY(st.step())) return std::optional<CloseRow>{};
  CloseRow r;
  r.close.status = QX_TRY(st.text_at(0));
  r.close.expectedPaisa = QX_TRY(st.int_at(1));
  r.close.countedPaisa = QX_TRY(st.int_at(2));
  r.close.differencePaisa = QX_TRY(st.int_at(3));
  r.close.note = QX_TRY(st.text_at(4));
  r.close.closedAt = QX_TRY(st.text_at(5));
  r.close.closedBy = QX_TRY(st.opt_text_at(6));
  r.close.reopenedAt = QX_TRY(st.opt_text_at(7));
  r.close.reopenReason = QX_TRY(st.opt_text_at(8));
  // Read leniently on purpose: the stored count is judged by its reader, and
  // an unreadable one shows as no count rather than failing the whole day.
  if (st.type(9) == SQLITE_TEXT) {
    // NULL or any other storage class has failed the type test by now and leaves
    // denominations_json at its default.
    if (auto text = st.lenient_text_at(9)) r.denominations_json = std::string(*text);
  }
  return std::optional<CloseRow>{std::move(r)};
}

// Lists both open and ended shifts of the day by start, with the id settling equal times. The user
// is joined strictly, but the user handed to is a LEFT JOIN, because an open shift, or one handed
// to nobody, would otherwise vanish from the list.
Result<std::vector<ShiftRow>> shifts_of(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.prepare(
      "SELECT s.id, s.user_id, u.name, s.started_at, s.ended_at, s.expected_cash_paisa, s.counted_cash_paisa,\n"
      " h.name, s.note FROM shifts s JOIN users u ON u.id = s.user_id LEFT JOIN users h ON h.id = s.handed_to_user_id\n"
      "WHERE s.business_date = ?1 ORDER BY s.started_at, s.id"));
  st.bind(1, date);
  std::vector<ShiftRow> out;
  while (QX_TRY(st.step())) {
    ShiftRow r;
    r.shift.id = QX_TRY(st.int_at(0));
    r.shift.userId = QX_TRY(st.int_at(1));
    r.shift.userName = QX_TRY(st.text_at(2));
    r.shift.startedAt = QX_TRY(st.text_at(3));
    r.shift.endedAt = QX_TRY(st.opt_text_at(4));
    // Kept beside the shift rather than in it. insert_shift does not write this column; end_shift
    // does.
    r.stored_expected = QX_TRY(st.opt_int_at(5));
    r.shift.countedPaisa = QX_TRY(st.opt_int_at(6));
    r.shift.handedTo = QX_TRY(st.opt_text_at(7));
    r.shift.note = QX_TRY(st.text_at(8));
    out.push_back(std::move(r));
  }
  return out;
}

// Must run before the new opening is inserted, or it would void that one as well. Without it
// entered_opening would add the old and the new: replacing 5000 by 6000 would read as two openings
// of 11000. Rows voided earlier keep their own stamp and reason, and a day without an opening is
// no error.
Status void_live_openings(Connection& conn, std::string_view date, std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "UPDATE cash_book SET voided_at = ?2, voided_by = ?3, void_reason = 'replaced'\n"
      "WHERE business_date = ?1 AND kind = 'opening' AND voided_at IS NULL",
      date, at, user_id);
}

// The amount is stored as given and the readers take its direction from the kind, so it must come
// in without a sign: a to_owner of 300 lists as -300, while -300 would list as money coming in. ?6
// fills both created_at and updated_at.
Status insert_entry(Connection& conn, std::string_view uuid, std::string_view date, std::string_view kind,
                    std::int64_t amount_paisa, std::string_view note, std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "INSERT INTO cash_book (uuid, business_date, kind, amount_paisa, note, created_at, updated_at, created_by)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7)",
      uuid, date, kind, amount_paisa, note, at, user_id);
}

// Empty both for an unknown id and for an entry already voided; the caller can't tell the two
// apart.
Result<std::optional<std::string>> live_entry_date(Connection& conn, std::int64_t id) {
  return conn.query_text("SELECT business_date FROM cash_book WHERE id = ?1 AND voided_at IS NULL", id);
}

// Matches on the id alone, so live_entry_date has to be asked first: voiding twice would overwrite
// the first time, user and reason. An id that matches no row still gives success.
Status void_entry(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                  std::string_view reason) {
  return conn.execute("UPDATE cash_book SET voided_at = ?2, voided_by = ?3, void_reason = ?4 WHERE id = ?1", id, at,
                      user_id, reason);
}

// Closes a day for the first time or again after a reopening, always in the same row. On conflict
// the row keeps its first uuid, and the reopened_at, reopened_by and reopen_reason columns are not
// touched, so a day closed again still shows that it was once reopened. The difference is stored
// as passed, not worked out here.
Status write_close(Connection& conn, const CloseWrite& w) {
  return conn.execute(
      "INSERT INTO day_closes (uuid, business_date, status, opening_cash_paisa, expected_cash_paisa,\n"
      " counted_cash_paisa, difference_paisa, denominations_json, summary_json, note, closed_at, closed_by)\n"
      "VALUES (?1, ?2, 'closed', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)\n"
      "ON CONFLICT (business_date) DO UPDATE SET status = 'closed',\n"
      " opening_cash_paisa = excluded.opening_cash_paisa, expected_cash_paisa = excluded.expected_cash_paisa,\n"
      " counted_cash_paisa = excluded.counted_cash_paisa, difference_paisa = excluded.difference_paisa,\n"
      " denominations_json = excluded.denominations_json, summary_json = excluded.summary_json,\n"
      " note = excluded.note, closed_at = excluded.closed_at, closed_by = excluded.closed_by",
      w.uuid, w.date, w.opening_paisa, w.expected_paisa, w.counted_paisa, w.difference_paisa, w.denominations_json,
      w.summary_json, w.note, w.at, w.user_id);
}

// Only the status and the reopening columns change; the counted cash and the closing stamp stay
// until write_close replaces them. From then on carried_opening skips this day. False means the
// day was never closed or is already reopened.
Result<bool> reopen(Connection& conn, std::string_view date, std::string_view at, std::int64_t user_id,
                    std::string_view reason) {
  QX_CHECK(conn.execute(
      "UPDATE day_closes SET status = 'reopened', reopened_at = ?2, reopened_by = ?3, reopen_reason = ?4\n"
      "WHERE business_date = ?1 AND status = 'closed'",
      date, at, user_id, reason));
  // SQLite reports the changes of the latest write on the connection, so no other statement may
  // come between.
  return conn.changes() > 0;
}

// Looks at all days and users, so a shift left open yesterday counts today as well.
Result<bool> any_open_shift(Connection& conn) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM shifts WHERE ended_at IS NULL)"));
  return v.value_or(0) != 0;
}

// A shift is open simply because ended_at is not set here. Nothing in this statement stops a
// second open shift, so any_open_shift has to be asked first.
Status insert_shift(Connection& conn, std::string_view uuid, std::string_view date, std::int64_t user_id,
                    std::string_view at) {
  return conn.execute("INSERT INTO shifts (uuid, business_date, user_id, started_at) VALUES (?1, ?2, ?3, ?4)", uuid,
                      date, user_id, at);
}

// With LIMIT 1 and no ORDER BY, the result is only well defined while at most one shift is open.
// The shift's own business_date comes along, as it may differ from the current day.
Result<std::optional<OpenShift>> open_shift(Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT id, user_id, business_date FROM shifts WHERE ended_at IS NULL LIMIT 1"));
  if (!QX_TRY(st.step())) return std::optional<OpenShift>{};
  return std::optional<OpenShift>{OpenShift{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2))}};
}

// Setting ended_at is what closes the shift. The expected cash is frozen as passed, so later
// changes to the day's entries don't alter this column.
Status end_shift(Connection& conn, std::int64_t id, std::string_view at, std::int64_t expected_paisa,
                 std::int64_t counted_paisa, std::optional<std::int64_t> handed_to, std::string_view note) {
  return conn.execute(
      "UPDATE shifts SET ended_at = ?2, expected_cash_paisa = ?3, counted_cash_paisa = ?4, handed_to_user_id = ?5,\n"
      " note = ?6 WHERE id = ?1",
      id, at, expected_paisa, counted_paisa, handed_to, note);
}

// False for an unknown user as well as for an inactive one.
Result<bool> active_user(Connection& conn, std::int64_t user_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM users WHERE id = ?1 AND is_active = 1)", user_id));
  return v.value_or(0) != 0;
}

}  // namespace qalix::db::cashbook
