/*
 * Keeps loyalty points as signed postings in loyalty_transactions and reads them back as balances,
 * history and per-invoice figures. A posting goes in through post_loyalty_transaction, which then
 * copies the account's sum from loyalty_balances into points_balance; the balance reads use
 * loyalty_balances and not that copy. Undoing an invoice takes several calls in order:
 * accounts_posted_by_invoice, then delete_invoice_postings, then refresh_loyalty_balance for each
 * account found. Coupon redemptions are kept apart from the points and are marked reversed instead
 * of being deleted.
 */
#include "db/repo/loyalty.h"

#include "core/ulid.h"

namespace qalix::db::loyalty {

// The sum over no rows would be NULL, so COALESCE gives 0 for a customer without an account or
// without postings.
Result<std::int64_t> get_loyalty_balance(Connection& conn, std::int64_t customer_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(b.points), 0) FROM loyalty_balances b JOIN loyalty_accounts a ON a.id = b.account_id "
      "WHERE a.customer_id = ?1",
      customer_id));
  return v.value_or(0);
}

// Subtracting the bill's own net postings gives the balance as if the bill had not been made. With
// a balance of 120 and a bill that redeemed 50 and earned 10, its own sum is -40, so 120 - (-40) =
// 160 points are available.
Result<std::int64_t> get_available_loyalty_points(Connection& conn, std::int64_t customer_id,
                                                  std::optional<std::int64_t> editing_invoice_id) {
  auto balance = QX_TRY(get_loyalty_balance(conn, customer_id));
  if (!editing_invoice_id) return balance;
  auto own = QX_TRY(conn.query_int("SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE invoice_id = ?1",
                                   *editing_invoice_id));
  return balance - own.value_or(0);
}

// With 5 live uses, one of them on the bill being edited, the answer is 4. Without an edited
// invoice ?2 is NULL, which equals no invoice_id, so nothing is subtracted.
Result<std::int64_t> count_coupon_redemptions(Connection& conn, std::int64_t coupon_id,
                                              std::optional<std::int64_t> editing_invoice_id,
                                              std::optional<std::int64_t> customer_id) {
  // The kept counts of live uses (coupon_uses, and coupon_customer_uses for
  // one customer's) less those of the bill being edited, found by its
  // invoice: every use names a bill, so none is left out twice.
  auto v = customer_id
               ? QX_TRY(conn.query_int("SELECT COALESCE((SELECT live FROM coupon_customer_uses WHERE coupon_id = ?1 "
                                       "AND customer_id = ?3), 0) - (SELECT COUNT(*) FROM coupon_redemptions WHERE "
                                       "invoice_id = ?2 AND coupon_id = ?1 AND customer_id = ?3 AND reversed_at IS "
                                       "NULL)",
                                       coupon_id, editing_invoice_id, *customer_id))
               : QX_TRY(conn.query_int("SELECT COALESCE((SELECT live FROM coupon_uses WHERE coupon_id = ?1), 0) - "
                                       "(SELECT COUNT(*) FROM coupon_redemptions WHERE invoice_id = ?2 AND coupon_id = "
                                       "?1 AND reversed_at IS NULL)",
                                       coupon_id, editing_invoice_id));
  return v.value_or(0);
}

// Safe to repeat: an existing account is returned untouched, and `at` is used only for a new one.
// The lookup and the insert are two statements, so the caller's lock is what keeps another writer
// from adding the account in between.
Result<std::int64_t> ensure_loyalty_account(Connection& conn, std::int64_t customer_id, std::string_view at) {
  auto found = QX_TRY(conn.query_int("SELECT id FROM loyalty_accounts WHERE customer_id = ?1", customer_id));
  if (found) return *found;
  QX_CHECK(conn.execute(
      "INSERT INTO loyalty_accounts (uuid, customer_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)", new_ulid(),
      customer_id, at));
  return conn.last_insert_rowid();
}

Status post_loyalty_transaction(Connection& conn, std::int64_t account_id, std::optional<std::int64_t> invoice_id,
                                std::string_view kind, std::int64_t points, std::int64_t value_paisa,
                                const std::optional<std::string>& expires_on, std::string_view note,
                                std::string_view at, std::optional<std::int64_t> user_id) {
  // Returns before the refresh as well, so the account's updated_at stays as it was.
  if (points == 0) return {};
  QX_CHECK(conn.execute(
      "INSERT INTO loyalty_transactions (account_id, invoice_id, kind, points, value_paisa, expires_on, note, at, "
      "user_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      account_id, invoice_id, kind, points, value_paisa, expires_on, note, at, user_id));
  // The refresh has to follow the insert, or the copied balance would lack this posting. If it
  // fails, the posting is already written and the caller's transaction has to be rolled back.
  return refresh_loyalty_balance(conn, account_id, at);
}

// Copies the account's sum from loyalty_balances, with 0 when there is no row for the account, as
// can happen once its last posting is gone. Needed after any change to postings that bypasses
// post_loyalty_transaction.
Status refresh_loyalty_balance(Connection& conn, std::int64_t account_id, std::string_view at) {
  return conn.execute(
      "UPDATE loyalty_accounts SET points_balance = COALESCE((SELECT points FROM loyalty_balances "
      "WHERE account_id = ?1), 0), updated_at = ?2 WHERE id = ?1",
      account_id, at);
}

// Ordering by account first keeps each account's postings together, so a replay can finish one
// account before the next begins. The id settles the order of postings made at the same time.
Result<std::vector<LedgerPosting>> read_loyalty_ledger(Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT account_id, invoice_id, kind, points, expires_on FROM loyalty_transactions ORDER BY account_id, at, id"));
  std::vector<LedgerPosting> out;
  while (QX_TRY(st.step())) {
    out.push_back(LedgerPosting{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1)), QX_TRY(st.text_at(2)),
                                QX_TRY(st.int_at(3)), QX_TRY(st.opt_text_at(4))});
  }
  return out;
}

