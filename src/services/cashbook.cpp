/*
 * Works out a business date's cash from stored rows and makes the writes that change it.
 * build_cash_summary gives the opening, the totals and the expected cash; build_cash_day adds
 * movements, entries, the close and the shifts, and is what the entry, close and shift commands
 * answer with after writing. A typical writer fixes the date, has the guards turn down a closed
 * day, checks the input, writes, appends the audit entry and reads the day back. Nothing is undone
 * here: an error after a write leaves the rollback to the caller's transaction.
 */
#include "services/cashbook.h"

#include "core/arith.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/settings.h"
#include "services/audit.h"
#include "services/day_jobs.h"
#include "services/guards.h"
#include "services/expenses.h"
#include "services/time.h"

namespace qalix::services::cashbook {

// The count stored with a day's close, read back (see StoredKey).
struct StoredCountRows {
  // from_stored takes this key when read_stored_denominations turns stored figures back into a
  // Denomination.
  static constexpr StoredKey key() { return {}; }
};

using audit::AuditEntry;
using wire::json;

namespace {

// On overflow the builtin still writes the wrapped sum into `into`, so the target must not be used
// after an error. Callers pass the error straight on and drop the figure with it.
Status checked_add(std::int64_t& into, std::int64_t v) {
  if (__builtin_add_overflow(into, v, &into)) return AppError::internal("cash sum overflow");
  return {};
}

// A kind without a text gives an empty string here, not an error.
std::string_view cash_kind_text(CashKind k) { return wire::enum_to_text(k).value_or(""); }

// One element of the stored denominations: an object (or an array of the
// three values in this order) whose `note` is a value in major units from an
// older form of the record.
struct StoredDenomination {
  wire::MayBeAbsent<std::int64_t> valuePaisa;
  // Read only when valuePaisa is absent: a note of 50 with count 3 becomes value 5000, count 3.
  wire::MayBeAbsent<std::int64_t> note;
  std::int64_t count = 0;
  bool operator==(const StoredDenomination&) const = default;
};
QX_RECORD(StoredDenomination, "src/commands/cashbook", valuePaisa, note, count)

}  // namespace

// Both ends of the range count: build_cash_summary passes the same date twice to get a single day.
Result<std::pair<std::int64_t, std::int64_t>> sum_cash_line(db::Connection& conn, LineKind kind,
                                                            std::string_view from, std::string_view to) {
  return db::cashbook::sum_cash_line(conn, kind, from, to);
}

Result<CashSummary> build_cash_summary(db::Connection& conn, std::string_view date) {
  CashSummary s;
  s.businessDate = std::string(date);
  // `entered` decides whether the day has an opening of its own; the carried one is looked up only
  // when it has none. With neither, the opening keeps its default.
  const auto [entered, opening] = QX_TRY(db::cashbook::entered_opening(conn, date));
  if (entered > 0) {
    s.openingPaisa = opening;
    s.openingSource = OpeningSource::entered;
  } else if (auto carried = QX_TRY(db::cashbook::carried_opening(conn, date))) {
    s.openingPaisa = carried->second;
    s.openingSource = OpeningSource::carried;
    // The earlier day the figure came from, set only for a carried opening.
    s.openingFrom = carried->first;
  }
  for (LineKind k : db::cashbook::kLineKinds) {
    const auto [sum, count] = QX_TRY(db::cashbook::sum_cash_line(conn, k, date, date));
    // Sums of outgoing kinds arrive without a minus sign. The line shown gets the sign, while
    // cashOutPaisa collects the plain sum: 700 paid out shows as -700 and adds 700 to
    // cashOutPaisa.
    const bool in = db::cashbook::line_kind_in(k);
    s.lines.push_back(CashLine{std::string(db::cashbook::line_kind_text(k)), in ? sum : -sum, count});
    QX_CHECK(checked_add(in ? s.cashInPaisa : s.cashOutPaisa, sum));
  }
  // Expected cash is opening plus cash in minus cash out: 10000 + 2500 - 700 = 11800. Since
  // cashOutPaisa is held as a positive figure, it has to be subtracted here, not added.
  s.expectedPaisa = s.openingPaisa;
  QX_CHECK(checked_add(s.expectedPaisa, s.cashInPaisa));
  if (__builtin_sub_overflow(s.expectedPaisa, s.cashOutPaisa, &s.expectedPaisa))
    return AppError::internal("cash sum overflow");
  // Reported beside the cash figures; it plays no part in expectedPaisa.
  s.nonCash = QX_TRY(db::cashbook::non_cash_takings(conn, date));
  return s;
}

// Text that cannot be parsed or decoded gives an empty list as a whole, while an element with
// neither valuePaisa nor note is merely skipped.
std::vector<Denomination> read_stored_denominations(std::optional<std::string_view> text) {
  if (!text) return {};
  json doc;
  std::string err;
  if (!wire::parse_json(*text, doc, err)) return {};
  std::vector<StoredDenomination> stored;
  if (!doc.is_array() || !wire::decode(doc, stored, err)) return {};
  std::vector<Denomination> out;
  auto keep = [&](std::int64_t value, std::int64_t count) {
    out.push_back(Denomination{decltype(Denomination::valuePaisa)::from_stored(StoredCountRows::key(), value),
                               decltype(Denomination::count)::from_stored(StoredCountRows::key(), count)});
  };
  for (const auto& d : stored) {
    if (d.valuePaisa.has_value()) {
      keep(*d.valuePaisa, d.count);
    } else if (d.note.has_value()) {
      std::int64_t value = 0;
      // Major units to paisa. One value too large to convert empties the whole list, so a partial
      // breakdown is not shown as if it were the full count.
      if (__builtin_mul_overflow(*d.note, std::int64_t{100}, &value)) return {};
      keep(value, d.count);
    }
  }
  return out;
}

// `now` is compared with stored timestamps as text, so it must be in the same format as they are;
// the writers here pass format_instant's result.
Result<CashDay> build_cash_day(db::Connection& conn, std::string_view date, std::string_view today,
                               std::string_view now) {
  CashDay day;
  day.businessDate = std::string(date);
  day.isToday = date == today;
  day.summary = QX_TRY(build_cash_summary(conn, date));
  day.movements = QX_TRY(db::cashbook::movements_of(conn, date));
  day.entries = QX_TRY(db::cashbook::entries_of(conn, date));
  if (auto row = QX_TRY(db::cashbook::close_of(conn, date))) {
    // The close is moved out first because the next line fills in its denominations; these come
    // from a separate field of the row, which the move leaves intact.
    day.close = std::move(row->close);
    if (row->denominations_json) day.close->denominations = read_stored_denominations(*row->denominations_json);
  }
  // Each shift opens with what the one before it left: its count, else its
  // expected cash; the first with the day's opening.
  std::int64_t running = day.summary.openingPaisa;
  // The carry-over relies on shifts_of giving the shifts in the order they were worked.
  for (auto& row : QX_TRY(db::cashbook::shifts_of(conn, date))) {
    Shift shift = std::move(row.shift);
    shift.openingPaisa = running;
    // A stored figure wins over a fresh sum, so an ended shift keeps the expected cash it was
    // ended with even if the day's movements change later.
    if (row.stored_expected) {
      shift.expectedPaisa = *row.stored_expected;
    } else {
      // An open shift is counted up to `now`. The window takes in its start but not its end, so a
      // movement stamped exactly at a handover falls to the later shift and is not counted twice.
      const std::string_view end = shift.endedAt ? std::string_view(*shift.endedAt) : now;
      std::int64_t expected = running;
      for (const auto& m : day.movements)
        if (m.at >= shift.startedAt && m.at < end) QX_CHECK(checked_add(expected, m.amountPaisa));
      shift.expectedPaisa = expected;
    }
    // A shift opening at 10000 with movements of +2500 and -700 expects 11800. If 11750 was
    // counted, the next shift opens with 11750, so a shortage stays with the shift it arose in;
    // without a count it opens with 11800.
    running = shift.countedPaisa.value_or(shift.expectedPaisa);
    day.shifts.push_back(std::move(shift));
  }
  return day;
}

Result<std::string> resolve_cash_date(db::Connection& conn, Role role, const std::optional<std::string>& date,
                                      TimePoint now) {
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  if (!date) return today;
  // The date is parsed and written out again so that the comparisons below work on one fixed form,
  // in which text order is date order.
  auto parsed = time::parse_date(*date);
  if (!parsed) return AppError::validation("errors.dateFormat");
  const std::string text = time::format_date(*parsed);
  if (text > today) return AppError::validation("errors.dateInFuture");
  // Only earlier dates depend on the role; today is open to a cashier as well.
  if (text < today && role == Role::cashier) return AppError(ErrorKind::Forbidden);
  return text;
}

Result<std::string> check_denominations(std::string_view offered_json, const std::vector<Denomination>& counted_notes,
                                        std::int64_t counted) {
  std::vector<std::int64_t> offered;
  {
    json doc;
    std::string err;
    // A decode that fails midway may leave some values behind; clearing the list makes sure that
    // bad text offers nothing.
    if (!wire::parse_json(offered_json, doc, err) || !wire::decode(doc, offered, err)) offered.clear();
  }
  std::int64_t sum = 0;
  // Stays set once any product or sum overflows. The loop still runs on, so a value not on offer
  // is reported ahead of a mismatch.
  bool wrapped = false;
  for (const auto& d : counted_notes) {
    bool on_offer = false;
    for (auto v : offered) on_offer = on_offer || v == d.valuePaisa.value();
    if (!on_offer) return AppError::validation("errors.denominations");
    std::int64_t part = 0;
    // Adds value times count: 3 x 5000 and 2 x 1000 give 17000. The same value listed twice is
    // simply added twice.
    wrapped = wrapped || __builtin_mul_overflow(d.valuePaisa.value(), d.count.value(), &part) ||
              __builtin_add_overflow(sum, part, &sum);
  }
  // An empty breakdown sums to 0 and so passes only against a count of 0.
  if (wrapped || sum != counted) return AppError::validation("errors.denominationsMismatch");
  return wire::to_json(counted_notes).dump();
}

Result<CashDay> add_cash_entry(db::Connection& conn, const UserPublic& user, const CashEntryInput& input,
                               TimePoint now) {
  const std::string at = format_instant(now);
  const std::string date = QX_TRY(time::business_date_text(conn, now));
  QX_CHECK(guards::require_open_day(conn, date));
  // An opening may be zero; the other kinds need at least 1.
  const std::int64_t least = input.kind == CashKind::opening ? 0 : 1;
  if (input.amountPaisa < least) return AppError::validation("errors.paymentAmount");
  const std::string note = QX_TRY(limit_text(input.note, 200));
  if (input.kind == CashKind::opening) {
    // A new opening replaces the day's earlier ones. This must come before the insert, or the new
    // entry would be voided along with them.
    QX_CHECK(db::cashbook::void_live_openings(conn, date, at, user.id));
  } else if ((input.kind == CashKind::other_in || input.kind == CashKind::other_out) && note.empty()) {
    return AppError::validation("errors.cashNote");
  }
  const std::string_view kind = cash_kind_text(input.kind);
  // Only an opening can be zero here. It adds no row, so its whole effect is the voiding above,
  // but it is still audited.
  if (input.amountPaisa > 0)
    QX_CHECK(db::cashbook::insert_entry(conn, new_ulid(now), date, kind, input.amountPaisa, note, at, user.id));
  const json after = {{"amountPaisa", input.amountPaisa}, {"kind", kind}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id, AuditEntry{"cash", "cash_book", 0, std::nullopt, after,
                                                                   std::nullopt}));
  // The entry always goes to the current business date, so the same date serves as both the day
  // and today.
  return build_cash_day(conn, date, date, at);
}

