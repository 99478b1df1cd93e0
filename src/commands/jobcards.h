// The records and enums of `src/commands/jobcards` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::jobcards {

struct JobRow {
  std::int64_t id = 0;
  std::string jobNo;
  std::string status;
  std::string estimateStatus;
  std::string regNo;
  std::string vehicle;
  std::string customer;
  std::optional<std::string> mechanic;
  std::optional<std::int64_t> bay;
  std::optional<std::string> promisedAt;
  std::int64_t estimatePaisa = 0;
  std::string businessDate;
  std::optional<std::string> invoiceNo;
  bool operator==(const JobRow&) const = default;
};
QX_RECORD(JobRow, "src/commands/jobcards", id, jobNo, status, estimateStatus, regNo, vehicle, customer, mechanic, bay, promisedAt, estimatePaisa, businessDate, invoiceNo)

}  // namespace qalix::commands::jobcards
