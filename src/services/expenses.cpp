/*
 * Writes, corrects, deletes and lists the entries of the expense and income books, and fills in
 * the dated copies of recurring expenses. A save brings the date to canonical text, checks what
 * the entry refers to and that the day is open, then writes the row and its audit entry. Saving a
 * new recurring expense also runs the generator, which takes its dates from occurrences and passes
 * over those already held or closed. A deletion and the question whether it would be refused share
 * one check. No transaction is opened here, so undoing a write that fails midway is up to the
 * caller.
 */
#include "services/expenses.h"

#include <set>

#include "core/arith.h"
#include "core/search.h"
#include "core/paging.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/lookups.h"
#include "services/audit.h"
#include "services/guards.h"
#include "services/time.h"

namespace qalix::services::expenses {

using audit::AuditEntry;
using wire::json;

namespace {

// The longest stretch a recurring expense keeps making copies for.
constexpr int kRecurringWindowDays = 3660;

// Takes ASCII digits alone, so a sign, a space or an empty part gives none. The length is checked
// first, which also bounds the value: callers ask for at most four digits, far below what an int
// holds.
std::optional<int> digits(std::string_view s, std::size_t least, std::size_t most) {
  if (s.size() < least || s.size() > most) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The 1st stays as it is and any later day moves on: 1 March stays, 2 March gives 1 April. The sum
// is done on year_month, so December carries into January of the next year.
date::year_month_day first_of_month_at_or_after(date::year_month_day d) {
  if (d.day() == date::day{1}) return d;
  const auto next = date::year_month{d.year(), d.month()} + date::months{1};
  return date::year_month_day{next.year(), next.month(), date::day{1}};
}

// Always moves forward, even from a 1st, which is what lets the loop in occurrences end.
date::year_month_day next_month_first(date::year_month_day d) {
  const auto next = date::year_month{d.year(), d.month()} + date::months{1};
  return date::year_month_day{next.year(), next.month(), date::day{1}};
}

// A MoneyRow as the audit log keeps it.
json row_json(const MoneyRow& r) { return wire::to_json(r); }

// The optional bound of the list as a canonical date; none when empty.
Result<std::optional<std::string>> list_bound(const std::optional<std::string>& text) {
  // An empty text counts as no bound, not as a bad date.
  if (!text || text->empty()) return std::optional<std::string>{};
  auto d = parse_loose_date(*text);
  if (!d) return AppError::validation("errors.dateFormat");
  return std::optional<std::string>{time::format_date(*d)};
}

}  // namespace

// Splits at the first two dashes and leaves the rest to the day part, so a third dash or a
// trailing time fails in digits. "2026-3-5" splits at 4 and 6 into 2026, 3 and 5.
std::optional<date::year_month_day> parse_loose_date(std::string_view text) {
  const auto a = text.find('-');
  if (a == std::string_view::npos) return std::nullopt;
  const auto b = text.find('-', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const auto y = digits(text.substr(0, a), 4, 4);
  const auto m = digits(text.substr(a + 1, b - a - 1), 1, 2);
  const auto d = digits(text.substr(b + 1), 1, 2);
  if (!y || !m || !d) return std::nullopt;
  const date::year_month_day ymd{date::year{*y}, date::month{static_cast<unsigned>(*m)},
                                 date::day{static_cast<unsigned>(*d)}};
  // The digits alone would let 2026-2-30 or month 13 through; ok() checks them against the
  // calendar.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::vector<date::year_month_day> occurrences(std::string_view interval, date::year_month_day from,
                                              date::year_month_day to) {
  std::vector<date::year_month_day> out;
  const date::sys_days first{from}, last{to};
  // A normal case, not an error: an expense dated today asks for tomorrow up to today and gets no
  // dates.
  if (first > last) return out;
  if (interval == "daily") {
    for (auto d = first; d <= last; d += date::days{1}) out.emplace_back(d);
  } else if (interval == "weekly") {
    // Weekday subtraction in the date library gives 0 to 6 days, so this lands on the first Monday
    // not before the start. From Wednesday 2026-03-04 it adds 5 and gives 2026-03-09; a Monday
    // adds 0.
    auto d = first + (date::Monday - date::weekday{first});
    for (; d <= last; d += date::days{7}) out.emplace_back(d);
  } else if (interval == "monthly" || interval == "quarterly" || interval == "yearly") {
    // All three intervals walk the firsts of the months and differ only in which they keep. For
    // quarterly, m % 3 == 1 holds for months 1, 4, 7 and 10.
    for (auto d = first_of_month_at_or_after(from); date::sys_days{d} <= last; d = next_month_first(d)) {
      const unsigned m = static_cast<unsigned>(d.month());
      if (interval == "monthly" || (interval == "quarterly" && m % 3 == 1) || (interval == "yearly" && m == 1))
        out.push_back(d);
    }
  }
  return out;
}

// Works from the stored state alone: for each template it lists the dates due, takes away those
// held or closed, and inserts the rest. That is why a missed run is caught up by the next one.
Result<std::int64_t> generate_recurring_expenses(db::Connection& conn, date::year_month_day up_to,
                                                 std::string_view at) {
  const auto templates = QX_TRY(db::expenses::recurring_templates(conn));
  if (templates.empty()) return std::int64_t{0};
  // What the closed-day guard and the unique copy index would say of each
  // date, read once: a date already holding a copy (deleted or not) or a
  // closed date gets no insert. The insert still ignores a copy that exists.
  const auto closed_list = QX_TRY(db::expenses::closed_dates(conn));
  const std::set<std::string> closed(closed_list.begin(), closed_list.end());
  std::int64_t made = 0;
  for (const auto& t : templates) {
    auto own = time::parse_date(t.business_date);
    // A template whose stored date does not parse is passed over, so it does not stop the copies
    // of the others.
    if (!own) continue;
    const date::sys_days own_day{*own};
    // The earlier of the two ends wins. While the expense is younger than the window, up_to
    // decides; after that the window's end stays fixed and no later dates come up.
    const date::sys_days end = std::min(own_day + date::days{kRecurringWindowDays}, date::sys_days{up_to});
    // Starts a day after the template's own date, because the template itself is the entry for
    // that date.
    const auto dates = occurrences(t.interval, date::year_month_day{own_day + date::days{1}},
                                   date::year_month_day{end});
    if (dates.empty()) continue;
    // The dates are ascending, so the first and last span all of them. The empty check above must
    // come before this, as front and back need an element.
    const auto held_list = QX_TRY(db::expenses::copy_dates(conn, t.id, time::format_date(dates.front()),
                                                        time::format_date(dates.back())));
    const std::set<std::string> held(held_list.begin(), held_list.end());
    for (const auto& d : dates) {
      const std::string text = time::format_date(d);
      // A closed date gets no copy while it stays closed; the next run
      // after a reopen makes it.
      if (held.contains(text) || closed.contains(text)) continue;
      // Adds what the insert reports, not one per attempt.
      made += QX_TRY(db::expenses::insert_recurring_copy(conn, t.id, new_ulid(), text, at));
    }
  }
  return made;
}

// Answers the whole list of that kind, read after the write, so the caller gets the new state in
// one call.
Result<std::vector<MoneyCategory>> save_money_category(db::Connection& conn, const UserPublic& user,
                                                       std::optional<std::int64_t> id, MoneyKind kind,
                                                       const std::string& name, bool is_active, std::string_view at) {
  if (QX_TRY(db::expenses::category_name_taken(conn, kind, name, id))) return AppError::validation("errors.categoryTaken");
  if (id) {
    // An update that finds nothing to change under this id and kind is NotFound, and no audit
    // entry is written.
    if (!QX_TRY(db::expenses::update_category(conn, kind, *id, name, is_active, at))) return AppError(ErrorKind::NotFound);
  } else {
    QX_CHECK(db::expenses::insert_category(conn, kind, new_ulid(), name, is_active, at));
  }
  const json after = {{"kind", db::expenses::category_kind(kind)}, {"name", name}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id, AuditEntry{"save", "expense_category", id.value_or(0),
                                                                   std::nullopt, after, std::nullopt}));
  return db::expenses::load_money_categories(conn, kind);
}

// All checks that depend on the input come before the first write. With an id it corrects that
// entry and returns early; without one it creates the entry and may make recurring copies.
Result<MoneyRow> save_money(db::Connection& conn, const UserPublic& user, MoneyKind kind,
                            std::optional<std::int64_t> id, const MoneyInput& input, const std::string& reason,
                            TimePoint now) {
  const std::string at = format_instant(now);
  const auto today = QX_TRY(time::compute_business_date(conn, now));
  const std::string today_text = time::format_date(today);
  std::string date = today_text;
  if (input.businessDate.has_value() && !input.businessDate->empty()) {
    // The text comparison below orders dates rightly only when both have the canonical form. With
    // today at "2026-03-05", a raw "2026-3-4" would sort after it and be refused as future;
    // rewritten as "2026-03-04" it passes.
    auto d = parse_loose_date(*input.businessDate);
    if (!d) return AppError::validation("errors.dateFormat");
    date = time::format_date(*d);
    if (date > today_text) return AppError::validation("errors.dateInFuture");
  }
  // Capped like every other amount, so no entry can overflow a day's sums.
  if (input.amountPaisa < 1) return AppError::validation("errors.paymentAmount");
  if (!QX_TRY(db::expenses::category_usable(conn, kind, input.categoryId)))
    return AppError::validation("errors.categoryGone");
  // No payment type means cash. The default goes through the same usable check as a chosen one.
  const std::int64_t payment_type_id = input.paymentTypeId.has_value()
                                           ? input.paymentTypeId->value()
                                           : QX_TRY(db::lookups::get_cash_payment_type_id(conn));
  if (!QX_TRY(db::expenses::payment_type_usable(conn, payment_type_id)))
    return AppError::validation("errors.paymentType");
  // Together the two branches keep a revenue entry free of both staff and recurrence: a staff id
  // is refused for it in the first, a recurrence in the second.
  if (input.staffId.has_value()) {
    if (kind != MoneyKind::expense || !QX_TRY(db::expenses::staff_exists(conn, *input.staffId)))
      return AppError::validation("errors.staffGone");
  } else if (kind == MoneyKind::revenue && input.recurring != Recurring::none) {
    return AppError::validation("errors.recurring");
  }
  QX_CHECK(guards::require_open_day(conn, date));
  const std::string reference = QX_TRY(limit_text(input.reference, 60));
  const std::string description = QX_TRY(limit_text(input.description, 300));

  db::expenses::MoneyWrite w;
  w.date = date;
  w.category_id = input.categoryId;
  w.amount_paisa = input.amountPaisa;
  w.payment_type_id = payment_type_id;
  w.reference = reference;
  w.description = description;
  // For revenue these two keep the defaults of MoneyWrite.
  if (kind == MoneyKind::expense) {
    w.staff_id = input.staffId.value;
    w.recurring = input.recurring;
  }
  w.at = at;
  w.user_id = user.id;
  const std::string_view entity = db::expenses::book_entity(kind);

  if (id) {
    auto before = QX_TRY(db::expenses::load_money_row(conn, kind, *id));
    if (!before) return AppError(ErrorKind::NotFound);
    // The new date's day was checked above; the old one must be open too. Otherwise moving an
    // entry from a closed 3 March to an open 5 March would change the closed day's sums.
    QX_CHECK(guards::require_open_day(conn, before->businessDate));
    QX_CHECK(db::expenses::update_money(conn, kind, *id, w));
    // Read again so that the audit entry and the answer show the row as stored, not as typed.
    auto after = QX_TRY(db::expenses::load_money_row(conn, kind, *id));
    if (!after) return AppError(ErrorKind::NotFound);
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"update", std::string(entity), *id, row_json(*before), row_json(*after), reason}));
    return *after;
  }
  const std::int64_t new_id = QX_TRY(db::expenses::insert_money(conn, kind, new_ulid(now), w));
  // Runs for a new entry, not for a correction, and covers every template. A weekly expense dated
  // Monday 2026-03-02 and saved on 2026-03-20 gets its copies for 9 and 16 March at once, if those
  // days are open. The count is dropped, but an error still fails the save.
  if (kind == MoneyKind::expense && input.recurring != Recurring::none)
    (void)QX_TRY(generate_recurring_expenses(conn, today, at));
  const json after = {{"amountPaisa", input.amountPaisa}, {"date", date}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"create", std::string(entity), new_id, std::nullopt, after,
                                                std::nullopt}));
  auto row = QX_TRY(db::expenses::load_money_row(conn, kind, new_id));
  if (!row) return AppError(ErrorKind::NotFound);
  return *row;
}

