#include "services/reports/builders.h"

#include <algorithm>

#include "core/arith.h"
#include "core/dates.h"
#include "db/repo/targets.h"
#include "services/cashbook.h"
#include "services/summary.h"

namespace qalix::services::reports {

namespace {

using db::reports::ListQuery;

constexpr std::string_view kDash = "\u2014";

// A share, margin or rate in basis points: part × 10000 ÷ whole, the product
// in 128 bits, the quotient truncated toward zero; 0 for a whole of 0. A
// whole below zero gives the quotient of the signs turned, so the division
// keeps the positive divisor it asks for (a margin never asks it: see
// margin_cell). Internal only when the quotient passes int64.
Result<std::int64_t> basis_points(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return std::int64_t{0};
  __int128 n = static_cast<__int128>(part) * 10000, d = whole;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  auto v = div_rounded(n, d, Rounding::toward_zero);
  if (!v) return figure_out_of_range();
  return *v;
}

// A margin cell: profit as basis points of sales. A margin is a share of
// sales, and sales below zero (goods bought back, a month whose returns of
// earlier bills outweigh its takings) have none: the cell holds the empty
// text, shown empty on the screen, in the print and in both files, never a
// figure that reads a loss as a gain. Sales of 0 give 0.
Result<Cell> margin_cell(std::int64_t profit, std::int64_t sales) {
  if (sales < 0) return text_cell("");
  return num_cell(QX_TRY(basis_points(profit, sales)));
}

// A figure of the period summary: its number, or the empty text where the
// filter leaves it empty (compute_summary).
Cell figure_cell(const std::optional<std::int64_t>& v) { return v ? num_cell(*v) : text_cell(""); }

// Under a filter naming a customer, user or staff member, the columns `keys`
// hold figures no row of which belongs to that person: each of their cells
// holds the empty text, they leave the totals (a sum of nothing would read
// as a figure), and the report names them for the screen's note.
void leave_empty(Built& b, std::initializer_list<std::string_view> keys) {
  for (std::size_t k = 0; k < b.columns.size(); ++k) {
    if (std::find(keys.begin(), keys.end(), b.columns[k].key) == keys.end()) continue;
    b.columns[k].total = false;
    for (auto& row : b.rows) row[k] = text_cell("");
    b.left_empty.push_back(b.columns[k].key);
  }
}

constexpr auto T = ColKind::text;
constexpr auto D = ColKind::date;
constexpr auto M = ColKind::money;
constexpr auto Q = ColKind::qty;
constexpr auto I = ColKind::int_;
constexpr auto P = ColKind::percent;

Result<Built> listed(db::Connection& conn, ListQuery q, const ReportFilter& f, std::vector<Column> columns) {
  Built b;
  b.columns = std::move(columns);
  b.rows = QX_TRY(db::reports::list_rows(conn, q, f));
  return b;
}

// Grouped sales: (name, qty, sales, cost) → (name, qty, sales, cost, profit, margin).
Result<Built> grouped(db::Connection& conn, ListQuery q, const ReportFilter& f, std::string key) {
  Built b;
  b.columns = {{std::move(key), T, false}, {"qty", Q, true},    {"sales", M, true},
               {"cost", M, true},         {"profit", M, true}, {"margin", P, false}};
  auto rows = QX_TRY(db::reports::list_rows(conn, q, f));
  b.rows.reserve(rows.size());
  for (auto& r : rows) {
    const std::int64_t sales = cell_value(r[2]), cost = cell_value(r[3]);
    std::int64_t profit = sales;
    if (__builtin_sub_overflow(sales, cost, &profit)) return figure_out_of_range();
    auto margin = QX_TRY(margin_cell(profit, sales));
    std::string name = r[0].text.value_or("");
    if (name.empty()) name = kDash;
    b.rows.push_back({text_cell(std::move(name)), r[1], r[2], r[3], num_cell(profit), std::move(margin)});
  }
  return b;
}

Result<Built> build_daily(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"date", D, false},    {"invoices", I, true}, {"sales", M, true},       {"returns", M, true},
               {"tax", M, true},      {"revenue", M, true},  {"cost", M, true},        {"grossProfit", M, true},
               {"expenses", M, true}, {"netProfit", M, true}};
  for (const auto& day : QX_TRY(summary::days_in_range(f.dateFrom, f.dateTo))) {
    ReportFilter one = f;
    one.dateFrom = one.dateTo = day;
    const auto s = QX_TRY(summary::compute_summary(conn, one, summary::Figures::period));
    // Under a person's filter the day's expenses and other income are not
    // theirs: a day on which that person did nothing has no row.
    if (s.invoices == 0 && s.returns == 0 && s.otherRevenuePaisa.value_or(0) == 0 &&
        s.expensesPaisa.value_or(0) == 0)
      continue;
    std::int64_t cost = 0;
    if (__builtin_sub_overflow(s.cogsPaisa, s.returnsCostPaisa, &cost)) return figure_out_of_range();
    b.rows.push_back({text_cell(day), num_cell(s.invoices), num_cell(s.salesPaisa), num_cell(s.returnsPaisa),
                      num_cell(s.taxPaisa), num_cell(s.revenuePaisa), num_cell(cost), num_cell(s.grossProfitPaisa),
                      figure_cell(s.expensesPaisa), figure_cell(s.netProfitPaisa)});
  }
  if (summary::names_a_person(f)) leave_empty(b, {"expenses", "netProfit"});
  return b;
}

