// The product search: one page of sellable variants and the count of all.
//
// The statement text is assembled from fixed fragments; every value the user
// typed is bound as a parameter (?1, ?2, … in the order the fragments add
// them) and only LIMIT and OFFSET, which are integers, are written into the
// text.
#include <algorithm>
#include <variant>

#include "core/paging.h"
#include "core/search.h"
#include "core/text.h"
#include "db/repo/products/products.h"
#include "db/repo/query_params.h"

namespace qalix::db::products {
namespace {

using Params = db::QueryParams;

// A product is listed once through its default variant while it has no
// active option variant, otherwise once per active option variant. The
// option variant that hides a default one is looked for with a left join,
// checked in the WHERE clause (kSellable): one index probe that, for the
// common product with a single variant, never reads a row (the candidate is
// the default variant itself, which x.id <> v.id rules out from the index).
constexpr const char* kVariantJoins =
    " JOIN product_variants v ON v.product_id = p.id AND v.deleted_at IS NULL"
    " LEFT JOIN product_variants x ON v.is_default = 1 AND x.product_id = p.id AND x.id <> v.id"
    " AND x.is_default = 0 AND x.is_active = 1 AND x.deleted_at IS NULL";
constexpr const char* kSellable = "((v.is_default = 1 AND x.id IS NULL) OR (v.is_default = 0 AND v.is_active = 1))";

constexpr const char* kRowColumns =
    "SELECT p.id, v.id AS variant_id, p.kind, p.name, p.name_2, p.code, v.barcode, p.category_id, "
    "c.name AS category_name, b.name AS brand_name, u.code AS unit_code, COALESCE(u.is_fractional, 0) AS is_fractional, "
    "v.retail_price_paisa, v.discounted_price_paisa, v.cost_paisa, "
    "CASE WHEN v.is_default = 1 THEN (SELECT COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s "
    "JOIN product_variants sv ON sv.id = s.variant_id WHERE sv.product_id = p.id) "
    "ELSE (SELECT COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s WHERE s.variant_id = v.id) END AS stock_milli, "
    "(SELECT COALESCE(uc.sale_price_paisa, (v.retail_price_paisa * uc.factor_milli + 500) / 1000) "
    "FROM unit_conversions uc WHERE uc.product_id = p.id AND uc.from_unit_id = p.sale_unit_id "
    "AND uc.to_unit_id = p.unit_id AND uc.sellable = 1 AND p.sale_unit_id <> p.unit_id LIMIT 1) AS sale_price_paisa, "
    "CASE WHEN v.is_default = 1 THEN '' ELSE TRIM(v.option1_value || CASE WHEN v.option1_value <> '' AND "
    "v.option2_value <> '' THEN ' / ' ELSE '' END || v.option2_value) END AS variant_label, "
    "(SELECT pn.number FROM part_numbers pn WHERE pn.product_id = p.id ORDER BY pn.kind <> 'part', pn.id LIMIT 1) "
    "AS part_number, "
    "p.reorder_point_milli, p.is_active, p.oil_grade, p.rack_location, p.sale_unit_id, t.width, t.profile, t.rim, "
    "page.total, p.has_batches "
    "FROM page JOIN products p ON p.id = page.pid JOIN product_variants v ON v.id = page.vid "
    "LEFT JOIN categories c ON c.id = p.category_id LEFT JOIN brands b ON b.id = p.brand_id "
    "LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN tyre_specs t ON t.product_id = p.id "
    "ORDER BY page.r, p.name COLLATE NOCASE, v.id";

// "185/65 R15", "185 R15", or none without a width or a rim.
Result<std::optional<std::string>> tyre_size_text(const db::Stmt& st, int width_col) {
  const auto width = QX_TRY(st.opt_int_at(width_col));
  const auto profile = QX_TRY(st.opt_int_at(width_col + 1));
  const auto rim = QX_TRY(st.opt_int_at(width_col + 2));
  if (!width || !rim) return std::optional<std::string>{};
  std::string s = std::to_string(*width);
  if (profile) s += "/" + std::to_string(*profile);
  return std::optional<std::string>(s + " R" + std::to_string(*rim));
}

bool all_digits(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string digits_of(std::string_view t) {
  std::string d;
  for (char c : t)
    if (c >= '0' && c <= '9') d.push_back(c);
  return d;
}

// The first fifteen columns both product row reads share: identity, names,
// codes, category, brand, unit and prices (the cost only for those who see it).
Status read_row_head(const db::Stmt& st, CostView cost_seen, ProductRow& r) {
  r.id = QX_TRY(st.int_at(0));
  r.variantId = QX_TRY(st.int_at(1));
  r.kind = parse_product_kind(QX_TRY(st.text_at(2)));
  r.name = QX_TRY(st.text_at(3));
  r.name2 = QX_TRY(st.text_at(4));
  r.code = QX_TRY(st.text_at(5));
  r.barcode = QX_TRY(st.text_at(6));
  r.categoryId = QX_TRY(st.opt_int_at(7));
  r.categoryName = QX_TRY(st.opt_text_at(8));
  r.brandName = QX_TRY(st.opt_text_at(9));
  r.unitCode = QX_TRY(st.opt_text_at(10));
  r.isFractional = QX_TRY(st.flag_at(11));
  r.retailPricePaisa = QX_TRY(st.int_at(12));
  r.discountedPricePaisa = QX_TRY(st.opt_int_at(13));
  r.costPaisa = cost_seen.show(QX_TRY(st.int_at(14)));
  return {};
}

}  // namespace

Result<std::vector<ProductRow>> list_all_product_rows(db::Connection& conn, CostView cost_seen) {
  std::string sql =
      "SELECT p.id, v.id, p.kind, p.name, p.name_2, p.code, v.barcode, p.category_id, c.name, b.name, u.code, "
      "COALESCE(u.is_fractional, 0), v.retail_price_paisa, v.discounted_price_paisa, v.cost_paisa, "
      "(SELECT pn.number FROM part_numbers pn WHERE pn.product_id = p.id ORDER BY pn.kind <> 'part', pn.id LIMIT 1), "
      "p.reorder_point_milli, p.is_active, p.oil_grade, p.rack_location, t.width, t.profile, t.rim, "
      "CASE WHEN v.is_default = 1 THEN '' ELSE TRIM(v.option1_value || CASE WHEN v.option1_value <> '' AND "
      "v.option2_value <> '' THEN ' / ' ELSE '' END || v.option2_value) END "
      "FROM products p";
  sql += kVariantJoins;
  sql += " LEFT JOIN categories c ON c.id = p.category_id LEFT JOIN brands b ON b.id = p.brand_id"
         " LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN tyre_specs t ON t.product_id = p.id WHERE ";
  sql += kSellable;
  sql += " AND p.deleted_at IS NULL ORDER BY p.name COLLATE NOCASE, v.id";
  auto st = QX_TRY(conn.prepare(sql));
  std::vector<ProductRow> out;
  while (QX_TRY(st.step())) {
    ProductRow r;
    QX_CHECK(read_row_head(st, cost_seen, r));
    r.partNumber = QX_TRY(st.opt_text_at(15));
    r.reorderPointMilli = QX_TRY(st.int_at(16));
    r.isActive = QX_TRY(st.flag_at(17));
    r.oilGrade = QX_TRY(st.text_at(18));
    r.rackLocation = QX_TRY(st.text_at(19));
    r.tyreSize = QX_TRY(tyre_size_text(st, 20));
    r.variantLabel = QX_TRY(st.text_at(23));
    out.push_back(std::move(r));
  }
  return out;
}

Result<SearchResult> search_product_rows(db::Connection& conn, const ProductFilter& filter, CostView cost_seen) {
  Params params;
  const auto typed = cap_search_text(filter.q);
  if (!typed) return SearchResult{};
  const std::string t(*typed);

  // Hit sources. A product takes the best rank of the sources that find it:
  // the exact ones (rank 0) are gathered first, without repeats, and the tyre
  // size (rank 1) and the text (rank 2) leave out what a better source found,
  // so every product comes once and nothing needs grouping afterwards.
  std::string with;
  if (!t.empty()) {
    const std::string p1 = params.add(t);
    // The barcode and SKU indexes cover non-empty values only; T is never
    // empty here, so the extra terms change no result and let them be used.
    with = "WITH exact(id) AS MATERIALIZED (SELECT id FROM products WHERE code = ";
    with += p1;
    with += " COLLATE NOCASE UNION SELECT product_id FROM product_variants WHERE barcode = ";
    with += p1;
    with += " AND barcode <> '' UNION SELECT product_id FROM product_variants WHERE sku = ";
    with += p1;
    with += " COLLATE NOCASE AND sku <> ''";
    const std::string key = make_search_key(t);
    if (key.size() >= 3) with += " UNION SELECT product_id FROM part_numbers WHERE number_key = " + params.add(key);
    with += "), ";
    std::string hits = "SELECT id, 0 FROM exact";
    const std::string d = digits_of(t);
    const bool tyre = d.size() == 6 || d.size() == 7;
    if (tyre) {
      with += "tyre(id) AS MATERIALIZED (SELECT product_id FROM tyre_specs WHERE size_key = ";
      with += params.add(d);
      with += " AND product_id NOT IN exact), ";
      hits += " UNION ALL SELECT id, 1 FROM tyre";
    }
    // A text hit that a better source found already.
    auto found_better = [&](const std::string& id) {
      std::string s = " AND " + id + " NOT IN exact";
      if (tyre) s += " AND " + id + " NOT IN tyre";
      return s;
    };
    if (all_digits(t) && t.size() >= 3) {
      // The products whose name, second name or code holds these digits,
      // the same the trigram index would find, from the kept endings of
      // their digit runs: the endings that begin with the text.
      const std::string from = params.add(t);
      const std::string to = params.add(t + ":");  // ':' follows '9'
      hits += " UNION ALL SELECT DISTINCT product_id, 2 FROM product_digit_runs WHERE digits >= " + from +
              " AND digits < " + to;
      hits += found_better("product_id");
    } else if (auto m = build_fts_match(t)) {
      const auto shorts = build_short_term_patterns(t);
      // The index's row ids are product ids; products is joined only when
      // short words must be looked for in its columns.
      std::string s = shorts.empty() ? "SELECT rowid, 2 FROM products_fts WHERE products_fts MATCH " + params.add(*m)
                                     : "SELECT f.rowid, 2 FROM products_fts f JOIN products n ON n.id = f.rowid "
                                       "WHERE products_fts MATCH " + params.add(*m);
      for (auto& pat : shorts) {
        const std::string p = params.add(pat);
        s += " AND (n.name LIKE " + p + " ESCAPE '\\' OR n.name_2 LIKE " + p + " ESCAPE '\\' OR n.code LIKE " + p +
             " ESCAPE '\\')";
      }
      hits += " UNION ALL ";
      hits += s;
      hits += found_better(shorts.empty() ? "rowid" : "f.rowid");
    } else {
      const std::string p = params.add(strip_like_wildcards(t) + "%");
      hits += " UNION ALL SELECT id, 2 FROM products WHERE (name LIKE " + p + " OR code LIKE " + p + ")";
      hits += found_better("id");
    }
    with += "hits(hit_id, hit_rank) AS (";
    with += hits;
    with += "), ";
  }

  std::vector<std::string> conds{kSellable, "p.deleted_at IS NULL"};
  if (!filter.includeInactive) conds.push_back("p.is_active = 1");
  if (filter.categoryId) {
    const std::string p = params.add(*filter.categoryId);
    conds.push_back("(p.category_id = " + p + " OR c.parent_id = " + p + ")");
  }
  if (filter.kind) conds.push_back("p.kind = " + params.add(std::string(product_kind_text(*filter.kind))));
  if (filter.fits) {
    const std::string make(text::trim(filter.fits->make));
    if (!make.empty()) {
      const std::string a = params.add(make);
      const std::string b = params.add(std::string(text::trim(filter.fits->model)));
      const std::string c = filter.fits->year ? params.add(*filter.fits->year) : params.add(nullptr);
      conds.push_back("EXISTS (SELECT 1 FROM part_compatibility pc WHERE pc.product_id = p.id AND pc.make = " + a +
                      " COLLATE NOCASE AND (pc.model = '' OR " + b + " = '' OR pc.model = " + b +
                      " COLLATE NOCASE) AND (" + c + " IS NULL OR ((pc.year_from IS NULL OR pc.year_from <= " + c +
                      ") AND (pc.year_to IS NULL OR pc.year_to >= " + c + "))))");
    }
  }
  if (filter.quickSale) conds.push_back("p.quick_sale = 1");
  if (filter.lowStock)
    conds.push_back(
        "p.kind = 'stock' AND (SELECT COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s JOIN product_variants sv "
        "ON sv.id = s.variant_id WHERE sv.product_id = p.id) <= p.reorder_point_milli");

  std::string where;
  for (std::size_t i = 0; i < conds.size(); ++i) where += (i ? " AND " : "") + conds[i];

  const std::int64_t limit = page_limit(filter.limit);
  const std::int64_t offset = page_offset(filter.offset);

  // The matching rows are gathered once, bare (ids, rank and name); the page
  // is the best of them by a bounded sort and the count one pass over them.
  // Only the page's rows then get the per-row figures (stock, sale price,
  // part number), so a text that hits thousands of products pays for the
  // matching once and for the figures only a page at a time.
  // Only the category condition reads the category row; a left join on its
  // key never changes which rows match, so it is left out without one.
  const std::string catjoin =
      filter.categoryId ? " LEFT JOIN categories c ON c.id = p.category_id " : std::string(" ");
  const std::string hitjoin = with.empty() ? "" : " JOIN hits h ON h.hit_id = p.id";
  std::string matched = "SELECT p.id, v.id, ";
  matched += with.empty() ? "0" : "h.hit_rank";
  matched += ", p.name FROM products p";
  matched += hitjoin;
  matched += kVariantJoins;
  matched += catjoin;
  matched += " WHERE ";
  matched += where;
  const std::string head = with.empty() ? std::string("WITH ") : with;
  std::string ctes = head;
  ctes += "matched(pid, vid, r, name) AS MATERIALIZED (";
  ctes += matched;
  ctes += "), page(pid, vid, r, total) AS (SELECT pid, vid, r, (SELECT COUNT(*) FROM matched) FROM matched ";
  ctes += "ORDER BY r, name COLLATE NOCASE, vid LIMIT " + std::to_string(limit);
  ctes += " OFFSET " + std::to_string(offset) + ") ";
  ctes += kRowColumns;
  auto st = QX_TRY(conn.prepare(ctes));
  params.bind(st);
  SearchResult out;
  bool counted = false;
  while (QX_TRY(st.step())) {
    ProductRow r;
    QX_CHECK(read_row_head(st, cost_seen, r));
    r.stockMilli = QX_TRY(st.int_at(15));
    r.salePricePaisa = QX_TRY(st.opt_int_at(16));
    r.variantLabel = QX_TRY(st.text_at(17));
    r.partNumber = QX_TRY(st.opt_text_at(18));
    r.reorderPointMilli = QX_TRY(st.int_at(19));
    r.isActive = QX_TRY(st.flag_at(20));
    r.oilGrade = QX_TRY(st.text_at(21));
    r.rackLocation = QX_TRY(st.text_at(22));
    const auto sale_unit = QX_TRY(st.opt_int_at(23));
    if (r.salePricePaisa) r.saleUnitId = sale_unit;
    r.tyreSize = QX_TRY(tyre_size_text(st, 24));
    r.sellableMilli = r.stockMilli;
    out.total = QX_TRY(st.int_at(27));
    if (QX_TRY(st.flag_at(28))) out.batched_variant_ids.push_back(r.variantId);
    counted = true;
    out.rows.push_back(std::move(r));
  }
  if (!counted) {
    // An empty page (no match, or an offset past the end) carries no count.
    std::string sql = head;
    sql += "matched(pid, vid, r, name) AS (";
    sql += matched;
    sql += ") SELECT COUNT(*) FROM matched";
    auto count = QX_TRY(conn.prepare(sql));
    params.bind(count);
    if (QX_TRY(count.step())) out.total = QX_TRY(count.int_at(0));
  }
  return out;
}

}  // namespace qalix::db::products
