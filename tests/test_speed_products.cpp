// The product search answers exactly as its plain statements do. A database
// of the last version without the search's speed objects gets them at start;
// then, on a random catalogue whose names, codes, barcodes, SKUs, part
// numbers and tyre sizes deliberately share digits, prefixes and whole codes
// with each other, edited and deleted from between rounds, the search gives
// the rows, order and total of the plain count and page statements (every
// hit source as the rule lists it, the text one through the trigram index)
// for whole codes and near-codes of every kind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/paging.h"
#include "core/search.h"
#include "db/migrations.h"
#include "db/repo/products/products.h"
#include "schema_test_util.h"

namespace qalix::speed_products {
namespace {

using test::count;
using test::opt;
using test::exec;

using Arg = test::SqlArg;


// Keeps the ASCII digits in their order: "185/65 R15" gives "1856515".
std::string digits_of(const std::string& t) {
  std::string d;
  for (char c : t)
    if (c >= '0' && c <= '9') d.push_back(c);
  return d;
}

// The search's plain statements: the hit sources, conditions, count and page
// as the rule writes them.
std::pair<std::int64_t, std::vector<std::string>> plain_search(db::Connection& conn,
                                                               const db::products::ProductFilter& f) {
  const std::string t(*cap_search_text(f.q));
  std::vector<Arg> args;
  // Returns the placeholder of the value just stored. Call it only where the source is really
  // added, or args would hold a value that no statement uses.
  auto add = [&](Arg a) {
    args.push_back(std::move(a));
    return "?" + std::to_string(args.size());
  };
  std::string with, hitjoin, order = "p.name COLLATE NOCASE, v.id";
  if (!t.empty()) {
    std::vector<std::string> src;
    // One parameter serves three comparisons. Code and SKU ignore ASCII case while the barcode
    // must match exactly, and all of them rank 0.
    const std::string p1 = add(t);
    src.push_back("SELECT id, 0 AS rank FROM products WHERE code = " + p1 +
                  " COLLATE NOCASE UNION ALL SELECT product_id, 0 FROM product_variants WHERE barcode = " + p1 +
                  " OR sku = " + p1 + " COLLATE NOCASE");
    const std::string key = make_search_key(t);
    // Compared with number_key, which add_product fills through the same make_search_key, so both
    // sides are reduced in the same way. Keys under three characters are not looked up.
    if (key.size() >= 3) src.push_back("SELECT product_id, 0 FROM part_numbers WHERE number_key = " + add(key));
    const std::string d = digits_of(t);
    // Only six or seven digits can be a tyre size, so "1850012" adds this source and a barcode of
    // thirteen digits does not. It ranks 1, behind whole codes and before text.
    if (d.size() == 6 || d.size() == 7) src.push_back("SELECT product_id, 1 FROM tyre_specs WHERE size_key = " + add(d));
    if (auto m = build_fts_match(t)) {
      std::string s = "SELECT f.rowid, 2 FROM products_fts f JOIN products n ON n.id = f.rowid WHERE products_fts "
                      "MATCH " + add(*m);
      for (const auto& pat : build_short_term_patterns(t)) {
        const std::string p = add(pat);
        s += " AND (n.name LIKE " + p + " ESCAPE '\\' OR n.name_2 LIKE " + p + " ESCAPE '\\' OR n.code LIKE " + p +
             " ESCAPE '\\')";
      }
      src.push_back(s);
    } else {
      // Used when the text has no term for the index, such as two digits. It looks at the start of
      // the name or code and not at name_2, and it applies whatever the other sources found.
      const std::string p = add(strip_like_wildcards(t) + "%");
      src.push_back("SELECT id, 2 FROM products WHERE name LIKE " + p + " OR code LIKE " + p);
    }
    with = "WITH hits(id, rank) AS (";
    for (std::size_t i = 0; i < src.size(); ++i) with += (i ? " UNION ALL " : "") + src[i];
    with += ") ";
    // A product whose code, part number and name all match appears several times in hits.
    // MIN(rank) keeps it once at its best rank; otherwise the join would repeat its rows and raise
    // the total.
    hitjoin = " JOIN (SELECT id AS hit_id, MIN(rank) AS hit_rank FROM hits GROUP BY id) h ON h.hit_id = p.id";
    order = "h.hit_rank, " + order;
  }
  std::string where = " WHERE p.deleted_at IS NULL";
  if (!f.includeInactive) where += " AND p.is_active = 1";
  // The default variant stands for the product only while no other variant is active and
  // undeleted; otherwise each of those gets its own row. The default's own is_active is not asked,
  // so a default that is switched off can still be listed.
  const std::string sellable =
      " JOIN product_variants v ON v.product_id = p.id AND v.deleted_at IS NULL AND ((v.is_default = 1 AND NOT "
      "EXISTS (SELECT 1 FROM product_variants x WHERE x.product_id = p.id AND x.is_default = 0 AND x.is_active = 1 "
      "AND x.deleted_at IS NULL)) OR (v.is_default = 0 AND v.is_active = 1))";
  // This counts variant rows, not products: a product with two sellable options adds 2 to the
  // total.
  const auto total = test::rows(conn,
                                with + "SELECT COUNT(*) FROM products p" + sellable +
                                    " LEFT JOIN categories c ON c.id = p.category_id " + hitjoin + where,
                                args);
  // A default variant shows the stock of all the product's variants, another one only its own. The
  // part number prefers kind "part", because the comparison kind <> 'part' sorts 0 before 1, and
  // then takes the lowest id.
  const auto page = test::rows(
      conn,
      with +
          "SELECT p.id, v.id, p.kind, p.name, p.name_2, p.code, v.barcode, CASE WHEN v.is_default = 1 THEN (SELECT "
          "COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s JOIN product_variants sv ON sv.id = s.variant_id WHERE "
          "sv.product_id = p.id) ELSE (SELECT COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s WHERE s.variant_id = "
          "v.id) END, CASE WHEN v.is_default = 1 THEN '' ELSE TRIM(v.option1_value || CASE WHEN v.option1_value <> "
          "'' AND v.option2_value <> '' THEN ' / ' ELSE '' END || v.option2_value) END, (SELECT pn.number FROM "
          "part_numbers pn WHERE pn.product_id = p.id ORDER BY pn.kind <> 'part', pn.id LIMIT 1), p.is_active, "
          "t.width FROM products p" +
          sellable + " LEFT JOIN categories c ON c.id = p.category_id LEFT JOIN tyre_specs t ON t.product_id = p.id " +
          hitjoin + where + " ORDER BY " + order + " LIMIT " + std::to_string(page_limit(f.limit)) + " OFFSET " +
          std::to_string(page_offset(f.offset)),
      args);
  return {total.empty() ? -1 : std::stoll(total[0]), page};
}

std::vector<std::string> lines_of(const std::vector<db::products::ProductRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string width = "NULL";
    // The row carries the whole size as text while the plain page gives the width alone, so the
    // text is cut at the first slash or space: "185/65 R15" gives "185".
    if (r.tyreSize) width = r.tyreSize->substr(0, r.tyreSize->find_first_of("/ "));
    out.push_back(std::to_string(r.id) + "|" + std::to_string(r.variantId) + "|" +
                  db::products::product_kind_text(r.kind) + "|" + r.name + "|" + r.name2 + "|" + r.code + "|" +
                  r.barcode + "|" + std::to_string(r.stockMilli) + "|" + r.variantLabel + "|" + opt(r.partNumber) +
                  "|" + std::to_string(r.isActive ? 1 : 0) + "|" + width);
  }
  return out;
}

// A catalogue of digit strings that meet each other: barcodes that share
// long prefixes, codes that are barcodes, prefixes or pieces of them, SKUs
// and part numbers that repeat other products' codes, names that hold whole
// barcodes and tyre sizes of six or seven digits.
class SpeedProductsTest : public test::OldDatabaseTest {
 protected:
  // A fixed seed, set before the test makes its first draw, gives the same catalogue, edits and
  // searches on each run.
  SpeedProductsTest() { rng_.seed(37102); }
  template <class T>
  const T& any(const std::vector<T>& v) {
    // The list must not be empty. The result refers into the list, so copy it before remember()
    // adds to the same list and may move its elements.
    return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
  }

