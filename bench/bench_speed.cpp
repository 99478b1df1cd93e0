// Lists and searches at a busy shop's size, each beside the bare SQL that
// returns the same page and count, measured in the same run:
//
//   build/bench/qalix_bench --benchmark_filter=Speed
//
// The shop: 100,000 stock products (one variant each, a level in the main
// warehouse), 50,000 customers with 60,000 vehicles and 200,000 bills. Built
// once per process, in bulk statements.
//
// Each benchmark times, per iteration, the command through the real command
// path (argument text in, JSON text out), the bare statements that give the
// same page and total, and the plain statement as its rule writes it (the
// list before its speed objects). It reports the median thread CPU time of
// each ("cmd_ms", "bare_ms", "plain_ms") and "ratio" = cmd_ms / bare_ms: the
// machine these run on is shared, and CPU time of the one thread is the
// figure that load disturbs least. The first iteration also checks that the
// bare statements give the command's total and page (by id); a difference
// ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../tests/product_data.h"
#include "bench_rows.h"
#include "bench_shop.h"
#include "commands/due.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "commands/sales.h"
#include "core/phone.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/session.h"
#include "core/time.h"
#include "core/ulid.h"
#include "db/repo/reminders.h"
#include "services/due.h"

namespace speed_bench {
namespace {

using namespace qalix;
using bench::cpu_ms_of;
using bench::median;
using bench::thread_cpu_ms;
using json = wire::json;

constexpr int kProducts = 100000;
constexpr int kCustomers = 50000;
constexpr int kVehicles = 60000;

struct SpeedWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::int64_t admin = 0;

