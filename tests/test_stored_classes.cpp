// A stored value of the wrong storage class (a damaged or hand-edited row)
// fails the read of the record that holds it, naming the column, instead of
// reading as zero or empty text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/migrations.h"
#include "db/repo/coupons.h"
#include "db/repo/invoices.h"
#include "db/repo/reminders.h"
#include "db/repo/stock.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

// The outcome of a repository read, without its value.
template <class T>
Status read_outcome(Result<T> r) {
  if (r.ok()) return {};
  return std::move(r).error();
}

// One product with its default variant (id 1), stock in the default
// warehouse and one coupon (id 1).
constexpr const char* kShop =
    "INSERT INTO products (id, uuid, name, code, created_at, updated_at) "
    "VALUES (1, 'P1', 'Oil', 'OIL', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');"
    "INSERT INTO product_variants (id, uuid, product_id, is_default, sku, barcode, retail_price_paisa, cost_paisa, "
    "created_at, updated_at) VALUES (1, 'V1', 1, 1, 'OIL', '', 150000, 90000, '2026-01-01T00:00:00.000Z', "
    "'2026-01-01T00:00:00.000Z');"
    "INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) "
    "SELECT 1, id, 5000, '2026-01-01T00:00:00.000Z' FROM warehouses WHERE is_default = 1;"
    "INSERT INTO coupons (id, uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
    "VALUES (1, 'C1', 'EID', 'EID', 'amount', 5000, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');";

TEST(StoredClasses, AWrongStorageClassFailsTheReadNamingItsColumn) {
  test::TempDir dir;
  auto conn = test::open_db(dir / "zuq.db");
  test::run_first_scripts(conn, static_cast<int>(db::schema_migrations().size()));
  ASSERT_TRUE(conn.exec(kShop).ok());
  const std::int64_t warehouse = test::count(conn, "SELECT id FROM warehouses WHERE is_default = 1");

  struct Case {
    const char* what;
    const char* damage;  // SQL that stores the wrong class
    std::function<Status(db::Connection&)> read;
    const char* column;
  };
  const Case cases[] = {
      {"stock level", "UPDATE stock_levels SET qty_milli = 'lots'",
       [&](db::Connection& c) { return read_outcome(db::stock::read_stock_level(c, 1, warehouse, std::nullopt)); },
       "qty_milli"},
      {"reminder rule", "UPDATE reminder_rules SET days_before = 'soon'",
       [](db::Connection& c) { return read_outcome(db::reminders::list_reminder_rules(c)); }, "days_before"},
      {"bill line price", "UPDATE product_variants SET retail_price_paisa = 'free'",
       [](db::Connection& c) { return read_outcome(db::invoices::load_line_product(c, 1)); }, "retail_price_paisa"},
      {"coupon value", "UPDATE coupons SET discount_value = 'ten'",
       [](db::Connection& c) { return read_outcome(db::coupons::load_coupon(c, 1)); }, "discount_value"},
      {"coupon code as bytes", "UPDATE coupons SET code = X'454944'",
       [](db::Connection& c) { return read_outcome(db::coupons::load_coupon(c, 1)); }, "code"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.read(conn).ok()) << c.what << " reads before the damage";
    ASSERT_TRUE(conn.exec("SAVEPOINT damage").ok());
    ASSERT_TRUE(conn.exec(c.damage).ok()) << c.what;
    const Status r = c.read(conn);
    ASSERT_TRUE(conn.discard_savepoint("damage").ok());
    ASSERT_FALSE(r.ok()) << c.what << " read a damaged value";
    EXPECT_EQ(r.error().kind(), ErrorKind::Database) << c.what;
    EXPECT_TRUE(r.error().text().ends_with(std::string(", name: ") + c.column)) << c.what << ": " << r.error().text();
  }
}

}  // namespace
}  // namespace qalix
