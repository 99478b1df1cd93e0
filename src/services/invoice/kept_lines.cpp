/*
 * Lets a bill be rewritten without losing the rows, costs and warranties of goods that stay on it.
 * The stored bill is first read into a snapshot, before its rows are undone; each new line is then
 * matched to a stored row, and product costs are blended from the snapshot and today's figures.
 * Once the new lines are in the database, the warranties are written from the same snapshot. The
 * matches are pointers into that snapshot, so it must outlive them and its lines must not change
 * meanwhile. Serials are compared by search key throughout.
 */
#include "services/invoice/kept_lines.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/arith.h"
#include "core/stock_marks.h"
#include "db/repo/invoice_drafts.h"

namespace qalix::services::invoice {

namespace {

// Both ids must agree, and two absent ids count as equal. The description decides only when
// neither id is set, so rewording a line that has a product or variant does not cost it its row.
bool sells_same_thing(const db::invoice_store::KeptLineSource& stored, const PricedLine& line) {
  if (stored.kind != line_kind_text(line.kind)) return false;
  if (stored.variant_id != line.variant_id || stored.product_id != line.product_id) return false;
  return stored.variant_id || stored.product_id || stored.description == line.description;
}

// A unit's serial as the shop finds it (its search key), whatever its
// spacing or case; empty for a text that names no unit.
std::string kept_lines_unit_key(std::string_view text) {
  const auto serial = Serial::check(text);
  return serial.ok() ? serial->key() : std::string();
}

// The keys of the units a line names, blanks left out.
std::vector<std::string> kept_lines_unit_keys(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& typed : texts)
    if (auto key = kept_lines_unit_key(typed); !key.empty()) out.push_back(std::move(key));
  return out;
}

// A line that names no units never matches here, so its place or order decides instead.
bool shares_a_unit(const KeptLineWithUnits& stored, const std::vector<std::string>& units) {
  return std::any_of(units.begin(), units.end(), [&](const std::string& u) {
    return std::find(stored.serials.begin(), stored.serials.end(), u) != stored.serials.end();
  });
}

// The cost of `parts` (quantity, cost of one base unit) as one figure.
Result<std::int64_t> kept_lines_weighted_cost(const std::vector<std::pair<std::int64_t, std::int64_t>>& parts) {
  // The product of two 64-bit figures can exceed 64 bits, so the sum is kept in 128 bits until the
  // division.
  __int128 sum = 0;
  __int128 qty = 0;
  for (const auto& [q, cost] : parts) {
    sum += static_cast<__int128>(q) * cost;
    qty += q;
  }
  const auto cost = div_rounded(sum, qty, Rounding::half_away_from_zero);
  if (!cost) return AppError::validation("errors.quantity");
  return *cost;
}

}  // namespace

Result<BillBeforeCorrection> read_bill_before_correction(db::Connection& conn, std::int64_t invoice_id) {
  BillBeforeCorrection out;
  for (auto& row : QX_TRY(db::invoice_store::load_lines_to_keep(conn, invoice_id))) {
    // The serials are looked up before the row is moved into the list, because the lookup needs
    // its id.
    auto serials = kept_lines_unit_keys(QX_TRY(db::invoice_drafts::line_serials(conn, row.id)));
    out.lines.push_back({std::move(row), std::move(serials)});
  }
  out.warranties = QX_TRY(db::warranties::load_invoice_warranty_rows(conn, invoice_id));
  return out;
}

