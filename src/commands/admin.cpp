/*
 * Answers two read-only questions about the installation, each behind its own guard and under one
 * hold of the database lock.
 */
#include "commands/admin.h"

#include "commands/guards.h"
#include "db/repo/about.h"
#include "services/audit.h"

namespace qalix::commands::admin {

Result<AboutInfo> about(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  const auto f = QX_TRY(db::about::read_about_figures(db.conn()));
  AboutInfo info;
  info.appVersion = state.version;
  info.schemaVersion = f.schema_version;
  info.dataDir = state.data_dir.string();
  info.dbSizeBytes = f.db_size_bytes;
  info.invoices = f.invoices;
  info.customers = f.customers;
  info.products = f.products;
  info.firstDate = f.first_date;
  info.lastDate = f.last_date;
  return info;
}

Result<IntegrityReport> check_integrity(AppState& state) {
  QX_CHECK(require_admin(state, state.now()));
  auto db = state.db.lock();
  IntegrityReport report;
  report.databaseMessage = QX_TRY(db::about::first_integrity_message(db.conn()));
  // Only the exact text "ok" counts as sound; any other message is still returned in the report,
  // and the audit chain is checked regardless. An error from either check itself ends the command
  // without a report.
  report.databaseOk = report.databaseMessage == "ok";
  report.audit = QX_TRY(services::audit::verify_audit_chain(db.conn()));
  return report;
}

}  // namespace qalix::commands::admin
