// The shop's other parties: staff (the people who appear on invoices and job
// cards, optionally linked to the user they sign in as) and suppliers (the
// firms it buys from). Callers hold the database lock; the writers run inside
// the caller's write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::parties {

enum class StaffRole { sales_person, service_man, mechanic, washer, other };
QX_ENUM(StaffRole, "src/db/repo/parties", sales_person, service_man, mechanic, washer, other)

// Any stored text other than the five names reads as service_man.
StaffRole parse_staff_role(std::string_view text);
std::string staff_role_text(StaffRole role);

struct StaffData {
  std::string name;
  StaffRole role = StaffRole::service_man;
  std::string phone;
  std::string cnic;
  std::optional<Counted<counts::Id>> userId;  // the user this person signs in as, if any
  std::optional<std::string> joiningDate;
  bool isActive = true;
  bool operator==(const StaffData&) const = default;
};
QX_RECORD(StaffData, "src/db/repo/parties", name, role, phone, cnic, userId, joiningDate, isActive)

struct StaffMember {
  std::int64_t id = 0;
  StaffData data;
  std::optional<std::string> userName;
  bool operator==(const StaffMember&) const = default;
};
QX_RECORD(StaffMember, "src/db/repo/parties", id, data, userName)

// Live staff, active ones first, each group by name ignoring ASCII case.
Result<std::vector<StaffMember>> load_staff_members(db::Connection& conn, bool include_inactive);

// The live row `id` (inactive included); none when there is no such row.
Result<std::optional<StaffMember>> find_staff_member(db::Connection& conn, std::int64_t id);

// The audit image of a staff member's data.
wire::json staff_audit_image(const StaffData& d);

struct StaffWrite {
  StaffData data;  // name trimmed, phone and CNIC as stored
  std::string phone_key;
  std::string at;
  std::int64_t user_id = 0;  // the acting user
};
// Inserts a new row with a fresh ULID; returns its id.
Result<std::int64_t> insert_staff(db::Connection& conn, const StaffWrite& w);
// Updates the live row `id`; NotFound when no live row has it.
Status update_staff(db::Connection& conn, std::int64_t id, const StaffWrite& w);

struct SupplierData {
  std::string companyName;
  std::string contactPerson;
  std::string phone;
  std::string phone2;
  std::string email;
  std::string address;
  std::string city;
  std::string ntn;
  std::string notes;
  bool isActive = true;
  bool operator==(const SupplierData&) const = default;
};
QX_RECORD(SupplierData, "src/db/repo/parties", companyName, contactPerson, phone, phone2, email, address, city, ntn,
          notes, isActive)

struct Supplier {
  std::int64_t id = 0;
  SupplierData data;
  /// What the shop owes this supplier (purchases on credit − payments).
  std::int64_t balancePaisa = 0;
  /// Products that name this supplier as preferred.
  std::int64_t products = 0;
  bool operator==(const Supplier&) const = default;
};
QX_RECORD(Supplier, "src/db/repo/parties", id, data, balancePaisa, products)

// Live suppliers (inactive ones only when asked) by company name ignoring
// ASCII case. A non-blank `q` keeps those whose company name, contact person
// or city contains it, or, when it holds 4 or more digits, whose phone key
// contains those digits.
Result<std::vector<Supplier>> load_suppliers(db::Connection& conn, std::string_view q, bool include_inactive);

// The live supplier `id` (inactive included); NotFound otherwise.
Result<Supplier> load_supplier(db::Connection& conn, std::int64_t id);

// Whether another live supplier (not `id`) has this company name, ignoring
// ASCII case.
Result<bool> is_supplier_name_taken(db::Connection& conn, std::string_view company_name,
                                    std::optional<std::int64_t> id);

// The audit image of a supplier's data.
wire::json supplier_audit_image(const SupplierData& d);

struct SupplierWrite {
  SupplierData data;  // validated, phones in display form
  std::string phone_key;
  std::string at;
  std::int64_t user_id = 0;  // the acting user
};
// Inserts a new row with a fresh ULID; returns its id. The balance is
// purchasing's and starts at 0.
Result<std::int64_t> insert_supplier(db::Connection& conn, const SupplierWrite& w);
// Updates the data of the live row `id` (never its balance); NotFound when no
// live row has it.
Status update_supplier(db::Connection& conn, std::int64_t id, const SupplierWrite& w);

}  // namespace qalix::db::parties
