// The records and enums of `src/commands/dashboard` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::dashboard {

struct Attention {
  std::int64_t lowStock = 0;
  std::int64_t belowZero = 0;
  // Vehicles expected within 7 days, or already late.
  std::optional<std::int64_t> vehiclesDue;
  std::int64_t promisesDue = 0;
  // Batches expiring within 30 days.
  std::optional<std::int64_t> expiring;
  // Reminders on the due list now, of all kinds.
  std::int64_t remindersDue = 0;
  // Workshop jobs not yet delivered.
  std::optional<std::int64_t> jobsOpen;
  bool operator==(const Attention&) const = default;
};
QX_RECORD(Attention, "src/commands/dashboard", lowStock, belowZero, vehiclesDue, promisesDue, expiring, remindersDue, jobsOpen)

struct AnalyticsFilter {
  std::string dateFrom;
  std::string dateTo;
  bool operator==(const AnalyticsFilter&) const = default;
};
QX_RECORD(AnalyticsFilter, "src/commands/dashboard", dateFrom, dateTo)

}  // namespace qalix::commands::dashboard
