// The builders: one per report, each giving the report's own columns and
// rows from the report statements (db/repo/reports), the period summary and
// the cash book. No cost hiding and no totals here: that is the frame's
// (services/reports/frame). Everything here only reads; the caller holds the
// database lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/connection.h"
#include "services/reports/records.h"

namespace qalix::services::reports {

// The report's own columns and rows (no totals, no cost hiding), and the
// keys of the columns the filter leaves empty (see Report::leftEmpty).
struct Built {
  std::vector<Column> columns;
  std::vector<Row> rows;
  std::vector<std::string> left_empty;
};
// The filter's dates have been checked (validate_report_request); a derived
// figure beyond int64 is Internal.
Result<Built> build_report(db::Connection& conn, ReportId id, const ReportFilter& filter);

// The cells the builders and the frame make and read: a text, a number, and
// a cell's number (0 for a text cell).
Cell text_cell(std::string t);
Cell num_cell(std::int64_t v);
std::int64_t cell_value(const Cell& c);
// A cell of a number column with neither a number nor a text: a figure that
// could not be worked out (see Cell). A text cell, even an empty one, is not.
bool not_valued(const Cell& c);
// The Internal error of a derived figure (a difference, a sum, a margin)
// beyond int64.
AppError figure_out_of_range();

}  // namespace qalix::services::reports
