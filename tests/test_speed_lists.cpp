// The lists served by speed objects answer exactly as their plain statements
// do: a database of the last version without the objects gets them at start
// (the schema version unchanged), and on a random catalogue and customer book,
// edited and deleted from between rounds, the stock list and the customer
// search give the same rows, order and total as the plain count and page
// statements over a few hundred random filters.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/phone.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "db/migrations.h"
#include "db/repo/customers/customers.h"
#include "db/repo/settings.h"
#include "db/repo/stock.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::count;
using test::opt;
using test::rows;

using test::exec;


// The body is empty because the base supplies what both tests use. rng_ is handed to every helper
// that takes a std::mt19937&, so data and edits come from one stream of draws, and adding or
// removing a draw changes everything that follows it.
class SpeedListsTest : public test::OldDatabaseTest {
 protected:
};

// ---------------------------------------------------------------- stock list

// Names with ties in every case, wildcards and a non-ASCII capital, so the
// search and the name order meet each of them.
const std::vector<std::string> kWords = {"Oil", "oil", "OIL", "Filter", "filter", "50%", "5x0", "a_b", "axb",
                                         "Ñandú", "ñandú", "Pad", "ab", "Zinc", "zinc"};

// What the test has inserted so far, to draw from later. The lists are not parallel: edit_stock
// erases ids from products and variants when rows are removed for good, while codes, barcodes and
// skus keep the old texts, so searches for codes that are gone are compared too. Barcodes and skus
// hold non-empty texts only.
struct StockShop {
  std::vector<std::int64_t> products, variants;
  std::vector<std::string> codes, barcodes, skus;
};

// One to three words joined by single spaces, such as "oil 50% Pad". Words repeat freely, so whole
// names can be equal or differ only in case, and then the id has to decide the order.
std::string random_name(std::mt19937& rng) {
  std::string n;
  const int words = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < words; ++i) n += (i ? " " : "") + kWords[rng() % kWords.size()];
  return n;
}

// The assertions return from this function only, so after a failed insert the caller goes on, and
// neither list has gained an entry for the missing row.
void add_product(db::Connection& conn, std::mt19937& rng, StockShop& shop, int i) {
  // Three of the four slots are "stock", so about a quarter of the products are services, which
  // the stock list has to leave out.
  static const char* kinds[] = {"stock", "stock", "stock", "service"};
  // Three letters times twenty numbers make 60 possible codes, such as "B-7", so 150 products must
  // share some and one code search can return several.
  const std::string code = std::string(1, static_cast<char>('A' + rng() % 3)) + "-" + std::to_string(rng() % 20);
  auto st = conn.prepare(
      "INSERT INTO products (uuid, kind, name, name_2, code, unit_id, reorder_point_milli, parent_product_id, "
      "pack_qty_milli, has_batches, is_serialized, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, 'x', 'x')");
  ASSERT_TRUE(st.ok()) << st.error().text();
  std::optional<std::int64_t> unit, parent, pack;
  if (rng() % 3) unit = 1 + rng() % 38;
  // A parent is drawn only from products already inserted, so its id exists when the foreign key
  // is tested and the first product has none.
  if (!shop.products.empty() && rng() % 4 == 0) parent = shop.products[rng() % shop.products.size()];
  // Drawn independently of the parent, so a product may have a pack quantity without a parent or a
  // parent without a pack quantity. The list names the parent only when the pack quantity is set.
  if (rng() % 4 == 0) pack = 1000 * (1 + rng() % 10);
  // The reorder point is 0, 2000 or 4000. With 0 the product is left out of the low stock filter
  // however little there is of it.
  st->bind_all("P" + std::to_string(i), std::string(kinds[rng() % 4]), random_name(rng),
               rng() % 3 ? std::string() : random_name(rng), code, unit,
               static_cast<std::int64_t>((rng() % 3) * 2000), parent, pack, static_cast<std::int64_t>(rng() % 2),
               static_cast<std::int64_t>(rng() % 2));
  const auto ran = st->run();
  ASSERT_TRUE(ran.ok()) << "product " << i << ": " << ran.error().text();
  shop.products.push_back(conn.last_insert_rowid());
  shop.codes.push_back(code);
}

