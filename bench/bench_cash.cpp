// The cash book on a year of trade: 100,000 invoices (a cash or a card
// payment each, some split), 5,000 expenses and 20 repeating ones with their
// copies up to date, 10,000 customers with receipts and refunds, tips and
// cash-book entries, every day but today closed. Measured through the
// handlers as the screen calls them, each beside the same reads written as
// bare SQL on the same connection in the same run:
//
//   build/bench/qalix_bench --benchmark_filter=Cash --benchmark_min_time=0.2s
//
// Goals (median): `cash_day` of a busy day and `close_day` without its day
// jobs under 50 ms; `list_money` with nothing due under 20 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_shop.h"
#include "commands/cashbook.h"
#include "commands/expenses.h"
#include "core/session.h"
#include "core/time.h"
#include "core/ulid.h"
#include "services/audit.h"
#include "services/cashbook.h"
#include "services/expenses.h"
#include "services/time.h"

namespace cash_bench {
namespace {

using namespace qalix;

using bench::must;

// Invoice i falls on day (i - 1) * kDays / kInvoices in integer division, so invoices 1 to 274
// land on day 0, invoice 275 on day 1 and invoice 100,000 on day 364. That is 273 or 274 bills a
// day.
constexpr int kInvoices = 100000;
constexpr int kDays = 365;

// The seeded shop that the cash benchmarks share. Its constructor loads the year in bulk, brings
// the repeating expenses up to date, closes the past days and gathers statistics. The benchmarks
// then read it or roll their writes back, so each one measures the same data.
struct CashWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  UserPublic admin;
  std::string today;
  std::string busy_day;  // yesterday: a full day of trade

  CashWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-cash-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    // Read once, before any row is written, because the seeded dates are all counted back from it.
    // The benchmarks reuse the stored text, so their ranges match the data even if the clock moves
    // on.
    today = services::time::business_date_text(c, state->now()).value();
    // One transaction around the bulk load, so SQLite does not commit after each of the large
    // inserts.
    must(c.exec("BEGIN"));
    must(c.execute("INSERT INTO users (uuid, name, username, role, secret_hash, created_at, updated_at) "
                   "VALUES (?1, 'Admin', 'admin', 'admin', 'x', ?2, ?2)",
                   new_ulid(), at));
    // The id has to be taken straight after the insert, since the next insert on this connection
    // would replace it. The session and the close benchmarks act as this user.
    admin = UserPublic{c.last_insert_rowid(), "Admin", "admin", Role::admin, AuthKind::pin};
    Session s;
    s.user = admin;
    s.last_activity = state->now();
    state->session.set(s);
    // The year: day 0 is 365 days before today, day 364 yesterday.
    const std::string first = "date('" + today + "', '-365 days')";
    // Ids are given explicitly as 1 to 10,000, because the invoices and receipts below pick their
    // customer as 1 + i % 10000, which stays within that range.
    must(c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
        "INSERT INTO customers (id, uuid, kind, name, created_at, updated_at)\n"
        "SELECT i, 'C' || i, 'individual', 'Customer ' || i, ?2, ?2 FROM n",
        10000, at));
    // Every fourth bill names a customer; for the others the CASE has no ELSE and yields NULL.
    // Totals run from 1000 to 5999 paisa and are paid in full. The creation time is spread over
    // hours 04 to 15 of the business date, so the movements of a day have an order to sort by.
    must(c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
        "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, walkin_name, warehouse_id,\n"
        " total_paisa, paid_paisa, created_at, updated_at, created_by)\n"
        "SELECT i, 'B' || i, printf('INV-%07d', i), i, date(" + first + ", '+' || ((i - 1) * ?2 / ?1) || ' days'),\n"
        " CASE WHEN i % 4 = 0 THEN 1 + i % 10000 END, 'Walk-in', (SELECT id FROM warehouses WHERE is_default = 1),\n"
        " 1000 + i % 5000, 1000 + i % 5000,\n"
        " date(" + first + ", '+' || ((i - 1) * ?2 / ?1) || ' days') || 'T' || printf('%02d:%02d:00.000Z', 4 + i % 12, i % 60),\n"
        " ?3, 1 FROM n",
        kInvoices, kDays, at));
    // One payment each (cash, or card for every third), a second cash part on every tenth.
    must(c.exec("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at)\n"
                "SELECT 'P' || id, id, CASE WHEN id % 3 = 0 THEN (SELECT id FROM payment_types WHERE code = 'card')\n"
                " ELSE (SELECT id FROM payment_types WHERE code = 'cash') END, total_paisa, created_at FROM invoices"));
    // The uuid prefix Q keeps these apart from the P rows of the same invoice. Invoice 30 divides
    // by both 3 and 10, so it has a card part and a cash part; invoice 20 has two cash parts.
    must(c.exec("INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at)\n"
                "SELECT 'Q' || id, id, (SELECT id FROM payment_types WHERE code = 'cash'), 100, created_at\n"
                "FROM invoices WHERE id % 10 = 0"));
    // The day is i % 365 and the kind depends on i % 5. As 365 divides by 5, a given day holds one
    // kind only: yesterday is day 364, where i % 5 is 4, so its 27 rows are all receipts and
    // refunds fall on other days.
    must(c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
        "INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, payment_type_id,\n"
        " created_at, updated_at, created_by)\n"
        "SELECT 'R' || i, 1 + i % 10000, date(" + first + ", '+' || (i % ?2) || ' days'),\n"
        " CASE WHEN i % 5 = 0 THEN 'refund' ELSE 'receipt' END, 500 + i % 900, 1,\n"
        " date(" + first + ", '+' || (i % ?2) || ' days') || 'T10:00:00.000Z', ?3, 1 FROM n",
        10000, kDays, at));
    // The same i % 365 spread puts 13 of these on yesterday (i = 364, 729, up to 4744). Categories
    // cycle through ids 1 to 7, which must already exist in the new shop.
    must(c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
        "INSERT INTO expenses (uuid, business_date, category_id, amount_paisa, payment_type_id, description,\n"
        " created_at, updated_at, created_by)\n"
        "SELECT 'E' || i, date(" + first + ", '+' || (i % ?2) || ' days'), 1 + i % 7, 100 + i % 5000, 1,\n"
        " 'Expense ' || i, date(" + first + ", '+' || (i % ?2) || ' days') || 'T11:00:00.000Z', ?3, 1 FROM n",
        5000, kDays, at));
    // 20 repeating: 10 monthly, 5 weekly, 5 daily, all from the year's first day.
    must(c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)\n"
        "INSERT INTO expenses (uuid, business_date, category_id, amount_paisa, payment_type_id, description,\n"
        " recurring_interval, created_at, updated_at, created_by)\n"
        "SELECT 'T' || i, date(" + first + "), 1, 1000, 1, 'Repeating ' || i,\n"
        " CASE WHEN i <= 10 THEN 'monthly' WHEN i <= 15 THEN 'weekly' ELSE 'daily' END, ?1, ?1, 1 FROM n",
        at));
    // Inserted with a fixed id because the tips below refer to staff member 1.
    must(c.execute("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES (1, 'S1', 'Asif', 'washer', ?1, ?1)",
                   at));
    // Each tip is paid out on the date of its own invoice, so it counts once as cash in and once
    // as cash out on the same day and leaves the expected cash unchanged.
    must(c.exec("INSERT INTO tips (uuid, invoice_id, staff_id, amount_paisa, paid_out_at, paid_out_date, paid_out_by,\n"
                " created_at) SELECT 'TP' || id, id, 1, 50, created_at, business_date, 1, created_at FROM invoices\n"
                "WHERE id % 20 = 0"));
    // Picks one invoice a day to carry the opening entry. Ids 1, 275, 549 and so on fall on days
    // 0, 1, 2, up to id 99,737 on day 364, so each of the 365 days gets exactly one opening of
    // 500000 paisa.
    must(c.exec("INSERT INTO cash_book (uuid, business_date, kind, amount_paisa, note, created_at, updated_at, created_by)\n"
                "SELECT 'CB' || id, business_date, 'opening', 500000, '', created_at, created_at, 1 FROM invoices\n"
                "WHERE id % 274 = 1"));
    // The bulk load ends here, before WriteTx opens a transaction on the same connection; SQLite
    // does not nest them.
    must(c.exec("COMMIT"));
    busy_day = c.query_text("SELECT date(?1, '-1 day')", today).value().value();
    // The recurring copies and the day closes are written under one WriteTx. The copies must exist
    // before the list benchmark runs, or its first call would find expenses due.
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    // The copies up to today, then every day of the year but today closed.
    if (!services::expenses::generate_recurring_expenses(c, services::time::compute_business_date(c, state->now()).value(),
                                                      at)
             .ok())
      std::abort();
    // The comparison with busy_day is strict, so days 0 to 363 are closed and yesterday stays open
    // for the close benchmarks to write. The counted 500000 of the last closed day is what the
    // bare summary reads as yesterday's carry.
    must(c.execute(
        "INSERT INTO day_closes (uuid, business_date, expected_cash_paisa, counted_cash_paisa, difference_paisa,\n"
        " summary_json, closed_at) SELECT 'D' || business_date, business_date, 0, 500000, 0, '{}', ?1\n"
        "FROM (SELECT DISTINCT business_date FROM invoices WHERE business_date < ?2)",
        at, busy_day));
    must(tx->commit());
    // Run after the rows are in, so that SQLite's planner chooses its indexes from the real table
    // sizes, for the handlers and the bare SQL alike.
    must(c.exec("ANALYZE"));
  }
  // The state goes before the folder that holds its database. The error_code form of remove_all
  // keeps a failed cleanup from throwing out of a destructor.
  ~CashWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Built on the first call and kept until the program exits, so a run whose filter leaves out the
