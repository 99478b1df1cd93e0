// Purchasing commands: purchase orders from draft to received, direct
// stock-in, supplier payments and ledger, cancelling and deleting purchases,
// returns to suppliers. Every command needs the canAddInventory flag; the
// writes run in one write transaction each and answer what they changed,
// read back before COMMIT.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/purchases.h"
#include "db/repo/supplier_payments.h"
#include "services/purchasing.h"

namespace qalix::commands::purchases {

using db::purchases::PoRow;
using db::purchases::PoView;
using db::purchases::SupplierReturnView;
using db::supplier_payments::SupplierLedger;
using services::purchasing::PayNow;
using services::purchasing::PoInput;
using services::purchasing::ReceiveInput;
using services::purchasing::SupplierReturnInput;

using services::purchasing::PoFilter;
using services::purchasing::SupplierPaymentInput;

// A purchase bought and received in one step; the supplier may be null
// (works with the purchase_orders module off).
Result<PoView> stock_in(AppState& state, PoInput input, PayNow pay);
// Creates (no id) or rewrites an order that has not started arriving.
Result<PoView> save_purchase_order(AppState& state, std::optional<Counted<counts::Id>> id, PoInput input, bool ordered);
// Books goods that arrived for an order, optionally paying the supplier.
Result<PoView> receive_purchase_order(AppState& state, Counted<counts::Id> id, ReceiveInput input);
// A draft or ordered order given up; nothing else changes.
Result<PoView> cancel_purchase_order(AppState& state, Counted<counts::Id> id, std::string reason);
// Marks an order deleted and undoes its stock, serials and payments.
Result<void> delete_purchase(AppState& state, Counted<counts::Id> id, std::string reason);
Result<PoView> get_purchase_order(AppState& state, Counted<counts::Id> id);
Result<wire::Page<PoRow>> list_purchase_orders(AppState& state, PoFilter filter);
Result<SupplierLedger> pay_supplier(AppState& state, SupplierPaymentInput input);
Result<SupplierLedger> delete_supplier_payment(AppState& state, Counted<counts::Id> id, std::string reason);
Result<SupplierLedger> supplier_ledger(AppState& state, Counted<counts::Id> supplier_id);
// A debit note: goods back to the supplier, out of stock, off the balance.
Result<SupplierReturnView> return_to_supplier(AppState& state, SupplierReturnInput input);

}  // namespace qalix::commands::purchases
