// Saving a bill: `create_invoice` computes the draft, numbers it, writes the
// invoice with its lines, payments and staff, and runs every effect of the
// sale in a fixed order — stock, services, coupon/loyalty/warranties,
// commissions, vehicle, balance collected, customer visit — then audits.
//
// Everything runs inside the caller's "BEGIN IMMEDIATE" transaction, under
// the database lock it holds, after the write gate. Nothing here commits or
// rolls back: the first error is returned at once and the caller rolls the
// whole sale back, so a bill is stored with all its effects or not at all.
//
// The single steps are separate functions so that the edit of a stored bill
// can run them again on the same invoice row; each step replaces what an
// earlier run wrote for the bill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/invoice_store.h"
#include "db/repo/invoice_view.h"
#include "services/invoice/compute.h"
#include "services/invoice/effects.h"
#include "services/invoice/kept_lines.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

struct CreatedInvoice {
  std::int64_t invoice_id = 0;
  // The exchange credit this bill did not use up.
  std::int64_t exchange_left_paisa = 0;
};

// Saves the cleaned `draft` (normalize_invoice_draft) as a new invoice for
// the signed-in user; `at` is `moment` as RFC 3339 text and stamps every row.
// Refusals: "errors.dayClosed", every refusal of compute_invoice and of the
// effects ("errors.gstNumberTaken", "errors.outOfStock", "errors.serial…",
// "errors.batchGone", "errors.jobCardClosed", …).
Result<CreatedInvoice> create_invoice(db::Connection& conn, const InvoiceDraft& draft,
                                      std::int64_t user_id, Role role, TimePoint moment, std::string_view at);

// create_invoice for the signed-in `user`, then the saved bill as the
// counter shows it. The answer is read before COMMIT: a sale whose answer
// failed after it was kept would look lost at the counter and be rung up a
// second time.
Result<db::invoice_view::InvoiceView> save_invoice(db::Connection& conn, const InvoiceDraft& draft,
                                                   const UserPublic& user, TimePoint moment, std::string_view at);

using InvoiceHeader = db::invoice_store::InvoiceHeader;

// The header values of a computed bill. Pure.
InvoiceHeader assemble_invoice_header(const InvoiceDraft& draft, const ComputedInvoice& bill,
                                      std::string_view business_date,
                                      const std::optional<std::string>& expected_visit_date,
                                      std::int64_t warehouse_id, const std::optional<std::string>& gst_invoice_no);

// Inserts the invoice row whole (number, sequence, date, warehouse fixed for
// its life, the header, amounts, coupon and points redeemed); gives the new id.
Result<std::int64_t> insert_invoice_row(db::Connection& conn, std::string_view invoice_no, std::int64_t seq,
                                        const InvoiceHeader& header, const Totals& totals,
                                        std::optional<std::int64_t> coupon_id, std::int64_t loyalty_points_redeemed,
                                        std::string_view at, std::int64_t user_id);
// Rewrites every header and amount column of the invoice.
Status update_invoice_header(db::Connection& conn, std::int64_t invoice_id, const InvoiceHeader& header,
                             const Totals& totals, std::string_view at, std::int64_t user_id);

// (staff id, role): the sales person first, then the service men in order. Pure.
std::vector<std::pair<std::int64_t, std::string>> collect_invoice_staff(const InvoiceDraft& draft);

// Replaces the invoice's lines, payments and staff (a new bill has none to
// replace); gives the new line ids in line order (one per pair of priced line
// and line totals). `kept` (a correction's), where it names a row for a
// line, is the stored row that line keeps: it is written again under that
// row's id and uuid; the other lines take ids above its `ids_above`.
Result<std::vector<std::int64_t>> write_invoice_lines(db::Connection& conn, std::int64_t invoice_id,
                                                      const std::vector<PricedLine>& lines,
                                                      const std::vector<LineTotals>& line_totals,
                                                      const std::vector<BillPayment>& payments,
                                                      const std::vector<std::pair<std::int64_t, std::string>>& staff,
                                                      std::string_view at, BillPass pass = BillPass::again,
                                                      const KeptRows& kept = {});

}  // namespace qalix::services::invoice