  std::string barcode() {
    // Seven digits, "8960100" to "8960103", followed by six more. About half of those come from 0
    // to 2 only, which makes longer shared runs likely.
    std::string b = "8960" + std::to_string(100 + pick(4));  // a few long shared prefixes
    while (b.size() < 13) b.push_back(static_cast<char>('0' + pick(pick(2) ? 3 : 10)));
    return b;
  }
  // A digit string near the known ones: a whole one, a prefix, an ending, a
  // middle piece, one digit changed, or one digit longer.
  std::string near_code() {
    // Needs a non-empty digits_. Entries have at least three digits, so size - 2 below is at least
    // 1 and each cut keeps three digits or more: for a length of 13 the prefix has 3 to 13 and the
    // ending starts at 0 to 10.
    std::string s = any(digits_);
    switch (pick(6)) {
      case 0: return s;
      case 1: return s.substr(0, 3 + static_cast<std::size_t>(pick(static_cast<int>(s.size()) - 2)));
      case 2: return s.substr(static_cast<std::size_t>(pick(static_cast<int>(s.size()) - 2)));
      case 3: {
        const auto from = static_cast<std::size_t>(pick(static_cast<int>(s.size()) - 2));
        return s.substr(from, 3 + static_cast<std::size_t>(pick(5)));
      }
      // The new digit may equal the old one, which leaves a whole known code.
      case 4: s[static_cast<std::size_t>(pick(static_cast<int>(s.size())))] = static_cast<char>('0' + pick(10)); return s;
      default: return s + static_cast<char>('0' + pick(10));
    }
  }
  std::string name() {
    static const std::vector<std::string> words = {"Oil", "Filter", "Pad", "12V", "500ml", "CD70", "4T", "Bulb"};
    std::string n = any(words);
    // The check for an empty digits_ is needed for the first products, which are named before any
    // digit string has been remembered.
    if (pick(3) == 0 && !digits_.empty()) n += " " + near_code();
    if (pick(3) == 0) n += " " + any(words);
    return n;
  }
  std::string code() {
    switch (pick(5)) {
      case 0: return "AB-" + std::to_string(pick(1000));
      case 1: return digits_.empty() ? "0001" : near_code();
      case 2: return std::to_string(1850000 + pick(20));  // a tyre size's digits
      case 3: return "";
      default: return std::to_string(pick(100000));
    }
  }
  void remember(const std::string& s) {
    // near_code() relies on this filter for its lengths. Shorter or mixed texts such as "AB-12" go
    // to texts_ only. Nothing is taken out again, so codes that were changed or removed are still
    // searched for.
    if (s.size() >= 3 && digits_of(s) == s) digits_.push_back(s);
    if (!s.empty()) texts_.push_back(s);
  }

