#include "services/csv_io/customers.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/plate.h"
#include "services/audit.h"
#include "services/csv_io/export.h"
#include "services/customer_rules.h"
#include "services/customers.h"
#include "services/modules.h"
#include "services/phone.h"
#include "services/unicode_text.h"

namespace qalix::services::csv_io {

using db::customers::CustomerData;
using db::customers::CustomerKind;
using db::customers::VehicleData;

namespace {

// Only a phone key this long matches a stored customer or an earlier row.
constexpr std::size_t kMatchKeyLength = 7;

std::optional<CustomerKind> parse_customer_kind(const std::string& cell) {
  const std::string k = unicode_text::to_lower(cell);
  if (k.empty() || k == "person" || k == "individual") return CustomerKind::individual;
  if (k == "company" || k == "business") return CustomerKind::company;
  return std::nullopt;
}

// A merge column: taken from the row when the row has the column (a blank
// cell clears), else kept.
void merge(const ImportRow& row, const char* column, std::string& field) {
  if (has_cell(row, column)) field = cell_text(row, column);
}

// The column a refusal of validate_vehicle is reported on.
const char* vehicle_issue_column(const std::string& key) {
  if (key == "errors.regRequired") return "reg_no";
  if (key == "errors.modelYear") return "model_year";
  if (key == "errors.tooLong") return "make";
  return "odometer_km";
}

struct ParseState {
  CustomerParse out;
  std::unordered_map<std::string, std::size_t> by_phone_key;  // key → position in out.rows
  std::unordered_set<std::string> plates;                     // plate keys seen in the file
};

// The vehicle part of a row, added to `target`'s customer.
Status parse_vehicle(db::Connection& conn, const ImportRow& row, std::size_t target, ParseState& s) {
  const std::int64_t line = row.line;
  const std::string& typed = cell_text(row, "reg_no");
  const plate::NormalizedPlate p = plate::normalize_plate(typed);
  if (p.key.size() < 2) {
    push_issue(s.out.issues, line, "reg_no", "errors.regRequired");
    return {};
  }
  if (!s.plates.insert(p.key).second) {
    push_issue(s.out.issues, line, "reg_no", "errors.importDuplicatePlate");
    return {};
  }
  const auto year = parse_int_cell(row, "model_year");
  const auto odometer = parse_int_cell(row, "odometer_km");
  if (year.bad || odometer.bad) {
    push_issue(s.out.issues, line, "odometer_km", "errors.importNumber");
    return {};
  }
  CustomerImportRow& t = s.out.rows[target];
  if (auto hit = QX_TRY(db::customers::find_vehicle_by_plate(conn, typed))) {
    if (!(t.existing && hit->vehicle.data.customerId == *t.existing))
      push_issue(s.out.issues, line, "reg_no", "errors.vehicleTaken");
    return {};
  }
  VehicleData v;
  v.regNo = p.reg_no;
  v.vehicleType = db::customers::parse_vehicle_type(unicode_text::to_lower(cell_text(row, "vehicle_type")));
  v.make = cell_text(row, "make");
  v.model = cell_text(row, "model");
  v.modelYear = year.value;
  v.lastOdometerKm = odometer.value;
  // The vehicle form's own checks: a plate over 20 characters, a model year
  // or odometer out of range, texts over their limits.
  auto checked = customer_rules::validate_vehicle(v);
  if (!checked) {
    if (checked.error().kind() != ErrorKind::Validation) return std::move(checked).error();
    push_issue(s.out.issues, line, vehicle_issue_column(checked.error().detail()), checked.error().detail());
    return {};
  }
  t.vehicles.push_back(std::move(*checked));
  return {};
}

}  // namespace

Result<CustomerParse> parse_customer_rows(db::Connection& conn, const std::vector<ImportRow>& file,
                                          bool vehicles_on) {
  const bool pk = QX_TRY(phone::is_pk_shop(conn));
  ParseState s;
  for (const ImportRow& row : file) {
    const std::int64_t line = row.line;
    const auto kind = parse_customer_kind(cell_text(row, "kind"));
    if (!kind) {
      push_issue(s.out.issues, line, "kind", "errors.importKind");
      continue;
    }
    // A cell that is no amount is the cell's own issue; an amount below zero
    // is an amount the customer form refuses, so it is the validation's
    // issue further on ("name", "errors.discountLimit"), as the form would
    // answer it.
    const auto limit = parse_money_cell(row, "credit_limit");
    if (limit.bad) {
      push_issue(s.out.issues, line, "credit_limit", "errors.importMoney");
      continue;
    }
    using CreditLimit = decltype(db::customers::CustomerData::creditLimitPaisa)::value_type;
    const auto credit_limit = limit.value ? CreditLimit::from(*limit.value) : std::nullopt;
    const bool limit_below_zero = limit.value && !credit_limit;
    const std::string key = phone::normalize_phone(cell_text(row, "phone"), pk).key;
    const bool keyed = key.size() >= kMatchKeyLength;

    std::size_t target = 0;
    if (auto earlier = keyed ? s.by_phone_key.find(key) : s.by_phone_key.end(); earlier != s.by_phone_key.end()) {
      target = earlier->second;
    } else {
      std::optional<std::int64_t> existing;
      std::optional<CustomerData> stored;
      if (keyed) {
        existing = QX_TRY(db::customers::first_customer_with_phone_key(conn, key));
        if (existing) stored = QX_TRY(db::customers::load_customer(conn, *existing)).data;
      }
      // A new customer starts from the empty record (active, no limit).
      CustomerData d = stored ? *stored : CustomerData{};
      d.kind = *kind;
      d.name = cell_text(row, "name");
      d.phone = cell_text(row, "phone");
      merge(row, "company", d.companyName);
      merge(row, "phone2", d.phone2);
      merge(row, "email", d.email);
      merge(row, "address", d.address);
      merge(row, "area", d.area);
      merge(row, "city", d.city);
      merge(row, "cnic", d.cnic);
      merge(row, "ntn", d.ntn);
      if (credit_limit) d.creditLimitPaisa = credit_limit;
      if (limit_below_zero) {
        // The record holds no negative limit; validate_customer checks the
        // email before the limits, so it alone goes first.
        CustomerData email_only;
        email_only.name = "-";
        email_only.email = d.email;
        auto email = customer_rules::validate_customer(email_only, pk);
        if (!email && email.error().kind() != ErrorKind::Validation) return std::move(email).error();
        push_issue(s.out.issues, line, "name", email ? "errors.discountLimit" : email.error().detail());
        continue;
      }
      auto checked = customer_rules::validate_customer(d, pk);
      if (!checked) {
        if (checked.error().kind() != ErrorKind::Validation) return std::move(checked).error();
        push_issue(s.out.issues, line, "name", checked.error().detail());
        continue;
      }
      // The writer's own check: a matched customer's sales person who has
      // left since would fail the whole import, so the preview names it.
      if (checked->salesPersonId && !QX_TRY(db::customers::is_active_staff(conn, *checked->salesPersonId))) {
        push_issue(s.out.issues, line, "name", "errors.salesPerson");
        continue;
      }
      target = s.out.rows.size();
      s.out.rows.push_back(CustomerImportRow{existing, std::move(stored), std::move(*checked), {}});
      if (keyed) s.by_phone_key.emplace(key, target);
    }

    if (vehicles_on && !cell_text(row, "reg_no").empty()) QX_CHECK(parse_vehicle(conn, row, target, s));
  }
  return std::move(s.out);
}

namespace {

Result<bool> vehicles_module_on(db::Connection& conn) {
  return modules::read_module_enabled(conn, modules::get_module_name(modules::Module::vehicles));
}

}  // namespace

Result<ImportPreview> preview_customer_import(db::Connection& conn, const ImportFile& file) {
  const CustomerParse parse = QX_TRY(parse_customer_rows(conn, file.rows, QX_TRY(vehicles_module_on(conn))));
  ImportPreview p;
  for (const auto& r : parse.rows) {
    (r.existing ? p.updated : p.created) += 1;
    p.vehicles += static_cast<std::int64_t>(r.vehicles.size());
  }
  p.issues = parse.issues;
  p.rows = p.created + p.updated + static_cast<std::int64_t>(p.issues.size());
  p.ignoredColumns = ignored_columns(file, customer_columns());
  return p;
}

Result<ImportPreview> import_customers(db::Connection& conn, const UserPublic& user,
                                       const std::vector<ImportRow>& file, std::string_view file_name,
                                       std::string_view at) {
  const CustomerParse parse = QX_TRY(parse_customer_rows(conn, file, QX_TRY(vehicles_module_on(conn))));
  if (!parse.issues.empty()) return AppError::validation("errors.importHasErrors");

  const bool pk = QX_TRY(phone::is_pk_shop(conn));
  ImportPreview done;
  for (const CustomerImportRow& r : parse.rows) {
    const std::int64_t id = QX_TRY(customers::store_customer(conn, user, r.existing, r.data,
                                                              r.stored ? &*r.stored : nullptr, pk, at));
    (r.existing ? done.updated : done.created) += 1;
    for (VehicleData v : r.vehicles) {
      v.customerId = id;
      QX_CHECK(customers::store_new_vehicle(conn, user, v, at));
      done.vehicles += 1;
    }
  }
  done.rows = done.created + done.updated;
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"import", "customer", 0, std::nullopt,
                        wire::json{{"created", done.created},
                                   {"file", std::string(file_name)},
                                   {"updated", done.updated},
                                   {"vehicles", done.vehicles}},
                        std::nullopt}));
  return done;
}

}  // namespace qalix::services::csv_io