void add_variant(db::Connection& conn, std::mt19937& rng, StockShop& shop, std::int64_t product, int i) {
  // Two of three variants get one of fifty barcodes, "89100000" to "89100049", so variants of
  // different products come to share one.
  const std::string barcode = rng() % 3 ? "89" + std::to_string(100000 + rng() % 50) : std::string();
  // Half of the SKUs repeat a code already in the shop, so one search text can hit a product by
  // its code and another product's variant by its SKU.
  const std::string sku = rng() % 2 ? shop.codes[rng() % shop.codes.size()] : std::string();
  auto st = conn.prepare(
      "INSERT INTO product_variants (uuid, product_id, sku, barcode, cost_paisa, retail_price_paisa, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'x', 'x')");
  ASSERT_TRUE(st.ok()) << st.error().text();
  st->bind_all("V" + std::to_string(i), product, sku, barcode, static_cast<std::int64_t>(rng() % 1000),
               static_cast<std::int64_t>(rng() % 2000));
  const auto ran = st->run();
  ASSERT_TRUE(ran.ok()) << "variant " << i << " of product " << product << ": " << ran.error().text();
  // Read before the stock levels go in, because each of those inserts may change the connection's
  // last row id.
  const std::int64_t v = conn.last_insert_rowid();
  shop.variants.push_back(v);
  if (!barcode.empty()) shop.barcodes.push_back(barcode);
  if (!sku.empty()) shop.skus.push_back(sku);
  for (std::int64_t wh : {1, 2}) {
    // Each warehouse is skipped one time in three, so some variants have no level at all. They
    // must still be listed with quantity 0, and they are the ones edit_stock may remove for good.
    if (rng() % 3 == 0) continue;
    auto lv = conn.prepare(
        "INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, damaged_milli, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 'x')");
    ASSERT_TRUE(lv.ok()) << lv.error().text();
    // The quantity runs from -3000 to 5999. The draw is unsigned, so it is cast before 3000 is
    // taken off; otherwise a small draw would wrap to a huge number instead of going below zero.
    lv->bind_all(v, wh, static_cast<std::int64_t>(rng() % 9000) - 3000, static_cast<std::int64_t>(rng() % 3) * 500);
    const auto level = lv->run();
    ASSERT_TRUE(level.ok()) << "level of variant " << v << ": " << level.error().text();
  }
}

// One of the ids `sql` lists (in id order), chosen by the test's seeded
// source, or 0 when it lists none. SQLite's own random() is seeded afresh in
// every run: a choice made by it would make each run a different test.
std::int64_t pick_id(db::Connection& conn, std::mt19937& rng, const std::string& sql) {
  const auto ids = test::rows(conn, sql);
  // No draw is made when the list is empty. The 0 returned then reads as false in the callers' if
  // conditions, so they skip the deletion.
  return ids.empty() ? 0 : std::stoll(ids[rng() % ids.size()]);
}