// cash benchmarks does not pay for the load. Anything committed through it would be seen by the
// benchmarks that follow.
CashWorld& world() {
  static CashWorld w;
  return w;
}

// SkipWithError marks the run as failed and ends the loop at its next check, but does not leave
// the calling function. Callers must return or step over the rest themselves.
void report_or_skip(benchmark::State& st, const AppError& e) { st.SkipWithError(e.text().c_str()); }

// ---- the cash day of a busy day ----

void BM_CashDayBusy(benchmark::State& st) {
  // Fetched before the loop, so the seeding falls outside the measured calls.
  auto& w = world();
  bench::PerCall calls;
  for (auto _ : st) {
    calls.time([&] {
      auto r = commands::cashbook::cash_day(*w.state, w.busy_day);
      if (!r.ok()) report_or_skip(st, r.error());
      else benchmark::DoNotOptimize(r->movements.size());
    });
  }
  calls.report(st);
}
BENCHMARK(BM_CashDayBusy)->Unit(benchmark::kMillisecond);

// The same reads as bare SQL: one statement for the opening, the carry, the
// fifteen sums and the non-cash takings, one for the movements, one each for
// the entries, the close and the shifts, every row stepped through.
const char* kBareSummary =
    "SELECT (SELECT COALESCE(SUM(amount_paisa), 0) FROM cash_book WHERE business_date = ?1 AND kind = 'opening' "
    " AND voided_at IS NULL),\n"
    " (SELECT counted_cash_paisa FROM day_closes WHERE business_date < ?1 AND status = 'closed' "
    "  ORDER BY business_date DESC LIMIT 1),\n"
    " (SELECT SUM(p.amount_paisa) FROM invoices i JOIN invoice_payments p ON p.invoice_id = i.id JOIN payment_types t "
    "  ON t.id = p.payment_type_id WHERE i.business_date = ?1 AND i.deleted_at IS NULL AND t.is_cash = 1),\n"
    " (SELECT SUM(c.amount_paisa) FROM customer_payments c JOIN payment_types t ON t.id = c.payment_type_id "
    "  WHERE c.business_date = ?1 AND c.kind = 'receipt' AND c.deleted_at IS NULL AND t.is_cash = 1),\n"
    " (SELECT SUM(c.amount_paisa) FROM customer_payments c JOIN payment_types t ON t.id = c.payment_type_id "
    "  WHERE c.business_date = ?1 AND c.kind = 'refund' AND c.deleted_at IS NULL AND t.is_cash = 1),\n"
    " (SELECT SUM(m.amount_paisa) FROM revenues m JOIN payment_types t ON t.id = m.payment_type_id "
    "  WHERE m.business_date = ?1 AND m.deleted_at IS NULL AND t.is_cash = 1),\n"
    " (SELECT SUM(m.amount_paisa) FROM expenses m JOIN payment_types t ON t.id = m.payment_type_id "
    "  WHERE m.business_date = ?1 AND m.deleted_at IS NULL AND t.is_cash = 1),\n"
    " (SELECT SUM(s.amount_paisa) FROM supplier_payments s JOIN payment_types t ON t.id = s.payment_type_id "
    "  WHERE s.business_date = ?1 AND s.deleted_at IS NULL AND t.is_cash = 1),\n"
    " (SELECT SUM(tp.amount_paisa) FROM tips tp JOIN invoices i ON i.id = tp.invoice_id WHERE i.business_date = ?1),\n"
    " (SELECT SUM(amount_paisa) FROM tips WHERE paid_out_date = ?1),\n"
    " (SELECT SUM(r.total_paisa) FROM returns r JOIN payment_types t ON t.id = r.payment_type_id "
    "  WHERE r.business_date = ?1 AND r.deleted_at IS NULL AND r.refund_method = 'cash' AND t.is_cash = 1),\n"
    " (SELECT SUM(-e.difference_paisa) FROM exchanges e JOIN returns r ON r.id = e.return_id "
    "  WHERE e.business_date = ?1 AND e.settlement = 'refunded' AND r.deleted_at IS NULL),\n"
    " (SELECT SUM(paid_paisa) FROM purchase_orders WHERE supplier_id IS NULL AND deleted_at IS NULL "
    "  AND received_date = ?1 AND paid_paisa > 0),\n"
    " (SELECT SUM(amount_paisa) FROM cash_book WHERE business_date = ?1 AND kind = 'from_owner' AND voided_at IS NULL),\n"
    " (SELECT SUM(amount_paisa) FROM cash_book WHERE business_date = ?1 AND kind = 'other_in' AND voided_at IS NULL),\n"
    " (SELECT SUM(amount_paisa) FROM cash_book WHERE business_date = ?1 AND kind = 'to_owner' AND voided_at IS NULL),\n"
    " (SELECT SUM(amount_paisa) FROM cash_book WHERE business_date = ?1 AND kind = 'other_out' AND voided_at IS NULL)";
