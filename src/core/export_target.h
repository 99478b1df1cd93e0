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
//  - a file target has a file name, not one this program gives a file before
//    it is whole (core/temp_names.h), and is not an existing folder.
//
// Every refusal is the validation error "errors.exportFailed" for a file
// target and "errors.backupFolder" for a folder target, given before
// anything is written.
//
// A name can change its meaning between the check and the write (a folder
// link flipped by someone else). So nothing is ever written by name: a writer
// opens the target's folder once (ExportTarget::open), the opened folder
// itself is checked again, by device and inode, against the program's own
// folders and every folder above it, and every file is then made and renamed
// inside that opened folder only (ExportFolder, ExportFile, NewFolder). A
// writer cannot reach the file system any other way, since only an
// ExportTarget can open an ExportFolder.
//
// Temporary names (core/temp_names.h): a file being written is
// "<final name>.qalix-tmp-<ULID>" (a new folder being filled the same, with a
// mark file of this program inside until just before it is named, and its
// ULID recorded by its write), in the folder of its final name, and
// held by its writer until it has its name (core/temp_names.h). Such a name
// is never a whole file; every reader refuses it, and each writer removes
// from the folder it writes to what runs of this program left (killed before
// their rename): only entries it can tell are its own, and only those no
// live writer holds, of this program or another run of it on another data
// folder that shares the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/scratch.h"
#include "core/state.h"
#include "core/temp_names.h"

namespace qalix {

class ExportFolder;

class ExportTarget {
 public:
  // A file to create or replace, named by `text`.
  static Result<ExportTarget> file(const AppState& state, std::string_view text);
  // An existing folder in which new files or folders are made, named by
  // `text`. "errors.backupFolder" for the rule's refusals, when the text is
  // empty and when it names no existing folder (links followed).
  static Result<ExportTarget> folder(const AppState& state, std::string_view text);

  // The path as the person gave it (checked in its resolved form).
  const std::filesystem::path& path() const { return path_; }

  // Opens the folder the target names (a folder target) or lies in (a file
  // target) and checks what was opened: neither it nor any folder above it is
  // one of the program's own folders, and a file target's name there is not a
  // folder. "errors.exportFailed" (the reason logged) when the folder cannot
  // be opened or fails the check; nothing is written.
  // Every writer then finds the folder swept of leftovers
  // (ExportFolder::sweep_leftovers).
  Result<ExportFolder> open() const;

  // For a file target: renames `temp`, a leftover temporary file of this
  // target's own name in its folder, over the target, inside the opened and
  // checked folder, then sweeps the folder (the rename of an export recorded
  // just before the program stopped). False when no such file is there.
  // "errors.exportFailed" when the folder fails the check or `temp` is not
  // the target's own temporary name; io error when the rename fails.
  Result<bool> finish_leftover(std::string_view temp) const;

  // A private folder of the program's own (core/scratch.h) for a writer
  // whose library writes and checks by name (SQLite, the workbook writer):
  // it writes there, and the bytes then go into the opened folder. Io error
  // when it cannot be made.
  Result<ScratchFolder> scratch() const { return ScratchFolder::make(data_dir_); }

 private:
  Result<ExportFolder> open_checked() const;
  ExportTarget(std::filesystem::path p, std::vector<std::filesystem::path> own, std::filesystem::path data_dir,
               bool is_file)
      : path_(std::move(p)), own_(std::move(own)), data_dir_(std::move(data_dir)), is_file_(is_file) {}
  std::filesystem::path path_;
  // The program's folders, as the state names them.
  std::vector<std::filesystem::path> own_;
  std::filesystem::path data_dir_;
  bool is_file_;
};

class ExportFile;
class NewFolder;

// A folder opened and checked by ExportTarget::open. Everything below is made
// relative to the open folder, never by its name. Not copyable; one open
// folder per object.
class ExportFolder {
 public:
  ExportFolder(ExportFolder&& other) noexcept;
  ExportFolder& operator=(ExportFolder&&) = delete;
  ExportFolder(const ExportFolder&) = delete;
  ~ExportFolder();

  // The folder's path as the person gave it (for messages and answers).
  const std::filesystem::path& path() const { return path_; }
  // A file target's file name in the folder; empty for a folder target.
  const std::string& file_name() const { return file_name_; }

  // A new temporary file for the final name `name` (a plain name, no
  // separator; "" = the file target's own name). Io error when it cannot be
  // made.
  Result<ExportFile> begin_file(std::string_view name = {}) const;

  // Writes `bytes` whole as `name` ("" = the target's own name), replacing a
  // file of that name: through a temporary file that is flushed and renamed,
  // so a failure leaves any earlier file whole and no temporary file behind.
  // Io error (disk full when the disk is) with the system's message.
  Status put_file(std::string_view bytes, std::string_view name = {}) const;

  // A new folder to be filled under a temporary name and given `name` only
  // when whole (NewFolder::place). The temporary name ends in a ULID that is
  // first handed to `record` (again for each name tried, should another
  // process's sweep take one): the caller keeps it where its next start
  // finds it (remove_temps_of), since from just before the folder takes its
  // name it no longer holds the mark by which any sweep knows it. Io error
  // when it cannot be made, or the error of `record`.
  using RecordTemp = std::function<Status(std::string_view ulid)>;
  Result<NewFolder> begin_folder(std::string_view name, const RecordTemp& record) const;

