// Runs writes in a loop against a data directory the shop builder made
// (build_saving_shop), one committed transaction each, as the commands do
// (today: saving bills); the crash test kills it at random points.
// Usage: qalix_save_driver <data dir> <number of saves> <seed>
// Prints "saved <n>" after each commit.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"
#include "services/invoice/create.h"
#include "shop/shop_builder.h"

using namespace qalix;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  auto state = app::start_up(argv[1], "driver");
  if (!state.ok()) {
    std::fprintf(stderr, "%s\n", state.error().text().c_str());
    return 3;
  }
  const long saves = std::strtol(argv[2], nullptr, 10);
  std::mt19937_64 rng(std::strtoull(argv[3], nullptr, 10));
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  std::int64_t cash_type = 0;
  test::SavingShop shop;
  {
    auto db = (*state)->db.lock();
    cash_type = db.conn().query_int("SELECT id FROM payment_types WHERE code = 'cash'").value().value_or(0);
    auto found = test::find_saving_shop(db.conn());
    if (!found.ok()) {
      std::fprintf(stderr, "no saving shop: %s\n", found.error().text().c_str());
      return 3;
    }
    shop = std::move(found).value();
  }
  auto pick_of = [&](const std::vector<std::int64_t>& ids) {
    return ids[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(ids.size()) - 1))];
  };
  // The writers the driver runs, one row each: a row makes its change in
  // the open write transaction, or answers why it could not. A writer added
  // here is run at random beside the others.
  using Write = std::function<Status(db::Connection&, TimePoint, std::string_view)>;
  struct Writer {
    const char* name;
    int weight;
    Write write;
  };
  const Writer writers[] = {
      {"save_invoice", 1,
       [&](db::Connection& conn, TimePoint now, std::string_view at) -> Status {
         services::invoice::InvoiceDraft d;
         const auto lines = pick(1, 4);
         for (std::int64_t i = 0; i < lines; ++i) {
           services::invoice::DraftLine l;
           l.variantId = pick_of(shop.variant_ids);
           l.qtyMilli = pick(1, 3) * 1000;
           d.lines.push_back(l);
         }
         if (pick(0, 1) == 1) {
           d.customerId = pick_of(shop.customer_ids);
           d.payments = {{cash_type, pick(1, 500), ""}};  // the rest on credit
         } else {
           d.payInFull = true;
         }
         auto r = services::invoice::create_invoice(conn, d, shop.admin_id, Role::admin, now, at);
         if (!r.ok()) return std::move(r).error();
         return {};
       }},
  };
  int total_weight = 0;
  for (const auto& w : writers) total_weight += w.weight;
  auto choose = [&]() -> const Writer& {
    auto at = pick(1, total_weight);
    for (const auto& w : writers)
      if ((at -= w.weight) <= 0) return w;
    return writers[0];
  };
  for (long n = 1; n <= saves; ++n) {
    const Writer& w = choose();
    const auto now = system_now();
    auto db = (*state)->db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    if (!tx.ok()) return 4;
    if (auto r = w.write(db.conn(), now, format_instant(now)); !r.ok()) {
      std::fprintf(stderr, "%s refused: %s\n", w.name, r.error().detail().c_str());
      return 5;
    }
    if (!tx->commit().ok()) return 6;
    std::printf("saved %ld\n", n);
    std::fflush(stdout);
  }
  return 0;
}
