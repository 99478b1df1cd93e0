// Customers and their vehicles: the records the front end exchanges, the row
// writers of `customers` and `vehicles`, the loaders, the plate look-up, the
// customer search and the re-pointing of a merged customer's rows.
//
// Every function takes the open connection; the caller holds the database
// lock for the whole call and, for the writers, its "BEGIN IMMEDIATE"
// transaction. Nothing here checks sign-in, modules or input rules, opens a
// transaction or audits: the commands do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::customers {

enum class CustomerKind { individual, company, walkin };
QX_ENUM(CustomerKind, "src/db/repo/customers", individual, company, walkin)
// Also read as an object whose single key is the text ({"company": null}).
inline constexpr bool qx_enum_object_form(const CustomerKind*) { return true; }

// "company" and "walkin" give those kinds; any other stored text individual.
CustomerKind parse_customer_kind(std::string_view text);
const char* customer_kind_text(CustomerKind k);

// The discount a customer usually gets, within a discount limit's ranges
// (a kind of none is stored as 0). Travels as discountKind and
// maxDiscountValue.
struct CustomerDiscountRule {
  using Kind = DiscountLimitKind;
  static constexpr std::string_view kKindKey = "discountKind";
  static constexpr std::string_view kValueKey = "maxDiscountValue";
  static constexpr auto kRanges = kDiscountLimitRanges;
};
using CustomerDiscount = TaggedAmount<CustomerDiscountRule>;

struct CustomerData {
  CustomerKind kind = CustomerKind::individual;
  std::string name;
  std::string companyName;
  std::string phone;
  std::string phone2;
  std::string email;
  std::string address;
  std::string area;
  std::string city;
  std::string cnic;
  std::string ntn;
  std::string gstNumber;
  std::optional<Counted<counts::Id>> salesPersonId;
  /// The discount this customer usually gets (shown as a hint at the counter).
  CustomerDiscount discount;
  std::optional<Amount<"errors.discountLimit">> creditLimitPaisa;
  std::string notes;
  bool isActive = true;
  bool operator==(const CustomerData&) const = default;
};
QX_RECORD(CustomerData, "src/db/repo/customers", kind, name, companyName, phone, phone2, email, address, area, city,
          cnic, ntn, gstNumber, salesPersonId, discount, creditLimitPaisa, notes, isActive)

enum class VehicleType { bike, car, suv, van, pickup, truck, rickshaw, other };
QX_ENUM(VehicleType, "src/db/repo/customers", bike, car, suv, van, pickup, truck, rickshaw, other)
inline constexpr bool qx_enum_object_form(const VehicleType*) { return true; }

// The seven other names exactly (case matters); any other stored text car.
VehicleType parse_vehicle_type(std::string_view text);
const char* vehicle_type_text(VehicleType t);

struct VehicleData {
  Counted<counts::Id> customerId = 0;
  std::string regNo;
  VehicleType vehicleType = VehicleType::car;
  std::string make;
  std::string model;
  std::optional<Counted<counts::Year>> modelYear;
  std::string color;
  std::optional<Counted<counts::Km>> lastOdometerKm;
  /// Next change after N km.
  std::optional<Counted<counts::Km>> intervalKm;
  std::string notes;
  bool isActive = true;
  bool operator==(const VehicleData&) const = default;
};
QX_RECORD(VehicleData, "src/db/repo/customers", customerId, regNo, vehicleType, make, model, modelYear, color,
          lastOdometerKm, intervalKm, notes, isActive)

struct Vehicle {
  std::int64_t id = 0;
  VehicleData data;
  std::optional<std::int64_t> dailyKm;
  std::optional<std::int64_t> nextDueKm;
  std::optional<std::string> expectedVisitDate;
  std::optional<std::string> lastVisitDate;
  bool operator==(const Vehicle&) const = default;
};
QX_RECORD(Vehicle, "src/db/repo/customers", id, data, dailyKm, nextDueKm, expectedVisitDate, lastVisitDate)

struct CustomerDetail {
  std::int64_t id = 0;
  CustomerData data;
  std::int64_t balancePaisa = 0;
  std::optional<std::string> firstVisitDate;
  std::optional<std::string> lastVisitDate;
  std::vector<Vehicle> vehicles;
  std::string createdAt;
  bool operator==(const CustomerDetail&) const = default;
};
QX_RECORD(CustomerDetail, "src/db/repo/customers", id, data, balancePaisa, firstVisitDate, lastVisitDate, vehicles,
          createdAt)

struct CustomerRow {
  std::int64_t id = 0;
  CustomerKind kind = CustomerKind::individual;
  std::string name;
  std::string companyName;
  std::string phone;
  std::string area;
  std::string city;
  std::int64_t balancePaisa = 0;
  std::optional<std::string> lastVisitDate;
  /// Up to three registration numbers.
  std::vector<std::string> vehicles;
  std::optional<std::string> salesPerson;
  bool isActive = true;
  bool operator==(const CustomerRow&) const = default;
};
QX_RECORD(CustomerRow, "src/db/repo/customers", id, kind, name, companyName, phone, area, city, balancePaisa,
          lastVisitDate, vehicles, salesPerson, isActive)

struct CustomerFilter {
  std::string q;
  std::optional<CustomerKind> kind;
  std::optional<Counted<counts::Id>> salesPersonId;
  /// Only customers who owe money.
  bool outstanding = false;
  /// Only customers not seen for this many days (as of `today`).
  std::optional<Counted<counts::Days>> dormantDays;
  std::optional<std::string> today;
  bool includeInactive = false;
  std::optional<Counted<counts::Paging>> limit;
  std::optional<Counted<counts::Paging>> offset;
  bool operator==(const CustomerFilter&) const = default;
};
QX_RECORD(CustomerFilter, "src/db/repo/customers", q, kind, salesPersonId, outstanding, dormantDays, today,
          includeInactive, limit, offset)

