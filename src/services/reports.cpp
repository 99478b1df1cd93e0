/*
 * Builds the shop's reports as tables of typed cells and writes them out as CSV or XLSX. A request
 * passes check_report_access (who asks, and whether cost may be seen), then
 * validate_report_request (module, cost, dates), then build_visible_report, which runs
 * build_report, removes cost columns where needed and adds the totals. check_report_access may
 * take the database lock itself, so the entry points call it before locking. An export builds the
 * report under the lock and writes the file after releasing it. Amounts stay integers until a cell
 * is written, and a sum that overflows becomes an error, not a wrong figure.
 */
#include "services/reports.h"

#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <system_error>

#include "core/arith.h"
#include "core/csv.h"
#include "core/dates.h"
#include "core/export_target.h"
#include "core/log.h"
#include "core/text.h"
#include "db/repo/settings_regional.h"
#include "db/repo/targets.h"
#include "services/cashbook.h"
#include "services/guards.h"
#include "services/summary.h"

namespace qalix::services::reports {

namespace {

namespace fs = std::filesystem;
using db::reports::ListQuery;
using modules::Module;

constexpr const char* kTarget = "zuq_lib::services::reports";
constexpr std::string_view kDash = "\u2014";

// The group does more than sort the list: export_report picks the download permission by it. An
// empty module means that the report does not depend on one.
struct CatalogueRow {
  ReportId id;
  std::string_view group;
  std::optional<Module> module;
};

// row_of indexes this table by the enum's value, so the rows must stand in the order of ReportId;
// a report added in the middle of the enum needs its row at the same place. list_reports also
// answers in this order.
constexpr std::array<CatalogueRow, 32> kCatalogue = {{
    {ReportId::sales, "sales", std::nullopt},
    {ReportId::daily, "sales", std::nullopt},
    {ReportId::categories, "sales", std::nullopt},
    {ReportId::products, "sales", std::nullopt},
    {ReportId::brands, "sales", std::nullopt},
    {ReportId::customers, "sales", std::nullopt},
    {ReportId::discounts, "sales", std::nullopt},
    {ReportId::tax, "sales", std::nullopt},
    {ReportId::returns, "sales", std::nullopt},
    {ReportId::purchases, "purchasing", std::nullopt},
    {ReportId::supplier_sales, "purchasing", std::nullopt},
    {ReportId::supplier_payments, "purchasing", std::nullopt},
    {ReportId::liabilities, "purchasing", std::nullopt},
    {ReportId::receivables, "money", std::nullopt},
    {ReportId::recovery, "money", std::nullopt},
    {ReportId::expenses, "money", std::nullopt},
    {ReportId::revenue, "money", std::nullopt},
    {ReportId::cash, "money", std::nullopt},
    {ReportId::commission, "staff", Module::commission},
    {ReportId::profit_loss, "money", std::nullopt},
    {ReportId::stock_value, "purchasing", std::nullopt},
    {ReportId::serials, "modules", Module::serials},
    {ReportId::tyre_sizes, "modules", Module::tyre_specs},
    {ReportId::parts_by_vehicle, "modules", Module::part_numbers},
    {ReportId::wash_packages, "modules", Module::wash_packages},
    {ReportId::memberships, "modules", Module::wash_packages},
    {ReportId::labour, "modules", Module::job_cards},
    {ReportId::targets, "staff", Module::targets},
    {ReportId::coupons, "modules", Module::coupons},
    {ReportId::loyalty, "modules", Module::loyalty},
    {ReportId::exchanges, "modules", Module::exchanges},
    {ReportId::variants, "modules", Module::variants},
}};

// There is no bounds check: id must be one of the enumerators.
const CatalogueRow& row_of(ReportId id) { return kCatalogue[static_cast<std::size_t>(id)]; }

AppError out_of_range() { return AppError::internal("report: a figure is out of range"); }

// build_visible_report hides columns by these keys alone, so a new column that reveals cost needs
// its key here. "supplies" and "value" are not listed because needs_cost closes the reports that
// use them as a whole.
bool is_cost_key(std::string_view key) {
  return key == "cost" || key == "profit" || key == "margin" || key == "grossProfit" || key == "netProfit";
}

// A cell made here holds either text or a number, never both; the exporters look at the number
// first.
Cell text_cell(std::string t) { return Cell{std::move(t), std::nullopt}; }
Cell num_cell(std::int64_t v) { return Cell{std::nullopt, v}; }
// A cell without a number counts as 0, so a blank adds nothing to a total.
std::int64_t value_of(const Cell& c) { return c.value.value_or(0); }

// profit × 10000 ÷ sales, truncated; 0 for no sales.
Result<std::int64_t> basis_points(std::int64_t part, std::int64_t whole) {
  // Guards the division: a day or group without sales shows a margin of 0 instead of failing.
  if (whole == 0) return std::int64_t{0};
  // A profit of 250 on sales of 1000 gives 2500, shown as 25.00%. An empty result means that the
  // figure does not fit, and it is passed on as the out-of-range error.
  auto v = mul_div_truncate(part, 10000, whole);
  if (!v) return out_of_range();
  return *v;
}

// Shorthand for the column lists, whose entries are key, kind and whether build_visible_report
// sums the column.
constexpr auto T = ColKind::text;
constexpr auto D = ColKind::date;
constexpr auto M = ColKind::money;
constexpr auto Q = ColKind::qty;
constexpr auto I = ColKind::int_;
constexpr auto P = ColKind::percent;

// The rows go through unchanged, so `columns` must match the query's cells in number and order;
// nothing here checks that.
Result<Built> listed(db::Connection& conn, ListQuery q, const ReportFilter& f, std::vector<Column> columns) {
  Built b;
  b.columns = std::move(columns);
  b.rows = QX_TRY(db::reports::list_rows(conn, q, f));
  return b;
}

// Grouped sales: (name, qty, sales, cost) → (name, qty, sales, cost, profit, margin).
Result<Built> grouped(db::Connection& conn, ListQuery q, const ReportFilter& f, std::string key) {
  Built b;
  // The margin is not summed: adding up percentages of different groups would mean nothing.
  b.columns = {{std::move(key), T, false}, {"qty", Q, true},    {"sales", M, true},
               {"cost", M, true},         {"profit", M, true}, {"margin", P, false}};
  auto rows = QX_TRY(db::reports::list_rows(conn, q, f));
  b.rows.reserve(rows.size());
  for (auto& r : rows) {
    // The row is read by position without a size check, so a query used here must yield at least
    // the four cells named above.
    const std::int64_t sales = value_of(r[2]), cost = value_of(r[3]);
    std::int64_t profit = sales;
    // The builtin returns true when the difference does not fit in 64 bits; the stored value would
    // then be a wrapped figure.
    if (__builtin_sub_overflow(sales, cost, &profit)) return out_of_range();
    const auto margin = QX_TRY(basis_points(profit, sales));
    std::string name = r[0].text.value_or("");
    // Sales without a category, brand or the like still form a group, which is shown as a dash so
    // that the row has a name.
    if (name.empty()) name = kDash;
    b.rows.push_back({text_cell(std::move(name)), r[1], r[2], r[3], num_cell(profit), num_cell(margin)});
  }
  return b;
}

// Computes a full summary for each day, so the work grows with the length of the range.
Result<Built> build_daily(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"date", D, false},    {"invoices", I, true}, {"sales", M, true},       {"returns", M, true},
               {"tax", M, true},      {"revenue", M, true},  {"cost", M, true},        {"grossProfit", M, true},
               {"expenses", M, true}, {"netProfit", M, true}};
  for (const auto& day : QX_TRY(summary::days_in_range(f.dateFrom, f.dateTo))) {
    // The copy keeps the other fields of the filter, such as the staff member, and narrows only
    // the dates.
    ReportFilter one = f;
    one.dateFrom = one.dateTo = day;
    const auto s = QX_TRY(summary::compute_summary(conn, one, summary::Figures::period));
    // Days on which nothing happened are left out. A day with only expenses, or only a return,
    // stays.
    if (s.invoices == 0 && s.returns == 0 && s.otherRevenuePaisa == 0 && s.expensesPaisa == 0) continue;
    std::int64_t cost = 0;
    // Goods that came back are not a cost of the day: 900 of goods sold with 200 returned leaves
    // 700.
    if (__builtin_sub_overflow(s.cogsPaisa, s.returnsCostPaisa, &cost)) return out_of_range();
    b.rows.push_back({text_cell(day), num_cell(s.invoices), num_cell(s.salesPaisa), num_cell(s.returnsPaisa),
                      num_cell(s.taxPaisa), num_cell(s.revenuePaisa), num_cell(cost), num_cell(s.grossProfitPaisa),
                      num_cell(s.expensesPaisa), num_cell(s.netProfitPaisa)});
  }
  return b;
}

