// The sales commands that change or reopen a saved invoice: deletion, editing,
// the saved invoice as a draft, and the repeat of a customer's last bill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/sales.h"
#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/invoice_view.h"

namespace qalix::commands::sales {

// Takes a saved invoice off the books with all its effects undone.
Result<void> delete_invoice(AppState& state, std::int64_t id, std::string reason);
// The saved invoice as a draft for the counter.
Result<InvoiceDraft> invoice_draft(AppState& state, std::int64_t id);
// The lines of the vehicle's (or customer's) newest bill, to sell again.
Result<std::vector<DraftLine>> repeat_last(AppState& state, std::optional<std::int64_t> vehicle_id,
                                           std::optional<std::int64_t> customer_id);

// The JSON an invoice's audit images hold: the view exactly as get_invoice sends it.
wire::json invoice_view_to_json(const db::invoice_view::InvoiceView& view);

}  // namespace qalix::commands::sales
