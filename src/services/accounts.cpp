/*
 * Builds customer accounts, receipts, ageing and the list of receivables from ledger entries, and
 * records receipts, refunds of an advance, opening balances, adjustments and deletions. Amounts
 * above 0 on a statement are debts and those below 0 credits; a balance below 0 is an advance. The
 * writes share one order: check the customer or entry and the input, store the change, refresh the
 * balance, append the audit entry, then read the result back. No transaction is opened here, so
 * the caller's must undo the stored row when a later step fails.
 */
#include "services/accounts.h"

#include <algorithm>

#include "core/arith.h"
#include "core/text.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/lookups.h"
#include "services/audit.h"
#include "services/customer_balance.h"
#include "services/guards.h"
#include "services/time.h"

namespace qalix::services::accounts {

using audit::AuditEntry;

namespace {

// Inside a write, a balance sum out of range means the new entry carried the
// account out of it: the write refuses it as an amount it cannot take.
AppError refuse_overflow(AppError e) {
  if (db::ledger::is_out_of_range(e)) return AppError::validation("errors.paymentAmount");
  return e;
}

// The new entry's customer refreshed; an overflow refuses the write.
Result<std::int64_t> refresh_balance(db::Connection& conn, std::int64_t customer_id, std::string_view at) {
  auto balance = customer_balance::refresh_customer_balance(conn, customer_id, at);
  if (!balance) return refuse_overflow(std::move(balance).error());
  return *balance;
}

// The account after a write, read inside its transaction.
Result<CustomerAccount> account_after_write(db::Connection& conn, TimePoint now, std::int64_t customer_id) {
  auto account = build_customer_account(conn, now, customer_id);
  if (!account) return refuse_overflow(std::move(account).error());
  return account;
}

// The writes that add an entry call this first, before anything is stored. delete_account_entry
// does not, so its deletions do not depend on this check.
Result<db::customer_payments::Contact> require_live_customer(db::Connection& conn, std::int64_t customer_id) {
  auto c = QX_TRY(db::customer_payments::find_live_customer(conn, customer_id));
  if (!c) return AppError::validation("errors.customerGone");
  return std::move(*c);
}

// The payment type of a receipt or refund: the one named, else cash; either
// must be active and not store credit.
Result<std::int64_t> resolve_payment_type(db::Connection& conn, std::optional<std::int64_t> payment_type_id) {
  const std::int64_t id = payment_type_id ? *payment_type_id : QX_TRY(db::lookups::get_cash_payment_type_id(conn));
  if (!QX_TRY(db::customer_payments::payment_type_allowed(conn, id))) return AppError::validation("errors.paymentType");
  return id;
}

// Callers fill this by position, so the order of the fields matters. The views borrow the caller's
// text, which must stay alive until insert_customer_payment returns.
struct NewPayment {
  std::int64_t customer_id = 0;
  std::string_view kind;
  std::int64_t amount_paisa = 0;
  // Empty for an adjustment, which moves no money and so has no means of payment.
  std::optional<std::int64_t> payment_type_id;
  std::string_view reference;
  std::string_view note;
  std::string_view business_date;
};

// One customer_payments row: the reference (60) and note (200) trimmed and
// limited. Neither the amount nor the balance is its concern.
Result<std::int64_t> insert_customer_payment(db::Connection& conn, const NewPayment& p, std::string_view at,
                                             std::int64_t user_id) {
  const std::string reference = QX_TRY(limit_text(p.reference, 60));
  const std::string note = QX_TRY(limit_text(p.note, 200));
  const std::string uuid = new_ulid();
  return db::customer_payments::insert_payment(
      conn, db::customer_payments::PaymentInsert{uuid, p.customer_id, p.kind, p.amount_paisa, p.payment_type_id,
                                                 reference, note, p.business_date, at, user_id});
}

// The receipt of row `id`, its balance the one given (inside the write that
// just refreshed it) or computed now.
Result<PaymentReceipt> receipt_of(db::Connection& conn, std::int64_t id, std::optional<std::int64_t> balance) {
  auto stored = QX_TRY(db::customer_payments::load_receipt(conn, id));
  if (!stored) return AppError(ErrorKind::NotFound);
  // A receipt loaded again later shows the balance as it stands then, not the one right after the
  // payment.
  stored->receipt.balanceAfterPaisa =
      balance ? *balance : QX_TRY(db::ledger::compute_customer_balance(conn, stored->customer_id));
  return std::move(stored->receipt);
}

// `overflow` is only ever set here, never cleared, so one flag can gather many additions and be
// tested once at the end. After an overflow the sums are wrapped values and must not be used.
std::array<std::int64_t, 4> add_buckets(const std::array<std::int64_t, 4>& a, const std::array<std::int64_t, 4>& b,
                                        bool& overflow) {
  std::array<std::int64_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) overflow |= __builtin_add_overflow(a[i], b[i], &out[i]);
  return out;
}

}  // namespace

