/*
 * Builds and runs the SQL behind the reports, the summary, the dashboard counts and the charts,
 * reading only. The filter's conditions are text macros over fixed table aliases (i, it, p, r), so
 * a statement works only if it joins its tables under those names; bind_report_filter then fills
 * whichever named parameters that text holds. For a list, list_spec pairs a statement with the
 * kinds of its columns and list_rows runs the pair through read_rows. Single-row totals go through
 * query_sums, which turns NULL into 0. Money stays in whole paisa and quantities in thousandths
 * throughout.
 */
#include "db/repo/reports.h"

#include <initializer_list>

namespace qalix::db::reports {

namespace {

// The shared conditions, each over its fixed table alias. The invoice
// condition is made of its parts: a live bill of the period, of the filter's
// customer, made by its user, carrying its staff member.
#define QX_INVOICE_OF_PERIOD "i.deleted_at IS NULL AND i.business_date BETWEEN :from AND :to"
// A NULL parameter makes the first half true, so an unset filter lets every bill through; the
// customer, user and staff parts work alike. With a customer set, walk-in bills (NULL customer_id)
// drop out, since NULL never equals an id.
#define QX_INVOICE_OF_CUSTOMER "(:customer IS NULL OR i.customer_id = :customer)"
#define QX_INVOICE_BY_USER "(:user IS NULL OR i.created_by = :user)"
// EXISTS rather than a join, so a bill naming several staff still gives one row and its total is
// summed once. Such a bill does match the filter of each of them, so bill totals taken staff by
// staff can add up to more than the shop's.
#define QX_INVOICE_OF_STAFF \
  "(:staff IS NULL OR EXISTS (SELECT 1 FROM invoice_staff st WHERE st.invoice_id = i.id AND st.staff_id = :staff))"
// For statements that read invoices as i. The parts are also used singly where one of them has to
// be left out or moved into a CASE, as the memberships list does.
#define QX_INVOICE_COND                                                               \
  QX_INVOICE_OF_PERIOD "\n    AND " QX_INVOICE_OF_CUSTOMER " AND " QX_INVOICE_BY_USER \
  "\n    AND " QX_INVOICE_OF_STAFF
// A labour line (invoice items aliased it) and, under a staff filter, the
// filter's mechanic on it: a labour line is its mechanic's work, whoever
// else the bill names, so its figures add up over the staff (a line with no
// mechanic is no staff member's). Used in place of the bill's staff part.
#define QX_LABOUR_LINE "it.kind = 'service' AND it.product_id IS NULL"
// Tests the line's own staff_id, not the bill's staff list: a line with no mechanic passes only
// while no staff filter is set.
#define QX_LABOUR_OF_STAFF "(:staff IS NULL OR it.staff_id = :staff)"
#define QX_LABOUR_COND                                                                               \
  QX_INVOICE_OF_PERIOD "\n    AND " QX_INVOICE_OF_CUSTOMER " AND " QX_INVOICE_BY_USER "\n    AND " \
  QX_LABOUR_LINE " AND " QX_LABOUR_OF_STAFF
// The period is that of the return, not of the bill it came from, and the user is whoever made the
// return. Staff come from the original bill, as the return is matched through its invoice_id; a
// return without one drops out under a staff filter.
#define QX_RETURN_COND                                                                                     \
  "r.deleted_at IS NULL AND r.business_date BETWEEN :from AND :to\n"                                        \
  "    AND (:customer IS NULL OR r.customer_id = :customer) AND (:user IS NULL OR r.created_by = :user)\n" \
  "    AND (:staff IS NULL OR EXISTS (SELECT 1 FROM invoice_staff st WHERE st.invoice_id = r.invoice_id AND st.staff_id = :staff))"
// A category filter takes in the category and its direct children, one level deep. Where p is left
// joined, a line with no product passes only while all three filters are unset: its columns are
// NULL and a set filter then matches nothing.
#define QX_PRODUCT_COND                                                                                                \
  "(:category IS NULL OR p.category_id = :category OR p.category_id IN (SELECT id FROM categories WHERE parent_id = :category))\n" \
  "    AND (:brand IS NULL OR p.brand_id = :brand) AND (:supplier IS NULL OR p.preferred_supplier_id = :supplier)"
// A membership (aliased m) of the filter's customer, or of anyone.
#define QX_MEMBER_COND "(:customer IS NULL OR m.customer_id = :customer)"
// The category a product's row is shown under (products aliased p): its
// parent's, its own when it has none; under a category filter, the filter's
// own category, which holds every row it selects (a sub-category's goods are
// the sub-category's, not its parent's).
#define QX_CATEGORY_JOINS                                                                                    \
  "LEFT JOIN categories cat ON cat.id = p.category_id LEFT JOIN categories pc ON pc.id = cat.parent_id " \
  "LEFT JOIN categories fc ON fc.id = :category"
// Arguments for a COALESCE, to be used together with QX_CATEGORY_JOINS. The order decides the
// label: fc is NULL without a category filter, so the parent's name wins, then the category's own.
#define QX_CATEGORY_NAME "fc.name, pc.name, cat.name"
// A milli-unit quantity times a per-unit price, rounded half away from zero per row.
#define QX_QTY_PRICE(q, p) "CAST(round((" q ") * (" p ") / 1000.0) AS INTEGER)"
// The value of a stock quantity `q` (milli-units) at cost `c`: q × c ÷ 1000
// rounded half up, exact in 64-bit integers (the whole thousands and the
// rest apart); 0 for no stock or no cost; NULL where the value does not fit
// 64 bits (a level near its range at a cost near the money limit, or one an
// older version left beyond the range): the row is not valued, rather than
// fail the whole statement.
#define QX_STOCK_VALUE(q, c)                                                                              \
  "(CASE WHEN (" q ") <= 0 OR (" c ") <= 0 THEN 0 WHEN (" c ") <= 9223372036854775 AND (" q ") / 1000 <= " \
  "(9223372036854775807 - (" c ")) / (" c ") THEN (" q ") / 1000 * (" c ") + ((" q ") % 1000 * (" c ") + "  \
  "500) / 1000 END)"
// The sum of the stock values of a set of rows, NULL once one of them could
// not be valued: a sum that left it out would show less than the stock is
// worth. Over no rows, 0.
#define QX_STOCK_VALUE_SUM(q, c) \
  "(CASE WHEN COUNT(*) = COUNT(" QX_STOCK_VALUE(q, c) ") THEN COALESCE(SUM(" QX_STOCK_VALUE(q, c) "), 0) END)"
// The cost of an invoice line at the unit cost stored on it when it was
// billed. Goods sold cost their quantity at that cost; goods bought back
// (a negative quantity at the price paid) take their cost back out, as a
// restocked return does: the price paid comes off the bill's sales and off
// its cost alike, so a buy-back makes no profit of its own, and the goods'
// resale, costed at that price again, makes the rest. Lines of no stock cost
// nothing.
#define QX_LINE_COST                                                                                            \
  "(CASE WHEN it.kind IN ('product', 'buyback') THEN " QX_QTY_PRICE("it.qty_milli", "it.cost_paisa") " ELSE 0 END)"
// What the line lost between its unit price and its charged price, over the sale quantity where
// one is stored. Each side is rounded before subtracting, to agree with amounts rounded that way:
// 500 milli-units at 102 and at 101 give 51 and 51 (50.5 rounded up), so the discount is 0, where
// rounding the difference of 0.5 would give 1.
#define QX_ITEMIZED                                                                              \
  "(" QX_QTY_PRICE("COALESCE(it.sale_qty_milli, it.qty_milli)", "it.unit_price_paisa") " - " \
  QX_QTY_PRICE("COALESCE(it.sale_qty_milli, it.qty_milli)", "it.charged_price_paisa") ")"
// The received value of a purchase order: received lines at their price, each
// rounded half up, plus charges less discount once fully received.
#define QX_RECEIVED_VALUE                                                                          \
  "(CASE WHEN po.status IN ('partial', 'received') AND po.deleted_at IS NULL THEN\n"               \
  "    (SELECT COALESCE(SUM((i.qty_received_milli * i.purchase_price_paisa + 500) / 1000), 0)\n"  \
  "    FROM purchase_order_items i WHERE i.po_id = po.id)\n"                                       \
  "    + CASE WHEN po.status = 'received' THEN po.other_charges_paisa - po.discount_paisa ELSE 0 END\n" \
  "    ELSE 0 END)"

// Reads every row: texts of the text and date kinds, numbers (or none) of the others.
Result<std::vector<Row>> read_rows(Connection& conn, std::string_view sql, const ReportFilter& filter,
                                   const std::vector<ColKind>& kinds) {
  // A failed prepare, step or column read returns its error at once through QX_TRY, and the rows
  // read so far are dropped.
  auto st = QX_TRY(conn.prepare(sql));
  bind_report_filter(st, filter);
  std::vector<Row> rows;
  while (QX_TRY(st.step())) {
    Row row;
    row.reserve(kinds.size());
    int col = 0;
    // The kinds are matched to the SELECT's columns by position alone, so a column added, removed
    // or moved in the SQL needs the same change in its list of kinds.
    for (ColKind k : kinds) {
      Cell c;
      // Both branches use the optional reads, so a NULL stays an empty cell and is not shown as an
      // empty text or a zero.
      if (k == ColKind::text || k == ColKind::date)
        c.text = QX_TRY(st.opt_text_at(col));
      else  // NULL: a figure that could not be worked out (QX_STOCK_VALUE_SUM); shown without a figure
        c.value = QX_TRY(st.opt_int_at(col));
      row.push_back(std::move(c));
      ++col;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The one row of an aggregate, every column an integer (NULL read as 0).
Result<std::vector<std::int64_t>> query_sums(Connection& conn, std::string_view sql, const ReportFilter& filter) {
  // Every column is read as an integer. SUM over no rows is NULL in SQL, which is how an empty
  // period comes out as 0 here.
  auto st = QX_TRY(conn.prepare(sql));
  bind_report_filter(st, filter);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) {
    // Clearing first keeps the values of one row only, the last, should a statement give more than
    // one. With no row the result stays empty, so callers resize it or test for empty before
    // indexing.
    out.clear();
    for (int c = 0; c < st.column_count(); ++c) out.push_back(QX_TRY(st.opt_int_at(c)).value_or(0));
  }
  return out;
}

// For counts with a single positional date parameter; these statements do not take the report
// filter.
Result<std::int64_t> count_of(Connection& conn, std::string_view sql, std::string_view date) {
  auto v = QX_TRY(conn.query_int(sql, date));
  return v.value_or(0);
}

// Short names that keep the column kinds of list_spec readable beside each statement.
constexpr auto T = ColKind::text;
constexpr auto D = ColKind::date;
constexpr auto M = ColKind::money;
constexpr auto Q = ColKind::qty;
constexpr auto I = ColKind::int_;

// Frame of the sales lists by dimension: label, quantity, line sales and cost, the highest sales
// first. `dim` is the label's expression and also the grouping key, so things with the same label
// share a row and a NULL label collects the rest. `join` adds the tables that `dim` needs; an
// inner join there also leaves out the lines it does not match. `cond` must be empty or start with
// AND. Ties go by label, so the order is stable.
#define QX_GROUPED(dim, join, cond)                                                                   \
  "SELECT " dim " AS k, SUM(it.qty_milli), SUM(it.line_total_paisa), SUM(" QX_LINE_COST ")\n"        \
  "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id " join \
  "\nWHERE " QX_INVOICE_COND "\n    AND " QX_PRODUCT_COND " " cond "\nGROUP BY k ORDER BY SUM(it.line_total_paisa) DESC, k"

}  // namespace

// One binder serves every report statement because it looks parameters up by name and skips those
// the text does not mention. A new filter needs its bind here and its condition in the SQL.
void bind_report_filter(Stmt& st, const ReportFilter& f) {
  // The parameter index is 0 when the statement has no such name, and real indexes start at 1, so
  // the test doubles as the check for presence.
  auto text = [&](const char* name, const std::string& v) {
    if (int at = st.parameter_index(name)) st.bind(at, v);
  };
  // An id that is not set has to arrive as NULL, since the conditions test IS NULL to switch
  // themselves off.
  auto id = [&](const char* name, const std::optional<std::int64_t>& v) {
    if (int at = st.parameter_index(name)) st.bind(at, v);
  };
  text(":from", f.dateFrom);
  text(":to", f.dateTo);
  id(":customer", f.customerId);
  id(":user", f.userId);
  id(":staff", f.staffId);
  id(":category", f.categoryId);
  id(":brand", f.brandId);
  id(":supplier", f.supplierId);
}

// Fills the summary from separate statements, because bills, their lines, returns and payments
// each have their own row count and joining them would multiply the sums. With `all` false it runs
// fewer and lighter statements and returns before the balances and the stock value.
Result<SummarySums> summary_sums(Connection& conn, const ReportFilter& f, bool all) {
  SummarySums out;
  Summary& s = out.s;
  // Q1 with (all figures) or without the itemized part of the bills' line discounts.
#define QX_Q1_HEAD                                                                                 \
  "SELECT COUNT(*), SUM(total_paisa), SUM(tax_paisa), SUM(paid_paisa), SUM(credit_paisa), "       \
  "SUM(invoice_discount_paisa),\n    SUM(coupon_discount_paisa + loyalty_discount_paisa), "        \
  "SUM(service_charges_paisa + shipping_paisa), SUM(round_off_paisa),\n    "                      \
  "SUM(line_discount_paisa), SUM(coupon_discount_paisa), SUM(loyalty_discount_paisa)"
  // Bill totals take the invoice condition only. A category, brand or supplier filter does not
  // narrow them, while it does narrow the line figures further down, so under such a filter
  // salesPaisa and lineSalesPaisa cover different things.
  auto q1 = QX_TRY(query_sums(
      conn,
      all ? std::string_view(QX_Q1_HEAD ",\n    SUM((SELECT COALESCE(SUM(" QX_ITEMIZED
                                        "), 0) FROM invoice_items it WHERE it.invoice_id = i.id))\n"
                                        "FROM invoices i WHERE " QX_INVOICE_COND)
          : std::string_view(QX_Q1_HEAD "\nFROM invoices i WHERE " QX_INVOICE_COND),
      f));
#undef QX_Q1_HEAD
  // The short form selects 12 columns and the full form 13; padding lets the code below index both
  // alike and leaves bill_itemized at 0 in the short form.
  q1.resize(13, 0);
  s.invoices = q1[0];
  s.salesPaisa = q1[1];
  s.taxPaisa = q1[2];
  s.paidPaisa = q1[3];
  s.creditPaisa = q1[4];
  s.invoiceDiscountPaisa = q1[5];
  // Coupon and loyalty discounts together. couponPaisa and loyaltyPaisa below are the same money
  // split in two, so adding them to this figure would count it twice.
  s.otherDiscountPaisa = q1[6];
  s.chargesPaisa = q1[7];
  s.roundOffPaisa = q1[8];
  s.lineDiscountPaisa = q1[9];
  s.couponPaisa = q1[10];
  s.loyaltyPaisa = q1[11];
  // The itemized discount of whole bills, whatever the product filter. itemizedDiscountPaisa below
  // covers only the lines that filter selects, so the two agree only when it excludes nothing.
  out.bill_itemized = q1[12];

  if (!all) {
    // The line sales and their cost alone.
    auto q3 = QX_TRY(query_sums(
        conn,
        "SELECT SUM(it.line_total_paisa), SUM(" QX_LINE_COST ")\n"
        "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id\n"
        "WHERE " QX_INVOICE_COND "\n    AND " QX_PRODUCT_COND,
        f));
    q3.resize(2, 0);
    s.lineSalesPaisa = q3[0];
    s.cogsPaisa = q3[1];
  } else {
  // The tyre, part, package and variant sums are not shares of a whole: a line of a product with
  // both a tyre size and a part number counts in both. EXISTS keeps a product with several part
  // numbers from adding its line more than once, as a join would.
  auto q3 = QX_TRY(query_sums(
      conn,
      "SELECT SUM(it.line_total_paisa), SUM(" QX_ITEMIZED "), SUM(" QX_LINE_COST "),\n"
      "    SUM(CASE WHEN EXISTS (SELECT 1 FROM tyre_specs ts WHERE ts.product_id = it.product_id) THEN it.line_total_paisa ELSE 0 END),\n"
      "    SUM(CASE WHEN EXISTS (SELECT 1 FROM part_numbers pn WHERE pn.product_id = it.product_id) THEN it.line_total_paisa ELSE 0 END),\n"
      "    SUM(CASE WHEN it.kind = 'package' THEN it.line_total_paisa ELSE 0 END),\n"
      "    SUM(CASE WHEN EXISTS (SELECT 1 FROM product_variants pv WHERE pv.id = it.variant_id AND pv.is_default = 0) THEN it.line_total_paisa ELSE 0 END)\n"
      "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id\n"
      "WHERE " QX_INVOICE_COND "\n    AND " QX_PRODUCT_COND,
      f));
  // The order must follow the SELECT above; a column put in the middle there shifts every index
  // after it.
  q3.resize(7, 0);
  s.lineSalesPaisa = q3[0];
  s.itemizedDiscountPaisa = q3[1];
  s.cogsPaisa = q3[2];
  s.tyreSalesPaisa = q3[3];
  s.partSalesPaisa = q3[4];
  s.packageSalesPaisa = q3[5];
  s.variantSalesPaisa = q3[6];
  // Labour is its mechanics' work: under a staff filter, that mechanic's
  // lines (the labour report's rows).
  auto labour = QX_TRY(query_sums(
      conn,
      "SELECT SUM(it.line_total_paisa)\n"
      "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id\n"
      "WHERE " QX_LABOUR_COND "\n    AND " QX_PRODUCT_COND,
      f));
  // Read by a statement of its own because its staff condition differs: the mechanic on the line,
  // where the other line sums go by the staff named on the bill.
  s.labourPaisa = labour.empty() ? 0 : labour[0];
  }

  // Returns are reported beside the sales and not subtracted from them here; salesPaisa stays the
  // total as billed.
  auto q4 = QX_TRY(
      query_sums(conn, "SELECT COUNT(*), SUM(r.total_paisa), SUM(r.tax_paisa) FROM returns r WHERE " QX_RETURN_COND, f));
  q4.resize(3, 0);
  s.returns = q4[0];
  s.returnsPaisa = q4[1];
  s.returnsTaxPaisa = q4[2];

  // For statements with one result column: that value, or 0 when it is NULL or there is no row.
  auto one = [&](std::string_view sql) -> Result<std::int64_t> {
    auto v = QX_TRY(query_sums(conn, sql, f));
    return v.empty() ? 0 : v[0];
  };
  // Only product lines put back in stock give their cost back. It is taken at the unit cost stored
  // on the original bill's line, so it cancels what QX_LINE_COST charged at the sale even if the
  // product's cost has changed since. Returning 2000 milli-units of a line costed at 450 gives
  // 900.
  s.returnsCostPaisa = QX_TRY(one(
      "SELECT SUM(" QX_QTY_PRICE("ri.qty_milli", "it.cost_paisa") ")\n"
      "FROM return_items ri JOIN returns r ON r.id = ri.return_id JOIN invoice_items it ON it.id = ri.invoice_item_id\n"
      "WHERE " QX_RETURN_COND " AND ri.restock = 1 AND it.kind = 'product'"));
  // Orders count by the date they were received. With 2500 milli-units received at 999, charges of
  // 300 and a discount of 100, a partial order gives (2500 × 999 + 500) / 1000 = 2498, and the
  // same order fully received 2698.
  s.purchasesPaisa = QX_TRY(one("SELECT SUM(" QX_RECEIVED_VALUE ")\n"
                                "FROM purchase_orders po WHERE po.deleted_at IS NULL AND po.received_date BETWEEN :from AND :to\n"
                                "    AND (:supplier IS NULL OR po.supplier_id = :supplier)"));
  // Money paid in the period, whichever period the goods belong to, so it need not match
  // purchasesPaisa.
  s.supplierPaymentsPaisa =
      QX_TRY(one("SELECT SUM(amount_paisa) FROM supplier_payments WHERE deleted_at IS NULL AND business_date BETWEEN "
                 ":from AND :to AND (:supplier IS NULL OR supplier_id = :supplier)"));
  s.supplierReturnsPaisa = QX_TRY(one("SELECT SUM(total_paisa) FROM supplier_returns WHERE business_date BETWEEN :from "
                                      "AND :to AND (:supplier IS NULL OR supplier_id = :supplier)"));
  // Expenses, and the other revenue below, take the period alone: a customer, staff or product
  // filter leaves them at the whole shop's figure.
  s.expensesPaisa = QX_TRY(
      one("SELECT SUM(amount_paisa) FROM expenses WHERE deleted_at IS NULL AND business_date BETWEEN :from AND :to"));
  s.otherRevenuePaisa = QX_TRY(
      one("SELECT SUM(amount_paisa) FROM revenues WHERE deleted_at IS NULL AND business_date BETWEEN :from AND :to"));
  // Only payments of the kind 'receipt'; what was paid on the bills themselves is already in
  // paidPaisa.
  s.receiptsPaisa = QX_TRY(one(
      "SELECT SUM(amount_paisa) FROM customer_payments WHERE deleted_at IS NULL AND kind = 'receipt' AND business_date "
      "BETWEEN :from AND :to AND (:customer IS NULL OR customer_id = :customer) AND (:user IS NULL OR created_by = :user)"));
  // A commission is kept out once it is reversed, whatever the date of the reversal, so a past
  // period's figure can drop later.
  s.commissionPaisa = QX_TRY(one("SELECT SUM(amount_paisa) FROM staff_commissions WHERE reversed_at IS NULL AND "
                                 "business_date BETWEEN :from AND :to AND (:staff IS NULL OR staff_id = :staff)"));
  // What follows is the state at this moment and ignores the period. The short form stops here and
  // leaves these fields as they were initialised.
  if (!all) return out;
  // Customers with a negative balance are left out, so one customer's advance does not hide what
  // another owes. The suppliers' sum below has no such test and nets advances against debts.
  s.receivablesPaisa = QX_TRY(one("SELECT SUM(balance_paisa) FROM customers WHERE deleted_at IS NULL AND balance_paisa "
                                  "> 0 AND (:customer IS NULL OR id = :customer)"));
  s.payablesPaisa = QX_TRY(
      one("SELECT SUM(balance_paisa) FROM suppliers WHERE deleted_at IS NULL AND (:supplier IS NULL OR id = :supplier)"));
  // The subquery is named p and carries the three product columns so that QX_PRODUCT_COND applies
  // to it unchanged. Each variant's stock is summed over its levels before it is valued, so
  // rounding happens once per variant: 2500 milli-units at 999 give 2 × 999 + (500 × 999 + 500) /
  // 1000 = 2498.
  auto stock_value = QX_TRY(conn.prepare(
      "SELECT " QX_STOCK_VALUE_SUM("q", "cost") " FROM (\n"
      "    SELECT v.cost_paisa AS cost, COALESCE((SELECT SUM(qty_milli) FROM stock_levels s WHERE s.variant_id = v.id), 0) AS q,\n"
      "    p.category_id, p.brand_id, p.preferred_supplier_id\n"
      "    FROM product_variants v JOIN products p ON p.id = v.product_id\n"
      "    WHERE p.kind = 'stock' AND p.deleted_at IS NULL AND v.deleted_at IS NULL) p\n"
      "WHERE " QX_PRODUCT_COND));
  bind_report_filter(stock_value, f);
  // Read directly and not through query_sums, which would turn the NULL of a stock that cannot be
  // valued into a 0 that looks like a real figure.
  if (QX_TRY(stock_value.step())) s.stockValuePaisa = QX_TRY(stock_value.opt_int_at(0));
  return out;
}

// The statement and the column kinds of each list. The kinds must equal the SELECT's columns in
// number and order, as read_rows walks them side by side. A filter acts on a list only where its
// SQL names the parameter.
ListSpec list_spec(ListQuery q) {
  switch (q) {
    // One row per bill. The fifth column adds the four discounts stored on the bill; the itemized
    // part is already within line_discount_paisa. Ordering by id after the date keeps bills of one
    // day in a fixed order.
    case ListQuery::sales:
      return {"SELECT i.business_date, i.invoice_no, COALESCE(c.name, NULLIF(i.walkin_name, ''), ''),\n"
                       "    (SELECT COUNT(*) FROM invoice_items x WHERE x.invoice_id = i.id),\n"
                       "    i.line_discount_paisa + i.invoice_discount_paisa + i.coupon_discount_paisa + i.loyalty_discount_paisa,\n"
                       "    i.tax_paisa, i.total_paisa, i.paid_paisa, i.credit_paisa, COALESCE(u.name, '')\n"
                       "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id LEFT JOIN users u ON u.id = i.created_by\n"
                       "WHERE " QX_INVOICE_COND "\nORDER BY i.business_date, i.id", {D, T, T, I, M, M, M, M, M, T}};
    // Grouping by customer_id puts all walk-in bills, whose id is NULL, into a single 'Walk-in'
    // row, while two customers of the same name keep separate rows.
    case ListQuery::customers:
      return {"SELECT COALESCE(c.name, 'Walk-in'), COALESCE(c.phone, ''), COUNT(*), SUM(i.total_paisa), "
                       "SUM(i.paid_paisa), SUM(i.credit_paisa), MAX(i.business_date)\n"
                       "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id\n"
                       "WHERE " QX_INVOICE_COND "\nGROUP BY i.customer_id ORDER BY SUM(i.total_paisa) DESC", {T, T, I, M, M, M, D}};
    // The itemized sum is a subquery per bill, because joining the lines would repeat the bill's
    // own discounts once for each line.
    case ListQuery::discounts:
      // date, invoice, customer, itemized, the bill's line discount (itemized included), invoice, other, by
      return {"SELECT i.business_date, i.invoice_no, COALESCE(c.name, NULLIF(i.walkin_name, ''), ''),\n"
                       "    COALESCE((SELECT SUM(" QX_ITEMIZED ") FROM invoice_items it WHERE it.invoice_id = i.id), 0) AS itemized,\n"
                       "    i.line_discount_paisa, i.invoice_discount_paisa, i.coupon_discount_paisa + i.loyalty_discount_paisa,\n"
                       "    COALESCE(u.name, '')\n"
                       "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id LEFT JOIN users u ON u.id = i.created_by\n"
                       "WHERE " QX_INVOICE_COND "\nORDER BY i.business_date, i.id", {D, T, T, M, M, M, M, T}};
    // Only bills that carry tax. The amount before tax is worked back from the total: 11800 with
    // 1800 of tax shows 10000.
    case ListQuery::tax:
      return {"SELECT i.business_date, i.invoice_no, COALESCE(i.gst_invoice_no, ''),\n"
                       "    COALESCE(c.name, NULLIF(i.walkin_name, ''), ''), COALESCE(c.ntn, ''), COALESCE(c.gst_number, ''),\n"
                       "    i.total_paisa - i.tax_paisa, i.tax_paisa, i.total_paisa\n"
                       "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id\n"
                       "WHERE " QX_INVOICE_COND " AND i.tax_paisa <> 0\nORDER BY i.business_date, i.id", {D, T, T, T, T, T, M, M, M}};
    case ListQuery::returns:
      // Who got the money back (a walk-in by the name on the bill) and how: a
      // cash refund paid by a payment type that is not cash names that type.
      return {"SELECT r.business_date, r.return_no, COALESCE(i.invoice_no, ''),\n"
                       "    COALESCE(c.name, NULLIF(i.walkin_name, ''), ''),\n"
                       "    CASE WHEN r.refund_method = 'cash' AND t.is_cash = 0 THEN t.name ELSE r.refund_method END,\n"
                       "    r.tax_paisa, r.total_paisa\n"
                       "FROM returns r LEFT JOIN invoices i ON i.id = r.invoice_id LEFT JOIN customers c ON c.id = r.customer_id\n"
                       "    LEFT JOIN payment_types t ON t.id = r.payment_type_id\n"
                       "WHERE " QX_RETURN_COND "\nORDER BY r.business_date, r.id", {D, T, T, T, T, M, M}};
    // The same dates and value as purchasesPaisa in the summary, so the rows add up to that
    // figure. An order that is neither 'partial' nor 'received' is still listed when it has a
    // received date, with a value of 0.
    case ListQuery::purchases:
      return {"SELECT po.received_date, po.po_no, COALESCE(s.company_name, ''), po.supplier_invoice_no, po.status,\n"
                       "    " QX_RECEIVED_VALUE ", po.paid_paisa\n"
                       "FROM purchase_orders po LEFT JOIN suppliers s ON s.id = po.supplier_id\n"
                       "WHERE po.deleted_at IS NULL AND po.received_date BETWEEN :from AND :to AND (:supplier IS NULL OR "
                       "po.supplier_id = :supplier)\nORDER BY po.received_date, po.id", {D, T, T, T, T, M, M}};
    // Suppliers and payment types are inner joined, so a payment shows only when both of its rows
    // exist; the order is optional, since a payment need not belong to one.
    case ListQuery::supplier_payments:
      return {"SELECT sp.business_date, s.company_name, COALESCE(po.po_no, ''), t.name, sp.reference, sp.amount_paisa\n"
                       "FROM supplier_payments sp JOIN suppliers s ON s.id = sp.supplier_id JOIN payment_types t ON t.id = "
                       "sp.payment_type_id\n    LEFT JOIN purchase_orders po ON po.id = sp.po_id\n"
                       "WHERE sp.deleted_at IS NULL AND sp.business_date BETWEEN :from AND :to AND (:supplier IS NULL OR "
                       "sp.supplier_id = :supplier)\nORDER BY sp.business_date, sp.id", {D, T, T, T, T, M}};
    // Balances as they are now, whatever the period. Negative ones are listed too, at the end, so
    // the rows add up to payablesPaisa.
    case ListQuery::liabilities:
      return {"SELECT company_name, phone, balance_paisa FROM suppliers WHERE deleted_at IS NULL AND balance_paisa "
                       "<> 0 AND (:supplier IS NULL OR id = :supplier) ORDER BY balance_paisa DESC", {T, T, M}};
    // Also the present balances, and only the positive ones, to agree with receivablesPaisa.
    case ListQuery::receivables:
      return {"SELECT name, phone, balance_paisa FROM customers WHERE deleted_at IS NULL AND balance_paisa > 0 "
                       "AND (:customer IS NULL OR id = :customer) ORDER BY balance_paisa DESC", {T, T, M}};
    // The fourth column is the number of the bill the receipt is tied to, or the receipt's own
    // reference when there is none. The conditions are those of receiptsPaisa, so the rows add up
    // to it.
    case ListQuery::recovery:
      return {"SELECT cp.business_date, c.name, COALESCE(t.name, ''),\n"
                       "    COALESCE((SELECT invoice_no FROM invoices WHERE id = cp.invoice_id), cp.reference),\n"
                       "    COALESCE(u.name, ''), cp.amount_paisa\n"
                       "FROM customer_payments cp JOIN customers c ON c.id = cp.customer_id LEFT JOIN payment_types t ON "
                       "t.id = cp.payment_type_id\n    LEFT JOIN users u ON u.id = cp.created_by\n"
                       "WHERE cp.deleted_at IS NULL AND cp.kind = 'receipt' AND cp.business_date BETWEEN :from AND :to\n"
                       "    AND (:customer IS NULL OR cp.customer_id = :customer) AND (:user IS NULL OR cp.created_by = :user)\n"
                       "ORDER BY cp.business_date, cp.id", {D, T, T, T, T, M}};
    // Grouped by the category's id, so two categories with the same name stay apart. The entry
    // table is aliased m here and in the revenue list.
    case ListQuery::expenses:
      return {"SELECT ec.name, COUNT(*), SUM(m.amount_paisa) FROM expenses m JOIN expense_categories ec ON ec.id = "
                       "m.category_id\nWHERE m.deleted_at IS NULL AND m.business_date BETWEEN :from AND :to\n"
                       "GROUP BY m.category_id ORDER BY SUM(m.amount_paisa) DESC, ec.name", {T, I, M}};
    // Revenue entries take their names from expense_categories too: one category table serves both
    // lists.
    case ListQuery::revenue:
      return {"SELECT ec.name, COUNT(*), SUM(m.amount_paisa) FROM revenues m JOIN expense_categories ec ON ec.id = "
                       "m.category_id\nWHERE m.deleted_at IS NULL AND m.business_date BETWEEN :from AND :to\n"
                       "GROUP BY m.category_id ORDER BY SUM(m.amount_paisa) DESC, ec.name", {T, I, M}};
    // The last column is the part of the commission earned on bills with no credit on them. A
    // commission with no bill has a NULL credit, fails that comparison and counts in the total
    // only.
    case ListQuery::commission:
      return {"SELECT s.name, COUNT(*), SUM(sc.amount_paisa), SUM(CASE WHEN i.credit_paisa = 0 THEN sc.amount_paisa "
                       "ELSE 0 END)\nFROM staff_commissions sc JOIN staff s ON s.id = sc.staff_id LEFT JOIN invoices i ON "
                       "i.id = sc.invoice_id\nWHERE sc.reversed_at IS NULL AND sc.business_date BETWEEN :from AND :to AND "
                       "(:staff IS NULL OR sc.staff_id = :staff)\nGROUP BY sc.staff_id ORDER BY SUM(sc.amount_paisa) DESC, s.name", {T, I, M, M}};
    // Lines with no mechanic share the dash row, which disappears under a staff filter. The third
    // column counts distinct job cards, so several lines of one job count once and bills without a
    // job card add nothing. ORDER BY 1 breaks ties by name.
    case ListQuery::labour:
      return {"SELECT COALESCE(s.name, '\u2014'), COUNT(*), COUNT(DISTINCT i.job_card_id), SUM(it.line_total_paisa)\n"
                       "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = "
                       "it.product_id\n    LEFT JOIN staff s ON s.id = it.staff_id\n"
                       "WHERE " QX_LABOUR_COND "\n    AND " QX_PRODUCT_COND "\n"
                       "GROUP BY it.staff_id ORDER BY SUM(it.line_total_paisa) DESC, 1", {T, I, I, M}};
    // The count is of variants, not of products. Quantity sums negative stock as it stands while
    // the value takes it as 0: variants at 5000 and -2000 milli-units, each costing 1000, show a
    // quantity of 3000 and a value of 5000. One variant that cannot be valued leaves its whole
    // category without a value, and SQLite sorts that NULL last in a descending order.
    case ListQuery::stock_value:
      return {"SELECT COALESCE(" QX_CATEGORY_NAME ", '\u2014') AS k, COUNT(*), SUM(p.q),\n"
                       "    " QX_STOCK_VALUE_SUM("p.q", "p.cost") "\n"
                       "FROM (SELECT v.cost_paisa AS cost, COALESCE((SELECT SUM(qty_milli) FROM stock_levels s WHERE "
                       "s.variant_id = v.id), 0) AS q,\n"
                       "    pr.category_id, pr.brand_id, pr.preferred_supplier_id\n"
                       "    FROM product_variants v JOIN products pr ON pr.id = v.product_id\n"
                       "    WHERE pr.kind = 'stock' AND pr.deleted_at IS NULL AND v.deleted_at IS NULL) p\n"
                       "    " QX_CATEGORY_JOINS "\n"
                       "WHERE " QX_PRODUCT_COND "\nGROUP BY k ORDER BY 4 DESC, k", {T, I, Q, M}};
    // Lists every serial whatever the filter, as no parameter appears in the text. The left joins
    // keep a serial that was never purchased or sold here, with empty texts in place of the order
    // and the bill.
    case ListQuery::serials:
      return {"SELECT s.serial, p.name, s.status, COALESCE(po.po_no, ''), COALESCE(sup.company_name, ''),\n"
                       "    COALESCE(inv.invoice_no, ''), COALESCE(inv.business_date, ''), COALESCE(c.name, '')\n"
                       "FROM serials s JOIN product_variants v ON v.id = s.variant_id JOIN products p ON p.id = v.product_id\n"
                       "    LEFT JOIN purchase_order_items poi ON poi.id = s.purchase_order_item_id\n"
                       "    LEFT JOIN purchase_orders po ON po.id = poi.po_id LEFT JOIN suppliers sup ON sup.id = po.supplier_id\n"
                       "    LEFT JOIN invoice_items ii ON ii.id = s.invoice_item_id LEFT JOIN invoices inv ON inv.id = ii.invoice_id\n"
                       "    LEFT JOIN customers c ON c.id = inv.customer_id\n"
                       "ORDER BY p.name, s.serial_key", {T, T, T, T, T, T, D, T}};
    // The third column is the quantity drawn from memberships, already within the second. The last
    // is the supplies' cost, rounded per package and again per line: 200 milli-units of a supply
    // at 1250 cost 250, and 3000 milli-units of the package 750. It uses the supplies' present
    // cost and not one stored at the sale, so it can change for past periods.
    case ListQuery::wash_packages:
      return {"SELECT COALESCE(p.name, it.description), SUM(it.qty_milli),\n"
          "    SUM(CASE WHEN EXISTS (SELECT 1 FROM membership_usage u WHERE u.invoice_item_id = it.id AND u.reversed_at IS "
          "NULL) THEN it.qty_milli ELSE 0 END),\n"
          "    SUM(it.line_total_paisa),\n"
          "    SUM(" QX_QTY_PRICE("it.qty_milli", "(SELECT COALESCE(SUM(" QX_QTY_PRICE("ps.qty_milli", "sv.cost_paisa")
                                  "), 0) FROM package_supplies ps JOIN product_variants sv ON sv.id = ps.supply_variant_id "
                                  "WHERE ps.product_id = it.product_id)") ")\n"
          "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id\n"
          "WHERE " QX_INVOICE_COND "\n    AND " QX_PRODUCT_COND " AND it.kind = 'package'\n"
          "GROUP BY it.product_id ORDER BY SUM(it.line_total_paisa) DESC, 1", {T, Q, Q, M, M}};
    // Usage, active cards and washes left come from subqueries per plan, since joining memberships
    // to the sold lines would multiply both sides. HAVING and not WHERE decides which plans stay:
    // the customer test must not drop other customers' lines before the plan is known to have been
    // sold in the period.
    case ListQuery::memberships:
      // A plan is listed when it was sold in the period (by the filter's
      // user, with its staff member); each of its figures is of the filter's
      // customer: the cards the customer bought, and the washes, cards and
      // washes left of the customer's memberships, whenever bought. So a
      // customer drawing washes on an older card has the plan's row too,
      // and the rows add up over the customers to the whole shop's.
      return {"SELECT p.name, SUM(CASE WHEN " QX_INVOICE_OF_CUSTOMER " THEN it.qty_milli ELSE 0 END),\n"
          "    SUM(CASE WHEN " QX_INVOICE_OF_CUSTOMER " THEN it.line_total_paisa ELSE 0 END),\n"
          "    (SELECT COALESCE(SUM(u.count), 0) FROM membership_usage u JOIN memberships m ON m.id = u.membership_id\n"
          "     WHERE m.plan_product_id = p.id AND u.reversed_at IS NULL AND u.used_on BETWEEN :from AND :to\n"
          "     AND " QX_MEMBER_COND ") AS used,\n"
          "    (SELECT COUNT(*) FROM memberships m WHERE m.plan_product_id = p.id AND m.status = 'active' AND "
          QX_MEMBER_COND ") AS active,\n"
          "    (SELECT COALESCE(SUM(COALESCE(m.washes_total, 0) - COALESCE(m.washes_used, 0)), 0) FROM memberships m\n"
          "     WHERE m.plan_product_id = p.id AND m.status = 'active' AND m.kind = 'count' AND " QX_MEMBER_COND
          ") AS washes_left\n"
          "FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id LEFT JOIN products p ON p.id = it.product_id\n"
          "WHERE " QX_INVOICE_OF_PERIOD " AND " QX_INVOICE_BY_USER "\n    AND " QX_INVOICE_OF_STAFF
          "\n    AND " QX_PRODUCT_COND " AND it.kind = 'membership'\n"
          "GROUP BY p.id\n"
          // Sold to the customer, or (where the washes are shown: no user
          // or staff filter) held by the customer.
          "HAVING SUM(CASE WHEN " QX_INVOICE_OF_CUSTOMER " THEN 1 ELSE 0 END) > 0\n"
          "    OR (:user IS NULL AND :staff IS NULL AND (used <> 0 OR active <> 0 OR washes_left <> 0))\n"
          "ORDER BY SUM(CASE WHEN " QX_INVOICE_OF_CUSTOMER " THEN it.line_total_paisa ELSE 0 END) DESC, 1",
          {T, Q, M, I, I, I}};
    // Bills where the coupon took nothing off are left out, so the count is of uses that gave a
    // discount. The last column is the total of those bills.
    case ListQuery::coupons:
      return {"SELECT c.code, COUNT(*), SUM(i.coupon_discount_paisa), SUM(i.total_paisa)\n"
                       "FROM invoices i JOIN coupons c ON c.id = i.coupon_id\n"
                       "WHERE " QX_INVOICE_COND " AND i.coupon_discount_paisa > 0\n"
                       "GROUP BY c.id ORDER BY SUM(i.coupon_discount_paisa) DESC, c.code", {T, I, M, M}};
    // Earned points are summed in a subquery, so a bill with several transactions is still counted
    // once. The redeemed points come from the bill itself, and the last column is the account's
    // present balance, not the one at the end of the period.
    case ListQuery::loyalty:
      return {"SELECT COALESCE(cu.name, ''), COUNT(*),\n"
          "    SUM((SELECT COALESCE(SUM(t.points), 0) FROM loyalty_transactions t WHERE t.invoice_id = i.id AND t.kind = "
          "'earn')),\n"
          "    SUM(i.loyalty_points_redeemed), SUM(i.loyalty_discount_paisa),\n"
          "    COALESCE((SELECT a.points_balance FROM loyalty_accounts a WHERE a.customer_id = i.customer_id), 0)\n"
          "FROM invoices i JOIN customers cu ON cu.id = i.customer_id\n"
          "WHERE " QX_INVOICE_COND " AND EXISTS (SELECT 1 FROM loyalty_transactions t WHERE t.invoice_id = i.id)\n"
          "GROUP BY i.customer_id ORDER BY SUM(i.total_paisa) DESC, 1", {T, I, I, I, M, I}};
    // Joins the original bill (o), the return (r) and the new bill (n); the exchange leaves the
    // list once its return is deleted. The period and the user are those of the exchange, the
    // customer is the return's.
    case ListQuery::exchanges:
      return {"SELECT e.business_date, o.invoice_no, r.return_no, n.invoice_no, COALESCE(cu.name, ''),\n"
                       "    r.total_paisa, n.total_paisa, e.difference_paisa, e.settlement\n"
                       "FROM exchanges e JOIN invoices o ON o.id = e.original_invoice_id JOIN returns r ON r.id = e.return_id\n"
                       "    JOIN invoices n ON n.id = e.new_invoice_id LEFT JOIN customers cu ON cu.id = r.customer_id\n"
                       "WHERE e.business_date BETWEEN :from AND :to AND r.deleted_at IS NULL\n"
                       "    AND (:customer IS NULL OR r.customer_id = :customer) AND (:user IS NULL OR e.created_by = :user)\n"
                       "ORDER BY e.business_date, e.id", {D, T, T, T, T, M, M, M, T}};
    // Free services get a label of their own only when no category name is found. Other lines
    // without a category have a NULL label and share one row.
    case ListQuery::categories:
      return {QX_GROUPED("COALESCE(" QX_CATEGORY_NAME ", CASE WHEN it.kind = 'free_service' THEN 'Free services' END)",
                         QX_CATEGORY_JOINS, ""), {T, Q, M, M}};
    // Lines with no product are grouped by their description. As the label is the key, products
    // with the same name and code merge into one row.
    case ListQuery::products:
      return {QX_GROUPED("COALESCE(p.name || CASE WHEN p.code <> '' THEN ' (' || p.code || ')' ELSE '' END, "
                                  "it.description)",
                                  "", ""), {T, Q, M, M}};
    // Lines of products with no brand stay in, under a NULL label, so the rows still add up to all
    // line sales. The supplier list below does the same.
    case ListQuery::brands:
      return {QX_GROUPED("b.name", "LEFT JOIN brands b ON b.id = p.brand_id", ""), {T, Q, M, M}};
    case ListQuery::supplier_sales:
      return {QX_GROUPED("s.company_name", "LEFT JOIN suppliers s ON s.id = p.preferred_supplier_id", ""), {T, Q, M, M}};
    // The separator appears only when both options are filled: 'Red' and 'XL' give 'Name (Red /
    // XL)', 'Red' alone gives 'Name (Red)'. Default variants are left out, so these rows do not
    // add up to all sales.
    case ListQuery::variants:
      return {QX_GROUPED("p.name || ' (' || TRIM(pv.option1_value || CASE WHEN pv.option1_value <> '' AND "
                                  "pv.option2_value <> '' THEN ' / ' ELSE '' END || pv.option2_value) || ')'",
                                  "JOIN product_variants pv ON pv.id = it.variant_id", "AND pv.is_default = 0"), {T, Q, M, M}};
    // A width of 205, a profile of 55 and a rim of 16 give '205/55R16'. The inner join limits the
    // list to products with a tyre size, and different products of the same size share a row.
    case ListQuery::tyre_sizes:
      return {QX_GROUPED("ts.width || '/' || ts.profile || 'R' || ts.rim",
                                  "JOIN tyre_specs ts ON ts.product_id = it.product_id", ""), {T, Q, M, M}};
    // Sales of products with a part number, grouped by the make and model of the bill's vehicle. A
    // bill without a vehicle, or a vehicle with neither filled in, goes under the dash: the
    // trimmed text is empty, NULLIF makes it NULL and COALESCE supplies the dash.
    case ListQuery::parts_by_vehicle:
      return {QX_GROUPED("COALESCE(NULLIF(TRIM(COALESCE(veh.make, '') || ' ' || COALESCE(veh.model, '')), ''), "
                                  "'\u2014')",
                                  "LEFT JOIN vehicles veh ON veh.id = i.vehicle_id",
                                  "AND EXISTS (SELECT 1 FROM part_numbers pn WHERE pn.product_id = it.product_id)"), {T, Q, M, M}};
  }
  // Reached only by a value outside the cases above: a valid statement that gives no rows, so the
  // caller gets an empty list and not an error.
  return {"SELECT 1 WHERE 0", {}};
}

// The spec is held in a local so that its text and kinds outlive the whole read.
Result<std::vector<Row>> list_rows(Connection& conn, ListQuery q, const ReportFilter& f) {
  const ListSpec spec = list_spec(q);
  return read_rows(conn, spec.sql, f, spec.kinds);
}

Result<std::vector<StaffName>> live_staff(Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT id, name FROM staff WHERE deleted_at IS NULL ORDER BY name"));
  std::vector<StaffName> out;
  while (QX_TRY(st.step())) out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1))});
  return out;
}

