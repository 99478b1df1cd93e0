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
#include "core/wire.h"

namespace qalix::services::transfer_file {

inline constexpr std::string_view kFormatTag = "zuq-transfer/1";
// A larger file is refused unread: a real transfer is far smaller.
inline constexpr std::uintmax_t kMaxFileBytes = 32u * 1024u * 1024u;

// One line in a branch transfer file. Products are matched by code, then barcode.
struct FileLine {
  std::string code;
  std::string barcode;
  std::string name;
  std::int64_t qtyMilli = 0;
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

// Reads and verifies the file at `path`: "errors.transferFile" when it cannot
// be read, is too large, is not a TransferFile document (byte-order mark,
// syntax, trailing text, a missing, repeated or mistyped key) or carries
// another format tag; "errors.transferChecksum" when the checksum differs.
Result<TransferFile> read_transfer_file(const std::filesystem::path& path);
// The same checks on the file's bytes already read.
Result<TransferFile> parse_transfer_text(std::string_view bytes);

// Writes `bytes` to a new temporary file beside the target, flushed to disk,
// and returns its path; "errors.exportFailed" (nothing left behind) when that
// fails or when the temporary file could not then be renamed over the target
// (a folder there, or the target on another file system).
Result<std::filesystem::path> write_beside(const ExportTarget& target, const std::string& bytes);

// Renames the temporary file over the target; on failure removes it and gives
// "errors.exportFailed".
Status move_into_place(const std::filesystem::path& temp, const ExportTarget& target);

// Renames `temp` over `path` when `temp` is still there, and keeps it on
// failure (nothing else holds the file): the rename of an export that was
// committed when the program stopped before making it. "errors.exportFailed"
// when the rename fails; nothing to do when `temp` is gone (moved into place
// or discarded).
Status finish_interrupted_move(const std::filesystem::path& temp, const std::filesystem::path& path);

// Test seam: the rename of move_into_place (empty restores the real one).
using RenameFn = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
void set_transfer_rename_for_testing(RenameFn fn);

// Removes a temporary file that will not be used.
void discard(const std::filesystem::path& temp);

}  // namespace qalix::services::transfer_file