// Pools the credits and lets them pay off the debts in the order of the statement; what is left of
// each debt goes into a bucket by its age. With entries 1000, 500 and -1200, the first debt takes
// 1000 and the second 200, so 300 remains at the second one's age. Credits beyond the debts leave
// all buckets at 0.
std::array<std::int64_t, 4> compute_ageing(std::span<const StatementEntry> statement, date::year_month_day today) {
  // 128 bits: a sum of 64-bit amounts cannot leave that range.
  __int128 credits = 0;
  // Summed before the debts are walked, so a credit covers a debt wherever the two stand on the
  // statement.
  for (const auto& e : statement)
    if (e.amountPaisa < 0) credits -= e.amountPaisa;
  std::array<__int128, 4> buckets{};
  const date::sys_days day_of_today{today};
  for (const auto& e : statement) {
    if (e.amountPaisa <= 0) continue;
    const __int128 applied = std::min<__int128>(e.amountPaisa, credits);
    credits -= applied;
    const __int128 rest = e.amountPaisa - applied;
    if (rest <= 0) continue;
    // Stays 0 when the date cannot be parsed, so the amount still counts, as if it were recent.
    std::size_t bucket = 0;
    if (const auto d = dates::parse_date(e.date)) {
      const auto age = (day_of_today - date::sys_days{*d}).count();
      // Days 0 to 30, 31 to 60, 61 to 90, and 91 or more. A date after today gives a negative age
      // and falls into the first bucket.
      bucket = age < 31 ? 0 : age < 61 ? 1 : age < 91 ? 2 : 3;
    }
    buckets[bucket] += rest;
  }
  // The buckets add up to the statement's sum when it is above 0, which the
  // ledger keeps in the 64-bit range; each bucket is at most that.
  return {static_cast<std::int64_t>(buckets[0]), static_cast<std::int64_t>(buckets[1]),
          static_cast<std::int64_t>(buckets[2]), static_cast<std::int64_t>(buckets[3])};
}

Result<CustomerAccount> build_customer_account(db::Connection& conn, TimePoint now, std::int64_t customer_id) {
  auto contact = QX_TRY(db::customer_payments::find_customer(conn, customer_id));
  if (!contact) return AppError(ErrorKind::NotFound);
  CustomerAccount a;
  a.customerId = customer_id;
  a.name = std::move(contact->name);
  a.phone = std::move(contact->phone);
  a.creditLimitPaisa = contact->credit_limit_paisa;
  a.entries = QX_TRY(db::ledger::load_customer_ledger(conn, customer_id));
  const auto today = QX_TRY(time::compute_business_date(conn, now));
  // Keep this before compute_ageing: a sum out of range returns here as an error, and the
  // narrowing to 64 bits at the end of that function relies on the sum being in range.
  a.balancePaisa = QX_TRY(db::ledger::compute_customer_balance(conn, customer_id));
  a.ageing = compute_ageing(a.entries, today);
  return a;
}

