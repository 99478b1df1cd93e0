// The home screen's figures and the owner's analytics: both read under one
// hold of the database lock, which the caller holds, and both take their
// period figures from the period summary. The dashboard commands run the
// session or permission guard and read the user's permissions; these take
// what those allow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cost_view.h"
#include "core/error.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/reports.h"
#include "services/reports/records.h"

namespace qalix::services::dashboard {

using db::reports::Point;
using db::reports::TopCustomer;
using db::reports::TopRow;

/// Today's figures.
struct DashStats {
  std::int64_t salesPaisa = 0;
  std::int64_t invoices = 0;
  std::int64_t averagePaisa = 0;
  std::int64_t returnsPaisa = 0;
  // Cash expected in the drawer now.
  std::int64_t cashExpectedPaisa = 0;
  std::int64_t receivablesPaisa = 0;
  // Only for users who may see purchase prices.
  std::optional<std::int64_t> grossProfitPaisa;
  bool operator==(const DashStats&) const = default;
};
QX_RECORD(DashStats, "src/commands/dashboard", salesPaisa, invoices, averagePaisa, returnsPaisa, cashExpectedPaisa,
          receivablesPaisa, grossProfitPaisa)

struct Attention {
  std::int64_t lowStock = 0;
  std::int64_t belowZero = 0;
  // Vehicles expected within 7 days, or already late.
  std::optional<std::int64_t> vehiclesDue;
  std::int64_t promisesDue = 0;
  // Batches expiring within 30 days.
  std::optional<std::int64_t> expiring;
  // Reminders on the due list now, of all kinds.
  std::int64_t remindersDue = 0;
  // Workshop jobs not yet delivered.
  std::optional<std::int64_t> jobsOpen;
  bool operator==(const Attention&) const = default;
};
QX_RECORD(Attention, "src/commands/dashboard", lowStock, belowZero, vehiclesDue, promisesDue, expiring, remindersDue, jobsOpen)

/// The three 30-day series, oldest day first.
struct DashGraphs {
  // Sales per day, last 30 days.
  std::vector<Point> sales;
  // Bills per day, last 30 days.
  std::vector<Point> invoices;
  // Customers served per day (named customers), last 30 days.
  std::vector<Point> customers;
  bool operator==(const DashGraphs&) const = default;
};
QX_RECORD(DashGraphs, "src/commands/dashboard", sales, invoices, customers)

struct Dashboard {
  std::string today;
  std::optional<DashStats> stats;
  Attention attention;
  std::vector<TopRow> bestSellers;
  std::optional<DashGraphs> graphs;
  bool operator==(const Dashboard&) const = default;
};
QX_RECORD(Dashboard, "src/commands/dashboard", today, stats, attention, bestSellers, graphs)

struct MonthTrend {
  // YYYY-MM
  std::string month;
  std::int64_t invoices = 0;
  std::int64_t salesPaisa = 0;
  std::int64_t averagePaisa = 0;
  std::optional<std::int64_t> grossProfitPaisa;
  // Named customers served, and of those, first-time customers.
  std::int64_t customers = 0;
  std::int64_t newCustomers = 0;
  bool operator==(const MonthTrend&) const = default;
};
QX_RECORD(MonthTrend, "src/commands/dashboard", month, invoices, salesPaisa, averagePaisa, grossProfitPaisa, customers,
          newCustomers)

struct Analytics {
  std::vector<MonthTrend> months;
  std::vector<TopCustomer> topCustomers;
  std::int64_t customers = 0;
  std::int64_t repeatRateBp = 0;
  std::int64_t averagePaisa = 0;
  std::int64_t salesPaisa = 0;
  reports::Report brands;
  bool operator==(const Analytics&) const = default;
};
QX_RECORD(Analytics, "src/commands/dashboard", months, topCustomers, customers, repeatRateBp, averagePaisa, salesPaisa,
          brands)

// Every figure of the business date of `now`: stats only with
// showDashboardStats (gross profit only where CostView::of(seen) shows cost), graphs only
// with showDashboardGraphs, module counts null when their module is off.
// `seen` is the signed-in user's effective permissions.
Result<Dashboard> build_dashboard(db::Connection& conn, const Permissions& seen, TimePoint now);

// (series rows of business dates) → one point per day from..to, 0 where no row.
std::vector<Point> daily_points(const std::string& from, const std::string& to,
                                const std::vector<std::pair<std::string, std::int64_t>>& rows);

// The months, top customers, repeat rate and the brands report of the range
// from..to, which the caller has checked (summary::check_dates); gross
// profit and the brands' cost columns only when `cost_seen` shows them.
Result<Analytics> build_analytics(db::Connection& conn, const std::string& from, const std::string& to,
                                  CostView cost_seen);

}  // namespace qalix::services::dashboard