// One row for each month period, including quiet months, which build_daily's kind of check would
// drop.
Result<Built> build_profit_loss(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"month", T, false},        {"revenue", M, true},  {"cost", M, true},      {"grossProfit", M, true},
               {"otherRevenue", M, true}, {"expenses", M, true}, {"netProfit", M, true}, {"margin", P, false}};
  for (const auto& period : QX_TRY(summary::month_periods(f.dateFrom, f.dateTo))) {
    ReportFilter one = f;
    // The period's own limits are used for the summary, so each row covers that stretch and no
    // more.
    one.dateFrom = period.from;
    one.dateTo = period.to;
    const auto s = QX_TRY(summary::compute_summary(conn, one, summary::Figures::period));
    std::int64_t cost = 0;
    if (__builtin_sub_overflow(s.cogsPaisa, s.returnsCostPaisa, &cost)) return out_of_range();
    // The margin here is net profit over revenue, unlike the grouped reports, which take gross
    // profit over sales.
    const auto margin = QX_TRY(basis_points(s.netProfitPaisa, s.revenuePaisa));
    b.rows.push_back({text_cell(period.month), num_cell(s.revenuePaisa), num_cell(cost), num_cell(s.grossProfitPaisa),
                      num_cell(s.otherRevenuePaisa), num_cell(s.expensesPaisa), num_cell(s.netProfitPaisa),
                      num_cell(margin)});
  }
  return b;
}

