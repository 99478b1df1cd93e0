// A generated catalogue for search tests and benchmarks: realistic product
// names, item codes and 13-digit barcodes, written straight into the tables
// (with their default variants) in one transaction.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/connection.h"
#include "test_tx.h"

namespace qalix::test {

struct GeneratedProduct {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string barcode;
};

// Inserts `n` stock products with default variants; deterministic for a seed.
inline std::vector<GeneratedProduct> insert_generated_products(db::Connection& conn, int n, unsigned seed = 7) {
  static const std::vector<std::string> brands = {"Shell",  "Total",  "Castrol", "Mobil",  "Denso", "Bosch",
                                                  "Sakura", "Guard",  "Toyota",  "Honda",  "Suzuki", "Atlas",
                                                  "Exide",  "Osaka",  "Phoenix", "Yokohama", "Dunlop", "Zic"};
  static const std::vector<std::string> items = {
      "Oil Filter",  "Air Filter",    "Fuel Filter", "Cabin Filter", "Engine Oil",  "Gear Oil",   "Brake Pad",
      "Brake Shoe",  "Spark Plug",    "Wiper Blade", "Battery",      "Coolant",     "Brake Fluid", "Fan Belt",
      "Timing Belt", "Clutch Plate",  "Head Lamp",   "Tail Lamp",    "Horn",        "Radiator Cap", "Shock Absorber",
      "Tyre",        "Tube",          "Grease",      "ATF",          "Bulb",        "Fuse",        "Mirror"};
  static const std::vector<std::string> sizes = {"1L", "4L", "500ml", "Small", "Large", "Front", "Rear",
                                                 "12V", "Std", "XL",  "2T",    "4T"};
  static const std::vector<std::string> models = {"Corolla", "Civic", "Mehran", "Cultus", "City", "Alto",
                                                  "Vitz",    "Hilux", "Wagon R", "Swift", "CD70", "YBR"};
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };

  std::vector<GeneratedProduct> out;
  out.reserve(static_cast<std::size_t>(n));
  wire::json rows = wire::json::array();
  for (int i = 0; i < n; ++i) {
    GeneratedProduct p;
    p.name = pick(brands) + " " + pick(items) + " " + pick(models) + " " + pick(sizes);
    char code[32];
    std::snprintf(code, sizeof code, "%c%c-%05d", static_cast<char>('A' + rng() % 26),
                  static_cast<char>('A' + rng() % 26), i);
    p.code = code;
    char barcode[32];
    std::snprintf(barcode, sizeof barcode, "896%010d", 1000000 + i * 7);
    p.barcode = barcode;
    rows.push_back({"GEN" + std::to_string(i), p.name, p.code, p.barcode, 10000 + (i % 500) * 10});
    out.push_back(std::move(p));
  }
  // One statement per table: the full-text index takes the whole batch at
  // once instead of one small segment per row.
  auto tx = WriteTx::begin(conn, test::TestTx::key());
  if (!tx.ok()) return {};
  const std::string text = rows.dump();
  auto ins = conn.execute(
      "INSERT INTO products (uuid, name, code, created_at, updated_at) SELECT json_extract(value, '$[0]'), "
      "json_extract(value, '$[1]'), json_extract(value, '$[2]'), '2026-01-01T00:00:00.000Z', "
      "'2026-01-01T00:00:00.000Z' FROM json_each(?1)",
      text);
  if (!ins.ok()) return {};
  ins = conn.execute(
      "INSERT INTO product_variants (uuid, product_id, is_default, sku, barcode, retail_price_paisa, cost_paisa, "
      "created_at, updated_at) SELECT 'V' || p.uuid, p.id, 1, p.code, json_extract(j.value, '$[3]'), "
      "json_extract(j.value, '$[4]'), 8000, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z' "
      "FROM json_each(?1) j JOIN products p ON p.uuid = json_extract(j.value, '$[0]')",
      text);
  if (!ins.ok()) return {};
  for (int i = 0; i < n; ++i) {
    auto id = conn.query_int("SELECT id FROM products WHERE uuid = ?1", "GEN" + std::to_string(i));
    if (id.ok() && *id) out[static_cast<std::size_t>(i)].id = **id;
  }
  if (!tx->commit().ok()) return {};
  return out;
}

}  // namespace qalix::test