// UNION ALL keeps equal rows: two card payments of 1500 on one day must both be summed, where a
// plain UNION would merge them into one. Customer refunds are left out, as only takings are
// wanted.
const char* kBareNonCash =
    "SELECT t.name, SUM(x.amount) FROM (SELECT p.payment_type_id AS type_id, p.amount_paisa AS amount FROM invoices i "
    "JOIN invoice_payments p ON p.invoice_id = i.id WHERE i.business_date = ?1 AND i.deleted_at IS NULL UNION ALL "
    "SELECT payment_type_id, amount_paisa FROM customer_payments WHERE business_date = ?1 AND deleted_at IS NULL "
    "AND kind = 'receipt') x JOIN payment_types t ON t.id = x.type_id WHERE t.is_cash = 0 GROUP BY t.id";
// Each branch lines up on time, reference, name, amount and user. Expenses and tip payouts are
// negated as money going out, and a tip can appear twice, by its invoice's date and by its payout
// date. The final ORDER BY 1 sorts the whole union by time, not just the last branch.
const char* kBareMovements =
    "SELECT p.created_at, i.invoice_no, c.name, p.amount_paisa, u.name FROM invoices i JOIN invoice_payments p "
    " ON p.invoice_id = i.id JOIN payment_types t ON t.id = p.payment_type_id LEFT JOIN customers c ON c.id = i.customer_id "
    " LEFT JOIN users u ON u.id = i.created_by WHERE i.business_date = ?1 AND i.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL SELECT cp.created_at, cp.reference, c.name, cp.amount_paisa, u.name FROM customer_payments cp "
    " JOIN payment_types t ON t.id = cp.payment_type_id LEFT JOIN customers c ON c.id = cp.customer_id "
    " LEFT JOIN users u ON u.id = cp.created_by WHERE cp.business_date = ?1 AND cp.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL SELECT m.created_at, ec.name, m.description, -m.amount_paisa, u.name FROM expenses m "
    " JOIN payment_types t ON t.id = m.payment_type_id JOIN expense_categories ec ON ec.id = m.category_id "
    " LEFT JOIN users u ON u.id = m.created_by WHERE m.business_date = ?1 AND m.deleted_at IS NULL AND t.is_cash = 1\n"
    "UNION ALL SELECT tp.created_at, i.invoice_no, s.name, tp.amount_paisa, NULL FROM tips tp "
    " JOIN invoices i ON i.id = tp.invoice_id LEFT JOIN staff s ON s.id = tp.staff_id WHERE i.business_date = ?1\n"
    "UNION ALL SELECT tp.paid_out_at, i.invoice_no, s.name, -tp.amount_paisa, u.name FROM tips tp "
    " LEFT JOIN invoices i ON i.id = tp.invoice_id LEFT JOIN staff s ON s.id = tp.staff_id "
    " LEFT JOIN users u ON u.id = tp.paid_out_by WHERE tp.paid_out_date = ?1\n"
    "UNION ALL SELECT cb.created_at, cb.kind, cb.note, cb.amount_paisa, u.name FROM cash_book cb "
    " LEFT JOIN users u ON u.id = cb.created_by WHERE cb.business_date = ?1 AND cb.voided_at IS NULL\n"
    "ORDER BY 1";

