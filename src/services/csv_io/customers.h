// Customers and their vehicles from a CSV file: one parse that checks every
// row against the stored customers and vehicles and never stops at a bad row
// (one issue per row, at its first failing check), shared by the preview and
// the import, and the import's all-or-nothing write.
//
// Columns (normalised header names): name, company, phone, phone2, email,
// address, area, city, cnic, ntn, kind, credit_limit, reg_no, vehicle_type,
// make, model, model_year, odometer_km; others are ignored. A row is matched
// to a stored customer by its phone key (7 characters or more); a later row
// with the same key adds only its vehicle to the earlier row's customer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/customers/customers.h"
#include "services/csv_io/file.h"

namespace qalix::services::csv_io {

// One customer the import will write, with the vehicles it adds.
struct CustomerImportRow {
  std::optional<Counted<counts::Id>> existing;        // the matched customer
  std::optional<db::customers::CustomerData> stored;  // its data as stored
  db::customers::CustomerData data;                   // checked by validate_customer
  std::vector<db::customers::VehicleData> vehicles;   // checked by validate_vehicle
};
// Declared as a record so that a walk of its fields sees what a file's row
// carries (the row's money is typed as every command input's is).
QX_RECORD(CustomerImportRow, "src/services/csv_io", existing, stored, data, vehicles)

struct CustomerParse {
  std::vector<CustomerImportRow> rows;
  std::vector<ImportIssue> issues;
};

// The parse of the file's rows against the stored customers. The caller
// holds the database lock. Ends only on a database fault (a failed look-up
// is never taken for "no match").
Result<CustomerParse> parse_customer_rows(db::Connection& conn, const std::vector<ImportRow>& file,
                                          bool vehicles_on);

// What an import of the file would do, naming the file's columns that the
// import does not read; writes nothing.
Result<ImportPreview> preview_customer_import(db::Connection& conn, const ImportFile& file);

// Parses the file again and, when no row has an issue, stores every
// customer and vehicle through the customer writers with one "import" audit
// entry naming `file_name`. Runs inside the caller's write transaction.
// Refusal: "errors.importHasErrors" (nothing written).
Result<ImportPreview> import_customers(db::Connection& conn, const UserPublic& user,
                                                    const std::vector<ImportRow>& file,
                                                    std::string_view file_name, std::string_view at);

}  // namespace qalix::services::csv_io