// Renames, deletions and their undoing, kind changes, variants moved,
// added and removed, levels changed. What is deleted for good leaves the
// shop's lists, so nothing added later names it (a parent product that is
// gone fails the foreign key).
void edit_stock(db::Connection& conn, std::mt19937& rng, StockShop& shop, int round) {
  // Each call makes a new draw, and both lists must hold at least one id, since the draw is taken
  // modulo their size.
  auto product = [&] { return std::to_string(shop.products[rng() % shop.products.size()]); };
  auto variant = [&] { return std::to_string(shop.variants[rng() % shop.variants.size()]); };
  for (int k = 0; k < 12; ++k) {
    switch (rng() % 9) {
      case 0: {
        auto st = conn.prepare("UPDATE products SET name = ?1 WHERE id = ?2");
        st->bind_all(random_name(rng), shop.products[rng() % shop.products.size()]);
        const auto ran = st->run();
        ASSERT_TRUE(ran.ok()) << ran.error().text();
        break;
      }
      // The product may be deleted already, just as the next case may restore one that is live.
      // Neither may move the stored variant count a second time.
      case 1: exec(conn, "UPDATE products SET deleted_at = 'x' WHERE id = " + product()); break;
      case 2: exec(conn, "UPDATE products SET deleted_at = NULL WHERE id = " + product()); break;
      case 3:
        // Whatever is not "stock" becomes "stock", services included, so the product's variants
        // enter or leave the list together.
        exec(conn, "UPDATE products SET kind = CASE kind WHEN 'stock' THEN 'package' ELSE 'stock' END WHERE id = " +
                       product());
        break;
      case 4: exec(conn, "UPDATE product_variants SET deleted_at = 'x' WHERE id = " + variant()); break;
      case 5:
        // The new product may be deleted or of another kind, so a move alone can put the variant
        // on the list or take it off. It may also be the product it already has.
        exec(conn, "UPDATE product_variants SET product_id = " + product() + " WHERE id = " + variant());
        break;
      case 6:
        // This lowers the variant's level in each warehouse that has one. With two levels the
        // total drops by 8000, which feeds both the negative and the low stock filter.
        exec(conn, "UPDATE stock_levels SET qty_milli = qty_milli - 4000 WHERE variant_id = " + variant());
        break;
      case 7: {
        // Rounds start at 1 and k stays below 12, so these numbers start at 1000 and do not
        // repeat: round 2 with k = 3 gives "P2003". The first fill used numbers below 220.
        add_product(conn, rng, shop, 1000 * round + k);
        add_variant(conn, rng, shop, shop.products.back(), 1000 * round + k);
        break;
      }
      default: {
        // A variant with no levels removed for good, and an empty product.
        if (const auto v = pick_id(conn, rng,
                                   "SELECT v.id FROM product_variants v WHERE NOT EXISTS (SELECT 1 FROM stock_levels l "
                                   "WHERE l.variant_id = v.id) ORDER BY v.id")) {
          exec(conn, "DELETE FROM product_variants WHERE id = " + std::to_string(v));
          std::erase(shop.variants, v);
        }
        // This runs after the variant is removed, so a product that has just lost its last variant
        // qualifies at once. Products that are the parent of another are left alone.
        if (const auto p = pick_id(conn, rng,
                                   "SELECT p.id FROM products p WHERE NOT EXISTS (SELECT 1 FROM product_variants v WHERE "
                                   "v.product_id = p.id) AND NOT EXISTS (SELECT 1 FROM products c WHERE "
                                   "c.parent_product_id = p.id) ORDER BY p.id")) {
          exec(conn, "DELETE FROM products WHERE id = " + std::to_string(p));
          std::erase(shop.products, p);
        }
        break;
      }
    }
  }
}

