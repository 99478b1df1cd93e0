// Customers and products in and out as CSV files. The page hands over the
// path its file dialog gave; the back end reads or writes the file itself.
// An import comes in two commands over one path: a preview that runs the
// whole parse and stores nothing, and the import, which parses again in one
// write transaction and stores every row or none.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/export_path.h"
#include "core/read_path.h"
#include "core/state.h"
#include "services/csv_io/file.h"

namespace qalix::commands::csv_io {

using services::csv_io::ImportIssue;
using services::csv_io::ImportPreview;
using ImportPath = ReadPath<services::csv_io::kImportSource>;

// Managers and admins.
Result<ImportPreview> preview_customer_import(AppState& state, ImportPath path);
Result<ImportPreview> import_customers(AppState& state, ImportPath path);
// The number of rows written (one per vehicle). `path` must pass
// ExportTarget::file ("errors.exportFailed", nothing written).
Result<std::int64_t> export_customers(AppState& state, ExportPath path);

// canAddInventory.
Result<ImportPreview> preview_product_import(AppState& state, ImportPath path);
Result<ImportPreview> import_products(AppState& state, ImportPath path);
// canDownloadProducts; the cost column only with canDownloadPurchases. `path`
// must pass ExportTarget::file.
Result<std::int64_t> export_products(AppState& state, ExportPath path);

}  // namespace qalix::commands::csv_io
