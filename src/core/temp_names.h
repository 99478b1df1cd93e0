// The names of files this program writes before they are whole.
//
// A file a writer of a named file (ExportTarget) is still writing is
// "<final name>.qalix-tmp-<ULID>" in the folder of its final name, and a new
// folder being filled the same. The infix is this program's own mark: a
// person's "thesis.docx.tmp-01HZZ…" is never taken for one of ours, so the
// writers remove only what carries the mark (see ExportFolder). Earlier
// versions of the program wrote "<final name>.tmp-<ULID>": such a name is
// still refused by every reader, and still put in place when a recorded
// export names it, but never removed by a sweep, since anyone may have made
// it.
//
// A copy of a database (the backup writer) passes through "<final>.db.tmp".
//
// None of these is ever a whole file: every reading door (ReadSource) refuses
// them.
//
// Holds. A writer holds each unfinished file or folder it makes, from the
// moment it is made until it has its final name or is gone: an exclusive
// advisory lock (flock) on an open descriptor of it. The lock goes with the
// descriptor, so a writer that was killed holds nothing, and it is seen by
// every process, of this program or another run of it on another data
// folder writing into the same folder. A sweep removes a leftover only while
// it holds that lock itself, so it never removes what a live writer is still
// writing. No removal here follows a link: entries are reached relative to
// an opened folder, and a link is removed itself, never what it names.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qalix {

// A new temporary name for `final_name`, with this program's mark.
std::string new_export_temp_name(std::string_view final_name);

// The temporary name for `final_name` with this program's mark and the given
// ULID (one a write recorded before it made the entry).
std::string export_temp_name(std::string_view final_name, std::string_view ulid);

// True when `name` is a temporary name with this program's mark ending in
// `ulid`.
bool is_export_temp_with(std::string_view name, std::string_view ulid);

// True when `name` is a temporary name with this program's mark: some final
// name, then ".qalix-tmp-" and a ULID.
bool is_export_temp_name(std::string_view name);

// True when `temp` is the temporary name of `final_name`'s own file, with
// this program's mark or in the earlier form (a name an export recorded).
bool is_export_temp_of(std::string_view temp, std::string_view final_name);

// True when `name` is a name this program gives a file before it is whole:
// its marked temporary names, the earlier ".tmp-<ULID>" form, and the backup
// writer's "….db.tmp" (with its "-journal", "-wal" and "-shm"). No reader
// takes such a file.
bool is_unfinished_name(std::string_view name);

// An open descriptor that holds an entry (see Holds above); closing it, on
// destruction, lets the hold go.
class EntryHold {
 public:
  EntryHold() = default;
  explicit EntryHold(int fd) : fd_(fd) {}
  EntryHold(EntryHold&& other) noexcept;
  EntryHold& operator=(EntryHold&& other) noexcept;
  EntryHold(const EntryHold&) = delete;
  EntryHold& operator=(const EntryHold&) = delete;
  ~EntryHold();

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Makes the new regular file `name` in the open folder `dir` (never through a
// link, never an existing entry) and holds it. The hold's descriptor is open
// for writing. None with errno set when it cannot be made; EEXIST also when
// a sweep took the new file between its making and its hold (another name
// then serves).
std::optional<EntryHold> make_held_file(int dir, const std::string& name, mode_t mode);

// The same for a new folder; the hold's descriptor is the open folder.
std::optional<EntryHold> make_held_folder(int dir, const std::string& name, mode_t mode);

// The hold on the entry `name` of the open folder `dir`, a regular file or a
// folder (not a link), when no live writer holds it: the sweep's liveness
// check. Checked again once held, so the hold is on what the name is now.
// None when a live writer holds it, when it is gone, and for any other kind
// of entry (a link, which nobody holds, is the caller's to judge).
std::optional<EntryHold> hold_leftover(int dir, const std::string& name);

// Removes the entry `name` of the open folder `dir` with everything below it,
// never following a link: a link anywhere is removed itself. Best effort;
// true when it is gone.
bool remove_tree_at(int dir, const std::string& name);

// Removes the leftover `name` of the open folder `dir` (with everything
// below it) only when no live writer holds it (hold_leftover); a link is
// removed itself. True when it is gone; false when it is held or could not
// be removed.
bool remove_leftover(int dir, const std::string& name);

// The same in the folder `dir` as named (a folder of the program's own, such
// as the data folder, which a person may have put behind a link); `name`
// itself is never followed.
bool remove_leftover(const std::filesystem::path& dir, const std::string& name);

}  // namespace qalix