namespace {

// The day of the live entry a void would take back, with why it cannot: its
// day is closed. NotFound without one.
struct EntryToVoid {
  std::string date;
  // Held as a value rather than an error, so that the preview can report it and the void can act
  // on it.
  guards::Refusal refusal;
};
// Shared by the preview and the void itself, which keeps their answers the same. A missing entry
// is an error; a closed day comes back inside the result.
Result<EntryToVoid> entry_to_void(db::Connection& conn, std::int64_t id) {
  auto date = QX_TRY(db::cashbook::live_entry_date(conn, id));
  if (!date) return AppError(ErrorKind::NotFound);
  auto refusal = QX_TRY(guards::refusal_of(guards::require_open_day(conn, *date)));
  return EntryToVoid{std::move(*date), std::move(refusal)};
}

}  // namespace

Result<guards::Refusal> cash_entry_void_refusal(db::Connection& conn, std::int64_t id) {
  return QX_TRY(entry_to_void(conn, id)).refusal;
}

Result<CashDay> void_cash_entry(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                const std::string& reason, TimePoint now) {
  const std::string at = format_instant(now);
  const EntryToVoid entry = QX_TRY(entry_to_void(conn, id));
  // Turns the refusal into an error before anything is written.
  QX_CHECK(guards::refuse(entry.refusal));
  QX_CHECK(db::cashbook::void_entry(conn, id, at, user.id, reason));
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"void", "cash_book", id, std::nullopt, std::nullopt, reason}));
  // The answer shows the day the entry belongs to, which may be earlier than today.
  const auto parsed = QX_TRY(require_stored_date(time::parse_date(entry.date)));
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  return build_cash_day(conn, time::format_date(parsed), today, at);
}

