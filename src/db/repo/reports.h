// The SQL of the reports, the period summary, the dashboard and the
// analytics: every statement reads only, on the connection whose lock the
// caller holds, and takes the report filter through named parameters
// (":from", ":to", ":customer", ":user", ":staff", ":category", ":brand",
// ":supplier") bound by bind_report_filter. Statement texts never depend on
// the filter's values, so the connection's cache reuses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/lenient_record.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::reports {

/// The filter of every report, of the period summary and of the exports. An
/// absent or null id means no restriction.
struct ReportFilter {
  std::string dateFrom;
  std::string dateTo;
  std::optional<Counted<counts::Id>> customerId;
  std::optional<Counted<counts::Id>> userId;
  std::optional<Counted<counts::Id>> staffId;
  std::optional<Counted<counts::Id>> categoryId;
  std::optional<Counted<counts::Id>> brandId;
  std::optional<Counted<counts::Id>> supplierId;
  bool operator==(const ReportFilter&) const = default;
};
QX_RECORD(ReportFilter, "src/services/summary", dateFrom, dateTo, customerId, userId, staffId, categoryId, brandId,
          supplierId)
QX_LENIENT_RECORD(ReportFilter, R"({"customerId": null, "userId": null, "staffId": null, "categoryId": null,
                                    "brandId": null, "supplierId": null})")

/// How the cells of a report column are read and shown.
enum class ColKind { text, date, money, qty, int_, percent };
QX_ENUM(ColKind, "src/commands/reports", text, date, money, qty, int_, percent)

/// One cell: a number in `value`, a text in `text`, or neither (an empty
/// cell). In a column of numbers an empty cell is a figure that could not be
/// worked out (a stock value beyond 64 bits): it shows no figure, and a total
/// over it is itself empty, never the sum of the other cells. A text cell
/// holding the empty text in a column of numbers has no figure by its rule (a
/// day not closed has no count; sales below zero have no margin): it shows
/// empty and adds 0 to a total.
struct Cell {
  std::optional<std::string> text;
  std::optional<std::int64_t> value;
  bool operator==(const Cell&) const = default;
};
QX_RECORD(Cell, "src/commands/reports", text, value)

/// A report column: `key` names its header (reports.cols.<key>); `total` sums it into the totals row.
struct Column {
  std::string key;
  ColKind kind = ColKind::text;
  bool total = false;
  bool operator==(const Column&) const = default;
};
QX_RECORD(Column, "src/commands/reports", key, kind, total)

using Row = std::vector<Cell>;

