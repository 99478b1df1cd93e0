/*
 * Keeps coupons in the database and turns their rows back into CouponView. A coupon spans two
 * tables, so a full save takes insert_coupon or update_coupon for the row and then
 * replace_coupon_categories for its category list; load_coupon puts both together again and adds
 * the use counted from coupon_redemptions. Deleting only stamps the row, and load_coupon,
 * list_coupon_ids and is_code_key_taken pass over stamped coupons. The is_live and
 * is_code_key_taken functions answer questions a caller can ask before writing, as the writers do
 * not ask them.
 */
#include "db/repo/coupons.h"

namespace qalix::db::coupons {

// A stored coupon read back into the editor that saves it (see StoredKey):
// defined here alone, so no other file holds it.
struct StoredCoupons {
  static constexpr StoredKey key() { return {}; }
};

namespace {

// A coupon without rows here gives an empty list, which CouponData reads as every category.
Result<std::vector<std::int64_t>> coupon_categories(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare("SELECT category_id FROM coupon_categories WHERE coupon_id = ?1 ORDER BY category_id"));
  st.bind(1, id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// Both writers store the kind through this function, so the column holds the same text that
// load_coupon parses. A kind without a text is stored as "amount", the same fallback the read
// uses.
std::string_view kind_text(CouponKind k) { return wire::enum_to_text(k).value_or("amount"); }

}  // namespace

Result<CouponView> load_coupon(Connection& conn, std::int64_t id) {
  // Read before the coupon itself is known to exist; for a missing id the list is dropped and the
  // check below gives NotFound.
  auto categories = QX_TRY(coupon_categories(conn, id));
  // The LEFT JOIN keeps a coupon that is bound to no customer, and it does not test the customer's
  // deleted_at, so the name outlives the customer. Reversed redemptions count in neither subquery:
  // with 500, 300 and a reversed 200 paisa, used is 2 and the discount given 800. Without
  // redemptions SUM is NULL, which COALESCE turns into 0. The column numbers below follow this
  // list, so a new column belongs at its end.
  auto st = QX_TRY(conn.prepare(
      "SELECT c.code, c.customer_id, c.discount_kind, c.discount_value, c.max_discount_paisa, c.min_bill_paisa, "
      "c.starts_on, c.expires_on, c.usage_limit_total, c.usage_limit_per_customer, c.is_active, cu.name, "
      "(SELECT COUNT(*) FROM coupon_redemptions r WHERE r.coupon_id = c.id AND r.reversed_at IS NULL), "
      "(SELECT COALESCE(SUM(discount_paisa), 0) FROM coupon_redemptions r WHERE r.coupon_id = c.id "
      "AND r.reversed_at IS NULL), c.created_at "
      "FROM coupons c LEFT JOIN customers cu ON cu.id = c.customer_id WHERE c.id = ?1 AND c.deleted_at IS NULL"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  CouponView v;
  v.id = id;
  v.data.code = QX_TRY(st.text_at(0));
  v.data.customerId = QX_TRY(st.opt_int_at(1));
  // The kind decides the unit of discount_value: 1000 is 10% for percent but Rs 10 for amount. An
  // unknown text reads as amount.
  const auto kind = wire::enum_from_text<CouponKind>(QX_TRY(st.text_at(2))).value_or(CouponKind::amount);
  v.data.discount = CouponDiscount::from_stored(StoredCoupons::key(), kind, QX_TRY(st.int_at(3)));
  v.data.maxDiscountPaisa = stored_amount<decltype(v.data.maxDiscountPaisa)::value_type>(
      StoredCoupons::key(), QX_TRY(st.opt_int_at(4)));
  v.data.minBillPaisa = decltype(v.data.minBillPaisa)::from_stored(StoredCoupons::key(), QX_TRY(st.int_at(5)));
  v.data.startsOn = QX_TRY(st.opt_text_at(6));
  v.data.expiresOn = QX_TRY(st.opt_text_at(7));
  v.data.usageLimitTotal = QX_TRY(st.opt_int_at(8));
  v.data.usageLimitPerCustomer = QX_TRY(st.opt_int_at(9));
  v.data.isActive = QX_TRY(st.flag_at(10));
  v.data.categoryIds.assign(categories.begin(), categories.end());
  v.customer = QX_TRY(st.opt_text_at(11));
  v.used = QX_TRY(st.int_at(12));
  v.discountGivenPaisa = QX_TRY(st.int_at(13));
  v.createdAt = QX_TRY(st.text_at(14));
  return v;
}

Result<std::vector<std::int64_t>> list_coupon_ids(Connection& conn, bool include_inactive, std::string_view pattern) {
  // The flag ?1 switches the is_active test off when true. A backslash in the pattern makes the
  // next % or _ a plain character; the doubled one here is C++ escaping for a single one. The id
  // settles the order of coupons created at the same instant.
  auto st = QX_TRY(conn.prepare(
      "SELECT id FROM coupons WHERE deleted_at IS NULL AND (?1 OR is_active = 1) "
      "AND (?2 = '%%' OR code LIKE ?2 ESCAPE '\\') ORDER BY created_at DESC, id DESC LIMIT 500"));
  st.bind_all(include_inactive, pattern);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

Result<bool> is_live_category(Connection& conn, std::int64_t category_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM categories WHERE id = ?1 AND deleted_at IS NULL)", category_id));
  return v.value_or(0) != 0;
}

Result<bool> is_live_customer(Connection& conn, std::int64_t customer_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM customers WHERE id = ?1 AND deleted_at IS NULL)", customer_id));
  return v.value_or(0) != 0;
}

// A null except_id, as for a new coupon, becomes -1. Left as NULL, the comparison id <> NULL would
// never be true and each code would look free. A deleted coupon no longer holds its key.
Result<bool> is_code_key_taken(Connection& conn, std::string_view code_key, std::optional<std::int64_t> except_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM coupons WHERE code_key = ?1 AND deleted_at IS NULL AND id <> COALESCE(?2, -1))",
      code_key, except_id));
  return v.value_or(0) != 0;
}

