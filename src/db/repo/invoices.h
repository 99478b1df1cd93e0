// The records and enums of `src/db/repo/invoices` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::invoices {

struct InvoiceFilter {
  std::string dateFrom;
  std::string dateTo;
  // Invoice number, customer name or phone, registration.
  std::string q;
  std::optional<Counted<counts::Id>> customerId;
  bool includeDeleted = false;
  std::optional<Counted<counts::Paging>> limit;
  std::optional<Counted<counts::Paging>> offset;
  bool operator==(const InvoiceFilter&) const = default;
};
QX_RECORD(InvoiceFilter, "src/db/repo/invoices", dateFrom, dateTo, q, customerId, includeDeleted, limit, offset)

// The reads of the bill computation: catalogue facts of a line, memberships,
// staff, the customer and vehicle of a bill, coupons and payment types.
// Every function runs under the caller's database lock (inside the caller's
// transaction when there is one) and writes nothing.

// A product's category for coupons and points; none without a category row.
struct LineCategory {
  std::int64_t id = 0;
  std::optional<std::int64_t> parent_id;
  std::int64_t points_per_100_rupees = 0;
};

// The catalogue facts of a live variant of a live product.
struct LineProduct {
  std::int64_t product_id = 0;
  std::string kind;  // "stock", "service", "package" or "membership"
  // The product name, with " (option / option)" for a non-default variant.
  std::string description;
  std::string name_2;
  std::string code;
  std::optional<std::int64_t> unit_id;
  std::optional<std::string> unit_code;
  bool unit_is_fractional = false;
  std::int64_t retail_price_paisa = 0;
  std::optional<std::int64_t> discounted_price_paisa;
  std::int64_t cost_paisa = 0;
  bool allow_purchase = false;  // the category's; false without a category
  std::optional<std::int64_t> reminder_days;
  std::optional<std::int64_t> reminder_km;
  bool active = false;  // product and variant both active
  bool has_batches = false;
  bool is_serialized = false;
  // Read with the same row: what load_line_category gives for the product.
  std::optional<LineCategory> category;
};
// None when the variant or its product is missing or deleted.
Result<std::optional<LineProduct>> load_line_product(Connection& conn, std::int64_t variant_id);

// The variant's product and prices, for its sale units; none without a row.
struct VariantPrices {
  std::int64_t product_id = 0;
  std::int64_t retail_price_paisa = 0;
  std::optional<std::int64_t> discounted_price_paisa;
};
Result<std::optional<VariantPrices>> load_variant_prices(Connection& conn, std::int64_t variant_id);
// The product's base unit (none for a product without a unit or without a row).
Result<std::optional<std::int64_t>> load_product_unit(Connection& conn, std::int64_t product_id);

// The name of an active free service; none otherwise.
Result<std::optional<std::string>> load_active_free_service_name(Connection& conn, std::int64_t id);
// Whether a staff row exists, deleted or not (the mechanic of a labour line).
Result<bool> staff_row_exists(Connection& conn, std::int64_t id);
// Whether a live (not deleted) staff row exists (sales person, service men).
Result<bool> live_staff_exists(Connection& conn, std::int64_t id);

// The package's price for a vehicle type; none without a row.
Result<std::optional<std::int64_t>> package_price_for(Connection& conn, std::int64_t product_id,
                                                      std::string_view vehicle_type);
// Whether the product is a membership plan (has a membership kind).
Result<bool> is_membership_plan(Connection& conn, std::int64_t product_id);

struct MembershipForUse {
  std::int64_t customer_id = 0;
  std::string kind;  // "count" or "period"
  std::optional<std::int64_t> washes_total;
  std::optional<std::string> ends_on;
  std::string status;
};
Result<std::optional<MembershipForUse>> load_membership_for_use(Connection& conn, std::int64_t membership_id);
// Live uses of a membership, leaving out those of the invoice being edited.
Result<std::int64_t> count_membership_uses(Connection& conn, std::int64_t membership_id,
                                           std::optional<std::int64_t> editing_invoice_id);
// What the stored invoice sold (and bought back) of the variant, base milli-units.
Result<std::int64_t> qty_on_edited_invoice(Connection& conn, std::int64_t invoice_id, std::int64_t variant_id);
// What the stored invoice's sold lines of the variant took from one batch.
Result<std::int64_t> qty_on_edited_invoice_batch(Connection& conn, std::int64_t invoice_id, std::int64_t variant_id,
                                                 std::int64_t batch_id);
