// What a deletion (a void, a cancel) would be refused with, asked before the
// screen asks its reason: each kind of deletion names the check its own write
// runs on the stored rows, and the answer is that check's, so the question
// and the write never disagree. Used by the `deletion_refusal` command.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"
#include "services/guards.h"

namespace qalix::services::deletions {

// The deletions a screen asks a reason for, one a write command (and, for a
// statement's entries and the money books, the kind it takes):
// delete_category, delete_brand, delete_unit_conversion, delete_product,
// delete_customer, delete_vehicle, delete_supplier, delete_invoice,
// delete_account_entry (opening, receipt, refund, adjustment), delete_coupon,
// cancel_purchase_order, delete_supplier_payment, void_cash_entry,
// delete_money (expense, revenue), cancel_job_card. A purchase's own view
// carries the refusal of delete_purchase.
enum class Deletion {
  category,
  brand,
  unit_conversion,
  product,
  customer,
  vehicle,
  supplier,
  invoice,
  opening_balance,
  customer_receipt,
  customer_refund,
  customer_adjustment,
  coupon,
  purchase_order,
  supplier_payment,
  cash_entry,
  expense,
  revenue,
  job_card,
};
QX_ENUM(Deletion, "src/commands/deletions", category, brand, unit_conversion, product, customer, vehicle, supplier,
        invoice, opening_balance, customer_receipt, customer_refund, customer_adjustment, coupon, purchase_order,
        supplier_payment, cash_entry, expense, revenue, job_card)

// The message key the deletion of record `id` would be refused with now, or
// none while it may go; what the write would fail with otherwise (not found,
// a module off). Writes nothing; the caller holds the database lock.
Result<guards::Refusal> deletion_refusal(db::Connection& conn, Deletion deletion, std::int64_t id);

}  // namespace qalix::services::deletions
