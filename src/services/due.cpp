/*
 * Turns stored visits, bills and balances into dated reminders and brings reminder_schedule in
 * line with them. Each collector works out due dates for one kind and appends candidates, whose
 * source keys name the records behind them. A rebuild upserts by that key and closes open rows
 * whose key was not produced, so collecting must be complete before anything is closed. One
 * customer, the marked customers and the whole shop all go through the same collecting step, which
 * keeps their results alike. The change marks in the database decide whether a rebuild can be
 * skipped or narrowed.
 */
#include "services/due.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/reminders.h"
#include "services/audit.h"
#include "services/calendar.h"
#include "services/modules.h"
#include "services/time.h"

namespace qalix::services::due {

using qalix::services::modules::read_module_enabled;
using qalix::services::time::format_date;
using qalix::services::time::parse_date;

using db::reminders::Candidate;
using Date = calendar::Date;

namespace {

// None when the calendar cannot give such a date; the callers then go without that due date.
std::optional<Date> days_after(Date d, std::int64_t days) { return calendar::add_days(d, days); }

// At 40 km a day, 1000 km gives 1000 / 40 - 2 = 23 days; with no rate, or a rate of 0, it gives
// 1000 / 50 - 2 = 18.
std::optional<Date> projected(Date start, std::int64_t distance, std::optional<std::int64_t> daily_km) {
  const std::int64_t rate = daily_km && *daily_km > 0 ? *daily_km : 50;
  std::int64_t days = distance / rate - 2;
  // A short or already passed distance falls due on the start date itself: 80 km at 50 a day gives
  // 1 - 2 = -1, raised to 0.
  if (days < 0) days = 0;
  return days_after(start, days);
}

// The earlier of two optional dates.
std::optional<Date> earliest(std::optional<Date> a, std::optional<Date> b) {
  if (!a) return b;
  if (!b) return a;
  return *b < *a ? b : a;
}

// The settings of one rule that the collectors use. rule_of fills the fields by position, and the
// four optionals have one type, so reordering them would still compile but mix up their values.
struct Rule {
  bool enabled = false;
  std::optional<std::int64_t> interval_days, interval_km, threshold_paisa, min_age_days;
};

// A kind with no stored rule reads as disabled. It then yields no candidates, and the next rebuild
// closes its open reminders.
Result<Rule> rule_of(db::Connection& conn, std::string_view kind) {
  auto r = QX_TRY(db::reminders::read_reminder_rule(conn, kind));
  if (!r) return Rule{};
  return Rule{r->isEnabled, r->intervalDays, r->intervalKm, r->thresholdPaisa, r->minAgeDays};
}

// Due on the last visit plus the interval or on the expected visit, whichever is earlier: a visit
// on 1 March with 90 days gives 30 May, but an expected visit on 10 May wins. The next due km is
// carried along and does not move the date.
Status collect_service(db::Connection& conn, std::optional<std::int64_t> customer, const Rule& rule,
                       std::vector<Candidate>& out) {
  for (const auto& r : QX_TRY(db::reminders::read_service_rows(conn, customer))) {
    auto last = calendar::read_date_prefix(r.last_visit_date);
    // A row whose date does not read is passed over, so it cannot stop the rebuild for the others.
    if (!last) continue;
    std::optional<Date> due;
    if (rule.interval_days && *rule.interval_days > 0) due = days_after(*last, *rule.interval_days);
    if (r.expected_visit_date) due = earliest(due, calendar::read_date_prefix(*r.expected_visit_date));
    if (!due) continue;
    // The last visit is part of the key, so a new visit makes a new reminder and leaves the old
    // key unproduced, to be closed.
    out.push_back(Candidate{"service_due", r.customer_id, r.vehicle_id, std::nullopt, std::nullopt, format_date(*due),
                            r.next_due_km, std::nullopt,
                            "service:" + std::to_string(r.vehicle_id) + ":" + r.last_visit_date});
  }
  return {};
}

// Needs `interval_km` to be set, which collect_candidates checks before calling. A bill at 42,000
// km with an interval of 10,000 and no daily rate is due after 10,000 / 50 - 2 = 198 days, at
// 52,000 km.
Status collect_rotation(db::Connection& conn, std::optional<std::int64_t> customer, const Rule& rule,
                        std::vector<Candidate>& out) {
  for (const auto& r : QX_TRY(db::reminders::read_rotation_rows(conn, customer))) {
    auto start = calendar::read_date_prefix(r.business_date);
    if (!start) continue;
    auto due = projected(*start, *rule.interval_km, r.daily_km);
    if (!due) continue;
    out.push_back(Candidate{"rotation_due", r.customer_id, r.vehicle_id, std::nullopt, std::nullopt,
                            format_date(*due), r.odometer_km + *rule.interval_km, std::nullopt,
                            "rotation:" + std::to_string(r.vehicle_id) + ":" + std::to_string(r.invoice_id)});
  }
  return {};
}

// Takes no rule, since the date and the distance come from the bill line itself and the rule just
// switches the kind on or off.
Status collect_product(db::Connection& conn, std::optional<std::int64_t> customer, std::vector<Candidate>& out) {
  for (const auto& r : QX_TRY(db::reminders::read_product_rows(conn, customer))) {
    auto start = calendar::read_date_prefix(r.business_date);
    if (!start) continue;
    std::optional<Date> due;
    if (r.reminder_due_date) due = calendar::read_date_prefix(*r.reminder_due_date);
    // A distance needs both readings: due at 45,000 km from 42,000 leaves 3,000, which at 60 a day
    // is 48 days after the bill. The earlier of this and the line's own date is kept.
    if (r.reminder_due_km && r.odometer_km)
      due = earliest(due, projected(*start, *r.reminder_due_km - *r.odometer_km, r.daily_km));
    if (!due) continue;
    out.push_back(Candidate{"product_due", r.customer_id, r.vehicle_id, r.item_id, r.product_id, format_date(*due),
                            r.reminder_due_km, std::nullopt, "product:" + std::to_string(r.item_id)});
  }
  return {};
}

// Reads `interval_days` unchecked, so the caller must make sure it is set. The key holds the last
// visit, so a customer who returns gets a new reminder later and the old one is closed.
Status collect_dormant(db::Connection& conn, std::optional<std::int64_t> customer, const Rule& rule,
                       std::vector<Candidate>& out) {
  for (const auto& r : QX_TRY(db::reminders::read_dormant_rows(conn, customer))) {
    auto last = calendar::read_date_prefix(r.last_visit_date);
    if (!last) continue;
    auto due = days_after(*last, *rule.interval_days);
    if (!due) continue;
    out.push_back(Candidate{"dormant", r.customer_id, std::nullopt, std::nullopt, std::nullopt, format_date(*due),
                            std::nullopt, std::nullopt,
                            "dormant:" + std::to_string(r.customer_id) + ":" + r.last_visit_date});
  }
  return {};
}

// The oldest unpaid entry of a statement: credits (what reduced the debt)
// are set against the debts in statement order; the first debt they do not
// cover. None when they cover all, or when its date does not read.
std::optional<Date> oldest_unpaid(const db::reminders::StatementAmount* first,
                                  const db::reminders::StatementAmount* last) {
  std::int64_t credits = 0;
  // Credits are totalled over the whole statement before any debt is looked at, so a payment also
  // counts against debts listed after it.
  for (auto* e = first; e != last; ++e)
    if (e->amount_paisa < 0) credits -= e->amount_paisa;
  // With 500, -700, 400 and 300 the credits are 700: the first debt leaves 200, the next takes it
  // to -200, so the date of the 400 is the answer. A debt covered exactly leaves 0 and counts as
  // paid.
  for (auto* e = first; e != last; ++e) {
    if (e->amount_paisa <= 0) continue;
    credits -= e->amount_paisa;
    if (credits < 0) return calendar::read_date_prefix(e->date);
  }
  return std::nullopt;
}

// Two dates can make a customer due: his oldest unpaid debt grown old enough, or the day he
// promised to pay. The threshold limits just the first, so a promise on a small balance still
// gives a reminder.
void add_credit(const db::reminders::CustomerBalance& r, std::optional<Date> oldest,
                const std::optional<std::string>& promised_text, std::int64_t threshold, std::int64_t min_age,
                std::vector<Candidate>& out) {
  std::optional<Date> aged;
  // The balance must be above the threshold: at a threshold of 50,000 paisa, a balance of exactly
  // 50,000 does not age into a reminder.
  if (r.balance_paisa > threshold && oldest) aged = days_after(*oldest, min_age);
  std::optional<Date> promised;
  if (promised_text) promised = calendar::read_date_prefix(*promised_text);
  auto due = earliest(aged, promised);
  if (!due) return;
  const std::string due_text = format_date(*due);
  // Keyed by the oldest unpaid date, so a part payment that leaves the same debt oldest updates
  // the amount in the same row. When there is no such date, the due date takes its place in the
  // key.
  out.push_back(Candidate{"credit_due", r.customer_id, std::nullopt, std::nullopt, std::nullopt, due_text,
                          std::nullopt, r.balance_paisa,
                          "credit:" + std::to_string(r.customer_id) + ":" + (oldest ? format_date(*oldest) : due_text)});
}

Status collect_credit(db::Connection& conn, std::optional<std::int64_t> customer, const Rule& rule,
                      std::vector<Candidate>& out) {
  // Stand in for values the rule leaves unset: 50,000 paisa is 500 rupees, and the debt must be 15
  // days old.
  const std::int64_t threshold = rule.threshold_paisa.value_or(50000);
  const std::int64_t min_age = rule.min_age_days.value_or(15);
  const auto owing = QX_TRY(db::reminders::read_credit_rows(conn, customer));
  if (customer) {
    for (const auto& r : owing) {
      const auto entries = QX_TRY(db::reminders::read_statement_amounts(conn, r.customer_id));
      const auto promised = QX_TRY(db::reminders::read_promised_date(conn, r.customer_id));
      add_credit(r, oldest_unpaid(entries.data(), entries.data() + entries.size()), promised, threshold, min_age, out);
    }
    return {};
  }
  // The whole shop: the statements and promised dates in one read each,
  // walked customer by customer (both by customer id). A customer owing no
  // more than the threshold and with no promised date gets no reminder
  // whatever the statement says, so his is not read.
  const auto lines = QX_TRY(db::reminders::read_all_statement_amounts(conn, threshold));
  const auto promised = QX_TRY(db::reminders::read_all_promised_dates(conn));
  std::vector<db::reminders::StatementAmount> entries;
  // Moves only forward, so each line is passed once. This relies on both lists rising by customer
  // id; a customer out of order would find his lines already behind.
  std::size_t at = 0;
  for (const auto& r : owing) {
    while (at < lines.size() && lines[at].customer_id < r.customer_id) ++at;
    // Emptied for each customer, so one without lines here has no oldest debt and can be due by a
    // promised date alone.
    entries.clear();
    for (; at < lines.size() && lines[at].customer_id == r.customer_id; ++at) entries.push_back(lines[at].line);
    const auto p = promised.find(r.customer_id);
    add_credit(r, oldest_unpaid(entries.data(), entries.data() + entries.size()),
               p == promised.end() ? std::nullopt : p->second, threshold, min_age, out);
  }
  return {};
}

}  // namespace

// Gives callers outside the rebuild the same projection as the reminders, with dates as text. None
// when the start does not read or the result is no valid date.
std::optional<std::string> project_km(std::string_view start_date, std::int64_t distance_km,
                                      std::optional<std::int64_t> daily_km) {
  auto start = calendar::read_date_prefix(start_date);
  if (!start) return std::nullopt;
  auto d = projected(*start, distance_km, daily_km);
  if (!d) return std::nullopt;
  return format_date(*d);
}

namespace {

// Every reminder the five rules produce now for one customer (or for all),
// kind by kind in the order of kReminderKinds.
Status collect_candidates(db::Connection& conn, std::optional<std::int64_t> customer_id,
                          std::vector<Candidate>& candidates) {
  // Gates the service and rotation kinds together, on top of each kind's own module and rule. A
  // kind switched off gives no candidates, so its open reminders get closed by the rebuild that
  // follows.
  const bool vehicles_on = QX_TRY(read_module_enabled(conn, "vehicles"));

  const Rule service = QX_TRY(rule_of(conn, "service_due"));
  if (vehicles_on && service.enabled && QX_TRY(read_module_enabled(conn, "service_due")))
    QX_CHECK(collect_service(conn, customer_id, service, candidates));

  // The interval is tested here because collect_rotation divides and adds with it unchecked.
  const Rule rotation = QX_TRY(rule_of(conn, "rotation_due"));
  if (vehicles_on && rotation.enabled && QX_TRY(read_module_enabled(conn, "tyre_specs")) && rotation.interval_km &&
      *rotation.interval_km > 0)
    QX_CHECK(collect_rotation(conn, customer_id, rotation, candidates));

  const Rule product = QX_TRY(rule_of(conn, "product_due"));
  if (product.enabled) QX_CHECK(collect_product(conn, customer_id, candidates));

  const Rule dormant = QX_TRY(rule_of(conn, "dormant"));
  if (dormant.enabled && dormant.interval_days && *dormant.interval_days > 0)
    QX_CHECK(collect_dormant(conn, customer_id, dormant, candidates));

  const Rule credit = QX_TRY(rule_of(conn, "credit_due"));
  if (credit.enabled) QX_CHECK(collect_credit(conn, customer_id, credit, candidates));
  return {};
}

// Whether the stored row already holds what the candidate would write: the
// whole-shop rebuilds leave such a row as it is, so they write only what
// changed.
bool holds(const db::reminders::ScheduleRow& r, const Candidate& c) {
  // A done row never counts as holding the candidate, so a reminder that is produced again is
  // written again even when its values are equal. A dismissed row with equal values is left alone.
  return r.status != "done" && r.customer_id == c.customer_id && r.vehicle_id == c.vehicle_id &&
         r.due_date == c.due_date && r.due_km == c.due_km && r.amount_paisa == c.amount_paisa;
}

// The place of a candidate within its kind in the whole-shop rebuild's
// order: by vehicle (service, rotation), by bill line (product), by
// customer (dormant, credit).
std::int64_t order_key(const Candidate& c) {
  if (c.kind == "product_due") return c.invoice_item_id.value_or(0);
  if (c.kind == "service_due" || c.kind == "rotation_due") return c.vehicle_id.value_or(0);
  return c.customer_id;
}

// Past this many marked customers, rebuilding them one by one costs about
// what the whole shop does.
constexpr std::size_t kMostMarkedCustomers = 1000;

// The whole-shop rebuild for the marked customers alone. Nothing else has
// changed since the last whole-shop rebuild, so every other customer's
// reminders are already as it would leave them: it would write only these
// customers' candidates (in the same order, so new rows get the same ids)
// and close only their open rows.
Status refresh_marked_customers(db::Connection& conn, const std::vector<std::int64_t>& customers,
                                std::string_view at) {
  // Candidates arrive customer by customer, while the whole-shop rebuild writes kind by kind; one
  // list per kind restores that order.
  std::vector<Candidate> by_kind[std::size(db::reminders::kReminderKinds)];
  std::vector<Candidate> one;
  for (const std::int64_t customer : customers) {
    one.clear();
    QX_CHECK(collect_candidates(conn, customer, one));
    for (auto& c : one)
      for (std::size_t k = 0; k < std::size(db::reminders::kReminderKinds); ++k)
        if (c.kind == db::reminders::kReminderKinds[k]) by_kind[k].push_back(std::move(c));
  }
  std::unordered_set<std::string> produced;
  // Feeds the new ids alone. The rows themselves are stamped with `at` as given, even when it does
  // not parse and the system time is used here.
  const TimePoint stamp = parse_instant(at).value_or(system_now());
  for (auto& kind : by_kind) {
    // Being stable, the sort keeps candidates with equal keys in the order they were collected.
    std::stable_sort(kind.begin(), kind.end(),
                     [](const Candidate& a, const Candidate& b) { return order_key(a) < order_key(b); });
    for (const auto& c : kind) produced.insert(c.source_key);
  }
  for (const auto& kind : by_kind)
    for (const auto& c : kind) {
      const auto stored = QX_TRY(db::reminders::read_schedule_row(conn, c.source_key));
      if (stored && holds(*stored, c)) continue;
      QX_CHECK(db::reminders::upsert_reminder(conn, c, new_ulid(stamp), at));
    }
  // Runs after the keys of all marked customers and kinds are gathered; closing earlier would end
  // reminders that are still due.
  for (const std::int64_t customer : customers)
    for (const auto& [id, key] : QX_TRY(db::reminders::read_open_reminders(conn, customer)))
      if (!produced.count(key)) QX_CHECK(db::reminders::close_reminder(conn, id, at));
  return db::reminders::mark_schedule_rebuilt(conn, false);
}

}  // namespace

Status refresh_reminder_schedule(db::Connection& conn, std::optional<std::int64_t> customer_id, std::string_view at) {
  std::vector<Candidate> candidates;
  QX_CHECK(collect_candidates(conn, customer_id, candidates));

  std::unordered_set<std::string> produced;
  produced.reserve(candidates.size() * 2);
  for (const auto& c : candidates) produced.insert(c.source_key);

  const TimePoint stamp = parse_instant(at).value_or(system_now());
  // One customer's candidates are upserted without comparing, and the change marks stay as they
  // are, so a customer already marked is still rebuilt by the next change check.
  if (customer_id) {
    for (const auto& c : candidates) QX_CHECK(db::reminders::upsert_reminder(conn, c, new_ulid(stamp), at));
    for (const auto& [id, key] : QX_TRY(db::reminders::read_open_reminders(conn, customer_id)))
      if (!produced.count(key)) QX_CHECK(db::reminders::close_reminder(conn, id, at));
    return {};
  }
  // The whole shop: a row that already holds the candidate is left as it
  // is, so a rebuild writes only what changed.
  const auto existing = QX_TRY(db::reminders::read_schedule_rows(conn));
  for (const auto& c : candidates) {
    auto it = existing.find(c.source_key);
    if (it != existing.end() && holds(it->second, c)) continue;
    QX_CHECK(db::reminders::upsert_reminder(conn, c, new_ulid(stamp), at));
  }
  // `existing` was read before the upserts, so rows just added are not looked at. Testing for
  // "open" leaves dismissed and done rows untouched.
  for (const auto& [key, r] : existing)
    if (r.status == "open" && !produced.count(key)) QX_CHECK(db::reminders::close_reminder(conn, r.id, at));
  return db::reminders::mark_schedule_rebuilt(conn, true);
}

Result<bool> refresh_reminder_schedule_if_changed(db::Connection& conn, std::string_view at) {
  const auto inputs = QX_TRY(db::reminders::read_input_changes(conn));
  // With `rebuilt_at` 7 and `changes` 8 the whole shop is rebuilt whatever the marks say. When the
  // two are equal, 1000 marked customers are rebuilt one by one and 1001 bring the whole shop.
  if (inputs.rebuilt_at != inputs.changes || inputs.marked > static_cast<std::int64_t>(kMostMarkedCustomers)) {
    QX_CHECK(refresh_reminder_schedule(conn, std::nullopt, at));
    return true;
  }
  if (inputs.marked == 0) return false;
  QX_CHECK(refresh_marked_customers(conn, QX_TRY(db::reminders::read_marked_customers(conn)), at));
  return true;
}

Result<std::vector<std::pair<std::string, std::int64_t>>> count_due_reminders(db::Connection& conn,
                                                                              std::string_view today) {
  auto day = parse_date(today);
  if (!day) return AppError::internal("bad date");
  std::vector<std::string> limits;
  for (auto kind : db::reminders::kReminderKinds) {
    // A kind with 7 days before, asked on 10 June, counts reminders due up to 17 June. If that
    // date cannot be made, today is the limit.
    const auto limit = calendar::add_days(*day, db::reminders::reminder_days_before(conn, kind));
    limits.push_back(limit ? format_date(*limit) : std::string(today));
  }
  const auto counts = QX_TRY(db::reminders::count_open_due(conn, limits));
  std::vector<std::pair<std::string, std::int64_t>> out;
  // Limits, counts and kinds are matched by position alone, so the 5 must stay equal to the number
  // of kinds.
  for (std::size_t i = 0; i < 5; ++i) out.emplace_back(std::string(db::reminders::kReminderKinds[i]), counts[i]);
  return out;
}

Status record_outcome(db::Connection& conn, const UserPublic& user, std::int64_t schedule_id,
                      std::string_view outcome, std::string_view note, std::string_view at) {
  // The reminder is updated before the note is checked, so a note that is too long fails with that
  // update already made; the caller has to roll back on error.
  if (!QX_TRY(db::reminders::touch_reminder_for_outcome(conn, schedule_id, outcome, at)))
    return AppError(ErrorKind::NotFound);
  const auto clean = QX_TRY(limit_text(note, 200));
  QX_CHECK(db::reminders::insert_outcome(conn, schedule_id, outcome, clean, at, user.id));
  return audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"outcome", "reminder", schedule_id, std::nullopt,
                        wire::json{{"outcome", std::string(outcome)}, {"note", clean}}, std::nullopt});
}

Result<std::vector<db::reminders::ReminderRule>> save_reminder_rule(db::Connection& conn, const UserPublic& user,
                                                                    const db::reminders::ReminderRule& rule,
                                                                    std::string_view at) {
  // Must come before the rebuild, which reads the rules back from the database and would otherwise
  // work with the old one.
  QX_CHECK(db::reminders::update_reminder_rule(conn, rule, at));
  QX_CHECK(refresh_reminder_schedule(conn, std::nullopt, at));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"update", "reminder_rule", 0, std::nullopt, wire::to_json(rule), std::nullopt}));
  return db::reminders::list_reminder_rules(conn);
}

}  // namespace qalix::services::due