  SpeedWorld() {
    state = bench::start_bench_shop(root, "qalix-bench-speed-");
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    bench::must(c.execute("INSERT INTO users (uuid, name, username, role, secret_hash, created_at, updated_at) "
                          "VALUES (?1, 'Admin', 'admin', 'admin', 'x', ?2, ?2)",
                          new_ulid(), at));
    admin = c.last_insert_rowid();
    Session s;
    s.user = UserPublic{admin, "Admin", "admin", Role::admin, AuthKind::pin};
    s.last_activity = state->now();
    state->session.set(s);
    bench::must(c.exec("INSERT INTO business_modules (module, enabled, updated_at) VALUES ('vehicles', 1, 'x') "
                       "ON CONFLICT(module) DO UPDATE SET enabled = 1"));
    {
      auto made = test::add_generated_products(c, kProducts, 11, admin);
      if (!made.ok() || made->size() != static_cast<std::size_t>(kProducts)) {
        std::fprintf(stderr, "products: %s\n", made.ok() ? "too few" : made.error().text().c_str());
        std::abort();
      }
    }

    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    // Levels of every sign, a reorder point on every seventh product.
    bench::must(c.execute("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) "
                          "SELECT id, (SELECT id FROM warehouses WHERE is_default = 1), 10000 - (id % 13) * 1000, ?1 "
                          "FROM product_variants",
                          at));
    bench::must(c.exec("UPDATE products SET reorder_point_milli = 5000 WHERE id % 7 = 0"));
    // Customers "Name Surname" with mobile 0300xxxxxxx, every tenth with a
    // second phone; vehicles LEA-100 … plates spread over them.
    bench::must(c.execute(
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ?1 - 1),\n"
        "f(n, w) AS (VALUES (0,'Ali'),(1,'Ahmed'),(2,'Bilal'),(3,'Usman'),(4,'Hamza'),(5,'Imran'),(6,'Sana'),"
        "(7,'Hina'),(8,'Omar'),(9,'Saad')),\n"
        "l(n, w) AS (VALUES (0,'Khan'),(1,'Malik'),(2,'Qureshi'),(3,'Sheikh'),(4,'Butt'),(5,'Raza'),(6,'Iqbal'),"
        "(7,'Mirza'),(8,'Awan'),(9,'Gill'))\n"
        "INSERT INTO customers (uuid, name, phone, phone_key, phone2, city, balance_paisa, last_visit_date, "
        "created_at, updated_at)\n"
        "SELECT 'C' || i, (SELECT w FROM f WHERE n = i % 10) || ' ' || (SELECT w FROM l WHERE n = (i / 10) % 10),\n"
        "printf('0300-%07d', i), printf('0300%07d', i), CASE WHEN i % 10 = 0 THEN printf('042-%07d', i) ELSE '' END,\n"
        "'Lahore', (i % 7) * 1000, printf('2026-%02d-15', i % 12 + 1), '2025-01-01T10:00:00+05:00', "
        "'2025-01-01T10:00:00+05:00' FROM k",
        kCustomers));
    bench::must(c.execute(
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ?1 - 1),\n"
        "ct(n, w) AS (VALUES (0,'LEA'),(1,'LEB'),(2,'KHI'),(3,'ISB'),(4,'RIM'),(5,'FDA'),(6,'MNA'),(7,'GJR'),"
        "(8,'SKT'),(9,'PSH'))\n"
        "INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, created_at, updated_at)\n"
        "SELECT 'V' || i, (SELECT id FROM customers WHERE uuid = 'C' || (i % ?2)),\n"
        "(SELECT w FROM ct WHERE n = i % 10) || '-' || (i / 10 + 100), (SELECT w FROM ct WHERE n = i % 10) || (i / 10 "
        "+ 100), 'x', 'x' FROM k",
        kVehicles, kCustomers));
    // Four bills per customer over the last 400 days, on the customer's
    // first vehicle, one line each; every fourth line asks for a reminder by
    // distance. The vehicles and customers were last seen on their last bill.
    bench::must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?1 * 4)\n"
        "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, vehicle_id, odometer_km, "
        "warehouse_id, total_paisa, created_at, updated_at)\n"
        "SELECT n, 'I' || n, 'INV-' || n, n, date('2026-10-09', '-' || (400 - n * 400 / (?1 * 4)) || ' days'), "
        "1 + n % ?1, (SELECT MIN(id) FROM vehicles WHERE customer_id = 1 + n % ?1), 10000 + n % 90000, "
        "(SELECT id FROM warehouses WHERE is_default = 1), 250000, ?2, ?2 FROM k",
        kCustomers, at));
    bench::must(c.execute(
        "INSERT INTO invoice_items (id, uuid, invoice_id, line_no, product_id, description, qty_milli, "
        "reminder_due_km) SELECT id, 'L' || id, id, 1, 1 + id % 3, 'line', 1000, CASE WHEN id % 4 = 0 THEN "
        "odometer_km + 5000 END FROM invoices"));
    bench::must(c.exec(
        "UPDATE vehicles SET last_visit_date = (SELECT MAX(business_date) FROM invoices i WHERE i.vehicle_id = "
        "vehicles.id); UPDATE customers SET last_visit_date = (SELECT MAX(business_date) FROM invoices i WHERE "
        "i.customer_id = customers.id)"));
    for (const char* m : {"service_due", "tyre_specs"})
      bench::must(c.execute("INSERT INTO business_modules (module, enabled, updated_at) VALUES (?1, 1, 'x') "
                            "ON CONFLICT(module) DO UPDATE SET enabled = 1",
                            m));
    bench::must(c.exec("UPDATE reminder_rules SET is_enabled = 1"));
    // The counter's customer 7 has a long loyalty history, and the shop's
    // coupon has been used 100,000 times.
    for (const char* m : {"credit", "coupons", "loyalty"})
      bench::must(c.execute("INSERT INTO business_modules (module, enabled, updated_at) VALUES (?1, 1, 'x') "
                            "ON CONFLICT(module) DO UPDATE SET enabled = 1",
                            m));
    bench::must(c.exec("UPDATE shop_settings SET sell_zero_stock = 1, auto_backup_enabled = 0"));
    bench::must(c.execute("INSERT INTO loyalty_accounts (uuid, customer_id, created_at, updated_at) "
                          "VALUES ('LA7', 7, ?1, ?1)",
                          at));
    bench::must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 100000)\n"
        "INSERT INTO loyalty_transactions (account_id, invoice_id, kind, points, at) "
        "SELECT (SELECT id FROM loyalty_accounts WHERE customer_id = 7), NULL, 'earn', 1, ?1 FROM k",
        at));
    bench::must(c.exec("UPDATE loyalty_accounts SET points_balance = 100000 WHERE customer_id = 7"));
    bench::must(c.execute("INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, "
                          "usage_limit_total, usage_limit_per_customer, created_at, updated_at) VALUES "
                          "(1, 'K1', 'BENCH', 'BENCH', 'percent', 500, 100000000, 100000000, ?1, ?1)",
                          at));
    bench::must(c.execute(
        "INSERT INTO coupon_redemptions (coupon_id, invoice_id, customer_id, discount_paisa, created_at) "
        "SELECT 1, id, customer_id, 100, ?1 FROM invoices WHERE id <= 100000",
        at));
    if (!tx->commit().ok()) std::abort();
  }
  ~SpeedWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

SpeedWorld& world() {
  static SpeedWorld w;
  return w;
}

// A page as the bare statements give it: the total and the ids in order.
struct Ids {
  std::int64_t total = 0;
  std::vector<std::int64_t> ids;
  bool operator==(const Ids&) const = default;
};