// Runs one query for one day and returns its row count. The statement is prepared on every call,
// so the cost of preparing it is part of the bare figures. A query that does not prepare aborts
// the program, since a baseline with a part left out would look too fast.
std::int64_t step_all(db::Connection& c, const char* sql, const std::string& day) {
  auto st = c.prepare(sql);
  if (!st.ok()) {
    std::fprintf(stderr, "bare SQL refused: %s\n", st.error().text().c_str());
    std::abort();
  }
  // One bind is enough however often the day appears, because SQLite treats every ?1 in a
  // statement as the same parameter.
  st->bind(1, day);
  std::int64_t rows = 0;
  while (st->step().value()) {
    // Reading each column makes the baseline pay for fetching the values, not only for stepping
    // over rows.
    for (int col = 0; col < st->column_count(); ++col) benchmark::DoNotOptimize(st->lenient_text_at(col));
    ++rows;
  }
  return rows;
}

void BM_CashDayBusyBareSql(benchmark::State& st) {
  auto& w = world();
  bench::PerCall calls;
  for (auto _ : st) {
    calls.time([&] {
      // Taken inside the timed call and held over all six reads, so the lock is part of the figure
      // and the reads see one state of the day.
      auto db = w.state->db.lock();
      auto& c = db.conn();
      std::int64_t rows = step_all(c, kBareSummary, w.busy_day);
      rows += step_all(c, kBareNonCash, w.busy_day);
      rows += step_all(c, kBareMovements, w.busy_day);
      rows += step_all(c, "SELECT id, kind, amount_paisa, note FROM cash_book WHERE business_date = ?1", w.busy_day);
      rows += step_all(c, "SELECT * FROM day_closes WHERE business_date = ?1", w.busy_day);
      rows += step_all(c, "SELECT * FROM shifts WHERE business_date = ?1", w.busy_day);
      benchmark::DoNotOptimize(rows);
    });
  }
  calls.report(st);
}
BENCHMARK(BM_CashDayBusyBareSql)->Unit(benchmark::kMillisecond);

// ---- the close of the busy day, without its day jobs, rolled back each time ----

