/*
 * Serves the reminder list, its call outcomes, its rules and its CSV export. A read through
 * build_due_list passes the session guard, tries to bring the schedule up to date and only then
 * locks the database for read_due_list, which turns the typed filter into a query. The export
 * takes the same path, so it holds the rows that filter gives on screen. The two writes use one
 * instant for the guard, the transaction and the time text they pass on.
 */
#include "commands/due.h"

#include <algorithm>

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/arith.h"
#include "core/csv.h"
#include "core/export_target.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "core/validate.h"
#include "db/repo/settings_regional.h"
#include "services/calendar.h"
#include "services/due.h"
#include "services/time.h"

namespace qalix::commands::due {

namespace {

constexpr const char* kTarget = "zuq_lib::commands::due";

// Gives the outcome's wire name, which is the text the service gets; a value without a name counts
// as "called".
std::string_view outcome_text(Outcome o) { return wire::enum_to_text(o).value_or("called"); }

// The rebuild before a read of the list. Best effort: a failure leaves the
// schedule as last rebuilt and the list is still read.
void refresh_before_read(AppState& state, TimePoint now) {
  const std::string at = format_instant(now);
  registry::best_effort_write(state, now, kTarget, "due list not rebuilt, showing the last rebuild",
                              [&](db::Connection& conn) -> Status {
                                QX_CHECK(services::due::refresh_reminder_schedule_if_changed(conn, at));
                                return {};
                              });
}

}  // namespace

Result<DueList> build_due_list(AppState& state, const DueFilter& filter, TimePoint now) {
  QX_CHECK(require_session(state, now));
  // Done before the lock below is taken, so the rows and counts read next already reflect a
  // rebuild that succeeded.
  refresh_before_read(state, now);
  auto db = state.db.lock();
  return read_due_list(db.conn(), filter, now);
}

Result<DueList> read_due_list(db::Connection& conn, const DueFilter& filter, TimePoint now) {
  const auto today_date = QX_TRY(services::time::compute_business_date(conn, now));
  const std::string today = services::time::format_date(today_date);
  if (!db::reminders::is_reminder_kind(filter.kind)) return AppError::validation("errors.dueKind");

  db::reminders::DueQuery q;
  q.kind = filter.kind;
  // A missing and an empty date mean the same: the list then reaches from today over the days that
  // reminders of this kind come early. With today 10 March and 7 days, date_to becomes 17 March;
  // if the sum gives no date, today is used.
  if (filter.dateTo && !filter.dateTo->empty()) {
    auto d = services::calendar::parse_typed_date(*filter.dateTo);
    if (!d) return AppError::validation("errors.dateFormat");
    q.date_to = services::time::format_date(*d);
  } else {
    auto d = services::calendar::add_days(today_date, db::reminders::reminder_days_before(conn, filter.kind));
    q.date_to = d ? services::time::format_date(*d) : today;
  }
  q.include_dismissed = filter.includeDismissed;
  if (filter.dateFrom && !filter.dateFrom->empty()) q.date_from = *filter.dateFrom;
  q.vehicle_type = filter.vehicleType;
  // No value here means a text that can match nothing, while an empty text is a value and means no
  // filter.
  const auto area_typed = cap_search_text(filter.area);
  const auto q_typed = cap_search_text(filter.q);
  q.today = today;

  DueList out;
  out.today = today;
  out.dateTo = q.date_to;
  // Counted from today alone, without the filter, so the tab numbers stay put while the user
  // narrows the rows.
  out.counts = QX_TRY(services::due::count_due_reminders(conn, today));
  // A search text that matches nothing: the tabs' counts, no rows.
  if (!area_typed || !q_typed) return out;
  const std::string area(*area_typed);
  if (!area.empty()) q.area_pattern = make_like_pattern(area);
  const std::string typed(*q_typed);
  if (!typed.empty()) {
    q.q_pattern = make_like_pattern(typed);
    // The same text is handed over a second time as a normalized plate key, next to the pattern.
    q.q_plate_key = plate::normalize_plate(typed).key;
  }
  out.rows = QX_TRY(db::reminders::query_due_rows(conn, q));
  return out;
}

Result<DueList> due_list(AppState& state, DueFilter filter) { return build_due_list(state, filter, state.now()); }

Result<void> record_outcome(AppState& state, Counted<counts::Id> schedule_id, Outcome outcome, std::string note) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_session(state, now));
  const std::string_view text = outcome_text(outcome);
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Status {
    return services::due::record_outcome(conn, user, schedule_id, text, note, at);
  });
}