namespace {

// The live entry a deletion would take, with why it cannot: its day is
// closed. NotFound without one.
struct MoneyToDelete {
  MoneyRow row;
  guards::Refusal refusal;
};
// Keeps a closed day as a value beside the row instead of returning it as an error, so one caller
// can report it and the other can refuse with it. Other faults are still returned as errors.
Result<MoneyToDelete> money_to_delete(db::Connection& conn, MoneyKind kind, std::int64_t id) {
  auto row = QX_TRY(db::expenses::load_money_row(conn, kind, id));
  if (!row) return AppError(ErrorKind::NotFound);
  auto refusal = QX_TRY(guards::refusal_of(guards::require_open_day(conn, row->businessDate)));
  return MoneyToDelete{std::move(*row), std::move(refusal)};
}

}  // namespace

Result<guards::Refusal> money_deletion_refusal(db::Connection& conn, MoneyKind kind, std::int64_t id) {
  return QX_TRY(money_to_delete(conn, kind, id)).refusal;
}

Status delete_money(db::Connection& conn, const UserPublic& user, MoneyKind kind, std::int64_t id,
                    const std::string& reason, TimePoint now) {
  const std::string at = format_instant(now);
  // Loaded before the row is marked, because the audit entry needs its content as it was.
  const MoneyToDelete before = QX_TRY(money_to_delete(conn, kind, id));
  QX_CHECK(guards::refuse(before.refusal));
  QX_CHECK(db::expenses::mark_money_deleted(conn, kind, id, at, user.id, reason));
  return audit::append_audit_entry(conn, at, user.id,
                                   AuditEntry{"delete", std::string(db::expenses::book_entity(kind)), id,
                                              row_json(before.row), std::nullopt, reason});
}

Result<MoneyPage> list_money(db::Connection& conn, MoneyKind kind, const MoneyFilter& filter) {
  db::expenses::MoneyQuery q;
  q.date_from = QX_TRY(list_bound(filter.dateFrom));
  q.date_to = QX_TRY(list_bound(filter.dateTo));
  q.category_id = filter.categoryId;
  // No text here means the search cannot be run, which answers an empty page without a query. An
  // empty text is different: it sets no pattern and the list stays unfiltered by text.
  const auto text = cap_search_text(filter.q);
  if (!text) return MoneyPage{};
  if (!text->empty()) q.like = make_like_pattern(*text);
  q.limit = page_limit(filter.limit);
  q.offset = page_offset(filter.offset);
  return db::expenses::list_money(conn, kind, q);
}

}  // namespace qalix::services::expenses
