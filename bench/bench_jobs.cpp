// Workshop job cards on a large workshop: 100,000 cards (300,000 part and
// 150,000 labour lines) over two years, 25,000 customers with a vehicle
// each, 40 cards still being worked on. Measured through the real command
// path (argument text in, JSON text out), each beside the bare SQLite work
// that gives the same answer or writes the same rows:
//
//   build/bench/qalix_bench --benchmark_filter=Job
//
// Goals (median): save_job_card with 10 parts and 5 labour lines within 3×
// of the bare transaction writing the same rows; job_board, empty and by
// plate, under 5 ms without walking every card; get_job_card and
// job_card_draft under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../tests/product_data.h"
#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/session.h"
#include "core/ulid.h"

namespace jobs_bench {
namespace {

using namespace qalix;
using json = wire::json;

using bench::must;

// Builds one large workshop on the first call of world(), shared by the command benchmarks and
// their bare counterparts. The rows are generated inside SQLite by counting queries, with ids set
// by hand, so that benchmarks can work out which card, customer or vehicle they want from a number
// alone. Command benchmarks find the command's entry, build the argument text and hand the call to
// PerCall; bare ones pass it the matching SQL. The saving benchmarks add cards that stay, so the
// database grows as they run. The bare SQL repeats constants from the constructor and
// card_input(), and has to follow them when they change.
constexpr int kCards = 100000;
// Also the number of customers: vehicle n belongs to customer n, so one number names a valid pair.
constexpr int kVehicles = 25000;
// The shop's clock stands still here. The bare board query has this day written into it:
// 2026-12-12T19:00Z is midnight at the start of 13 December in Pakistan, five hours ahead of UTC.
constexpr const char* kNow = "2026-12-13T08:15:00.000Z";

struct JobWorld {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  // The lowest variant id of a stock product. Part lines use this id plus 0 to 1499, which stays
  // within the 2,000 generated products as long as their ids follow one another.
  std::int64_t first_variant = 0;
  std::int64_t admin = 0;