Result<CashDay> close_day(db::Connection& conn, const UserPublic& user, const CloseDayInput& input,
                          const std::optional<std::string>& denominations_json, TimePoint now) {
  const std::string at = format_instant(now);
  const std::optional<std::string> asked =
      input.businessDate.has_value() ? std::optional<std::string>(*input.businessDate) : std::nullopt;
  // Through this check a cashier can close only today, and nobody a later date.
  const std::string date = QX_TRY(resolve_cash_date(conn, user.role, asked, now));
  QX_CHECK(guards::require_open_day(conn, date));
  // The day jobs first, so the closed day holds what they make for it.
  auto parsed = QX_TRY(require_stored_date(time::parse_date(date)));
  (void)QX_TRY(expenses::generate_recurring_expenses(conn, parsed, at));
  QX_CHECK(day_jobs::run_retail_day_jobs(conn, date, at));
  // Must follow the day jobs, since an expense they create can change the expected cash stored
  // with the close.
  const CashSummary summary = QX_TRY(build_cash_summary(conn, date));
  std::int64_t difference = 0;
  // Counted minus expected, so a shortage is negative: 11750 counted against 11800 expected gives
  // -50.
  if (__builtin_sub_overflow(input.countedPaisa.value(), summary.expectedPaisa, &difference))
    return AppError::internal("cash sum overflow");
  // The summary is stored as it stood at the close.
  const std::string summary_json = wire::to_json(summary).dump();
  const std::string note = QX_TRY(limit_text(input.note, 300));
  const std::string uuid = new_ulid(now);
  db::cashbook::CloseWrite w;
  w.uuid = uuid;
  w.date = date;
  w.opening_paisa = summary.openingPaisa;
  w.expected_paisa = summary.expectedPaisa;
  w.counted_paisa = input.countedPaisa;
  w.difference_paisa = difference;
  if (denominations_json) w.denominations_json = *denominations_json;
  w.summary_json = summary_json;
  w.note = note;
  w.at = at;
  w.user_id = user.id;
  QX_CHECK(db::cashbook::write_close(conn, w));
  // The note goes into the entry too: closing the day again overwrites the
  // row's note, and each close's own stays on record here.
  const json after = {{"countedPaisa", input.countedPaisa},
                      {"date", date},
                      {"differencePaisa", difference},
                      {"expectedPaisa", summary.expectedPaisa},
                      {"note", note}};
  // The entity id is 0, so the date inside `after` tells which day was closed.
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"close", "day", 0, std::nullopt, after, std::nullopt}));
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  return build_cash_day(conn, date, today, at);
}

