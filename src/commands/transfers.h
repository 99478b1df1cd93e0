// Transfers of stock: between this shop's warehouses, and to or from another
// branch on a branch-transfer file. Each transfer is one record with its
// item rows and its movements, written in one transaction and never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "db/repo/transfers.h"
#include "services/stock.h"
#include "services/transfer_file.h"

namespace qalix::commands::transfers {

using db::transfers::TransferRow;
using services::stock::TransferLine;
using services::transfer_file::FileLine;
using services::transfer_file::TransferFile;

struct TransferInput {
  std::optional<std::int64_t> fromWarehouseId;
  // Internal transfers only.
  std::optional<std::int64_t> toWarehouseId;
  std::vector<TransferLine> lines;
  std::string notes;
  bool operator==(const TransferInput&) const = default;
};
QX_RECORD(TransferInput, "src/commands/transfers", fromWarehouseId, toWarehouseId, lines, notes)

struct TransferPreviewLine {
  FileLine line;
  // The matching product here, by code then barcode.
  std::optional<std::int64_t> variantId;
  std::optional<std::string> localName;
  bool operator==(const TransferPreviewLine&) const = default;
};
QX_RECORD(TransferPreviewLine, "src/commands/transfers", line, variantId, localName)

struct TransferPreview {
  std::string fileId;
  std::string fromShop;
  std::string toBranch;
  std::string transferNo;
  std::string businessDate;
  std::vector<TransferPreviewLine> lines;
  // Lines whose product does not exist here (add them first, with the same code).
  std::int64_t missing = 0;
  bool alreadyImported = false;
  bool operator==(const TransferPreview&) const = default;
};
QX_RECORD(TransferPreview, "src/commands/transfers", fileId, fromShop, toBranch, transferNo, businessDate, lines,
          missing, alreadyImported)

// ---- the commands (canAddInventory) ----

// Moves stock between two of this shop's warehouses (module warehouses).
Result<TransferRow> transfer_stock(AppState& state, TransferInput input);
// Takes stock out to another branch and writes its file at `path`; the file
// appears only once the transfer is committed.
Result<TransferRow> export_branch_transfer(AppState& state, std::string branch, TransferInput input,
                                           std::string path);
// Reads, verifies and matches a branch-transfer file; writes nothing.
Result<TransferPreview> preview_branch_transfer(AppState& state, std::string path);
// Books a branch-transfer file into a warehouse, once, all lines or none.
Result<TransferRow> import_branch_transfer(AppState& state, std::string path,
                                           std::optional<std::int64_t> warehouse_id);
// The 200 newest transfers of every kind.
Result<std::vector<TransferRow>> list_transfers(AppState& state);

}  // namespace qalix::commands::transfers
