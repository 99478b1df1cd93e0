#include "services/reports/frame.h"

#include <optional>
#include <string_view>

#include "services/reports/builders.h"
#include "services/reports/catalogue.h"

namespace qalix::services::reports {

namespace {

// The columns a user who may not see purchase prices does not get.
bool is_cost_column(std::string_view key) {
  return key == "cost" || key == "profit" || key == "margin" || key == "grossProfit" || key == "netProfit";
}

}  // namespace

Result<Report> build_visible_report(db::Connection& conn, ReportId id, const ReportFilter& filter,
                                    CostView cost_seen) {
  auto built = QX_TRY(build_report(conn, id, filter));
  Report r;
  r.id = id;
  r.dateFrom = filter.dateFrom;
  r.dateTo = filter.dateTo;
  r.undated = is_undated(id);
  bool any_cost = false;
  for (const auto& c : built.columns) any_cost = any_cost || is_cost_column(c.key);
  if (!cost_seen.shown() && any_cost) {
    std::vector<bool> keep;
    for (const auto& c : built.columns) {
      keep.push_back(!is_cost_column(c.key));
      if (keep.back()) r.columns.push_back(c);
    }
    r.rows.reserve(built.rows.size());
    for (auto& row : built.rows) {
      Row kept;
      kept.reserve(r.columns.size());
      for (std::size_t k = 0; k < row.size() && k < keep.size(); ++k)
        if (keep[k]) kept.push_back(std::move(row[k]));
      r.rows.push_back(std::move(kept));
    }
    r.costHidden = true;
  } else {
    r.columns = std::move(built.columns);
    r.rows = std::move(built.rows);
  }
  // The columns left empty that the user still sees.
  for (auto& key : built.left_empty)
    if (!r.costHidden || !is_cost_column(key)) r.leftEmpty.push_back(std::move(key));
  for (std::size_t k = 0; k < r.columns.size(); ++k) {
    if (k == 0) {
      r.totals.push_back(text_cell(std::to_string(r.rows.size())));
    } else if (r.columns[k].total) {
      // A row whose figure could not be worked out leaves the total without
      // one too: the sum of the others would show less than there is.
      std::optional<std::int64_t> sum = 0;
      for (const auto& row : r.rows) {
        if (k >= row.size()) continue;
        if (not_valued(row[k])) {
          sum.reset();
          break;
        }
        if (__builtin_add_overflow(*sum, cell_value(row[k]), &*sum)) return figure_out_of_range();
      }
      r.totals.push_back(sum ? num_cell(*sum) : Cell{});
    } else {
      r.totals.push_back(Cell{});
    }
  }
  return r;
}

}  // namespace qalix::services::reports