  void add_product(db::Connection& conn) {
    const std::string n = name(), c = code();
    const std::string n2 = !digits_.empty() && pick(4) == 0 ? near_code() : std::string();
    auto st = conn.prepare(
        "INSERT INTO products (uuid, name, name_2, code, is_active, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'x', 'x')");
    ASSERT_TRUE(st.ok());
    // made_ numbers products and variants together and keeps counting through the edits, so no
    // uuid is used twice.
    st->bind_all("P" + std::to_string(++made_), n, n2, c, static_cast<std::int64_t>(pick(6) != 0));
    ASSERT_TRUE(st->run().ok());
    const std::int64_t id = conn.last_insert_rowid();
    products_.push_back(id);
    remember(c);
    // Each product gets exactly one default variant, and about one in five gets one or two more,
    // so both halves of the sellable rule are met.
    add_variant(conn, id, true);
    for (int k = pick(5) == 0 ? 1 + pick(2) : 0; k > 0; --k) add_variant(conn, id, false);
    if (pick(5) == 0) {
      // Half of the part numbers repeat a text used elsewhere, so one search can reach two
      // products through different sources.
      const std::string number = pick(2) ? any(texts_) : barcode();
      auto pn = conn.prepare(
          "INSERT INTO part_numbers (product_id, kind, number, number_key, created_at) VALUES (?1, ?2, ?3, ?4, 'x')");
      ASSERT_TRUE(pn.ok());
      pn->bind_all(id, std::string(pick(2) ? "part" : "oem"), number, make_search_key(number));
      ASSERT_TRUE(pn->run().ok());
      // The reduced key is remembered, not the number as written, so later codes and searches use
      // the form the lookup compares.
      remember(make_search_key(number));
    }
    if (pick(6) == 0) {
      // Either the full seven digits, such as "1850012", or the first six, "185000" or "185001".
      // The codes from code() use the same numbers, so a code and a tyre size can meet in one
      // search.
      const std::string size = std::to_string(1850000 + pick(20)).substr(0, 6 + static_cast<std::size_t>(pick(2)));
      auto ty = conn.prepare("INSERT INTO tyre_specs (product_id, width, rim, size_key) VALUES (?1, 185, 15, ?2)");
      ASSERT_TRUE(ty.ok());
      ty->bind_all(id, size);
      ASSERT_TRUE(ty->run().ok());
      remember(size);
    }
  }