// In no particular order, as the statement has no ORDER BY; a caller that needs months in sequence
// must sort them.
Result<std::vector<MonthTarget>> staff_targets(Connection& conn, std::int64_t staff_id) {
  auto st = QX_TRY(conn.prepare("SELECT year, month, target_paisa FROM sales_targets WHERE staff_id = ?1"));
  st.bind(1, staff_id);
  std::vector<MonthTarget> out;
  while (QX_TRY(st.step())) out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.int_at(2))});
  return out;
}

// None both when the day has no row and when its row has a status other than 'closed', so the
// caller cannot tell the two apart.
Result<std::optional<ClosedDay>> closed_day(Connection& conn, std::string_view date) {
  auto st = QX_TRY(conn.prepare(
      "SELECT counted_cash_paisa, difference_paisa FROM day_closes WHERE business_date = ?1 AND status = 'closed'"));
  st.bind(1, date);
  if (!QX_TRY(st.step())) return std::optional<ClosedDay>();
  return std::optional<ClosedDay>(ClosedDay{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))});
}

// Counts variants, each by its stock summed over all its levels, against the reorder point of its
// product. A reorder point of 0 turns the low stock test off. The two counts overlap: with a
// reorder point of 4000, a variant at 4000 is low, and one at -1000 is both low and below zero.
Result<StockCounts> count_stock_attention(Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT COALESCE(SUM(CASE WHEN rp > 0 AND q <= rp THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN q < 0 THEN 1 "
      "ELSE 0 END), 0) FROM (\n"
      "SELECT COALESCE((SELECT SUM(qty_milli) FROM stock_levels s WHERE s.variant_id = v.id), 0) AS q, "
      "p.reorder_point_milli AS rp\n"
      "FROM product_variants v JOIN products p ON p.id = v.product_id\n"
      "WHERE p.kind = 'stock' AND p.is_active = 1 AND p.deleted_at IS NULL AND v.deleted_at IS NULL)"));
  StockCounts out;
  if (QX_TRY(st.step())) {
    out.low_stock = QX_TRY(st.int_at(0));
    out.below_zero = QX_TRY(st.int_at(1));
  }
  return out;
}

