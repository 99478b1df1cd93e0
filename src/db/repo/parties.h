// Staff: the people who appear on invoices and job cards, optionally linked
// to the user they sign in as. Callers hold the database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::optional<std::int64_t> userId;  // the user this person signs in as, if any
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

}  // namespace qalix::db::parties
