// The SQL of the cash book. The cash drawer: the manual cash-book entries, the day closes and
// the shifts (their one writer), and the reads the cash summary and the cash
// day are made of. Every other cash movement is read from its own table
// (invoice payments, customer payments, returns, exchanges, expenses, other
// income, supplier payments, purchases without a supplier, tips) and never
// copied here, so no movement is counted twice.
//
// The caller holds the database lock; the writers run inside the caller's
// write transaction. Every statement text is fixed: a cash line kind picks one
// of the texts below, no caller text reaches SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/amount.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::cashbook {

// The fifteen cash lines of a day, in their fixed order: six into the drawer,
// then nine out of it.
enum class LineKind {
  sales,
  receipts,
  revenue,
  tips_in,
  from_owner,
  other_in,
  returns,
  exchange_refunds,
  refunds,
  expenses,
  supplier_payments,
  cash_purchases,
  tips_out,
  to_owner,
  other_out,
};
inline constexpr LineKind kLineKinds[] = {
    LineKind::sales,          LineKind::receipts,         LineKind::revenue,    LineKind::tips_in,
    LineKind::from_owner,     LineKind::other_in,         LineKind::returns,    LineKind::exchange_refunds,
    LineKind::refunds,        LineKind::expenses,         LineKind::supplier_payments, LineKind::cash_purchases,
    LineKind::tips_out,       LineKind::to_owner,         LineKind::other_out,
};
// The kind's name as the summary and the movements write it.
std::string_view line_kind_text(LineKind k);
// True for the six kinds into the drawer.
constexpr bool line_kind_in(LineKind k) { return static_cast<int>(k) <= static_cast<int>(LineKind::other_in); }

enum class OpeningSource { entered, carried, none };
QX_ENUM(OpeningSource, "src/commands/cashbook", entered, carried, none)

struct CashLine {
  std::string kind;
  // + into the drawer, − out of it.
  std::int64_t amountPaisa = 0;
  std::int64_t count = 0;
  bool operator==(const CashLine&) const = default;
};
QX_RECORD(CashLine, "src/commands/cashbook", kind, amountPaisa, count)

struct NonCash {
  std::string paymentType;
  std::int64_t amountPaisa = 0;
  bool operator==(const NonCash&) const = default;
};
QX_RECORD(NonCash, "src/commands/cashbook", paymentType, amountPaisa)

// The cash position of one business date.
struct CashSummary {
  std::string businessDate;
  std::int64_t openingPaisa = 0;
  OpeningSource openingSource = OpeningSource::none;
  // The closed date whose count was carried; null unless carried.
  std::optional<std::string> openingFrom;
  // Always the fifteen kinds in their fixed order.
  std::vector<CashLine> lines;
  std::int64_t cashInPaisa = 0;
  // The total out of the drawer, as a positive number.
  std::int64_t cashOutPaisa = 0;
  // Opening + in − out.
  std::int64_t expectedPaisa = 0;
  // Non-cash takings, for information only.
  std::vector<NonCash> nonCash;
  bool operator==(const CashSummary&) const = default;
};
QX_RECORD(CashSummary, "src/commands/cashbook", businessDate, openingPaisa, openingSource, openingFrom, lines,
          cashInPaisa, cashOutPaisa, expectedPaisa, nonCash)

// One movement of cash into or out of the drawer.
struct CashMove {
  std::string at;
  std::string kind;
  std::string reference;
  std::string party;
  // + into the drawer, − out of it.
  std::int64_t amountPaisa = 0;
  std::optional<std::string> userName;
  bool operator==(const CashMove&) const = default;
};
QX_RECORD(CashMove, "src/commands/cashbook", at, kind, reference, party, amountPaisa, userName)

// One live manual cash-book entry.
struct CashEntry {
  std::int64_t id = 0;
  std::string kind;
  std::int64_t amountPaisa = 0;
  std::string note;
  std::string createdAt;
  std::optional<std::string> userName;
  bool operator==(const CashEntry&) const = default;
};
QX_RECORD(CashEntry, "src/commands/cashbook", id, kind, amountPaisa, note, createdAt, userName)