Result<Built> build_profit_loss(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"month", T, false},        {"revenue", M, true},  {"cost", M, true},      {"grossProfit", M, true},
               {"otherRevenue", M, true}, {"expenses", M, true}, {"netProfit", M, true}, {"margin", P, false}};
  for (const auto& period : QX_TRY(summary::month_periods(f.dateFrom, f.dateTo))) {
    ReportFilter one = f;
    one.dateFrom = period.from;
    one.dateTo = period.to;
    const auto s = QX_TRY(summary::compute_summary(conn, one, summary::Figures::period));
    std::int64_t cost = 0;
    if (__builtin_sub_overflow(s.cogsPaisa, s.returnsCostPaisa, &cost)) return figure_out_of_range();
    // The net margin is a share of a net profit: none without one.
    Cell margin = text_cell("");
    if (s.netProfitPaisa) margin = QX_TRY(margin_cell(*s.netProfitPaisa, s.revenuePaisa));
    b.rows.push_back({text_cell(period.month), num_cell(s.revenuePaisa), num_cell(cost), num_cell(s.grossProfitPaisa),
                      figure_cell(s.otherRevenuePaisa), figure_cell(s.expensesPaisa), figure_cell(s.netProfitPaisa),
                      std::move(margin)});
  }
  if (summary::names_a_person(f)) leave_empty(b, {"otherRevenue", "expenses", "netProfit", "margin"});
  return b;
}

Result<Built> build_cash(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"date", D, false},     {"opening", M, false}, {"cashIn", M, true},     {"cashOut", M, true},
               {"expected", M, false}, {"counted", M, false}, {"difference", M, true}};
  for (const auto& day : QX_TRY(summary::days_in_range(f.dateFrom, f.dateTo))) {
    const auto day_cash = QX_TRY(cashbook::build_cash_summary(conn, day));
    const auto close = QX_TRY(db::reports::closed_day(conn, day));
    if (!close && day_cash.cashInPaisa == 0 && day_cash.cashOutPaisa == 0) continue;
    b.rows.push_back({text_cell(day), num_cell(day_cash.openingPaisa), num_cell(day_cash.cashInPaisa),
                      num_cell(day_cash.cashOutPaisa), num_cell(day_cash.expectedPaisa),
                      close ? num_cell(close->counted_paisa) : text_cell(""),
                      close ? num_cell(close->difference_paisa) : text_cell("")});
  }
  return b;
}

Result<Built> build_discounts(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"date", D, false},          {"invoice", T, false},       {"customer", T, false},
               {"itemized", M, true},       {"lineDiscount", M, true},   {"invoiceDiscount", M, true},
               {"otherDiscount", M, true},  {"discount", M, true},       {"by", T, false}};
  for (auto& r : QX_TRY(db::reports::list_rows(conn, ListQuery::discounts, f))) {
    // The bill's stored line discount already holds its itemized discount:
    // show the rest as the line discount, so each discount counts once.
    const std::int64_t itemized = cell_value(r[3]);
    std::int64_t line = 0, total = 0;
    if (__builtin_sub_overflow(cell_value(r[4]), itemized, &line)) return figure_out_of_range();
    if (__builtin_add_overflow(cell_value(r[4]), cell_value(r[5]), &total) ||
        __builtin_add_overflow(total, cell_value(r[6]), &total))
      return figure_out_of_range();
    if (total == 0) continue;
    b.rows.push_back({r[0], r[1], r[2], r[3], num_cell(line), r[5], r[6], num_cell(total), r[7]});
  }
  return b;
}

