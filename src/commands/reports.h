// The records and enums of `src/commands/reports` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::reports {

enum class ExportFormat { csv, xlsx };
QX_ENUM(ExportFormat, "src/commands/reports", csv, xlsx)

// The header texts come from the screen, already translated; the numbers come from the report builder.
struct ExportLabels {
  std::string title;
  std::string subtitle;
  std::vector<std::string> headers;
  std::string total;
  bool operator==(const ExportLabels&) const = default;
};
QX_RECORD(ExportLabels, "src/commands/reports", title, subtitle, headers, total)

}  // namespace qalix::commands::reports
