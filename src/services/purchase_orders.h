// Saving a purchase: goods stocked in at once on an order that closes on the
// spot (with an optional payment), and a purchase order saved as a draft or
// as ordered. Built on the purchasing rules; each runs inside the caller's
// write transaction, which rolls everything back on error, and appends its
// audit entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/purchases.h"
#include "services/guards.h"
#include "services/purchasing.h"

namespace qalix::services::purchase_orders {

// Stocks `input` in on a new order received in full today, pays `pay` to its
// supplier when above zero, and answers the order as stored. Refusals include
// "errors.supplierGone", the line and charge checks, "errors.dayClosed" and
// "errors.paymentNeedsSupplier".
Result<db::purchases::PoView> stock_in(db::Connection& conn, const UserPublic& user, const purchasing::PoInput& input,
                                       const purchasing::PayNow& pay, TimePoint now, std::string_view at);

// Creates (no id) or updates the purchase order, as "ordered" or "draft", and
// answers it as stored. Refusals include the purchase orders module off,
// "errors.supplierRequired", the supplier, line and charge checks, not found,
// "errors.poLocked" and, for an update from a form read before the order's
// last change (`input.version` not its own), "errors.orderSavedSince".
Result<db::purchases::PoView> save_purchase_order(db::Connection& conn, const UserPublic& user,
                                                  std::optional<std::int64_t> id, const purchasing::PoInput& input,
                                                  bool ordered, TimePoint now, std::string_view at);

// Receives `input`'s lines on an open order (closing it when asked), pays
// its supplier when above zero, and answers the order as stored. Refusals
// include the module off, not found, "errors.poLocked", "errors.dayClosed",
// "errors.paymentNeedsSupplier" and "errors.supplierGone".
Result<db::purchases::PoView> receive_purchase_order(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                                     const purchasing::ReceiveInput& input, TimePoint now,
                                                     std::string_view at);

// Cancels a draft or ordered order; anything else is "errors.poLocked".
Result<db::purchases::PoView> cancel_purchase_order(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                                    std::string_view why, std::string_view at);
// What cancel_purchase_order would be refused with now, by the same check;
// not found as it answers. Writes nothing.
Result<guards::Refusal> purchase_order_cancel_refusal(db::Connection& conn, std::int64_t id);

// Deletes a live order and undoes its stock and money; a deleted one is not
// found.
Status delete_purchase(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view why,
                       TimePoint now, std::string_view at);

// Pays `input.pay` to the supplier, on account or against its live order,
// booked on today's business date, and answers the supplier's ledger.
// Refusals: "errors.supplierGone", "errors.poGone", "errors.dayClosed", the
// payment checks of purchasing::record_supplier_payment.
Result<db::supplier_payments::SupplierLedger> pay_supplier(db::Connection& conn, const UserPublic& user,
                                                           const purchasing::SupplierPaymentInput& input,
                                                           TimePoint now, std::string_view at);

// Deletes the live supplier payment `id` for `why` (already checked) and
// answers its supplier's ledger. Refusals: not found, "errors.dayClosed"
// (the payment's own day is closed).
Result<db::supplier_payments::SupplierLedger> delete_supplier_payment(db::Connection& conn, const UserPublic& user,
                                                                      std::int64_t id, std::string_view why,
                                                                      std::string_view at);
// What delete_supplier_payment would be refused with now, by the same check;
// not found as it answers. Writes nothing.
Result<guards::Refusal> supplier_payment_deletion_refusal(db::Connection& conn, std::int64_t id);

// Returns goods to a supplier on one debit note, booked on today's business
// date even when that day is closed, and answers the note as stored.
// Refusals: those of purchasing::return_goods.
Result<db::purchases::SupplierReturnView> return_to_supplier(db::Connection& conn, const UserPublic& user,
                                                             const purchasing::SupplierReturnInput& input,
                                                             std::string_view why, TimePoint now, std::string_view at);

}  // namespace qalix::services::purchase_orders