Result<CashDay> reopen_day(db::Connection& conn, const UserPublic& user, std::string_view date_text,
                           const std::string& reason, TimePoint now) {
  const std::string at = format_instant(now);
  auto parsed = time::parse_date(date_text);
  if (!parsed) return AppError::validation("errors.dateFormat");
  // Written out afresh so that the lookup uses the same form of date that close_day stores.
  const std::string date = time::format_date(*parsed);
  // False means there was no close to undo; returning here keeps a reopening that did not happen
  // out of the audit.
  if (!QX_TRY(db::cashbook::reopen(conn, date, at, user.id, reason))) return AppError::validation("errors.dayNotClosed");
  const json after = {{"date", date}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id, AuditEntry{"reopen", "day", 0, std::nullopt, after, reason}));
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  return build_cash_day(conn, date, today, at);
}

Result<CashDay> start_shift(db::Connection& conn, const UserPublic& user, TimePoint now) {
  const std::string at = format_instant(now);
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  QX_CHECK(guards::require_open_day(conn, today));
  // The lookup takes no date, so an open shift from an earlier day also blocks a new one.
  if (QX_TRY(db::cashbook::any_open_shift(conn))) return AppError::validation("errors.shiftOpen");
  QX_CHECK(db::cashbook::insert_shift(conn, new_ulid(now), today, user.id, at));
  return build_cash_day(conn, today, today, at);
}