// Of the filter only the dates are used; the cash of a day is taken for the whole shop.
Result<Built> build_cash(db::Connection& conn, const ReportFilter& f) {
  Built b;
  // Opening, expected and counted are balances at a moment, and adding them over days would count
  // the same cash again. Only the movements and the difference are summed.
  b.columns = {{"date", D, false},     {"opening", M, false}, {"cashIn", M, true},     {"cashOut", M, true},
               {"expected", M, false}, {"counted", M, false}, {"difference", M, true}};
  for (const auto& day : QX_TRY(summary::days_in_range(f.dateFrom, f.dateTo))) {
    const auto day_cash = QX_TRY(cashbook::build_cash_summary(conn, day));
    const auto close = QX_TRY(db::reports::closed_day(conn, day));
    // A closed day stays even without any movement, since its count is worth showing; an open day
    // needs cash in or out.
    if (!close && day_cash.cashInPaisa == 0 && day_cash.cashOutPaisa == 0) continue;
    // For a day not yet closed, counted and difference are blank text, not 0, so it cannot be
    // mistaken for a day that was counted and found empty or exact.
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
    const std::int64_t itemized = value_of(r[3]);
    // `line` is what remains of the stored line discount after the itemized part; `total` is built
    // from the stored figure, which still contains that part.
    std::int64_t line = 0, total = 0;
    if (__builtin_sub_overflow(value_of(r[4]), itemized, &line)) return out_of_range();
    // With 100 itemized, a stored line discount of 150 and 50 on the invoice, the row shows 100,
    // 50 and 50 and the total is 150 + 50 = 200. Adding the itemized 100 again would count it
    // twice.
    if (__builtin_add_overflow(value_of(r[4]), value_of(r[5]), &total) ||
        __builtin_add_overflow(total, value_of(r[6]), &total))
      return out_of_range();
    // A bill whose discounts come to nothing has no place in this report.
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
    // Profit is sales (r[3]) less supplies (r[4]), and the margin is taken on the same sales. Both
    // positions must agree with the columns above.
    std::int64_t profit = 0;
    if (__builtin_sub_overflow(value_of(r[3]), value_of(r[4]), &profit)) return out_of_range();
    const auto margin = QX_TRY(basis_points(profit, value_of(r[3])));
    b.rows.push_back({r[0], r[1], r[2], r[3], r[4], num_cell(profit), num_cell(margin)});
  }
  return b;
}

