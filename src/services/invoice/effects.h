// The effects of a saved bill beyond its own rows: stock out (portions,
// serials, batches, package supplies, buy-backs), services (tyres fitted,
// memberships sold and used, the job card closed), rewards (coupon
// redemption, loyalty postings, warranties), staff commissions, and the
// follow-up on the vehicle, the old balance collected and the customer.
//
// Each runs inside the caller's open write transaction under its database
// lock, neither commits nor rolls back, and stops at the first error, which
// the caller answers by rolling the whole sale back. Each can run again on
// the same bill (an edit, after the bill's old effects were undone) and then
// replaces what the earlier run wrote.
//
// Line i of the draft, priced line i, line totals i and item id i describe
// the same bill line; a step runs over as many lines as all its lists have.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/connection.h"
#include "services/invoice/compute.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// A step writing a bill for the first time (a new invoice row: nothing of the
// bill to replace yet) or writing a stored bill again (an edit).
enum class BillPass { first, again };

// Sold lines leave the warehouse portion by portion (one per serial, per
// batch, or one plain), package supplies are used up, buy-backs come in.
// `allow_below_zero` is the shop's sell-at-zero switch; serial units and
// supplies may always go below zero.
Status record_invoice_stock(db::Connection& conn, std::int64_t invoice_id, std::int64_t warehouse_id,
                            const std::vector<PricedLine>& lines, const std::vector<std::int64_t>& item_ids,
                            const std::vector<DraftLine>& draft_lines, bool allow_below_zero,
                            std::int64_t user_id, std::string_view at, std::string_view business_date);

// Tyres fitted, memberships sold and used, and the draft's job card closed
// ("errors.jobCardClosed" when it cannot be).
Status record_invoice_services(db::Connection& conn, std::int64_t invoice_id,
                               const InvoiceDraft& draft, const std::vector<PricedLine>& lines,
                               const std::vector<std::int64_t>& item_ids, std::string_view business_date,
                               std::string_view at);

// The coupon redemption, the invoice's coupon and points redeemed (already in
// a new bill's row), the loyalty postings and the warranties of the product
// lines.
Status record_rewards_and_warranties(db::Connection& conn, std::int64_t invoice_id,
                                     const InvoiceDraft& draft, const ComputedInvoice& bill,
                                     const std::vector<std::int64_t>& item_ids, std::string_view business_date,
                                     std::string_view at, std::int64_t user_id, BillPass pass = BillPass::again);

// Retires the bill's live commissions (a new bill has none), then writes
// labour commission and, with the commission module on, product and category
// commission.
Status record_staff_commissions(db::Connection& conn, std::int64_t invoice_id,
                                const std::vector<std::int64_t>& item_ids, const std::vector<PricedLine>& lines,
                                const std::vector<LineTotals>& line_totals,
                                const InvoiceDraft& draft, std::int64_t user_id,
                                std::string_view business_date, std::string_view at,
                                BillPass pass = BillPass::again);

// The visit on the draft's vehicle and the bill's mileage reading. The
// vehicle's figures move only when no later live bill of the vehicle exists,
// so editing an old bill never takes its last visit, odometer or next due back.
Status update_vehicle_visit(db::Connection& conn, std::int64_t invoice_id,
                            const InvoiceDraft& draft, const ComputedInvoice& bill,
                            std::string_view business_date, std::string_view at, std::int64_t user_id);

// Retires the bill's earlier collection receipt (a new bill has none) and
// books the draft's collectPreviousPaisa (cash when no type is named).
Status record_balance_collection(db::Connection& conn, std::int64_t invoice_id,
                                 const InvoiceDraft& draft, std::string_view business_date,
                                 std::string_view at, std::int64_t user_id, BillPass pass = BillPass::again);

// The customer's visit dates, cached balance and reminders; nothing for a walk-in bill.
Status update_customer_visit(db::Connection& conn, std::optional<std::int64_t> customer_id,
                             std::string_view business_date, std::string_view at);

}  // namespace qalix::services::invoice