// The stock list's plain count and page statements over `q`: a derived table
// summing every variant's levels, as the list is defined.
std::pair<std::int64_t, std::vector<std::string>> plain_stock_list(db::Connection& conn,
                                                                   const db::stock::StockListQuery& q) {
  // The position in args is the parameter number in the SQL text. The warehouse has to go in
  // first, because its condition is written with a fixed ?1.
  std::vector<test::SqlArg> args;
  std::string wh;
  if (q.warehouse_id) {
    args.emplace_back(*q.warehouse_id);
    // The condition goes inside the two sums and not into the outer WHERE, so a variant with no
    // level in that warehouse stays on the list with quantity 0.
    wh = " AND sl.warehouse_id = ?1";
  }
  std::string where = "p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock'";
  if (!q.q.empty()) {
    // The numbers depend on what went before: with a warehouse the pattern is ?2 and the exact
    // text ?3, without one they are ?1 and ?2. Names match by pattern; code, barcode and SKU must
    // equal the whole text, the barcode with its case.
    args.emplace_back(make_like_pattern(q.q));
    const std::string a = std::to_string(args.size());
    args.emplace_back(q.q);
    const std::string b = std::to_string(args.size());
    where += " AND (p.name LIKE ?" + a + " ESCAPE '\\' OR p.name_2 LIKE ?" + a + " ESCAPE '\\' OR p.code = ?" + b +
             " COLLATE NOCASE OR v.barcode = ?" + b + " OR v.sku = ?" + b + " COLLATE NOCASE)";
  }
  // The limit itself counts as low: with a reorder point of 2000, a quantity of 2000 is listed and
  // 2001 is not. When a warehouse is given, its quantity alone is compared.
  if (q.low_stock) where += " AND s.qty <= p.reorder_point_milli AND p.reorder_point_milli > 0";
  if (q.negative) where += " AND s.qty < 0";
  // Shared by the count and the page, so both see the same rows. The unit and the parent are
  // joined with LEFT JOIN, since a product may have neither and must still be counted.
  const std::string from =
      " FROM (SELECT v.id AS vid, COALESCE((SELECT SUM(sl.qty_milli) FROM stock_levels sl WHERE sl.variant_id = v.id" +
      wh + "), 0) AS qty, COALESCE((SELECT SUM(sl.damaged_milli) FROM stock_levels sl WHERE sl.variant_id = v.id" + wh +
      "), 0) AS damaged FROM product_variants v) s JOIN product_variants v ON v.id = s.vid JOIN products p ON p.id = "
      "v.product_id LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN products pp ON pp.id = p.parent_product_id WHERE " +
      where;
  // The count runs before limit and offset are added to args, because its text has no parameters
  // for them.
  const auto total = test::rows(conn, "SELECT COUNT(*)" + from, args);
  // Taken before the two values are appended. With a warehouse and a search text args holds three
  // entries, so limit becomes ?4 and offset ?5.
  const std::string m = std::to_string(args.size() + 1), n = std::to_string(args.size() + 2);
  args.emplace_back(q.limit);
  args.emplace_back(q.offset);
  auto page = test::rows(
      conn,
      "SELECT v.id, p.id, p.name, p.name_2, COALESCE(NULLIF(v.sku, ''), p.code), u.code, COALESCE(u.is_fractional, "
      "0), s.qty, s.damaged, v.cost_paisa, v.retail_price_paisa, p.reorder_point_milli, p.has_batches, "
      "p.is_serialized, CASE WHEN p.pack_qty_milli IS NOT NULL THEN pp.name END, p.pack_qty_milli" +
          from + " ORDER BY p.name COLLATE NOCASE, v.id LIMIT ?" + m + " OFFSET ?" + n,
      args);
  // A count that gave no row becomes -1, which cannot equal a real total, so the comparison fails
  // instead of passing as an empty list.
  return {total.empty() ? -1 : std::stoll(total[0]), page};
}

// The fields must follow the column order of the page statement in plain_stock_list, since the two
// are compared as whole lines. A column added to one has to be added to the other at the same
// place.
std::vector<std::string> stock_lines(const std::vector<db::stock::StockRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(std::to_string(r.variantId) + "|" + std::to_string(r.productId) + "|" + r.name + "|" + r.name2 +
                  "|" + r.code + "|" + opt(r.unitCode) + "|" + std::to_string(r.isFractional) + "|" +
                  std::to_string(r.qtyMilli) + "|" + std::to_string(r.damagedMilli) + "|" +
                  opt(r.costPaisa) + "|" + std::to_string(r.retailPricePaisa) + "|" +
                  std::to_string(r.reorderPointMilli) + "|" + std::to_string(r.hasBatches) + "|" +
                  std::to_string(r.isSerialized) + "|" + opt(r.opensFrom) + "|" + opt(r.packQtyMilli));
  return out;
}

