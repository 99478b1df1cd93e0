// The rule of a customer return: which lines may come back and for how much,
// and the return core that writes a credit note with all its effects inside
// the caller's write transaction (stock back where it came from, lots and
// serials released, commissions and loyalty points taken back pro rata,
// warranties voided, the coupon reversed once everything is back, the
// customer's balance refreshed, one audit entry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/quantity.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/returns.h"

namespace qalix::services::returns {

using db::returns::RefundMethod;

// One invoice line coming back.
struct ReturnLine {
  Counted<counts::Id> invoiceItemId = 0;
  // In the product's base (stock) unit, the unit of the invoice line's quantity.
  Quantity<"errors.returnQuantity"> qtyMilli;
  // false = the goods are damaged and do not go back into stock.
  bool restock = true;
  // The serial numbers of the units that came back, one a unit. Needed when
  // a line sold by serial comes back in part; left out, the whole rest of
  // the line comes back.
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const ReturnLine&) const = default;
};
QX_RECORD(ReturnLine, "src/commands/returns", invoiceItemId, qtyMilli, restock, serials)

struct ReturnInput {
  Counted<counts::Id> invoiceId = 0;
  // Empty = return everything not returned yet (full refund).
  std::vector<ReturnLine> lines;
  RefundMethod refundMethod = RefundMethod::cash;
  // For cash refunds: which payment type pays it (default cash).
  std::optional<Counted<counts::Id>> paymentTypeId;
  std::string reason;
  bool operator==(const ReturnInput&) const = default;
};
QX_RECORD(ReturnInput, "src/commands/returns", invoiceId, lines, refundMethod, paymentTypeId, reason)

// Whether invoice lines of this kind can come back (product, service, package).
bool is_returnable_kind(std::string_view kind);

// The money and tax a line gives back. Refunds are cumulative: a line's
// refunds together are its net value × (all returned so far) ÷ sold, rounded
// once, so partial returns never add up to more (or less) than the line.
struct LineRefund {
  std::int64_t refund_paisa = 0;
  std::int64_t tax_paisa = 0;
};
Result<LineRefund> price_return_line(std::int64_t net_paisa, std::int64_t tax_paisa, std::int64_t sold_milli,
                             std::int64_t returned_before_milli, std::int64_t refunded_before_paisa,
                             std::int64_t qty_milli);

// The value of taking `lines` back from `invoice` now (empty = every
// returnable line with all that is left of it), priced as the return core
// prices them; 0 when nothing is left. The lines pass the one check the
// return core makes of them, so a request it would refuse is refused here
// with the same error. Reads only; the caller holds the database lock.
Result<std::int64_t> value_of_return(db::Connection& conn, const db::returns::ReturnableInvoice& invoice,
                                     const std::vector<ReturnLine>& lines);

struct ReturnRequest {
  std::int64_t invoice_id = 0;
  std::vector<ReturnLine> lines;
  std::optional<std::int64_t> payment_type_id;
  std::string_view method;  // "cash", "account", "store_credit" or "exchange"
  std::string_view reason;  // trimmed and checked by the caller
};

// Records one return inside the caller's write transaction and answers its
// id. The caller has run the guards and the write gate, and rolls back on
// error. Refusals, in order: not found (no such or a deleted invoice),
// "errors.refundNeedsCustomer", the refusals of the line check (as
// value_of_return), "errors.nothingToReturn", "errors.dayClosed",
// "errors.returnPolicy", "errors.paymentType".
Result<std::int64_t> record_return(db::Connection& conn, const UserPublic& user, const ReturnRequest& request,
                                   TimePoint now, std::string_view at);

// record_return, then the return as stored.
Result<db::returns::ReturnView> create_return(db::Connection& conn, const UserPublic& user,
                                              const ReturnRequest& request, TimePoint now, std::string_view at);

}  // namespace qalix::services::returns
