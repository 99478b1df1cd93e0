/*
 * Handles the categories and entries of the money books, told apart by MoneyKind. Each command
 * checks a permission flag before its own database work, and a typed name or a needed reason is
 * checked before the transaction opens. Saving and deleting run inside in_write_tx, reading under
 * the database lock. Asking for the expense list can also write, because the recurring copies that
 * are due are made first.
 */
#include "commands/expenses.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/session.h"
#include "core/validate.h"
#include "services/time.h"

namespace qalix::commands::expenses {

namespace {

constexpr const char* kTarget = "zuq_lib::commands::expenses";

// The recurring copies due up to today, before an expense list is read. Best
// effort: a failure leaves the copies for the next run and the list is still
// served.
void generate_before_read(AppState& state, TimePoint now) {
  const std::string at = format_instant(now);
  registry::best_effort_write(state, now, kTarget, "recurring expenses not brought up to date",
                              [&](db::Connection& conn) -> Status {
                                // The business date decides which copies are due, while `at`
                                // carries the instant of the run.
                                const auto today = QX_TRY(services::time::compute_business_date(conn, now));
                                (void)QX_TRY(services::expenses::generate_recurring_expenses(conn, today, at));
                                return {};
                              });
}

}  // namespace

Result<std::vector<MoneyCategory>> money_categories(AppState& state, MoneyKind kind) {
  QX_CHECK(require_permission(state, state.now(), perm::can_see_expenses));
  auto db = state.db.lock();
  return db::expenses::load_money_categories(db.conn(), kind);
}

Result<std::vector<MoneyCategory>> save_money_category(AppState& state, std::optional<Counted<counts::Id>> id,
                                                       MoneyKind kind, std::string name, bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_see_expenses));
  const std::string clean = QX_TRY(require_text(name, 60, "errors.nameRequired"));
  const std::string at = format_instant(now);
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<MoneyCategory>> {
    return services::expenses::save_money_category(conn, user, id, kind, clean, is_active, at);
  });
}

Result<MoneyPage> list_money(AppState& state, MoneyKind kind, MoneyFilter filter) {
  const TimePoint now = state.now();
  QX_CHECK(require_permission(state, now, perm::can_see_expenses));
  // Only the expense book has recurring copies to make. The call comes before the lock and reports
  // nothing back, so the page is read from whatever copies exist by then.
  if (kind == MoneyKind::expense) generate_before_read(state, now);
  auto db = state.db.lock();
  return services::expenses::list_money(db.conn(), kind, filter);
}

Result<MoneyRow> save_money(AppState& state, MoneyKind kind, std::optional<Counted<counts::Id>> id, MoneyInput input,
                            std::string reason) {
  const TimePoint now = state.now();
  // An id makes this a correction, which needs the edit flag and, below, a reason. Without an id
  // it is a new entry: the flag to see expenses is enough, and a typed reason is ignored, the
  // service getting an empty text.
  auto user = QX_TRY(require_permission(state, now, id ? perm::can_edit_expense : perm::can_see_expenses));
  const std::string clean = id ? QX_TRY(require_reason(reason)) : std::string();
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<MoneyRow> {
    return services::expenses::save_money(conn, user, kind, id, input, clean, now);
  });
}

Result<void> delete_money(AppState& state, MoneyKind kind, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_delete_expense));
  // A refused reason ends the command here, before a transaction is opened.
  const std::string clean = QX_TRY(require_reason(reason));
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    return services::expenses::delete_money(conn, user, kind, id, clean, now);
  });
}

}  // namespace qalix::commands::expenses