Result<PaymentReceipt> load_payment_receipt(db::Connection& conn, std::int64_t id) {
  return receipt_of(conn, id, std::nullopt);
}

// There is no upper limit against the debt: a customer may pay more than is owed, and the rest
// stands as an advance that refund_advance can pay out.
Result<PaymentReceipt> receive_payment(db::Connection& conn, const UserPublic& user, const PaymentInput& input,
                                       TimePoint now, std::string_view at) {
  QX_CHECK(require_live_customer(conn, input.customerId));
  if (input.amountPaisa <= 0) return AppError::validation("errors.paymentAmount");
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  // The row is dated with today's business date, so it is refused once that day is closed.
  QX_CHECK(guards::require_open_day(conn, today));
  const std::int64_t type = QX_TRY(resolve_payment_type(conn, input.paymentTypeId));
  // Receipts and refunds are both stored with an amount above 0; the kind, not the sign, tells
  // them apart.
  const std::int64_t id = QX_TRY(insert_customer_payment(
      conn, {input.customerId, "receipt", input.amountPaisa, type, input.reference, input.note, today}, at, user.id));
  // Must follow the insert so that the sum includes the new row. The result goes into both the
  // audit entry and the receipt, so the two agree.
  const std::int64_t balance = QX_TRY(refresh_balance(conn, input.customerId, at));
  wire::json after = {{"amountPaisa", input.amountPaisa}, {"balancePaisa", balance}, {"paymentId", id}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"receive", "customer", input.customerId, std::nullopt, after, std::nullopt}));
  return receipt_of(conn, id, balance);
}

Result<PaymentReceipt> refund_advance(db::Connection& conn, const UserPublic& user, const PaymentInput& input,
                                      TimePoint now, std::string_view at) {
  QX_CHECK(require_live_customer(conn, input.customerId));
  // The advance as the entries tell it now, inside this transaction: two
  // refunds cannot both spend it.
  const std::int64_t balance = QX_TRY(db::ledger::compute_customer_balance(conn, input.customerId));
  // In 128 bits, because negating the lowest 64-bit value does not fit in 64. A balance of -5000
  // gives an advance of 5000: a refund of 5000 passes and 5001 is refused. At a balance of 0 or
  // more the advance is 0, so no amount passes.
  const __int128 advance = balance < 0 ? -static_cast<__int128>(balance) : 0;
  if (input.amountPaisa <= 0 || input.amountPaisa > advance) return AppError::validation("errors.refundAdvance");
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  QX_CHECK(guards::require_open_day(conn, today));
  const std::int64_t type = QX_TRY(resolve_payment_type(conn, input.paymentTypeId));
  const std::int64_t id = QX_TRY(insert_customer_payment(
      conn, {input.customerId, "refund", input.amountPaisa, type, input.reference, input.note, today}, at, user.id));
  const std::int64_t after_balance = QX_TRY(refresh_balance(conn, input.customerId, at));
  wire::json after = {{"amountPaisa", input.amountPaisa}, {"paymentId", id}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"refund_advance", "customer", input.customerId, std::nullopt, after, std::nullopt}));
  return receipt_of(conn, id, after_balance);
}

