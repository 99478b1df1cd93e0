// The period summary: the forty totals of a date range under the report
// filter, the one computation behind report_summary, the daily and monthly
// reports, the dashboard and the analytics. Also the calendar cuts those
// callers share (the days or the months of a range). The cash totals are the
// cash book's own lines (services/cashbook). Everything here only reads; the
// caller holds the database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "core/error.h"
#include "db/connection.h"
#include "db/repo/reports.h"

namespace qalix::services::summary {

using db::reports::ReportFilter;
using db::reports::Summary;

// The summary of the filter's period. Derived figures use checked sums: an
// overflow is Internal. Itemized discounts are part of the bills' stored line
// discount, so `lineDiscountPaisa` is that figure without them and
// `discountsPaisa` equals the bills' own discounts (line, invoice, coupon and
// loyalty), each discount counted once.
//
// `Figures::period` computes only what a row of the day-by-day, monthly and
// analytics views shows (sales, tax, returns, costs, revenue, profits, other
// revenue, expenses): the balances as of now, the cash totals, the line
// figures by kind and the itemized discounts stay 0.
//
// Under a filter naming a customer, user or staff member (names_a_person),
// the figures none of whose rows carries that person are none: other
// income, expenses, net profit, purchases, supplier payments and returns,
// payables, the stock value and the cash totals; receipts under a staff
// member, receivables under a user or staff member, commissions under a
// customer or user. The filter names no category, brand or supplier
// (validate_report_request refuses them for these figures).
enum class Figures { all, period };
Result<Summary> compute_summary(db::Connection& conn, const ReportFilter& filter, Figures which = Figures::all);

// Whether the filter names a customer, a user or a staff member.
bool names_a_person(const ReportFilter& filter);

// The summary with the five cost figures set to 0 (for a user who may not
// see cost); a figure left empty stays empty.
Summary hide_cost(Summary s);

// Strict "YYYY-MM-DD" dates, dateTo not before dateFrom and at most 3660 days
// after it: Validation "errors.dateFormat" / "errors.dateRange".
Status check_dates(std::string_view from, std::string_view to);

// Every calendar date from..to, both included ("errors.dateFormat" for a text
// that is not a date; empty when to is before from).
Result<std::vector<std::string>> days_in_range(std::string_view from, std::string_view to);

// The range cut at month ends: each period from its start to the earlier of
// its month's last day and `to`, the first starting at `from`.
struct Period {
  std::string from;
  std::string to;
  std::string month;  // "YYYY-MM" of the period's first day
};
Result<std::vector<Period>> month_periods(std::string_view from, std::string_view to);

// The Monday of the week of `d` (d itself on a Monday).
date::year_month_day week_start(date::year_month_day d);

}  // namespace qalix::services::summary
