// The reads that turn a saved invoice back into a counter draft: what each
// line carried besides its stored columns (serials, fitted positions, the
// membership it used, its free service) and what the bill carried besides its
// row (the old-balance collection, the job card, the coupon code). Every
// function runs under the caller's database lock and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::invoice_drafts {

// The free service of that exact name, an active one before an inactive one,
// the lowest id first; none without one.
Result<std::optional<std::int64_t>> free_service_by_name(Connection& conn, std::string_view name);
// The serial texts of a line's lots, in lot order, each whole.
Result<std::vector<std::string>> line_serials(Connection& conn, std::int64_t invoice_item_id);
// The tyre positions a line fitted, in fitting order.
Result<std::vector<std::string>> line_tyre_positions(Connection& conn, std::int64_t invoice_item_id);
// The membership of the line's live use; none without one.
Result<std::optional<std::int64_t>> line_membership(Connection& conn, std::int64_t invoice_item_id);

struct Collection {
  std::int64_t amount_paisa = 0;
  std::optional<std::int64_t> payment_type_id;
};
// The live old-balance collection taken with the invoice; none without one.
Result<std::optional<Collection>> invoice_collection(Connection& conn, std::int64_t invoice_id);
// A job card that names the invoice (deleted cards too); none without one.
Result<std::optional<std::int64_t>> invoice_job_card(Connection& conn, std::int64_t invoice_id);
// The loyalty points the invoice spent.
Result<std::int64_t> invoice_points_redeemed(Connection& conn, std::int64_t invoice_id);
// The code of the invoice's coupon; empty without one.
Result<std::string> invoice_coupon_code(Connection& conn, std::int64_t invoice_id);

}  // namespace qalix::db::invoice_drafts