void BM_CloseDayWithoutJobs(benchmark::State& st) {
  auto& w = world();
  bench::PerCall calls;
  for (auto _ : st) {
    // A return inside this lambda leaves only the current timed call; the loop then stops because
    // report_or_skip has marked the run.
    calls.time([&] {
      auto db = w.state->db.lock();
      auto& c = db.conn();
      auto tx = WriteTx::begin(c, bench::BenchTx::key());
      // Read once, so the close, its audit entry and its uuid all carry the same instant.
      const auto now = w.state->now();
      const std::string at = format_instant(now);
      if (!tx.ok()) return report_or_skip(st, tx.error());
      // Built before the close is written, because the opening, the expected cash and the stored
      // JSON of the close all come from it.
      auto summary = services::cashbook::build_cash_summary(c, w.busy_day);
      if (!summary.ok()) return report_or_skip(st, summary.error());
      const std::string json = wire::to_json(*summary).dump();
      const std::string uuid = new_ulid(now);
      db::cashbook::CloseWrite cw;
      cw.uuid = uuid;
      cw.date = w.busy_day;
      cw.opening_paisa = summary->openingPaisa;
      cw.expected_paisa = summary->expectedPaisa;
      cw.summary_json = json;
      cw.note = "";
      cw.at = at;
      cw.user_id = w.admin.id;
      if (auto r = db::cashbook::write_close(c, cw); !r.ok()) return report_or_skip(st, r.error());
      // Written in the same transaction as the close, so the rollback below takes both away and
      // the audit chain does not grow between iterations.
      if (auto r = services::audit::append_audit_entry(
              c, at, w.admin.id, {"close", "day", 0, std::nullopt, wire::json::object(), std::nullopt});
          !r.ok())
        return report_or_skip(st, r.error());
      // Read back before the rollback: a SQLite connection sees its own uncommitted rows, so the
      // day is built with the new close in it.
      auto day = services::cashbook::build_cash_day(c, w.busy_day, w.today, at);
      benchmark::DoNotOptimize(day.ok());
      // Leaves yesterday open again, so every iteration closes the same unclosed day. The rollback
      // is inside the timed call and counts towards the figure.
      tx->rollback();
    });
  }
  calls.report(st);
}
BENCHMARK(BM_CloseDayWithoutJobs)->Unit(benchmark::kMillisecond);

// The whole close with its day jobs (recurring copies, loyalty expiry, the
// due-list rebuild over 10,000 customers), rolled back: for information.
void BM_CloseDayWithJobs(benchmark::State& st) {
  auto& w = world();
  bench::PerCall calls;
  for (auto _ : st) {
    calls.time([&] {
      auto db = w.state->db.lock();
      auto& c = db.conn();
      auto tx = WriteTx::begin(c, bench::BenchTx::key());
      if (!tx.ok()) return report_or_skip(st, tx.error());
      services::cashbook::CloseDayInput in;
      in.businessDate = w.busy_day;
      auto r = services::cashbook::close_day(c, w.admin, in, std::nullopt, w.state->now());
      // There is no return here, unlike the checks above, so a failed close still reaches the
      // rollback.
      if (!r.ok()) report_or_skip(st, r.error());
      tx->rollback();
    });
  }
  calls.report(st);
}
// The count is fixed at five, so --benchmark_min_time does not stretch this slow case.
BENCHMARK(BM_CloseDayWithJobs)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline for both closes: the same kind of sums, one insert into day_closes and the
// movements, with no audit entry, no JSON built and no day jobs.
void BM_CloseDayBareSql(benchmark::State& st) {
  auto& w = world();
  bench::PerCall calls;
  for (auto _ : st) {
    calls.time([&] {
      auto db = w.state->db.lock();
      auto& c = db.conn();
      auto tx = WriteTx::begin(c, bench::BenchTx::key());
      if (!tx.ok()) return report_or_skip(st, tx.error());
      std::int64_t rows = step_all(c, kBareSummary, w.busy_day);
      rows += step_all(c, kBareNonCash, w.busy_day);
      // Zeros and fixed text stand in for the computed figures, since only the cost of writing the
      // row matters; the rollback removes it before anything can read it.
      if (!c.execute("INSERT INTO day_closes (uuid, business_date, expected_cash_paisa, counted_cash_paisa, "
                     "difference_paisa, summary_json, closed_at) VALUES (?1, ?2, 0, 0, 0, '{}', 'x')",
                     new_ulid(), w.busy_day)
               .ok())
        return report_or_skip(st, AppError::internal("bare close insert failed"));
      rows += step_all(c, kBareMovements, w.busy_day);
      benchmark::DoNotOptimize(rows);
      tx->rollback();
    });
  }
  calls.report(st);
}
BENCHMARK(BM_CloseDayBareSql)->Unit(benchmark::kMillisecond);

