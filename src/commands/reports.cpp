#include "commands/reports.h"

#include "commands/guards.h"
#include "services/reports/access.h"
#include "services/reports/catalogue.h"
#include "services/reports/export.h"
#include "services/reports/run.h"

namespace qalix::commands::reports {

// Every report command runs the canSeeReports guard, then reads the user's
// permissions under the same hold of the database lock as its report: an
// admin sees cost, anybody else when allowed to add stock.

Result<std::vector<ReportInfo>> list_reports(AppState& state) {
  const UserPublic user = QX_TRY(require_permission(state, state.now(), perm::can_see_reports));
  auto db = state.db.lock();
  const Permissions p = QX_TRY(effective_permissions(db.conn(), user));
  return services::reports::list_reports(db.conn(), CostView::of(p));
}

Result<Report> run_report(AppState& state, ReportId id, ReportFilter filter) {
  const UserPublic user = QX_TRY(require_permission(state, state.now(), perm::can_see_reports));
  auto db = state.db.lock();
  const Permissions p = QX_TRY(effective_permissions(db.conn(), user));
  return services::reports::run_report(db.conn(), id, filter, CostView::of(p));
}

Result<Summary> report_summary(AppState& state, ReportFilter filter) {
  const UserPublic user = QX_TRY(require_permission(state, state.now(), perm::can_see_reports));
  auto db = state.db.lock();
  const Permissions p = QX_TRY(effective_permissions(db.conn(), user));
  return services::reports::report_summary(db.conn(), filter, CostView::of(p));
}

Result<std::int64_t> export_report(AppState& state, ReportId id, ReportFilter filter, ExportFormat format,
                                   ExportLabels labels, ExportPath path) {
  const UserPublic user = QX_TRY(require_permission(state, state.now(), perm::can_see_reports));
  const auto exported = QX_TRY([&]() -> Result<services::reports::ExportedReport> {
    auto db = state.db.lock();
    const Permissions p = QX_TRY(effective_permissions(db.conn(), user));
    if (!services::reports::may_download(id, p)) return AppError(ErrorKind::Forbidden);
    return services::reports::read_exported_report(db.conn(), id, filter, CostView::of(p));
  }());
  // The labels fit only the report as this user gets it (its cost columns
  // may be hidden), and the target is checked after the report's own
  // refusals, so a bad request is answered as the report run answers it.
  QX_CHECK(services::reports::check_export_labels(labels, exported.report));
  const auto target = QX_TRY(path.file(state));
  return services::reports::write_exported_report(target, format, exported, labels);
}

}  // namespace qalix::commands::reports
