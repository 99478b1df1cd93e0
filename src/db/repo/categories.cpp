/*
 * Reads and writes categories, brands and units on the caller's connection and keeps no state of
 * its own. Category rows take one path: a shared SELECT fixes the columns, one reader turns them
 * into a Category by position, and both the list and the single load use the two. Categories and
 * brands are deleted by a mark, which the lists, name lookups and updates respect but the plain
 * existence tests do not. The writes don't call the name and existence checks, so a caller has to
 * run those first.
 */
#include "db/repo/categories.h"

#include "core/ulid.h"

namespace qalix::db::categories {
namespace {

// A macro so that the literal joins with what follows it at compile time. It ends inside a WHERE
// clause, so a suffix can only go on with AND or ORDER BY. The product count leaves out deleted
// products but not inactive ones.
#define QX_CATEGORY_SELECT \
    "SELECT c.id, c.parent_id, c.code, c.name, c.name_2, c.color, c.allow_purchase, c.commission_kind, " \
    "c.commission_value, c.loyalty_points_per_100_rupees, c.sort_order, c.is_active, " \
    "(SELECT COUNT(*) FROM products p WHERE p.category_id = c.id AND p.deleted_at IS NULL) AS products " \
    "FROM categories c WHERE c.deleted_at IS NULL"

// The positions 0 to 12 follow QX_CATEGORY_SELECT; a column added in the middle there shifts every
// index after it here.
Result<Category> read_category_row(const db::Stmt& st) {
  Category c;
  c.id = QX_TRY(st.int_at(0));
  c.parentId = QX_TRY(st.opt_int_at(1));
  c.code = QX_TRY(st.text_at(2));
  c.name = QX_TRY(st.text_at(3));
  c.name2 = QX_TRY(st.text_at(4));
  c.color = QX_TRY(st.text_at(5));
  c.allowPurchase = QX_TRY(st.flag_at(6));
  c.commissionKind = parse_commission_kind(QX_TRY(st.text_at(7)));
  c.commissionValue = QX_TRY(st.int_at(8));
  c.loyaltyPointsPer100Rupees = QX_TRY(st.int_at(9));
  c.sortOrder = QX_TRY(st.int_at(10));
  c.isActive = QX_TRY(st.flag_at(11));
  c.products = QX_TRY(st.int_at(12));
  return c;
}

}  // namespace

// A text that matches no enumerator reads as none, so one odd row doesn't fail the whole list.
CommissionKind parse_commission_kind(std::string_view text) {
  return wire::enum_from_text<CommissionKind>(text).value_or(CommissionKind::none);
}

const char* commission_kind_text(CommissionKind k) { return wire::enum_c_text(k, "none"); }

Result<std::vector<Category>> load_categories(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(QX_CATEGORY_SELECT " ORDER BY c.sort_order, c.name COLLATE NOCASE"));
  std::vector<Category> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_category_row(st)));
  return out;
}

Result<Category> load_category(db::Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(QX_CATEGORY_SELECT " AND c.id = ?1"));
  st.bind(1, id);
  // A deleted category ends here too, since the shared SELECT filters it out.
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  return read_category_row(st);
}

Result<bool> has_sub_categories(db::Connection& conn, std::int64_t id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM categories WHERE parent_id = ?1 AND deleted_at IS NULL)", id));
  return v.value_or(0) != 0;
}

// Ignores the parent. As is_category_name_taken allows the same name under different parents, more
// than one row can match, and which one is returned is not fixed. NOCASE folds ASCII letters only.
Result<std::optional<std::int64_t>> find_category_by_name(db::Connection& conn, std::string_view name) {
  return conn.query_int("SELECT id FROM categories WHERE name = ?1 COLLATE NOCASE AND deleted_at IS NULL", name);
}

// Names need to differ only among siblings. NULL = NULL is not true in SQL, so COALESCE makes both
// missing parents 0 and lets top-level names clash. The id is that of the category being edited:
// saving category 7 under its own name is allowed, while an empty id becomes 0 and exempts no
// ordinary row.
Result<bool> is_category_name_taken(db::Connection& conn, std::string_view name, std::optional<std::int64_t> parent_id,
                                    std::optional<std::int64_t> id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM categories WHERE name = ?1 COLLATE NOCASE AND deleted_at IS NULL "
      "AND COALESCE(parent_id, 0) = COALESCE(?2, 0) AND id <> COALESCE(?3, 0))",
      name, parent_id, id));
  return v.value_or(0) != 0;
}