// Compares each living staff record's targets with the sales achieved. Targets are kept by month
// and sales by date, so the two sides are matched to the range differently.
Result<Built> build_targets(db::Connection& conn, const ReportFilter& f) {
  Built b;
  b.columns = {{"staff", T, false}, {"target", M, true}, {"achieved", M, true}, {"percent", P, false}};
  const auto from = dates::parse_date(f.dateFrom);
  const auto to = dates::parse_date(f.dateTo);
  if (!from || !to) return AppError::validation("errors.dateFormat");
  // Numbers the months in one sequence so that a range may cross a year: March 2024 is 2024 × 12 +
  // 3 - 1 = 24290, and January 2025 follows December 2024 directly. The targets' own year and
  // month are turned into the same number below.
  auto index = [](const date::year_month_day& d) {
    return static_cast<std::int64_t>(int(d.year())) * 12 + static_cast<std::int64_t>(unsigned(d.month())) - 1;
  };
  const std::int64_t first = index(*from), last = index(*to);
  for (const auto& member : QX_TRY(db::reports::live_staff(conn))) {
    if (f.staffId && *f.staffId != member.id) continue;
    std::int64_t target = 0;
    for (const auto& t : QX_TRY(db::reports::staff_targets(conn, member.id))) {
      const std::int64_t at = t.year * 12 + t.month - 1;
      // The addition is the last part of the condition, so it runs only for months inside the
      // range. A month touched by the range counts with its full target, even if the range covers
      // just part of it.
      if (at >= first && at <= last && __builtin_add_overflow(target, t.target_paisa, &target)) return out_of_range();
    }
    const std::int64_t achieved = QX_TRY(db::targets::compute_achieved_sales(conn, member.id, f.dateFrom, f.dateTo));
    // Staff with neither a target nor sales are skipped; someone who sold without a target is
    // still listed.
    if (target == 0 && achieved == 0) continue;
    // 150000 achieved of a target of 200000 gives 7500, shown as 75.00%. Without a target the
    // share is 0.
    const std::int64_t percent = target >= 1 ? QX_TRY(basis_points(achieved, target)) : 0;
    b.rows.push_back({text_cell(member.name), num_cell(target), num_cell(achieved), num_cell(percent)});
  }
  return b;
}

// ---- export ----

std::string percent_text(std::int64_t bp) {
  // The sign is printed apart because dividing first would lose it: -50 has 0 whole percent and
  // must read "-0.50%". 12345 reads "123.45%".
  const bool neg = bp < 0;
  // Negating as unsigned is defined even for the smallest 64-bit value, whose positive counterpart
  // does not fit in a signed number.
  const unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(bp) : static_cast<unsigned long long>(bp);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu%%", neg ? "-" : "", mag / 100, mag % 100);
  return buf;
}

}  // namespace

// Falls back to "sales" for a value that is not among the enum's names.
std::string_view report_id_name(ReportId id) {
  for (const auto& [v, t] : qx_enum_values(static_cast<const ReportId*>(nullptr)))
    if (v == id) return t;
  return "sales";
}
std::string_view report_group(ReportId id) { return row_of(id).group; }
std::optional<Module> report_module(ReportId id) { return row_of(id).module; }
// These reports are refused outright to a user who may not see cost, and list_reports leaves them
// out. Other reports with cost figures only lose those columns.
bool needs_cost(ReportId id) {
  return id == ReportId::profit_loss || id == ReportId::stock_value || id == ReportId::wash_packages;
}
// Tells the receiver that the report does not depend on the dates. validate_report_request still
// checks both dates for these reports.
bool is_undated(ReportId id) {
  return id == ReportId::liabilities || id == ReportId::receivables || id == ReportId::stock_value ||
         id == ReportId::serials;
}

// Fails unless the user may see reports. Admins see cost without a further look; for others the
// lock is taken just to read their permissions, so a caller must not already hold it.
Result<ReportAccess> check_report_access(AppState& state, TimePoint now) {
  ReportAccess a;
  a.user = QX_TRY(guards::require_permission(state, now, perm::can_see_reports));
  if (a.user.role == Role::admin) {
    a.may_see_cost = true;
    return a;
  }
  auto db = state.db.lock();
  const auto p = QX_TRY(guards::effective_permissions(db.conn(), a.user));
  // The right to add inventory is what grants sight of cost.
  a.may_see_cost = p.canAddInventory;
  return a;
}

// The caller holds the database lock. The order decides which error is seen: first the module,
// then the right to see cost, last the dates.
Status validate_report_request(db::Connection& conn, ReportId id, const ReportFilter& filter, bool may_see_cost) {
  if (auto m = report_module(id)) QX_CHECK(modules::require_module(conn, *m));
  if (needs_cost(id) && !may_see_cost) return AppError(ErrorKind::Forbidden);
  return summary::check_dates(filter.dateFrom, filter.dateTo);
}