/// The forty totals of a period (amounts in paisa; invoices and returns are
/// counts). A figure that may be none is none when the filter names a
/// customer, user or staff member whom none of its rows carries
/// (services::summary::compute_summary decides which), rather than the whole
/// shop's figure under that person's name.
struct Summary {
  std::int64_t invoices = 0;
  // Sum of the bill totals.
  std::int64_t salesPaisa = 0;
  std::int64_t taxPaisa = 0;
  std::int64_t paidPaisa = 0;
  std::int64_t creditPaisa = 0;
  // Sum of the line amounts: after item discounts, before bill discounts, charges and exclusive tax.
  std::int64_t lineSalesPaisa = 0;
  std::int64_t itemizedDiscountPaisa = 0;
  std::int64_t lineDiscountPaisa = 0;
  std::int64_t invoiceDiscountPaisa = 0;
  // Coupon and loyalty discounts.
  std::int64_t otherDiscountPaisa = 0;
  std::int64_t discountsPaisa = 0;
  std::int64_t chargesPaisa = 0;
  std::int64_t roundOffPaisa = 0;
  // Cost of the goods sold, at their cost when sold.
  std::int64_t cogsPaisa = 0;
  std::int64_t returns = 0;
  std::int64_t returnsPaisa = 0;
  std::int64_t returnsTaxPaisa = 0;
  // Cost of the goods returned to stock.
  std::int64_t returnsCostPaisa = 0;
  // Sales less tax, less returns (without their tax).
  std::int64_t revenuePaisa = 0;
  std::int64_t grossProfitPaisa = 0;
  std::optional<std::int64_t> otherRevenuePaisa = 0;
  std::optional<std::int64_t> expensesPaisa = 0;
  std::optional<std::int64_t> netProfitPaisa = 0;
  std::optional<std::int64_t> purchasesPaisa = 0;
  std::optional<std::int64_t> supplierPaymentsPaisa = 0;
  std::optional<std::int64_t> supplierReturnsPaisa = 0;
  // Money received against customer balances.
  std::optional<std::int64_t> receiptsPaisa = 0;
  std::optional<std::int64_t> commissionPaisa = 0;
  std::optional<std::int64_t> cashInPaisa = 0;
  std::optional<std::int64_t> cashOutPaisa = 0;
  // What customers owe, as of now and not for the dates of the filter.
  std::optional<std::int64_t> receivablesPaisa = 0;
  // What the shop owes suppliers, as of now and not for the dates of the filter.
  std::optional<std::int64_t> payablesPaisa = 0;
  // The value of the stock, as of now and not for the dates of the filter;
  // none when a stock row could not be valued (its value does not fit 64
  // bits), since a sum without it would fall short, and under a person's
  // filter.
  std::optional<std::int64_t> stockValuePaisa = 0;
  // Line amounts of tyres (for the module reports).
  std::int64_t tyreSalesPaisa = 0;
  // Line amounts of spare parts (for the module reports).
  std::int64_t partSalesPaisa = 0;
  // Car-wash packages.
  std::int64_t packageSalesPaisa = 0;
  // Workshop labour (custom service lines).
  std::int64_t labourPaisa = 0;
  // Coupon discounts.
  std::int64_t couponPaisa = 0;
  // Loyalty discounts.
  std::int64_t loyaltyPaisa = 0;
  // Sales of sizes and colours (variants).
  std::int64_t variantSalesPaisa = 0;
  bool operator==(const Summary&) const = default;
};
QX_RECORD(Summary, "src/services/summary", invoices, salesPaisa, taxPaisa, paidPaisa, creditPaisa, lineSalesPaisa,
          itemizedDiscountPaisa, lineDiscountPaisa, invoiceDiscountPaisa, otherDiscountPaisa, discountsPaisa,
          chargesPaisa, roundOffPaisa, cogsPaisa, returns, returnsPaisa, returnsTaxPaisa, returnsCostPaisa,
          revenuePaisa, grossProfitPaisa, otherRevenuePaisa, expensesPaisa, netProfitPaisa, purchasesPaisa,
          supplierPaymentsPaisa, supplierReturnsPaisa, receiptsPaisa, commissionPaisa, cashInPaisa, cashOutPaisa,
          receivablesPaisa, payablesPaisa, stockValuePaisa, tyreSalesPaisa, partSalesPaisa, packageSalesPaisa,
          labourPaisa, couponPaisa, loyaltyPaisa, variantSalesPaisa)

// Binds the filter's eight named parameters that the statement contains
// (dates as text, ids as integers, a missing id as NULL); names it lacks are
// skipped. A refused binding surfaces when the statement is stepped.
void bind_report_filter(Stmt& st, const ReportFilter& filter);

// The queried figures of the period summary: every field but the cash totals
// and the four derived ones (discounts, revenue, gross and net profit).
// `bill_itemized` is the itemized discount of all lines of the matched
// invoices (not narrowed by the product fields), which the bills' stored line
// discount already holds.
struct SummarySums {
  Summary s;
  std::int64_t bill_itemized = 0;
};
// `all` false computes only what a period's row shows, for callers that sum
// periods: no balances as of now (receivables, payables, stock value), no
// split of the line figures by kind, no itemized discounts (the bills' line
// discounts then hold them).
Result<SummarySums> summary_sums(Connection& conn, const ReportFilter& filter, bool all);

