// The program's own place for the files it makes only to check, read or copy
// them again: the private copy of a backup offered for restore, a backup
// checked before it is copied into a chosen folder, a workbook before it goes
// to its target. SQLite and the workbook writer work on names, so these
// files need a folder; it is "scratch" in the data folder, where nobody else
// writes and no named export may point (ExportTarget refuses the data
// folder), rather than the system's temporary folder, where a killed process
// would leave them for ever.
//
// Each use makes a folder of its own there and holds an advisory lock on it
// for its life; the folder goes with the object. Start-up removes every
// folder no living process holds, so whatever a killed run left (a whole copy
// of a shop's database, often) is gone at the next start.
#pragma once

#include <filesystem>

#include "core/error.h"

namespace qalix {

class ScratchFolder {
 public:
  // A new, empty folder only this user may enter, under
  // <data_dir>/scratch (made when missing). Io error when it cannot be made.
  static Result<ScratchFolder> make(const std::filesystem::path& data_dir);

  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  // Removes the folder with everything in it.
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  ScratchFolder(int lock_fd, std::filesystem::path path) : lock_fd_(lock_fd), path_(std::move(path)) {}
  int lock_fd_;
  std::filesystem::path path_;
};

// <data_dir>/scratch.
std::filesystem::path scratch_root(const std::filesystem::path& data_dir);

// Makes <data_dir>/scratch when missing and removes from it every entry that
// no living ScratchFolder holds (what killed runs left). Best effort: a
// failure is logged only.
void sweep_scratch(const std::filesystem::path& data_dir);

}  // namespace qalix