// Gives the full table, cost columns included, and checks no permission; anything meant for a user
// has to go through build_visible_report. Each column list must follow the cell order of its
// query, and the key names matter because is_cost_key matches on them.
Result<Built> build_report(db::Connection& conn, ReportId id, const ReportFilter& f) {
  switch (id) {
    case ReportId::sales:
      return listed(conn, ListQuery::sales, f,
                    {{"date", D, false}, {"invoice", T, false}, {"customer", T, false}, {"items", I, true},
                     {"discount", M, true}, {"tax", M, true}, {"total", M, true}, {"paid", M, true},
                     {"credit", M, true}, {"by", T, false}});
    case ReportId::daily: return build_daily(conn, f);
    // The last argument becomes the key of the first column; the other five columns are the same
    // in each grouped report.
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
    // No column is summed, so the totals row carries just the number of rows.
    case ReportId::serials:
      return listed(conn, ListQuery::serials, f,
                    {{"serial", T, false}, {"product", T, false}, {"status", T, false}, {"po", T, false},
                     {"supplier", T, false}, {"invoice", T, false}, {"soldOn", D, false}, {"customer", T, false}});
    case ReportId::wash_packages: return build_wash_packages(conn, f);
    // The current figures, activeNow and washesLeft, are left unsummed, while those of the period
    // are summed.
    case ReportId::memberships:
      return listed(conn, ListQuery::memberships, f,
                    {{"plan", T, false}, {"qty", Q, true}, {"sales", M, true}, {"washesUsed", I, true},
                     {"activeNow", I, false}, {"washesLeft", I, false}});
    case ReportId::labour:
      return listed(conn, ListQuery::labour, f,
                    {{"mechanic", T, false}, {"lines", I, true}, {"jobs", I, true}, {"labour", M, true}});
    case ReportId::targets: return build_targets(conn, f);
    case ReportId::coupons:
      return listed(conn, ListQuery::coupons, f,
                    {{"coupon", T, false}, {"bills", I, true}, {"discount", M, true}, {"sales", M, true}});
    case ReportId::loyalty:
      return listed(conn, ListQuery::loyalty, f,
                    {{"customer", T, false}, {"bills", I, true}, {"pointsEarned", I, true},
                     {"pointsRedeemed", I, true}, {"discount", M, true}, {"pointsNow", I, false}});
    case ReportId::exchanges:
      return listed(conn, ListQuery::exchanges, f,
                    {{"date", D, false}, {"invoice", T, false}, {"creditNote", T, false}, {"newInvoice", T, false},
                     {"customer", T, false}, {"returned", M, true}, {"newBill", M, true}, {"difference", M, true},
                     {"settlement", T, false}});
  }
  // The switch has no default on purpose of flow: every enumerator returns above, so only a value
  // outside the enum gets here.
  return AppError::internal("unknown report");
}

// Expects a request that has passed validate_report_request, with the lock still held. Cost
// columns are cut before the totals are made, so a hidden figure cannot come back through its sum.
Result<Report> build_visible_report(db::Connection& conn, ReportId id, const ReportFilter& filter,
                                    bool may_see_cost) {
  auto built = QX_TRY(build_report(conn, id, filter));
  Report r;
  r.id = id;
  r.dateFrom = filter.dateFrom;
  r.dateTo = filter.dateTo;
  r.undated = is_undated(id);
  bool any_cost = false;
  for (const auto& c : built.columns) any_cost = any_cost || is_cost_key(c.key);
  if (!may_see_cost && any_cost) {
    // One mark for each built column; the same marks then drop the cells of each row, which keeps
    // cells and columns in step.
    std::vector<bool> keep;
    for (const auto& c : built.columns) {
      keep.push_back(!is_cost_key(c.key));
      if (keep.back()) r.columns.push_back(c);
    }
    r.rows.reserve(built.rows.size());
    for (auto& row : built.rows) {
      Row kept;
      kept.reserve(r.columns.size());
      // The second bound covers a row longer than the column list, whose extra cells have no mark.
      for (std::size_t k = 0; k < row.size() && k < keep.size(); ++k)
        if (keep[k]) kept.push_back(std::move(row[k]));
      r.rows.push_back(std::move(kept));
    }
    // Set only when a column was really removed, not whenever the user lacks the right.
    r.costHidden = true;
  } else {
    r.columns = std::move(built.columns);
    r.rows = std::move(built.rows);
  }
  for (std::size_t k = 0; k < r.columns.size(); ++k) {
    if (k == 0) {
      // The first total is the number of rows as text, such as "12", even if the first column is
      // of another kind. The file exports put their own label in its place.
      r.totals.push_back(text_cell(std::to_string(r.rows.size())));
    } else if (r.columns[k].total) {
      std::int64_t sum = 0;
      // A short row or a blank cell adds 0.
      for (const auto& row : r.rows)
        if (k < row.size() && __builtin_add_overflow(sum, value_of(row[k]), &sum)) return out_of_range();
      r.totals.push_back(num_cell(sum));
    } else {
      // An empty cell holds the place, so that totals[k] belongs to columns[k] throughout.
      r.totals.push_back(Cell{});
    }
  }
  return r;
}

