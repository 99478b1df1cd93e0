// The reports over a year of trade: 100,000 bills of three lines each
// (300,000 lines), 5,000 items, 10,000 customers, with returns, purchases and
// expenses. Every report over the whole year, each beside its own statement
// run bare in the same run (counter "bare_ms", and "ratio" = report ÷ bare),
// then the analytics of the year, the dashboard and the XLSX of the year's
// 100,000 bills.
//
//   build/bench/qalix_bench --benchmark_filter=Report
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/startup.h"
#include "bench_shop.h"
#include "core/session.h"
#include "core/ulid.h"
#include "db/repo/reports.h"
#include "services/dashboard.h"
#include "services/reports/catalogue.h"
#include "services/reports/export.h"
#include "services/reports/frame.h"

namespace reports_bench {
namespace {

using namespace qalix;
using services::reports::ReportId;
using Clock = std::chrono::steady_clock;

// The seed adds i % 365 days to this date, so offsets run from 0 to 364 and the last one lands
// exactly on kTo. Moving either bound without the literals in the SQL below leaves seeded rows
// outside the range.
constexpr const char* kFrom = "2025-12-14";
constexpr const char* kTo = "2026-12-13";

// Builds the whole shop in its constructor and owns both the folder and the open state. Insert
// order matters: later statements look up rows, or compute ids, that earlier ones created.
struct ReportWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  ReportWorld() {
    // The clock handed over always returns one instant on the last day of the range, so results do
    // not shift with the day the benchmark runs.
    state = bench::start_bench_shop(root, "qalix-bench-reports-",
                                    [] { return *parse_instant("2026-12-13T08:15:00.000Z"); });
    auto db = state->db.lock();
    auto& c = db.conn();
    // One transaction spans every insert, so SQLite commits once rather than after each statement.
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    bench::must(tx.ok() ? Status() : Status(tx.error()));
    auto run = [&](const char* sql) { bench::must(c.exec(sql)); };
    run("INSERT INTO users (id, uuid, name, username, role, secret_hash, created_at, updated_at) "
        "VALUES (900, 'ADMIN', 'Admin', 'admin', 'admin', 'x', 'x', 'x')");
    // The upsert turns a module on whether or not its row already exists.
    for (const char* m : {"commission", "serials", "tyre_specs", "part_numbers", "wash_packages", "job_cards",
                          "targets", "coupons", "loyalty", "exchanges", "variants", "vehicles", "batches_expiry"})
      bench::must(c.execute("INSERT INTO business_modules (module, enabled, updated_at) VALUES (?1, 1, 'x') "
                            "ON CONFLICT(module) DO UPDATE SET enabled = 1",
                            m));
    // The recursive query counts 1 to 20. The first ten categories have no parent; the next ten
    // hang under them, so 1011 gets parent 1001.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO categories (id, uuid, parent_id, name, created_at, updated_at) "
        "SELECT 1000 + i, 'K' || i, CASE WHEN i > 10 THEN 1000 + i - 10 END, 'Category ' || i, 'x', 'x' FROM n");
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
        "INSERT INTO brands (id, uuid, name, created_at, updated_at) SELECT 1000 + i, 'B' || i, 'Brand ' || i, 'x', 'x' "
        "FROM n");
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO suppliers (id, uuid, company_name, balance_paisa, created_at, updated_at) "
        "SELECT 1000 + i, 'S' || i, 'Supplier ' || i, i * 1000, 'x', 'x' FROM n");
    // The remainders pick only ids created above: item 5000 gets category 1001, brand 1021 and
    // supplier 1001.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO products (id, uuid, kind, name, code, category_id, brand_id, preferred_supplier_id, "
        "reorder_point_milli, created_at, updated_at) "
        "SELECT 1000 + i, 'P' || i, 'stock', 'Item ' || i, 'C' || i, 1001 + i % 20, 1001 + i % 30, 1001 + i % 50, "
        "5000, 'x', 'x' FROM n");
    // Each variant takes its product's id, which lets the bill lines below put one number in both
    // columns. Item 1001 gets price 10000 + 31 * 100 = 13100 and cost 7000 + 22 * 60 = 8320.
    run("INSERT INTO product_variants (id, uuid, product_id, is_default, retail_price_paisa, cost_paisa, created_at, "
        "updated_at) SELECT id, 'V' || id, id, 1, 10000 + (id % 97) * 100, 7000 + (id % 89) * 60, 'x', 'x' "
        "FROM products WHERE id > 1000");
    // Quantities run from -3000 to 36000, so negative, zero and positive stock all occur:
    // remainders 0 to 2 give a negative level and 3 gives zero.
    run("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) "
        "SELECT id, (SELECT id FROM warehouses WHERE is_default = 1), (id % 40) * 1000 - 3000, 'x' "
        "FROM product_variants WHERE id > 1000");
    // Balances run from -2000 to 4000, covering both signs and zero.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO customers (id, uuid, name, phone, balance_paisa, created_at, updated_at) "
        "SELECT 1000 + i, 'U' || i, 'Customer ' || i, '0300' || printf('%07d', i), (i % 7) * 1000 - 2000, 'x', 'x' "
        "FROM n");
    // Every third bill has no customer. Paid plus credit always equals the total: bill 7 has
    // discount 20, total 59980, credit 700 and paid 59280.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, warehouse_id, subtotal_paisa, "
        "line_discount_paisa, invoice_discount_paisa, tax_paisa, total_paisa, paid_paisa, credit_paisa, created_at, "
        "updated_at, created_by) "
        "SELECT i, 'I' || i, 'INV-' || i, i, date('2025-12-14', '+' || (i % 365) || ' days'), "
        "CASE WHEN i % 3 = 0 THEN NULL ELSE 1001 + i % 10000 END, 1, 60000, 0, i % 5 * 10, 0, 60000 - i % 5 * 10, "
        "60000 - i % 5 * 10 - (i % 11) * 100, (i % 11) * 100, 'x', 'x', 900 FROM n");
    run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
        "INSERT INTO invoice_items (uuid, invoice_id, line_no, kind, product_id, variant_id, description, qty_milli, "
        "unit_price_paisa, charged_price_paisa, line_total_paisa, cost_paisa) "
        "SELECT 'L' || i, i / 3 + 1, i % 3, 'product', 1001 + (i * 7) % 5000, 1001 + (i * 7) % 5000, 'Item', "
        "1000 + (i % 4) * 500, 20000, 20000, 20000 * (1000 + (i % 4) * 500) / 1000, 14000 FROM n");
    // Reads the bills back, so it must follow them. Credit is at most 1000 against a total of at
    // least 59960, so every bill passes the filter and gets one cash payment.
    run("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at) "
        "SELECT 'IP' || id, id, (SELECT id FROM payment_types WHERE code = 'cash'), paid_paisa, 'x' FROM invoices "
        "WHERE paid_paisa > 0");
    // Return i belongs to bill i * 97, at most 97000, so the bill always exists. Customer and date
    // are copied from it, and a bill without a customer gives a return without one.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO returns (id, uuid, return_no, seq, invoice_id, customer_id, business_date, refund_method, "
        "payment_type_id, tax_paisa, total_paisa, created_at, updated_at, created_by) "
        "SELECT i, 'R' || i, 'CN-' || i, i, i * 97, (SELECT customer_id FROM invoices WHERE id = i * 97), "
        "(SELECT business_date FROM invoices WHERE id = i * 97), 'cash', (SELECT id FROM payment_types WHERE code = "
        "'cash'), 0, 20000, 'x', 'x', 900 FROM n");
    // The smallest line quantity sold is 1000, so giving back 1000 never exceeds the line, and
    // 20000 is the price of exactly that quantity.
    run("INSERT INTO return_items (return_id, invoice_item_id, qty_milli, refund_paisa) "
        "SELECT r.id, (SELECT MIN(id) FROM invoice_items WHERE invoice_id = r.invoice_id), 1000, 20000 FROM returns r");
    run("INSERT INTO expense_categories (id, uuid, kind, name, created_at, updated_at) VALUES "
        "(101, 'EC1', 'expense', 'Rent', 'x', 'x'), (102, 'EC2', 'expense', 'Power', 'x', 'x'), "
        "(103, 'EC3', 'income', 'Scrap', 'x', 'x')");
    // 3650 rows over 365 offsets make ten a day. 101 + i % 2 alternates between the two expense
    // categories; the income category 103 gets no rows.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3650) "
        "INSERT INTO expenses (uuid, business_date, category_id, amount_paisa, payment_type_id, created_at, updated_at) "
        "SELECT 'X' || i, date('2025-12-14', '+' || (i % 365) || ' days'), 101 + i % 2, 1000 + i, "
        "(SELECT id FROM payment_types WHERE code = 'cash'), 'x', 'x' FROM n");
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO purchase_orders (id, uuid, po_no, supplier_id, warehouse_id, status, order_date, received_date, "
        "paid_paisa, created_at, updated_at) SELECT i, 'PO' || i, 'PO-' || i, 1001 + i % 50, 1, 'received', "
        "date('2025-12-14', '+' || (i % 365) || ' days'), date('2025-12-14', '+' || (i % 365) || ' days'), 0, 'x', 'x' "
        "FROM n");
    // Five lines go to each order, and the 10,000 lines pass over the 5,000 variants twice: orders
    // 1 and 1001 both hold variants 1001 to 1005.
    run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO purchase_order_items (uuid, po_id, variant_id, qty_ordered_milli, qty_received_milli, "
        "purchase_price_paisa) SELECT 'POI' || i, i / 5 + 1, 1001 + i % 5000, 10000, 10000, 7000 FROM n");
    bench::must(tx->commit());
    // Gathers table and index statistics once the data is in, so the query planner chooses from
    // real sizes instead of default guesses.
    bench::must(c.exec("ANALYZE"));
    Session s;
    // Id 900 is the user row inserted above, also named as the creator of the bills and returns.
    s.user = UserPublic{900, "Admin", "admin", Role::admin, AuthKind::pin};
    s.last_activity = state->now();
    state->session.set(s);
  }
  ~ReportWorld() {
    // The state goes first so that its database is let go before the folder is deleted. The
    // error-code form of remove_all keeps a failed removal from throwing out of the destructor.
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

ReportWorld& world() {
  // Built on the first call and shared by all benchmarks here, so the costly seeding happens once.
  // Callers fetch it before their timing loop, which keeps the seeding out of the measurements.
  static ReportWorld w;
  return w;
}

db::reports::ReportFilter year() {
  db::reports::ReportFilter f;
  f.dateFrom = kFrom;
  f.dateTo = kTo;
  return f;
}

// The list statement behind a report, when it has exactly one.
std::optional<db::reports::ListQuery> list_query_of(ReportId id) {
  using L = db::reports::ListQuery;
  switch (id) {
    case ReportId::sales: return L::sales;
    case ReportId::categories: return L::categories;
    case ReportId::products: return L::products;
    case ReportId::brands: return L::brands;
    case ReportId::customers: return L::customers;
    case ReportId::discounts: return L::discounts;
    case ReportId::tax: return L::tax;
    case ReportId::returns: return L::returns;
    case ReportId::purchases: return L::purchases;
    case ReportId::supplier_sales: return L::supplier_sales;
    case ReportId::supplier_payments: return L::supplier_payments;
    case ReportId::liabilities: return L::liabilities;
    case ReportId::receivables: return L::receivables;
    case ReportId::recovery: return L::recovery;
    case ReportId::expenses: return L::expenses;
    case ReportId::revenue: return L::revenue;
    case ReportId::commission: return L::commission;
    case ReportId::stock_value: return L::stock_value;
    case ReportId::serials: return L::serials;
    case ReportId::tyre_sizes: return L::tyre_sizes;
    case ReportId::parts_by_vehicle: return L::parts_by_vehicle;
    case ReportId::wash_packages: return L::wash_packages;
    case ReportId::memberships: return L::memberships;
    case ReportId::labour: return L::labour;
    case ReportId::coupons: return L::coupons;
    case ReportId::loyalty: return L::loyalty;
    case ReportId::exchanges: return L::exchanges;
    case ReportId::variants: return L::variants;
    // Without a single statement there is nothing to compare with, and BM_Report then leaves out
    // bare_ms and ratio. A new report id not listed above also ends here silently.
    default: return std::nullopt;
  }
}

// The statement alone: prepared, bound and stepped to its end, nothing read.
double bare_ms(db::Connection& c, db::reports::ListQuery q) {
  // Starts before prepare, so compiling the statement counts towards the bare time.
  const auto t0 = Clock::now();
  auto st = c.prepare(db::reports::list_spec(q).sql);
  bench::must(st.ok() ? Status() : Status(st.error()));
  db::reports::bind_report_filter(*st, year());
  // SQLite produces rows as it is stepped, so stopping early would leave part of the query's work
  // unmeasured.
  while (true) {
    auto more = st->step();
    bench::must(more.ok() ? Status() : Status(more.error()));
    if (!*more) break;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The benchmark argument is the numeric value of a ReportId. The library's own time covers the
// report and the bare run together, so the separate counters are what tell them apart.
void BM_Report(benchmark::State& bs) {
  auto& w = world();
  const auto id = static_cast<ReportId>(bs.range(0));
  bs.SetLabel(std::string(wire::enum_to_text(id).value_or("")));
  const auto q = list_query_of(id);
  double report_total = 0, bare_total = 0;
  std::int64_t rows = 0;
  for (auto _ : bs) {
    auto db = w.state->db.lock();
    const auto t0 = Clock::now();
    auto r = services::reports::build_visible_report(db.conn(), id, year(), CostView::of(all_permissions()));
    // The clock is read before the result check and the bare run, so neither adds to the report's
    // time.
    report_total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    bench::must(r.ok() ? Status() : Status(r.error()));
    rows = static_cast<std::int64_t>(r->rows.size());
    if (q) bare_total += bare_ms(db.conn(), *q);
  }
  const double n = static_cast<double>(bs.iterations());
  bs.counters["report_ms"] = report_total / n;
  bs.counters["rows"] = static_cast<double>(rows);
  if (q) {
    bs.counters["bare_ms"] = bare_total / n;
    // Dividing totals gives the same ratio as dividing averages: 300 ms against 240 ms over three
    // rounds is 1.25. A zero bare time yields 0 instead of a division by zero.
    bs.counters["ratio"] = bare_total > 0 ? report_total / bare_total : 0;
  }
}
// The range must cover the ReportId values; one above 31 would not be run. The fixed count stops
// the library from choosing its own number of rounds.
BENCHMARK(BM_Report)->DenseRange(0, 31)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportAnalytics(benchmark::State& bs) {
  auto& w = world();
  for (auto _ : bs) {
    auto db = w.state->db.lock();
    auto a = services::dashboard::build_analytics(db.conn(), kFrom, kTo, CostView::of(all_permissions()));
    bench::must(a.ok() ? Status() : Status(a.error()));
  }
}
BENCHMARK(BM_ReportAnalytics)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportDashboard(benchmark::State& bs) {
  auto& w = world();
  for (auto _ : bs) {
    auto db = w.state->db.lock();
    auto d = services::dashboard::build_dashboard(db.conn(), all_permissions(), w.state->now());
    bench::must(d.ok() ? Status() : Status(d.error()));
  }
}
BENCHMARK(BM_ReportDashboard)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReportXlsx100k(benchmark::State& bs) {
  auto& w = world();
  // Filled once before the loop, so only the export is timed. The inner block gives the database
  // lock back before any file is written.
  services::reports::Report report;
  {
    auto db = w.state->db.lock();
    auto r = services::reports::build_visible_report(db.conn(), ReportId::sales, year(), CostView::of(all_permissions()));
    bench::must(r.ok() ? Status() : Status(r.error()));
    report = std::move(*r);
  }
  services::reports::ExportLabels labels{"Sales", "Year", {}, "Total"};
  // Column keys serve as header texts, giving exactly one header per column in column order.
  for (const auto& c : report.columns) labels.headers.push_back(c.key);
  // The file lies under the shop's root, so it is removed with that folder. Each round writes to
  // this same path.
  const auto path = ExportTarget::file(*w.state, (w.root / "sales.xlsx").string());
  bench::must(path.ok() ? Status() : Status(path.error()));
  for (auto _ : bs) {
    auto n = services::reports::export_report_xlsx(*path, report, labels, "DD-MM-YYYY");
    bench::must(n.ok() ? Status() : Status(n.error()));
  }
  bs.counters["rows"] = static_cast<double>(report.rows.size());
}
BENCHMARK(BM_ReportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace reports_bench