// ---- customers ----

// What a writer stores besides the data: the phone rules in force (the
// caller reads them once, inside its transaction), the time text and the
// acting user.
struct WriteStamp {
  bool pk = true;
  std::string at;
  std::int64_t user_id = 0;
};

// Inserts a customer from validated data; phone_key is derived from the
// stored phone under `stamp.pk`. Returns the new id.
Result<std::int64_t> insert_customer(Connection& conn, const CustomerData& data, const WriteStamp& stamp);
// Rewrites the editable columns of the live customer `id` (never the balance,
// visit dates, merge or deletion marks). NotFound when it is not live.
Status update_customer(Connection& conn, std::int64_t id, const CustomerData& data, const WriteStamp& stamp);

// The live customer with its live vehicles (inactive ones too) in id order;
// NotFound when missing, deleted or merged. The balance is the cached column.
Result<CustomerDetail> load_customer(Connection& conn, std::int64_t id);
// The same read for a customer whether or not it is marked deleted; NotFound
// only when no row has the id.
Result<CustomerDetail> load_customer_any(Connection& conn, std::int64_t id);

// Whether `id` names a live staff row that is active.
Result<bool> is_active_staff(Connection& conn, std::int64_t id);

// Stores the cached balance (and updated_at) of the row `id`, deleted or not.
Status store_customer_balance(Connection& conn, std::int64_t id, std::int64_t balance_paisa, std::string_view at);

// The audit image of a customer's data: the 18 keys of CustomerData.
wire::json customer_audit_image(const CustomerData& d);

// ---- vehicles ----

// The live vehicle `id`; NotFound when missing or deleted.
Result<Vehicle> load_vehicle(Connection& conn, std::int64_t id);

struct PlateHit {
  Vehicle vehicle;
  std::string owner_name;
};
// The live vehicle whose key is the key of the typed plate, with its owner's
// name (whatever the owner's own state); none when there is none.
Result<std::optional<PlateHit>> find_vehicle_by_plate(Connection& conn, std::string_view typed);

// Inserts a vehicle; reg_no and vehicle_key come from one normalisation of
// `regNo`, next_due_km from the odometer and interval. Validates nothing: a
// second live vehicle with one key is refused by the unique index.
Result<std::int64_t> insert_vehicle(Connection& conn, const VehicleData& data, std::string_view at,
                                    std::int64_t user_id);
// Rewrites the editable columns of the live vehicle `id` (the visit columns
// written by sales stay). NotFound when it is not live.
Status update_vehicle(Connection& conn, std::int64_t id, const VehicleData& data, std::string_view at,
                      std::int64_t user_id);

// ---- visits written by a sale ----

// The figures a bill records on its vehicle; absent ones keep their value.
struct VehicleVisit {
  std::string_view business_date;
  std::optional<std::int64_t> odometer_km;
  std::optional<std::int64_t> interval_km;
  std::optional<std::int64_t> next_due_km;
  std::optional<std::string> expected_visit_date;
  std::optional<std::int64_t> daily_km;
};
// Writes the visit of bill `invoice_id` on the vehicle, the oil it got being
// the variant of the bill's first line whose product has an oil grade.
Status record_vehicle_visit(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id,
                            const VehicleVisit& visit, std::string_view at, std::int64_t user_id);
// Whether a live bill of the vehicle other than `invoice_id` comes after it
// (a later business date, or the same date and a higher id).
Result<bool> vehicle_has_later_bill(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id,
                                    std::string_view business_date);
// Replaces the mileage reading of bill `invoice_id` (none when `odometer_km` is absent).
Status replace_invoice_mileage(Connection& conn, std::int64_t vehicle_id, std::int64_t invoice_id,
                               std::optional<std::int64_t> odometer_km, std::string_view business_date,
                               std::string_view at);
// First visit set once; last visit moved only forward.
Status record_customer_visit(Connection& conn, std::int64_t customer_id, std::string_view business_date);

// The audit image of a vehicle's data: the 11 keys of VehicleData.
wire::json vehicle_audit_image(const VehicleData& d);

// ---- search ----

// One page of customers matching the filter's text (phone, plate while
// `plates_on`, name) and conditions, best rank first, and the count of all.
Result<wire::Page<CustomerRow>> find_customers(Connection& conn, const CustomerFilter& filter, bool plates_on);

// The live customers whose phone_key is `key` (inactive included), in id
// order, leaving out `except`.
Result<std::vector<CustomerRow>> customers_with_phone_key(Connection& conn, std::string_view key,
                                                          std::optional<std::int64_t> except);
// The live customer of lowest id whose phone_key is `key` (inactive
// included); none when there is none.
Result<std::optional<std::int64_t>> first_customer_with_phone_key(Connection& conn, std::string_view key);

// ---- merging ----

// What a merged customer looked like when it was folded in.
struct MergedImage {
  std::int64_t id = 0;
  std::string name;
  std::string phone;
  std::int64_t balance_paisa = 0;
};

// Folds the live customer `merged_id` into `keep_id`: re-points every row of
// the customer tables, hands over or combines the loyalty account, adds the
// cached balance and widens the visit dates of the kept row, and marks the
// merged row deleted with merged_into_id. NotFound when `merged_id` is not a
// live customer. The caller holds the transaction and writes the audit entry.
Result<MergedImage> merge_customer_into(Connection& conn, std::int64_t keep_id, std::int64_t merged_id,
                                        std::string_view at, std::int64_t user_id, std::string_view reason);

}  // namespace qalix::db::customers
