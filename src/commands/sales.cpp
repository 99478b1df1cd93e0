/*
 * Serves the counter and the sales history: it opens the till, prices, saves, parks and verifies
 * bills, and changes or deletes saved ones. Each command that takes the state reads the clock and
 * checks the session or permission first, then either reads under the database lock or hands
 * cleaned input to a service inside a transaction. Invoices are written through in_write_tx, while
 * held bills use in_settings_tx. Saving, editing and fetching an invoice all pass the view through
 * as_seen with the user's cost view before it is answered.
 */
#include "commands/sales.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "db/repo/invoice_view.h"
#include "db/repo/ledger.h"
#include "db/repo/visits.h"
#include "services/held_bills.h"
#include "services/invoice/compute.h"
#include "services/invoice/create.h"
#include "services/invoice/draft.h"
#include "services/invoice/edit.h"
#include "services/invoice/preview.h"
#include "services/invoice/reopen.h"
#include "services/phone.h"
#include "services/receipt.h"
#include "services/time.h"

namespace qalix::commands::sales {

using db::held_bills::HeldBill;
using db::invoice_view::InvoiceView;

namespace {

constexpr std::size_t kHeldLabelMaxChars = 60;

}  // namespace

Result<PosContext> pos_context(AppState& state) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  PosContext ctx;
  ctx.settings = QX_TRY(db::settings::read_invoice_settings(conn));
  ctx.today = QX_TRY(services::time::business_date_text(conn, now));
  // The caption and the rate are copied out of the settings just read, so the top-level fields
  // cannot differ from those inside ctx.settings.
  ctx.additionalTextCaption = ctx.settings.additionalTextCaption;
  ctx.gstRateBp = ctx.settings.gstRateBp;
  // Inactive payment types are dropped here rather than by the loader, and free services are
  // treated the same way below. The order of the loaded list is kept.
  for (auto& t : QX_TRY(db::lookups::load_payment_types(conn)))
    if (t.isActive) ctx.paymentTypes.push_back(std::move(t));
  for (auto& f : QX_TRY(db::lookups::load_free_services(conn)))
    if (f.isActive) ctx.freeServices.push_back(std::move(f));
  ctx.staff = QX_TRY(db::parties::load_staff_members(conn, false));
  // Read on the same connection and under the same lock as the settings above.
  ctx.permissions = QX_TRY(effective_permissions(conn, user));
  return ctx;
}

Result<VisitSummary> visit_summary(AppState& state, Counted<counts::Id> customer_id,
                                   std::optional<Counted<counts::Id>> vehicle_id) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  // Loaded before anything else, so an unknown customer ends the command here and no vehicle
  // history is read for it.
  auto customer = QX_TRY(db::customers::load_customer(conn, customer_id));
  VisitSummary out;
  // The vehicle is set only when the id is among this customer's own vehicles, otherwise it stays
  // empty. The last bill, last oil and tyres below still go by the id that was given.
  if (vehicle_id)
    for (const auto& v : customer.vehicles)
      if (v.id == *vehicle_id) out.vehicle = v;
  // The vehicle's last bill even when it was made out to somebody else: the
  // history belongs to the vehicle.
  if (auto last = QX_TRY(db::visits::find_last_invoice_id(conn, vehicle_id, customer_id))) {
    // With no earlier bill this block is skipped and the three last-bill fields keep their
    // defaults, which is not an error.
    const auto inv = QX_TRY(db::invoice_view::load_stored_invoice(conn, *last));
    out.lastInvoiceNo = inv.invoiceNo;
    out.lastVisitDate = inv.businessDate;
    out.lastTotalPaisa = inv.totalPaisa;
  }
  if (vehicle_id) out.lastOil = QX_TRY(db::visits::last_oil_name(conn, *vehicle_id));
  const auto& d = customer.data;
  out.customer = PartySummary{customer.id, d.name,       d.companyName, d.phone, d.address, d.cnic, d.ntn,
                              d.gstNumber, QX_TRY(db::ledger::compute_customer_balance(conn, customer_id))};
  // Memberships are judged against the shop's business date, not the raw clock time.
  const std::string today = QX_TRY(services::time::business_date_text(conn, now));
  out.memberships = QX_TRY(db::visits::load_active_memberships(conn, customer_id, today));
  if (vehicle_id) out.tyres = QX_TRY(db::visits::load_fitted_tyres(conn, *vehicle_id));
  // Moved only now, because the vehicle search above still needed the list. The reference d points
  // at customer.data, which this move does not touch.
  out.vehicles = std::move(customer.vehicles);
  return out;
}