// How many of one note or coin were counted. The notes on offer are the shop's
// `cash_denominations` (Settings → Region & currency), each 1 to 10^8; a
// value outside that, or a count outside 0 to 100000, is
// "errors.denominations" (as is a value that is not on offer, at the close).
struct Denomination {
  // The note's value in minor units (a $20 note = 2000, a 25¢ coin = 25).
  CheckedAmount<"errors.denominations", 1, 100'000'000> valuePaisa;
  // How many of the note: a count, checked as a number is.
  CheckedAmount<"errors.denominations", 0, 100'000> count;
  bool operator==(const Denomination&) const = default;
};
QX_RECORD(Denomination, "src/commands/cashbook", valuePaisa, count)

struct DayClose {
  std::string status;
  std::int64_t expectedPaisa = 0;
  std::int64_t countedPaisa = 0;
  std::int64_t differencePaisa = 0;
  std::vector<Denomination> denominations;
  std::string note;
  std::string closedAt;
  std::optional<std::string> closedBy;
  std::optional<std::string> reopenedAt;
  std::optional<std::string> reopenReason;
  bool operator==(const DayClose&) const = default;
};
QX_RECORD(DayClose, "src/commands/cashbook", status, expectedPaisa, countedPaisa, differencePaisa, denominations, note,
          closedAt, closedBy, reopenedAt, reopenReason)

struct Shift {
  std::int64_t id = 0;
  std::int64_t userId = 0;
  std::string userName;
  std::string startedAt;
  std::optional<std::string> endedAt;
  std::int64_t openingPaisa = 0;
  // Cash expected now (open shift) or at the end.
  std::int64_t expectedPaisa = 0;
  std::optional<std::int64_t> countedPaisa;
  std::optional<std::string> handedTo;
  std::string note;
  bool operator==(const Shift&) const = default;
};
QX_RECORD(Shift, "src/commands/cashbook", id, userId, userName, startedAt, endedAt, openingPaisa, expectedPaisa,
          countedPaisa, handedTo, note)

// The cash book of one business date.
struct CashDay {
  std::string businessDate;
  bool isToday = false;
  CashSummary summary;
  std::vector<CashMove> movements;
  std::vector<CashEntry> entries;
  std::optional<DayClose> close;
  std::vector<Shift> shifts;
  bool operator==(const CashDay&) const = default;
};
QX_RECORD(CashDay, "src/commands/cashbook", businessDate, isToday, summary, movements, entries, close, shifts)

// ---- reads of the summary and the day ----

// The summed amount (positive) and the number of rows of one cash kind over
// the business dates from..to, both included.
Result<std::pair<std::int64_t, std::int64_t>> sum_cash_line(Connection& conn, LineKind kind, std::string_view from,
                                                            std::string_view to);

// The live opening entries of the date: their number and their sum.
Result<std::pair<std::int64_t, std::int64_t>> entered_opening(Connection& conn, std::string_view date);

// The latest still-closed date before `date` and its counted cash, if any.
Result<std::optional<std::pair<std::string, std::int64_t>>> carried_opening(Connection& conn, std::string_view date);

// The non-cash takings of the date (sales and customer receipts), one per
// payment type, by the type's name.
Result<std::vector<NonCash>> non_cash_takings(Connection& conn, std::string_view date);

// Every cash movement of the date from its eleven sources, by time.
Result<std::vector<CashMove>> movements_of(Connection& conn, std::string_view date);

// The live entries of the date, opening entries included, by id.
Result<std::vector<CashEntry>> entries_of(Connection& conn, std::string_view date);

// The close row of the date whatever its status, with the stored
// denominations as their raw text (null when none, or when the stored value
// is not text at all); the caller reads that text.
struct CloseRow {
  DayClose close;  // `denominations` left empty
  std::optional<std::string> denominations_json;
};
Result<std::optional<CloseRow>> close_of(Connection& conn, std::string_view date);

