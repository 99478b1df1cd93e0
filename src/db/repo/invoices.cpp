/*
 * Looks up what a bill is checked and priced against: products, prices, staff, memberships,
 * customers, vehicles and coupons, and what an invoice already holds when it is edited. Each
 * function runs a single SELECT on the caller's connection and keeps nothing between calls, so the
 * functions can be called in any order. A row that is not found comes back as an empty optional,
 * apart from a database error, which travels in the Result. Some lookups skip deleted rows and
 * others read them, so two that seem alike cannot be swapped freely. The functions that take an
 * invoice being edited let the caller count that invoice's own stored share apart from the rest.
 */
#include "db/repo/invoices.h"

namespace qalix::db::invoices {

// A deleted variant or product gives an empty result, while an inactive one is still returned with
// `active` false. Unit and category are left joins, so a product without them still yields a row.
// The description adds the options of a non-default variant in brackets: name "Tyre" with options
// "195" and "R15" gives "Tyre (195 / R15)", and with the first option alone "Tyre (195)".
Result<std::optional<LineProduct>> load_line_product(Connection& conn, std::int64_t variant_id) {
  // The columns are read by position below, 0 to 19, so adding or moving one here means
  // renumbering the reads after it.
  auto st = QX_TRY(conn.prepare(
      "SELECT p.id, p.kind, "
      "p.name || CASE WHEN v.is_default = 1 THEN '' ELSE ' (' || TRIM(v.option1_value || "
      "CASE WHEN v.option1_value <> '' AND v.option2_value <> '' THEN ' / ' ELSE '' END || v.option2_value) || ')' END, "
      "p.name_2, p.code, p.unit_id, u.code, COALESCE(u.is_fractional, 0), v.retail_price_paisa, "
      "v.discounted_price_paisa, v.cost_paisa, COALESCE(c.allow_purchase, 0), p.reminder_days, p.reminder_km, "
      "p.is_active AND v.is_active, p.has_batches, p.is_serialized, c.id, c.parent_id, "
      "c.loyalty_points_per_100_rupees "
      "FROM product_variants v JOIN products p ON p.id = v.product_id "
      "LEFT JOIN units u ON u.id = p.unit_id LEFT JOIN categories c ON c.id = p.category_id "
      "WHERE v.id = ?1 AND v.deleted_at IS NULL AND p.deleted_at IS NULL"));
  // Parameters count from 1, the columns read below from 0.
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return std::optional<LineProduct>{};
  LineProduct p;
  p.product_id = QX_TRY(st.int_at(0));
  p.kind = QX_TRY(st.text_at(1));
  p.description = QX_TRY(st.text_at(2));
  p.name_2 = QX_TRY(st.text_at(3));
  p.code = QX_TRY(st.text_at(4));
  p.unit_id = QX_TRY(st.opt_int_at(5));
  p.unit_code = QX_TRY(st.opt_text_at(6));
  // A product without a unit counts as not fractional, through the COALESCE in the query.
  p.unit_is_fractional = QX_TRY(st.flag_at(7));
  p.retail_price_paisa = QX_TRY(st.int_at(8));
  p.discounted_price_paisa = QX_TRY(st.opt_int_at(9));
  p.cost_paisa = QX_TRY(st.int_at(10));
  // False as well when the product has no category.
  p.allow_purchase = QX_TRY(st.flag_at(11));
  p.reminder_days = QX_TRY(st.opt_int_at(12));
  p.reminder_km = QX_TRY(st.opt_int_at(13));
  // Both the product and the variant must be active.
  p.active = QX_TRY(st.flag_at(14));
  p.has_batches = QX_TRY(st.flag_at(15));
  p.is_serialized = QX_TRY(st.flag_at(16));
  // c.id is NULL when the left join found no category; the member then stays unset, since id and
  // points are read as plain integers.
  if (!st.is_null(17))
    p.category = LineCategory{QX_TRY(st.int_at(17)), QX_TRY(st.opt_int_at(18)), QX_TRY(st.int_at(19))};
  return std::optional<LineProduct>(std::move(p));
}

// Unlike load_line_product this has no deleted or active filter, so the prices of a withdrawn
// variant can still be read.
Result<std::optional<VariantPrices>> load_variant_prices(Connection& conn, std::int64_t variant_id) {
  auto st = QX_TRY(
      conn.prepare("SELECT product_id, retail_price_paisa, discounted_price_paisa FROM product_variants WHERE id = ?1"));
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return std::optional<VariantPrices>{};
  return std::optional<VariantPrices>(
      VariantPrices{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.opt_int_at(2))});
}

