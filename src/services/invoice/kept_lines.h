// What a correction keeps of the bill it rewrites. A line of the new draft
// that sells the same thing as a stored line keeps that line's row (its id
// and uuid, so a kept exchange or a warranty still names it); a unit or
// quantity still on the bill keeps its cost at the sale, not today's
// average; and the warranty of a unit (or of a kept line without serials)
// stays as it was, a claim and its notes with it. Everything runs inside the
// correction's write transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/connection.h"
#include "db/repo/invoice_store.h"
#include "db/repo/warranties.h"
#include "services/invoice/compute.h"
#include "services/invoice/records.h"

namespace qalix::services::invoice {

// One stored line with the units it names, by their serials' search keys.
struct KeptLineWithUnits {
  db::invoice_store::KeptLineSource row;
  std::vector<std::string> serials;
};

// The stored bill as its correction finds it, read before anything of it is
// undone.
struct BillBeforeCorrection {
  std::vector<KeptLineWithUnits> lines;
  std::vector<db::warranties::StoredWarranty> warranties;
};

Result<BillBeforeCorrection> read_bill_before_correction(db::Connection& conn, std::int64_t invoice_id);

// For each new line (in order), the stored row it keeps, or null. A line
// keeps a stored line of the same kind selling the same thing (variant, or
// product, or for a line of neither its description), each stored line kept
// once: first the one sharing a unit with it, then the one at its place, then
// the first left. `ids_above` is the largest id the stored bill's lines had,
// so a new line takes none of them. Pure.
struct KeptRows {
  std::vector<const db::invoice_store::KeptLineSource*> rows;
  std::int64_t ids_above = 0;
};
KeptRows match_kept_lines(const BillBeforeCorrection& before, const std::vector<PricedLine>& priced,
                          const std::vector<DraftLine>& draft_lines);

// Sets the cost of each new product line to what its kept part cost at the
// sale: the units (by serial) the stored bill sold of the same variant at
// their line's cost, or, without serials, up to the kept line's quantity at
// its cost; the rest at the cost computed now. The line's cost is the
// weighted average of its parts, rounded half up.
Status keep_sale_costs(const BillBeforeCorrection& before, const KeptRows& kept,
                       const std::vector<DraftLine>& draft_lines, std::vector<PricedLine>& priced);

// Once the new lines and their units are written, before their warranties
// are: every stored warranty whose goods are still on the bill is written
// again as it was (a unit's on the product line that sells its serial now,
// a line's without serials on the line that kept its row), for the bill's
// customer `customer_id`; the booking then writes warranties only for what
// has none (warranty::create_line_warranties).
Status put_back_kept_warranties(db::Connection& conn, const BillBeforeCorrection& before, std::int64_t invoice_id,
                                const std::vector<std::int64_t>& item_ids, std::optional<std::int64_t> customer_id);

}  // namespace qalix::services::invoice