// One timestamp, ?14, fills both created_at and updated_at, so the user is ?15. The new id is the
// connection's last rowid and has to be read before another insert runs on it; the caller needs it
// for replace_coupon_categories.
Result<std::int64_t> insert_coupon(Connection& conn, const CouponData& d, std::string_view code_key,
                                   std::string_view uuid, std::string_view at, std::int64_t user_id) {
  QX_CHECK(conn.execute(
      "INSERT INTO coupons (uuid, code, code_key, customer_id, discount_kind, discount_value, max_discount_paisa, "
      "min_bill_paisa, starts_on, expires_on, usage_limit_total, usage_limit_per_customer, is_active, created_at, "
      "updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14, ?15)",
      uuid, d.code, code_key, d.customerId, kind_text(d.discount.kind()), d.discount.value(), d.maxDiscountPaisa,
      d.minBillPaisa,
      d.startsOn, d.expiresOn, d.usageLimitTotal, d.usageLimitPerCustomer, d.isActive, at, user_id));
  return conn.last_insert_rowid();
}

// The uuid and the creation stamps are left as they were. The category list is not touched either,
// even when d.categoryIds differs.
Status update_coupon(Connection& conn, std::int64_t id, const CouponData& d, std::string_view code_key,
                     std::string_view at) {
  return conn.execute(
      "UPDATE coupons SET code = ?2, code_key = ?3, customer_id = ?4, discount_kind = ?5, discount_value = ?6, "
      "max_discount_paisa = ?7, min_bill_paisa = ?8, starts_on = ?9, expires_on = ?10, usage_limit_total = ?11, "
      "usage_limit_per_customer = ?12, is_active = ?13, updated_at = ?14 WHERE id = ?1",
      id, d.code, code_key, d.customerId, kind_text(d.discount.kind()), d.discount.value(), d.maxDiscountPaisa,
      d.minBillPaisa,
      d.startsOn, d.expiresOn, d.usageLimitTotal, d.usageLimitPerCustomer, d.isActive, at);
}

// Clears the old list, then inserts the new one: {3, 3, 5} leaves the rows 3 and 5, and an empty
// list leaves none. An insert that fails returns with the old rows already gone, so only a
// rollback of the caller's transaction restores them.
Status replace_coupon_categories(Connection& conn, std::int64_t id, const std::vector<std::int64_t>& category_ids) {
  QX_CHECK(conn.execute("DELETE FROM coupon_categories WHERE coupon_id = ?1", id));
  for (auto c : category_ids)
    QX_CHECK(conn.execute("INSERT OR IGNORE INTO coupon_categories (coupon_id, category_id) VALUES (?1, ?2)", id, c));
  return {};
}

Status delete_coupon_row(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                         std::string_view reason) {
  QX_CHECK(conn.execute(
      "UPDATE coupons SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4, updated_at = ?2 "
      "WHERE id = ?1 AND deleted_at IS NULL",
      id, at, user_id, reason));
  // The count belongs to the latest statement, so it is read straight after the update. A coupon
  // already deleted matches no row: it gives NotFound and keeps its first deletion stamps.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

}  // namespace qalix::db::coupons
