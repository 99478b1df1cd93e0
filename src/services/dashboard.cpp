/*
 * Builds the home screen for one business date and the analytics for a date range from repository
 * queries and the period summary. Stats and graphs that the permissions do not allow are left
 * unset, not zeroed, and their queries are not run. A failed query ends the whole build, so a
 * partly filled result is never returned.
 */
#include "services/dashboard.h"

#include <unordered_map>

#include "core/dates.h"
#include "services/calendar.h"
#include "services/cashbook.h"
#include "services/due.h"
#include "services/modules.h"
#include "services/reports/frame.h"
#include "services/summary.h"
#include "services/time.h"

namespace qalix::services::dashboard {

namespace {

using db::reports::DailySeries;
using db::reports::ReportFilter;

// Integer division drops the fraction: 1000 over 3 invoices gives 333. The zero test avoids
// dividing by zero on a day or month without invoices.
std::int64_t average(std::int64_t sales, std::int64_t invoices) { return invoices == 0 ? 0 : sales / invoices; }

// Negative `days` go back in time. A date outside the calendar's range becomes an internal error,
// as the dates here come from the clock and not from user input.
Result<std::string> plus_days(date::year_month_day d, std::int64_t days) {
  auto r = calendar::add_days(d, days);
  if (!r) return AppError::internal("dashboard: date out of range");
  return dates::format_date(*r);
}

// Sets the two dates and leaves every other filter field at its default.
ReportFilter period(std::string from, std::string to) {
  ReportFilter f;
  f.dateFrom = std::move(from);
  f.dateTo = std::move(to);
  return f;
}

Result<bool> module_on(db::Connection& conn, modules::Module m) {
  return modules::read_module_enabled(conn, modules::get_module_name(m));
}

}  // namespace

std::vector<Point> daily_points(const std::string& from, const std::string& to,
                                const std::vector<std::pair<std::string, std::int64_t>>& rows) {
  std::unordered_map<std::string, std::int64_t> by_day;
  // emplace keeps the first value if a day occurs twice; later rows for that day are ignored, not
  // added.
  for (const auto& [day, v] : rows) by_day.emplace(day, v);
  std::vector<Point> out;
  auto days = summary::days_in_range(from, to);
  // A range that cannot be expanded into days gives an empty series instead of an error.
  if (!days) return out;
  for (auto& d : *days) {
    auto it = by_day.find(d);
    out.push_back({d, it == by_day.end() ? 0 : it->second});
  }
  return out;
}

Result<Dashboard> build_dashboard(db::Connection& conn, const Permissions& seen, TimePoint now) {
  const CostView cost_seen = CostView::of(seen);
  const bool see_graphs = seen.showDashboardGraphs, see_stats = seen.showDashboardStats;

  // Worked out once and reused, so every section refers to the same day even if the build runs
  // across a day change.
  const auto today_date = QX_TRY(time::compute_business_date(conn, now));
  Dashboard d;
  d.today = dates::format_date(today_date);

  if (see_stats) {
    const auto s = QX_TRY(summary::compute_summary(conn, period(d.today, d.today)));
    const auto drawer = QX_TRY(cashbook::build_cash_summary(conn, d.today));
    DashStats st;
    st.salesPaisa = s.salesPaisa;
    st.invoices = s.invoices;
    st.averagePaisa = average(s.salesPaisa, s.invoices);
    st.returnsPaisa = s.returnsPaisa;
    st.cashExpectedPaisa = drawer.expectedPaisa;
    // A filter of dates alone leaves no figure empty.
    st.receivablesPaisa = s.receivablesPaisa.value_or(0);
    // The summary is computed either way; without the right to see cost the profit is not copied
    // and stays unset.
    if (cost_seen.shown()) st.grossProfitPaisa = s.grossProfitPaisa;
    d.stats = st;
  }

  // The attention counts and best sellers do not depend on the stats or graphs permission.
  const auto stock = QX_TRY(db::reports::count_stock_attention(conn));
  d.attention.lowStock = stock.low_stock;
  d.attention.belowZero = stock.below_zero;
  // With the module off the count stays unset, which differs from 0, meaning that nothing is due.
  if (QX_TRY(module_on(conn, modules::Module::vehicles)))
    d.attention.vehiclesDue = QX_TRY(db::reports::count_vehicles_due(conn, QX_TRY(plus_days(today_date, 7))));
  d.attention.promisesDue = QX_TRY(db::reports::count_promises_due(conn, d.today));
  // Adds up the counts of the separate reminder kinds; with none due the total stays 0.
  for (const auto& [kind, n] : QX_TRY(due::count_due_reminders(conn, d.today))) d.attention.remindersDue += n;
  if (QX_TRY(module_on(conn, modules::Module::job_cards))) d.attention.jobsOpen = QX_TRY(db::reports::count_open_jobs(conn));
  if (QX_TRY(module_on(conn, modules::Module::batches_expiry)))
    d.attention.expiring = QX_TRY(db::reports::count_expiring_batches(conn, QX_TRY(plus_days(today_date, 30))));

  // Runs from the start of the current week to today, so early in the week it covers only a day or
  // two.
  d.bestSellers =
      QX_TRY(db::reports::best_sellers(conn, period(dates::format_date(summary::week_start(today_date)), d.today)));

  if (see_graphs) {
    // Both ends are included, so 29 days back gives 30 points: for 30 June the series starts on 1
    // June.
    const std::string start = QX_TRY(plus_days(today_date, -29));
    const auto f = period(start, d.today);
    DashGraphs g;
    g.sales = daily_points(start, d.today, QX_TRY(db::reports::daily_series(conn, DailySeries::sales, f)));
    g.invoices = daily_points(start, d.today, QX_TRY(db::reports::daily_series(conn, DailySeries::invoices, f)));
    g.customers = daily_points(start, d.today, QX_TRY(db::reports::daily_series(conn, DailySeries::customers, f)));
    d.graphs = std::move(g);
  }
  return d;
}

Result<Analytics> build_analytics(db::Connection& conn, const std::string& from, const std::string& to,
                                  CostView cost_seen) {
  Analytics a;
  // Each month is queried separately, and the months appear in the order month_periods returns
  // them.
  for (const auto& m : QX_TRY(summary::month_periods(from, to))) {
    const auto f = period(m.from, m.to);
    const auto s = QX_TRY(summary::compute_summary(conn, f, summary::Figures::period));
    const auto [customers, fresh] = QX_TRY(db::reports::month_customers(conn, f));
    MonthTrend t;
    t.month = m.month;
    t.invoices = s.invoices;
    t.salesPaisa = s.salesPaisa;
    t.averagePaisa = average(s.salesPaisa, s.invoices);
    if (cost_seen.shown()) t.grossProfitPaisa = s.grossProfitPaisa;
    t.customers = customers;
    t.newCustomers = fresh;
    a.months.push_back(std::move(t));
  }
  const auto range = period(from, to);
  a.topCustomers = QX_TRY(db::reports::top_customers(conn, range));
  const auto [customers, repeaters] = QX_TRY(db::reports::repeat_customers(conn, range));
  a.customers = customers;
  // Basis points, multiplied before dividing so the fraction is not lost: 1 repeater among 3
  // customers gives 10000 / 3 = 3333, where dividing first would give 0.
  a.repeatRateBp = customers == 0 ? 0 : repeaters * 10000 / customers;
  // Totals are read for the whole range because month averages cannot be averaged: 100 from 1
  // invoice and 900 from 3 make 1000 / 4 = 250, while the mean of 100 and 300 is 200.
  const auto s = QX_TRY(summary::compute_summary(conn, range, summary::Figures::period));
  a.salesPaisa = s.salesPaisa;
  a.averagePaisa = average(s.salesPaisa, s.invoices);
  // `cost_seen` is passed on because the report, unlike the profit above, handles its own cost
  // columns.
  a.brands = QX_TRY(reports::build_visible_report(conn, reports::ReportId::brands, range, cost_seen));
  return a;
}

}  // namespace qalix::services::dashboard