// The report statements that are one query each: the rows of the report's
// cells in query order (texts as text cells, numbers as value cells).
enum class ListQuery {
  sales, customers, discounts, tax, returns, purchases, supplier_payments, liabilities, receivables, recovery,
  expenses, revenue, commission, labour, stock_value, serials, wash_packages, memberships, coupons, loyalty,
  exchanges,
  // Grouped sales (dimension text or NULL, qty, sales, cost):
  categories, products, brands, supplier_sales, variants, tyre_sizes, parts_by_vehicle,
};
Result<std::vector<Row>> list_rows(Connection& conn, ListQuery q, const ReportFilter& filter);

// The statement of a list query and the kinds of its selected columns (the
// benchmark runs the same text bare beside the report).
struct ListSpec {
  std::string_view sql;
  std::vector<ColKind> kinds;
};
ListSpec list_spec(ListQuery q);

// Targets: the live staff by name, and one member's (year, month, target) rows.
struct StaffName {
  std::int64_t id = 0;
  std::string name;
};
Result<std::vector<StaffName>> live_staff(Connection& conn);
struct MonthTarget {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t target_paisa = 0;
};
Result<std::vector<MonthTarget>> staff_targets(Connection& conn, std::int64_t staff_id);

// The day's close when its status is 'closed': (counted cash, difference).
struct ClosedDay {
  std::int64_t counted_paisa = 0;
  std::int64_t difference_paisa = 0;
};
Result<std::optional<ClosedDay>> closed_day(Connection& conn, std::string_view date);

// ---- dashboard ----

struct StockCounts {
  std::int64_t low_stock = 0;
  std::int64_t below_zero = 0;
};
Result<StockCounts> count_stock_attention(Connection& conn);
Result<std::int64_t> count_vehicles_due(Connection& conn, std::string_view date);
Result<std::int64_t> count_promises_due(Connection& conn, std::string_view date);
Result<std::int64_t> count_open_jobs(Connection& conn);
// Batch levels above zero of live items that expire on or before `date`.
Result<std::int64_t> count_expiring_batches(Connection& conn, std::string_view date);

/// One best seller of the week.
struct TopRow {
  std::string name;
  std::int64_t qtyMilli = 0;
  std::int64_t salesPaisa = 0;
  bool operator==(const TopRow&) const = default;
};
QX_RECORD(TopRow, "src/commands/dashboard", name, qtyMilli, salesPaisa)

// The five products with the highest line totals of the filter's period.
Result<std::vector<TopRow>> best_sellers(Connection& conn, const ReportFilter& filter);

/// One day of a series.
struct Point {
  std::string label;
  std::int64_t value = 0;
  bool operator==(const Point&) const = default;
};
QX_RECORD(Point, "src/commands/dashboard", label, value)

enum class DailySeries { sales, invoices, customers };
// (business date, figure) of the days of the filter's period that have invoices.
Result<std::vector<std::pair<std::string, std::int64_t>>> daily_series(Connection& conn, DailySeries series,
                                                                        const ReportFilter& filter);

// ---- analytics ----

/// One of the best customers of a range.
struct TopCustomer {
  std::int64_t customerId = 0;
  std::string name;
  std::int64_t invoices = 0;
  std::int64_t salesPaisa = 0;
  std::string lastVisit;
  bool operator==(const TopCustomer&) const = default;
};
QX_RECORD(TopCustomer, "src/commands/dashboard", customerId, name, invoices, salesPaisa, lastVisit)

Result<std::vector<TopCustomer>> top_customers(Connection& conn, const ReportFilter& filter);
// Named customers invoiced in the period, and of those the ones without a live invoice before it.
Result<std::pair<std::int64_t, std::int64_t>> month_customers(Connection& conn, const ReportFilter& filter);
// Named customers invoiced in the period, and of those the ones with two or more invoices.
Result<std::pair<std::int64_t, std::int64_t>> repeat_customers(Connection& conn, const ReportFilter& filter);

}  // namespace qalix::db::reports
