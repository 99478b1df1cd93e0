// Purchasing on a large shop: 200 suppliers, 50,000 received orders of five
// lines each (250,000 lines), 100,000 supplier payments and 1,000,000 stock
// movements, built once per process with bulk statements. Supplier 1 has
// 2,000 orders and 2,000 payments, supplier 2 has 250 orders, supplier 3
// about 250 orders each with a photo of its bill. Measured
// through the real command path:
//
//   build/bench/qalix_bench --benchmark_filter=Purchas --benchmark_min_time=0.2s
//
// Goals (median): stock_in and receive_purchase_order of five lines under
// 3 ms; pay_supplier under 2 ms for the supplier with 250 orders and under
// 10 ms for the one with 2,000 orders and 2,000 payments; the order list's
// first page with a search under 20 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../tests/product_data.h"
#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/session.h"
#include "core/time.h"
#include "core/ulid.h"
#include "db/repo/purchases.h"

namespace purchasing_bench {
namespace {

using namespace qalix;
using json = wire::json;

using bench::must;

// The shared shop behind these benchmarks. It owns the temporary directory and the running app
// state, and stays alive until the process ends, so rows written by one benchmark are still there
// for the next.
struct PurchaseWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  // Variant ids in ascending order, filled at the end of the constructor. next_variant needs this
  // list to be non-empty.
  std::vector<std::int64_t> variants;
  // Counts the variants handed out so far. It is not reset between benchmarks, so a later one
  // carries on through the products where the earlier one stopped.
  std::uint64_t turn = 0;

