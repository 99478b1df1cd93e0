/*
 * Reads and writes the units of measure and the conversions between them, and answers the
 * questions to ask before one is changed. Conversions of the whole shop and those of a single
 * product share the table unit_conversions, told apart by a null product_id. The functions that
 * write conversions touch the shop's rows alone, while the reads for a product take its own rows,
 * with or without the shop's. Stock quantities are whole numbers of thousandths.
 */
#include "db/repo/units.h"

#include "core/ulid.h"

namespace qalix::db::units {

// Inactive units are listed too, after the active ones. The product count covers the base unit
// only, so a unit used just as a sale unit or in a conversion shows 0 here while is_unit_in_use
// says yes.
Result<std::vector<UnitRow>> load_unit_rows(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT u.id, u.code, u.name, u.is_fractional, u.is_active, "
      "(SELECT COUNT(*) FROM products p WHERE p.unit_id = u.id AND p.deleted_at IS NULL) "
      "FROM units u ORDER BY u.is_active DESC, u.id"));
  std::vector<UnitRow> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.flag_at(3)),
                   QX_TRY(st.flag_at(4)), QX_TRY(st.int_at(5))});
  return out;
}

// Inactive units are searched as well, so a deactivated unit still holds its code.
Result<std::optional<std::int64_t>> find_unit_by_code(db::Connection& conn, std::string_view code) {
  // The column itself compares without ASCII case.
  return conn.query_int("SELECT id FROM units WHERE code = ?1", code);
}

// Checks three uses: base unit, sale unit and either side of a product's own conversion. The join
// to products drops the shop's conversions, whose product_id is null, so these alone do not make a
// unit count as in use. Deleted products do not count either.
Result<bool> is_unit_in_use(db::Connection& conn, std::int64_t unit_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM products WHERE deleted_at IS NULL AND (unit_id = ?1 OR sale_unit_id = ?1)) "
      "OR EXISTS(SELECT 1 FROM unit_conversions uc JOIN products p ON p.id = uc.product_id "
      "WHERE p.deleted_at IS NULL AND (uc.from_unit_id = ?1 OR uc.to_unit_id = ?1))",
      unit_id));
  return v.value_or(0) != 0;
}

// A quantity of 1500 leaves 500 and counts as fractional, 2000 leaves 0 and does not; a negative
// -500 leaves -500 and counts too. Unlike is_unit_in_use, this includes the stock of deleted
// products, and it looks at the base unit only.
Result<bool> has_fractional_stock(db::Connection& conn, std::int64_t unit_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM stock_levels s JOIN product_variants v ON v.id = s.variant_id "
      "JOIN products p ON p.id = v.product_id WHERE p.unit_id = ?1 AND s.qty_milli % 1000 <> 0)",
      unit_id));
  return v.value_or(0) != 0;
}

Result<std::int64_t> insert_unit(db::Connection& conn, const UnitInput& in, std::string_view at) {
  QX_CHECK(conn.execute(
      "INSERT INTO units (uuid, code, name, is_fractional, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
      new_ulid(), in.code, in.name, in.isFractional, in.isActive, at));
  return conn.last_insert_rowid();
}

// Overwrites every editable column, so the input must hold the full unit and not just the changed
// parts. The uuid and created_at stay as they were.
Status update_unit(db::Connection& conn, std::int64_t id, const UnitInput& in, std::string_view at) {
  return conn.execute(
      "UPDATE units SET code = ?2, name = ?3, is_fractional = ?4, is_active = ?5, updated_at = ?6 WHERE id = ?1", id,
      in.code, in.name, in.isFractional, in.isActive, at);
}

Result<std::vector<ConversionRow>> load_shop_conversions(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT uc.id, uc.from_unit_id, fu.code, uc.to_unit_id, tu.code, uc.factor_milli "
      "FROM unit_conversions uc JOIN units fu ON fu.id = uc.from_unit_id JOIN units tu ON tu.id = uc.to_unit_id "
      "WHERE uc.product_id IS NULL ORDER BY fu.code COLLATE NOCASE, tu.code COLLATE NOCASE"));
  std::vector<ConversionRow> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.int_at(3)),
                   QX_TRY(st.text_at(4)), QX_TRY(st.int_at(5))});
  return out;
}

// Equal ids match one row, so count_units(5, 5) is at most 1. A result of 2 therefore proves two
// different units that both exist, active or not.
Result<std::int64_t> count_units(db::Connection& conn, std::int64_t a, std::int64_t b) {
  auto v = QX_TRY(conn.query_int("SELECT COUNT(*) FROM units WHERE id IN (?1, ?2)", a, b));
  return v.value_or(0);
}

// The pair is taken in either direction: a row from unit 1 to unit 2 also blocks 2 to 1. When a
// conversion is edited, except_id is its own id, or it would collide with itself; for a new one it
// must be an id that no row has.
Result<bool> is_conversion_pair_taken(db::Connection& conn, std::int64_t from, std::int64_t to,
                                      std::int64_t except_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM unit_conversions WHERE product_id IS NULL AND id <> ?3 AND "
      "((from_unit_id = ?1 AND to_unit_id = ?2) OR (from_unit_id = ?2 AND to_unit_id = ?1)))",
      from, to, except_id));
  return v.value_or(0) != 0;
}

