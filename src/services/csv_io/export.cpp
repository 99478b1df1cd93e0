/*
 * Builds the rows of the customer and product exports as text cells, in the column order of the
 * two name lists. Customers are read page by page and each is loaded in full for its vehicles;
 * products come from a single listing. Text from the records passes through guard_csv_code_cell,
 * while kinds, amounts and numbers come from formatters and go in as they are.
 */
#include "services/csv_io/export.h"

#include "core/csv.h"
#include "db/repo/customers/customers.h"
#include "db/repo/products/products.h"

namespace qalix::services::csv_io {

namespace {

// An absent amount becomes an empty cell, which keeps it distinct from a stored zero.
std::string opt_money(const std::optional<std::int64_t>& paisa) {
  return paisa ? format_money_plain(*paisa) : std::string();
}

std::string opt_number(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); }

}  // namespace

// The order must match the cells customer_rows pushes: twelve for the customer, then six for the
// vehicle. The import preview also uses this list to tell which columns of a file it ignores.
const std::vector<std::string>& customer_columns() {
  static const std::vector<std::string> cols = {
      "name", "company", "phone",  "phone2",       "email", "address", "area",  "city",       "cnic",
      "ntn",  "kind",    "credit_limit", "reg_no", "vehicle_type", "make", "model", "model_year", "odometer_km"};
  return cols;
}

// Seventeen names, in the same order as the cells of product_rows; a column added to one must be
// added at the same place in the other.
const std::vector<std::string>& product_columns() {
  static const std::vector<std::string> cols = {
      "code",         "barcode",          "name",       "name_2",        "kind",      "category",
      "brand",        "unit",             "retail_price", "discounted_price", "cost_price", "reorder_point",
      "oil_grade",    "rack_location",    "part_number", "tyre_size",     "active"};
  return cols;
}

Result<CsvRows> customer_rows(db::Connection& conn) {
  CsvRows rows;
  db::customers::CustomerFilter filter;
  filter.includeInactive = true;
  filter.limit = 500;
  std::int64_t offset = 0;
  while (true) {
    filter.offset = offset;
    const auto page = QX_TRY(db::customers::find_customers(conn, filter, false));
    // The offset grows by the rows actually received and an empty page ends the loop. With pages
    // of 500, 500 and 200 rows the offsets are 0, 500, 1000 and 1200, and the fourth read finds
    // nothing.
    if (page.rows.empty()) break;
    offset += static_cast<std::int64_t>(page.rows.size());
    for (const auto& listed : page.rows) {
      const auto c = QX_TRY(db::customers::load_customer(conn, listed.id));
      const auto& d = c.data;
      const std::vector<std::string> head = {guard_csv_code_cell(d.name),    guard_csv_code_cell(d.companyName),
                                             guard_csv_code_cell(d.phone),   guard_csv_code_cell(d.phone2),
                                             guard_csv_code_cell(d.email),   guard_csv_code_cell(d.address),
                                             guard_csv_code_cell(d.area),    guard_csv_code_cell(d.city),
                                             guard_csv_code_cell(d.cnic),    guard_csv_code_cell(d.ntn),
                                             db::customers::customer_kind_text(d.kind), opt_money(d.creditLimitPaisa)};
      // A customer without vehicles still gets one row, padded with six empty cells to the full
      // eighteen.
      if (c.vehicles.empty()) {
        auto row = head;
        row.resize(head.size() + 6);
        rows.push_back(std::move(row));
      }
      // One row per vehicle, each repeating the customer's cells: three vehicles give three rows.
      for (const auto& v : c.vehicles) {
        auto row = head;
        row.push_back(guard_csv_code_cell(v.data.regNo));
        row.push_back(db::customers::vehicle_type_text(v.data.vehicleType));
        row.push_back(guard_csv_code_cell(v.data.make));
        row.push_back(guard_csv_code_cell(v.data.model));
        row.push_back(opt_number(v.data.modelYear));
        row.push_back(opt_number(v.data.lastOdometerKm));
        rows.push_back(std::move(row));
      }
    }
  }
  return rows;
}

// `cost_seen` is handed to the listing, while `cost_download` decides whether the cost is written
// here. Without it the cost cell stays empty but keeps its place, so the later columns do not
// shift.
Result<CsvRows> product_rows(db::Connection& conn, CostView cost_seen, bool cost_download) {
  const auto listed = QX_TRY(db::products::list_all_product_rows(conn, cost_seen));
  CsvRows rows;
  rows.reserve(listed.size());
  for (const auto& r : listed) {
    rows.push_back({guard_csv_code_cell(r.code), guard_csv_code_cell(r.barcode), guard_csv_code_cell(r.name),
                    guard_csv_code_cell(r.name2), db::products::product_kind_text(r.kind),
                    guard_csv_code_cell(r.categoryName.value_or("")), guard_csv_code_cell(r.brandName.value_or("")),
                    guard_csv_code_cell(r.unitCode.value_or("")), format_money_plain(r.retailPricePaisa),
                    opt_money(r.discountedPricePaisa), opt_money(cost_download ? r.costPaisa : std::nullopt), format_qty_plain(r.reorderPointMilli),
                    guard_csv_code_cell(r.oilGrade), guard_csv_code_cell(r.rackLocation),
                    guard_csv_code_cell(r.partNumber.value_or("")), guard_csv_code_cell(r.tyreSize.value_or("")),
                    r.isActive ? "yes" : "no"});
  }
  return rows;
}

}  // namespace qalix::services::csv_io