// The amount may have either sign, and only 0 is refused. No open day is asked for, since an
// opening may stand on a closed day.
Result<CustomerAccount> add_opening_balance(db::Connection& conn, const UserPublic& user, const OpeningInput& input,
                                            TimePoint now, std::string_view at) {
  QX_CHECK(require_live_customer(conn, input.customerId));
  const auto as_of = time::parse_date(text::trim(input.asOfDate));
  if (!as_of) return AppError::validation("errors.dateFormat");
  if (input.amountPaisa == 0) return AppError::validation("errors.openingBalance");
  const auto today = QX_TRY(time::compute_business_date(conn, now));
  // Today itself is allowed; only a later date is refused.
  if (*as_of > today) return AppError::validation("errors.openingBalance");
  // Written again from the parsed date, so the stored text and the audit entry share one form,
  // whatever spaces the input had around it.
  const std::string as_of_text = time::format_date(*as_of);
  const std::string note = QX_TRY(limit_text(input.note, 200));
  const std::string uuid = new_ulid();
  const std::int64_t id = QX_TRY(db::customer_payments::insert_opening(
      conn, db::customer_payments::OpeningInsert{uuid, input.customerId, input.amountPaisa, as_of_text, note, at,
                                                 user.id}));
  // The balance itself is not needed here, as the account returned below computes it again. The
  // call still has to succeed: a sum out of range refuses the opening.
  QX_CHECK(refresh_balance(conn, input.customerId, at));
  wire::json after = {{"amountPaisa", input.amountPaisa}, {"asOf", as_of_text}, {"openingId", id}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"opening_balance", "customer", input.customerId, std::nullopt, after, std::nullopt}));
  return account_after_write(conn, now, input.customerId);
}

// The amount is the change to apply and not the balance to reach. `reason` is stored as the row's
// note, trimmed and limited like other notes, while the audit entry receives it as it came.
Result<CustomerAccount> adjust_balance(db::Connection& conn, const UserPublic& user, const AdjustBalanceInput& input,
                                       std::string_view reason, TimePoint now, std::string_view at) {
  QX_CHECK(require_live_customer(conn, input.customerId));
  if (input.amountPaisa == 0) return AppError::validation("errors.paymentAmount");
  // Closed days are no bar: an adjustment moves no money.
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  // Must be read before the insert, because the audit entry records the balance on both sides of
  // the change.
  const std::int64_t before = QX_TRY(db::ledger::compute_customer_balance(conn, input.customerId));
  QX_CHECK(insert_customer_payment(conn, {input.customerId, "adjustment", input.amountPaisa, std::nullopt, "", reason,
                                          today},
                                   at, user.id));
  const std::int64_t balance = QX_TRY(refresh_balance(conn, input.customerId, at));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"adjust_balance", "customer", input.customerId, wire::json{{"balancePaisa", before}},
                 wire::json{{"balancePaisa", balance}}, std::string(reason)}));
  return account_after_write(conn, now, input.customerId);
}

namespace {

// The live entry of `kind` a deletion takes back, with why it cannot: money
// collected with a bill goes only with its bill, and a payment of a closed
// day stays; openings may stand on closed days and may be taken back there.
// NotFound for any other kind, a row of another kind, or none live.
struct EntryToDelete {
  std::int64_t customer_id = 0;
  bool opening = false;
  guards::Refusal refusal;
};

Result<EntryToDelete> entry_to_delete(db::Connection& conn, std::string_view kind, std::int64_t id) {
  if (kind == "opening") {
    // Yields the customer the opening belongs to, or nothing when no live opening has this id.
    const auto owner = QX_TRY(db::customer_payments::find_live_opening(conn, id));
    if (!owner) return AppError(ErrorKind::NotFound);
    // The empty refusal means that nothing stands in the way of the deletion.
    return EntryToDelete{*owner, true, {}};
  }
  if (kind == "receipt" || kind == "refund" || kind == "adjustment") {
    // The kind must be the stored row's: an id of the statement's other
    // kinds (an invoice, a return) never names a payment by accident.
    const auto payment = QX_TRY(db::customer_payments::find_live_payment(conn, id));
    if (!payment || payment->kind != kind) return AppError(ErrorKind::NotFound);
    // Tested before the day, so a payment that belongs to a bill gets this reason even when its
    // day is closed too.
    if (payment->invoice_id) return EntryToDelete{payment->customer_id, false, "errors.paymentWithInvoice"};
    // The guard's error becomes a value here, so that the caller can either report it or act on
    // it. The day tested is the one the payment was booked on, not today, and the test covers
    // adjustments as well.
    return EntryToDelete{payment->customer_id, false,
                         QX_TRY(guards::refusal_of(guards::require_open_day(conn, payment->business_date)))};
  }
  return AppError(ErrorKind::NotFound);
}

}  // namespace

