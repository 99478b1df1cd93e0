#include "db/repo/loyalty.h"

namespace qalix::db::loyalty {

Result<std::int64_t> get_loyalty_balance(Connection& conn, std::int64_t customer_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(t.points), 0) FROM loyalty_transactions t JOIN loyalty_accounts a ON a.id = t.account_id "
      "WHERE a.customer_id = ?1",
      customer_id));
  return v.value_or(0);
}

Result<std::int64_t> get_available_loyalty_points(Connection& conn, std::int64_t customer_id,
                                                  std::optional<std::int64_t> editing_invoice_id) {
  auto balance = QX_TRY(get_loyalty_balance(conn, customer_id));
  if (!editing_invoice_id) return balance;
  auto own = QX_TRY(conn.query_int("SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE invoice_id = ?1",
                                   *editing_invoice_id));
  return balance - own.value_or(0);
}

Result<std::int64_t> count_coupon_redemptions(Connection& conn, std::int64_t coupon_id,
                                              std::optional<std::int64_t> editing_invoice_id,
                                              std::optional<std::int64_t> customer_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COUNT(*) FROM coupon_redemptions WHERE coupon_id = ?1 AND reversed_at IS NULL "
      "AND invoice_id <> COALESCE(?2, -1) AND (?3 IS NULL OR customer_id = ?3)",
      coupon_id, editing_invoice_id, customer_id));
  return v.value_or(0);
}

}  // namespace qalix::db::loyalty
