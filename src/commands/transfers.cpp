#include "commands/transfers.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "services/transfers.h"

namespace qalix::commands::transfers {

Result<TransferRow> transfer_stock(AppState& state, TransferInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<TransferRow> {
    return services::transfers::transfer_stock(conn, user, input, now, at);
  });
}

Result<TransferRow> export_branch_transfer(AppState& state, std::string branch, TransferInput input,
                                           ExportPath path) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string branch_name = QX_TRY(require_text(branch, 80, "errors.branchName"));
  const auto target = QX_TRY(path.file(state));
  const ExportFolder folder = QX_TRY(target.open());
  const std::string at = format_instant(now);

  // The file is written whole to a temporary name in the opened folder of
  // `path` inside the transaction (a write failure, or a target the rename could not replace,
  // rolls the export back) and renamed to `path` only after COMMIT, so no
  // file ever describes a transfer that was not recorded. Should the rename
  // still fail, the transfer is undone, so "errors.exportFailed" always means
  // that no goods left. A temporary file that is not placed removes itself.
  std::optional<ExportFile> temp;
  return registry::in_write_tx_then(
      state, now,
      [&](db::Connection& conn) -> Result<TransferRow> {
        return services::transfers::export_branch_transfer(conn, user, branch_name, input, folder, now, at, temp);
      },
      [&](const TransferRow&) { return services::transfer_file::move_into_place(*temp); },
      [&](db::Connection& conn, const TransferRow& done) {
        const TimePoint undo_now = state.now();
        return services::transfers::undo_branch_export(conn, user, done, undo_now, format_instant(undo_now));
      });
}

Result<TransferPreview> preview_branch_transfer(AppState& state, TransferPath path) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  const auto source = QX_TRY(path.source());
  const auto file = QX_TRY(services::transfer_file::read_transfer_file(source));
  auto db = state.db.lock();
  return services::transfers::build_transfer_preview(db.conn(), file);
}

Result<TransferRow> import_branch_transfer(AppState& state, TransferPath path,
                                           std::optional<Counted<counts::Id>> warehouse_id) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  const std::string at = format_instant(now);
  const auto source = QX_TRY(path.source());
  const auto file = QX_TRY(services::transfer_file::read_transfer_file(source));

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<TransferRow> {
    return services::transfers::import_branch_transfer(conn, user, file, warehouse_id, now, at);
  });
}

Result<std::vector<TransferRow>> list_transfers(AppState& state) {
  QX_CHECK(require_permission(state, state.now(), perm::can_add_inventory));
  auto db = state.db.lock();
  return db::transfers::newest_rows(db.conn());
}

}  // namespace qalix::commands::transfers
