// Transfers of stock: between this shop's warehouses, and to or from another
// branch on a branch-transfer file. Each transfer is one record with its
// item rows and its movements, written in one transaction and never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/export_path.h"
#include "core/read_path.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/transfers.h"
#include "services/stock.h"
#include "services/transfer_file.h"
#include "services/transfers.h"

namespace qalix::commands::transfers {

using db::transfers::TransferRow;
using services::stock::TransferLine;
using services::transfer_file::FileLine;
using services::transfer_file::TransferFile;
using services::transfers::TransferInput;
using services::transfers::TransferLineInput;
using services::transfers::TransferPreview;
using services::transfers::TransferPreviewLine;
using TransferPath = ReadPath<services::transfer_file::kTransferSource>;

// ---- the commands (canAddInventory) ----

// Moves stock between two of this shop's warehouses (module warehouses).
Result<TransferRow> transfer_stock(AppState& state, TransferInput input);
// Takes stock out to another branch and writes its file at `path`; the file
// appears only once the transfer is committed. `path` must pass
// ExportTarget::file ("errors.exportFailed", nothing taken out).
Result<TransferRow> export_branch_transfer(AppState& state, std::string branch, TransferInput input,
                                           ExportPath path);
// Reads, verifies and matches a branch-transfer file; writes nothing.
Result<TransferPreview> preview_branch_transfer(AppState& state, TransferPath path);
// Books a branch-transfer file into a warehouse, once, all lines or none.
Result<TransferRow> import_branch_transfer(AppState& state, TransferPath path,
                                           std::optional<Counted<counts::Id>> warehouse_id);
// The 200 newest transfers of every kind.
Result<std::vector<TransferRow>> list_transfers(AppState& state);

}  // namespace qalix::commands::transfers
