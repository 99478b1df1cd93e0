#include "commands/purchases.h"

#include <algorithm>

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/paging.h"
#include "core/search.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/modules.h"
#include "services/purchase_orders.h"
#include "services/time.h"

namespace qalix::commands::purchases {

namespace buy = services::purchasing;
using services::audit::AuditEntry;
using services::modules::Module;

namespace {

Result<std::string> business_date_text(db::Connection& conn, TimePoint now) {
  return services::time::format_date(QX_TRY(services::time::compute_business_date(conn, now)));
}

}  // namespace

Result<PoView> stock_in(AppState& state, PoInput input, PayNow pay) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::stock_in(conn, user, input, pay, now, at);
  });
}

Result<PoView> save_purchase_order(AppState& state, std::optional<std::int64_t> id, PoInput input, bool ordered) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::save_purchase_order(conn, user, id, input, ordered, now, at);
  });
}

Result<PoView> receive_purchase_order(AppState& state, std::int64_t id, ReceiveInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::receive_purchase_order(conn, user, id, input, now, at);
  });
}

Result<PoView> cancel_purchase_order(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<PoView> {
    return services::purchase_orders::cancel_purchase_order(conn, user, id, why, at);
  });
}

Result<void> delete_purchase(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    return services::purchase_orders::delete_purchase(conn, user, id, why, now, at);
  });
}

Result<PoView> get_purchase_order(AppState& state, std::int64_t id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return db::purchases::load_po_view(db.conn(), id);
}

Result<wire::Page<PoRow>> list_purchase_orders(AppState& state, PoFilter filter) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  db::purchases::PoListQuery q;
  q.date_from = QX_TRY(buy::parse_optional_date(filter.dateFrom));
  q.date_to = QX_TRY(buy::parse_optional_date(filter.dateTo));
  if (const auto typed = cap_search_text(filter.q); !typed.empty()) q.q = make_like_pattern(typed);
  q.supplier_id = filter.supplierId;
  q.status = filter.status;
  q.include_deleted = filter.includeDeleted;
  q.limit = page_limit(filter.limit);
  q.offset = page_offset(filter.offset);
  auto db = state.db.lock();
  return db::purchases::list_orders(db.conn(), q);
}

Result<SupplierLedger> pay_supplier(AppState& state, SupplierPaymentInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<SupplierLedger> {
    QX_CHECK(buy::check_supplier_live(conn, input.supplierId));
    if (input.poId && !QX_TRY(db::purchases::live_order_of_supplier(conn, *input.poId, input.supplierId)))
      return AppError::validation("errors.poGone");
    const std::string date_text = QX_TRY(business_date_text(conn, now));
    QX_CHECK(require_open_day(conn, date_text));
    const std::int64_t payment_id = QX_TRY(buy::record_supplier_payment(conn, input.supplierId, input.poId,
                                                                         input.pay, input.note, date_text, user.id, at));
    if (input.poId) QX_CHECK(buy::refresh_po_paid_only(conn, *input.poId));
    auto ledger = QX_TRY(buy::refresh_supplier_account(conn, input.supplierId, at));
    wire::json after = {{"amountPaisa", input.pay.amountPaisa}, {"paymentId", payment_id}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"pay", "supplier", input.supplierId, std::nullopt, after, std::nullopt}));
    return ledger;
  });
}

Result<SupplierLedger> delete_supplier_payment(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<SupplierLedger> {
    const auto payment = QX_TRY(db::supplier_payments::find_live_payment(conn, id));
    if (!payment) return AppError(ErrorKind::NotFound);
    QX_CHECK(require_open_day(conn, payment->business_date));
    QX_CHECK(db::supplier_payments::mark_payment_deleted(conn, id, at, user.id, why));
    if (payment->po_id) QX_CHECK(buy::refresh_po_paid_only(conn, *payment->po_id));
    auto ledger = QX_TRY(buy::refresh_supplier_account(conn, payment->supplier_id, at));
    wire::json before = {{"amountPaisa", payment->amount_paisa}, {"paymentId", id}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"delete_payment", "supplier", payment->supplier_id, before, std::nullopt, why}));
    return ledger;
  });
}

Result<SupplierLedger> supplier_ledger(AppState& state, std::int64_t supplier_id) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return buy::load_supplier_ledger(db.conn(), supplier_id);
}

Result<SupplierReturnView> return_to_supplier(AppState& state, SupplierReturnInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string why = QX_TRY(require_reason(input.reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<SupplierReturnView> {
    // Returns are booked on today's date even when it is closed.
    const auto business_date = QX_TRY(services::time::compute_business_date(conn, now));
    const auto done = QX_TRY(buy::return_goods(conn, input, why, user.id, at, business_date));
    wire::json after = {{"returnNo", done.return_no}, {"totalPaisa", done.total_paisa}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"return", "supplier", input.supplierId, std::nullopt, after, why}));
    return db::purchases::load_return_view(conn, done.id);
  });
}

}  // namespace qalix::commands::purchases