// Runs `count` and `page` (one id column) with the same bound texts and
// integers, under the database lock.
Ids run_bare(const std::string& count, const std::string& page, const std::vector<json>& args) {
  auto db = world().state->db.lock();
  auto bind = [&](db::Stmt& st) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      if (args[i].is_string())
        st.bind(n, args[i].get<std::string>());
      else
        st.bind(n, args[i].get<std::int64_t>());
    }
  };
  Ids out;
  {
    auto st = db->prepare(count);
    if (!st.ok()) std::abort();
    bind(*st);
    if (*st->step()) out.total = *st->int_at(0);
  }
  auto st = db->prepare(page);
  if (!st.ok()) std::abort();
  bind(*st);
  while (*st->step()) out.ids.push_back(*st->int_at(0));
  return out;
}

Ids ids_of_answer(const std::string& body, const char* id_key) {
  const auto j = json::parse(body);
  Ids out;
  out.total = j["total"].get<std::int64_t>();
  for (const auto& r : j["rows"]) out.ids.push_back(r[id_key].get<std::int64_t>());
  return out;
}

struct Bare {
  std::string count, page;
  std::vector<json> args;
};

// Times the plain statements, then the command and the bare statements (in
// alternating order), on every iteration and reports their medians and the
// ratio.
void compare(benchmark::State& bs, const char* command, const std::string& args, const char* id_key,
             const Bare& bare, const Bare& plain) {
  auto& w = world();
  const auto& e = bench::command_entry(command);
  std::vector<double> cmd, b, p;
  bool checked = false;
  bool command_first = true;
  for (auto _ : bs) {
    // The plain statements read far more than the others and leave the
    // processor's caches cold: whichever runs next pays for it. So they run
    // first, and the command and the bare statements take turns at going
    // next.
    Ids bare_ids, plain_ids;
    p.push_back(cpu_ms_of([&] { plain_ids = run_bare(plain.count, plain.page, plain.args); }));
    commands::registry::Outcome out;
    auto run_command = [&] {
      cmd.push_back(cpu_ms_of([&] { out = commands::registry::run_invocation(*w.state, e, args); }));
    };
    auto run_bare_statements = [&] {
      b.push_back(cpu_ms_of([&] { bare_ids = run_bare(bare.count, bare.page, bare.args); }));
    };
    if (command_first) {
      run_command();
      run_bare_statements();
    } else {
      run_bare_statements();
      run_command();
    }
    command_first = !command_first;
    if (out.kind != commands::registry::Outcome::Kind::Ok) {
      bs.SkipWithError(out.body.c_str());
      return;
    }
    if (!checked) {
      checked = true;
      const Ids got = ids_of_answer(out.body, id_key);
      if (!(got == bare_ids) || !(got == plain_ids)) {
        bs.SkipWithError("the bare or plain statements answer other rows than the command");
        return;
      }
      bs.counters["total"] = static_cast<double>(got.total);
    }
  }
  bs.counters["cmd_ms"] = median(cmd);
  bs.counters["bare_ms"] = median(b);
  bs.counters["plain_ms"] = median(p);
  bs.counters["ratio"] = median(b) > 0 ? median(cmd) / median(b) : 0;
}

// ---- stock list ----

// The stock list's plain statements: a derived table summing the levels of
// every variant, joined and filtered, as the rule writes them.
Bare stock_plain(const std::string& q) {
  const std::string from =
      " FROM (SELECT v.id AS vid, COALESCE((SELECT SUM(sl.qty_milli) FROM stock_levels sl WHERE sl.variant_id = v.id"
      "), 0) AS qty, COALESCE((SELECT SUM(sl.damaged_milli) FROM stock_levels sl WHERE sl.variant_id = v.id), 0) AS "
      "damaged FROM product_variants v) s JOIN product_variants v ON v.id = s.vid JOIN products p ON p.id = "
      "v.product_id LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN products pp ON pp.id = p.parent_product_id "
      "WHERE p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock'" +
      std::string(q.empty() ? ""
                            : " AND (p.name LIKE ?1 ESCAPE '\\' OR p.name_2 LIKE ?1 ESCAPE '\\' OR p.code = ?2 "
                              "COLLATE NOCASE OR v.barcode = ?2 OR v.sku = ?2 COLLATE NOCASE)");
  Bare out{"SELECT COUNT(*)" + from,
           "SELECT v.id, s.qty, s.damaged" + from + " ORDER BY p.name COLLATE NOCASE, v.id LIMIT 100 OFFSET 0",
           {}};
  if (!q.empty()) out.args = {make_like_pattern(q), q};
  return out;
}