TEST_F(SpeedListsTest, StockListAnswersAsItsPlainStatementsOverRandomFiltersAndEdits) {
  auto conn = old_database();
  // This has to come before the variants, because add_variant writes levels for warehouses 1 and
  // 2.
  exec(conn, "INSERT INTO warehouses (uuid, name, is_default, is_active, created_at, updated_at) "
             "VALUES ('W2', 'Back', 0, 1, 'x', 'x')");
  StockShop shop;
  for (int i = 0; i < 150; ++i) add_product(conn, rng_, shop, i);
  for (int i = 0; i < 220; ++i) add_variant(conn, rng_, shop, shop.products[rng_() % shop.products.size()], i);

  // The catalogue was there before the speed objects; starting adds them.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);

  const std::string listed =
      "SELECT COUNT(*) FROM product_variants v JOIN products p ON p.id = v.product_id "
      "WHERE p.deleted_at IS NULL AND v.deleted_at IS NULL AND p.kind = 'stock'";
  int compared = 0;
  for (int round = 1; round <= 8; ++round) {
    // In round 1 this checks the count as the migration filled it, and in later rounds as it was
    // kept up through the edits. The conditions are those of the unfiltered list.
    EXPECT_EQ(count(conn, "SELECT n FROM stock_variant_count"), count(conn, listed)) << "round " << round;
    for (int k = 0; k < 40; ++k, ++compared) {
      db::stock::StockListQuery q;
      // Two of the nine draws leave the text empty, so the list is also compared with no search at
      // all.
      switch (pick(9)) {
        case 0: case 1: break;
        case 2: q.q = kWords[static_cast<std::size_t>(pick(static_cast<int>(kWords.size())))]; break;
        case 3: q.q = shop.codes[static_cast<std::size_t>(pick(static_cast<int>(shop.codes.size())))]; break;
        case 4: q.q = shop.barcodes[static_cast<std::size_t>(pick(static_cast<int>(shop.barcodes.size())))]; break;
        case 5: q.q = shop.skus[static_cast<std::size_t>(pick(static_cast<int>(shop.skus.size())))]; break;
        case 6: q.q = random_name(rng_); break;
        case 7: {
          // A piece of a name, any case: "il F", "Ña", "0%".
          const std::string n = random_name(rng_);
          // The cut counts bytes, so a piece may start or end inside a two-byte letter such as
          // "ñ". Both sides get the same bytes and must still agree.
          const auto from = static_cast<std::size_t>(pick(static_cast<int>(n.size())));
          q.q = std::string(text::trim(n.substr(from, 1 + static_cast<std::size_t>(pick(6)))));
          // The cast to unsigned char is needed because std::toupper is undefined for negative
          // values, which the bytes of non-ASCII letters can be.
          if (pick(2)) for (auto& ch : q.q) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          break;
        }
        // No barcode here starts with "896", and no name holds a quote, so these test empty
        // answers. The lone quote is also syntax in a full-text query and must be treated as plain
        // text.
        default: q.q = pick(2) ? "896" : "\"oil"; break;
      }
      // Capped here because plain_stock_list uses the text as it is given.
      q.q = std::string(*cap_search_text(q.q));
      // Warehouse 3 has no levels in this test, so all quantities are 0 there: the negative filter
      // finds nothing, and low stock finds whatever has a reorder point.
      if (pick(3) == 0) q.warehouse_id = 1 + pick(3);
      q.low_stock = pick(4) == 0;
      q.negative = pick(4) == 0;
      q.limit = pick(3) ? 1 + pick(25) : 100;
      // An offset of up to 39 can pass the end of a narrow search. The page is then empty while
      // the total must still be right.
      q.offset = pick(3) ? 0 : pick(40);
      // The plain page reads the cost of each variant, so the list is asked with all permissions
      // to have the cost in its rows as well.
      auto got = db::stock::stock_list(conn, q, CostView::of(all_permissions()));
      ASSERT_TRUE(got.ok()) << got.error().text();
      const auto [total, page] = plain_stock_list(conn, q);
      ASSERT_EQ(got->total, total) << "q=" << q.q << " round " << round;
      ASSERT_EQ(stock_lines(got->rows), page) << "q=" << q.q << " round " << round;
    }
    // Edits come after the comparisons, so those of the last round are covered only by the
    // integrity check below.
    edit_stock(conn, rng_, shop, round);
  }
  EXPECT_GE(compared, 300);
  // An FTS5 command, not a new row. With rank 1 it also compares the index with the table it takes
  // its content from, and it returns an error when they differ.
  EXPECT_TRUE(conn.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").ok());
}

// ----------------------------------------------------------- customer search

// The customer search's plain statements (the phone part testing every
// customer's phones with LIKE), rows in the search's order: rank, name
// without regard to ASCII case, id.
std::pair<std::int64_t, std::vector<std::string>> plain_customer_search(db::Connection& conn,
                                                                        const db::customers::CustomerFilter& f,
                                                                        bool plates_on) {
  std::vector<test::SqlArg> args;
  // Stores a value and returns its placeholder, so the number always fits the position and a
  // returned text can be used several times in the SQL.
  auto add = [&](test::SqlArg v) {
    args.push_back(std::move(v));
    return "?" + std::to_string(args.size());
  };
  const std::string t(text::trim(f.q));
  std::vector<std::string> parts;
  bool phone_part = false;
  if (!t.empty()) {
    const std::string d = phone::keep_digits(t);
    std::size_t visible = 0;
    for (auto w : text::split_words(t)) visible += text::char_count(w);
    // The text counts as a phone number with at least four digits that make up at least half of
    // its characters, spaces aside. "Ali 0123" passes, with 4 digits in 7 characters (8 >= 7);
    // "Bilal 0123" does not, with 4 in 9 (8 < 9).
    if (d.size() >= 4 && 2 * d.size() >= visible) {
      phone_part = true;
      const std::string key = add(phone::normalize_phone(t, *db::settings::is_pk_shop(conn)).key);
      const std::string digits = add("%" + d + "%");
      parts.push_back("SELECT id, 0 AS rank FROM customers WHERE phone_key = " + key +
                      "\nUNION ALL SELECT id, 1 FROM customers WHERE phone_key LIKE " + digits +
                      " OR phone2 LIKE " + digits);
    }
    if (plates_on) {
      const std::string p = plate::normalize_plate(t).key;
      // A key of one character would be the prefix of too many plates, so it adds no source. A
      // whole plate ranks 0 and the start of one ranks 1.
      if (p.size() >= 2) {
        const std::string exact = add(p), prefix = add(p + "%");
        parts.push_back("SELECT customer_id, 0 FROM vehicles WHERE deleted_at IS NULL AND vehicle_key = " + exact +
                        "\nUNION ALL SELECT customer_id, 1 FROM vehicles WHERE deleted_at IS NULL AND vehicle_key "
                        "LIKE " +
                        prefix);
      }
    }
    // Words the index can look up go through MATCH, and the short ones are added as LIKE
    // conditions that must all hold. With no such word a name prefix is tried, but only if the
    // text was not taken as a phone number.
    if (auto m = build_fts_match(t)) {
      std::string s = "SELECT f.rowid, 2 FROM customers_fts f JOIN customers n ON n.id = f.rowid WHERE "
                      "customers_fts MATCH " +
                      add(*m);
      for (auto& pat : build_short_term_patterns(t)) {
        const std::string w = add(pat);
        s += " AND (n.name LIKE " + w + " ESCAPE '\\' OR n.company_name LIKE " + w + " ESCAPE '\\')";
      }
      parts.push_back(s);
    } else if (!phone_part) {
      const std::string p = add(strip_like_wildcards(t) + "%");
      parts.push_back("SELECT id, 2 FROM customers WHERE name LIKE " + p + " OR company_name LIKE " + p);
    }
  }
  std::string where = "c.deleted_at IS NULL";
  if (!f.includeInactive) where += " AND c.is_active = 1";
  if (f.outstanding) where += " AND c.balance_paisa > 0";
  std::string with, join, order = "c.name COLLATE NOCASE, c.id";
  // Text that is not blank always leaves at least one source here: without a phone part, either
  // the full-text or the prefix branch adds one. A search that finds nothing is therefore not
  // mistaken for no search.
  if (!parts.empty()) {
    with = "WITH hits(id, rank) AS (";
    for (std::size_t i = 0; i < parts.size(); ++i) with += (i ? " UNION ALL " : "") + parts[i];
    with += ") ";
    // One customer can come from several sources or several vehicles. Grouping keeps one row with
    // the best rank, so the total counts customers and not hits.
    join = " JOIN (SELECT id AS hit_id, MIN(rank) AS hit_rank FROM hits GROUP BY id) h ON h.hit_id = c.id";
    order = "h.hit_rank, " + order;
  }
  const auto total = test::rows(conn, with + "SELECT COUNT(*) FROM customers c" + join + " WHERE " + where, args);
  // Limit and offset are written into the text, so args serves both statements unchanged. The last
  // column joins the first three live plates by vehicle id and is NULL when there are none.
  const auto page = test::rows(
      conn,
      with + "SELECT c.id, c.name, c.phone, (SELECT group_concat(reg_no, '|') FROM (SELECT v.reg_no FROM vehicles v "
             "WHERE v.customer_id = c.id AND v.deleted_at IS NULL ORDER BY v.id LIMIT 3)) FROM customers c" +
          join + " WHERE " + where + " ORDER BY " + order + " LIMIT " + std::to_string(f.limit.value_or(100)) +
          " OFFSET " + std::to_string(f.offset.value_or(0)),
      args);
  return {total.empty() ? -1 : std::stoll(total[0]), page};
}

std::vector<std::string> customer_lines(const std::vector<db::customers::CustomerRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string plates;
    for (std::size_t i = 0; i < r.vehicles.size(); ++i) plates += (i ? "|" : "") + r.vehicles[i];
    // No plates must read "NULL", since that is what the plain page's group_concat yields for a
    // customer without live vehicles.
    out.push_back(std::to_string(r.id) + "|" + r.name + "|" + r.phone + "|" + (plates.empty() ? "NULL" : plates));
  }
  return out;
}