  // Removes what a write that recorded `ulid` (begin_folder) left here under
  // its temporary names, whether it still holds the mark or not, unless a
  // write under way holds it: a folder with the files in it (a folder inside
  // keeps it), a file, a link itself. Best effort.
  void remove_temps_of(std::string_view ulid) const;

  // Removes what runs of this program left here under a temporary name,
  // except the temporary files and folders that writes still under way hold,
  // in any process: a regular file whose name carries this program's mark,
  // a folder whose name carries it and that holds this program's mark file
  // (with the files in it), and an empty folder whose name carries it.
  // Nothing else: no link, no other folder, no name without the mark. Best
  // effort.
  void sweep_leftovers() const;

 private:
  friend class ExportTarget;
  ExportFolder(int fd, std::filesystem::path path, std::string file_name)
      : fd_(fd), path_(std::move(path)), file_name_(std::move(file_name)) {}
  int fd_;
  std::filesystem::path path_;
  std::string file_name_;
};

// A file being written under its temporary name inside an ExportFolder. It is
// removed on destruction unless it was placed (or kept for a later start).
class ExportFile {
 public:
  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  ~ExportFile();

  const std::string& final_name() const { return final_; }
  const std::string& temp_name() const { return temp_; }
  // The folder's path joined with the temporary name (for a record of it).
  std::filesystem::path temp_path() const { return folder_path_ / temp_; }
  // The folder's path joined with the final name.
  std::filesystem::path final_path() const { return folder_path_ / final_; }

  // Appends `bytes`. Io error (disk full) with the system's message.
  Status write(std::string_view bytes);
  // Appends the bytes of the file at `source` (read by name: a file the
  // program made itself).
  Status copy_from(const std::filesystem::path& source);
  // Flushes the file to disk and closes it. Io error with the system's
  // message.
  Status finish();
  // Checks that a rename could now put the file in place: no folder under
  // the final name, and the final name on the same file system (nothing
  // mounted over it). Io error otherwise.
  Status check_placeable() const;
  // Renames the finished file over the final name and flushes the folder.
  // Io error when the rename fails (the temporary file is then removed).
  Status place();
  // Renames the finished file to `name` only when no entry of that name
  // exists: false (and the file kept) when one does.
  Result<bool> place_as_new(std::string_view name);
  // Leaves the temporary file where it is (a record names it, and the next
  // start finishes or removes it).
  void keep() { done_ = true; }
  // Removes the temporary file now.
  void discard();

 private:
  friend class ExportFolder;
  ExportFile(int dir_fd, int fd, EntryHold hold, std::filesystem::path folder_path, std::string final_name,
             std::string temp_name);
  int dir_fd_;
  int fd_;
  // Held until the file has its name or is gone (core/temp_names.h).
  EntryHold hold_;
  std::filesystem::path folder_path_;
  std::string final_;
  std::string temp_;
  bool done_ = false;
};

// A new folder filled under its temporary name inside an ExportFolder, and
// renamed to its name only when whole; removed with what it holds on
// destruction unless placed.
class NewFolder {
 public:
  NewFolder(NewFolder&& other) noexcept;
  NewFolder& operator=(NewFolder&&) = delete;
  NewFolder(const NewFolder&) = delete;
  ~NewFolder();

  // The path the folder has once placed.
  std::filesystem::path final_path() const { return folder_path_ / final_; }

  // Writes `bytes` as the file `name` in the new folder, replacing one of
  // that name. Io error with the system's message.
  Status put_file(std::string_view name, std::string_view bytes);
  // Copies the file at `source` (read by name) as `name` in the new folder.
  Status copy_file(std::string_view name, const std::filesystem::path& source);
  // Flushes the folder, takes its mark out and gives it its name; a folder
  // already there under that name is replaced whole (moved away under a
  // recorded temporary name and removed). Io error when the rename fails.
  Status place();

 private:
  friend class ExportFolder;
  NewFolder(int parent_fd, int fd, EntryHold hold, std::filesystem::path folder_path, std::string final_name,
            std::string temp_name, std::string ulid);
  int parent_fd_;
  int fd_;
  // Held until the folder has its name or is gone (core/temp_names.h).
  EntryHold hold_;
  std::filesystem::path folder_path_;
  std::string final_;
  std::string temp_;
  // The recorded ULID of its temporary names.
  std::string ulid_;
  bool done_ = false;
};

// Test seam: called at each step of a new folder's making and naming
// ("recorded", "made", "marked", "unmarked", "named"), once the step is
// done. Empty: none.
void set_folder_step_for_testing(std::function<void(std::string_view step)> fn);

// Removes the leftover temporary files and folders of this program from the
// folder `dir` (one of the program's own folders at start, which no
// ExportTarget can name). Best effort; nothing when it cannot be opened.
void sweep_export_leftovers(const std::filesystem::path& dir);

}  // namespace qalix