Result<std::vector<ReminderRule>> reminder_rules(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return db::reminders::list_reminder_rules(db.conn());
}

Result<std::vector<ReminderRule>> save_reminder_rule(AppState& state, ReminderRule rule) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  auto user = QX_TRY(require_admin(state, now));
  const AppError bad = AppError::validation("errors.reminderRule");
  // An absent value passes, so a rule may leave out a limit. A given one must lie within the
  // bounds, both included: an interval of 1 or 3650 days is accepted, 0 is refused.
  auto within = [](const std::optional<std::int64_t>& v, std::int64_t lo, std::int64_t hi) {
    return !v || (*v >= lo && *v <= hi);
  };
  if (!db::reminders::is_reminder_kind(rule.kind)) return bad;
  if (rule.daysBefore < 0 || rule.daysBefore > 60) return bad;
  if (!within(rule.intervalDays, 1, 3650) || !within(rule.intervalKm, 1, 100000) ||
      !within(paisa_of(rule.thresholdPaisa), 1, kMaxAmountPaisa) || !within(rule.minAgeDays, 1, 3650))
    return bad;
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<ReminderRule>> {
    return services::due::save_reminder_rule(conn, user, rule, at);
  });
}

Result<std::int64_t> export_due(AppState& state, DueFilter filter, std::vector<std::string> headers,
                                ExportPath path) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  // The rows below have eight cells in a fixed order, so exactly eight headers are needed for the
  // columns to line up.
  if (headers.size() != 8 ||
      std::any_of(headers.begin(), headers.end(), [](const std::string& h) { return text::has_refused_control(h); }))
    return AppError::validation("errors.exportFailed");
  // Before the list is built: building it may bring the due schedule up to date.
  const auto target = QX_TRY(path.file(state));
  auto list = QX_TRY(build_due_list(state, filter, now));
  // The lambda confines the lock to this read: build_due_list has released its own by now, and the
  // file is written with the database free.
  const auto region = QX_TRY([&]() -> Result<db::settings::RegionalSettings> {
    auto db = state.db.lock();
    return db::settings::read_regional_settings(db.conn());
  }());
  std::vector<std::vector<std::string>> rows;
  rows.reserve(list.rows.size());
  for (const auto& r : list.rows) {
    // One column serves both: the distance if the reminder has one, else the amount, else an empty
    // cell.
    std::string km_or_amount;
    if (r.dueKm)
      km_or_amount = std::to_string(*r.dueKm);
    else if (r.amountPaisa)
      km_or_amount = format_money_plain(*r.amountPaisa);
    // Text from the records goes through guard_csv_cell, while the date and the number are
    // formatted here. The fifth cell names the vehicle, or the product when there is no vehicle.
    rows.push_back({guard_csv_cell(r.customer), guard_csv_cell(r.phone), guard_csv_cell(r.area),
                    guard_csv_cell(r.regNo.value_or("")), guard_csv_cell(r.vehicle.value_or(r.product.value_or(""))),
                    format_shop_date(r.dueDate, region.dateFormat), km_or_amount,
                    guard_csv_cell(r.lastOutcome.value_or(""))});
  }
  for (auto& h : headers) h = guard_csv_cell(h);
  return write_csv_file(target, headers, rows);
}

}  // namespace qalix::commands::due