std::string random_digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 4));  // few digits: many overlaps
  return s;
}

TEST_F(SpeedListsTest, CustomerSearchAnswersAsItsPlainStatementsOverRandomTextsAndEdits) {
  auto conn = old_database();
  static const std::vector<std::string> first = {"Ali", "ali", "Sana", "Bilal", "Omar"};
  auto add_customer = [&](int i) {
    // Eleven digits, such as "03120123012"; the shown phone is the same number with a hyphen after
    // the fourth digit, "0312-0123012".
    const std::string key = "03" + random_digits(rng_, 9);
    const std::string phone = key.substr(0, 4) + "-" + key.substr(4);
    const std::string phone2 = pick(3) ? std::string() : "042-" + random_digits(rng_, 7);
    auto st = conn.prepare(
        "INSERT INTO customers (uuid, name, phone, phone_key, phone2, balance_paisa, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'x', 'x')");
    ASSERT_TRUE(st.ok());
    // The balance is -1, 0 or 1, so the outstanding filter meets its limit from both sides. About
    // one customer in five is inactive.
    st->bind_all("C" + std::to_string(i), first[rng_() % first.size()] + " " + random_digits(rng_, 2), phone, key,
                 phone2, static_cast<std::int64_t>(pick(3) - 1), static_cast<std::int64_t>(pick(5) != 0));
    ASSERT_TRUE(st->run().ok());
    const std::int64_t id = conn.last_insert_rowid();
    for (int v = pick(3); v > 0; --v) {
      const std::string plate = std::string(pick(2) ? "LEA" : "LE") + "-" + random_digits(rng_, 3);
      auto pv = conn.prepare(
          "INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, 'x', 'x')");
      pv->bind_all("V" + std::to_string(i) + "-" + std::to_string(v), id, plate, plate::normalize_plate(plate).key);
      // Two live vehicles may not share a key: such a draw is skipped.
      (void)pv->run();
    }
  };
  for (int i = 0; i < 200; ++i) add_customer(i);
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);

  int compared = 0;
  for (int round = 1; round <= 6; ++round) {
    for (int k = 0; k < 50; ++k, ++compared) {
      db::customers::CustomerFilter f;
      // Seven kinds of text, each aimed at a different source: loose digits, whole numbers, second
      // phones, plates, names with digits, the international form, and digits too few to be a
      // phone number.
      const int n = pick(7);
      if (n == 0) {
        f.q = random_digits(rng_, 4 + pick(8));
      } else if (n == 1) {
        const std::string key = **conn.query_text("SELECT phone_key FROM customers ORDER BY random() LIMIT 1");
        f.q = key.substr(0, 4) + "-" + key.substr(4);
      } else if (n == 2) {
        f.q = "042-" + random_digits(rng_, 3 + pick(3));
      } else if (n == 3) {
        f.q = std::string(pick(2) ? "lea " : "le") + random_digits(rng_, pick(4));
      } else if (n == 4) {
        // Stored names end in two digits while this adds none to four, so it gives prefixes, whole
        // names and misses. With four digits and a short name the phone rule applies too.
        f.q = first[rng_() % first.size()] + " " + random_digits(rng_, pick(5));
      } else if (n == 5) {
        f.q = "+92 3" + random_digits(rng_, 9);
      } else {
        f.q = random_digits(rng_, 1 + pick(3));
      }
      f.includeInactive = pick(2);
      f.outstanding = pick(4) == 0;
      f.limit = 1 + pick(30);
      f.offset = pick(3) ? 0 : pick(20);
      // Without plates the vehicles must not be searched, though the rows found still show them.
      const bool plates = pick(3) != 0;
      auto got = db::customers::find_customers(conn, f, plates);
      ASSERT_TRUE(got.ok()) << got.error().text();
      const auto [total, page] = plain_customer_search(conn, f, plates);
      ASSERT_EQ(got->total, total) << "q=" << f.q << " round " << round;
      ASSERT_EQ(customer_lines(got->rows), page) << "q=" << f.q << " round " << round;
    }
    // New numbers, second phones given and taken away, deletions, new customers.
    for (int k = 0; k < 15; ++k) {
      // Only ids 1 to 200 are edited, and one may be deleted already. Deletions are not undone
      // here; new customers come from the last case.
      const std::string id = std::to_string(1 + pick(200));
      switch (pick(5)) {
        case 0: exec(conn, "UPDATE customers SET phone_key = '03" + random_digits(rng_, 9) + "' WHERE id = " + id); break;
        case 1: exec(conn, "UPDATE customers SET phone2 = '042-" + random_digits(rng_, 7) + "' WHERE id = " + id); break;
        case 2: exec(conn, "UPDATE customers SET phone2 = '' WHERE id = " + id); break;
        case 3: exec(conn, "UPDATE customers SET deleted_at = 'x' WHERE id = " + id); break;
        default: add_customer(1000 * round + k); break;
      }
    }
  }
  // Six rounds of fifty make exactly 300, so shortening either loop fails here.
  EXPECT_GE(compared, 300);
  EXPECT_TRUE(conn.exec("INSERT INTO customers_phone_fts (customers_phone_fts, rank) VALUES ('integrity-check', 1)")
                  .ok());
}

}  // namespace
}  // namespace qalix
