// The catalogue of the thirty-two reports: each one's name, group, the module
// it needs and whether it shows cost or has no dates; and the catalogue as a
// user sees it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/cost_view.h"
#include "core/error.h"
#include "db/connection.h"
#include "services/modules.h"
#include "services/reports/records.h"

namespace qalix::services::reports {

// "sales", "purchasing", "money", "staff" or "modules".
std::string_view report_group(ReportId id);
std::optional<modules::Module> report_module(ReportId id);
// profit_loss, stock_value and wash_packages.
bool needs_cost(ReportId id);
// liabilities, receivables, stock_value and serials.
bool is_undated(ReportId id);
// daily and profit_loss: figures of whole bills, which take no category,
// brand or supplier filter.
bool takes_whole_bills_only(ReportId id);

// The filter fields the report takes, in the enumeration's order; a request
// naming any other is refused (validate_report_request).
std::vector<ReportFilterField> report_filter_fields(ReportId id);

// The fields the filter names (an id given), in the enumeration's order.
std::vector<ReportFilterField> fields_set(const ReportFilter& filter);

// The reports of the catalogue whose module is on, in catalogue order; the
// cost-only reports only when `cost_seen` shows cost. A module that cannot be read
// refuses the list. The caller holds the database lock.
Result<std::vector<ReportInfo>> list_reports(db::Connection& conn, CostView cost_seen);

}  // namespace qalix::services::reports
