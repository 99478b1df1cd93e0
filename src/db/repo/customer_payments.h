// The SQL of a customer's account entries outside the bills: the rows of
// customer_payments (receipts, refunds of advances, adjustments, and the old
// balance a bill collects) and of customer_opening_balances, and the account
// lists read from them (receivables, recovery, promised payments).
//
// This file is the one writer of both tables; the invoice engine writes and
// retires the receipt a bill collects through the functions below marked so.
// The caller holds the database lock; the writers run inside the caller's
// write transaction. Nothing here checks rules, refreshes the cached balance
// or audits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::customer_payments {

/// A customer's payment, the payback of an advance or an adjustment, as printed.
struct PaymentReceipt {
  std::int64_t id = 0;
  /// receipt | refund | adjustment
  std::string kind;
  std::string businessDate;
  std::string createdAt;
  std::string customerName;
  std::string customerPhone;
  std::int64_t amountPaisa = 0;
  /// The payment type's name; empty when the row has none.
  std::string paymentType;
  std::string reference;
  std::string note;
  /// The customer's balance when the receipt was read (not when it was written).
  std::int64_t balanceAfterPaisa = 0;
  /// The recording user's name; empty when none.
  std::string receivedBy;
  bool operator==(const PaymentReceipt&) const = default;
};
QX_RECORD(PaymentReceipt, "src/commands/accounts", id, kind, businessDate, createdAt, customerName, customerPhone,
          amountPaisa, paymentType, reference, note, balanceAfterPaisa, receivedBy)

/// One customer who owes the shop.
struct ReceivableRow {
  std::int64_t customerId = 0;
  std::string name;
  std::string phone;
  /// The cached balance (above 0).
  std::int64_t balancePaisa = 0;
  std::optional<std::int64_t> creditLimitPaisa;
  /// The latest business date of a live receipt; none without one.
  std::optional<std::string> lastPaymentDate;
  /// What is owed by age: 0–30, 31–60, 61–90, 91+ days.
  std::array<std::int64_t, 4> ageing{};
  bool operator==(const ReceivableRow&) const = default;
};
QX_RECORD(ReceivableRow, "src/commands/accounts", customerId, name, phone, balancePaisa, creditLimitPaisa,
          lastPaymentDate, ageing)

/// One live receipt of the recovery list.
struct RecoveryRow {
  std::int64_t id = 0;
  std::string businessDate;
  std::int64_t customerId = 0;
  std::string customer;
  std::int64_t amountPaisa = 0;
  std::string paymentType;
  std::string reference;
  /// The bill the receipt was collected with; none for a receipt of its own.
  std::optional<std::string> invoiceNo;
  std::optional<std::string> receivedBy;
  bool operator==(const RecoveryRow&) const = default;
};
QX_RECORD(RecoveryRow, "src/commands/accounts", id, businessDate, customerId, customer, amountPaisa, paymentType,
          reference, invoiceNo, receivedBy)

/// A credit bill with a promised payment date, of a customer who still owes.
struct PromiseRow {
  std::int64_t invoiceId = 0;
  std::string invoiceNo;
  std::string businessDate;
  std::string promissoryDate;
  std::int64_t customerId = 0;
  std::string customer;
  std::string phone;
  std::int64_t creditPaisa = 0;
  /// The customer's cached balance now.
  std::int64_t balancePaisa = 0;
  /// The promised date lies before today's business date.
  bool overdue = false;
  bool operator==(const PromiseRow&) const = default;
};
QX_RECORD(PromiseRow, "src/commands/accounts", invoiceId, invoiceNo, businessDate, promissoryDate, customerId,
          customer, phone, creditPaisa, balancePaisa, overdue)

// ---- the customer ----

struct Contact {
  std::string name;
  std::string phone;
  std::optional<std::int64_t> credit_limit_paisa;
};
// The customer row whatever its state (deleted and merged ones too); none
// without a row.
Result<std::optional<Contact>> find_customer(Connection& conn, std::int64_t customer_id);
// The customer when its row is live (not marked deleted); none otherwise.
Result<std::optional<Contact>> find_live_customer(Connection& conn, std::int64_t customer_id);

// Whether the payment type exists, is active and is not store credit.
Result<bool> payment_type_allowed(Connection& conn, std::int64_t payment_type_id);

// ---- writers ----

struct PaymentInsert {
  std::string_view uuid;
  std::int64_t customer_id = 0;
  std::string_view kind;  // "receipt", "refund" or "adjustment"
  std::int64_t amount_paisa = 0;
  std::optional<std::int64_t> payment_type_id;
  std::string_view reference;
  std::string_view note;
  std::string_view business_date;
  std::string_view at;
  std::int64_t user_id = 0;
};
// One account entry without an invoice; gives its id.
Result<std::int64_t> insert_payment(Connection& conn, const PaymentInsert& p);

struct OpeningInsert {
  std::string_view uuid;
  std::int64_t customer_id = 0;
  std::int64_t amount_paisa = 0;
  std::string_view as_of_date;
  std::string_view note;
  std::string_view at;
  std::int64_t user_id = 0;
};
Result<std::int64_t> insert_opening(Connection& conn, const OpeningInsert& o);

struct LivePayment {
  std::int64_t customer_id = 0;
  std::string kind;
  std::optional<std::int64_t> invoice_id;
  std::string business_date;
};
// The live customer_payments row `id`; none when missing or deleted.
Result<std::optional<LivePayment>> find_live_payment(Connection& conn, std::int64_t id);
// The customer of the live opening `id`; none when missing or deleted.
Result<std::optional<std::int64_t>> find_live_opening(Connection& conn, std::int64_t id);
// Stamp the deletion marks on one live row (nothing else changes).
Status mark_payment_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                            std::string_view reason);
Status mark_opening_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                            std::string_view reason);

// ---- the old balance a bill collects (written only by the invoice engine) ----

// The receipt of `amount_paisa` collected with the bill, dated as the bill.
Status insert_bill_collection(Connection& conn, std::int64_t invoice_id, std::int64_t customer_id,
                              std::int64_t amount_paisa, std::int64_t payment_type_id, std::string_view business_date,
                              std::string_view at, std::int64_t user_id);
// Marks the bill's live collections deleted with `why` ("invoice edited",
// "invoice deleted").
Status retire_bill_collections(Connection& conn, std::int64_t invoice_id, std::string_view at, std::int64_t user_id,
                               std::string_view why);

// ---- reads ----

struct StoredReceipt {
  std::int64_t customer_id = 0;
  PaymentReceipt receipt;
};
// The row `id` printed as a receipt, deleted or not (its customer too), with
// balanceAfterPaisa still 0 (the caller computes it); none without a row.
Result<std::optional<StoredReceipt>> load_receipt(Connection& conn, std::int64_t id);

// Every live customer whose cached balance is above 0, largest first, then
// by name (byte order), with `ageing` still zero.
Result<std::vector<ReceivableRow>> load_receivable_rows(Connection& conn);
// The live receipts dated `from` to `to` (both "YYYY-MM-DD", included), by
// date, then id.
Result<std::vector<RecoveryRow>> load_recovery(Connection& conn, std::string_view from, std::string_view to);
// The live bills promised by `limit` ("YYYY-MM-DD", past ones included) of
// customers whose cached balance is above 0, earliest promise first, then by
// customer name; `overdue` still false.
Result<std::vector<PromiseRow>> load_promises(Connection& conn, std::string_view limit);

}  // namespace qalix::db::customer_payments