// The shifts of the date by start, with `openingPaisa` 0 and `expectedPaisa`
// the stored expected cash (0 while open; `ended` tells them apart).
struct ShiftRow {
  Shift shift;
  std::optional<std::int64_t> stored_expected;
};
Result<std::vector<ShiftRow>> shifts_of(Connection& conn, std::string_view date);

// ---- cash-book entries ----

Status void_live_openings(Connection& conn, std::string_view date, std::string_view at, std::int64_t user_id);
Status insert_entry(Connection& conn, std::string_view uuid, std::string_view date, std::string_view kind,
                    std::int64_t amount_paisa, std::string_view note, std::string_view at, std::int64_t user_id);
// The business date of the live entry `id`; none when missing or voided.
Result<std::optional<std::string>> live_entry_date(Connection& conn, std::int64_t id);
Status void_entry(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                  std::string_view reason);

// ---- day closes ----

struct CloseWrite {
  std::string_view uuid;
  std::string_view date;
  std::int64_t opening_paisa = 0;
  std::int64_t expected_paisa = 0;
  std::int64_t counted_paisa = 0;
  std::int64_t difference_paisa = 0;
  std::optional<std::string_view> denominations_json;
  std::string_view summary_json;
  std::string_view note;
  std::string_view at;
  std::int64_t user_id = 0;
};
// Inserts the close of the date, or, for a date closed before and since
// reopened, closes its row again with the new figures: the row keeps its
// uuid and its reopen columns.
Status write_close(Connection& conn, const CloseWrite& w);
// Marks the closed date reopened; false when the date is not closed.
Result<bool> reopen(Connection& conn, std::string_view date, std::string_view at, std::int64_t user_id,
                    std::string_view reason);

// ---- shifts ----

Result<bool> any_open_shift(Connection& conn);
Status insert_shift(Connection& conn, std::string_view uuid, std::string_view date, std::int64_t user_id,
                    std::string_view at);
struct OpenShift {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::string business_date;
};
Result<std::optional<OpenShift>> open_shift(Connection& conn);
Status end_shift(Connection& conn, std::int64_t id, std::string_view at, std::int64_t expected_paisa,
                 std::int64_t counted_paisa, std::optional<std::int64_t> handed_to, std::string_view note);
// Whether `user_id` names an active user.
Result<bool> active_user(Connection& conn, std::int64_t user_id);

// Staff tips: their one writer (recording a tip, paying out one staff
// member's unpaid tips) and the list every tip command answers with.

// One staff tip recorded on an invoice.
struct TipRow {
  std::int64_t id = 0;
  std::int64_t invoiceId = 0;
  std::string invoiceNo;
  // The invoice's business date (not the day the tip was recorded).
  std::string businessDate;
  std::int64_t staffId = 0;
  std::string staff;
  std::int64_t amountPaisa = 0;
  // The business date of the payout; null while unpaid.
  std::optional<std::string> paidOutDate;
  bool operator==(const TipRow&) const = default;
};
QX_RECORD(TipRow, "src/commands/cashbook", id, invoiceId, invoiceNo, businessDate, staffId, staff, amountPaisa,
          paidOutDate)

// The tips of one invoice (none: of every invoice), only the unpaid ones
// when `unpaid_only`; by staff name, then tip id. Deleted invoices and
// inactive staff are kept.
Result<std::vector<TipRow>> load_tip_rows(Connection& conn, std::optional<std::int64_t> invoice_id, bool unpaid_only);

// The business date of the live invoice `id`; none when missing or deleted.
Result<std::optional<std::string>> live_invoice_date(Connection& conn, std::int64_t invoice_id);
// Whether `staff_id` names an active staff member.
Result<bool> staff_active(Connection& conn, std::int64_t staff_id);

Status insert_tip(Connection& conn, std::string_view uuid, std::int64_t invoice_id, std::int64_t staff_id,
                  std::int64_t amount_paisa, std::string_view at);
// Stamps every unpaid tip of the staff member paid; the number stamped.
Result<std::int64_t> pay_out(Connection& conn, std::int64_t staff_id, std::string_view at, std::string_view date,
                             std::int64_t user_id);

}  // namespace qalix::db::cashbook
