/*
 * Puts a permission check and a single clock reading in front of the customer account services.
 * Each command first passes a guard: a session for receipts and lists, a manager check for
 * paybacks and corrections. The writing commands then run their service inside a write
 * transaction, so the booking rules live there and not here. The reading commands take the
 * database lock after the guard and hold it until the service has answered.
 */
#include "commands/accounts.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/dates.h"
#include "core/validate.h"
#include "db/repo/customer_payments.h"

namespace qalix::commands::accounts {

namespace {

// The longest span a recovery list covers, in days.
constexpr std::int64_t kMaxRangeDays = 3660;

}  // namespace

Result<PaymentReceipt> receive_payment(AppState& state, PaymentInput input) {
  // One clock reading serves the guard, the transaction and the stored stamp, so a call that runs
  // across midnight cannot be checked on one day and stamped on the next.
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<PaymentReceipt> {
    return services::accounts::receive_payment(conn, user, input, now, at);
  });
}

Result<PaymentReceipt> refund_advance(AppState& state, PaymentInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_manager(state, now));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<PaymentReceipt> {
    return services::accounts::refund_advance(conn, user, input, now, at);
  });
}

Result<CustomerAccount> adjust_balance(AppState& state, AdjustBalanceInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_manager(state, now));
  // The reason is checked before the transaction opens, so a refused one returns without starting
  // a write. The service gets the checked text as `why`, beside the input.
  const std::string why = QX_TRY(require_reason(input.reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerAccount> {
    return services::accounts::adjust_balance(conn, user, input, why, now, at);
  });
}

Result<CustomerAccount> add_opening_balance(AppState& state, OpeningInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_manager(state, now));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerAccount> {
    return services::accounts::add_opening_balance(conn, user, input, now, at);
  });
}

Result<CustomerAccount> delete_account_entry(AppState& state, std::string kind, Counted<counts::Id> id,
                                             std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_manager(state, now));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CustomerAccount> {
    return services::accounts::delete_account_entry(conn, user, kind, id, why, now, at);
  });
}

Result<CustomerAccount> customer_account(AppState& state, Counted<counts::Id> customer_id) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  // The guard has already returned by now, so a caller without a session never waits for the
  // database. The lock lives to the end of the function, which keeps the whole statement under one
  // hold.
  auto db = state.db.lock();
  return services::accounts::build_customer_account(db.conn(), now, customer_id);
}

Result<PaymentReceipt> payment_receipt(AppState& state, Counted<counts::Id> id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return services::accounts::load_payment_receipt(db.conn(), id);
}

Result<Receivables> receivables(AppState& state) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  return services::accounts::receivables(db.conn(), now);
}

Result<std::vector<RecoveryRow>> recovery(AppState& state, std::string date_from, std::string date_to) {
  QX_CHECK(require_session(state, state.now()));
  const auto from = dates::parse_date(date_from);
  if (!from) return AppError::validation("errors.dateFormat");
  const auto to = dates::parse_date(date_to);
  if (!to) return AppError::validation("errors.dateFormat");
  // Counts calendar days between the two dates: the same day twice gives 0 and passes, 2024-02-28
  // to 2024-03-01 gives 2, and a reversed pair goes negative and is refused. A difference of
  // exactly 3660 is still accepted.
  const auto span = (date::sys_days{*to} - date::sys_days{*from}).count();
  if (span < 0 || span > kMaxRangeDays) return AppError::validation("errors.dateRange");
  auto db = state.db.lock();
  // The query gets the parsed dates written out again, not the caller's own text.
  return db::customer_payments::load_recovery(db.conn(), dates::format_date(*from), dates::format_date(*to));
}

Result<std::vector<PromiseRow>> promises(AppState& state, Counted<counts::Days> days) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  return services::accounts::promises(db.conn(), now, days);
}

}  // namespace qalix::commands::accounts
