// Products from a CSV file: one parse that checks every row against the
// stored catalogue and against the file's other rows and never stops at a
// bad row (one issue per row, at its first failing check), shared by the
// preview and the import, and the import's all-or-nothing write through the
// product writer.
//
// Columns (normalised header names): code, barcode, name, name_2, kind,
// category, brand, unit, retail_price, discounted_price, cost_price,
// reorder_point, oil_grade, rack_location, part_number, tyre_size, active;
// others are ignored. A row is matched to a stored product by its code, or
// by its name when it has none; the row is merged into the stored data, so
// whatever the columns do not cover stays. A cell equal to the stored value
// (the category or brand name, the tyre size, the first part number) keeps
// the stored data behind it, so an unchanged export reads back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/products/products.h"
#include "services/csv_io/file.h"
#include "services/modules.h"

namespace qalix::services::csv_io {

// One product the import will write.
struct ProductImportRow {
  std::optional<Counted<counts::Id>> productId;  // the matched product
  db::products::ProductData data;         // as validate_product returned it
  std::string categoryName;               // to find or create at write time; empty keeps the merged id
  std::string brandName;                  // the same for the brand
};
// Declared as a record so that a walk of its fields sees what a file's row
// carries (the row's money is typed as every command input's is).
QX_RECORD(ProductImportRow, "src/services/csv_io", productId, data, categoryName, brandName)

struct ProductParse {
  std::vector<ProductImportRow> rows;
  std::vector<ImportIssue> issues;
};

// The parse of the file's rows against the stored catalogue, under the
// enabled `modules`. The caller holds the database lock. Ends only on a
// database fault or an unexpected refusal of validate_product.
Result<ProductParse> parse_product_rows(db::Connection& conn, const std::vector<ImportRow>& file,
                                        const std::set<modules::Module>& modules);

// What an import of the file would do, naming the file's columns that the
// import does not read; writes nothing.
Result<ImportPreview> preview_product_import(db::Connection& conn, const ImportFile& file);

// Parses the file again and, when no row has an issue, stores every product
// (categories and brands found by name or created once) through the product
// writer with one "import" audit entry naming `file_name`. Runs inside the
// caller's write transaction. Refusals: "errors.importHasErrors", the
// writer's "errors.codeTaken" (nothing written).
Result<ImportPreview> import_products(db::Connection& conn, const UserPublic& user,
                                                   const std::vector<ImportRow>& file,
                                                   std::string_view file_name, std::string_view at);

// The numbers of a tyre size cell: its runs of ASCII digits, in order (a run
// too long for 64 bits is skipped).
std::vector<std::int64_t> collect_digit_runs(std::string_view text);

}  // namespace qalix::services::csv_io
