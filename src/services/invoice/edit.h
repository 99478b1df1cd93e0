// Changing a saved bill: the edit rewrites it from a new draft (every effect
// of the old lines reversed, the new lines and their effects written on the
// same invoice row), and the delete takes it back with all its effects. Both
// run inside the caller's write transaction, which rolls everything back on
// error, and append their audit entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/invoice_view.h"
#include "services/guards.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// Deletes live invoice `id` for `reason` (already checked). Refusals: not
// found, "errors.dayClosed", "errors.invoiceHasReturns",
// "errors.exchangeLocked", "errors.membershipUsed".
Status delete_saved_invoice(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view reason,
                            std::string_view at);
// What delete_saved_invoice would be refused with now, by the same checks
// (none while it may go); not found as it answers. Writes nothing.
Result<guards::Refusal> invoice_deletion_refusal(db::Connection& conn, std::int64_t id);

// Rewrites live invoice `id` from the cleaned `draft` (normalize_invoice_draft,
// no exchange credit) for `reason` (already checked) and answers it as stored.
// Refusals: not found, "errors.invoiceSavedSince" (a draft read before the
// bill's last correction: its `version` not the bill's), "errors.exchangeLocked",
// "errors.dayClosed", "errors.invoiceHasReturns" and every refusal of the
// computation and the effects. What the correction keeps of the stored bill
// (a line's row, a unit's cost at the sale, a warranty) it keeps as it was
// (kept_lines.h).
Result<db::invoice_view::InvoiceView> edit_saved_invoice(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                                         const InvoiceDraft& draft,
                                                         std::string_view reason, std::string_view at);

}  // namespace qalix::services::invoice
