// Customer accounts outside the bills: the statement with the ageing of what
// is owed, receipts and the payback of advances, opening balances, balance
// adjustments, the deletion of such entries, and the receivables and
// promised-payment lists.
//
// Every write here takes the open connection inside the caller's write
// transaction (after the write gate), checks the stored rows, writes through
// db/repo/customer_payments, refreshes the cached balance, appends its audit
// entry and reads its answer back, all before the caller's COMMIT. The reads
// take the connection under the caller's database lock.
//
// A customer's balance stays in the 64-bit range: a write whose entry would
// carry the balance (or any running sum of the statement) out of it is
// refused with "errors.paymentAmount" and writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/lenient_record.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/customer_payments.h"
#include "db/repo/ledger.h"
#include "services/guards.h"

namespace qalix::services::accounts {

using db::customer_payments::PaymentReceipt;
using db::customer_payments::PromiseRow;
using db::customer_payments::ReceivableRow;
using db::customer_payments::RecoveryRow;
using db::ledger::StatementEntry;

/// Money taken from or paid back to a customer.
struct PaymentInput {
  Counted<counts::Id> customerId = 0;
  /// Above zero.
  SignedAmount<"errors.paymentAmount"> amountPaisa;
  /// None: cash.
  std::optional<Counted<counts::Id>> paymentTypeId;
  std::string reference;
  std::string note;
  bool operator==(const PaymentInput&) const = default;
};
QX_RECORD(PaymentInput, "src/commands/accounts", customerId, amountPaisa, paymentTypeId, reference, note)
QX_LENIENT_RECORD(PaymentInput, R"({"paymentTypeId": null})")

struct OpeningInput {
  Counted<counts::Id> customerId = 0;
  // Positive: owed to the shop; negative: an advance.
  SignedAmount<"errors.paymentAmount"> amountPaisa;
  std::string asOfDate;
  std::string note;
  bool operator==(const OpeningInput&) const = default;
};
QX_RECORD(OpeningInput, "src/commands/accounts", customerId, amountPaisa, asOfDate, note)

struct AdjustBalanceInput {
  Counted<counts::Id> customerId = 0;
  // Positive: the customer owes more; negative: less.
  SignedAmount<"errors.paymentAmount"> amountPaisa;
  std::string reason;
  bool operator==(const AdjustBalanceInput&) const = default;
};
QX_RECORD(AdjustBalanceInput, "src/commands/accounts", customerId, amountPaisa, reason)

/// One customer's account: the live balance, the statement and its ageing.
struct CustomerAccount {
  std::int64_t customerId = 0;
  std::string name;
  std::string phone;
  /// Computed from the entries (not the cached column).
  std::int64_t balancePaisa = 0;
  std::optional<std::int64_t> creditLimitPaisa;
  std::vector<StatementEntry> entries;
  /// What is owed by age: 0–30, 31–60, 61–90, 91+ days.
  std::array<std::int64_t, 4> ageing{};
  bool operator==(const CustomerAccount&) const = default;
};
QX_RECORD(CustomerAccount, "src/commands/accounts", customerId, name, phone, balancePaisa, creditLimitPaisa, entries,
          ageing)

/// Who owes the shop, with the ageing of each debt measured from `asOf`.
struct Receivables {
  std::string asOf;
  std::vector<ReceivableRow> rows;
  std::int64_t totalPaisa = 0;
  std::array<std::int64_t, 4> ageingTotal{};
  bool operator==(const Receivables&) const = default;
};
QX_RECORD(Receivables, "src/commands/accounts", asOf, rows, totalPaisa, ageingTotal)

// What a statement still owes, by the age of each unpaid debt on `today`:
// every credit of the statement (wherever it stands) pays the debts oldest
// first; the rest of each debt goes to bucket 0 (0–30 days old, and any
// debt dated after today or with a date that does not read), 1 (31–60),
// 2 (61–90) or 3 (91 and older). The buckets add up to the larger of 0 and
// the statement's sum. Pure: no database, no allocation.
std::array<std::int64_t, 4> compute_ageing(std::span<const StatementEntry> statement, date::year_month_day today);

// The account of any customer row (deleted and merged ones too); NotFound
// without a row. Takes no lock of its own.
Result<CustomerAccount> build_customer_account(db::Connection& conn, TimePoint now, std::int64_t customer_id);

// The row `id` as a receipt, deleted or not, with the customer's balance as
// it is now; NotFound without a row.
Result<PaymentReceipt> load_payment_receipt(db::Connection& conn, std::int64_t id);

// ---- writes (inside the caller's write transaction, after the gate) ----

// Every amount of an account entry lies within kMaxAmountPaisa either side of
// zero, else "errors.paymentAmount".
//
// A receipt dated today: "errors.customerGone", "errors.paymentAmount" (0 or
// less, or above the limit), "errors.dayClosed", "errors.paymentType", "errors.tooLong".
Result<PaymentReceipt> receive_payment(db::Connection& conn, const UserPublic& user, const PaymentInput& input,
                                       TimePoint now, std::string_view at);
// The payback of part or all of the advance held now: "errors.refundAdvance"
// unless 0 < amount ≤ the advance ("errors.paymentAmount" above the money
// limit); otherwise as receive_payment.
Result<PaymentReceipt> refund_advance(db::Connection& conn, const UserPublic& user, const PaymentInput& input,
                                      TimePoint now, std::string_view at);
// "errors.customerGone", "errors.dateFormat", "errors.openingBalance" (zero,
// or dated after today), "errors.paymentAmount" (beyond the money limit),
// "errors.tooLong". Closed days are no bar.
Result<CustomerAccount> add_opening_balance(db::Connection& conn, const UserPublic& user, const OpeningInput& input,
                                            TimePoint now, std::string_view at);
// `reason` is already checked and trimmed. "errors.customerGone",
// "errors.paymentAmount" (zero, or beyond the money limit). Closed days are
// no bar.
Result<CustomerAccount> adjust_balance(db::Connection& conn, const UserPublic& user, const AdjustBalanceInput& input,
                                       std::string_view reason, TimePoint now, std::string_view at);
// Takes back one live entry: `kind` "opening" names an opening balance;
// "receipt", "refund" or "adjustment" a customer payment of that stored
// kind. NotFound for any other kind, a row of another kind, or none live;
// "errors.paymentWithInvoice" for money collected with a bill;
// "errors.dayClosed" for a payment of a closed day. `reason` is already
// checked and trimmed.
Result<CustomerAccount> delete_account_entry(db::Connection& conn, const UserPublic& user, std::string_view kind,
                                             std::int64_t id, std::string_view reason, TimePoint now,
                                             std::string_view at);
// What delete_account_entry would be refused with now, by the same checks
// (none while it may go); not found as it answers. Writes nothing.
Result<guards::Refusal> account_entry_deletion_refusal(db::Connection& conn, std::string_view kind, std::int64_t id);

// ---- lists (under the caller's database lock) ----

// Every live customer whose cached balance is above 0, each aged from its
// statement against today.
Result<Receivables> receivables(db::Connection& conn, TimePoint now);
// The promises due within `days` of today (below 1: today; above 365: 365)
// and every overdue one.
Result<std::vector<PromiseRow>> promises(db::Connection& conn, TimePoint now, std::int64_t days);

}  // namespace qalix::services::accounts
