// A running back end with a signed-in admin and a small stock catalogue:
// products of any unit, batch and serial kind made by the product writer,
// warehouses, batches, and stock brought in through the stock writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "test_tx.h"
#include "catalog_fixture.h"
#include "core/state.h"
#include "core/ulid.h"
#include "services/stock.h"
#include "shop/shop_builder.h"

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

  // A product with its default variant, made by the product writer; returns
  // the variant id.
  std::int64_t add_product(const ProductSpec& p) {
    auto db = h.state().db.lock();
    auto ids = in_setup_tx(db.conn(), [&](db::Connection& c) -> Result<ProductIds> {
      auto d = stock_product(p.name, p.code, p.barcode, 0, p.cost_paisa);
      d.kind = db::products::parse_product_kind(p.kind);
      if (!p.unit.empty()) d.unitId = QX_TRY(unit_id(c, p.unit));
      d.hasBatches = p.has_batches;
      d.isSerialized = p.is_serialized;
      d.reorderPointMilli = sent_as_is(p.reorder_point_milli);
      d.parentProductId = p.parent_product_id;
      if (p.pack_qty_milli) d.packQtyMilli = sent_as_is(*p.pack_qty_milli);
      d.preferredSupplierId = p.supplier_id;
      return test::add_product(c, d, admin_id);
    });
    EXPECT_TRUE(ids.ok()) << p.name << ": " << (ids.ok() ? "" : ids.error().text());
    return ids.ok() ? ids->variant_id : 0;
  }

  std::int64_t product_of(std::int64_t variant) {
    return scalar("SELECT product_id FROM product_variants WHERE id = " + std::to_string(variant));
  }

  // A product-specific conversion: one `from` is factor_milli/1000 `to`.
  void convert(std::int64_t variant, const std::string& from, const std::string& to, std::int64_t factor_milli) {
    h.exec("INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, "
           "updated_at) VALUES ('" +
           new_ulid() + "', " + std::to_string(product_of(variant)) + ", " + std::to_string(unit(from)) + ", " +
           std::to_string(unit(to)) + ", " + std::to_string(factor_milli) + ", 'x', 'x')");
  }

  // A non-default warehouse made by the warehouse writer; gives its id.
  std::int64_t add_warehouse(const std::string& name, bool active = true) {
    auto db = h.state().db.lock();
    auto id = in_setup_tx(db.conn(), [&](db::Connection& c) { return test::add_warehouse(c, name, active); });
    EXPECT_TRUE(id.ok()) << name << ": " << (id.ok() ? "" : id.error().text());
    return id.ok() ? *id : 0;
  }

  // A batch of the variant (found or made by the stock-in helper).
  std::int64_t add_batch(std::int64_t variant, const std::string& no, std::optional<std::string> expiry) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), test::TestTx::key());
    std::optional<std::string_view> exp;
    if (expiry) exp = *expiry;
    const auto batch_no = BatchNo::check(no);
    EXPECT_TRUE(batch_no.ok()) << no;
    if (!batch_no.ok()) return 0;
    auto id = services::stock::find_or_create_batch(db.conn(), variant, *batch_no, std::nullopt, exp, 0, "x");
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

  // Every kind of movement the stock log takes, as the shop's own schema says
  // it (the CHECK on inventory_log's kind, read back from the database the
  // shop was made with), so that a kind added later is tried without a word
  // written for it here.
  std::vector<std::string> movement_kinds() {
    std::string table;
    {
      auto db = h.state().db.lock();
      auto sql = db->query_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'inventory_log'");
      EXPECT_TRUE(sql.ok() && *sql) << "no inventory_log in the schema";
      if (sql.ok() && *sql) table = **sql;
    }
    std::smatch check;
    const std::regex kind_check(R"(CHECK\s*\(\s*kind\s+IN\s*\(([^)]*)\))", std::regex::icase);
    EXPECT_TRUE(std::regex_search(table, check, kind_check)) << "no CHECK on the kind in:\n" << table;
    std::vector<std::string> kinds;
    if (check.empty()) return kinds;
    const std::string list = check[1].str();
    const std::regex quoted("'([^']*)'");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it) kinds.push_back((*it)[1].str());
    return kinds;
  }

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
