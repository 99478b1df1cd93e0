// What a record that took a known unit into stock ended, kept beside the
// record (the speed table unit_claims_ended and warranty_claims_ended, which
// nothing else writes), and the reads by which its undo finds where the unit
// was before. The caller holds the database lock and runs these inside its
// write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::unit_claims {

// Keeps the unit's row and the status of each of its warranties that is not
// void, as they are now, under the record (source type and id) that is about
// to take the unit in; what the record kept of the unit before is replaced.
Status keep_ended_claims(Connection& conn, std::string_view source_type, std::int64_t source_id,
                         std::int64_t serial_id);

// The unit's row as the record found it; none when the record kept nothing
// of the unit (it made the unit new, or the file holds no such row: an older
// version's bring-in, or a restored backup).
struct EndedClaim {
  std::string status;
  std::optional<std::int64_t> warehouse_id;
  std::optional<std::int64_t> invoice_item_id;
  std::optional<std::int64_t> purchase_order_item_id;
};
Result<std::optional<EndedClaim>> ended_claim(Connection& conn, std::string_view source_type, std::int64_t source_id,
                                              std::int64_t serial_id);

// The purchase line the unit came on now (a purchase that takes a known unit
// in names its own).
Result<std::optional<std::int64_t>> purchase_line_of(Connection& conn, std::int64_t serial_id);

// Drops what the record kept of the unit.
Status forget_ended_claims(Connection& conn, std::string_view source_type, std::int64_t source_id,
                           std::int64_t serial_id);

// A sold lot of the unit on the bill line `invoice_item_id`, as the undo of a
// later bring-in finds it.
struct SoldLot {
  std::int64_t invoice_id = 0;
  bool bill_live = false;
  // The lot is not returned (a return by credit note took it back).
  bool open = false;
  // The bill's sale of the unit stands in the log (its net is not zero): the
  // bill was deleted while another record held the unit, and its deletion
  // left the sale's movement standing.
  bool sale_stands = false;
  // That sale's movement: where the unit left from, and at what cost.
  std::int64_t variant_id = 0;
  std::int64_t warehouse_id = 0;
  std::int64_t unit_cost_paisa = 0;
};
Result<std::optional<SoldLot>> sold_lot(Connection& conn, std::int64_t invoice_item_id, std::int64_t serial_id);

// For a file without a kept row: the bill line that held the unit before the
// record first took it in, read from the movement log. The unit's newest
// movement before the record's first one, among the records whose movements
// of it do not cancel out (a movement without a source id, an adjustment's,
// is a record of its own), when that is a bill's sale: the line of that
// bill's sold lot of the unit. None otherwise (the record made the unit, or
// found it elsewhere than on a bill).
Result<std::optional<std::int64_t>> earlier_sale_line(Connection& conn, std::string_view source_type,
                                                      std::int64_t source_id, std::int64_t serial_id);

// The record whose movement of the unit in stock is its newest that stands
// (QX_MOVE_STANDS): the number of its document (a bill, a purchase, a credit
// note, a branch file), or none for an adjustment, which has no number. None
// when the unit's newest standing movement took it out.
struct BroughtInBy {
  std::string source_type;
  std::optional<std::int64_t> source_id;
  std::optional<std::string> number;
};
Result<std::optional<BroughtInBy>> unit_brought_in_by(Connection& conn, std::int64_t serial_id);

}  // namespace qalix::db::unit_claims
