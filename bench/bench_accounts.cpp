// Customer accounts on a shop of 50,000 customers and 100,000 bills, 3,000
// of the customers owing: one account of a 500-entry statement, a receipt
// through the receive_payment command against a bare SQLite transaction
// writing the same rows (the payment, the cached balance, the audit entry),
// and the receivables list (which holds the database lock while it ages
// every owing customer's statement) against the bare list query alone.
//
//   build/bench/qalix_bench --benchmark_filter='Account|Receiv' --benchmark_min_time=0.2s
//
// Goals: customer_account of a 500-entry statement under 10 ms;
// receive_payment within 3x of the bare transaction; receivables under 500 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_shop.h"
#include "commands/accounts.h"
#include "core/session.h"
#include "core/time.h"
#include "core/ulid.h"
#include "db/repo/ledger.h"
#include "services/customer_balance.h"

namespace accounts_bench {
namespace {

using namespace qalix;

constexpr std::int64_t kCustomers = 50'000;
constexpr std::int64_t kInvoices = 100'000;
constexpr std::int64_t kOwing = 3'000;
// The customer whose statement has 500 entries (250 credit bills, 250 receipts).
constexpr std::int64_t kLongStatement = kCustomers;

struct AccountsWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;

  AccountsWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-accounts-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    const auto ok = bench::must;
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    ok(c.exec("UPDATE shop_settings SET auto_backup_enabled = 0"));
    ok(c.execute("INSERT INTO users (id, uuid, name, username, role, secret_hash, created_at, updated_at) VALUES "
                 "(1, ?1, 'Owner', 'owner', 'admin', 'x', ?2, ?2)",
                 new_ulid(), at));
    ok(c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                 "INSERT INTO customers (id, uuid, kind, name, phone, created_at, updated_at) "
                 "SELECT i, 'bench-c-' || i, 'individual', 'Customer ' || i, '0300' || (1000000 + i), ?2, ?2 FROM n",
                 kCustomers, at));
    // Every customer buys; the first kOwing leave half of each bill on account.
    ok(c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                 "INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, warehouse_id, total_paisa, "
                 "paid_paisa, credit_paisa, created_at, updated_at) "
                 "SELECT 'bench-i-' || i, 'B-' || i, i, date('now', '-' || (i % 150) || ' days'), "
                 "(i % ?2) + 1, (SELECT id FROM warehouses WHERE is_default = 1), 10000, "
                 "CASE WHEN (i % ?2) < ?3 THEN 5000 ELSE 10000 END, CASE WHEN (i % ?2) < ?3 THEN 5000 ELSE 0 END, "
                 "?4, ?4 FROM n",
                 kInvoices, kCustomers - 1, kOwing, at));
    // One long statement: 250 credit bills and 250 receipts over a year.
    ok(c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                 "INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, warehouse_id, total_paisa, "
                 "paid_paisa, credit_paisa, created_at, updated_at) "
                 "SELECT 'bench-l-' || i, 'L-' || i, ?1 + i, date('now', '-' || (i + 5) || ' days'), ?2, "
                 "(SELECT id FROM warehouses WHERE is_default = 1), 4000, 0, 4000, ?3, ?3 FROM n",
                 kInvoices, kLongStatement, at));
    ok(c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                 "INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, "
                 "payment_type_id, created_at, updated_at, created_by) "
                 "SELECT 'bench-p-' || i, ?1, date('now', '-' || i || ' days'), 'receipt', 3000, "
                 "(SELECT id FROM payment_types WHERE code = 'cash'), ?2, ?2, 1 FROM n",
                 kLongStatement, at));
    auto refresh = [&](std::int64_t id) {
      auto b = services::customer_balance::refresh_customer_balance(c, id, at);
      ok(b.ok() ? Status{} : Status(b.error()));
    };
    for (std::int64_t id = 1; id <= kOwing; ++id) refresh(id);
    refresh(kLongStatement);
    ok(tx->commit());
    Session s;
    s.user = UserPublic{1, "Owner", "owner", Role::admin, AuthKind::pin};
    s.last_activity = state->now();
    state->session.set(s);
  }
  ~AccountsWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // The session's last activity moves on with every command; keep it fresh.
  void touch() {
    Session s;
    s.user = UserPublic{1, "Owner", "owner", Role::admin, AuthKind::pin};
    s.last_activity = state->now();
    state->session.set(s);
  }
};

AccountsWorld& accounts_world() {
  static AccountsWorld w;
  return w;
}