// The access check comes before the lock because it may lock by itself. A report is listed when
// its module is on and the user may open it, so the list agrees with what validate_report_request
// lets through, apart from the dates.
Result<std::vector<ReportInfo>> list_reports(AppState& state, TimePoint now) {
  const auto access = QX_TRY(check_report_access(state, now));
  auto db = state.db.lock();
  std::vector<ReportInfo> out;
  for (const auto& row : kCatalogue) {
    if (row.module) {
      // A module that cannot be read is a fault of the database, not a
      // switched-off module: the list is refused rather than quietly short.
      const bool on = QX_TRY(modules::read_module_enabled(db.conn(), modules::get_module_name(*row.module)));
      if (!on) continue;
    }
    if (needs_cost(row.id) && !access.may_see_cost) continue;
    out.push_back({row.id, std::string(row.group), is_undated(row.id)});
  }
  return out;
}

// The lock is held from validation to the last query, so no other holder of it can switch a module
// or change rows in between.
Result<Report> run_report(AppState& state, ReportId id, const ReportFilter& filter, TimePoint now) {
  const auto access = QX_TRY(check_report_access(state, now));
  auto db = state.db.lock();
  QX_CHECK(validate_report_request(db.conn(), id, filter, access.may_see_cost));
  return build_visible_report(db.conn(), id, filter, access.may_see_cost);
}

Result<db::reports::Summary> report_summary(AppState& state, const ReportFilter& filter, TimePoint now) {
  const auto access = QX_TRY(check_report_access(state, now));
  // The inner function limits the lock to the database work; hiding the cost afterwards needs no
  // lock.
  auto s = QX_TRY([&]() -> Result<db::reports::Summary> {
    auto db = state.db.lock();
    // The daily report has no module and needs no sight of cost, so in effect only the dates are
    // checked. Cost is dealt with by hide_cost on the way out.
    QX_CHECK(validate_report_request(db.conn(), ReportId::daily, filter, true));
    return summary::compute_summary(db.conn(), filter);
  }());
  return access.may_see_cost ? s : summary::hide_cost(s);
}

namespace {
// A label with a control character no file should carry (a NUL, an escape).
bool labels_hold_control(const ExportLabels& labels) {
  if (text::has_refused_control(labels.title) || text::has_refused_control(labels.subtitle) ||
      text::has_refused_control(labels.total))
    return true;
  for (const auto& h : labels.headers)
    if (text::has_refused_control(h)) return true;
  return false;
}
}  // namespace

// Seeing a report is not enough to take it away as a file: non-admins need a download permission
// too. The answer is the number of data rows, without the heading and totals.
Result<std::int64_t> export_report(AppState& state, ReportId id, const ReportFilter& filter, ExportFormat format,
                                   const ExportLabels& labels, const std::string& path, TimePoint now) {
  const auto access = QX_TRY(check_report_access(state, now));
  if (access.user.role != Role::admin) {
    auto db = state.db.lock();
    const auto p = QX_TRY(guards::effective_permissions(db.conn(), access.user));
    // The purchasing group, which includes stock_value and liabilities, follows the purchases
    // permission; every other group follows the sales permission.
    const bool allowed = report_group(id) == "purchasing" ? p.canDownloadPurchases : p.canDownloadSales;
    if (!allowed) return AppError(ErrorKind::Forbidden);
  }
  std::string date_format;
  // The report and the date format are read under one lock, which ends with this function, so
  // writing a slow file does not hold up other work on the database.
  auto report = QX_TRY([&]() -> Result<Report> {
    auto db = state.db.lock();
    QX_CHECK(validate_report_request(db.conn(), id, filter, access.may_see_cost));
    auto r = QX_TRY(build_visible_report(db.conn(), id, filter, access.may_see_cost));
    date_format = QX_TRY(db::settings::read_regional_settings(db.conn())).dateFormat;
    return r;
  }());
  // There must be one heading for each visible column, so a user without sight of cost has to send
  // fewer. The XLSX writer indexes headers by column without a check and relies on this.
  if (labels.headers.size() != report.columns.size() || labels_hold_control(labels))
    return AppError::validation("errors.exportFailed");
  const auto target = QX_TRY(ExportTarget::file(state, path));
  return format == ExportFormat::csv ? export_report_csv(target, report, labels, date_format)
                                     : export_report_xlsx(target, report, labels, date_format);
}

