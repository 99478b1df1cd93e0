// Parking an unfinished bill at the counter and taking it back. Held bills
// are no business records: no date, no audit entry, and no write gate at the
// caller (a counter may park a bill while the clock waits for confirmation).
// Both run inside the caller's write transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/held_bills.h"
#include "services/invoice/records.h"

namespace qalix::services::held_bills {

inline constexpr std::size_t kHeldPayloadMaxBytes = 200000;

// A bill's total as a preview computed it, kept only for the held list to
// show: money, in whatever range a bill's total can reach (a bill of many
// lines passes the money limit of one typed amount).
using HeldTotal = CheckedAmount<"errors.paymentAmount", -std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::max()>;

// What the counter parks: the bill as edited, the rows of a split payment
// (null: cash; an empty list: on account), the cash received, and the total
// as the last preview gave it (may be left out).
struct HeldBillPayload {
  invoice::InvoiceDraft draft;
  std::optional<std::vector<invoice::PaymentLine>> split;
  std::optional<SignedAmount<"errors.paymentAmount">> tendered;
  wire::MayBeAbsent<HeldTotal> totalPaisa;
};
QX_RECORD(HeldBillPayload, "src/services/held_bills", draft, split, tendered, totalPaisa)

// A parked bill's payload, stored and handed back exactly as the counter
// sent it, and made only by the check: at most 200000 bytes, JSON of a
// HeldBillPayload (the draft as the counter's commands read it), and no
// text in it (a key or a value) holding a refused control character
// (text::has_refused_control). Otherwise Validation "errors.tooLong", or,
// for an amount beyond its range, that amount's own key ("errors.price",
// "errors.paymentAmount", …), as the bill's save would answer.
class HeldPayload {
 public:
  static Result<HeldPayload> check(std::string text);
  const std::string& text() const { return text_; }

 private:
  explicit HeldPayload(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Stores `payload` under `label` (already checked) and answers every held
// bill, oldest first.
Result<std::vector<db::held_bills::HeldBill>> hold_bill(db::Connection& conn, const UserPublic& user,
                                                        std::string_view label, const HeldPayload& payload,
                                                        TimePoint now, std::string_view at);

// Removes held bill `id` and answers it; found and removed in one
// transaction, so two counters taking the same bill cannot both get it.
// Refusals: not found.
Result<db::held_bills::HeldBill> take_held(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::held_bills
