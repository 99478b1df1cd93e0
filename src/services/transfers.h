// Stock transfers: between two warehouses of this shop, and to or from another
// branch through a transfer file. Each write runs inside the caller's write
// transaction, which rolls everything back on error, moves stock only through
// the stock writer and appends its audit entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/export_target.h"
#include "core/session.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/transfers.h"
#include "services/stock.h"
#include "services/transfer_file.h"

namespace qalix::services::transfers {

using stock::TransferLine;
using transfer_file::FileLine;
using transfer_file::TransferFile;

// One line of a transfer as a person typed it: the quantity may be in one of
// the product's pack units (two boxes of tablets), read as a stock-in reads
// its lines (units::line_in_base_units, "errors.transferUnit" for a unit the
// product is not counted in), and then moves as the TransferLine of that
// many base milli-units.
struct TransferLineInput {
  Counted<counts::Id> variantId = 0;
  // A specific batch; null: earliest expiry first.
  std::optional<Counted<counts::Id>> batchId;
  // The unit the quantity is typed in; null: the product's own unit.
  std::optional<Counted<counts::Id>> unitId;
  // Milli-units of that unit.
  LevelQuantity<"errors.quantity"> qtyMilli;
  // Serial numbers of the units, for serialised products (one per base unit).
  wire::MayBeAbsent<std::vector<std::string>> serials;
  bool operator==(const TransferLineInput&) const = default;
};
QX_RECORD(TransferLineInput, "src/commands/transfers", variantId, batchId, unitId, qtyMilli, serials)

struct TransferInput {
  std::optional<Counted<counts::Id>> fromWarehouseId;
  // Internal transfers only.
  std::optional<Counted<counts::Id>> toWarehouseId;
  std::vector<TransferLineInput> lines;
  std::string notes;
  bool operator==(const TransferInput&) const = default;
};
QX_RECORD(TransferInput, "src/commands/transfers", fromWarehouseId, toWarehouseId, lines, notes)

struct TransferPreviewLine {
  FileLine line;
  // The matching product here, by code then barcode.
  std::optional<std::int64_t> variantId;
  std::optional<std::string> localName;
  // Its unit code: the line's quantity comes in as that many of it.
  std::optional<std::string> unitCode;
  bool operator==(const TransferPreviewLine&) const = default;
};
QX_RECORD(TransferPreviewLine, "src/commands/transfers", line, variantId, localName, unitCode)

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

// Matches every line of a file against this shop's products and tells
// whether the file was imported already. Reads only; the caller holds the
// database lock.
Result<TransferPreview> build_transfer_preview(db::Connection& conn, const TransferFile& file);

// Moves the lines from one warehouse to another (module warehouses). Refusals
// include "errors.sameWarehouse", "errors.noLines", those of a line's unit
// ("errors.transferUnit", "errors.wholeUnits") and every refusal of planning
// the stock out.
Result<db::transfers::TransferRow> transfer_stock(db::Connection& conn, const UserPublic& user,
                                                  const TransferInput& input, TimePoint now, std::string_view at);

// Takes the lines out of stock for branch `branch` (already checked) and
// writes the transfer file to a temporary file in the target's opened
// `folder`, left in `temp` (set even when a later step fails; it removes
// itself unless placed); the caller moves it into place after COMMIT. Refusals include
// "errors.noLines", "errors.transferNeedsCode", those of a line's unit,
// "errors.quantity" and "errors.exportFailed".
Result<db::transfers::TransferRow> export_branch_transfer(db::Connection& conn, const UserPublic& user,
                                                          std::string_view branch, const TransferInput& input,
                                                          const ExportFolder& folder, TimePoint now,
                                                          std::string_view at, std::optional<ExportFile>& temp);

// The app_meta key under which a branch export records, in its own
// transaction, its temporary file and final path ({"temp", "path"}).
inline constexpr std::string_view kPendingExportKey = "pending_transfer_export";

// Puts the file of the newest branch export in place when the program
// stopped between the export's COMMIT and the rename: the export records its
// temporary file and final path in its own transaction, so a temporary file
// still there belongs to a committed export. The row is trusted for nothing:
// the move is made only when "temp" is the target's own temporary name
// (is_export_temp_of) in the target's folder and "path" passes
// ExportTarget::file today, inside the opened and checked folder (which is
// then swept of leftovers). Internal error for a row that is unreadable or
// names anything else; "errors.exportFailed" for a target the rule refuses;
// io error when the rename fails. Writes nothing to the database: start-up
// calls it and then forget_pending_export, whatever the outcome.
Status finish_interrupted_export(const AppState& state, db::Connection& conn);

// Deletes the record of finish_interrupted_export (start-up, in its own write
// transaction; a restore, on the staged file before it goes live).
Status forget_pending_export(db::Connection& conn);

// Takes a committed branch export back when its file could not be put in
// place: the movements reversed ("transfer_in" under the same source), its
// serials back "in_stock", the transfer "cancelled", and an audit entry
// "transfer_out_undone". Runs in its own write transaction.
Status undo_branch_export(db::Connection& conn, const UserPublic& user, const db::transfers::TransferRow& row,
                          TimePoint now, std::string_view at);

// Books the goods of a verified transfer file into `warehouse_id` (or the
// default). Refusals include "errors.transferImported",
// "errors.transferMissing", "errors.transferFile", "errors.serialsCount" and
// "errors.serialInStock".
Result<db::transfers::TransferRow> import_branch_transfer(db::Connection& conn, const UserPublic& user,
                                                          const TransferFile& file,
                                                          std::optional<std::int64_t> warehouse_id, TimePoint now,
                                                          std::string_view at);

}  // namespace qalix::services::transfers
