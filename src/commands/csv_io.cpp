#include "commands/csv_io.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/csv.h"
#include "core/log.h"
#include "services/csv_io/export.h"
#include "services/csv_io/customers.h"
#include "services/csv_io/products.h"

namespace qalix::commands::csv_io {

// An import's audit entry names the file it read (see ReadSourceNameKey).
struct ImportedFileName {
  static std::string of(const ReadSource& source) { return source.text(ReadSourceNameKey{}); }
};

// The file is read and split before the database lock is taken: up to
// 50 MiB of text must not hold up the counter. Only the parse against the
// stored rows, and the import's writes, run under the lock.

Result<ImportPreview> preview_customer_import(AppState& state, ImportPath path) {
  QX_CHECK(require_manager(state, state.now()));
  const auto source = QX_TRY(path.source());
  const auto file = QX_TRY(services::csv_io::read_import(source));
  auto db = state.db.lock();
  return services::csv_io::preview_customer_import(db.conn(), file);
}

Result<ImportPreview> import_customers(AppState& state, ImportPath path) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_manager(state, now));
  const std::string at = format_instant(now);
  const auto source = QX_TRY(path.source());
  const auto file = QX_TRY(services::csv_io::read_import_file(source));

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<ImportPreview> {
    return services::csv_io::import_customers(conn, user, file, ImportedFileName::of(source), at);
  });
}

Result<std::int64_t> export_customers(AppState& state, ExportPath path) {
  QX_CHECK(require_manager(state, state.now()));
  const auto target = QX_TRY(path.file(state));
  services::csv_io::CsvRows rows;
  {
    auto db = state.db.lock();
    rows = QX_TRY(services::csv_io::customer_rows(db.conn()));
  }
  return write_csv_file(target, services::csv_io::customer_columns(), rows);
}

Result<ImportPreview> preview_product_import(AppState& state, ImportPath path) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  const auto source = QX_TRY(path.source());
  const auto file = QX_TRY(services::csv_io::read_import(source));
  auto db = state.db.lock();
  return services::csv_io::preview_product_import(db.conn(), file);
}

Result<ImportPreview> import_products(AppState& state, ImportPath path) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);
  const auto source = QX_TRY(path.source());
  const auto file = QX_TRY(services::csv_io::read_import_file(source));

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<ImportPreview> {
    return services::csv_io::import_products(conn, user, file, ImportedFileName::of(source), at);
  });
}

Result<std::int64_t> export_products(AppState& state, ExportPath path) {
  const UserPublic user = QX_TRY(require_permission(state, state.now(), perm::can_download_products));
  const auto target = QX_TRY(path.file(state));
  services::csv_io::CsvRows rows;
  {
    // One hold of the lock for the whole list, so no page is skipped or
    // read twice when another command changes products meanwhile.
    auto db = state.db.lock();
    const Permissions perms = QX_TRY(effective_permissions(db.conn(), user));
    rows = QX_TRY(services::csv_io::product_rows(db.conn(), CostView::of(perms), perms.canDownloadPurchases));
  }
  const std::int64_t written = QX_TRY(write_csv_file(target, services::csv_io::product_columns(), rows));
  log::info("zuq_lib::commands::csv_io", "exported " + std::to_string(written) + " products");
  return written;
}

}  // namespace qalix::commands::csv_io
