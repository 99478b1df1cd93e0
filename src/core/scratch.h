// The program's own place for the files it makes only to check, read or copy
// them again: the private copy of a backup offered for restore, a backup
// checked before it is copied into a chosen folder, a workbook before it goes
// to its target. SQLite and the workbook writer work on names, so these
// files need a folder; it is "scratch" in the data folder, where nobody else
// writes and no named export may point (ExportTarget refuses the data
// folder), rather than the system's temporary folder, where a killed process
// would leave them for ever.
//
// Each use makes a folder of its own there and holds it (core/temp_names.h)
// for its life; the folder goes with the object. Start-up removes every
// folder no living process holds, so whatever a killed run left (a whole copy
// of a shop's database, often) is gone at the next start.
//
// "scratch" is a real folder: a link, a FIFO or a hard link found in its
// place is removed itself and a folder made anew, so nothing ever made or removed here reaches
// through a link to another folder (a person's, the backups, the data folder
// itself). Removal inside works on the opened folder and follows no link.
#pragma once

#include <filesystem>

#include "core/error.h"
#include "core/temp_names.h"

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
  ScratchFolder(int root_fd, EntryHold hold, std::string name, std::filesystem::path path)
      : root_fd_(root_fd), hold_(std::move(hold)), name_(std::move(name)), path_(std::move(path)) {}
  // The opened scratch folder the folder was made in, and its hold.
  int root_fd_;
  EntryHold hold_;
  std::string name_;
  std::filesystem::path path_;
};

// <data_dir>/scratch.
std::filesystem::path scratch_root(const std::filesystem::path& data_dir);

// Makes <data_dir>/scratch when missing (anew when a link stands there) and
// removes from it every entry that no living ScratchFolder holds (what killed
// runs left), never following a link. Best effort: a failure is logged only.
void sweep_scratch(const std::filesystem::path& data_dir);

}  // namespace qalix