  // Builds the data in dependency order: products and warehouse first, then suppliers, orders,
  // lines and payments, and last the figures summed from them. The database lock is held to the
  // end of the constructor. A failed start, product insert or transaction begin aborts the
  // process, since no benchmark here could run without the data.
  PurchaseWorld() {
    // The fresh ULID in the directory name keeps two runs on one machine from sharing a database.
    root = std::filesystem::temp_directory_path() / ("qalix-bench-purchasing-" + new_ulid());
    std::filesystem::create_directories(root);
    auto st = app::start_up(root / "data", "bench");
    if (!st.ok()) std::abort();
    state = std::move(st).value();
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    const std::int64_t admin = bench::admin_with_modules(*state, c, {"purchase_orders"});
    if (test::insert_generated_products(c, 5000, 13).size() != 5000) std::abort();
    // Needs a default warehouse to exist already. Its id goes into the orders, the stock movements
    // and the stock levels, so the three agree on where the goods are.
    const std::int64_t wh = **c.query_int("SELECT id FROM warehouses WHERE is_default = 1");

    // One transaction covers the bulk inserts down to the commit below; a transaction for each
    // statement would add a commit for each.
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    // The recursive query counts 1 to 200 and makes one supplier for each number. A letter and 25
    // digits give a uuid of 26 characters, the length of a ULID, and the number keeps it unique
    // within the table. Number 7 becomes "Traders 007".
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 200)\n"
                   "INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at)\n"
                   "SELECT n, printf('S%025d', n), printf('Traders %03d', n), ?1, ?1 FROM k",
                   at));
    // Orders 1..2000 belong to supplier 1, 2001..2250 to supplier 2, the rest
    // are spread over suppliers 3..200.
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 50000)\n"
        "INSERT INTO purchase_orders (id, uuid, po_no, seq, supplier_id, warehouse_id, supplier_invoice_no, status,\n"
        " order_date, received_date, subtotal_paisa, total_paisa, paid_paisa, created_at, updated_at, created_by)\n"
        "SELECT n, printf('P%025d', n), printf('PO-2601-%05d', n), n,\n"
        " CASE WHEN n <= 2000 THEN 1 WHEN n <= 2250 THEN 2 ELSE 3 + n % 198 END, ?2, printf('BILL-%d', n * 7),\n"
        " 'received', '2026-01-01', '2026-01-02', 5000, 5000, 0, ?1, ?1, ?3 FROM k",
        at, wh, admin));
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 250000)\n"
        "INSERT INTO purchase_order_items (uuid, po_id, variant_id, qty_ordered_milli, qty_received_milli,\n"
        " purchase_price_paisa, batch_no, unit_factor_milli, line_no)\n"
        "SELECT printf('I%025d', n), (n - 1) / 5 + 1, (SELECT MIN(id) FROM product_variants) + n % 5000, 1000, 1000,\n"
        " 1000, printf('%d', n % 5), 1000, (n - 1) % 5 + 1 FROM k"));
    // Payments 1..2000 for supplier 1's orders, the rest over the others.
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 100000)\n"
        "INSERT INTO supplier_payments (uuid, supplier_id, po_id, business_date, amount_paisa, payment_type_id,\n"
        " created_at, updated_at, created_by)\n"
        "SELECT printf('Y%025d', n), po.supplier_id, po.id, '2026-01-03', 100,\n"
        " (SELECT id FROM payment_types WHERE code = 'cash'), ?1, ?1, ?2\n"
        "FROM k JOIN purchase_orders po ON po.id = CASE WHEN n <= 2000 THEN n ELSE 2251 + n % 47750 END",
        at, admin));
    // One pass over the payments (no index leads from an order to them).
    must(c.exec("UPDATE purchase_orders SET paid_paisa = s.paid FROM (SELECT po_id, SUM(amount_paisa) AS paid "
                "FROM supplier_payments GROUP BY po_id) s WHERE s.po_id = purchase_orders.id"));
    // The remainder n % 5000 spreads the movements evenly, so each of the 5,000 variants gets 200
    // of them. For example n = 3 and n = 5003 belong to the same variant and record balances of
    // 1000 and 2000. The source id cycles through the 50,000 orders.
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 1000000)\n"
        "INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, kind, qty_milli,\n"
        " unit_cost_paisa, balance_after_milli, source_type, source_id, reason, user_id)\n"
        "SELECT printf('L%025d', n), ?1, '2026-01-02', (SELECT MIN(id) FROM product_variants) + n % 5000, ?2,\n"
        " 'purchase', 1000, 1000, 1000 * (n / 5000 + 1), 'purchase', n % 50000 + 1, '', ?3 FROM k",
        at, wh, admin));
    // Stock is summed from the movements just written, so the two tables agree: 200 movements of
    // 1000 give each variant 200,000 milli, or 200 units. Grouping by variant alone is enough
    // because the movements above share one warehouse.
    must(c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) "
                   "SELECT variant_id, ?1, SUM(qty_milli), ?2 FROM inventory_log GROUP BY variant_id",
                   wh, at));
    // Everything after this point, the bill photos and ANALYZE included, runs outside the bulk
    // transaction.
    must(tx->commit());
    auto ids = c.prepare("SELECT id FROM product_variants ORDER BY id");
    while (*ids->step()) variants.push_back(ids->int_at(0).value());
    // Supplier 3's orders (about 250) carry a 60 KB photo of their bill.
    must(c.exec("UPDATE purchase_orders SET bill_image = randomblob(60000), bill_image_mime = 'image/jpeg' "
                "WHERE supplier_id = 3"));
    // Gathers the table statistics SQLite's query planner uses to choose indexes and join order.
    // It has to come after the rows are in place, or the plans would rest on figures for much
    // smaller tables.
    must(c.exec("ANALYZE"));
  }
  // The state goes first, so the app no longer uses the database when its directory is deleted.
  // The error_code form of remove_all reports a failed delete without throwing, which matters in a
  // destructor.
  ~PurchaseWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Steps through the list with a stride of 7919, a prime that shares no factor with 5,000. With
  // 5,000 variants the positions run 0, 2919, 838 and so on, and none repeats until every one has
  // been used. This is what makes the five lines of an order distinct.
  std::int64_t next_variant() { return variants[(turn++ * 7919) % variants.size()]; }

  // Five lines of distinct variants.
  json five_lines() {
    json lines = json::array();
    // A line is 2 units at 1500 paisa, or 3000, so an order of five comes to 15,000 before
    // discount and charges. BM_PurchaseReceive repeats the 2000 when it receives the goods, so
    // change both together.
    for (int i = 0; i < 5; ++i)
      lines.push_back({{"variantId", next_variant()}, {"unitId", nullptr}, {"qtyMilli", 2000}, {"pricePaisa", 1500},
                       {"updatePrices", false}, {"batchNo", ""}});
    return lines;
  }
  // The order form that both stock_in and save_purchase_order take as "input". Discount and other
  // charges are zero, so the lines alone make up the amount.
  static json input(json supplier, json lines) {
    return {{"supplierId", supplier}, {"warehouseId", nullptr}, {"supplierInvoiceNo", "B-1"}, {"lines", lines},
            {"discountPaisa", 0},     {"otherChargesPaisa", 0},  {"notes", ""}, {"billImage", {{"kind", "keep"}}}};
  }
};

