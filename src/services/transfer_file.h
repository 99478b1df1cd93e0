// The branch-transfer file: one JSON document tagged "zuq-transfer/1" that
// carries stock from one shop to another branch, with a SHA-256 checksum over
// a canonical compact text of its own values. The checksum catches a damaged
// or hand-edited file; it is not a signature (anyone can recompute it).
//
// Nothing here touches the database.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/error.h"
#include "core/export_target.h"
#include "core/quantity.h"
#include "core/read_source.h"
#include "core/wire.h"

namespace qalix::services::transfer_file {

inline constexpr std::string_view kFormatTag = "zuq-transfer/1";
// A larger file is refused unread: a real transfer is far smaller.
inline constexpr std::uintmax_t kMaxFileBytes = 32u * 1024u * 1024u;
// The rule of a transfer file named for reading: any refusal, and a failed
// read, is "errors.transferFile".
inline constexpr ReadRule kTransferSource{"errors.transferFile", "errors.transferFile", kMaxFileBytes};

// One line in a branch transfer file. Products are matched by code, then barcode.
struct FileLine {
  std::string code;
  std::string barcode;
  std::string name;
  LevelQuantity<"errors.transferFile"> qtyMilli;
  Amount<"errors.transferFile"> unitCostPaisa;
  std::string batchNo;
  std::optional<std::string> mfgDate;
  std::optional<std::string> expiryDate;
  std::vector<std::string> serials;
  bool operator==(const FileLine&) const = default;
};
QX_RECORD(FileLine, "src/commands/transfers", code, barcode, name, qtyMilli, unitCostPaisa, batchNo, mfgDate,
          expiryDate, serials)

struct TransferFile {
  std::string format;
  std::string fileId;
  std::string fromShop;
  std::string toBranch;
  std::string transferNo;
  std::string businessDate;
  std::vector<FileLine> lines;
  std::string notes;
  std::string checksum;
  bool operator==(const TransferFile&) const = default;
};
QX_RECORD(TransferFile, "src/commands/transfers", format, fileId, fromShop, toBranch, transferNo, businessDate, lines,
          notes, checksum)

// The file's bytes: two-space indented JSON, keys in record order, no line
// feed after the final brace.
std::string render_transfer_file(const TransferFile& file);

// The compact canonical text of the values with `checksum` empty.
std::string canonical_transfer_text(const TransferFile& file);

// Lower-case hex SHA-256 of canonical_transfer_text (the record's own
// checksum is ignored).
std::string transfer_file_checksum(const TransferFile& file);

// Reads and verifies the file of `source` (made with kTransferSource):
// "errors.transferFile" when it cannot be read (a temporary name of this
// program is refused by the ReadSource rule), is too large, is not a
// TransferFile document (byte-order mark, syntax, trailing text, a missing,
// repeated or mistyped key) or carries another format tag;
// "errors.transferChecksum" when the checksum differs; then
// "errors.transferFile" when a text it brings breaks the text rule (a
// refused control character, a sending shop or file id over 80 characters)
// or a batch or serial number is not one the stock rule makes
// (core/stock_marks).
// The only way to the checks: a file that passed its door's rule.
Result<TransferFile> read_transfer_file(const ReadSource& source);

// Writes `bytes` to a new temporary file in the target's opened folder,
// flushed to disk, and gives it; "errors.exportFailed" (nothing left behind)
// when that fails or when the temporary file could not then be renamed over
// the target (a folder there, or the target on another file system).
Result<ExportFile> write_beside(const ExportFolder& folder, const std::string& bytes);

// Renames the temporary file over the target; on failure removes it and gives
// "errors.exportFailed".
Status move_into_place(ExportFile& temp);

// Test seam: the rename of move_into_place, given the temporary file's and
// the target's paths (empty restores the real one). A seam that answers
// success without renaming leaves the temporary file where it is, as a
// program stopped right after COMMIT would.
using RenameFn = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
void set_transfer_rename_for_testing(RenameFn fn);

}  // namespace qalix::services::transfer_file
