// The customer and product lists as CSV rows, in the columns the imports
// read back. Text cells a spreadsheet would take for a formula or a number
// (a code or phone of digits with a leading zero) carry a leading apostrophe
// (guard_csv_code_cell of core/csv), which the import reader drops again.
#pragma once

#include <string>
#include <vector>

#include "core/cost_view.h"
#include "core/error.h"
#include "db/connection.h"

namespace qalix::services::csv_io {

using CsvRows = std::vector<std::vector<std::string>>;

// The 18 columns of the customer file and the 17 of the product file.
const std::vector<std::string>& customer_columns();
const std::vector<std::string>& product_columns();

// Every customer not marked deleted (active or not, of any kind) by name,
// one row per live vehicle (one row without vehicles). The caller holds the
// database lock for the whole call, so the rows are one picture.
Result<CsvRows> customer_rows(db::Connection& conn);

// Every sellable variant of every live product by name, one row each. The
// cost column is filled only for a user who may see costs (`cost_seen`) and
// may download them (`cost_download`: canDownloadPurchases); otherwise it
// stays empty. One read under the caller's hold of the lock.
Result<CsvRows> product_rows(db::Connection& conn, CostView cost_seen, bool cost_download);

}  // namespace qalix::services::csv_io