Result<Built> build_wash_packages(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"package", T, false}, {"qty", Q, true},     {"fromMemberships", Q, true}, {"sales", M, true},
               {"supplies", M, true}, {"profit", M, true}, {"margin", P, false}};
  for (auto& r : QX_TRY(db::reports::list_rows(conn, ListQuery::wash_packages, f))) {
    std::int64_t profit = 0;
    if (__builtin_sub_overflow(cell_value(r[3]), cell_value(r[4]), &profit)) return figure_out_of_range();
    auto margin = QX_TRY(margin_cell(profit, cell_value(r[3])));
    b.rows.push_back({r[0], r[1], r[2], r[3], r[4], num_cell(profit), std::move(margin)});
  }
  return b;
}

Result<Built> build_targets(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"staff", T, false}, {"target", M, true}, {"achieved", M, true}, {"percent", P, false}};
  const auto from = dates::parse_date(f.dateFrom);
  const auto to = dates::parse_date(f.dateTo);
  if (!from || !to) return AppError::validation("errors.dateFormat");
  auto index = [](const date::year_month_day& d) {
    return static_cast<std::int64_t>(int(d.year())) * 12 + static_cast<std::int64_t>(unsigned(d.month())) - 1;
  };
  const std::int64_t first = index(*from), last = index(*to);
  for (const auto& member : QX_TRY(db::reports::live_staff(conn))) {
    if (f.staffId && *f.staffId != member.id) continue;
    std::int64_t target = 0;
    for (const auto& t : QX_TRY(db::reports::staff_targets(conn, member.id))) {
      const std::int64_t at = t.year * 12 + t.month - 1;
      if (at >= first && at <= last && __builtin_add_overflow(target, t.target_paisa, &target))
        return figure_out_of_range();
    }
    const std::int64_t achieved = QX_TRY(db::targets::compute_achieved_sales(conn, member.id, f.dateFrom, f.dateTo));
    if (target == 0 && achieved == 0) continue;
    const std::int64_t percent = target >= 1 ? QX_TRY(basis_points(achieved, target)) : 0;
    b.rows.push_back({text_cell(member.name), num_cell(target), num_cell(achieved), num_cell(percent)});
  }
  return b;
}

}  // namespace

Cell text_cell(std::string t) { return Cell{std::move(t), std::nullopt}; }
Cell num_cell(std::int64_t v) { return Cell{std::nullopt, v}; }
std::int64_t cell_value(const Cell& c) { return c.value.value_or(0); }
bool not_valued(const Cell& c) { return !c.value && !c.text; }
AppError figure_out_of_range() { return AppError::internal("report: a figure is out of range"); }