void BM_CustomerAccount500Entries(benchmark::State& st) {
  auto& w = accounts_world();
  bench::PerCall per;
  for (auto _ : st) {
    per.time([&] {
      auto r = commands::accounts::customer_account(*w.state, kLongStatement);
      if (!r.ok() || r->entries.size() != 500) st.SkipWithError(r.ok() ? "not 500 entries" : r.error().text().c_str());
      benchmark::DoNotOptimize(r);
    });
  }
  per.report(st);
}
BENCHMARK(BM_CustomerAccount500Entries)->Unit(benchmark::kMillisecond);

// The statement's rows and the balance read straight, without the customer,
// the business date or the ageing.
void BM_CustomerAccount500EntriesBareSql(benchmark::State& st) {
  auto& w = accounts_world();
  for (auto _ : st) {
    auto db = w.state->db.lock();
    auto lines = db::ledger::load_customer_ledger(db.conn(), kLongStatement);
    auto balance = db::ledger::compute_customer_balance(db.conn(), kLongStatement);
    if (!lines.ok() || !balance.ok()) st.SkipWithError("read failed");
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_CustomerAccount500EntriesBareSql)->Unit(benchmark::kMillisecond);

void BM_ReceivePaymentCommand(benchmark::State& st) {
  auto& w = accounts_world();
  commands::accounts::PaymentInput in;
  in.customerId = 1;
  in.amountPaisa = 1;
  for (auto _ : st) {
    auto r = commands::accounts::receive_payment(*w.state, in);
    if (!r.ok()) {
      st.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->id);
  }
}
BENCHMARK(BM_ReceivePaymentCommand)->Unit(benchmark::kMicrosecond);

// The same rows written straight: the payment, the cached balance and an
// audit entry, with no check, no balance summed and nothing read back.
void BM_ReceivePaymentBareTransaction(benchmark::State& st) {
  auto& w = accounts_world();
  for (auto _ : st) {
    const std::string at = format_instant(system_now());
    auto db = w.state->db.lock();
    auto& c = db.conn();
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    bool ok = tx.ok();
    auto run = [&](const Status& s) { ok = ok && s.ok(); };
    run(c.execute("INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, "
                  "payment_type_id, reference, note, created_at, updated_at, created_by) "
                  "VALUES (?1, 2, '2026-12-13', 'receipt', 1, 1, '', '', ?2, ?2, 1)",
                  new_ulid(), at));
    run(c.execute("UPDATE customers SET balance_paisa = balance_paisa - 1, updated_at = ?1 WHERE id = 2", at));
    run(c.execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, after_json, prev_hash, hash) VALUES "
                  "(?1, 1, 'receive', 'customer', '2', '{}', ?2, ?2)",
                  at, std::string(64, '0')));
    if (!ok || !tx->commit().ok()) {
      st.SkipWithError("bare transaction failed");
      break;
    }
  }
}
BENCHMARK(BM_ReceivePaymentBareTransaction)->Unit(benchmark::kMicrosecond);

void BM_Receivables(benchmark::State& st) {
  auto& w = accounts_world();
  bench::PerCall per;
  for (auto _ : st) {
    w.touch();
    per.time([&] {
      auto r = commands::accounts::receivables(*w.state);
      if (!r.ok() || r->rows.size() < kOwing) st.SkipWithError(r.ok() ? "rows missing" : r.error().text().c_str());
      benchmark::DoNotOptimize(r);
    });
  }
  per.report(st);
}
BENCHMARK(BM_Receivables)->Unit(benchmark::kMillisecond)->Iterations(10);

// The list of owing customers alone, without any statement or ageing.
void BM_ReceivablesListBareSql(benchmark::State& st) {
  auto& w = accounts_world();
  for (auto _ : st) {
    auto db = w.state->db.lock();
    auto st_ = db.conn().prepare(
        "SELECT c.id, c.name, c.phone, c.balance_paisa, c.credit_limit_paisa,\n"
        "(SELECT MAX(business_date) FROM customer_payments p WHERE p.customer_id = c.id AND p.kind = 'receipt' "
        "AND p.deleted_at IS NULL)\n"
        "FROM customers c WHERE c.deleted_at IS NULL AND c.balance_paisa > 0 ORDER BY c.balance_paisa DESC, c.name");
    std::int64_t rows = 0;
    while (st_.ok()) {
      auto more = st_->step();
      if (!more.ok() || !*more) break;
      ++rows;
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReceivablesListBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace accounts_bench
