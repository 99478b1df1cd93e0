// The writes that take a saved invoice's own effects back off the invoice
// family's rows: its deletion mark, the tyres it fitted, the job card it
// closed, its lots, commissions and old-balance collections, its edit count.
// All run inside the caller's write transaction under the database lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::invoices {

// Marks a live invoice deleted; NotFound when no live row changed.
Status mark_invoice_deleted(Connection& conn, std::int64_t invoice_id, std::string_view at, std::int64_t user_id,
                            std::string_view reason);
// Removes the tyres the invoice fitted and puts the tyres it had replaced
// back on the vehicle.
Status undo_fitted_tyres(Connection& conn, std::int64_t invoice_id);
// The job card the invoice closed goes back to "ready", unlinked.
Status unlink_job_card(Connection& conn, std::int64_t invoice_id, std::string_view at);
// Removes the sold lots of the invoice's lines (before the lines are rewritten).
Status drop_invoice_lots(Connection& conn, std::int64_t invoice_id);
// Marks the invoice's open staff commissions reversed.
Status reverse_invoice_commissions(Connection& conn, std::int64_t invoice_id, std::string_view at);
// Marks the live old-balance collections taken with the invoice deleted.
Status withdraw_invoice_collections(Connection& conn, std::int64_t invoice_id, std::string_view at,
                                    std::int64_t user_id, std::string_view why);
Status count_invoice_edit(Connection& conn, std::int64_t invoice_id);
// Whether any return (live or deleted) names a line of the invoice: such
// lines cannot be rewritten.
Result<bool> invoice_lines_returned(Connection& conn, std::int64_t invoice_id);

}  // namespace qalix::db::invoices