// Everything up to and including the date, so vehicles overdue from earlier days are counted as
// well.
Result<std::int64_t> count_vehicles_due(Connection& conn, std::string_view date) {
  return count_of(conn,
                  "SELECT COUNT(*) FROM vehicles WHERE is_active = 1 AND deleted_at IS NULL AND expected_visit_date IS "
                  "NOT NULL AND expected_visit_date <= ?1",
                  date);
}

// Counts bills, not customers: two promised bills of one customer give 2. What keeps a bill in is
// the customer's overall balance and not the bill's own credit, so all of them drop out once the
// customer owes nothing.
Result<std::int64_t> count_promises_due(Connection& conn, std::string_view date) {
  return count_of(conn,
                  "SELECT COUNT(*) FROM invoices i JOIN customers cu ON cu.id = i.customer_id\n"
                  "WHERE i.deleted_at IS NULL AND i.promissory_date IS NOT NULL AND i.promissory_date <= ?1 AND "
                  "cu.balance_paisa > 0",
                  date);
}

Result<std::int64_t> count_open_jobs(Connection& conn) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COUNT(*) FROM job_cards WHERE deleted_at IS NULL AND status IN ('open', 'in_progress', 'ready')"));
  return v.value_or(0);
}

// Counts stock levels and not batches, so a batch held in two levels counts twice. Levels with
// nothing left are ignored, and batches already expired are included.
Result<std::int64_t> count_expiring_batches(Connection& conn, std::string_view date) {
  return count_of(conn,
                  "SELECT COUNT(*) FROM stock_levels s JOIN batches b ON b.id = s.batch_id JOIN product_variants v ON "
                  "v.id = b.variant_id JOIN products p ON p.id = v.product_id WHERE s.qty_milli > 0 AND "
                  "b.expiry_date IS NOT NULL AND b.expiry_date <= ?1 AND p.deleted_at IS NULL AND v.deleted_at IS NULL",
                  date);
}