  void add_variant(db::Connection& conn, std::int64_t product, bool is_default) {
    const std::string b = pick(5) ? barcode() : std::string();
    const std::string sku = pick(3) == 0 && !texts_.empty() ? any(texts_) : std::string();
    auto st = conn.prepare(
        "INSERT INTO product_variants (uuid, product_id, is_default, sku, barcode, option1_value, is_active, "
        "deleted_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'x', 'x')");
    ASSERT_TRUE(st.ok());
    std::optional<std::string> deleted;
    // Only extra variants are inserted as deleted. If all of a product's extras are deleted or
    // inactive, the default has to stand for it again.
    if (!is_default && pick(4) == 0) deleted = "x";
    st->bind_all("V" + std::to_string(++made_), product, static_cast<std::int64_t>(is_default), sku, b,
                 is_default ? std::string() : "S" + std::to_string(pick(5)),
                 static_cast<std::int64_t>(pick(4) != 0), deleted);
    ASSERT_TRUE(st->run().ok());
    variants_.push_back(conn.last_insert_rowid());
    remember(b);
    remember(sku);
  }

  // Renamed products and codes (taking other products' digits), new second
  // names, barcodes and SKUs changed, products deleted and brought back,
  // switched off, removed for good, and new ones.
  void edit(db::Connection& conn) {
    // Ids of products removed for good stay in products_, so an update may match no row; that edit
    // then changes nothing.
    auto product = [&] { return any(products_); };
    for (int k = 0; k < 15; ++k) {
      switch (pick(9)) {
        case 0: {
          auto st = conn.prepare("UPDATE products SET name = ?1 WHERE id = ?2");
          st->bind_all(name(), product());
          ASSERT_TRUE(st->run().ok());
          break;
        }
        case 1: {
          const std::string c = code();
          auto st = conn.prepare("UPDATE products SET code = ?1 WHERE id = ?2");
          st->bind_all(c, product());
          ASSERT_TRUE(st->run().ok());
          remember(c);
          break;
        }
        case 2: {
          auto st = conn.prepare("UPDATE products SET name_2 = ?1 WHERE id = ?2");
          st->bind_all(near_code(), product());
          ASSERT_TRUE(st->run().ok());
          break;
        }
        case 3: {
          // One time in three the barcode is a digit string already in use, perhaps another
          // product's code or size. The SKU is not remembered below, because it is empty or comes
          // from texts_.
          const std::string b = pick(3) ? barcode() : any(digits_);
          auto st = conn.prepare("UPDATE product_variants SET barcode = ?1, sku = ?2 WHERE id = ?3");
          st->bind_all(b, pick(2) ? any(texts_) : std::string(), any(variants_));
          ASSERT_TRUE(st->run().ok());
          remember(b);
          break;
        }
        case 4: exec(conn, "UPDATE products SET deleted_at = 'x' WHERE id = " + std::to_string(product())); break;
        case 5: exec(conn, "UPDATE products SET deleted_at = NULL WHERE id = " + std::to_string(product())); break;
        case 6:
          exec(conn, "UPDATE products SET is_active = 1 - is_active WHERE id = " + std::to_string(product()));
          break;
        case 7: {
          // Removed for good with everything that hangs on it.
          const std::string id = std::to_string(product());
          // The rows that name the product go first, and the product itself last, so none of them
          // is left pointing at a missing id.
          for (const char* table : {"part_numbers", "tyre_specs", "product_variants"})
            exec(conn, std::string("DELETE FROM ") + table + " WHERE product_id = " + id);
          exec(conn, "DELETE FROM products WHERE id = " + id);
          break;
        }
        default: add_product(conn); break;
      }
    }
  }

