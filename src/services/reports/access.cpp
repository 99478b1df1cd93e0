#include "services/reports/access.h"

#include <algorithm>

#include "services/modules.h"
#include "services/reports/catalogue.h"
#include "services/summary.h"

namespace qalix::services::reports {

bool may_download(ReportId id, const Permissions& p) {
  return report_group(id) == "purchasing" ? p.canDownloadPurchases : p.canDownloadSales;
}

Status validate_report_request(db::Connection& conn, ReportId id, const ReportFilter& filter, CostView cost_seen) {
  if (auto m = report_module(id)) QX_CHECK(modules::require_module(conn, *m));
  if (needs_cost(id) && !cost_seen.shown()) return AppError(ErrorKind::Forbidden);
  QX_CHECK(summary::check_dates(filter.dateFrom, filter.dateTo));
  // A field the report does not take would leave its figures those of every
  // row while the heading names one customer, category or user: refused.
  // The figures of `daily` and `profit_loss` are of whole bills: their tax,
  // bill discounts, coupons, loyalty, charges, round-off and whole returns are
  // stored per bill, not per line, so no share of them belongs to one
  // category, brand or supplier, and expenses and other income belong to
  // none. The goods' own sales and profit are the grouped reports'
  // (categories, brands, supplier_sales); that refusal says so.
  const auto taken = report_filter_fields(id);
  for (const auto f : fields_set(filter)) {
    if (std::find(taken.begin(), taken.end(), f) != taken.end()) continue;
    const bool goods = f == ReportFilterField::category || f == ReportFilterField::brand ||
                       f == ReportFilterField::supplier;
    return AppError::validation(goods && takes_whole_bills_only(id) ? "errors.reportGoodsFilter"
                                                                    : "errors.reportFilter");
  }
  return {};
}

}  // namespace qalix::services::reports
