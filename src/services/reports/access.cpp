#include "services/reports/access.h"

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
  // The figures of `daily` and `profit_loss` are of whole bills: their tax,
  // bill discounts, coupons, loyalty, charges, round-off and whole returns are
  // stored per bill, not per line, so no share of them belongs to one
  // category, brand or supplier, and expenses and other income belong to
  // none. Narrowing only the line figures would set the cost of some goods
  // against the takings of every bill. The goods' own sales and profit are
  // the grouped reports' (categories, brands, supplier_sales).
  if (takes_whole_bills_only(id) && (filter.categoryId || filter.brandId || filter.supplierId))
    return AppError::validation("errors.reportGoodsFilter");
  return {};
}

}  // namespace qalix::services::reports
