// Document numbers: a running sequence per series (an app_meta counter paired
// with the table whose `seq` column holds the numbers used) and the pattern
// that turns a sequence into a number such as "PO-2603-00042". Both run inside
// the caller's write transaction under the database lock, so two documents of
// one series never receive the same number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <date/date.h>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::services::numbering {

// The numbered series. Only these counter keys and table names reach the SQL.
enum class Series { invoice, customer_return, supplier_return, purchase_order, job_card, transfer };

// The app_meta key and the table of a series ("seq_po", "purchase_orders").
std::string_view series_key(Series s);
std::string_view series_table(Series s);

// The larger of the stored counter (absent or unparsable = 0) and the table's
// highest seq, plus one; stored as the new counter and returned.
Result<std::int64_t> next_sequence(db::Connection& conn, Series series);

// Fills {YYYY} {YY} {MM} {DD} {SEQ} {SEQ:n} {PREFIX} in `pattern`; any other
// text, unknown placeholders and an unclosed "{" are copied unchanged.
std::string format_document_number(std::string_view pattern, std::string_view prefix, date::year_month_day date,
                                   std::int64_t seq);

// Whether format_document_number puts the sequence into `pattern` (a {SEQ} or
// {SEQ:n} placeholder that it fills). A pattern without one gives every
// document the same number.
bool numbers_by_sequence(std::string_view pattern);

}  // namespace qalix::services::numbering