// Only lines of the kind 'product', ranked by sales value and not by quantity. Grouping by id
// keeps products with the same name apart, unlike the products list.
Result<std::vector<TopRow>> best_sellers(Connection& conn, const ReportFilter& f) {
  auto st = QX_TRY(conn.prepare(
      "SELECT p.name, SUM(it.qty_milli), SUM(it.line_total_paisa) FROM invoice_items it JOIN invoices i ON i.id = "
      "it.invoice_id\nJOIN products p ON p.id = it.product_id WHERE " QX_INVOICE_COND "\n    AND " QX_PRODUCT_COND
      " AND it.kind = 'product'\nGROUP BY p.id ORDER BY SUM(it.line_total_paisa) DESC LIMIT 5"));
  bind_report_filter(st, f);
  std::vector<TopRow> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.int_at(2))});
  return out;
}

// A day without matching bills has no entry, so a chart has to fill the gaps with zeros itself.
// The statements state no order, so it should be keyed by date and not by position.
Result<std::vector<std::pair<std::string, std::int64_t>>> daily_series(Connection& conn, DailySeries series,
                                                                        const ReportFilter& f) {
  std::string_view sql;
  switch (series) {
    case DailySeries::sales:
      sql = "SELECT i.business_date, SUM(i.total_paisa) FROM invoices i WHERE " QX_INVOICE_COND
            " GROUP BY i.business_date";
      break;
    case DailySeries::invoices:
      sql = "SELECT i.business_date, COUNT(*) FROM invoices i WHERE " QX_INVOICE_COND " GROUP BY i.business_date";
      break;
    // Each customer counts once a day and walk-ins not at all. Adding the days up gives more than
    // the period's number of customers when someone came on two days.
    case DailySeries::customers:
      sql = "SELECT i.business_date, COUNT(DISTINCT i.customer_id) FROM invoices i WHERE " QX_INVOICE_COND
            " AND i.customer_id IS NOT NULL GROUP BY i.business_date";
      break;
  }
  auto st = QX_TRY(conn.prepare(sql));
  bind_report_filter(st, f);
  std::vector<std::pair<std::string, std::int64_t>> out;
  while (QX_TRY(st.step())) out.emplace_back(QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1)));
  return out;
}