Result<InvoicePreview> preview_invoice(AppState& state, InvoiceDraft draft,
                                       std::optional<Counted<counts::Id>> editing_id) {
  const TimePoint now = state.now();
  // Previewing an edit shows what the saved bill would become, its
  // customer's balance without it included: the edit's own permission.
  const auto user = QX_TRY(editing_id ? require_permission(state, now, perm::can_edit_invoice)
                                      : require_session(state, now));
  auto db = state.db.lock();
  return services::invoice::compute_invoice_preview(db.conn(), user, draft, editing_id, now);
}

Result<InvoiceView> save_invoice(AppState& state, InvoiceDraft draft) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_session(state, now));
  const bool pk = QX_TRY(services::phone::load_pk_phone_flag(state));
  // From here on only the normalised draft is used, both for the credit check and for saving. A
  // draft that cannot be normalised fails before a transaction is opened.
  const auto clean = QX_TRY(services::invoice::normalize_invoice_draft(draft, pk));
  // Exchange credit enters a sale only through an exchange.
  if (clean.exchangeCreditPaisa != 0) return AppError::validation("errors.exchange");
  const std::string at = format_instant(now);
  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<InvoiceView> {
    // The view and the user's cost view are both read on the transaction's connection, so an error
    // in either one fails the command from inside the transaction.
    auto saved = QX_TRY(services::invoice::save_invoice(conn, clean, user, now, at));
    return services::receipt::as_seen(std::move(saved), QX_TRY(cost_view(conn, user)));
  });
}

Result<InvoiceView> get_invoice(AppState& state, Counted<counts::Id> id) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_session(state, now));
  // The lambda gives the lock its own scope: it is released as soon as the view is loaded, before
  // the checks that follow.
  auto view = [&]() -> Result<InvoiceView> {
    auto db = state.db.lock();
    auto loaded = QX_TRY(services::receipt::load_invoice_view(db.conn(), id));
    return services::receipt::as_seen(std::move(loaded), QX_TRY(cost_view(db.conn(), user)));
  }();
  // An error has to leave here, since the next line reads through the view and a failed result
  // holds no invoice.
  if (!view) return view;
  if (view->invoice.deletedAt && user.role != Role::admin) return AppError(ErrorKind::NotFound);
  return view;
}

Result<wire::Page<db::invoice_view::InvoiceRow>> list_invoices(AppState& state, db::invoices::InvoiceFilter filter) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_session(state, now));
  // Asking for deleted invoices without being an admin is not refused, the wish is just dropped:
  // includeDeleted true from another role gives show_deleted false. The filter still carries the
  // original flag, so the query must go by show_deleted.
  const bool show_deleted = filter.includeDeleted && user.role == Role::admin;
  auto db = state.db.lock();
  return db::invoice_view::list_invoice_rows(db.conn(), filter, show_deleted);
}

Result<VerifyResult> verify_invoice_code(AppState& state, std::string code) {
  const TimePoint now = state.now();
  QX_CHECK(require_session(state, now));
  auto db = state.db.lock();
  auto& conn = db.conn();
  const std::string key = QX_TRY(services::receipt::load_receipt_key(conn));
  VerifyResult out;
  const auto read = services::receipt::read_receipt_code(key, code);
  // A code that cannot be read with this shop's key is a normal answer, not an error: the result
  // goes back untouched, with genuine never set.
  if (!read) return out;
  // Genuine speaks for the code alone, matchesRecords for the books today. A receipt printed for
  // 150000 paisa whose bill was later edited to 120000 stays genuine but no longer matches, and
  // the fields filled in here still show the 150000 from the code.
  out.genuine = true;
  out.invoiceNo = read->invoice_no;
  out.businessDate = read->business_date;
  out.totalPaisa = read->total_paisa;
  out.matchesRecords =
      QX_TRY(db::invoice_view::live_invoice_matches(conn, read->invoice_no, read->total_paisa, read->business_date));
  return out;
}