Result<std::int64_t> insert_category(db::Connection& conn, const CategoryInput& in, std::string_view at,
                                     std::optional<std::int64_t> user_id) {
  // Puts the new category last. Deleted rows count towards the maximum and parents are ignored:
  // after a highest sort_order of 12 it gets 13, and in an empty table 1.
  auto next = QX_TRY(conn.query_int("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM categories"));
  QX_CHECK(conn.execute(
      "INSERT INTO categories (uuid, parent_id, code, name, name_2, color, allow_purchase, commission_kind, "
      "commission_value, loyalty_points_per_100_rupees, sort_order, is_active, created_at, updated_at, created_by, "
      "updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?14, ?14)",
      new_ulid(), in.parentId, in.code, in.name, in.name2, in.color, in.allowPurchase,
      commission_kind_text(in.commission.kind()), in.commission.value(), in.loyaltyPointsPer100Rupees, next.value_or(1),
      in.isActive, at, user_id));
  return conn.last_insert_rowid();
}

// Leaves sort_order alone, so an edit keeps the category's place in the list. A deleted or unknown
// id updates nothing and still gives success.
Status update_category(db::Connection& conn, std::int64_t id, const CategoryInput& in, std::string_view at,
                       std::int64_t user_id) {
  return conn.execute(
      "UPDATE categories SET parent_id = ?2, code = ?3, name = ?4, name_2 = ?5, color = ?6, allow_purchase = ?7, "
      "commission_kind = ?8, commission_value = ?9, loyalty_points_per_100_rupees = ?10, is_active = ?11, "
      "updated_at = ?12, updated_by = ?13 WHERE id = ?1 AND deleted_at IS NULL",
      id, in.parentId, in.code, in.name, in.name2, in.color, in.allowPurchase,
      commission_kind_text(in.commission.kind()),
      in.commission.value(), in.loyaltyPointsPer100Rupees, in.isActive, at, user_id);
}

wire::json category_json_value(const Category& c) { return wire::to_json(c); }

Result<std::vector<Brand>> load_brands(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT b.id, b.name, b.is_active, "
      "(SELECT COUNT(*) FROM products p WHERE p.brand_id = b.id AND p.deleted_at IS NULL) "
      "FROM brands b WHERE b.deleted_at IS NULL ORDER BY b.name COLLATE NOCASE"));
  std::vector<Brand> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.flag_at(2)), QX_TRY(st.int_at(3))});
  return out;
}

Result<std::optional<std::int64_t>> find_brand_by_name(db::Connection& conn, std::string_view name) {
  return conn.query_int("SELECT id FROM brands WHERE name = ?1 COLLATE NOCASE AND deleted_at IS NULL", name);
}

// is_active is not passed, so a new brand gets the column's default.
Result<std::int64_t> insert_brand(db::Connection& conn, std::string_view name, std::string_view at) {
  QX_CHECK(conn.execute("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)", new_ulid(),
                        name, at));
  return conn.last_insert_rowid();
}

// Returns 1 when the brand was updated and 0 when it is unknown or deleted. SQLite counts matched
// rows, so saving unchanged values still gives 1.
Result<std::int64_t> update_brand(db::Connection& conn, std::int64_t id, std::string_view name, bool is_active,
                                  std::string_view at) {
  QX_CHECK(conn.execute("UPDATE brands SET name = ?2, is_active = ?3, updated_at = ?4 WHERE id = ?1 AND deleted_at IS NULL",
                        id, name, is_active, at));
  return conn.changes();
}

// Also true for a deleted brand, unlike find_brand_by_name.
Result<bool> brand_exists(db::Connection& conn, std::int64_t id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM brands WHERE id = ?1)", id));
  return v.value_or(0) != 0;
}

Result<bool> category_exists(db::Connection& conn, std::int64_t id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM categories WHERE id = ?1)", id));
  return v.value_or(0) != 0;
}

Result<std::vector<Unit>> load_active_units(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT id, code, name, is_fractional FROM units WHERE is_active = 1 ORDER BY id"));
  std::vector<Unit> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.flag_at(3))});
  return out;
}

// Accepts inactive units, which load_active_units doesn't offer.
Result<bool> unit_exists(db::Connection& conn, std::int64_t id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM units WHERE id = ?1)", id));
  return v.value_or(0) != 0;
}

}  // namespace qalix::db::categories
