// The sales commands: the counter (context, visit, preview, save, held
// bills), the sales history and receipts, and changing or reopening a saved
// invoice. Their records live with the invoice rule and the invoice reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/held_bills.h"
#include "db/repo/invoice_view.h"
#include "db/repo/invoices.h"
#include "db/repo/visits.h"
#include "services/invoice/records.h"

namespace qalix::commands::sales {

using db::visits::FittedTyre;
using db::invoice_view::PartySummary;
using db::invoice_view::VehicleSummary;
using db::visits::MembershipRow;
using db::visits::VisitSummary;
using services::invoice::DiscountKind;
using services::invoice::DraftLine;
using services::invoice::InvoiceDraft;
using services::invoice::InvoicePreview;
using services::invoice::LineKind;
using services::invoice::PosContext;
using services::invoice::ResolvedLine;
using services::invoice::VerifyResult;
using services::invoice::Warning;

// ---- the counter's commands (any signed-in user unless said otherwise) ----

// The business date, invoice settings, active payment types, free services
// and staff, and the user's own permissions (an admin: all, no limit).
Result<PosContext> pos_context(AppState& state);
// The customer (balance computed now), vehicles, last bill, last oil,
// usable memberships and fitted tyres. NotFound for no live customer.
Result<VisitSummary> visit_summary(AppState& state, Counted<counts::Id> customer_id,
                                   std::optional<Counted<counts::Id>> vehicle_id);
// Prices a draft without writing anything. Previewing the edit of a saved
// invoice (`editing_id`) needs the invoice-edit permission; a deleted invoice
// is NotFound to anybody but an admin.
Result<InvoicePreview> preview_invoice(AppState& state, InvoiceDraft draft,
                                       std::optional<Counted<counts::Id>> editing_id);
// Saves a draft as a new invoice with all its effects and answers its view,
// read inside the same transaction. A draft carrying exchange credit is
// refused ("errors.exchange"): only an exchange pays with it.
Result<db::invoice_view::InvoiceView> save_invoice(AppState& state, InvoiceDraft draft);
// One saved invoice; a deleted one only for an admin (NotFound otherwise).
Result<db::invoice_view::InvoiceView> get_invoice(AppState& state, Counted<counts::Id> id);
// A page of the sales history; deleted invoices only for an admin who asks.
Result<wire::Page<db::invoice_view::InvoiceRow>> list_invoices(AppState& state, db::invoices::InvoiceFilter filter);
// Whether a receipt's code was signed by this shop, and matches a live invoice.
Result<VerifyResult> verify_invoice_code(AppState& state, std::string code);
// Parks a bill (label at most 60 characters, payload at most 200000 bytes)
// and answers every held bill. No write gate, no audit entry.
Result<std::vector<db::held_bills::HeldBill>> hold_bill(AppState& state, std::string label, std::string payload);
Result<std::vector<db::held_bills::HeldBill>> list_held(AppState& state);
// Hands a held bill back and removes it; NotFound when it is gone.
Result<db::held_bills::HeldBill> take_held(AppState& state, Counted<counts::Id> id);

// ---- changing or reopening a saved invoice ----

// Takes a saved invoice off the books with all its effects undone.
Result<void> delete_invoice(AppState& state, Counted<counts::Id> id, std::string reason);
// Rewrites a saved invoice in place from an edited draft, keeping its
// number, date and warehouse; answers the edited invoice.
Result<db::invoice_view::InvoiceView> edit_invoice(AppState& state, Counted<counts::Id> id, InvoiceDraft draft,
                                                   std::string reason);
// The saved invoice as a draft for the counter.
Result<InvoiceDraft> invoice_draft(AppState& state, Counted<counts::Id> id);
// The lines of the vehicle's (or customer's) newest bill, to sell again.
Result<std::vector<DraftLine>> repeat_last(AppState& state, std::optional<Counted<counts::Id>> vehicle_id,
                                           std::optional<Counted<counts::Id>> customer_id);

// The JSON an invoice's audit images hold: the view exactly as get_invoice sends it.
wire::json invoice_view_to_json(const db::invoice_view::InvoiceView& view);

}  // namespace qalix::commands::sales