// Answers whether an entry could be deleted without changing anything. It shares entry_to_delete
// with delete_account_entry, so both follow one rule; the deletion evaluates it again, because a
// day may have been closed in between.
Result<guards::Refusal> account_entry_deletion_refusal(db::Connection& conn, std::string_view kind, std::int64_t id) {
  return QX_TRY(entry_to_delete(conn, kind, id)).refusal;
}

Result<CustomerAccount> delete_account_entry(db::Connection& conn, const UserPublic& user, std::string_view kind,
                                             std::int64_t id, std::string_view reason, TimePoint now,
                                             std::string_view at) {
  // Loaded before the entry is marked: the lookup finds live entries only, and the customer id is
  // still needed for the refresh, the audit entry and the account returned.
  const EntryToDelete entry = QX_TRY(entry_to_delete(conn, kind, id));
  QX_CHECK(guards::refuse(entry.refusal));
  // Openings and payments are looked up and marked through separate functions, so the same id can
  // name one of each; the flag set by entry_to_delete picks the right one.
  if (entry.opening) {
    QX_CHECK(db::customer_payments::mark_opening_deleted(conn, id, at, user.id, reason));
  } else {
    QX_CHECK(db::customer_payments::mark_payment_deleted(conn, id, at, user.id, reason));
  }
  // Must come after the marking, so that the new balance leaves the entry out.
  QX_CHECK(refresh_balance(conn, entry.customer_id, at));
  wire::json before = {{"id", id}, {"kind", std::string(kind)}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"delete_entry", "customer", entry.customer_id, before, std::nullopt, std::string(reason)}));
  return account_after_write(conn, now, entry.customer_id);
}

Result<Receivables> receivables(db::Connection& conn, TimePoint now) {
  const auto today = QX_TRY(time::compute_business_date(conn, now));
  Receivables out;
  out.asOf = time::format_date(today);
  out.rows = QX_TRY(db::customer_payments::load_receivable_rows(conn));
  bool overflow = false;
  for (auto& row : out.rows) {
    // The ledger is loaded once for each customer listed, so the work grows with the number of
    // rows and the length of their statements.
    const auto statement = QX_TRY(db::ledger::load_customer_ledger(conn, row.customerId));
    row.ageing = compute_ageing(statement, today);
    out.ageingTotal = add_buckets(out.ageingTotal, row.ageing, overflow);
    // The total adds up the balances that came with the rows, while the ageing is worked out from
    // the statements.
    overflow |= __builtin_add_overflow(out.totalPaisa, row.balancePaisa, &out.totalPaisa);
  }
  // An internal error and not a validation one as in refuse_overflow: no single input caused it,
  // and wrapped totals must not be shown.
  if (overflow) return AppError::internal("receivables total out of range");
  return out;
}

Result<std::vector<PromiseRow>> promises(db::Connection& conn, TimePoint now, std::int64_t days) {
  const auto today = QX_TRY(time::compute_business_date(conn, now));
  // Out-of-range requests are pulled in and not refused: -5 becomes 0, which makes today the
  // limit, and 1000 becomes 365.
  const std::int64_t ahead = std::clamp<std::int64_t>(days, 0, 365);
  const std::string today_text = time::format_date(today);
  // Adding on the day count carries over month ends and leap days: two days after 2024-02-28 is
  // 2024-03-01.
  const std::string limit = time::format_date(date::year_month_day{date::sys_days{today} + date::days{ahead}});
  auto rows = QX_TRY(db::customer_payments::load_promises(conn, limit));
  // Compares text, which follows the calendar only while both dates are written year first at a
  // fixed width. A promise for today is not overdue yet.
  for (auto& r : rows) r.overdue = r.promissoryDate < today_text;
  return rows;
}

}  // namespace qalix::services::accounts