// The inner join leaves walk-ins out. Equal totals are ordered by id, so the cut at 10 falls in
// the same place each time.
Result<std::vector<TopCustomer>> top_customers(Connection& conn, const ReportFilter& f) {
  auto st = QX_TRY(conn.prepare(
      "SELECT cu.id, cu.name, COUNT(*), SUM(i.total_paisa), MAX(i.business_date) FROM invoices i JOIN customers cu ON "
      "cu.id = i.customer_id\nWHERE " QX_INVOICE_COND "\nGROUP BY cu.id ORDER BY SUM(i.total_paisa) DESC, cu.id LIMIT 10"));
  bind_report_filter(st, f);
  std::vector<TopCustomer> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.int_at(2)), QX_TRY(st.int_at(3)),
                   QX_TRY(st.text_at(4))});
  return out;
}

// The number of customers billed in the period, then how many of them are new: those with no live
// bill before :from. The look back ignores the user and staff filters, so a customer served
// earlier by someone else is not new. The outer NOT NULL test keeps walk-ins out of both figures.
Result<std::pair<std::int64_t, std::int64_t>> month_customers(Connection& conn, const ReportFilter& f) {
  auto v = QX_TRY(query_sums(conn,
                             "SELECT COUNT(DISTINCT i.customer_id),\n"
                             "    COUNT(DISTINCT CASE WHEN NOT EXISTS (SELECT 1 FROM invoices o WHERE o.customer_id = "
                             "i.customer_id AND o.deleted_at IS NULL\n"
                             "    AND o.business_date < :from) THEN i.customer_id END)\n"
                             "FROM invoices i WHERE " QX_INVOICE_COND " AND i.customer_id IS NOT NULL",
                             f));
  v.resize(2, 0);
  return std::pair{v[0], v[1]};
}

// The number of customers billed in the period, then how many have at least two bills in it.
// Customers with 1, 2 and 3 bills give 3 and 2. Bills from before the period do not count, so a
// returning customer with one bill now is not a repeat here.
Result<std::pair<std::int64_t, std::int64_t>> repeat_customers(Connection& conn, const ReportFilter& f) {
  auto v = QX_TRY(query_sums(conn,
                             "SELECT COUNT(*), SUM(CASE WHEN n >= 2 THEN 1 ELSE 0 END) FROM (SELECT COUNT(*) AS n FROM "
                             "invoices i WHERE " QX_INVOICE_COND " AND i.customer_id IS NOT NULL GROUP BY i.customer_id)",
                             f));
  // Over no customers the count is 0 and the SUM is NULL, which query_sums has already turned into
  // 0.
  v.resize(2, 0);
  return std::pair{v[0], v[1]};
}

}  // namespace qalix::db::reports
