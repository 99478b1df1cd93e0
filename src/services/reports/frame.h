// The frame every report is shown in: the built report with its cost and
// profit columns left out for a user who may not see purchase prices, the
// totals row, the echoed dates and the flags. The report run, the export and
// the analytics' brands all answer it.
#pragma once

#include "core/cost_view.h"
#include "core/error.h"
#include "db/connection.h"
#include "services/reports/records.h"

namespace qalix::services::reports {

// build_report, then cost hiding (when the user may not see cost), the
// columns the filter left empty that remain (Report::leftEmpty), the totals
// row (first cell the row count as text; total columns summed with a check:
// an overflow is Internal; a column with a cell not valued totals to an
// empty cell), the echoed dates and the flags. The caller holds the database
// lock.
Result<Report> build_visible_report(db::Connection& conn, ReportId id, const ReportFilter& filter,
                                    CostView cost_seen);

}  // namespace qalix::services::reports