Result<std::optional<std::int64_t>> load_product_unit(Connection& conn, std::int64_t product_id) {
  return conn.query_int("SELECT unit_id FROM products WHERE id = ?1", product_id);
}

// An inactive service gives the same empty result as an unknown id.
Result<std::optional<std::string>> load_active_free_service_name(Connection& conn, std::int64_t id) {
  return conn.query_text("SELECT name FROM free_services WHERE id = ?1 AND is_active = 1", id);
}

// Counts deleted staff too; live_staff_exists is the stricter check.
Result<bool> staff_row_exists(Connection& conn, std::int64_t id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM staff WHERE id = ?1)", id));
  return v.value_or(0) != 0;
}

Result<bool> live_staff_exists(Connection& conn, std::int64_t id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM staff WHERE id = ?1 AND deleted_at IS NULL)", id));
  return v.value_or(0) != 0;
}

// Needs a row for exactly this product and vehicle type; there is no fallback to another type's
// price.
Result<std::optional<std::int64_t>> package_price_for(Connection& conn, std::int64_t product_id,
                                                      std::string_view vehicle_type) {
  return conn.query_int("SELECT price_paisa FROM package_prices WHERE product_id = ?1 AND vehicle_type = ?2",
                        product_id, vehicle_type);
}

Result<bool> is_membership_plan(Connection& conn, std::int64_t product_id) {
  auto v = QX_TRY(conn.query_int("SELECT membership_kind IS NOT NULL FROM products WHERE id = ?1", product_id));
  // An unknown product yields no row and so counts as no plan.
  return v.value_or(0) != 0;
}

// Returned whatever its status or end date, so the caller has to judge whether the membership can
// still be used.
Result<std::optional<MembershipForUse>> load_membership_for_use(Connection& conn, std::int64_t membership_id) {
  auto st =
      QX_TRY(conn.prepare("SELECT customer_id, kind, washes_total, ends_on, status FROM memberships WHERE id = ?1"));
  st.bind(1, membership_id);
  if (!QX_TRY(st.step())) return std::optional<MembershipForUse>{};
  // The braces fill the members by position, so the SELECT order must stay in step with the
  // struct.
  return std::optional<MembershipForUse>(MembershipForUse{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)),
                                                          QX_TRY(st.opt_int_at(2)), QX_TRY(st.opt_text_at(3)),
                                                          QX_TRY(st.text_at(4))});
}

// Adds up the uses not reversed, leaving out those of the invoice being edited so that its own
// washes are not counted against it a second time.
Result<std::int64_t> count_membership_uses(Connection& conn, std::int64_t membership_id,
                                           std::optional<std::int64_t> editing_invoice_id) {
  // The two COALESCE defaults must differ. With no invoice being edited, a use without an invoice
  // compares 0 <> -1 and is counted; with invoice 7 being edited it compares 0 <> 7 and is still
  // counted, while a use on invoice 7 drops out. A bare <> against NULL would lose such rows.
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(count), 0) FROM membership_usage WHERE membership_id = ?1 AND reversed_at IS NULL "
      "AND COALESCE(invoice_id, 0) <> COALESCE(?2, -1)",
      membership_id, editing_invoice_id));
  return v.value_or(0);
}

// Sums over every matching line, as one variant may stand on several. Product and buy-back lines
// go into the same total with the sign they are stored with.
Result<std::int64_t> qty_on_edited_invoice(Connection& conn, std::int64_t invoice_id, std::int64_t variant_id) {
  // SUM over no rows is NULL in SQL; the COALESCE turns that into 0.
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(qty_milli), 0) FROM invoice_items WHERE invoice_id = ?1 AND variant_id = ?2 "
      "AND kind IN ('product', 'buyback')",
      invoice_id, variant_id));
  return v.value_or(0);
}

