// The SQL of the supplier account: payment rows, the payable balance that is
// cached on the supplier row, and the supplier ledger. The caller holds the
// database lock; the writers run inside the caller's write transaction.
//
// suppliers.balance_paisa is written only here (the parties repo keeps the
// rest of the supplier row and never touches the balance), and only by
// store_supplier_balance with a figure summed from the rows.
//
// Invariant kept by purchasing: a live payment made against an order carries
// that order's supplier (paying checks it, receiving and stock-in pay the
// order's own supplier, and an order with live payments cannot move to
// another supplier). The payment rows and the live-payment test by order
// rely on it to go through the supplier index; the sum of an order's live
// payments reads the index of live payments by order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::supplier_payments {

// One live supplier payment, as the order view and the ledger list it.
struct SupplierPaymentRow {
  std::int64_t id = 0;
  std::string businessDate;
  std::int64_t amountPaisa = 0;
  std::string paymentType;
  std::string reference;
  std::string note;
  std::optional<std::string> poNo;
  bool operator==(const SupplierPaymentRow&) const = default;
};
QX_RECORD(SupplierPaymentRow, "src/db/repo/supplier_payments", id, businessDate, amountPaisa, paymentType, reference,
          note, poNo)

struct LedgerEntry {
  std::string date;
  std::string kind;  // "opening", "purchase", "return", "payment"
  std::string reference;
  std::optional<std::int64_t> poId;
  std::optional<std::int64_t> paymentId;
  std::int64_t amountPaisa = 0;
  std::int64_t balancePaisa = 0;
  bool operator==(const LedgerEntry&) const = default;
};
QX_RECORD(LedgerEntry, "src/db/repo/supplier_payments", date, kind, reference, poId, paymentId, amountPaisa,
          balancePaisa)

struct SupplierLedger {
  std::int64_t supplierId = 0;
  std::string name;
  std::vector<LedgerEntry> entries;
  std::int64_t balancePaisa = 0;
  std::vector<SupplierPaymentRow> payments;
  bool operator==(const SupplierLedger&) const = default;
};
QX_RECORD(SupplierLedger, "src/db/repo/supplier_payments", supplierId, name, entries, balancePaisa, payments)

// Which payments a list shows: those of one order or of one supplier. Each
// picks one fixed SQL condition; no caller text reaches the query.
enum class PaymentScope { order, supplier };

// The live payments of the scope's id, by business date, then id.
Result<std::vector<SupplierPaymentRow>> load_payment_rows(Connection& conn, PaymentScope scope, std::int64_t id);

struct PaymentInsert {
  std::string_view uuid;
  std::int64_t supplier_id = 0;
  std::optional<std::int64_t> po_id;
  std::string_view business_date;
  std::int64_t amount_paisa = 0;
  std::int64_t payment_type_id = 0;
  std::string_view reference;
  std::string_view note;
  std::string_view at;
  std::int64_t user_id = 0;
};
Result<std::int64_t> insert_payment(Connection& conn, const PaymentInsert& p);

// Whether the payment type exists, is active and is not store credit.
Result<bool> payment_type_usable(Connection& conn, std::int64_t payment_type_id);

// The sum of the order's live payments (0 without any).
Result<std::int64_t> sum_po_payments(Connection& conn, std::int64_t po_id);
// Whether the order has a live payment.
Result<bool> has_live_payments(Connection& conn, std::int64_t po_id);

// The balance summed from the rows: live opening balances + payable amounts
// of the supplier's orders − live payments − returns.
Result<std::int64_t> compute_supplier_balance(Connection& conn, std::int64_t supplier_id);
Status store_supplier_balance(Connection& conn, std::int64_t supplier_id, std::int64_t balance_paisa,
                              std::string_view at);

struct LivePayment {
  std::int64_t supplier_id = 0;
  std::optional<std::int64_t> po_id;
  std::int64_t amount_paisa = 0;
  std::string business_date;
};
Result<std::optional<LivePayment>> find_live_payment(Connection& conn, std::int64_t id);
Status mark_payment_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                            std::string_view reason);
// Marks every live payment against the order deleted.
Status mark_order_payments_deleted(Connection& conn, std::int64_t po_id, std::string_view at, std::int64_t user_id,
                                   std::string_view reason);

// The supplier's company name, deleted or not; none without a row.
Result<std::optional<std::string>> supplier_name(Connection& conn, std::int64_t supplier_id);
// Whether a supplier row with that id is live (not marked deleted).
Result<bool> supplier_live(Connection& conn, std::int64_t supplier_id);

// The ledger lines in ledger order, with `balancePaisa` still 0.
Result<std::vector<LedgerEntry>> load_ledger_lines(Connection& conn, std::int64_t supplier_id);

}  // namespace qalix::db::supplier_payments