KeptRows match_kept_lines(const BillBeforeCorrection& before, const std::vector<PricedLine>& priced,
                          const std::vector<DraftLine>& draft_lines) {
  KeptRows kept;
  kept.rows.assign(priced.size(), nullptr);
  for (const auto& line : before.lines) kept.ids_above = std::max(kept.ids_above, line.row.id);
  // Marks the stored lines already claimed, so two new lines never end up on one row id.
  std::vector<bool> taken(before.lines.size(), false);
  for (std::size_t i = 0; i < priced.size(); ++i) {
    const auto units = i < draft_lines.size() ? kept_lines_unit_keys(draft_lines[i].serials) : std::vector<std::string>{};
    std::optional<std::size_t> best;
    int best_score = -1;
    for (std::size_t j = 0; j < before.lines.size(); ++j) {
      if (taken[j] || !sells_same_thing(before.lines[j].row, priced[i])) continue;
      const int score = shares_a_unit(before.lines[j], units) ? 2 : (j == i ? 1 : 0);
      // Strictly greater, so on equal scores the earliest stored line wins.
      if (score > best_score) {
        best = j;
        best_score = score;
      }
    }
    if (!best) continue;
    taken[*best] = true;
    kept.rows[i] = &before.lines[*best].row;
  }
  return kept;
}

Status keep_sale_costs(const BillBeforeCorrection& before, const KeptRows& kept,
                       const std::vector<DraftLine>& draft_lines, std::vector<PricedLine>& priced) {
  // What each unit the stored bill sold cost at the sale, by variant and serial.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> unit_cost;
  for (const auto& line : before.lines)
    if (line.row.kind == "product" && line.row.variant_id)
      for (const auto& serial : line.serials) unit_cost.emplace(std::pair{*line.row.variant_id, serial}, line.row.cost_paisa);

  for (std::size_t i = 0; i < priced.size(); ++i) {
    PricedLine& line = priced[i];
    if (line.kind != LineKind::product || !line.variant_id || line.qty_milli <= 0) continue;
    const auto units = i < draft_lines.size() ? kept_lines_unit_keys(draft_lines[i].serials) : std::vector<std::string>{};
    std::vector<std::pair<std::int64_t, std::int64_t>> parts;
    // Once a line names serials, they alone decide its cost; the matched row is not consulted.
    // Each unit weighs 1000 thousandths: one kept at 500 and one fresh at 700 give (1000 × 500 +
    // 1000 × 700) / 2000 = 600.
    if (!units.empty()) {
      std::int64_t fresh = 0;
      for (const auto& u : units) {
        const auto found = unit_cost.find({*line.variant_id, u});
        if (found == unit_cost.end())
          ++fresh;
        else
          parts.emplace_back(1000, found->second);
      }
      // None of the units was on the stored bill, so the cost computed now stands.
      if (parts.empty()) continue;
      if (fresh > 0) parts.emplace_back(fresh * 1000, line.cost_paisa);
    } else {
      const auto* stored = i < kept.rows.size() ? kept.rows[i] : nullptr;
      if (!stored || stored->kind != "product" || stored->qty_milli <= 0) continue;
      // Only the quantity already sold keeps the old cost. With 2000 stored at 500 and 3000 now at
      // 800, the cost is (2000 × 500 + 1000 × 800) / 3000 = 600; a reduced quantity simply stays
      // at 500.
      const std::int64_t same = std::min(stored->qty_milli, line.qty_milli);
      parts.emplace_back(same, stored->cost_paisa);
      if (line.qty_milli > same) parts.emplace_back(line.qty_milli - same, line.cost_paisa);
    }
    line.cost_paisa = QX_TRY(kept_lines_weighted_cost(parts));
  }
  return {};
}

Status put_back_kept_warranties(db::Connection& conn, const BillBeforeCorrection& before, std::int64_t invoice_id,
                                const std::vector<std::int64_t>& item_ids, std::optional<std::int64_t> customer_id) {
  for (const auto& w : before.warranties) {
    // Stays empty when the goods have left the bill, and the warranty is then not written again.
    std::optional<std::int64_t> line;
    if (w.serial_id)
      line = QX_TRY(db::invoice_store::line_selling_unit(conn, invoice_id, *w.serial_id));
    else if (std::find(item_ids.begin(), item_ids.end(), w.invoice_item_id) != item_ids.end())
      line = w.invoice_item_id;
    if (line) QX_CHECK(db::warranties::put_back_warranty(conn, w, *line, customer_id));
  }
  return {};
}

}  // namespace qalix::services::invoice