Result<CashDay> end_shift(db::Connection& conn, const UserPublic& user, const EndShiftInput& input, TimePoint now) {
  const std::string at = format_instant(now);
  auto open = QX_TRY(db::cashbook::open_shift(conn));
  if (!open) return AppError::validation("errors.noShift");
  // A cashier may end only their own shift; other roles may end anyone's.
  if (open->user_id != user.id && user.role == Role::cashier) return AppError(ErrorKind::Forbidden);
  // The cash goes to somebody who can sign in, never to a made-up id.
  if (input.handedToUserId && !QX_TRY(db::cashbook::active_user(conn, *input.handedToUserId)))
    return AppError(ErrorKind::NotFound);
  // The shift's own business date is used, because it may have been started on an earlier day than
  // today.
  const auto parsed = QX_TRY(require_stored_date(time::parse_date(open->business_date)));
  const std::string date = time::format_date(parsed);
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  // Built before the write, while the shift is still open, so its window runs up to `at` and its
  // expected cash covers everything before that moment.
  const CashDay before = QX_TRY(build_cash_day(conn, date, today, at));
  std::int64_t expected = 0;
  for (const auto& s : before.shifts)
    if (s.id == open->id) expected = s.expectedPaisa;
  const std::string note = QX_TRY(limit_text(input.note, 200));
  // Stores the expected figure with the shift; later builds of the day use a stored figure instead
  // of summing again.
  QX_CHECK(db::cashbook::end_shift(conn, open->id, at, expected, input.countedPaisa, input.handedToUserId, note));
  const json after = {{"countedPaisa", input.countedPaisa}, {"expectedPaisa", expected}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"end_shift", "shift", open->id, std::nullopt, after, std::nullopt}));
  return build_cash_day(conn, date, today, at);
}

Result<std::vector<TipRow>> add_tip(db::Connection& conn, const UserPublic& user, std::int64_t invoice_id,
                                    std::int64_t staff_id, Amount<"errors.paymentAmount"> amount_paisa, TimePoint now) {
  const std::string at = format_instant(now);
  auto date = QX_TRY(db::cashbook::live_invoice_date(conn, invoice_id));
  if (!date) return AppError(ErrorKind::NotFound);
  // What matters is the day of the invoice, not today: a tip cannot be added to an invoice whose
  // day is closed.
  QX_CHECK(guards::require_open_day(conn, *date));
  if (!QX_TRY(db::cashbook::staff_active(conn, staff_id))) return AppError::validation("errors.staffGone");
  if (amount_paisa < 1) return AppError::validation("errors.paymentAmount");
  QX_CHECK(db::cashbook::insert_tip(conn, new_ulid(now), invoice_id, staff_id, amount_paisa, at));
  const json after = {{"amountPaisa", amount_paisa.value()}, {"staffId", staff_id}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"tip", "invoice", invoice_id, std::nullopt, after, std::nullopt}));
  return db::cashbook::load_tip_rows(conn, invoice_id, false);
}

Result<std::vector<TipRow>> pay_tips(db::Connection& conn, const UserPublic& user, std::int64_t staff_id,
                                     TimePoint now) {
  const std::string at = format_instant(now);
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  // The payout is booked on today's date, whatever days the tips came from, so only today has to
  // be open.
  QX_CHECK(guards::require_open_day(conn, today));
  // The number of tips paid, not an amount. Zero ends the command before an audit entry is
  // written.
  const std::int64_t paid = QX_TRY(db::cashbook::pay_out(conn, staff_id, at, today, user.id));
  if (paid == 0) return AppError::validation("errors.noTips");
  const json after = {{"tips", paid}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"pay_tips", "staff", staff_id, std::nullopt, after, std::nullopt}));
  return db::cashbook::load_tip_rows(conn, std::nullopt, true);
}

}  // namespace qalix::services::cashbook
