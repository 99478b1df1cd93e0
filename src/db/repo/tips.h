// The SQL of staff tips: their one writer (recording a tip, paying out one
// staff member's unpaid tips) and the list every tip command answers with.
// The caller holds the database lock; the writers run inside the caller's
// write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::tips {

// One staff tip recorded on an invoice.
struct TipRow {
  std::int64_t id = 0;
  std::int64_t invoiceId = 0;
  std::string invoiceNo;
  // The invoice's business date (not the day the tip was recorded).
  std::string businessDate;
  std::int64_t staffId = 0;
  std::string staff;
  std::int64_t amountPaisa = 0;
  // The business date of the payout; null while unpaid.
  std::optional<std::string> paidOutDate;
  bool operator==(const TipRow&) const = default;
};
QX_RECORD(TipRow, "src/commands/cashbook", id, invoiceId, invoiceNo, businessDate, staffId, staff, amountPaisa,
          paidOutDate)

// The tips of one invoice (none: of every invoice), only the unpaid ones
// when `unpaid_only`; by staff name, then tip id. Deleted invoices and
// inactive staff are kept.
Result<std::vector<TipRow>> load_tip_rows(Connection& conn, std::optional<std::int64_t> invoice_id, bool unpaid_only);

// The business date of the live invoice `id`; none when missing or deleted.
Result<std::optional<std::string>> live_invoice_date(Connection& conn, std::int64_t invoice_id);
// Whether `staff_id` names an active staff member.
Result<bool> staff_active(Connection& conn, std::int64_t staff_id);

Status insert_tip(Connection& conn, std::string_view uuid, std::int64_t invoice_id, std::int64_t staff_id,
                  std::int64_t amount_paisa, std::string_view at);
// Stamps every unpaid tip of the staff member paid; the number stamped.
Result<std::int64_t> pay_out(Connection& conn, std::int64_t staff_id, std::string_view at, std::string_view date,
                             std::int64_t user_id);

}  // namespace qalix::db::tips
