// Saves bills in a loop against a data directory the shop builder made
// (build_saving_shop), one committed transaction each, as the sales command
// does; the crash test kills it at random points.
// Usage: qalix_save_driver <data dir> <number of saves> <seed>
// Prints "saved <n>" after each commit.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/startup.h"
#include "core/state.h"
#include "core/time.h"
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
  for (long n = 1; n <= saves; ++n) {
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
    const auto now = system_now();
    auto db = (*state)->db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    if (!tx.ok()) return 4;
    auto r = services::invoice::create_invoice(db.conn(), d, shop.admin_id, Role::admin, now, format_instant(now));
    if (!r.ok()) {
      std::fprintf(stderr, "save refused: %s\n", r.error().detail().c_str());
      return 5;
    }
    if (!tx->commit().ok()) return 6;
    std::printf("saved %ld\n", n);
    std::fflush(stdout);
  }
  return 0;
}