// The bare statements: the join count and the page of the join in name order
// with the levels of its rows.
Bare stock_bare(const std::string& q) {
  const std::string where =
      " WHERE p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock'" +
      std::string(q.empty() ? ""
                            : " AND (p.name LIKE ?1 ESCAPE '\\' OR p.name_2 LIKE ?1 ESCAPE '\\' OR p.code = ?2 "
                              "COLLATE NOCASE OR v.barcode = ?2 OR v.sku = ?2 COLLATE NOCASE)");
  Bare out{"SELECT COUNT(*) FROM product_variants v JOIN products p ON p.id = v.product_id" + where,
           "SELECT v.id, (SELECT SUM(qty_milli) FROM stock_levels WHERE variant_id = v.id), (SELECT "
           "SUM(damaged_milli) FROM stock_levels WHERE variant_id = v.id) FROM products p JOIN product_variants v ON "
           "v.product_id = p.id" +
               where + " ORDER BY p.name COLLATE NOCASE, v.id LIMIT 100",
           {}};
  if (!q.empty()) out.args = {make_like_pattern(q), q};
  return out;
}

void BM_SpeedStockList(benchmark::State& bs) {
  static const char* texts[] = {"", "oil filter", "Shell Oil", "8960001000007"};
  const std::string q = texts[bs.range(0)];
  bs.SetLabel(q.empty() ? "first page" : "q=" + q);
  const std::string args = json{{"filter", {{"q", q}, {"lowStock", false}, {"negative", false}}}}.dump();
  compare(bs, "stock_list", args, "variantId", stock_bare(q), stock_plain(q));
}
BENCHMARK(BM_SpeedStockList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- customer search ----

// The customer search's statements, the plate part on. `phone_index`: the
// bare statements, the phones containing the typed digits taken from their
// trigram index and the plate prefix from a key range; else the rule's own
// text, LIKE testing every customer's phones and every plate key.
Bare customer_plain(const std::string& t, bool phone_index) {
  std::vector<json> args;
  auto add = [&](json v) {
    args.push_back(std::move(v));
    return "?" + std::to_string(args.size());
  };
  std::vector<std::string> parts;
  const std::string d = phone::keep_digits(t);
  std::size_t visible = 0;
  for (char ch : t)
    if (ch != ' ') ++visible;
  bool phone_part = false;
  if (d.size() >= 4 && 2 * d.size() >= visible) {
    phone_part = true;
    const std::string key = add(phone::normalize_phone(t, true).key);
    if (phone_index) {
      const std::string digits = add("\"" + d + "\"");
      parts.push_back("SELECT id, 0 AS rank FROM customers WHERE phone_key = " + key +
                      " UNION ALL SELECT rowid, 1 FROM customers_phone_fts WHERE customers_phone_fts MATCH " + digits);
    } else {
      const std::string digits = add("%" + d + "%");
      parts.push_back("SELECT id, 0 AS rank FROM customers WHERE phone_key = " + key +
                      " UNION ALL SELECT id, 1 FROM customers WHERE phone_key LIKE " + digits + " OR phone2 LIKE " +
                      digits);
    }
  }
  const std::string p = plate::normalize_plate(t).key;
  if (p.size() >= 2) {
    const std::string exact = add(p);
    const std::string prefix = add(p + "%");
    // Keys hold only A-Z and 0-9: "begins with" is also a range of the key
    // index, which the bare statement uses.
    const std::string range =
        phone_index ? " AND vehicle_key >= " + exact + " AND vehicle_key < " + add(p + "[") : std::string();
    parts.push_back("SELECT customer_id, 0 FROM vehicles WHERE deleted_at IS NULL AND vehicle_key = " + exact +
                    " UNION ALL SELECT customer_id, 1 FROM vehicles WHERE deleted_at IS NULL" + range +
                    " AND vehicle_key LIKE " + prefix);
  }
  if (auto m = build_fts_match(t)) {
    std::string s = "SELECT f.rowid, 2 FROM customers_fts f JOIN customers n ON n.id = f.rowid WHERE customers_fts "
                    "MATCH " +
                    add(*m);
    for (auto& pat : build_short_term_patterns(t)) {
      const std::string w = add(pat);
      s += " AND (n.name LIKE " + w + " ESCAPE '\\' OR n.company_name LIKE " + w + " ESCAPE '\\')";
    }
    parts.push_back(s);
  } else if (!phone_part) {
    const std::string pre = add(strip_like_wildcards(t) + "%");
    parts.push_back("SELECT id, 2 FROM customers WHERE name LIKE " + pre + " OR company_name LIKE " + pre);
  }
  std::string with = "WITH hits(id, rank) AS (";
  for (std::size_t i = 0; i < parts.size(); ++i) with += (i ? " UNION ALL " : "") + parts[i];
  with += ") ";
  const std::string join = " JOIN (SELECT id AS hit_id, MIN(rank) AS hit_rank FROM hits GROUP BY id) h ON h.hit_id = c.id";
  const std::string where = " WHERE c.deleted_at IS NULL AND c.is_active = 1";
  return {with + "SELECT COUNT(*) FROM customers c" + join + where,
          with + "SELECT c.id, c.name, s.name, (SELECT group_concat(reg_no, '|') FROM (SELECT v.reg_no FROM vehicles v "
                 "WHERE v.customer_id = c.id AND v.deleted_at IS NULL ORDER BY v.id LIMIT 3)) FROM customers c LEFT "
                 "JOIN staff s ON s.id = c.sales_person_id" +
              join + where + " ORDER BY h.hit_rank, c.name COLLATE NOCASE, c.id LIMIT 100 OFFSET 0",
          args};
}

void BM_SpeedCustomerSearch(benchmark::State& bs) {
  static const char* texts[] = {"0300-0031337", "lea 2150", "ure", "1337"};
  const std::string q = texts[bs.range(0)];
  bs.SetLabel("q=" + q);
  const std::string args =
      json{{"filter", {{"q", q}, {"outstanding", false}, {"includeInactive", false}}}}.dump();
  // The bare search takes the phones containing the digits from their index
  // where the database has one.
  bool indexed = false;
  {
    auto db = world().state->db.lock();
    indexed = **db->query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'customers_phone_fts'") > 0;
  }
  compare(bs, "search_customers", args, "id", customer_plain(q, indexed), customer_plain(q, false));
}
BENCHMARK(BM_SpeedCustomerSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- due list ----

// The whole shop's rebuild, as the due list runs it before every read, and
// its rotation read beside the same read written as a search per vehicle
// (the plain statement). The first rebuild, untimed, writes every row.
constexpr const char* kDueAt = "2026-10-09T08:15:00.000Z";

void rebuild_all(SpeedWorld& w) {
  auto db = w.state->db.lock();
  auto& c = db.conn();
  auto tx = WriteTx::begin(c, bench::BenchTx::key());
  if (!tx.ok()) std::abort();
  bench::must(services::due::refresh_reminder_schedule(c, std::nullopt, kDueAt));
  bench::must(tx->commit());
}

void ensure_schedule(SpeedWorld& w) {
  static bool built = false;
  if (!built) rebuild_all(w);
  built = true;
}

// The one-customer rebuild of the reminders that every saved bill runs:
// nothing in it may grow with the shop. Each iteration rebuilds another
// customer in its own transaction (committed), on the whole shop's
// schedule.
void BM_SpeedDueRebuildOneCustomer(benchmark::State& bs) {
  auto& w = world();
  ensure_schedule(w);
  std::vector<double> ms;
  std::int64_t turn = 0;
  for (auto _ : bs) {
    const std::int64_t customer = 1 + (turn++ * 7919) % kCustomers;
    auto db = w.state->db.lock();
    auto& c = db.conn();
    ms.push_back(cpu_ms_of([&] {
      auto tx = WriteTx::begin(c, bench::BenchTx::key());
      if (!tx.ok()) std::abort();
      bench::must(services::due::refresh_reminder_schedule(c, customer, "2026-10-09T08:15:00.000Z"));
      bench::must(tx->commit());
    }));
  }
  bs.counters["cmd_ms"] = median(ms);
}
BENCHMARK(BM_SpeedDueRebuildOneCustomer)->Unit(benchmark::kMillisecond);

std::size_t plain_rotation_rows(db::Connection& c) {
  auto st = c.prepare(
      "SELECT v.id, c.id, v.daily_km, i.id, i.business_date, i.odometer_km FROM vehicles v "
      "JOIN customers c ON c.id = v.customer_id "
      "JOIN invoices i ON i.id = (SELECT i2.id FROM invoices i2 WHERE i2.vehicle_id = v.id AND i2.deleted_at IS NULL "
      "AND i2.odometer_km IS NOT NULL AND EXISTS (SELECT 1 FROM invoice_items it LEFT JOIN products p ON "
      "p.id = it.product_id WHERE it.invoice_id = i2.id AND (EXISTS (SELECT 1 FROM tyre_specs ts WHERE "
      "ts.product_id = it.product_id) OR lower(COALESCE(p.name, it.description)) LIKE '%rotat%')) "
      "ORDER BY i2.business_date DESC, i2.id DESC LIMIT 1) "
      "WHERE v.deleted_at IS NULL AND v.is_active = 1 AND c.deleted_at IS NULL");
  if (!st.ok()) std::abort();
  std::size_t n = 0;
  while (*st->step()) ++n;
  return n;
}

void BM_SpeedDueRebuildAll(benchmark::State& bs) {
  auto& w = world();
  ensure_schedule(w);
  std::vector<double> all, rot, rot_plain;
  for (auto _ : bs) {
    all.push_back(cpu_ms_of([&] { rebuild_all(w); }));
    auto db = w.state->db.lock();
    std::size_t got = 0, plain = 0;
    rot.push_back(cpu_ms_of([&] { got = db::reminders::read_rotation_rows(db.conn(), std::nullopt)->size(); }));
    rot_plain.push_back(cpu_ms_of([&] { plain = plain_rotation_rows(db.conn()); }));
    if (got != plain) {
      bs.SkipWithError("the rotation reads differ");
      return;
    }
    bs.counters["rotation_rows"] = static_cast<double>(got);
    // Where the rebuild's time goes: each of its reads alone.
    auto& c = db.conn();
    auto must_read = [](const auto& r) {
      if (!r.ok()) std::abort();
    };
    bs.counters["service_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_service_rows(c, std::nullopt)); });
    bs.counters["product_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_product_rows(c, std::nullopt)); });
    bs.counters["dormant_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_dormant_rows(c, std::nullopt)); });
    bs.counters["credit_owing_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_credit_rows(c, std::nullopt)); });
    bs.counters["credit_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_all_statement_amounts(c, 50000)); });
    bs.counters["credit_promised_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_all_promised_dates(c)); });
    // The credit step's statements were every owing customer chased (a
    // threshold of 0): the benchmark's balances are all below the rule's.
    bs.counters["credit_all_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_all_statement_amounts(c, 0)); });
    bs.counters["schedule_ms"] = cpu_ms_of([&] { must_read(db::reminders::read_schedule_rows(c)); });
  }
  bs.counters["cmd_ms"] = median(all);
  bs.counters["rotation_ms"] = median(rot);
  bs.counters["rotation_plain_ms"] = median(rot_plain);
}
BENCHMARK(BM_SpeedDueRebuildAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The due list's read (what due_list does after its rebuild) beside the
// bare page and counts, and the plain ones: the same statements read
// through the index the schema alone has. 0: a service tab; 1: dormant
// customers named "Ali"; 2: service with dismissed ones from a date;
// 3: product reminders to the end of next year (the 1000-row cap).
void BM_SpeedDueList(benchmark::State& bs) {
  auto& w = world();
  ensure_schedule(w);
  commands::due::DueFilter f;
  f.kind = bs.range(0) == 1 ? "dormant" : bs.range(0) == 3 ? "product_due" : "service_due";
  f.dateTo = bs.range(0) == 3 ? "2027-12-31" : "2026-10-11";
  if (bs.range(0) == 1) f.q = "Ali";
  if (bs.range(0) == 2) {
    f.includeDismissed = true;
    f.dateFrom = "2026-09-01";
  }
  const auto now = *parse_instant(kDueAt);
  auto bare_sql = [&](bool plain) {
    std::string where = "s.kind = ?1 AND s.due_date <= ?2";
    where += f.includeDismissed ? " AND s.status IN ('open', 'dismissed')" : " AND s.status = 'open'";
    if (f.dateFrom) where += " AND s.due_date >= ?4";
    if (!f.q.empty()) where += " AND (c.name LIKE ?3 ESCAPE '\\' OR c.phone LIKE ?3 ESCAPE '\\' OR v.vehicle_key = ?5)";
    return "SELECT s.id FROM reminder_schedule s" + std::string(plain ? " INDEXED BY idx_reminder_due" : "") +
           " JOIN customers c ON c.id = s.customer_id LEFT JOIN vehicles v ON v.id = s.vehicle_id WHERE " + where +
           " ORDER BY s.due_date, c.name LIMIT 1000";
  };
  auto run = [&](bool plain, std::vector<std::int64_t>& ids) {
    auto db = w.state->db.lock();
    auto& c = db.conn();
    auto st = c.prepare(bare_sql(plain));
    if (!st.ok()) std::abort();
    const std::string args[] = {f.kind, *f.dateTo, make_like_pattern(f.q), f.dateFrom.value_or(""),
                                plate::normalize_plate(f.q).key};
    for (int i = 1; i <= st->parameter_count(); ++i) st->bind(i, args[i - 1]);
    while (*st->step()) ids.push_back(*st->int_at(0));
    const char* limits[] = {"2026-10-11", "2026-10-11", "2026-10-11", "2026-10-09", "2026-10-09"};
    std::int64_t n = 0;
    if (plain) {
      auto cs = c.prepare(
          "SELECT COALESCE(SUM(kind = ?1 AND due_date <= ?2), 0), COALESCE(SUM(kind = ?3 AND due_date <= ?4), 0), "
          "COALESCE(SUM(kind = ?5 AND due_date <= ?6), 0), COALESCE(SUM(kind = ?7 AND due_date <= ?8), 0), "
          "COALESCE(SUM(kind = ?9 AND due_date <= ?10), 0) FROM reminder_schedule WHERE status = 'open'");
      for (int i = 0; i < 5; ++i) cs->bind(2 * i + 1, db::reminders::kReminderKinds[static_cast<std::size_t>(i)]);
      for (int i = 0; i < 5; ++i) cs->bind(2 * i + 2, limits[i]);
      if (*cs->step()) n = *cs->int_at(0);
    } else {
      for (int i = 0; i < 5; ++i)
        n += c.query_int("SELECT COUNT(*) FROM reminder_schedule WHERE kind = ?1 AND status = 'open' AND "
                         "due_date <= ?2",
                         db::reminders::kReminderKinds[static_cast<std::size_t>(i)], limits[i])
                 ->value_or(0);
    }
    benchmark::DoNotOptimize(n);
  };
  std::vector<double> cmd, b, p;
  bool checked = false;
  for (auto _ : bs) {
    std::vector<std::int64_t> got, bare_ids, plain_ids;
    cmd.push_back(cpu_ms_of([&] {
      auto db = w.state->db.lock();
      auto l = commands::due::read_due_list(db.conn(), f, now);
      if (!l.ok()) std::abort();
      for (const auto& r : l->rows) got.push_back(r.id);
    }));
    b.push_back(cpu_ms_of([&] { run(false, bare_ids); }));
    p.push_back(cpu_ms_of([&] { run(true, plain_ids); }));
    if (!checked) {
      checked = true;
      if (got != bare_ids || got != plain_ids) {
        bs.SkipWithError("the bare or plain statements answer other rows than the list");
        return;
      }
      bs.counters["rows"] = static_cast<double>(got.size());
    }
  }
  bs.counters["cmd_ms"] = median(cmd);
  bs.counters["bare_ms"] = median(b);
  bs.counters["plain_ms"] = median(p);
  bs.counters["ratio"] = median(b) > 0 ? median(cmd) / median(b) : 0;
}
BENCHMARK(BM_SpeedDueList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole due_list command through the router (its rebuild, then its
// read) beside its read alone, a service tab. Before each call (untimed):
// 0: nothing the rebuild reads changes; 1: one customer's balance changes,
// as a payment taken between two looks at the list does, so that customer
// is rebuilt; 2: a change that concerns every customer (a rule, a module:
// here the count of such changes is bumped), so the whole shop is rebuilt.
// The first iteration checks the command's rows against a forced
// whole-shop rebuild and the read.
void BM_SpeedDueListCommand(benchmark::State& bs) {
  auto& w = world();
  ensure_schedule(w);
  const auto changed = bs.range(0);
  bs.SetLabel(changed == 0 ? "nothing changed" : changed == 1 ? "one customer changed" : "a rule changed");
  commands::due::DueFilter f;
  f.kind = "service_due";
  f.dateTo = "2026-10-11";
  const std::string args = json{{"filter", wire::to_json(f)}}.dump();
  const auto& e = bench::command_entry("due_list");
  std::vector<double> cmd, read;
  bool checked = false;
  std::int64_t turn = 0;
  for (auto _ : bs) {
    if (changed == 1) {
      auto db = w.state->db.lock();
      bench::must(db->execute("UPDATE customers SET balance_paisa = balance_paisa + 1 WHERE id = ?1",
                              1 + (turn++ * 7919) % kCustomers));
    } else if (changed == 2) {
      auto db = w.state->db.lock();
      bench::must(db->exec("UPDATE reminder_inputs SET changes = changes + 1"));
    }
    commands::registry::Outcome out;
    cmd.push_back(cpu_ms_of([&] { out = commands::registry::run_invocation(*w.state, e, args); }));
    if (out.kind != commands::registry::Outcome::Kind::Ok) {
      bs.SkipWithError(out.body.c_str());
      return;
    }
    std::vector<std::int64_t> read_ids;
    read.push_back(cpu_ms_of([&] {
      auto db = w.state->db.lock();
      auto l = commands::due::read_due_list(db.conn(), f, w.state->now());
      if (!l.ok()) std::abort();
      for (const auto& r : l->rows) read_ids.push_back(r.id);
    }));
    if (!checked) {
      checked = true;
      rebuild_all(w);
      auto db = w.state->db.lock();
      auto l = commands::due::read_due_list(db.conn(), f, w.state->now());
      std::vector<std::int64_t> fresh, got;
      for (const auto& r : l->rows) fresh.push_back(r.id);
      const auto answer = json::parse(out.body);
      for (const auto& r : answer["rows"]) got.push_back(r["id"].get<std::int64_t>());
      if (got != fresh || got != read_ids) {
        bs.SkipWithError("the command answers other rows than a fresh rebuild and read");
        return;
      }
      bs.counters["rows"] = static_cast<double>(got.size());
    }
  }
  bs.counters["cmd_ms"] = median(cmd);
  bs.counters["read_ms"] = median(read);
  bs.counters["ratio"] = median(read) > 0 ? median(cmd) / median(read) : 0;
}
BENCHMARK(BM_SpeedDueListCommand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the counter ----

services::invoice::InvoiceDraft counter_draft(int lines) {
  services::invoice::InvoiceDraft d;
  d.customerId = 7;
  d.payInFull = true;
  d.couponCode = "BENCH";
  d.loyaltyPointsRedeem = 100;
  for (int i = 0; i < lines; ++i) {
    services::invoice::DraftLine l;
    l.variantId = 1 + i * 37;
    l.qtyMilli = test::qty_of(1000 * (1 + i % 3));
    d.lines.push_back(l);
  }
  return d;
}

// save_invoice of a 5-line bill for a customer with 100,000 loyalty postings
// and a coupon used 100,000 times, beside the bare transaction writing the
// same rows; both commit to the same database. The bare transaction is made
// from a save before the timed ones (see bench_rows.h): every row that save inserted
// (the bill, its lines, their lots, the stock movements, the payment, the
// coupon use, both loyalty postings, the audit entry) is inserted again, and
// every row it changed (the five stock levels, the customer's visit dates and
// balance, the loyalty account, the customer's service and dormant reminders,
// the bill counter and the clock guard's last-seen time) is set again to what
// the save left; the trigger-kept rows (day counts, loyalty and coupon totals,
// the bill search index) follow through their triggers. Before timing, the
// bare transaction is checked to touch the same rows as a save.
void BM_SpeedSaveInvoice(benchmark::State& bs) {
  auto& w = world();
  const auto draft = counter_draft(5);
  auto save = [&] {
    auto r = commands::sales::save_invoice(*w.state, draft);
    if (!r.ok()) {
      std::fprintf(stderr, "save failed: %s\n", r.error().text().c_str());
      std::abort();
    }
    return r->invoice.id;
  };
  static std::int64_t copies = 0;  // across the runs of this benchmark
  auto bare = [&](const bench::BareWrite& plan) {
    auto db = w.state->db.lock();
    auto tx = WriteTx::begin(db.conn(), bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    plan.write(db.conn(), ++copies);
    bench::must(tx->commit());
  };
  // The hook is set on the connection outside its lock: nothing else runs
  // while a benchmark does.
  db::Connection* conn = nullptr;
  {
    auto db = w.state->db.lock();
    conn = &db.conn();
  }
  std::vector<bench::RowEvent> by_save, by_bare;
  std::int64_t first = 0;
  save();  // the shop's first counter save starts its counters
  {
    bench::RowWatch watch(*conn);
    first = save();
    by_save = watch.take();
  }
  bench::BareWrite plan = [&] {
    auto db = w.state->db.lock();
    return bench::BareWrite::from(db.conn(), by_save, "invoices", first);
  }();
  {
    bench::RowWatch watch(*conn);
    bare(plan);
    by_bare = watch.take();
  }
  if (!(bench::touched_of(by_save) == bench::touched_of(by_bare))) {
    const std::string why = "the bare transaction touches other rows than the save: save" +
                            bench::describe(bench::touched_of(by_save)) + "; bare" +
                            bench::describe(bench::touched_of(by_bare));
    bs.SkipWithError(why.c_str());
    return;
  }
  bs.SetLabel("rows:" + bench::describe(bench::touched_of(by_save)));
  std::vector<double> cmd, bare_ms;
  for (auto _ : bs) {
    cmd.push_back(cpu_ms_of([&] { save(); }));
    bare_ms.push_back(cpu_ms_of([&] { bare(plan); }));
  }
  bs.counters["cmd_ms"] = median(cmd);
  bs.counters["bare_ms"] = median(bare_ms);
  bs.counters["ratio"] = median(bare_ms) > 0 ? median(cmd) / median(bare_ms) : 0;
}
BENCHMARK(BM_SpeedSaveInvoice)->Unit(benchmark::kMillisecond);

// The counter's preview of a 50-line bill for the same customer.
void BM_SpeedPreviewInvoice(benchmark::State& bs) {
  auto& w = world();
  const auto draft = counter_draft(50);
  std::vector<double> ms;
  for (auto _ : bs) {
    ms.push_back(cpu_ms_of([&] {
      auto r = commands::sales::preview_invoice(*w.state, draft, std::nullopt);
      if (!r.ok()) {
        std::fprintf(stderr, "preview failed: %s\n", r.error().text().c_str());
        std::abort();
      }
    }));
  }
  bs.counters["cmd_ms"] = median(ms);
}
BENCHMARK(BM_SpeedPreviewInvoice)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace speed_bench
