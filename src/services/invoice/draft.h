// The invoice draft travelling between the counter and the bill computation:
// its JSON forms and the clean-up that runs before a draft is saved.
#pragma once

#include <string>

#include "core/error.h"
#include "core/wire.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// The draft as compact JSON text: every key in declaration order, absent
// values as null. Reading it back gives an equal draft.
std::string serialize_invoice_draft(const InvoiceDraft& draft);
// A JSON array of draft lines (the answer of repeating the last sale).
std::string serialize_draft_lines(const std::vector<DraftLine>& lines);
// Reads a draft from a command argument; the error is the reader's text.
Result<InvoiceDraft> deserialize_invoice_draft(const wire::json& in);

// A cleaned copy: walk-in name (80), walk-in phone (40, then its display
// form under the shop's phone rules), GST number (30), additional text (100)
// and notes (500) trimmed and limited, in that order ("errors.tooLong" for
// the first that is too long); the payments dropped when the bill is paid in
// full (a negative typed payment, unused there too, never reads: its amount
// is a checked one). Everything else is copied unchanged.
Result<InvoiceDraft> normalize_invoice_draft(const InvoiceDraft& draft, bool pk_shop);

}  // namespace qalix::services::invoice