Result<std::vector<HeldBill>> hold_bill(AppState& state, std::string label, std::string payload) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_session(state, now));
  // The payload is checked first, its size before anything else.
  const auto held = QX_TRY(services::held_bills::HeldPayload::check(std::move(payload)));
  // The label is limited before the transaction opens, so a label that is refused parks nothing.
  const std::string clean_label = QX_TRY(limit_text(label, kHeldLabelMaxChars));
  const std::string at = format_instant(now);
  // Parking a bill is no business record: no write gate, no audit entry.
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<std::vector<HeldBill>> {
    return services::held_bills::hold_bill(conn, user, clean_label, held, now, at);
  });
}

Result<std::vector<HeldBill>> list_held(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // The whole list is answered, not just the bills this user parked: no user is passed on.
  return db::held_bills::load_held_bills(db.conn());
}

Result<HeldBill> take_held(AppState& state, Counted<counts::Id> id) {
  QX_CHECK(require_session(state, state.now()));
  // Found and removed in one transaction: two counters taking the same bill
  // cannot both get it.
  return registry::in_settings_tx(state, [&](db::Connection& conn) -> Result<HeldBill> {
    return services::held_bills::take_held(conn, id);
  });
}

wire::json invoice_view_to_json(const db::invoice_view::InvoiceView& view) {
  return wire::to_json(view);
}

Result<void> delete_invoice(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_delete_invoice));
  // The reason is checked after the permission, so a user who may not delete gets the permission
  // error even when the reason is blank.
  const auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    // The invoice and the effects it had are undone in this one transaction, so stock or balances
    // cannot be left half reversed.
    return services::invoice::delete_saved_invoice(conn, user, id, why, at);
  });
}

Result<InvoiceView> edit_invoice(AppState& state, Counted<counts::Id> id, InvoiceDraft draft, std::string reason) {
  const TimePoint now = state.now();
  const auto user = QX_TRY(require_permission(state, now, perm::can_edit_invoice));
  const auto why = QX_TRY(require_reason(reason));
  const bool pk = QX_TRY(services::phone::load_pk_phone_flag(state));
  // Cleaned by the same call as in save_invoice, so an edited bill meets the same draft rules as a
  // new one.
  const auto clean = QX_TRY(services::invoice::normalize_invoice_draft(draft, pk));
  // Exchange credit is only real when a credit note of the same transaction
  // backs it; an edit has none.
  if (clean.exchangeCreditPaisa != 0) return AppError::validation("errors.exchange");
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<InvoiceView> {
    // Works on the id of the saved bill and takes the reason along, unlike save_invoice, which
    // creates a new one.
    auto edited = QX_TRY(services::invoice::edit_saved_invoice(conn, user, id, clean, why, at));
    return services::receipt::as_seen(std::move(edited), QX_TRY(cost_view(conn, user)));
  });
}

Result<InvoiceDraft> invoice_draft(AppState& state, Counted<counts::Id> id) {
  // Only a read, yet it asks for the permission edit_invoice needs, because the draft it gives is
  // the starting point of an edit.
  QX_CHECK(require_permission(state, state.now(), perm::can_edit_invoice));
  auto db = state.db.lock();
  return services::invoice::load_invoice_draft(db.conn(), id);
}

Result<std::vector<DraftLine>> repeat_last(AppState& state, std::optional<Counted<counts::Id>> vehicle_id,
                                           std::optional<Counted<counts::Id>> customer_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // Both ids are optional and are passed on as they come. Nothing is written: the lines become a
  // bill only when a draft holding them goes through save_invoice.
  return services::invoice::repeat_last_lines(db.conn(), vehicle_id, customer_id);
}

}  // namespace qalix::commands::sales