  JobWorld() {
    // A new id in the folder name keeps two runs from sharing a database.
    root = std::filesystem::temp_directory_path() / ("qalix-bench-jobs-" + new_ulid());
    std::filesystem::create_directories(root);
    auto st = app::start_up(root / "data", "bench", [] { return *parse_instant(kNow); });
    if (!st.ok()) std::abort();
    state = std::move(st).value();
    auto db = state->db.lock();
    auto& c = db.conn();
    const char* at = "2026-01-01T00:00:00.000Z";
    admin = bench::add_signed_in_admin(*state, c);
    bench::modules_on(c, {"vehicles", "services", "job_cards"});
    if (test::insert_generated_products(c, 2000, 13).size() != 2000) std::abort();
    first_variant = **c.query_int("SELECT MIN(pv.id) FROM product_variants pv JOIN products p ON p.id = "
                                  "pv.product_id WHERE p.kind = 'stock'");

    // One transaction for the bulk rows, as a commit for each of several hundred thousand rows
    // would take far longer.
    auto tx = WriteTx::begin(c, bench::BenchTx::key());
    if (!tx.ok()) std::abort();
    // The recursive query counts from 1 to 12 and the insert makes one row of each number; the
    // inserts below work the same way. The padded texts are 26 characters long, the length of a
    // ULID.
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 12)\n"
                   "INSERT INTO staff (id, uuid, name, role, created_at, updated_at)\n"
                   "SELECT n, printf('ST%024d', n), printf('Mechanic %02d', n), 'mechanic', ?1, ?1 FROM k",
                   at));
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?2)\n"
                   "INSERT INTO customers (id, uuid, name, phone, created_at, updated_at)\n"
                   "SELECT n, printf('C%025d', n), printf('Customer %05d', n), printf('0300%07d', n), ?1, ?1 FROM k",
                   at, kVehicles));
    // The key is the plate without its dash: vehicle 24981 has plate LE-24981 and key LE24981.
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?2)\n"
                   "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, created_at, "
                   "updated_at)\n"
                   "SELECT n, printf('V%025d', n), n, printf('LE-%d', n), printf('LE%d', n), 'Toyota', 'Corolla', "
                   "?1, ?1 FROM k",
                   at, kVehicles));
    // Cards 1..99,960 are closed on days of the last two years; the last 40
    // are open, in progress or ready.
    must(c.execute(
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?2)\n"
        "INSERT INTO job_cards (id, uuid, job_no, seq, customer_id, vehicle_id, business_date, fuel_level, "
        " complaints, checklist_json, estimate_paisa, estimate_status, status, mechanic_staff_id, bay, promised_at, "
        " notes, created_at, updated_at, created_by, updated_by)\n"
        "SELECT n, printf('J%025d', n), printf('JC-%s-%05d', strftime('%y%m', d), n), n, (n - 1) % ?3 + 1,\n"
        " (n - 1) % ?3 + 1, d, '1/2', 'Noise', '[]', 0, 'approved',\n"
        " CASE WHEN n > ?2 - 40 THEN (CASE n % 3 WHEN 0 THEN 'open' WHEN 1 THEN 'in_progress' ELSE 'ready' END)\n"
        "      WHEN n % 10 = 0 THEN 'cancelled' ELSE 'delivered' END,\n"
        " n % 12 + 1, n % 8 + 1, CASE WHEN n % 3 = 0 THEN d || 'T17:00' END, '', d || 'T06:00:00.000Z',\n"
        " d || 'T10:00:00.000Z', ?4, ?4\n"
        "FROM (SELECT n, CASE WHEN n > ?2 - 40 THEN '2026-12-10' ELSE date('2024-12-12', '+' || (n * 730 / ?2) || "
        "' days') END AS d FROM k)",
        at, kCards, kVehicles, admin));
    // Whole-number division gives each card three lines: rows 1 to 3 go to card 1, rows 4 to 6 to
    // card 2. Row 1 is 1500 thousandths at 2600 paisa.
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?1 * 3)\n"
                   "INSERT INTO job_card_items (job_card_id, variant_id, qty_milli, price_paisa, notes)\n"
                   "SELECT (n - 1) / 3 + 1, ?2 + n % 1500, 1000 + n % 3 * 500, 2500 + n % 7 * 100, '' FROM k",
                   kCards, first_variant));
    // The first 100,000 rows give each card one line, and the remaining 50,000 start again at card
    // 1, so cards 1 to 50,000 have two.
    must(c.execute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?1 * 3 / 2)\n"
                   "INSERT INTO job_card_labour (job_card_id, description, mechanic_staff_id, hours_milli, "
                   "amount_paisa)\n"
                   "SELECT (n - 1) % ?1 + 1, 'Labour', n % 12 + 1, 1500, 5000 FROM k",
                   kCards));
    // Runs after both kinds of line are in, as it adds them up. Adding 500 before dividing by 1000
    // rounds half up. Card 1 has parts of 3900, 5400 and 2800 and two labour lines of 5000, which
    // makes 22,100 paisa.
    must(c.exec("UPDATE job_cards SET estimate_paisa = "
                "(SELECT COALESCE(SUM((it.qty_milli * it.price_paisa + 500) / 1000), 0) FROM job_card_items it "
                "WHERE it.job_card_id = job_cards.id) + "
                "(SELECT COALESCE(SUM(l.amount_paisa), 0) FROM job_card_labour l WHERE l.job_card_id = job_cards.id)"));
    // The cards above were numbered by hand, so the counter has to be moved to the last number
    // used; otherwise it would know nothing of them when the next card is saved.
    must(c.execute("INSERT INTO app_meta (key, value) VALUES ('seq_job_card', ?1) "
                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                   std::to_string(kCards)));
    must(tx->commit());
    // Gathers table statistics once the rows are in, so that SQLite plans the queries, those of
    // the commands and the bare ones alike, for the real table sizes.
    must(c.exec("ANALYZE"));
  }
  // The state is released before its folder is deleted, and a failed delete is ignored rather than
  // thrown.
  ~JobWorld() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A card with 10 parts and 5 labour lines of customer (and vehicle) `n`.
  json card_input(std::int64_t n) const {
    json parts = json::array();
    json labour = json::array();
    // The remainder keeps variants within the 1,500 that the stored cards use. For n = 1 the
    // offsets are 10 to 19, the quantities 1000 to 3250 and the prices 2500 to 3400.
    for (int i = 0; i < 10; ++i)
      parts.push_back({{"variantId", first_variant + (n * 10 + i) % 1500}, {"qtyMilli", 1000 + i * 250},
                       {"pricePaisa", 2500 + i * 100}, {"notes", ""}});
    // Mechanics 1 to 5, all among the twelve inserted. The hours and the amount are repeated as
    // constants in the bare transaction.
    for (int i = 0; i < 5; ++i)
      labour.push_back({{"description", "Labour " + std::to_string(i)}, {"mechanicStaffId", i + 1},
                        {"hoursMilli", 1000}, {"amountPaisa", 5000}});
    // The same n serves as customer and vehicle, so it must lie between 1 and kVehicles.
    return {{"customerId", n}, {"vehicleId", n}, {"fuelLevel", "1/2"}, {"complaints", "Noise"},
            {"checklist", json::array({{{"name", "Lights"}, {"state", "ok"}}})}, {"parts", parts},
            {"labour", labour}, {"mechanicStaffId", 1}, {"bay", 2}, {"promisedAt", nullptr}, {"notes", ""}};
  }
};

