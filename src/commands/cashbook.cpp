/*
 * Puts the access check and the cleaning of input in front of the cash book services, which apply
 * the rules of the book itself. A call reads the clock once and uses that instant throughout, so
 * the check, the business date and the stored times cannot disagree around midnight. Readers take
 * the database lock themselves and query through its connection. Writers hand a callback to
 * registry::in_write_tx and work on the connection it passes in, after the guards and any check of
 * a reason or note count have succeeded.
 */
#include "commands/cashbook.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/arith.h"
#include "core/validate.h"
#include "db/repo/settings.h"
#include "services/time.h"

namespace qalix::commands::cashbook {

// The requested date and the user's role go to resolve_cash_date together, so a date this role may
// not see ends the call before anything is built.
Result<CashDay> cash_day(AppState& state, std::optional<std::string> date) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const std::string day = QX_TRY(services::cashbook::resolve_cash_date(conn, user.role, date, now));
  // The shown day and today can differ when a date was asked for, so build_cash_day receives both,
  // read under the same hold of the lock.
  const std::string today = QX_TRY(services::time::business_date_text(conn, now));
  return services::cashbook::build_cash_day(conn, day, today, format_instant(now));
}

Result<CashDay> add_cash_entry(AppState& state, CashEntryInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CashDay> {
    return services::cashbook::add_cash_entry(conn, user, input, now);
  });
}

Result<CashDay> void_cash_entry(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_manager(state, now));
  // A reason that is refused ends the call here, before a write transaction is opened.
  const std::string clean = QX_TRY(require_reason(reason));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CashDay> {
    return services::cashbook::void_cash_entry(conn, user, id, clean, now);
  });
}

Result<CashDay> close_day(AppState& state, CloseDayInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  // Stays empty when the caller sent no count by denomination; the close then goes ahead without
  // one.
  std::optional<std::string> denominations_json;
  if (input.denominations.has_value()) {
    // Declared outside the block so that the text outlives the lock, which is released before the
    // count is checked and before in_write_tx starts.
    std::string offered;
    {
      auto db = state.db.lock();
      offered = QX_TRY(db::settings::read_setting_text(db.conn(), db::settings::TextSetting::cash_denominations_json));
    }
    denominations_json = QX_TRY(services::cashbook::check_denominations(offered, *input.denominations, input.countedPaisa));
  }
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CashDay> {
    return services::cashbook::close_day(conn, user, input, denominations_json, now);
  });
}

Result<CashDay> reopen_day(AppState& state, std::string business_date, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_admin(state, now));
  const std::string clean = QX_TRY(require_reason(reason));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CashDay> {
    return services::cashbook::reopen_day(conn, user, business_date, clean, now);
  });
}

Result<CashDay> start_shift(AppState& state) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  return registry::in_write_tx(state, now,
                               [&](db::Connection& conn) -> Result<CashDay> { return services::cashbook::start_shift(conn, user, now); });
}

// The guard admits any session; whether this user may end the open shift is settled in the
// service, which is why it receives the user.
Result<CashDay> end_shift(AppState& state, EndShiftInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<CashDay> {
    return services::cashbook::end_shift(conn, user, input, now);
  });
}

// Both ids have the same type, so the compiler does not catch a swap: the invoice comes first,
// then the staff member.
Result<std::vector<TipRow>> add_tip(AppState& state, Counted<counts::Id> invoice_id, Counted<counts::Id> staff_id,
                                    Amount<"errors.paymentAmount"> amount_paisa) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_session(state, now));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<TipRow>> {
    return services::cashbook::add_tip(conn, user, invoice_id, staff_id, amount_paisa, now);
  });
}

Result<std::vector<TipRow>> list_tips(AppState& state, std::optional<Counted<counts::Id>> invoice_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // The last argument asks for unpaid tips only. Invoice 12 gives (12, false), so its paid tips
  // are listed too; no invoice gives (none, true).
  return db::cashbook::load_tip_rows(db.conn(), invoice_id, !invoice_id.has_value());
}

Result<std::vector<TipRow>> pay_tips(AppState& state, Counted<counts::Id> staff_id) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_manager(state, now));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<TipRow>> {
    return services::cashbook::pay_tips(conn, user, staff_id, now);
  });
}

}  // namespace qalix::commands::cashbook