// Counts from the lots, not the lines, because one line can draw on several batches: a line of
// 5000 split into 3000 from batch 4 and 2000 from batch 9 adds 3000 for batch 4. Buy-back lines
// are left out here, unlike in qty_on_edited_invoice.
Result<std::int64_t> qty_on_edited_invoice_batch(Connection& conn, std::int64_t invoice_id, std::int64_t variant_id,
                                                 std::int64_t batch_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(l.qty_milli), 0) FROM invoice_item_lots l JOIN invoice_items it ON it.id = "
      "l.invoice_item_id WHERE it.invoice_id = ?1 AND it.variant_id = ?2 AND it.kind = 'product' AND l.batch_id = ?3",
      invoice_id, variant_id, batch_id));
  return v.value_or(0);
}

Result<bool> has_tyre_specs(Connection& conn, std::int64_t product_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM tyre_specs WHERE product_id = ?1)", product_id));
  return v.value_or(0) != 0;
}

// A deleted customer reads as missing. A credit limit that is not stored stays empty, which the
// caller can tell from a limit of 0.
Result<std::optional<BillCustomer>> load_bill_customer(Connection& conn, std::int64_t customer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT kind, ntn, gst_number, credit_limit_paisa FROM customers WHERE id = ?1 AND deleted_at IS NULL"));
  st.bind(1, customer_id);
  if (!QX_TRY(st.step())) return std::optional<BillCustomer>{};
  return std::optional<BillCustomer>(BillCustomer{QX_TRY(st.text_at(0)), QX_TRY(st.opt_text_at(1)),
                                                  QX_TRY(st.opt_text_at(2)), QX_TRY(st.opt_int_at(3))});
}

// Adds up all payments of this type on the invoice, 0 when there are none. The invoice's own
// deleted state is not looked at.
Result<std::int64_t> store_credit_paid_on_invoice(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(p.amount_paisa), 0) FROM invoice_payments p JOIN payment_types t ON t.id = "
      "p.payment_type_id WHERE p.invoice_id = ?1 AND t.code = 'store_credit'",
      invoice_id));
  return v.value_or(0);
}

// Deleted customer payments no longer count.
Result<std::int64_t> collected_with_invoice(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(amount_paisa), 0) FROM customer_payments WHERE invoice_id = ?1 AND deleted_at IS NULL",
      invoice_id));
  return v.value_or(0);
}

// A deleted invoice gives an empty result, just like an unknown id.
Result<std::optional<EditedInvoice>> load_edited_invoice(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, customer_id, warehouse_id, credit_paisa FROM invoices WHERE id = ?1 AND deleted_at IS NULL"));
  st.bind(1, invoice_id);
  if (!QX_TRY(st.step())) return std::optional<EditedInvoice>{};
  return std::optional<EditedInvoice>(
      EditedInvoice{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1)), QX_TRY(st.int_at(2)), QX_TRY(st.int_at(3))});
}

Result<std::optional<std::int64_t>> payment_type_id_by_code(Connection& conn, std::string_view code) {
  return conn.query_int("SELECT id FROM payment_types WHERE code = ?1", code);
}

// Both members are optional: a vehicle with no customer or no odometer reading still returns a
// record, unlike a missing or deleted vehicle.
Result<std::optional<BillVehicle>> load_bill_vehicle(Connection& conn, std::int64_t vehicle_id) {
  auto st =
      QX_TRY(conn.prepare("SELECT customer_id, last_odometer_km FROM vehicles WHERE id = ?1 AND deleted_at IS NULL"));
  st.bind(1, vehicle_id);
  if (!QX_TRY(st.step())) return std::optional<BillVehicle>{};
  return std::optional<BillVehicle>(BillVehicle{QX_TRY(st.opt_int_at(0)), QX_TRY(st.opt_int_at(1))});
}