  int made_ = 0;
  std::vector<std::int64_t> products_, variants_;
  std::vector<std::string> digits_, texts_;
};

TEST_F(SpeedProductsTest, SearchAnswersAsItsPlainStatementsForCodesAndNearCodesThroughEdits) {
  auto conn = old_database();
  for (int i = 0; i < 300; ++i) add_product(conn);
  // A name that holds another product's whole barcode, and a code that is one.
  exec(conn, "UPDATE products SET name = 'Pad ' || (SELECT barcode FROM product_variants WHERE barcode <> '' "
             "ORDER BY id LIMIT 1) WHERE id = (SELECT MAX(id) FROM products)");
  // The last barcode goes to the first product as its code, so searching for it must find two
  // different products at rank 0, one by code and one by barcode.
  exec(conn, "UPDATE products SET code = (SELECT barcode FROM product_variants WHERE barcode <> '' ORDER BY id DESC "
             "LIMIT 1) WHERE id = (SELECT MIN(id) FROM products)");

  // The catalogue was there before the speed objects; starting adds them.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
  // The comparisons below look at answers only and would not show that an object is missing, so
  // all five are checked by name.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM sqlite_master WHERE name IN ('product_digit_runs', "
                        "'idx_variants_sellable', 'product_digit_runs_ai', 'product_digit_runs_au', "
                        "'product_digit_runs_ad')"),
            5);

  int compared = 0, hits = 0;
  for (int round = 1; round <= 8; ++round) {
    for (int k = 0; k < 60; ++k, ++compared) {
      db::products::ProductFilter f;
      // Three of the eight draws are near-codes; the rest are known texts, two-digit pieces, codes
      // with spaces around them, codes with a word, and tyre sizes.
      switch (pick(8)) {
        case 0: case 1: case 2: f.q = near_code(); break;
        case 3: f.q = any(texts_); break;
        case 4: f.q = any(digits_).substr(0, 2); break;  // too short for the trigram index
        case 5: f.q = " " + any(digits_) + " "; break;
        case 6: f.q = any(digits_) + " Oil"; break;  // digits with a word: the full-text path
        default: f.q = std::to_string(1850000 + pick(20)).substr(0, 6 + static_cast<std::size_t>(pick(2))); break;
      }
      f.includeInactive = pick(2) == 0;
      // One time in three no limit is given, so the default is compared too; plain_search gets it
      // from page_limit.
      f.limit = pick(3) ? std::optional<std::int64_t>(1 + pick(8)) : std::nullopt;
      f.offset = pick(3) ? std::optional<std::int64_t>() : std::optional<std::int64_t>(pick(6));
      auto got = db::products::search_product_rows(conn, f, CostView::of(all_permissions()));
      ASSERT_TRUE(got.ok()) << got.error().text();
      const auto [total, page] = plain_search(conn, f);
      ASSERT_EQ(got->total, total) << "q=" << f.q << " round " << round;
      ASSERT_EQ(lines_of(got->rows), page) << "q=" << f.q << " round " << round;
      // The total is counted, not the rows on the page, so a search whose offset passes the end
      // still counts as finding something.
      if (total > 0) ++hits;
    }
    // The edits of the last round are followed by no search, only by the index check at the end.
    edit(conn);
  }
  EXPECT_GE(compared, 400);
  // Two empty answers are equal as well, so without this the test could pass while comparing
  // almost nothing.
  EXPECT_GE(hits, compared / 2);  // most searches find something
  EXPECT_TRUE(conn.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").ok());
}

}  // namespace
}  // namespace qalix::speed_products
