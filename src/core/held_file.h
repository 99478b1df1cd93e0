// Files of the program's own folders that a writer fills under a fixed
// temporary name before it renames them ("….db.tmp" of a database copy, the
// restore marker's ".tmp", a support folder's record): held, while they are
// written, by an advisory lock on the file itself (flock), so that whoever
// finds such a file can tell a live writer's, in this process or in another
// program on the same folder, from what a killed one left.
//
// The protocol, followed by every writer and every sweep of these names:
// a name is removed only by whoever holds the lock of the file it names, and
// only after checking that the name still names that file. A writer
// therefore never loses its file to a sweep, and a sweep never removes a
// file a writer has just made under a name it found empty.
//
// Such a name is the program's own: whatever else stands there (a link, a
// hard link to a file of someone else's, a FIFO, an empty folder) is removed
// itself, never written, read or followed, and every file is made anew and
// exclusively (O_EXCL), so no write reaches another file through the name. A
// folder with something in it is no leftover of the program's (it never
// makes one under these names) and stays; the writer then fails.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix {

class HeldFile {
 public:
  // Makes `path` anew and exclusively, held until the object goes: what a
  // killed writer left under the name, and anything else there that no live
  // writer holds, is removed first (a link itself), with whatever stands at
  // each of its `companions` (suffixes such as "-journal"). Io error when a
  // live writer holds the name, a folder with something in it stands there,
  // or the file cannot be made.
  static Result<HeldFile> claim(const std::filesystem::path& path,
                                std::initializer_list<std::string_view> companions = {});

  // Holds the regular file `path` that a writer left, to read it before it
  // is removed. None when there is none (or a link or anything but a regular
  // file), or a live writer holds it.
  static std::optional<HeldFile> take(const std::filesystem::path& path);

  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&&) = delete;
  HeldFile(const HeldFile&) = delete;
  // Lets go of the file (which stays, under whatever name it now has). A
  // database connection on it must be closed first: closing this descriptor
  // would end the process's own record locks on the file.
  ~HeldFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Removes the file and its companions while still held, if the name still
  // names it.
  void remove(std::initializer_list<std::string_view> companions = {});

 private:
  HeldFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

// What a sweep found under `name` in the open folder `dir_fd`: `not_a_file`
// is a folder with something in it, which stays.
enum class Leftover { removed, absent, held, not_a_file };

// Removes what stands at `name` in the open folder `dir_fd`, with what stands
// at the names made by it and each of `companions`, unless a live writer
// holds it: a regular file no writer holds, a link (itself), a FIFO, a
// socket or an empty folder. A companion found without its file is removed
// under a hold of the file's name too (an empty file made and removed again
// for the purpose). Io errors are logged and count as held.
Leftover remove_unheld(int dir_fd, const std::string& name, std::initializer_list<std::string_view> companions = {});

// Removes what stands at `name` in the open folder `dir_fd` when it is no
// regular file: a link (itself), a FIFO, a socket, an empty folder. A
// regular file, and a folder with something in it, stay. For the names the
// program reads as regular files of its own (a marker, a staged file, a
// record). True when something was removed.
bool remove_if_not_a_file(int dir_fd, const std::string& name);

// The whole of the regular file `path` (no link followed, opened without
// waiting, so a FIFO there never blocks), when it is one of at most
// `limit` bytes; none otherwise.
std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace qalix
