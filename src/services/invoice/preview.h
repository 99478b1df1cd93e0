// The preview of a bill at the counter: the draft computed as saving it would
// compute it (for a new bill on today's business day, for an edit on the
// stored bill's day with its own balance left out), plus the customer's
// balance after it and the loyalty points there are to spend. Reads only.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// Previews `draft` for `user`, as a new bill or as the edit of saved invoice
// `editing_id`. Not found for a deleted invoice unless `user` is an admin. The
// caller holds the database lock.
Result<InvoicePreview> compute_invoice_preview(db::Connection& conn, const UserPublic& user,
                                                                const InvoiceDraft& draft,
                                                                std::optional<std::int64_t> editing_id, TimePoint now);

}  // namespace qalix::services::invoice
