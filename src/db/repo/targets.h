// Monthly sales targets of staff and the net sales they achieved. Callers
// hold the database lock, writers their write transaction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::targets {

/// One staff member's line of a year's targets.
struct TargetRow {
  std::int64_t staffId = 0;
  std::string staff;
  /// Index 0 = January.
  std::vector<std::int64_t> targetsPaisa;
  /// Net sales per month; negative when returns outweigh sales.
  std::vector<std::int64_t> achievedPaisa;
  bool operator==(const TargetRow&) const = default;
};
QX_RECORD(TargetRow, "src/db/repo/targets", staffId, staff, targetsPaisa, achievedPaisa)

struct StaffName {
  std::int64_t id = 0;
  std::string name;
};

// Live staff who are (active or have a target in `year`) and (sales persons
// or have a target in `year`), by name.
Result<std::vector<StaffName>> list_target_staff(Connection& conn, std::int64_t year);

// The twelve monthly targets of a staff member in `year` (0 where none).
Result<std::array<std::int64_t, 12>> load_staff_targets(Connection& conn, std::int64_t staff_id, std::int64_t year);

// Net sales of the staff member as sales person between two business dates,
// both included: live bills less live returns against such bills.
Result<std::int64_t> compute_achieved_sales(Connection& conn, std::int64_t staff_id, std::string_view from,
                                            std::string_view to);

Result<bool> is_live_staff(Connection& conn, std::int64_t staff_id);

// Stores one month's target; 0 removes the month's row. An existing row
// keeps its uuid and created_at.
Status save_month_target(Connection& conn, std::int64_t staff_id, std::int64_t year, int month,
                         std::int64_t target_paisa, std::string_view at);

}  // namespace qalix::db::targets
