// The cash side of the shop's money: the cash summary and the cash day of a
// business date, manual cash-book entries, the day close and its reopening,
// cashier shifts and staff tips.
//
// Every writer here runs inside the caller's write transaction (the command's
// in_write_tx), writes its audit entry (none for starting a shift) and answers
// what it changed read back inside that transaction. The readers only read,
// on the caller's connection, under the caller's database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/cashbook/cashbook.h"
#include "services/guards.h"

namespace qalix::services::cashbook {

using db::cashbook::CashDay;
using db::cashbook::CashEntry;
using db::cashbook::CashLine;
using db::cashbook::CashMove;
using db::cashbook::CashSummary;
using db::cashbook::DayClose;
using db::cashbook::Denomination;
using db::cashbook::LineKind;
using db::cashbook::NonCash;
using db::cashbook::OpeningSource;
using db::cashbook::Shift;
using db::cashbook::TipRow;

// The manual cash-book kinds.
enum class CashKind { opening, to_owner, from_owner, other_in, other_out };
QX_ENUM(CashKind, "src/commands/cashbook", opening, to_owner, from_owner, other_in, other_out)

struct CashEntryInput {
  CashKind kind{};
  Amount<"errors.paymentAmount"> amountPaisa;
  std::string note;
  bool operator==(const CashEntryInput&) const = default;
};
QX_RECORD(CashEntryInput, "src/commands/cashbook", kind, amountPaisa, note)

struct EndShiftInput {
  Amount<"errors.paymentAmount"> countedPaisa;
  std::optional<Counted<counts::Id>> handedToUserId;
  std::string note;
  bool operator==(const EndShiftInput&) const = default;
};
QX_RECORD(EndShiftInput, "src/commands/cashbook", countedPaisa, handedToUserId, note)

struct CloseDayInput {
  // Absent or null: today's business date.
  wire::MayBeAbsent<std::string> businessDate;
  Amount<"errors.paymentAmount"> countedPaisa;
  // Absent or null: the count was not broken down.
  wire::MayBeAbsent<std::vector<Denomination>> denominations;
  std::string note;
  bool operator==(const CloseDayInput&) const = default;
};
QX_RECORD(CloseDayInput, "src/commands/cashbook", businessDate, countedPaisa, denominations, note)

// ---- reads ----

// The summed amount and the row count of one cash kind over from..to.
Result<std::pair<std::int64_t, std::int64_t>> sum_cash_line(db::Connection& conn, LineKind kind,
                                                            std::string_view from, std::string_view to);

// The cash summary of one business date ("YYYY-MM-DD"): the opening (entered,
// else carried from the latest still-closed earlier day, else none), the
// fifteen lines, the totals and the non-cash takings. Totals are checked
// sums; an overflow is an internal error, never a wrapped figure.
Result<CashSummary> build_cash_summary(db::Connection& conn, std::string_view date);

// The cash day of `date`: its summary, movements, entries, close and shifts.
// `today` is today's business date, `now` the command's timestamp text (the
// end of an open shift's window).
Result<CashDay> build_cash_day(db::Connection& conn, std::string_view date, std::string_view today,
                               std::string_view now);

// The denominations stored with a close, read leniently: text that is not an
// array of stored counts gives an empty list, never an error.
std::vector<Denomination> read_stored_denominations(std::optional<std::string_view> text);

// The business date a cash-day command works on: today without a date; a
// text that is no date "errors.dateFormat", a later date
// "errors.dateInFuture", an earlier one Forbidden for a cashier.
Result<std::string> resolve_cash_date(db::Connection& conn, Role role, const std::optional<std::string>& date,
                                      TimePoint now);

// ---- the close's count, checked before the transaction ----

// Checks the counted notes against the values on offer (the shop's
// `cash_denominations_json`; text that is not an array of integers offers
// none) and their sum against `counted`; gives the denominations as stored.
// "errors.denominations" for a value not on offer (a count outside 0..100000
// is refused as it is read: see Denomination), "errors.denominationsMismatch"
// when the sum differs (or would overflow).
Result<std::string> check_denominations(std::string_view offered_json, const std::vector<Denomination>& counted_notes,
                                        std::int64_t counted);

// ---- writes ----

Result<CashDay> add_cash_entry(db::Connection& conn, const UserPublic& user, const CashEntryInput& input,
                               TimePoint now);
Result<CashDay> void_cash_entry(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                const std::string& reason, TimePoint now);
// What void_cash_entry would be refused with now, by the same check (its
// day closed); not found as it answers. Writes nothing.
Result<guards::Refusal> cash_entry_void_refusal(db::Connection& conn, std::int64_t id);

// Closes the date: the day jobs (recurring expenses up to the date, loyalty
// expiry, the due-list rebuild), then the summary, then the close row, all in
// the caller's transaction. `denominations_json` as check_denominations gave it.
Result<CashDay> close_day(db::Connection& conn, const UserPublic& user, const CloseDayInput& input,
                          const std::optional<std::string>& denominations_json, TimePoint now);
Result<CashDay> reopen_day(db::Connection& conn, const UserPublic& user, std::string_view date,
                           const std::string& reason, TimePoint now);

Result<CashDay> start_shift(db::Connection& conn, const UserPublic& user, TimePoint now);
Result<CashDay> end_shift(db::Connection& conn, const UserPublic& user, const EndShiftInput& input, TimePoint now);

Result<std::vector<TipRow>> add_tip(db::Connection& conn, const UserPublic& user, std::int64_t invoice_id,
                                    std::int64_t staff_id, Amount<"errors.paymentAmount"> amount_paisa, TimePoint now);
Result<std::vector<TipRow>> pay_tips(db::Connection& conn, const UserPublic& user, std::int64_t staff_id,
                                     TimePoint now);

}  // namespace qalix::services::cashbook