// The null product_id is what makes the row a conversion of the shop. The pair is not checked
// here, so is_conversion_pair_taken has to be asked first.
Result<std::int64_t> insert_shop_conversion(db::Connection& conn, const ConversionInput& in, std::string_view at) {
  QX_CHECK(conn.execute(
      "INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, updated_at) "
      "VALUES (?1, NULL, ?2, ?3, ?4, ?5, ?5)",
      new_ulid(), in.fromUnitId, in.toUnitId, in.factorMilli, at));
  return conn.last_insert_rowid();
}

// The test on product_id keeps a product's own conversion out of reach: given the id of such a
// row, the statement changes nothing.
Status update_shop_conversion(db::Connection& conn, std::int64_t id, const ConversionInput& in, std::string_view at) {
  return conn.execute(
      "UPDATE unit_conversions SET from_unit_id = ?2, to_unit_id = ?3, factor_milli = ?4, updated_at = ?5 "
      "WHERE id = ?1 AND product_id IS NULL",
      id, in.fromUnitId, in.toUnitId, in.factorMilli, at);
}

// Guarded like the update, so the id of a product's own conversion deletes nothing.
Status delete_shop_conversion(db::Connection& conn, std::int64_t id) {
  return conn.execute("DELETE FROM unit_conversions WHERE id = ?1 AND product_id IS NULL", id);
}

// A deleted product, or one without a default variant, matches no row.
Result<std::optional<std::int64_t>> default_retail_price(db::Connection& conn, std::int64_t product_id) {
  return conn.query_int(
      "SELECT v.retail_price_paisa FROM product_variants v JOIN products p ON p.id = v.product_id "
      "WHERE v.product_id = ?1 AND v.is_default = 1 AND p.deleted_at IS NULL",
      product_id);
}

// The product's own edges come before the shop's, and each group is in id order, so a reader that
// takes the first match for a pair prefers the product's factor. The order is part of the result
// and must be kept.
Result<std::vector<ConversionEdge>> read_conversion_edges(Connection& conn, std::optional<std::int64_t> product_id) {
  auto st =
      QX_TRY(conn.prepare("SELECT from_unit_id, to_unit_id, factor_milli FROM unit_conversions "
                          "WHERE product_id = ?1 OR product_id IS NULL "
                          "ORDER BY CASE WHEN product_id IS NULL THEN 1 ELSE 0 END, id"));
  // Without a product, -1 is bound, which relies on no product having that id; only the shop's
  // edges are then returned.
  st.bind(1, product_id.value_or(-1));
  std::vector<ConversionEdge> edges;
  while (QX_TRY(st.step())) edges.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.int_at(2))});
  return edges;
}

// Covers the product's own conversions into the one given unit, smallest factor first and ties by
// id. Rows that are not sellable are included with their flag, and a missing sale price stays
// unset instead of becoming 0.
Result<std::vector<ProductConversion>> read_product_conversions(Connection& conn, std::int64_t product_id,
                                                                std::int64_t to_unit_id) {
  auto st =
      QX_TRY(conn.prepare("SELECT from_unit_id, factor_milli, sellable, sale_price_paisa FROM unit_conversions "
                          "WHERE product_id = ?1 AND to_unit_id = ?2 ORDER BY factor_milli, id"));
  st.bind_all(product_id, to_unit_id);
  std::vector<ProductConversion> rows;
  while (QX_TRY(st.step()))
    rows.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.flag_at(2)), QX_TRY(st.opt_int_at(3))});
  return rows;
}

// The active flag is not tested, so the facts of a deactivated unit can still be read.
Result<std::optional<UnitFacts>> read_unit_facts(Connection& conn, std::int64_t unit_id) {
  auto st = QX_TRY(conn.prepare("SELECT code, name, is_fractional FROM units WHERE id = ?1"));
  st.bind(1, unit_id);
  if (!QX_TRY(st.step())) return std::optional<UnitFacts>{};
  return std::optional<UnitFacts>(UnitFacts{QX_TRY(st.text_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.flag_at(2))});
}

Result<std::optional<std::int64_t>> read_product_base_unit(Connection& conn, std::int64_t product_id) {
  auto st = QX_TRY(conn.prepare("SELECT unit_id FROM products WHERE id = ?1"));
  st.bind(1, product_id);
  // A missing product and a product without a base unit give the same empty answer. A deleted
  // product is still found, as deleted_at is not tested.
  if (!QX_TRY(st.step())) return std::optional<std::int64_t>{};
  return QX_TRY(st.opt_int_at(0));
}

Result<std::vector<std::int64_t>> load_active_unit_ids(Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT id FROM units WHERE is_active = 1 ORDER BY id"));
  std::vector<std::int64_t> ids;
  while (QX_TRY(st.step())) ids.push_back(QX_TRY(st.int_at(0)));
  return ids;
}

}  // namespace qalix::db::units
