// Product search on 100,000 generated products, through the real command
// path (argument text in, JSON text out), next to the bare SQLite query that
// returns the same first page of product ids and the same count on the same
// data; and saving a product with 10 variants.
//
//   build/bench/qalix_bench --benchmark_filter=Product
//
// The ratio to the bare query is reported as the counter "vs_bare" of
// BM_ProductSearchVsBare (median search time ÷ median bare time, the two
// interleaved in one loop, in thread CPU time); "vs_rows_bare" is the ratio
// to the bare statements that also give the page's rows their figures (the
// count, then the page's products with stock, sale price and part number);
// "text_source_median_us" is the full-text hit source alone. Before timing,
// each kind checks that both bare forms and the search agree on the page's
// ids and the count, and the second on the rows' figures too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/product_data.h"
#include "app/startup.h"
#include "bench_shop.h"
#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/session.h"
#include "core/ulid.h"

namespace products_bench {
namespace {

using namespace qalix;
using json = wire::json;

struct World {
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::vector<test::GeneratedProduct> products;
  int saves = 0;

  World() {
    state = bench::start_bench_shop(root, "qalix-bench-");
    auto db = state->db.lock();
    auto& c = db.conn();
    bench::admin_with_modules(*state, c, {"variants"});
    products = test::insert_generated_products(c, 100000, 11);
    if (products.size() != 100000) std::abort();
  }
  ~World() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

World& world() {
  static World w;
  return w;
}


std::string search_args(const std::string& q) {
  return json{{"filter", {{"q", q}, {"includeInactive", false}, {"lowStock", false}}}}.dump();
}

// The kinds of search the counter makes: an exact barcode, a two-word name
// (brand and model: a few hundred hits), a three-letter fragment of a code,
// and a broad two-word text that hits one product in thirty.
std::string query_of(int kind) {
  auto& w = world();
  switch (kind) {
    case 0: return w.products[54321].barcode;
    case 1: return "sakura corolla";
    case 2: return w.products[77777].code.substr(3, 3);  // three digits from the middle of a code
    default: return "oil filter";
  }
}
const char* kind_name(int kind) {
  static const char* names[] = {"barcode", "two_words", "fragment", "broad_two_words"};
  return names[kind];
}

// The least SQL that gives the search's first page of ids (100 rows) and its
// count for each kind on this data: an exact barcode is one index lookup;
// the texts are the full-text match joined to live, active products, in name
// order, counted by a window.
std::string bare_sql(int kind) {
  if (kind == 0)
    return "SELECT p.id, COUNT(*) OVER () FROM product_variants v JOIN products p ON p.id = v.product_id "
           "WHERE v.barcode = ?1 AND v.barcode <> '' AND p.deleted_at IS NULL AND p.is_active = 1 "
           "ORDER BY p.name COLLATE NOCASE, p.id LIMIT 100";
  return "SELECT p.id, COUNT(*) OVER () FROM products_fts f JOIN products p ON p.id = f.rowid "
         "WHERE products_fts MATCH ?1 AND p.deleted_at IS NULL AND p.is_active = 1 "
         "ORDER BY p.name COLLATE NOCASE, p.id LIMIT 100";
}
std::string bare_arg(int kind) {
  switch (kind) {
    case 0: return query_of(0);
    case 1: return "\"sakura\" AND \"corolla\"";
    case 3: return "\"oil\" AND \"filter\"";
    default: return "\"" + query_of(kind) + "\"";
  }
}

// The same first page with every figure of its rows, as bare statements: the
// count, then the page's 100 products taken first and only their rows given
// the stock, sale price, part number and the names of their category, brand,
// unit and tyre size. Every product here has only its default variant.
constexpr const char* kRowFigures =
    "SELECT p.id, v.id, p.name, p.code, v.barcode, v.retail_price_paisa, v.cost_paisa, "
    "(SELECT COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s JOIN product_variants sv ON sv.id = s.variant_id "
    "WHERE sv.product_id = p.id), "
    "(SELECT COALESCE(uc.sale_price_paisa, (v.retail_price_paisa * uc.factor_milli + 500) / 1000) FROM "
    "unit_conversions uc WHERE uc.product_id = p.id AND uc.from_unit_id = p.sale_unit_id AND uc.to_unit_id = "
    "p.unit_id AND uc.sellable = 1 AND p.sale_unit_id <> p.unit_id LIMIT 1), "
    "(SELECT pn.number FROM part_numbers pn WHERE pn.product_id = p.id ORDER BY pn.kind <> 'part', pn.id LIMIT 1), "
    "p.kind, p.name_2, p.category_id, c.name, b.name, u.code, COALESCE(u.is_fractional, 0), "
    "v.discounted_price_paisa, p.reorder_point_milli, p.is_active, p.oil_grade, p.rack_location, p.sale_unit_id, "
    "t.width, t.profile, t.rim "
    "FROM keys k JOIN products p ON p.id = k.pid JOIN product_variants v ON v.product_id = p.id AND v.is_default = 1 "
    "LEFT JOIN categories c ON c.id = p.category_id LEFT JOIN brands b ON b.id = p.brand_id "
    "LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN tyre_specs t ON t.product_id = p.id "
    "ORDER BY p.name COLLATE NOCASE, p.id";

std::string rows_count_sql(int kind) {
  if (kind == 0)
    return "SELECT COUNT(*) FROM product_variants v JOIN products p ON p.id = v.product_id "
           "WHERE v.barcode = ?1 AND v.barcode <> '' AND p.deleted_at IS NULL AND p.is_active = 1";
  return "SELECT COUNT(*) FROM products_fts f JOIN products p ON p.id = f.rowid "
         "WHERE products_fts MATCH ?1 AND p.deleted_at IS NULL AND p.is_active = 1";
}
std::string rows_page_sql(int kind) {
  std::string keys =
      kind == 0 ? "WITH keys(pid) AS (SELECT p.id FROM product_variants v JOIN products p ON p.id = v.product_id "
                  "WHERE v.barcode = ?1 AND v.barcode <> '' AND p.deleted_at IS NULL AND p.is_active = 1 "
                  "ORDER BY p.name COLLATE NOCASE, p.id LIMIT 100) "
                : "WITH keys(pid) AS (SELECT p.id FROM products_fts f JOIN products p ON p.id = f.rowid "
                  "WHERE products_fts MATCH ?1 AND p.deleted_at IS NULL AND p.is_active = 1 "
                  "ORDER BY p.name COLLATE NOCASE, p.id LIMIT 100) ";
  return keys + kRowFigures;
}

// A page's rows as comparable lines: ids, names, codes, prices, cost, stock,
// sale price and part number.
struct PageRows {
  std::vector<std::string> lines;
  std::int64_t total = 0;
  bool operator==(const PageRows&) const = default;
};

PageRows run_rows_bare(int kind) {
  auto& w = world();
  auto db = w.state->db.lock();
  PageRows out;
  {
    auto st = db->prepare(rows_count_sql(kind));
    st->bind(1, bare_arg(kind));
    if (*st->step()) out.total = st->int_at(0).value();
  }
  auto st = db->prepare(rows_page_sql(kind));
  st->bind(1, bare_arg(kind));
  while (*st->step()) {
    std::string line;
    for (int c = 0; c < 10; ++c) line += std::string(st->lenient_text_at(c).value_or("null")) + "|";
    out.lines.push_back(line);
  }
  return out;
}

PageRows rows_of(const std::string& body) {
  const json j = json::parse(body);
  PageRows out;
  auto text = [](const json& v) {
    return v.is_null() ? std::string("null") : v.is_string() ? v.get<std::string>() : v.dump();
  };
  for (const auto& r : j["rows"]) {
    std::string line;
    for (const char* k : {"id", "variantId", "name", "code", "barcode", "retailPricePaisa", "costPaisa", "stockMilli",
                          "salePricePaisa", "partNumber"})
      line += text(r[k]) + "|";
    out.lines.push_back(line);
  }
  out.total = j["total"].get<std::int64_t>();
  return out;
}

struct PageIds {
  std::vector<std::int64_t> ids;
  std::int64_t total = 0;
  bool operator==(const PageIds&) const = default;
};

PageIds run_bare(int kind) {
  auto& w = world();
  auto db = w.state->db.lock();
  auto st = db->prepare(bare_sql(kind));
  st->bind(1, bare_arg(kind));
  PageIds out;
  while (*st->step()) {
    out.ids.push_back(st->int_at(0).value());
    out.total = st->int_at(1).value();
  }
  return out;
}

// The full-text hit source alone, as every search text with a word of three
// or more characters must run it (a barcode too): the part of the search the
// bare barcode lookup does not pay for.
std::int64_t run_text_source(int kind) {
  auto& w = world();
  auto db = w.state->db.lock();
  auto st = db->prepare("SELECT rowid FROM products_fts WHERE products_fts MATCH ?1");
  st->bind(1, kind == 0 ? "\"" + query_of(0) + "\"" : bare_arg(kind));
  std::int64_t n = 0;
  while (*st->step()) ++n;
  return n;
}

PageIds page_of(const std::string& body) {
  const json j = json::parse(body);
  PageIds out;
  for (const auto& r : j["rows"]) out.ids.push_back(r["id"].get<std::int64_t>());
  out.total = j["total"].get<std::int64_t>();
  return out;
}

// Empty when the search and the bare query agree for this kind.
std::string disagreement(int kind) {
  const auto out = commands::registry::run_invocation(*world().state, bench::command_entry("search_products"),
                                                      search_args(query_of(kind)));
  if (out.kind != commands::registry::Outcome::Kind::Ok) return out.body;
  const PageIds search = page_of(out.body), bare = run_bare(kind);
  if (search == bare) {
    if (rows_of(out.body) == run_rows_bare(kind)) return {};
    return "the bare statements with the rows' figures answer other rows";
  }
  return "the bare query disagrees: " + std::to_string(search.ids.size()) + " ids of " +
         std::to_string(search.total) + " against " + std::to_string(bare.ids.size()) + " of " +
         std::to_string(bare.total);
}

void BM_ProductBare(benchmark::State& bs) {
  world();  // built before the clock starts
  const int kind = static_cast<int>(bs.range(0));
  PageIds page;
  for (auto _ : bs) {
    page = run_bare(kind);
    benchmark::DoNotOptimize(page);
  }
  bs.counters["total"] = static_cast<double>(page.total);
  bs.SetLabel(kind_name(kind));
}

void BM_ProductSearch(benchmark::State& bs) {
  auto& w = world();
  const int kind = static_cast<int>(bs.range(0));
  const auto& e = bench::command_entry("search_products");
  const std::string args = search_args(query_of(kind));
  std::int64_t total = 0;
  for (auto _ : bs) {
    auto out = commands::registry::run_invocation(*w.state, e, args);
    if (out.kind != commands::registry::Outcome::Kind::Ok) {
      bs.SkipWithError(out.body.c_str());
      break;
    }
    benchmark::DoNotOptimize(out.body);
    total = static_cast<std::int64_t>(out.body.size());
  }
  bs.counters["bytes"] = static_cast<double>(total);
  bs.SetLabel(kind_name(kind));
}

// The bare query and the search, interleaved in one loop, so the ratio
// compares the two on the same data, cache state and machine load; measured
// in processor time of this thread.
void BM_ProductSearchVsBare(benchmark::State& bs) {
  auto& w = world();
  const int kind = static_cast<int>(bs.range(0));
  if (auto why = disagreement(kind); !why.empty()) {
    bs.SkipWithError(why.c_str());
    return;
  }
  const auto& e = bench::command_entry("search_products");
  const std::string args = search_args(query_of(kind));
  std::vector<double> search_ms, bare_ms, text_ms, rows_ms;
  for (auto _ : bs) {
    const double t0 = bench::thread_cpu_ms();
    benchmark::DoNotOptimize(run_bare(kind));
    const double t1 = bench::thread_cpu_ms();
    auto out = commands::registry::run_invocation(*w.state, e, args);
    benchmark::DoNotOptimize(out.body);
    const double t2 = bench::thread_cpu_ms();
    benchmark::DoNotOptimize(run_text_source(kind));
    const double t3 = bench::thread_cpu_ms();
    benchmark::DoNotOptimize(run_rows_bare(kind));
    const double t4 = bench::thread_cpu_ms();
    bare_ms.push_back(t1 - t0);
    search_ms.push_back(t2 - t1);
    text_ms.push_back(t3 - t2);
    rows_ms.push_back(t4 - t3);
  }
  const double s = bench::median(search_ms), b = bench::median(bare_ms);
  bs.counters["search_median_us"] = s * 1000;
  bs.counters["bare_median_us"] = b * 1000;
  bs.counters["vs_bare"] = b > 0 ? s / b : 0;
  bs.counters["text_source_median_us"] = bench::median(text_ms) * 1000;
  const double r = bench::median(rows_ms);
  bs.counters["rows_bare_median_us"] = r * 1000;
  bs.counters["vs_rows_bare"] = r > 0 ? s / r : 0;
  bs.SetLabel(kind_name(kind));
}

void BM_ProductSave10Variants(benchmark::State& bs) {
  auto& w = world();
  const auto& e = bench::command_entry("save_product");
  for (auto _ : bs) {
    const int n = w.saves++;
    json variants = json::array();
    json sizes = json::array();
    for (int i = 0; i < 10; ++i) {
      const std::string size = "S" + std::to_string(i);
      sizes.push_back(size);
      variants.push_back({{"option1", size},
                          {"option2", ""},
                          {"sku", "SKU-" + std::to_string(n) + "-" + size},
                          {"barcode", "77" + std::to_string(n * 100 + i)},
                          {"retailPricePaisa", 150000 + i * 1000},
                          {"isActive", true}});
    }
    json data = {{"kind", "stock"},          {"name", "Polo shirt " + std::to_string(n)},
                 {"name2", ""},              {"code", "POLO-" + std::to_string(n)},
                 {"barcode", "66" + std::to_string(n)}, {"details", "Cotton"},
                 {"retailPricePaisa", 150000}, {"costPaisa", 90000},
                 {"reorderPointMilli", 5000}, {"autoReorder", false},
                 {"commissionKind", "inherit"}, {"commissionValue", 0},
                 {"isSerialized", false},    {"hasBatches", false},
                 {"warrantyMonths", 0},      {"rackLocation", "A1"},
                 {"oilGrade", ""},           {"isActive", true},
                 {"attributes", {{{"key", "Fabric"}, {"value", "Cotton"}}}},
                 {"partNumbers", json::array()}, {"fitments", json::array()},
                 {"packagePrices", json::array()}, {"options", {{{"name", "Size"}, {"values", sizes}}}},
                 {"variants", variants}};
    const std::string args = json{{"id", nullptr}, {"input", {{"data", data}, {"image", {{"kind", "keep"}}}}}}.dump();
    auto out = commands::registry::run_invocation(*w.state, e, args);
    if (out.kind != commands::registry::Outcome::Kind::Ok) {
      bs.SkipWithError(out.body.c_str());
      break;
    }
  }
}

BENCHMARK(BM_ProductBare)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductSearch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductSearchVsBare)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ProductSave10Variants)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace products_bench
