// The writers of a saved bill: the invoice row and its header, its lines,
// payments and staff, the stock portions of its lines, its coupon
// redemption, staff commissions, fitted tyres and the job card it names —
// plus the few catalogue reads those writes need. (The old balance a bill
// collects is a customer_payments row: db/repo/customer_payments writes it.)
//
// Every function takes the open connection inside the caller's
// "BEGIN IMMEDIATE" transaction, under the database lock the caller holds.
// Nothing here commits, rolls back, checks rules or audits. The rows that
// belong to one bill are tied to its id, so writing a bill again (an edit)
// first removes or retires what the previous write left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::invoice_store {

// The invoice columns that a save (and each edit) rewrites.
struct InvoiceHeader {
  std::string layout;  // "service" or "retail"
  std::optional<std::int64_t> customer_id;
  std::string walkin_name;
  std::string walkin_phone;
  std::optional<std::int64_t> vehicle_id;
  std::optional<std::int64_t> odometer_km;
  std::optional<std::int64_t> interval_km;
  std::optional<std::int64_t> next_due_km;
  std::optional<std::string> expected_visit_date;
  std::optional<std::string> gst_invoice_no;
  bool is_gst_invoice = false;
  std::string gst_mode = "inclusive";
  std::int64_t gst_rate_bp = 0;
  std::string invoice_discount_kind = "none";
  std::int64_t invoice_discount_value = 0;
  std::int64_t paid_paisa = 0;
  std::int64_t credit_paisa = 0;
  std::int64_t change_paisa = 0;
  std::optional<std::int64_t> cash_tendered_paisa;
  std::int64_t previous_balance_paisa = 0;
  std::optional<std::string> promissory_date;
  std::optional<std::int64_t> dock_station;
  std::string additional_text;
  std::string notes;
  // Not written by the header update (fixed at insert), kept for the caller.
  std::string business_date;
  std::int64_t warehouse_id = 0;
};

// The bill's money figures stored beside the header.
struct InvoiceAmounts {
  std::int64_t subtotal_paisa = 0;
  std::int64_t line_discount_paisa = 0;  // itemised + line discounts
  std::int64_t invoice_discount_paisa = 0;
  std::int64_t coupon_discount_paisa = 0;
  std::int64_t loyalty_discount_paisa = 0;
  std::int64_t service_charges_paisa = 0;
  std::int64_t shipping_paisa = 0;
  std::int64_t tax_paisa = 0;
  std::int64_t round_off_paisa = 0;
  std::int64_t total_paisa = 0;
};

// A new bill's row whole: the columns fixed for its life, every header and
// amount column, its coupon and points redeemed; gives its id.
Result<std::int64_t> insert_invoice(Connection& conn, std::string_view invoice_no, std::int64_t seq,
                                    const InvoiceHeader& header, const InvoiceAmounts& amounts,
                                    std::optional<std::int64_t> coupon_id, std::int64_t loyalty_points_redeemed,
                                    std::string_view at, std::int64_t user_id);
// One UPDATE of every header and amount column, with updated_at/updated_by.
Status update_invoice_header(Connection& conn, std::int64_t invoice_id, const InvoiceHeader& header,
                             const InvoiceAmounts& amounts, std::string_view at, std::int64_t user_id);

// Detaches commissions and reminders from the bill's lines, then deletes its
// lines, payments and staff rows.
Status clear_invoice_children(Connection& conn, std::int64_t invoice_id);

struct ItemRow {
  std::int64_t line_no = 0;
  std::string_view kind;
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> variant_id;
  std::optional<std::int64_t> unit_id;
  std::string_view description;
  std::int64_t qty_milli = 0;
  std::int64_t unit_price_paisa = 0;
  std::int64_t charged_price_paisa = 0;
  std::int64_t line_discount_paisa = 0;
  std::int64_t line_total_paisa = 0;
  std::int64_t tax_paisa = 0;
  std::int64_t cost_paisa = 0;
  std::optional<std::string> vehicle_type;
  std::optional<std::string> reminder_due_date;
  std::optional<std::int64_t> reminder_due_km;
  std::optional<std::int64_t> staff_id;
  std::optional<std::int64_t> sale_unit_id;
  std::optional<std::int64_t> sale_qty_milli;
  std::int64_t unit_factor_milli = 1000;
  // The row a correction keeps: the line is written again under its own id
  // and uuid, so what names it (a kept exchange, a warranty) still finds it.
  // Absent: a new row, whose id is above `ids_above` (a correction's stored
  // rows, so a new line never takes the id of a line the bill had).
  std::optional<std::int64_t> id;
  std::optional<std::string> uuid;
  std::int64_t ids_above = 0;
};
Result<std::int64_t> insert_invoice_item(Connection& conn, std::int64_t invoice_id, const ItemRow& row);

