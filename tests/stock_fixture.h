// A running back end with a signed-in admin and a small stock catalogue made
// straight in the tables: products of any unit, batch and serial kind,
// warehouses, batches, and stock brought in through the stock writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "test_tx.h"
#include "catalog_fixture.h"
#include "core/state.h"
#include "core/ulid.h"
#include "services/stock.h"

namespace qalix::test {

struct ProductSpec {
  std::string name;
  std::string code;
  std::string barcode;
  std::string unit = "pcs";  // "" for none
  bool has_batches = false;
  bool is_serialized = false;
  std::int64_t cost_paisa = 0;
  std::int64_t reorder_point_milli = 0;
  std::string kind = "stock";
  std::optional<std::int64_t> parent_product_id;
  std::optional<std::int64_t> pack_qty_milli;
  std::optional<std::int64_t> supplier_id;
};

class StockTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    main_wh = scalar("SELECT id FROM warehouses WHERE is_default = 1");
  }

  // A product with its default variant; returns the variant id.
  std::int64_t add_product(const ProductSpec& p) {
    auto db = h.state().db.lock();
    auto& c = db.conn();
    const std::string at = "2026-01-01T00:00:00.000Z";
    std::optional<std::int64_t> unit_id;
    if (!p.unit.empty()) unit_id = *c.query_int("SELECT id FROM units WHERE code = ?1", p.unit).value();
    EXPECT_TRUE(c.execute("INSERT INTO products (uuid, kind, name, code, unit_id, has_batches, is_serialized, "
                          "reorder_point_milli, parent_product_id, pack_qty_milli, preferred_supplier_id, created_at, "
                          "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)",
                          new_ulid(), p.kind, p.name, p.code, unit_id, p.has_batches, p.is_serialized,
                          p.reorder_point_milli, p.parent_product_id, p.pack_qty_milli, p.supplier_id, at)
                    .ok());
    const std::int64_t product_id = c.last_insert_rowid();
    EXPECT_TRUE(c.execute("INSERT INTO product_variants (uuid, product_id, is_default, barcode, cost_paisa, "
                          "retail_price_paisa, created_at, updated_at) VALUES (?1, ?2, 1, ?3, ?4, 0, ?5, ?5)",
                          new_ulid(), product_id, p.barcode, p.cost_paisa, at)
                    .ok());
    return c.last_insert_rowid();
  }

  std::int64_t product_of(std::int64_t variant) {
    return scalar("SELECT product_id FROM product_variants WHERE id = " + std::to_string(variant));
  }

  std::int64_t add_warehouse(const std::string& name, bool active = true) {
    h.exec("INSERT INTO warehouses (uuid, name, is_default, is_active, created_at, updated_at) VALUES ('" +
           new_ulid() + "', '" + name + "', 0, " + (active ? "1" : "0") + ", 'x', 'x')");
    return scalar("SELECT id FROM warehouses WHERE name = '" + name + "'");
  }

  // A batch of the variant (found or made by the stock-in helper).
  std::int64_t add_batch(std::int64_t variant, const std::string& no, std::optional<std::string> expiry) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    std::optional<std::string_view> exp;
    if (expiry) exp = *expiry;
    auto id = services::stock::find_or_create_batch(db.conn(), variant, no, std::nullopt, exp, 0, "x");
    EXPECT_TRUE(id.ok() && id->has_value());
    EXPECT_TRUE(tx->commit().ok());
    return id.ok() && id->has_value() ? **id : 0;
  }

  // Brings stock in through the stock writer, as a purchase would.
  void receive(std::int64_t variant, std::int64_t warehouse, std::int64_t qty,
               std::optional<std::int64_t> batch = std::nullopt, std::int64_t source_id = 1) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    auto r = services::stock::apply_stock_movement(
        db.conn(),
        services::stock::StockMovement{variant, warehouse, batch, std::nullopt, "purchase", qty, 0, "purchase",
                                       source_id, "", admin_id, "2026-10-09T08:00:00.000Z", "2026-10-09"},
        true);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    EXPECT_TRUE(tx->commit().ok());
  }

  std::int64_t level(std::int64_t variant, std::int64_t warehouse, std::optional<std::int64_t> batch = std::nullopt) {
    return scalar("SELECT COALESCE((SELECT qty_milli FROM stock_levels WHERE variant_id = " + std::to_string(variant) +
                  " AND warehouse_id = " + std::to_string(warehouse) +
                  " AND COALESCE(batch_id, 0) = " + std::to_string(batch.value_or(0)) + "), 0)");
  }

  std::int64_t log_rows() { return scalar("SELECT COUNT(*) FROM inventory_log"); }

  // stock_check through the command: every level agrees with its log.
  void expect_levels_match_log() {
    auto a = h.call("stock_check");
    ASSERT_TRUE(a.ok()) << a;
    EXPECT_EQ(a.body, json::array()) << a.body.dump();
  }

  json adjust(std::int64_t variant, const std::string& mode, std::int64_t qty, json extra = json::object()) {
    json in = {{"variantId", variant}, {"mode", mode}, {"qtyMilli", qty}, {"reason", "checking"}};
    for (auto& [k, v] : extra.items()) in[k] = v;
    return json{{"input", in}};
  }

  std::int64_t main_wh = 0;
};

}  // namespace qalix::test
