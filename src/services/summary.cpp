#include "services/summary.h"

#include <algorithm>

#include "core/dates.h"
#include "services/calendar.h"
#include "services/cashbook.h"

namespace qalix::services::summary {

namespace {

AppError overflow() { return AppError::internal("summary: a total is out of range"); }

// a + b (− when `minus`), or none on overflow.
bool add_into(std::int64_t& acc, std::int64_t v) { return !__builtin_add_overflow(acc, v, &acc); }
bool sub_into(std::int64_t& acc, std::int64_t v) { return !__builtin_sub_overflow(acc, v, &acc); }

// Under a customer, user or staff filter, a figure none of whose rows
// carries that person is left empty rather than shown as the whole shop's.
void leave_unnarrowed_empty(Summary& s, const ReportFilter& f) {
  const bool customer = f.customerId.has_value(), user = f.userId.has_value(), staff = f.staffId.has_value();
  if (names_a_person(f)) {
    // Expenses and other income belong to no bill, so no customer's, user's or
    // staff member's share of them is recorded, nor of net profit, which sets
    // them against the bills' gross profit. (An expense's user is who typed it
    // and its staff member whom a salary was paid to: neither makes the shop's
    // cost theirs.) Purchases, supplier money, payables, the stock and the
    // drawer are the shop's.
    for (auto* figure : {&s.otherRevenuePaisa, &s.expensesPaisa, &s.netProfitPaisa, &s.purchasesPaisa,
                         &s.supplierPaymentsPaisa, &s.supplierReturnsPaisa, &s.payablesPaisa, &s.stockValuePaisa,
                         &s.cashInPaisa, &s.cashOutPaisa})
      figure->reset();
  }
  // A receipt carries its customer and the user who took it, not a staff
  // member; a balance is its customer's alone; a commission is its staff
  // member's pay, shared out by staff, not by customer or by who billed.
  if (staff) s.receiptsPaisa.reset();
  if (user || staff) s.receivablesPaisa.reset();
  if (customer || user) s.commissionPaisa.reset();
}

}  // namespace

bool names_a_person(const ReportFilter& filter) {
  return filter.customerId.has_value() || filter.userId.has_value() || filter.staffId.has_value();
}

Result<Summary> compute_summary(db::Connection& conn, const ReportFilter& filter, Figures which) {
  auto sums = QX_TRY(db::reports::summary_sums(conn, filter, which == Figures::all));
  Summary s = sums.s;

  // The stored line discount holds the itemized part; keep the rest apart.
  std::int64_t line_only = s.lineDiscountPaisa;
  if (!sub_into(line_only, sums.bill_itemized)) return overflow();
  s.lineDiscountPaisa = line_only;
  std::int64_t discounts = line_only;
  if (!add_into(discounts, sums.bill_itemized) || !add_into(discounts, s.invoiceDiscountPaisa) ||
      !add_into(discounts, s.otherDiscountPaisa))
    return overflow();
  s.discountsPaisa = discounts;

  if (which == Figures::all) {
    // The cash book's own lines, summed over the whole range.
    std::int64_t in = 0, out = 0;
    for (const auto kind : db::cashbook::kLineKinds) {
      const auto line = QX_TRY(cashbook::sum_cash_line(conn, kind, filter.dateFrom, filter.dateTo));
      if (!add_into(db::cashbook::line_kind_in(kind) ? in : out, line.first)) return overflow();
    }
    s.cashInPaisa = in;
    s.cashOutPaisa = out;
  }

  // revenue = (sales − tax) − (returns − returns tax)
  std::int64_t net_sales = s.salesPaisa, net_returns = s.returnsPaisa;
  if (!sub_into(net_sales, s.taxPaisa) || !sub_into(net_returns, s.returnsTaxPaisa)) return overflow();
  std::int64_t revenue = net_sales;
  if (!sub_into(revenue, net_returns)) return overflow();
  s.revenuePaisa = revenue;
  std::int64_t gross = revenue;
  if (!sub_into(gross, s.cogsPaisa) || !add_into(gross, s.returnsCostPaisa)) return overflow();
  s.grossProfitPaisa = gross;
  std::int64_t net = gross;
  if (!add_into(net, s.otherRevenuePaisa.value_or(0)) || !sub_into(net, s.expensesPaisa.value_or(0)))
    return overflow();
  s.netProfitPaisa = net;
  leave_unnarrowed_empty(s, filter);
  return s;
}

Summary hide_cost(Summary s) {
  s.cogsPaisa = 0;
  s.returnsCostPaisa = 0;
  s.grossProfitPaisa = 0;
  // A figure left empty stays empty: 0 would read as a figure.
  if (s.netProfitPaisa) s.netProfitPaisa = 0;
  if (s.stockValuePaisa) s.stockValuePaisa = 0;
  return s;
}

Status check_dates(std::string_view from, std::string_view to) {
  const auto f = dates::parse_date(from);
  if (!f) return AppError::validation("errors.dateFormat");
  const auto t = dates::parse_date(to);
  if (!t) return AppError::validation("errors.dateFormat");
  const auto span = calendar::days_between(*f, *t);
  if (span < 0 || span > 3660) return AppError::validation("errors.dateRange");
  return {};
}

Result<std::vector<std::string>> days_in_range(std::string_view from, std::string_view to) {
  const auto f = dates::parse_date(from);
  const auto t = dates::parse_date(to);
  if (!f || !t) return AppError::validation("errors.dateFormat");
  std::vector<std::string> out;
  for (date::sys_days d = date::sys_days(*f); d <= date::sys_days(*t); d += date::days(1))
    out.push_back(dates::format_date(date::year_month_day(d)));
  return out;
}

Result<std::vector<Period>> month_periods(std::string_view from, std::string_view to) {
  const auto f = dates::parse_date(from);
  const auto t = dates::parse_date(to);
  if (!f || !t) return AppError::validation("errors.dateFormat");
  std::vector<Period> out;
  date::year_month_day start = *f;
  const date::sys_days last(*t);
  while (date::sys_days(start) <= last) {
    const date::year_month_day next = (date::year_month{start.year(), start.month()} + date::months(1)) / date::day(1);
    const date::sys_days month_end = date::sys_days(next) - date::days(1);
    const date::year_month_day end(std::min(month_end, last));
    Period p;
    p.from = dates::format_date(start);
    p.to = dates::format_date(end);
    p.month = p.from.substr(0, 7);
    out.push_back(std::move(p));
    start = next;
  }
  return out;
}

date::year_month_day week_start(date::year_month_day d) {
  const date::sys_days day(d);
  const date::weekday wd(day);
  const unsigned from_monday = (wd.c_encoding() + 6) % 7;
  return date::year_month_day(day - date::days(from_monday));
}

}  // namespace qalix::services::summary
