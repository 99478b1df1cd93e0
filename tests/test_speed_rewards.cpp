// A bill reads the loyalty balance from the kept per-account totals and
// counts a coupon's uses by one customer through the (coupon, customer)
// index. On a database of the last version that had loyalty postings and
// coupon uses before the kept totals existed, and through random postings,
// deletions and changes afterwards, both answer as the plain sums and counts.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "db/migrations.h"
#include "db/repo/loyalty.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::count;

using test::exec;

// Rows are written first and the schema is migrated after, so the kept totals have to be built
// from existing data. Ten rounds then compare both answers with plain SQL before changing rows
// directly in the tables, past the repository functions, so the totals must follow the raw
// statements.
TEST(SpeedRewards, BalancesAndCouponUsesAnswerAsThePlainSumsThroughRandomChanges) {
  test::TempDir dir;
  auto conn = test::open_db(dir / "zuq.db");
  test::run_first_scripts(conn, static_cast<int>(db::schema_migrations().size()));
  std::mt19937 rng(37);
  // Gives 0 to n - 1, so ids are drawn as 1 + pick(n). n must be above zero, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  // Accounts take their customer's id, 1 to 10. Customers 11 and 12 have none, and their balance
  // must read as 0 and not as an error.
  constexpr int kCustomers = 12, kInvoices = 60, kCoupons = 3;
  for (int i = 1; i <= kCustomers; ++i) {
    exec(conn, "INSERT INTO customers (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) +
                   ", 'C" + std::to_string(i) + "', 'c', 'x', 'x')");
    // Every customer but the last two has an account.
    if (i <= kCustomers - 2)
      exec(conn, "INSERT INTO loyalty_accounts (id, uuid, customer_id, created_at, updated_at) VALUES (" +
                     std::to_string(i) + ", 'A" + std::to_string(i) + "', " + std::to_string(i) + ", 'x', 'x')");
  }
  for (int i = 1; i <= kInvoices; ++i)
    exec(conn, "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at) "
               "VALUES (" + std::to_string(i) + ", 'I" + std::to_string(i) + "', 'INV-" + std::to_string(i) + "', " +
               std::to_string(i) + ", '2026-10-01', 1, 'x', 'x')");
  for (int i = 1; i <= kCoupons; ++i)
    exec(conn, "INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
               "VALUES (" + std::to_string(i) + ", 'K" + std::to_string(i) + "', 'C" + std::to_string(i) + "', 'C" +
               std::to_string(i) + "', 'amount', 100, 'x', 'x')");

  auto post = [&] {
    static const char* kinds[] = {"earn", "redeem", "expire", "adjust", "reverse"};
    // The sign is drawn apart from the kind, so an 'earn' may be negative: a balance must be the
    // bare sum of points, whatever the kind says. About a third of the postings carry no invoice
    // and so outlast the deletions by invoice below.
    const int points = pick(2) ? 1 + pick(500) : -(1 + pick(300));
    exec(conn, "INSERT INTO loyalty_transactions (account_id, invoice_id, kind, points, at) VALUES (" +
                   std::to_string(1 + pick(kCustomers - 2)) + ", " +
                   (pick(3) ? std::to_string(1 + pick(kInvoices)) : std::string("NULL")) + ", '" + kinds[pick(5)] +
                   "', " + std::to_string(points) + ", 'x')");
  };
  // One use in five has no customer and one in four starts out reversed, so the first build of the
  // index already meets both kinds.
  auto use = [&] {
    exec(conn, "INSERT INTO coupon_redemptions (coupon_id, invoice_id, customer_id, discount_paisa, created_at, "
               "reversed_at) VALUES (" + std::to_string(1 + pick(kCoupons)) + ", " + std::to_string(1 + pick(kInvoices)) +
               ", " + (pick(5) ? std::to_string(1 + pick(kCustomers)) : std::string("NULL")) + ", 100, 'x', " +
               (pick(4) ? std::string("NULL") : std::string("'x'")) + ")");
  };
  for (int i = 0; i < 150; ++i) post();
  for (int i = 0; i < 120; ++i) use();

  // The kept totals come at start, without a new version.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);

  int compared = 0;
  for (int round = 0; round < 10; ++round) {
    for (int c = 1; c <= kCustomers; ++c, ++compared) {
      const std::string id = std::to_string(c);
      // Read before the refresh below, so that this round's changes reach the answer without help
      // from a refresh in the same pass.
      auto got = db::loyalty::get_loyalty_balance(conn, c);
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(*got, count(conn, "SELECT COALESCE(SUM(t.points), 0) FROM loyalty_transactions t JOIN "
                                  "loyalty_accounts a ON a.id = t.account_id WHERE a.customer_id = " + id))
          << "customer " << c << " round " << round;
      // The account id equals the customer id here, so the same number serves the refresh and both
      // queries. The stored points_balance is compared only after a refresh.
      if (c <= kCustomers - 2) {
        ASSERT_TRUE(db::loyalty::refresh_loyalty_balance(conn, c, "x").ok());
        EXPECT_EQ(count(conn, "SELECT points_balance FROM loyalty_accounts WHERE id = " + id),
                  count(conn, "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE account_id = " + id));
      }
    }
    for (int k = 0; k < 30; ++k, ++compared) {
      const std::int64_t coupon = 1 + pick(kCoupons);
      // The bill being edited is left out of the count, so its own use of the coupon does not
      // count against it. Without one, every bill counts.
      const std::optional<std::int64_t> editing =
          pick(2) ? std::optional<std::int64_t>(1 + pick(kInvoices)) : std::nullopt;
      const std::optional<std::int64_t> customer =
          pick(3) ? std::optional<std::int64_t>(1 + pick(kCustomers)) : std::nullopt;
      auto got = db::loyalty::count_coupon_redemptions(conn, coupon, editing, customer);
      ASSERT_TRUE(got.ok());
      // A NULL ?2 becomes -1, an id no bill here has, so nothing is excluded. A NULL ?3 lets all
      // uses through, including those without a customer; with customer 4 asked for, a use whose
      // customer is NULL drops out, because NULL = 4 is not true.
      auto plain = conn.query_int(
          "SELECT COUNT(*) FROM coupon_redemptions WHERE coupon_id = ?1 AND reversed_at IS NULL "
          "AND invoice_id <> COALESCE(?2, -1) AND (?3 IS NULL OR customer_id = ?3)",
          coupon, editing, customer);
      ASSERT_TRUE(plain.ok());
      // A count cannot be negative, so a missing value turns into -1 and fails the comparison.
      EXPECT_EQ(*got, plain->value_or(-1));
    }
    // New postings, a bill's postings taken back, points changed, a posting
    // moved to another account; coupon uses added, reversed, moved to another
    // customer or coupon.
    for (int k = 0; k < 20; ++k) {
      switch (pick(7)) {
        case 0: case 1: post(); break;
        case 2:
          // Takes away all postings of one bill at once, across several accounts if they are
          // spread so. A bill without postings leaves everything as it was.
          exec(conn, "DELETE FROM loyalty_transactions WHERE invoice_id = " + std::to_string(1 + pick(kInvoices)));
          break;
        case 3:
          // SQLite's random() chooses the row, so the fixed seed of rng does not decide which one
          // changes.
          exec(conn, "UPDATE loyalty_transactions SET points = points * 2 WHERE id = (SELECT id FROM "
                     "loyalty_transactions ORDER BY random() LIMIT 1)");
          break;
        case 4:
          // Both the old and the new account's totals must move, unless the draw gives the same
          // account again.
          exec(conn, "UPDATE loyalty_transactions SET account_id = " + std::to_string(1 + pick(kCustomers - 2)) +
                         " WHERE id = (SELECT id FROM loyalty_transactions ORDER BY random() LIMIT 1)");
          break;
        case 5:
          // Customer and coupon change in one statement, so both parts of the index key can move
          // together, and the customer may become NULL.
          exec(conn, "UPDATE coupon_redemptions SET customer_id = " +
                         (pick(4) ? std::to_string(1 + pick(kCustomers)) : std::string("NULL")) +
                         ", coupon_id = " + std::to_string(1 + pick(kCoupons)) +
                         " WHERE id = (SELECT id FROM coupon_redemptions ORDER BY random() LIMIT 1)");
          break;
        default:
          use();
          // The row may be the one just added, an older one, or one already reversed, whose count
          // must then stay the same.
          exec(conn, "UPDATE coupon_redemptions SET reversed_at = 'x' WHERE id = (SELECT id FROM coupon_redemptions "
                     "ORDER BY random() LIMIT 1)");
          break;
      }
    }
  }
  // Ten rounds of 12 balances and 30 coupon counts make 420, so the floor catches loops that were
  // cut short.
  EXPECT_GE(compared, 300);
}

}  // namespace
}  // namespace qalix