Result<Built> build_report(db::Connection& conn, ReportId id, const ReportFilter& f) {
  switch (id) {
    case ReportId::sales:
      return listed(conn, ListQuery::sales, f,
                    {{"date", D, false}, {"invoice", T, false}, {"customer", T, false}, {"items", I, true},
                     {"discount", M, true}, {"tax", M, true}, {"total", M, true}, {"paid", M, true},
                     {"credit", M, true}, {"by", T, false}});
    case ReportId::daily: return build_daily(conn, f);
    case ReportId::categories: return grouped(conn, ListQuery::categories, f, "category");
    case ReportId::products: return grouped(conn, ListQuery::products, f, "product");
    case ReportId::brands: return grouped(conn, ListQuery::brands, f, "brand");
    case ReportId::supplier_sales: return grouped(conn, ListQuery::supplier_sales, f, "supplier");
    case ReportId::variants: return grouped(conn, ListQuery::variants, f, "variant");
    case ReportId::tyre_sizes: return grouped(conn, ListQuery::tyre_sizes, f, "tyreSize");
    case ReportId::parts_by_vehicle: return grouped(conn, ListQuery::parts_by_vehicle, f, "vehicle");
    case ReportId::customers:
      return listed(conn, ListQuery::customers, f,
                    {{"customer", T, false}, {"phone", T, false}, {"invoices", I, true}, {"sales", M, true},
                     {"paid", M, true}, {"credit", M, true}, {"lastVisit", D, false}});
    case ReportId::discounts: return build_discounts(conn, f);
    case ReportId::tax:
      return listed(conn, ListQuery::tax, f,
                    {{"date", D, false}, {"invoice", T, false}, {"gstNo", T, false}, {"customer", T, false},
                     {"ntn", T, false}, {"strn", T, false}, {"taxable", M, true}, {"tax", M, true},
                     {"total", M, true}});
    case ReportId::returns:
      return listed(conn, ListQuery::returns, f,
                    {{"date", D, false}, {"creditNote", T, false}, {"invoice", T, false}, {"customer", T, false},
                     {"refundMethod", T, false}, {"tax", M, true}, {"total", M, true}});
    case ReportId::purchases:
      return listed(conn, ListQuery::purchases, f,
                    {{"date", D, false}, {"po", T, false}, {"supplier", T, false}, {"billNo", T, false},
                     {"status", T, false}, {"payable", M, true}, {"paid", M, true}});
    case ReportId::supplier_payments:
      return listed(conn, ListQuery::supplier_payments, f,
                    {{"date", D, false}, {"supplier", T, false}, {"po", T, false}, {"paymentType", T, false},
                     {"reference", T, false}, {"amount", M, true}});
    case ReportId::liabilities:
      return listed(conn, ListQuery::liabilities, f, {{"supplier", T, false}, {"phone", T, false}, {"balance", M, true}});
    case ReportId::receivables:
      return listed(conn, ListQuery::receivables, f, {{"customer", T, false}, {"phone", T, false}, {"balance", M, true}});
    case ReportId::recovery:
      return listed(conn, ListQuery::recovery, f,
                    {{"date", D, false}, {"customer", T, false}, {"paymentType", T, false}, {"reference", T, false},
                     {"by", T, false}, {"amount", M, true}});
    case ReportId::expenses:
      return listed(conn, ListQuery::expenses, f, {{"category", T, false}, {"entries", I, true}, {"amount", M, true}});
    case ReportId::revenue:
      return listed(conn, ListQuery::revenue, f, {{"category", T, false}, {"entries", I, true}, {"amount", M, true}});
    case ReportId::cash: return build_cash(conn, f);
    case ReportId::commission:
      return listed(conn, ListQuery::commission, f,
                    {{"staff", T, false}, {"lines", I, true}, {"commission", M, true}, {"onPaidBills", M, true}});
    case ReportId::profit_loss: return build_profit_loss(conn, f);
    case ReportId::stock_value:
      return listed(conn, ListQuery::stock_value, f,
                    {{"category", T, false}, {"items", I, true}, {"qty", Q, true}, {"value", M, true}});
    case ReportId::serials:
      return listed(conn, ListQuery::serials, f,
                    {{"serial", T, false}, {"product", T, false}, {"status", T, false}, {"po", T, false},
                     {"supplier", T, false}, {"invoice", T, false}, {"soldOn", D, false}, {"customer", T, false}});
    case ReportId::wash_packages: return build_wash_packages(conn, f);
    case ReportId::memberships: {
      auto b = QX_TRY(listed(conn, ListQuery::memberships, f,
                             {{"plan", T, false}, {"qty", Q, true}, {"sales", M, true}, {"washesUsed", I, true},
                              {"activeNow", I, false}, {"washesLeft", I, false}}));
      // The plan's memberships, their washes and what is left on them are
      // their customers' (the statement narrows them to the filter's); no
      // user or staff member holds a membership.
      if (f.userId || f.staffId) leave_empty(b, {"washesUsed", "activeNow", "washesLeft"});
      return b;
    }
    case ReportId::labour:
      return listed(conn, ListQuery::labour, f,
                    {{"mechanic", T, false}, {"lines", I, true}, {"jobs", I, true}, {"labour", M, true}});
    case ReportId::targets: return build_targets(conn, f);
    case ReportId::coupons:
      return listed(conn, ListQuery::coupons, f,
                    {{"coupon", T, false}, {"bills", I, true}, {"discount", M, true}, {"sales", M, true}});
    case ReportId::loyalty: {
      auto b = QX_TRY(listed(conn, ListQuery::loyalty, f,
                             {{"customer", T, false}, {"bills", I, true}, {"pointsEarned", I, true},
                              {"pointsRedeemed", I, true}, {"discount", M, true}, {"pointsNow", I, false}}));
      // The points a customer holds now are the customer's, earned on every
      // user's bills.
      if (f.userId || f.staffId) leave_empty(b, {"pointsNow"});
      return b;
    }
    case ReportId::exchanges:
      return listed(conn, ListQuery::exchanges, f,
                    {{"date", D, false}, {"invoice", T, false}, {"creditNote", T, false}, {"newInvoice", T, false},
                     {"customer", T, false}, {"returned", M, true}, {"newBill", M, true}, {"difference", M, true},
                     {"settlement", T, false}});
  }
  return AppError::internal("unknown report");
}

}  // namespace qalix::services::reports