// ---- the expense list with nothing due ----

void BM_ListMoneyNothingDue(benchmark::State& st) {
  auto& w = world();
  services::expenses::MoneyFilter f;
  // Keeps the year and month and puts the first day after them: 2026-03-17 becomes 2026-03- and
  // then 2026-03-01. This relies on the date text being YYYY-MM-DD. On the first of a month the
  // range is a single day.
  f.dateFrom = w.today.substr(0, 8) + "01";
  f.dateTo = w.today;
  // Must stay equal to the LIMIT in the bare query below, or the two would read pages of different
  // sizes.
  f.limit = 200;
  bench::PerCall calls;
  for (auto _ : st) {
    calls.time([&] {
      // Nothing is due because the constructor already generated the repeating copies up to today.
      auto r = commands::expenses::list_money(*w.state, services::expenses::MoneyKind::expense, f);
      if (!r.ok()) report_or_skip(st, r.error());
      else benchmark::DoNotOptimize(r->total);
    });
  }
  calls.report(st);
}
BENCHMARK(BM_ListMoneyNothingDue)->Unit(benchmark::kMillisecond);

// Two statements under one lock: the count and sum over the whole range, then the newest 200 rows.
// The total can therefore cover more expenses than the page holds.
void BM_ListMoneyBareSql(benchmark::State& st) {
  auto& w = world();
  const std::string from = w.today.substr(0, 8) + "01";
  bench::PerCall calls;
  for (auto _ : st) {
    calls.time([&] {
      auto db = w.state->db.lock();
      auto& c = db.conn();
      auto count = c.prepare(
          "SELECT COUNT(*), COALESCE(SUM(m.amount_paisa), 0) FROM expenses m JOIN expense_categories ec ON "
          "ec.id = m.category_id JOIN payment_types t ON t.id = m.payment_type_id WHERE m.deleted_at IS NULL "
          "AND m.business_date >= ?1 AND m.business_date <= ?2");
      count->bind(1, from).bind(2, w.today);
      benchmark::DoNotOptimize(count->step().value());
      // The id breaks ties between expenses of the same date, so the page has one fixed order.
      // Users and staff are LEFT JOINed because an expense without a staff member must still be
      // listed.
      auto page = c.prepare(
          "SELECT m.id, m.business_date, ec.name, m.amount_paisa, t.name, m.reference, m.description, s.name, "
          "m.recurring_interval, m.parent_id IS NOT NULL, u.name FROM expenses m JOIN expense_categories ec ON "
          "ec.id = m.category_id JOIN payment_types t ON t.id = m.payment_type_id LEFT JOIN users u ON "
          "u.id = m.created_by LEFT JOIN staff s ON s.id = m.staff_id WHERE m.deleted_at IS NULL AND "
          "m.business_date >= ?1 AND m.business_date <= ?2 ORDER BY m.business_date DESC, m.id DESC LIMIT 200");
      page->bind(1, from).bind(2, w.today);
      // Counting the rows steps through the whole page, as SQLite produces them one at a time.
      std::int64_t rows = 0;
      while (page->step().value()) ++rows;
      benchmark::DoNotOptimize(rows);
    });
  }
  calls.report(st);
}
BENCHMARK(BM_ListMoneyBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cash_bench