// The first call builds the shop and later calls return the same one. Benchmarks call it before
// their timing loop so that the build is not measured.
PurchaseWorld& world() {
  static PurchaseWorld w;
  return w;
}

// Runs a command on the shared shop and hands back its outcome, whose body BM_PurchaseReceive
// needs for the ids of the order it has just saved.
commands::registry::Outcome run(benchmark::State& bs, const commands::registry::CommandEntry& e,
                                const std::string& args) {
  return bench::run_command(*world().state, bs, e, args);
}

// Every iteration books a new purchase for supplier 2 and pays 500 paisa of it, so the shop grows
// as the benchmark runs.
void BM_PurchaseStockIn(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("stock_in");
  bench::PerCall calls;
  for (auto _ : bs) {
    const std::string args =
        json{{"input", PurchaseWorld::input(2, w.five_lines())},
             {"pay", {{"amountPaisa", 500}, {"paymentTypeId", nullptr}, {"reference", ""}}}}
            .dump();
    // The arguments are built before this call, so the per-call figures cover the command without
    // the cost of making its JSON.
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

// An order can be received in full once, so each iteration first saves a fresh one with "ordered"
// set and then times its receipt.
void BM_PurchaseReceive(benchmark::State& bs) {
  auto& w = world();
  const auto& save = bench::command_entry("save_purchase_order");
  const auto& e = bench::command_entry("receive_purchase_order");
  bench::PerCall calls;
  for (auto _ : bs) {
    // Keeps saving the order and building the arguments out of the library's own timing; the
    // PerCall figures leave them out anyway, as they wrap the receive call alone.
    bs.PauseTiming();
    auto saved = run(bs, save, json{{"id", nullptr}, {"input", PurchaseWorld::input(2, w.five_lines())},
                                    {"ordered", true}}
                                   .dump());
    const json view = json::parse(saved.body);
    // The receipt names order lines by their database ids, which exist only after the save, so
    // they are read from the saved order. Receiving 2000 of each matches the ordered quantity.
    json lines = json::array();
    for (const auto& it : view["items"])
      lines.push_back({{"poItemId", it["id"]}, {"qtyMilli", 2000}, {"batchNo", ""}});
    const std::string args =
        json{{"id", view["id"]},
             {"input", {{"lines", lines}, {"close", false},
                        {"pay", {{"amountPaisa", 0}, {"paymentTypeId", nullptr}, {"reference", ""}}}}}}
            .dump();
    bs.ResumeTiming();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

// Times payments of 100 paisa against 200 consecutive orders in turn, beginning with first_order.
// All 200 ids must belong to the given supplier. After 200 calls the sequence starts over, so the
// payments are spread out instead of piling up on one order.
void pay(benchmark::State& bs, std::int64_t supplier, std::int64_t first_order) {
  // Called for its side effect: the shop is built here, ahead of the timed loop.
  world();
  const auto& e = bench::command_entry("pay_supplier");
  bench::PerCall calls;
  std::int64_t n = 0;
  for (auto _ : bs) {
    const std::string args = json{{"input",
                                   {{"supplierId", supplier},
                                    {"poId", first_order + (n++ % 200)},
                                    {"pay", {{"amountPaisa", 100}, {"paymentTypeId", nullptr}, {"reference", ""}}},
                                    {"note", ""}}}}
                                 .dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}

// Orders 2001 to 2200 are used, inside supplier 2's range of 2001 to 2250. The built data holds no
// payments for this supplier.
void BM_PurchasePaySupplier250Orders(benchmark::State& bs) { pay(bs, 2, 2001); }
// Orders 1 to 200 are used, inside supplier 1's range of 1 to 2000. Each of them already has one
// payment of 100 from the build.
void BM_PurchasePaySupplier2000Orders(benchmark::State& bs) { pay(bs, 1, 1); }

void BM_PurchaseListSearch(benchmark::State& bs) {
  world();
  const auto& e = bench::command_entry("list_purchase_orders");
  // Ignoring case, this text occurs in the names "Traders 070" to "Traders 079", ten suppliers
  // with about 241 built orders each.
  const std::string args = json{{"filter", {{"q", "traders 07"}, {"includeDeleted", false}}}}.dump();
  bench::PerCall calls;
  for (auto _ : bs) calls.time([&] { run(bs, e, args); });
  calls.report(bs);
}

// ---- the supplier's account beside its bare SQL ----
//
// Each iteration times, in thread CPU (the machine is shared), the command
// through the real command path (arguments in, JSON text out) and the bare
// statements doing the same work in the same run; the medians are reported
// as "cmd_ms" and "bare_ms" with "ratio" = cmd_ms / bare_ms.

// One ledger line as the bare statement gives it, and the ids of the
// payment rows: what the command's answer must hold.
struct BareLedger {
  // Fields are joined by "|" in the order date, kind, reference, order id, payment id, amount,
  // running balance, with "-" for a missing id. Since the vectors are compared element by element,
  // the order of the rows counts too.
  std::vector<std::string> lines;
  std::vector<std::int64_t> payments;
  bool operator==(const BareLedger&) const = default;
};

// The ledger as its rule writes it: the union of the four sources in ledger
// order with the running balance, then the supplier's live payment rows.
// Every column of every row is read (texts in place, without copies); with
// `out`, the rows are also kept as text for comparing with the command's.
void bare_ledger(db::Connection& c, std::int64_t supplier, BareLedger* out = nullptr) {
  // The text is put together once, on the first call. Column 7 ranks the sources, so on one date
  // an opening balance (0) comes before purchases (1), and those before returns and payments (2);
  // the id settles the order within a rank. Returns and payments are negated, so adding up the
  // amounts gives what is owed. The payable expression comes from the purchases repo code instead
  // of being repeated here.
  static const std::string lines_sql =
      "SELECT as_of_date, 'opening', note, NULL, NULL, amount_paisa, 0, id FROM supplier_opening_balances\n"
      " WHERE supplier_id = ?1 AND deleted_at IS NULL\n"
      "UNION ALL\n"
      "SELECT COALESCE(po.received_date, po.order_date), 'purchase',\n"
      " po.po_no || CASE WHEN po.supplier_invoice_no <> '' THEN ' / ' || po.supplier_invoice_no ELSE '' END,\n"
      " po.id, NULL, " +
      std::string(db::purchases::kPayableSql) +
      ", 1, po.id FROM purchase_orders po\n"
      " WHERE po.supplier_id = ?1 AND po.deleted_at IS NULL AND po.status IN ('partial', 'received')\n"
      "UNION ALL\n"
      "SELECT business_date, 'return', return_no || ' \xC2\xB7 ' || reason, NULL, NULL, -total_paisa, 2, id\n"
      " FROM supplier_returns WHERE supplier_id = ?1\n"
      "UNION ALL\n"
      "SELECT p.business_date, 'payment', t.name || CASE WHEN p.reference <> '' THEN ' ' || p.reference ELSE '' END,\n"
      " p.po_id, p.id, -p.amount_paisa, 2, p.id\n"
      " FROM supplier_payments p JOIN payment_types t ON t.id = p.payment_type_id\n"
      " WHERE p.supplier_id = ?1 AND p.deleted_at IS NULL\n"
      "ORDER BY 1, 7, 8";
  // Gathers text lengths and amounts from the rows read. Handing it to DoNotOptimize at the end
  // keeps the compiler from dropping those reads as unused.
  std::size_t seen = 0;
  {
    auto st = c.prepare(lines_sql);
    if (!st.ok()) std::abort();
    st->bind(1, supplier);
    std::int64_t running = 0;
    while (*st->step()) {
      const std::int64_t amount = *st->int_at(5);
      // The balance is carried along here, not in SQL, so it depends on the ORDER BY above:
      // amounts of 5000 and then -100 give balances of 5000 and 4900.
      running += amount;
      const auto date = st->lenient_text_at(0), kind = st->lenient_text_at(1), ref = st->lenient_text_at(2);
      const auto po = *st->opt_int_at(3), payment = *st->opt_int_at(4);
      seen += date->size() + kind->size() + ref->size();
      // In a timed run out is null, so the row ends here, with its columns read but no comparison
      // text built.
      if (!out) continue;
      auto opt = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
      out->lines.push_back(std::string(*date) + "|" + std::string(*kind) + "|" + std::string(*ref) + "|" + opt(po) +
                           "|" + opt(payment) + "|" + std::to_string(amount) + "|" + std::to_string(running));
    }
  }
  // The left join keeps payments that belong to no order. Their order number is then NULL and
  // counts as empty text below.
  auto st = c.prepare(
      "SELECT p.id, p.business_date, p.amount_paisa, t.name, p.reference, p.note, po.po_no\n"
      "FROM supplier_payments p JOIN payment_types t ON t.id = p.payment_type_id\n"
      "LEFT JOIN purchase_orders po ON po.id = p.po_id\n"
      "WHERE p.supplier_id = ?1 AND p.deleted_at IS NULL ORDER BY p.business_date, p.id");
  if (!st.ok()) std::abort();
  st->bind(1, supplier);
  while (*st->step()) {
    const std::int64_t id = *st->int_at(0);
    seen += static_cast<std::size_t>(*st->int_at(2));
    // Columns 0 and 2, the id and the amount, were read as integers above; these are the remaining
    // ones.
    for (int col : {1, 3, 4, 5, 6}) seen += st->lenient_text_at(col).value_or("").size();
    if (out) out->payments.push_back(id);
  }
  benchmark::DoNotOptimize(seen);
}

// Turns the command's JSON into the same line format that bare_ledger writes. Field order,
// separator and the "-" for null must stay the same in both, or the comparison fails on equal
// data.
BareLedger ledger_of_answer(const std::string& body) {
  const json j = json::parse(body);
  BareLedger out;
  for (const auto& e : j["entries"]) {
    auto opt = [&](const char* k) { return e[k].is_null() ? std::string("-") : std::to_string(e[k].get<std::int64_t>()); };
    out.lines.push_back(e["date"].get<std::string>() + "|" + e["kind"].get<std::string>() + "|" +
                        e["reference"].get<std::string>() + "|" + opt("poId") + "|" + opt("paymentId") + "|" +
                        std::to_string(e["amountPaisa"].get<std::int64_t>()) + "|" +
                        std::to_string(e["balancePaisa"].get<std::int64_t>()));
  }
  for (const auto& p : j["payments"]) out.payments.push_back(p["id"].get<std::int64_t>());
  return out;
}

// supplier_ledger beside the bare ledger statements.
void BM_PurchaseLedgerVsBare(benchmark::State& bs) {
  auto& w = world();
  const std::int64_t supplier = bs.range(0);
  const auto& e = bench::command_entry("supplier_ledger");
  const std::string args = json{{"supplierId", supplier}}.dump();
  std::vector<double> cmd, bare;
  // The answers are compared in the first iteration alone, outside both timed lambdas, so the
  // check adds nothing to either median.
  bool checked = false;
  for (auto _ : bs) {
    // Declared outside the lambda so that the answer outlives the timing and can be checked below.
    commands::registry::Outcome out;
    cmd.push_back(bench::cpu_ms_of([&] { out = commands::registry::run_invocation(*w.state, e, args); }));
    if (out.kind != commands::registry::Outcome::Kind::Ok) return bs.SkipWithError(out.body.c_str());
    // Taking the lock is part of the measured bare work. It is released when the lambda ends,
    // before the check below locks the database again.
    bare.push_back(bench::cpu_ms_of([&] {
      auto db = w.state->db.lock();
      bare_ledger(db.conn(), supplier);
    }));
    if (!checked) {
      checked = true;
      BareLedger b;
      {
        auto db = w.state->db.lock();
        bare_ledger(db.conn(), supplier, &b);
      }
      if (!(ledger_of_answer(out.body) == b)) return bs.SkipWithError("the bare ledger differs from the command's");
      bs.counters["lines"] = static_cast<double>(b.lines.size());
    }
  }
  bs.counters["cmd_ms"] = bench::median(cmd);
  bs.counters["bare_ms"] = bench::median(bare);
  // A median of zero, possible if the clock is too coarse for the work, gives a ratio of 0 instead
  // of a division by zero.
  bs.counters["ratio"] = bench::median(bare) > 0 ? bench::median(cmd) / bench::median(bare) : 0;
}

// The rows pay_supplier writes, with no rule behind them: the payment, the
// order's paid amount, the supplier's balance and the audit entry.
void bare_pay(std::int64_t supplier, std::int64_t po, std::int64_t admin) {
  // The 100 paisa here must match the amount BM_PurchasePayVsBare sends to the command, and it
  // appears three times below: the payment row, the order's paid amount and the supplier's
  // balance. Changing one alone would leave the books out of step.
  auto& w = world();
  const std::string at = format_instant(system_now());
  auto db = w.state->db.lock();
  auto& c = db.conn();
  auto tx = WriteTx::begin(c, bench::BenchTx::key());
  if (!tx.ok()) std::abort();
  must(c.execute("INSERT INTO supplier_payments (uuid, supplier_id, po_id, business_date, amount_paisa, "
                 "payment_type_id, reference, note, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, "
                 "'2026-01-03', 100, 1, '', '', ?4, ?4, ?5)",
                 new_ulid(), supplier, po, at, admin));
  must(c.execute("UPDATE purchase_orders SET paid_paisa = paid_paisa + 100 WHERE id = ?1", po));
  must(c.execute("UPDATE suppliers SET balance_paisa = balance_paisa - 100, updated_at = ?2 WHERE id = ?1", supplier,
                 at));
  // Both hash columns get the same fixed 64-character text, so this side reads no earlier audit
  // row and computes no hash.
  must(c.execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, after_json, prev_hash, hash) "
                 "VALUES (?1, ?2, 'pay', 'supplier', ?3, '{}', ?4, ?4)",
                 at, admin, std::to_string(supplier), std::string(64, '0')));
  must(tx->commit());
}

// pay_supplier beside the bare transaction writing the same rows ("bare_ms")
// and beside that transaction followed by the bare ledger read that the
// command answers with ("bare_read_ms").
void BM_PurchasePayVsBare(benchmark::State& bs) {
  auto& w = world();
  const std::int64_t supplier = bs.range(0);
  // Up to 200 real order ids of the supplier. They are looked up because supplier 3's orders are
  // not consecutive: the build gives it every 198th order, starting with 2376 and 2574.
  std::vector<std::int64_t> orders;
  {
    // The inner scope releases the lock, which bare_pay and the ledger read take again later.
    auto db = w.state->db.lock();
    auto st = db->prepare("SELECT id FROM purchase_orders WHERE supplier_id = ?1 ORDER BY id LIMIT 200");
    if (!st.ok()) std::abort();
    st->bind(1, supplier);
    while (*st->step()) orders.push_back(*st->int_at(0));
  }
  const auto& e = bench::command_entry("pay_supplier");
  // Written as the author of the bare rows; counts on a user being signed in to the session.
  const std::int64_t admin = w.state->session.get()->user.id;
  std::vector<double> cmd, bare, bare_read;
  std::int64_t n = 0;
  for (auto _ : bs) {
    // Takes the orders in turn and starts over at the end of the list, which must not be empty. An
    // iteration pays the chosen order three times: once through the command and twice through
    // bare_pay.
    const std::int64_t po = orders[static_cast<std::size_t>(n++) % orders.size()];
    const std::string args = json{{"input",
                                   {{"supplierId", supplier},
                                    {"poId", po},
                                    {"pay", {{"amountPaisa", 100}, {"paymentTypeId", nullptr}, {"reference", ""}}},
                                    {"note", ""}}}}
                                 .dump();
    commands::registry::Outcome out;
    cmd.push_back(bench::cpu_ms_of([&] { out = commands::registry::run_invocation(*w.state, e, args); }));
    if (out.kind != commands::registry::Outcome::Kind::Ok) return bs.SkipWithError(out.body.c_str());
    bare.push_back(bench::cpu_ms_of([&] { bare_pay(supplier, po, admin); }));
    // Pays again instead of reusing the previous payment, so write and read are timed as one piece
    // of work. bare_pay has committed and released its lock before the ledger read takes it.
    bare_read.push_back(bench::cpu_ms_of([&] {
      bare_pay(supplier, po, admin);
      auto db = w.state->db.lock();
      bare_ledger(db.conn(), supplier);
    }));
  }
  bs.counters["cmd_ms"] = bench::median(cmd);
  bs.counters["bare_ms"] = bench::median(bare);
  bs.counters["bare_read_ms"] = bench::median(bare_read);
  bs.counters["ratio"] = bench::median(bare) > 0 ? bench::median(cmd) / bench::median(bare) : 0;
  bs.counters["ratio_read"] = bench::median(bare_read) > 0 ? bench::median(cmd) / bench::median(bare_read) : 0;
}

// The library runs benchmarks in the order registered here unless told otherwise. As they share
// one shop, those further down also see the orders and payments added by those above.
BENCHMARK(BM_PurchaseStockIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseReceive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchasePaySupplier250Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchasePaySupplier2000Orders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseListSearch)->Unit(benchmark::kMillisecond);
// The argument is the supplier id: 1 has the long account, 2 a short one, and 3 has orders whose
// rows carry bill photos.
BENCHMARK(BM_PurchaseLedgerVsBare)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchasePayVsBare)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace purchasing_bench