// One stored line of a bill as a correction weighs what it keeps of it.
struct KeptLineSource {
  std::int64_t id = 0;
  std::string uuid;
  std::string kind;
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> variant_id;
  std::string description;
  // Base milli-units, and the cost of one base unit at the sale.
  std::int64_t qty_milli = 0;
  std::int64_t cost_paisa = 0;
};
// The invoice's lines in line order.
Result<std::vector<KeptLineSource>> load_lines_to_keep(Connection& conn, std::int64_t invoice_id);
// The product line of the invoice that sold unit `serial_id`, if one does.
Result<std::optional<std::int64_t>> line_selling_unit(Connection& conn, std::int64_t invoice_id,
                                                      std::int64_t serial_id);
Status insert_invoice_payment(Connection& conn, std::int64_t invoice_id, std::int64_t payment_type_id,
                              std::int64_t amount_paisa, std::string_view reference, std::string_view at);
// A repeated (staff, role) pair is stored once.
Status insert_invoice_staff(Connection& conn, std::int64_t invoice_id, std::int64_t staff_id, std::string_view role);

// One stock portion of a sold line (for returns to put stock back exactly),
// or one unit a buy-back line took in by its serial: a lot has its line's
// sign, so a buy-back's lot (−1000) is never open to a return, and a sum of a
// bill's lots is what it took out less what it brought in.
Status insert_item_lot(Connection& conn, std::int64_t invoice_item_id, std::optional<std::int64_t> batch_id,
                       std::optional<std::int64_t> serial_id, std::int64_t qty_milli, std::string_view at);

struct PackageSupply {
  std::int64_t variant_id = 0;
  std::int64_t qty_milli = 0;
};
Result<std::vector<PackageSupply>> load_package_supplies(Connection& conn, std::int64_t product_id);

// ---- services ----

// Marks the tyre on the vehicle's position removed by this bill and fits the new one.
Status fit_tyre(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id, std::int64_t invoice_item_id,
                std::string_view position, std::optional<std::int64_t> variant_id,
                std::optional<std::int64_t> odometer_km, std::string_view business_date, std::string_view at);

// The job card the bill was made from, or none (the card itself is written
// by services::jobcards).
Status set_invoice_job_card(Connection& conn, std::int64_t invoice_id, std::optional<std::int64_t> job_card_id);

// ---- rewards and commissions ----

Status insert_coupon_redemption(Connection& conn, std::int64_t coupon_id, std::int64_t invoice_id,
                                std::optional<std::int64_t> customer_id, std::int64_t discount_paisa,
                                std::string_view at);
Status set_invoice_rewards(Connection& conn, std::int64_t invoice_id, std::optional<std::int64_t> coupon_id,
                           std::int64_t loyalty_points_redeemed);

// Stamps reversed_at on the bill's live commissions.
Status reverse_invoice_commissions(Connection& conn, std::int64_t invoice_id, std::string_view at);
struct CommissionRow {
  std::int64_t invoice_id = 0;
  std::int64_t invoice_item_id = 0;
  std::optional<std::int64_t> job_card_id;
  std::int64_t staff_id = 0;
  std::string_view business_date;
  std::string_view basis;  // "labour" or "fixed"
  std::int64_t amount_paisa = 0;
};
Status insert_commission(Connection& conn, const CommissionRow& row, std::string_view at);

// A return's reversal: one negative companion row per positive open commission of the line:
// -(amount × returned ÷ sold), truncated; uuid = `uuid_prefix` + the row's id.
Status reverse_line_commissions(Connection& conn, std::string_view uuid_prefix, std::string_view business_date,
                                std::int64_t returned_milli, std::int64_t sold_milli, std::string_view at,
                                std::int64_t invoice_item_id);

// The product's commission rule, or its category's when the product says
// "inherit" ("none" and 0 without a category). A missing product is a
// database error.
struct CommissionRule {
  std::string kind;  // "none", "fixed" or "percent"
  std::int64_t value = 0;
};
Result<CommissionRule> load_commission_rule(Connection& conn, std::int64_t product_id);
// The live staff member linked to the user; none without one.
Result<std::optional<std::int64_t>> find_user_staff_id(Connection& conn, std::int64_t user_id);

// ---- the undo of a saved invoice ----
// Marks a live invoice deleted; NotFound when no live row changed.
Status mark_invoice_deleted(Connection& conn, std::int64_t invoice_id, std::string_view at, std::int64_t user_id,
                            std::string_view reason);
// Removes the tyres the invoice fitted and puts the tyres it had replaced
// back on the vehicle.
Status undo_fitted_tyres(Connection& conn, std::int64_t invoice_id);
// Removes the sold lots of the invoice's lines (before the lines are rewritten).
Status drop_invoice_lots(Connection& conn, std::int64_t invoice_id);
Status count_invoice_edit(Connection& conn, std::int64_t invoice_id);
// Whether any return (live or deleted) names a line of the invoice: such
// lines cannot be rewritten.
Result<bool> invoice_lines_returned(Connection& conn, std::int64_t invoice_id);

}  // namespace qalix::db::invoice_store
