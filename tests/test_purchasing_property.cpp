// Random runs of purchasing commands: after every call each supplier's
// ledger closes on its stored balance, each order's paid amount is what its
// rows say, the stock levels match the log, and a refused call leaves
// nothing behind.
#include <gtest/gtest.h>

#include <random>

#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

// Drives the purchasing commands with seeded random input and checks the books after each call.
// All draws come from one generator, and candidate rows are read straight from the database, so
// later commands act on the orders and payments that earlier ones left. A step records the
// footprint, draws a command with its arguments, calls it, compares the footprint again if the
// call was refused, and then checks the accounts either way. Nothing is reset between seeds, so
// the state builds up over the whole test.
class PurchasingProperty : public PurchasingTest {
 protected:
  std::mt19937_64 rng;
  std::int64_t pick(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); }
  // The vector must not be empty: with size 0 the upper bound would be -1, below the lower one,
  // which uniform_int_distribution does not allow. Callers that draw from query results test for
  // empty first.
  template <class T>
  const T& any_of(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(v.size()) - 1))];
  }

  // Gives the first column of each row as a copy; the object from lock() lives only until the
  // return, so it is gone before the caller issues its command. A statement that fails to prepare
  // gives an empty list.
  std::vector<std::int64_t> ids(const std::string& sql) {
    std::vector<std::int64_t> out;
    auto db = h.state().db.lock();
    auto st = db->prepare(sql);
    while (st.ok() && st->step().value()) out.push_back(st->int_at(0).value());
    return out;
  }
};

TEST_F(PurchasingProperty, AccountsHoldAfterEveryCommand) {
  set_module("batches_expiry", true);
  std::vector<std::int64_t> suppliers = {supplier("A Traders"), supplier("B Traders"), supplier("C Traders")};
  // Only the third product has batches, yet random_lines puts a batchNo on every line, so the
  // number is also sent for products without them.
  std::vector<std::int64_t> variants = {add_product({.name = "Oil", .code = "O", .unit = "l"}),
                                        add_product({.name = "Filter", .code = "F", .unit = "pcs"}),
                                        add_product({.name = "Coolant", .code = "C", .unit = "pcs", .has_batches = true})};
  h.exec("INSERT INTO supplier_opening_balances (uuid, supplier_id, amount_paisa, as_of_date, created_at, updated_at) "
         "VALUES ('" + new_ulid() + "', " + std::to_string(suppliers[0]) + ", -2500, '2026-01-01', 'x', 'x')");
  // As the opening-balance writer leaves it.
  h.exec("UPDATE suppliers SET balance_paisa = -2500 WHERE id = " + std::to_string(suppliers[0]));
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    rng.seed(seed);
    for (int step = 0; step < 45; ++step) {
      const auto before = footprint();
      std::string name;
      json args;
      // The ranges include a zero quantity and a cost of -1 on purpose of reaching the edges; the
      // step accepts a success or a clean refusal.
      auto random_lines = [&] {
        json lines = json::array();
        const auto n = pick(1, 3);
        for (int i = 0; i < n; ++i)
          lines.push_back(line(any_of(variants), pick(0, 4) * 1000, pick(-1, 500),
                               {{"batchNo", std::to_string(pick(0, 2))}}));
        return lines;
      };
      // Eight values: 0 and 1 both save an order, so that is drawn twice as often as each other
      // case, and 7 falls to the default.
      switch (pick(0, 7)) {
        case 0:
        case 1: {
          name = "save_purchase_order";
          args = {{"id", nullptr},
                  {"input", input(any_of(suppliers), random_lines(), {{"otherChargesPaisa", pick(0, 50)},
                                                                      {"discountPaisa", pick(0, 80)}})},
                  {"ordered", pick(0, 1) == 1}};
          break;
        }
        case 2: {
          auto open = ids("SELECT id FROM purchase_orders WHERE status IN ('draft','ordered','partial') "
                          "AND deleted_at IS NULL");
          // Here continue goes on with the next step of the loop, so a step with nothing to act on
          // makes no call, and 45 is only the upper bound of calls for a seed.
          if (open.empty()) continue;
          const auto po = any_of(open);
          json lines = json::array();
          // Each item is left out one time in three, so the receipt can cover part of the order or
          // have no lines at all.
          for (auto item : ids("SELECT id FROM purchase_order_items WHERE po_id = " + std::to_string(po)))
            if (pick(0, 2) > 0) lines.push_back(recv(item, pick(0, 3) * 1000));
          name = "receive_purchase_order";
          args = {{"id", po}, {"input", {{"lines", lines}, {"close", pick(0, 3) == 0}, {"pay", pay(pick(0, 1) * pick(1, 300))}}}};
          break;
        }
        case 3: {
          name = "stock_in";
          std::optional<std::int64_t> s;
          if (pick(0, 2) > 0) s = any_of(suppliers);
          args = {{"input", input(s, random_lines(), {{"otherChargesPaisa", pick(0, 30)}})},
                  {"pay", pay(pick(0, 1) * pick(1, 400))}};
          break;
        }
        case 4: {
          const auto s = any_of(suppliers);
          // Neither status nor deleted_at is filtered, so a payment may name an order in any
          // state, deleted ones included.
          auto orders = ids("SELECT id FROM purchase_orders WHERE supplier_id = " + std::to_string(s));
          json po = nullptr;
          if (!orders.empty() && pick(0, 1)) po = any_of(orders);
          name = "pay_supplier";
          args = {{"input", {{"supplierId", s}, {"poId", po}, {"pay", pay(pick(0, 600))}, {"note", ""}}}};
          break;
        }
        case 5: {
          // Payments already marked deleted stay in the list, so the same one can be drawn again.
          auto payments = ids("SELECT id FROM supplier_payments");
          if (payments.empty()) continue;
          name = "delete_supplier_payment";
          args = {{"id", any_of(payments)}, {"reason", "entered twice"}};
          break;
        }
        case 6: {
          auto orders = ids("SELECT id FROM purchase_orders");
          if (orders.empty()) continue;
          // Two draws in three (1 and 2) delete the order, and 0 cancels it.
          name = pick(0, 2) ? "delete_purchase" : "cancel_purchase_order";
          args = {{"id", any_of(orders)}, {"reason", "wrong order"}};
          break;
        }
        default: {
          name = "return_to_supplier";
          args = {{"input",
                   {{"supplierId", any_of(suppliers)},
                    {"lines", {{{"variantId", any_of(variants)}, {"batchId", nullptr}, {"qtyMilli", pick(1, 3) * 1000},
                                {"unitCostPaisa", pick(0, 1) ? json(pick(0, 400)) : json(nullptr)}}}},
                    {"reason", "damaged in transit"}}}};
        }
      }
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + name + " " + args.dump());
      const Answer a = h.call(name, args);
      ASSERT_FALSE(a.bad_args()) << a;
      if (!a.ok()) {
        // The expected value depends on the code itself: not_found is compared with not_found and
        // passes, anything else must be validation, and a failure prints the code that came.
        EXPECT_EQ(a.code(), a.code() == "not_found" ? "not_found" : "validation") << a;
        EXPECT_EQ(footprint(), before);
      }
      expect_accounts_hold();
    }
  }
  // The runs did reach the interesting states.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM purchase_orders WHERE status = 'received' AND deleted_at IS NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM supplier_returns"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM supplier_payments WHERE deleted_at IS NOT NULL"), 0);
}

}  // namespace
}  // namespace qalix::test
