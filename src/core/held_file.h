// Files of the program's own folders that a writer fills under a fixed
// temporary name before it renames them ("….db.tmp" of a database copy, the
// restore marker's ".tmp", a support folder's record): held, while they are
// written, by an advisory lock on the file itself (flock), so that whoever
// finds such a file can tell a live writer's, in this process or in another
// program on the same folder, from what a killed one left.
//
// The protocol, followed by every writer and every sweep of these names:
// a name is removed or emptied only by whoever holds the lock of the file it
// names, and only after checking that the name still names that file. A
// writer therefore never loses its file to a sweep, and a sweep never removes
// a file a writer has just made under a name it found empty.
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
  // Makes `path` (a regular file; a link there is never followed) or takes
  // over what a killed writer left under that name: emptied, its
  // `companions` (suffixes such as "-journal", removed) gone, and held until
  // the object goes. Io error when the name is held by a live writer, is not
  // a regular file, or cannot be made.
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

// What a sweep found under `name` in the open folder `dir_fd`.
enum class Leftover { removed, absent, held, not_a_file };

// Removes the file `name` in the open folder `dir_fd`, with the files named
// by it and each of `companions`, when it is a regular file (never through a
// link) that no live writer holds. A companion found without its file is
// removed under a hold of the file's name too (an empty file made and
// removed again for the purpose). Io errors are logged and count as held.
Leftover remove_unheld(int dir_fd, const std::string& name, std::initializer_list<std::string_view> companions = {});

}  // namespace qalix