Result<std::string> read_loyalty_card(Connection& conn, std::int64_t customer_id) {
  auto card = QX_TRY(conn.query_text("SELECT card_no FROM loyalty_accounts WHERE customer_id = ?1", customer_id));
  return card.value_or("");
}

Result<std::vector<LoyaltyEntry>> read_loyalty_history(Connection& conn, std::int64_t customer_id,
                                                       std::int64_t limit) {
  // The LEFT JOIN keeps postings that belong to no invoice; their invoice number stays empty.
  auto st = QX_TRY(conn.prepare(
      "SELECT t.at, t.kind, t.points, i.invoice_no, t.expires_on, t.note FROM loyalty_transactions t "
      "JOIN loyalty_accounts a ON a.id = t.account_id LEFT JOIN invoices i ON i.id = t.invoice_id "
      "WHERE a.customer_id = ?1 ORDER BY t.at DESC, t.id DESC LIMIT ?2"));
  st.bind_all(customer_id, limit);
  std::vector<LoyaltyEntry> out;
  while (QX_TRY(st.step())) {
    out.push_back(LoyaltyEntry{QX_TRY(st.text_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.int_at(2)),
                               QX_TRY(st.opt_text_at(3)), QX_TRY(st.opt_text_at(4)), QX_TRY(st.text_at(5))});
  }
  return out;
}

// The customer's own account is left out, so saving an unchanged card number again is not a clash.
// An empty number is never taken, however many customers have no card.
Result<bool> is_loyalty_card_taken(Connection& conn, std::string_view card_no, std::int64_t customer_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM loyalty_accounts WHERE card_no = ?1 AND customer_id <> ?2 AND ?1 <> '')", card_no,
      customer_id));
  return v.value_or(0) != 0;
}

// NULL marks an account without a card, and read_loyalty_card turns it back into the empty text.
Status set_loyalty_card_no(Connection& conn, std::int64_t account_id, std::string_view card_no, std::string_view at) {
  return conn.execute("UPDATE loyalty_accounts SET card_no = NULLIF(?2, ''), updated_at = ?3 WHERE id = ?1",
                      account_id, card_no, at);
}

// The filter on reversed_at keeps the time of the first reversal when this runs again. The rows
// stay, but the live counts in count_coupon_redemptions no longer include them.
Status reverse_coupon_redemptions(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute("UPDATE coupon_redemptions SET reversed_at = ?2 WHERE invoice_id = ?1 AND reversed_at IS NULL",
                      invoice_id, at);
}

// Only 'earn' postings count: an invoice with +30 earned and -20 redeemed gives 30. GROUP BY is
// what makes an invoice without postings return no row; a bare SUM would still return one. An
// invoice that only redeemed points gives its account with 0 earned.
Result<std::optional<InvoiceEarning>> points_earned_on_invoice(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT account_id, COALESCE(SUM(CASE WHEN kind = 'earn' THEN points ELSE 0 END), 0) FROM loyalty_transactions "
      "WHERE invoice_id = ?1 GROUP BY account_id"));
  st.bind(1, invoice_id);
  if (!QX_TRY(st.step())) return std::optional<InvoiceEarning>{};
  return std::optional<InvoiceEarning>{InvoiceEarning{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))}};
}

// Only negative 'reverse' postings count, and the sign is flipped: -10 and -5 give 15, while a +20
// that hands points back is ignored.
Result<std::int64_t> points_taken_back_on_invoice(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(-SUM(points), 0) FROM loyalty_transactions WHERE invoice_id = ?1 AND kind = 'reverse' "
      "AND points < 0",
      invoice_id));
  return v.value_or(0);
}

// Call this before delete_invoice_postings, since afterwards nothing links the invoice to the
// accounts whose balances need refreshing.
Result<std::vector<std::int64_t>> accounts_posted_by_invoice(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare("SELECT DISTINCT account_id FROM loyalty_transactions WHERE invoice_id = ?1"));
  st.bind(1, invoice_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// Leaves points_balance still counting the deleted postings until refresh_loyalty_balance runs for
// each affected account.
Status delete_invoice_postings(Connection& conn, std::int64_t invoice_id) {
  return conn.execute("DELETE FROM loyalty_transactions WHERE invoice_id = ?1", invoice_id);
}

}  // namespace qalix::db::loyalty
