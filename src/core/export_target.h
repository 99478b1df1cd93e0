// Where the program may write a file, or make files inside a folder, that a
// person named: every CSV and XLSX export, the due and reorder lists, the
// branch-transfer file, a backup copied to a folder and the support folder.
// The writers of those files take an ExportTarget rather than a path, and only
// the checks below can make one, so no command can write a named file without
// passing the one rule:
//
//  - the text is an absolute path without a NUL character (the system would
//    silently cut the path there);
//  - resolved (links followed, "." and ".." applied), it lies neither in the
//    data folder (the database with its -wal, -shm and journal files), the
//    backups folder nor the log folder, nor is it one of them;
//  - a file target has a file name and is not an existing folder.
//
// Every refusal is the validation error "errors.exportFailed", given before
// anything is written.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/state.h"

namespace qalix {

class ExportTarget {
 public:
  // A file to create or replace, named by `text`.
  static Result<ExportTarget> file(const AppState& state, std::string_view text);
  // An existing folder in which new files or folders are made, named by
  // `text`. Besides the rule's refusals: "errors.backupFolder" when the text
  // is empty or, once the rule holds, names no existing folder (links
  // followed).
  static Result<ExportTarget> folder(const AppState& state, std::string_view text);

  // The path as the person gave it (checked in its resolved form).
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ExportTarget(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

}  // namespace qalix