// Turns one cell into CSV text. A number is formatted by the column's kind, and a cell with
// neither number nor text gives an empty field.
std::string export_cell_text(const Cell& cell, ColKind kind, std::string_view date_format) {
  if (cell.value) {
    switch (kind) {
      case ColKind::money: return format_money_plain(*cell.value);
      case ColKind::qty: return format_qty_plain(*cell.value);
      case ColKind::percent: return percent_text(*cell.value);
      default: return std::to_string(*cell.value);
    }
  }
  if (!cell.text) return "";
  // Dates travel as text in the stored form and take the shop's format only here.
  if (kind == ColKind::date) return format_shop_date(*cell.text, date_format);
  // Free text passes through guard_csv_cell; numbers and dates, which are formatted above, do not.
  return guard_csv_cell(*cell.text);
}

Result<std::int64_t> export_report_csv(const ExportTarget& target, const Report& report, const ExportLabels& labels,
                                       std::string_view date_format) {
  const std::size_t n = report.columns.size();
  std::vector<std::vector<std::string>> lines;
  // One more than the rows, for the totals line; the headings are handed over separately.
  lines.reserve(report.rows.size() + 1);
  for (const auto& row : report.rows) {
    std::vector<std::string> line;
    line.reserve(n);
    // A short row is filled up with empty fields, so each line has as many fields as there are
    // columns.
    for (std::size_t k = 0; k < n; ++k)
      line.push_back(k < row.size() ? export_cell_text(row[k], report.columns[k].kind, date_format) : std::string());
    lines.push_back(std::move(line));
  }
  std::vector<std::string> totals;
  for (std::size_t k = 0; k < n; ++k)
    totals.push_back(report.columns[k].total && k < report.totals.size()
                         ? export_cell_text(report.totals[k], report.columns[k].kind, date_format)
                         : std::string());
  // Takes the place of the first field, so the row count held in totals[0] is not written.
  if (!totals.empty()) totals[0] = labels.total;
  lines.push_back(std::move(totals));
  QX_CHECK(write_csv_file(target, labels.headers, lines));
  return static_cast<std::int64_t>(report.rows.size());
}