// Finds the oldest reading from 365 to 7 days before the business date, both ends included: one 7
// days old counts, one 6 days old does not. Readings of the same day are settled by the lower id.
Result<std::optional<MileageEntry>> earliest_recent_mileage(Connection& conn, std::int64_t vehicle_id,
                                                           std::string_view business_date,
                                                           std::optional<std::int64_t> editing_invoice_id) {
  // IS compares NULL like a value. With = and no invoice being edited, the NOT would turn NULL for
  // each invoice reading and drop them all. The source type is tested too, as another kind of
  // source may carry the same id.
  auto st = QX_TRY(conn.prepare(
      "SELECT business_date, odometer_km FROM vehicle_mileage_log WHERE vehicle_id = ?1 "
      "AND business_date >= date(?2, '-365 days') AND business_date <= date(?2, '-7 days') "
      "AND NOT (source_type = 'invoice' AND source_id IS ?3) ORDER BY business_date, id LIMIT 1"));
  st.bind(1, vehicle_id).bind(2, business_date).bind(3, editing_invoice_id);
  if (!QX_TRY(st.step())) return std::optional<MileageEntry>{};
  return std::optional<MileageEntry>(MileageEntry{QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1))});
}

Result<std::optional<std::int64_t>> stored_daily_km(Connection& conn, std::int64_t vehicle_id) {
  return conn.query_int("SELECT daily_km FROM vehicles WHERE id = ?1", vehicle_id);
}

// Gives the same three category values as load_line_product, but starts from the product and reads
// deleted ones too. The inner join makes a product without a category come back empty.
Result<std::optional<LineCategory>> load_line_category(Connection& conn, std::int64_t product_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT c.id, c.parent_id, c.loyalty_points_per_100_rupees FROM products p JOIN categories c ON c.id = "
      "p.category_id WHERE p.id = ?1"));
  st.bind(1, product_id);
  if (!QX_TRY(st.step())) return std::optional<LineCategory>{};
  return std::optional<LineCategory>(
      LineCategory{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1)), QX_TRY(st.int_at(2))});
}

// Only deletion is filtered here. Inactive, expired or used-up coupons are returned too, so the
// caller must check the dates, limits and `is_active`. The key is compared as given and must
// already be in the form stored in code_key.
Result<std::optional<BillCoupon>> find_live_coupon(Connection& conn, std::string_view key) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, customer_id, discount_kind, discount_value, max_discount_paisa, min_bill_paisa, starts_on, "
      "expires_on, usage_limit_total, usage_limit_per_customer, is_active "
      "FROM coupons WHERE code_key = ?1 AND deleted_at IS NULL"));
  st.bind(1, key);
  if (!QX_TRY(st.step())) return std::optional<BillCoupon>{};
  BillCoupon c;
  c.id = QX_TRY(st.int_at(0));
  c.customer_id = QX_TRY(st.opt_int_at(1));
  c.discount_kind = QX_TRY(st.text_at(2));
  c.discount_value = QX_TRY(st.int_at(3));
  // Empty when no cap is stored, whereas the minimum bill below is a plain number.
  c.max_discount_paisa = QX_TRY(st.opt_int_at(4));
  c.min_bill_paisa = QX_TRY(st.int_at(5));
  c.starts_on = QX_TRY(st.opt_text_at(6));
  c.expires_on = QX_TRY(st.opt_text_at(7));
  c.usage_limit_total = QX_TRY(st.opt_int_at(8));
  c.usage_limit_per_customer = QX_TRY(st.opt_int_at(9));
  c.is_active = QX_TRY(st.flag_at(10));
  return std::optional<BillCoupon>(std::move(c));
}

// An unknown coupon and one without category rows both give an empty list, in no set order.
Result<std::vector<std::int64_t>> coupon_category_ids(Connection& conn, std::int64_t coupon_id) {
  auto st = QX_TRY(conn.prepare("SELECT category_id FROM coupon_categories WHERE coupon_id = ?1"));
  st.bind(1, coupon_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// Deleting an invoice frees its number. The excepted invoice may keep its own number when it is
// saved again.
Result<bool> is_gst_number_taken(Connection& conn, std::string_view number,
                                 std::optional<std::int64_t> except_invoice_id) {
  // Without an exception the id is compared with 0, which relies on no invoice having that id.
  // Comparing with NULL would match no row and make every number look free.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM invoices WHERE gst_invoice_no = ?1 AND deleted_at IS NULL "
      "AND id <> COALESCE(?2, 0))",
      number, except_invoice_id));
  return v.value_or(0) != 0;
}

}  // namespace qalix::db::invoices