Result<bool> has_tyre_specs(Connection& conn, std::int64_t product_id);

// The bill's customer as the computation reads it; none when missing or deleted.
struct BillCustomer {
  std::string kind;  // "individual", "company" or "walkin"
  std::optional<std::string> ntn;
  std::optional<std::string> gst_number;
  std::optional<std::int64_t> credit_limit_paisa;
};
Result<std::optional<BillCustomer>> load_bill_customer(Connection& conn, std::int64_t customer_id);
// The amounts of an invoice's payments of the "store_credit" type.
Result<std::int64_t> store_credit_paid_on_invoice(Connection& conn, std::int64_t invoice_id);
// The live old-balance collections recorded with an invoice.
Result<std::int64_t> collected_with_invoice(Connection& conn, std::int64_t invoice_id);

// The stored invoice a bill edit recomputes around; none when missing or deleted.
struct EditedInvoice {
  std::int64_t id = 0;
  std::optional<std::int64_t> customer_id;
  std::int64_t warehouse_id = 0;
  std::int64_t credit_paisa = 0;
};
Result<std::optional<EditedInvoice>> load_edited_invoice(Connection& conn, std::int64_t invoice_id);

// The id of the payment type with this code; none without a row.
Result<std::optional<std::int64_t>> payment_type_id_by_code(Connection& conn, std::string_view code);

struct BillVehicle {
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> last_odometer_km;
};
Result<std::optional<BillVehicle>> load_bill_vehicle(Connection& conn, std::int64_t vehicle_id);
// The vehicle's earliest mileage reading dated from 365 to 7 days before
// `business_date` ("YYYY-MM-DD"), leaving out the reading of the edited invoice.
struct MileageEntry {
  std::string business_date;
  std::int64_t odometer_km = 0;
};
Result<std::optional<MileageEntry>> earliest_recent_mileage(Connection& conn, std::int64_t vehicle_id,
                                                           std::string_view business_date,
                                                           std::optional<std::int64_t> editing_invoice_id);
Result<std::optional<std::int64_t>> stored_daily_km(Connection& conn, std::int64_t vehicle_id);

Result<std::optional<LineCategory>> load_line_category(Connection& conn, std::int64_t product_id);

// A live coupon as a bill tests it.
struct BillCoupon {
  std::int64_t id = 0;
  std::optional<std::int64_t> customer_id;
  std::string discount_kind;
  std::int64_t discount_value = 0;
  std::optional<std::int64_t> max_discount_paisa;
  std::int64_t min_bill_paisa = 0;
  std::optional<std::string> starts_on;
  std::optional<std::string> expires_on;
  std::optional<std::int64_t> usage_limit_total;
  std::optional<std::int64_t> usage_limit_per_customer;
  bool is_active = false;
};
// The live (not deleted) coupon whose code key is `key`; none otherwise.
Result<std::optional<BillCoupon>> find_live_coupon(Connection& conn, std::string_view key);
Result<std::vector<std::int64_t>> coupon_category_ids(Connection& conn, std::int64_t coupon_id);

// Whether a live invoice other than `except_invoice_id` holds the GST number.
Result<bool> is_gst_number_taken(Connection& conn, std::string_view number,
                                 std::optional<std::int64_t> except_invoice_id);

// How a bill discount (and a user's or customer's discount limit) is read.
enum class DiscountKind { none, amount, percent };
QX_ENUM(DiscountKind, "src/commands/sales", none, amount, percent)
// Also read as an object whose single key is the text ({"percent": null}).
inline constexpr bool qx_enum_object_form(const DiscountKind*) { return true; }

// What a bill line sells.
enum class LineKind { product, service, package, membership, free_service, buyback };
QX_ENUM(LineKind, "src/commands/sales", product, service, package, membership, free_service, buyback)
inline constexpr bool qx_enum_object_form(const LineKind*) { return true; }

// "product", "service", … as stored in invoice_items.kind (and "none",
// "amount", "percent" in invoices.invoice_discount_kind).
inline std::string_view line_kind_text(LineKind k) { return wire::enum_to_text(k).value_or("product"); }
inline std::string_view discount_kind_text(DiscountKind k) { return wire::enum_to_text(k).value_or("none"); }

}  // namespace qalix::db::invoices