// Lays out the title in row 0, the subtitle in row 1, the headings in row 3 and the data from row
// 4, followed by the totals. Relies on export_report having matched the headings to the columns.
Result<std::int64_t> export_report_xlsx(const ExportTarget& target, const Report& report, const ExportLabels& labels,
                                        std::string_view date_format) {
  const fs::path& path = target.path();
  // Saved beside the target first: a failed save leaves any earlier file whole.
  const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".part");
  lxw_workbook_options options{};
  // In this mode the library keeps just the current row in memory and writes it out when a later
  // one begins. Cells must therefore be written from the top row down; going back to an earlier
  // row would lose them.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &options);
  if (!wb) return AppError::internal("xlsx: the workbook cannot be made");
  bool closed = false;
  // Closes and thereby frees the workbook on every early return. The normal path closes it by
  // hand, because a destructor could not report the result.
  struct Closer {
    lxw_workbook* wb;
    bool& closed;
    ~Closer() {
      if (!closed) workbook_close(wb);
    }
  } closer{wb, closed};
  auto fail = [&](lxw_error e) { return AppError::internal(std::string("xlsx: ") + lxw_strerror(e)); };

  lxw_worksheet* ws = workbook_add_worksheet(wb, "Report");
  if (!ws) return AppError::internal("xlsx: the sheet cannot be made");
  // Formats belong to the workbook and are freed with it, so none is released here.
  lxw_format* title = workbook_add_format(wb);
  format_set_bold(title);
  format_set_font_size(title, 14);
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_bottom(head, LXW_BORDER_THIN);
  format_set_bg_color(head, 0xE8EAF6);
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  lxw_format* money_total = workbook_add_format(wb);
  format_set_bold(money_total);
  format_set_top(money_total, LXW_BORDER_THIN);
  format_set_num_format(money_total, "#,##0.00");
  lxw_format* qty = workbook_add_format(wb);
  // Quantities are held in thousandths, hence up to three decimals, shown only where they are
  // needed.
  format_set_num_format(qty, "#,##0.###");
  lxw_format* pct = workbook_add_format(wb);
  // The sheet multiplies by 100 when it shows this format, so the cell has to hold a fraction.
  format_set_num_format(pct, "0.00%");

  const std::size_t n = report.columns.size();
  for (std::size_t k = 0; k < n; ++k)
    if (auto e = worksheet_set_column(ws, static_cast<lxw_col_t>(k), static_cast<lxw_col_t>(k), k == 0 ? 24 : 14,
                                      nullptr))
      return fail(e);
  // Keeps rows 0 to 3, title to headings, in view while the data scrolls.
  worksheet_freeze_panes(ws, 4, 0);
  if (auto e = worksheet_write_string(ws, 0, 0, labels.title.c_str(), title)) return fail(e);
  if (auto e = worksheet_write_string(ws, 1, 0, labels.subtitle.c_str(), nullptr)) return fail(e);
  for (std::size_t k = 0; k < n; ++k)
    if (auto e = worksheet_write_string(ws, 3, static_cast<lxw_col_t>(k), labels.headers[k].c_str(), head))
      return fail(e);

  // Writes real numbers so that the sheet can calculate with them: money 123456 becomes 1234.56, a
  // quantity of 1500 becomes 1.5, and 2500 basis points become 0.25, shown as 25.00%. `total`
  // changes only the look of money cells.
  auto write_cell = [&](lxw_row_t r, std::size_t k, const Cell& c, bool total) -> lxw_error {
    const auto col = static_cast<lxw_col_t>(k);
    const ColKind kind = report.columns[k].kind;
    if (c.value) {
      // A double holds whole numbers exactly up to 2^53; beyond that the last digits may be
      // rounded.
      const double v = static_cast<double>(*c.value);
      switch (kind) {
        case ColKind::money: return worksheet_write_number(ws, r, col, v / 100.0, total ? money_total : money);
        case ColKind::qty: return worksheet_write_number(ws, r, col, v / 1000.0, qty);
        case ColKind::percent: return worksheet_write_number(ws, r, col, v / 10000.0, pct);
        default: return worksheet_write_number(ws, r, col, v, nullptr);
      }
    }
    // An empty cell is left unwritten and counts as success.
    if (!c.text) return LXW_NO_ERROR;
    if (kind == ColKind::date)
      return worksheet_write_string(ws, r, col, format_shop_date(*c.text, date_format).c_str(), nullptr);
    // A string cell is stored as text and not evaluated, even when it starts with "=", so the CSV
    // guard is not applied here.
    return worksheet_write_string(ws, r, col, c.text->c_str(), nullptr);
  };
  lxw_row_t r = 4;
  for (const auto& row : report.rows) {
    for (std::size_t k = 0; k < n && k < row.size(); ++k)
      if (auto e = write_cell(r, k, row[k], false)) return fail(e);
    ++r;
  }
  // After the loop r is the row below the last data row, or row 4 when there is no data.
  if (auto e = worksheet_write_string(ws, r, 0, labels.total.c_str(), bold)) return fail(e);
  // Starts at 1 because column 0 already holds the label.
  for (std::size_t k = 1; k < n && k < report.totals.size(); ++k)
    if (report.columns[k].total)
      if (auto e = write_cell(r, k, report.totals[k], true)) return fail(e);

  // Must be set before the call: workbook_close frees the workbook even when it fails, and the
  // guard would otherwise close it a second time.
  closed = true;
  // The file is put together at this point, so trouble such as a full disk can first show here.
  const lxw_error saved = workbook_close(wb);
  std::error_code ec;
  if (saved != LXW_NO_ERROR) {
    fs::remove(tmp, ec);
    // The library's reason goes to the log, while the caller gets the general export error.
    log::error(kTarget, std::string("xlsx: ") + lxw_strerror(saved));
    return AppError::validation("errors.exportFailed");
  }
  // The temporary file lies in the target's own folder, so this is a rename within one file system
  // that replaces an earlier file without a half-written state.
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    log::error(kTarget, "xlsx: " + ec.message());
    return AppError::validation("errors.exportFailed");
  }
  return static_cast<std::int64_t>(report.rows.size());
}

}  // namespace qalix::services::reports
