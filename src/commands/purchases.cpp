/*
 * Runs the purchasing commands as a thin layer over the purchase services, with the same
 * permission asked for reads and writes. A write reads the clock once, checks the user and any
 * reason, formats the time, and only then opens its transaction, where the service does the work
 * and its answer is returned. Reads check the permission, then lock the database for a single
 * load. Orders are not looked up in this layer, so an id first meets the database under the lock
 * or inside the transaction.
 */
#include "commands/purchases.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/paging.h"
#include "core/search.h"
#include "core/validate.h"
#include "services/purchase_orders.h"
#include "services/purchasing.h"

namespace qalix::commands::purchases {

Result<PoView> stock_in(AppState& state, PoInput input, PayNow pay) {
  // This one reading serves the permission check, the write gate and the stored time, so the three
  // cannot disagree about the moment of the purchase.
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::stock_in(conn, user, input, pay, now, at);
  });
}

Result<PoView> save_purchase_order(AppState& state, std::optional<Counted<counts::Id>> id, PoInput input,
                                   bool ordered) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    // Both the optional id and `ordered` pass through untouched: whether this creates or rewrites,
    // and as a draft or an order, is left to the service.
    return services::purchase_orders::save_purchase_order(conn, user, id, input, ordered, now, at);
  });
}

Result<PoView> receive_purchase_order(AppState& state, Counted<counts::Id> id, ReceiveInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::receive_purchase_order(conn, user, id, input, now, at);
  });
}

Result<PoView> cancel_purchase_order(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // Checked before the transaction opens, so a refused reason never starts a write.
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::cancel_purchase_order(conn, user, id, why, at);
  });
}

Result<void> delete_purchase(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    return services::purchase_orders::delete_purchase(conn, user, id, why, now, at);
  });
}

Result<PoView> get_purchase_order(AppState& state, Counted<counts::Id> id) {
  // Only the verdict matters here, so the user is not kept; the writes keep it to pass on to the
  // service.
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return services::purchasing::load_purchase_view(db.conn(), id);
}

Result<wire::Page<PoRow>> list_purchase_orders(AppState& state, PoFilter filter) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  db::purchases::PoListQuery q;
  // A date that does not parse refuses the whole request. Both dates are read before the search
  // text, so a bad date is reported even when the text would give an empty page.
  q.date_from = QX_TRY(services::purchasing::parse_optional_date(filter.dateFrom));
  q.date_to = QX_TRY(services::purchasing::parse_optional_date(filter.dateTo));
  const auto typed = cap_search_text(filter.q);
  // No value means the text cannot be searched for, which answers an empty page rather than an
  // error, and without taking the lock.
  if (!typed) return wire::Page<PoRow>{};
  // Present but empty text is a different case: q.q stays unset, so the list is not narrowed by
  // text.
  if (!typed->empty()) q.q = make_like_pattern(*typed);
  q.supplier_id = filter.supplierId;
  q.status = filter.status;
  q.include_deleted = filter.includeDeleted;
  // The requested limit and offset go through the paging helpers; the query never gets the
  // caller's raw numbers.
  q.limit = page_limit(filter.limit);
  q.offset = page_offset(filter.offset);
  // Locked only now, so parsing and pattern building do not hold up other users of the database.
  auto db = state.db.lock();
  return db::purchases::list_orders(db.conn(), q);
}

Result<SupplierLedger> pay_supplier(AppState& state, SupplierPaymentInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<SupplierLedger> {
    return services::purchase_orders::pay_supplier(conn, user, input, now, at);
  });
}

// `id` names the payment, not the supplier, although the answer is the supplier's ledger.
Result<SupplierLedger> delete_supplier_payment(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<SupplierLedger> {
    return services::purchase_orders::delete_supplier_payment(conn, user, id, why, at);
  });
}

Result<SupplierLedger> supplier_ledger(AppState& state, Counted<counts::Id> supplier_id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return services::purchasing::load_supplier_ledger(db.conn(), supplier_id);
}

Result<SupplierReturnView> return_to_supplier(AppState& state, SupplierReturnInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The reason arrives inside the input here, and the input still carries the raw text into the
  // service; `why` beside it is the checked one.
  const std::string why = QX_TRY(require_reason(input.reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<SupplierReturnView> {
    return services::purchase_orders::return_to_supplier(conn, user, input, why, now, at);
  });
}

}  // namespace qalix::commands::purchases