JobWorld& world() {
  static JobWorld w;
  return w;
}

// Passes a call on to the shared shop. Benchmarks call world() themselves beforehand, or the first
// timed call would include building it.
commands::registry::Outcome run(benchmark::State& bs, const commands::registry::CommandEntry& e,
                                const std::string& args) {
  return bench::run_command(*world().state, bs, e, args);
}

// The board: 0 = empty search, 1 = by plate.
void BM_JobBoard(benchmark::State& bs) {
  world();
  const auto& e = bench::command_entry("job_board");
  // The plate search is typed with a space and in lower case. Vehicle 24981 has cards 24981,
  // 49981, 74981 and 99981, of which the last is among the forty still being worked on.
  const std::string args = json{{"q", bs.range(0) == 0 ? "" : "le 24981"}}.dump();
  bench::PerCall calls;
  std::size_t rows = 0;
  for (auto _ : bs) {
    // The reply is parsed inside the timed call to count its rows, so parsing belongs to the
    // figure.
    calls.time([&] { rows = json::parse(run(bs, e, args).body).size(); });
  }
  calls.report(bs);
  bs.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_JobBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The board's rows read straight: the same query text with its parameters.
void BM_JobBoardBare(benchmark::State& bs) {
  auto& w = world();
  bench::PerCall calls;
  std::size_t rows = 0;
  for (auto _ : bs) {
    calls.time([&] {
      auto db = w.state->db.lock();
      // Three id lists are joined by UNION, so each condition can be looked up by itself and a
      // card that meets several appears once. Staff and invoice are LEFT JOINs because a card
      // without them must still show. Sorting first on "promised_at IS NULL" puts cards without a
      // promised time last.
      auto st = db.conn().prepare(
          "SELECT j.id, j.job_no, j.status, j.estimate_status, v.reg_no, v.make || ' ' || v.model, c.name, s.name, "
          "j.bay, j.promised_at, j.estimate_paisa, j.business_date, i.invoice_no\n"
          "FROM job_cards j JOIN vehicles v ON v.id = j.vehicle_id JOIN customers c ON c.id = j.customer_id\n"
          "LEFT JOIN staff s ON s.id = j.mechanic_staff_id LEFT JOIN invoices i ON i.id = j.invoice_id\n"
          "WHERE j.id IN (SELECT id FROM job_cards WHERE status IN ('open', 'in_progress', 'ready')\n"
          " UNION SELECT id FROM job_cards WHERE updated_at >= '2026-12-12T19:00:00.000Z'\n"
          " UNION SELECT id FROM job_cards WHERE business_date = '2026-12-13') AND j.deleted_at IS NULL\n"
          "ORDER BY j.promised_at IS NULL, j.promised_at, j.id");
      // Reset on each pass, so the counter reports the rows of one read and not a running total.
      rows = 0;
      while (*st->step()) ++rows;
    });
  }
  calls.report(bs);
  bs.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_JobBoardBare)->Unit(benchmark::kMicrosecond);

// One card (3 parts, 2 labour lines): 0 = get_job_card, 1 = job_card_draft.
void BM_JobCardRead(benchmark::State& bs) {
  world();
  const auto& e = bench::command_entry(bs.range(0) == 0 ? "get_job_card" : "job_card_draft");
  bench::PerCall calls;
  // Counts passes to pick a different card each time. The view steps by 7919, which shares no
  // factor with 100,000, so it goes 1, 7920, 15839 and meets each card before repeating. The draft
  // cycles through 99999, 99996 and so on down to 99963: multiples of 3 among the last forty,
  // which the constructor made 'open'.
  std::int64_t n = 0;
  for (auto _ : bs) {
    // A working card for the draft, any card for the view.
    const std::int64_t id = bs.range(0) == 0 ? 1 + (n++ * 7919) % kCards : kCards - 1 - (n++ % 13) * 3;
    const std::string args = json{{"id", id}}.dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}
BENCHMARK(BM_JobCardRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The card's three reads straight (lines with stock, labour, header).
void BM_JobCardReadBare(benchmark::State& bs) {
  auto& w = world();
  bench::PerCall calls;
  std::int64_t n = 0;
  for (auto _ : bs) {
    // The same walk over the cards as the get_job_card case, so both read the same ones.
    const std::int64_t id = 1 + (n++ * 7919) % kCards;
    calls.time([&] {
      auto db = w.state->db.lock();
      auto& c = db.conn();
      // The inner sum adds up stock over the rows of a variant; COALESCE turns the null of a
      // variant without stock rows into 0.
      auto parts = c.prepare(
          "SELECT it.variant_id, p.name, p.code, p.rack_location, it.qty_milli, it.price_paisa, it.notes, "
          "COALESCE((SELECT SUM(sl.qty_milli) FROM stock_levels sl WHERE sl.variant_id = it.variant_id), 0) "
          "FROM job_card_items it JOIN product_variants pv ON pv.id = it.variant_id JOIN products p ON p.id = "
          "pv.product_id WHERE it.job_card_id = ?1 ORDER BY it.id");
      parts->bind(1, id);
      // SQLite finds rows as it is stepped, so the loop has to run to the end for the whole read
      // to be measured.
      while (*parts->step()) {
      }
      auto labour = c.prepare(
          "SELECT l.description, s.name FROM job_card_labour l LEFT JOIN staff s ON s.id = l.mechanic_staff_id "
          "WHERE l.job_card_id = ?1 ORDER BY l.id");
      labour->bind(1, id);
      while (*labour->step()) {
      }
      // One step is enough, as the id matches at most one card.
      auto head = c.prepare(
          "SELECT j.job_no, c.name, v.reg_no, s.name, i.invoice_no, j.checklist_json FROM job_cards j JOIN "
          "customers c ON c.id = j.customer_id JOIN vehicles v ON v.id = j.vehicle_id LEFT JOIN staff s ON s.id = "
          "j.mechanic_staff_id LEFT JOIN invoices i ON i.id = j.invoice_id WHERE j.id = ?1 AND j.deleted_at IS NULL");
      head->bind(1, id);
      (void)*head->step();
    });
  }
  calls.report(bs);
}
BENCHMARK(BM_JobCardReadBare)->Unit(benchmark::kMicrosecond);

// A new card of 10 parts and 5 labour lines through the command.
void BM_JobSaveCommand(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("save_job_card");
  bench::PerCall calls;
  std::int64_t n = 0;
  for (auto _ : bs) {
    // Built before the timed call, so making the argument text isn't measured. Customers go 1, 32,
    // 63 and so on, wrapping within the 25,000.
    const std::string args = json{{"id", nullptr}, {"input", w.card_input(1 + (n++ * 31) % kVehicles)}}.dump();
    calls.time([&] { run(bs, e, args); });
  }
  calls.report(bs);
}
BENCHMARK(BM_JobSaveCommand)->Unit(benchmark::kMicrosecond);

// The same rows written straight, with prepared statements and no checks.
void BM_JobSaveBareTransaction(benchmark::State& bs) {
  auto& w = world();
  // Starts far above the 100,000 stored cards, whose numbers it must not repeat.
  static std::int64_t seq = 10'000'000;  // kept across repetitions
  bench::PerCall calls;
  for (auto _ : bs) {
    ++seq;
    // The first pass has seq 10,000,001, which leaves 1 and so picks customer 2.
    const json in = w.card_input(1 + seq % kVehicles);
    // The lock, the inserts and the commit are all inside the timed call.
    calls.time([&] {
      // The real time, unlike the shop's own clock, which stands still.
      const std::string at = format_instant(system_now());
      auto db = w.state->db.lock();
      auto& c = db.conn();
      auto tx = WriteTx::begin(c, bench::BenchTx::key());
      // The row is there already, put in by the constructor, so an update is enough.
      must(c.execute("UPDATE app_meta SET value = ?1 WHERE key = 'seq_job_card'", std::to_string(seq)));
      // Customer and vehicle share one parameter, since their ids are equal. The estimate is a
      // constant here and isn't added up from the lines.
      must(c.execute(
          "INSERT INTO job_cards (uuid, job_no, seq, customer_id, vehicle_id, business_date, fuel_level, "
          "complaints, checklist_json, estimate_paisa, mechanic_staff_id, bay, notes, created_at, updated_at, "
          "created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?4, '2026-12-13', '1/2', 'Noise', "
          "'[{\"name\":\"Lights\",\"state\":\"ok\"}]', 55000, 1, 2, '', ?5, ?5, ?6, ?6)",
          new_ulid(), "BARE-" + std::to_string(seq), seq, in["customerId"].get<std::int64_t>(), at, w.admin));
      // Taken before the part lines are inserted, as they would replace the last row id.
      const auto card = c.last_insert_rowid();
      // Quantities and prices come from the same card_input() that the command is given, so both
      // ways write the same part lines.
      for (const auto& p : in["parts"])
        must(c.execute("INSERT INTO job_card_items (job_card_id, variant_id, qty_milli, price_paisa, notes) VALUES "
                       "(?1, ?2, ?3, ?4, '')",
                       card, p["variantId"].get<std::int64_t>(), p["qtyMilli"].get<std::int64_t>(),
                       p["pricePaisa"].get<std::int64_t>()));
      for (const auto& l : in["labour"])
        must(c.execute("INSERT INTO job_card_labour (job_card_id, description, mechanic_staff_id, hours_milli, "
                       "amount_paisa) VALUES (?1, ?2, ?3, 1000, 5000)",
                       card, l["description"].get<std::string>(), l["mechanicStaffId"].get<std::int64_t>()));
      // Stands for the command's audit entry, with filler in the hash columns; no hash is
      // computed.
      must(c.execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, after_json, prev_hash, hash) "
                     "VALUES (?1, ?2, 'save', 'job_card', ?3, '{}', ?4, ?4)",
                     at, w.admin, std::to_string(card), std::string(64, '0')));
      must(tx->commit());
    });
  }
  calls.report(bs);
}
BENCHMARK(BM_JobSaveBareTransaction)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jobs_bench
