// The due-for-service list's commands: the list with its tab counts, call
// outcomes, the reminder rules and the CSV export. Reading the list (or
// exporting it) first rebuilds the schedule for every customer, best effort.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/export_path.h"
#include "core/lenient_record.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/reminders.h"

namespace qalix::commands::due {

using db::reminders::DueRow;
using db::reminders::ReminderRule;

enum class Outcome { called, will_come, not_interested, no_answer };
QX_ENUM(Outcome, "src/commands/due", called, will_come, not_interested, no_answer)
inline constexpr bool qx_enum_object_form(const Outcome*) { return true; }

/// Which reminders the due list shows.
struct DueFilter {
  std::string kind;
  std::optional<std::string> dateTo;
  std::optional<std::string> dateFrom;
  std::optional<std::string> vehicleType;
  std::string area;
  std::string q;
  bool includeDismissed = false;
  bool operator==(const DueFilter&) const = default;
};
QX_RECORD(DueFilter, "src/commands/due", kind, dateTo, dateFrom, vehicleType, area, q, includeDismissed)
QX_LENIENT_RECORD(DueFilter, R"({"dateTo": null, "dateFrom": null, "vehicleType": null})")

struct DueList {
  std::string today;
  std::string dateTo;
  std::vector<DueRow> rows;
  // Per kind, the number of rows that are open and due by today plus the days early (for the tabs of the list).
  std::vector<std::pair<std::string, std::int64_t>> counts;
  bool operator==(const DueList&) const = default;
};
QX_RECORD(DueList, "src/commands/due", today, dateTo, rows, counts)

// Session guard; rebuild (errors ignored, logged); then the list for the
// filter and the counts of every kind.
Result<DueList> build_due_list(AppState& state, const DueFilter& filter, TimePoint now);

// The read of the list without the rebuild, under the database lock the
// caller holds: kind and date checks, the rows of the filter, the counts.
Result<DueList> read_due_list(db::Connection& conn, const DueFilter& filter, TimePoint now);

Result<DueList> due_list(AppState& state, DueFilter filter);
// Records a call on a reminder; "not_interested" dismisses it.
Result<void> record_outcome(AppState& state, Counted<counts::Id> schedule_id, Outcome outcome, std::string note);
Result<std::vector<ReminderRule>> reminder_rules(AppState& state);
// Admin only; saves all values of one rule and rebuilds the schedule.
Result<std::vector<ReminderRule>> save_reminder_rule(AppState& state, ReminderRule rule);
// Writes the list of the filter as CSV under the eight headers; gives the
// number of data rows. `path` must pass ExportTarget::file, checked before
// the list is built ("errors.exportFailed", nothing written).
Result<std::int64_t> export_due(AppState& state, DueFilter filter, std::vector<std::string> headers, ExportPath path);

}  // namespace qalix::commands::due
