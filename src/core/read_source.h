// A file a person named for the program to read: a CSV import, a
// branch-transfer file, a backup offered for restore. The readers of those
// files take a ReadSource rather than a path, and only the check below can
// make one, so no reader can open a named file without passing the one rule:
//
//  - the text is an absolute path without a NUL character (the system would
//    silently cut the path there and read another file);
//  - it names a regular file, links followed (not a folder, a FIFO or a
//    device, which could block the reader for good);
//  - the file holds no more bytes than the door reads;
//  - its name is none this program gives a file before it is whole
//    (core/temp_names.h): a write killed before its rename left it.
//
// Each door keeps its own refusal key, given before anything is read.
//
// A reader opens the file once (open, read_all) and reads only that open
// file: a name can be given to another file, or to a FIFO, between two opens.
// So the path itself is not for readers: it is given only with a
// ReadSourceNameKey, which the few users who name the file hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix {

namespace commands::csv_io {
struct ImportedFileName;
}
namespace commands::backup {
struct RestoredFileName;
}
namespace services::backup {
struct CandidateFileName;
}

// The right to the path of a file named for reading (ReadSource::path,
// ReadSource::text, OpenedSource::real_path): whoever holds the path can
// open the file again, and read another file than the one checked. The only
// holders, each with its reason:
//  - commands::csv_io::ImportedFileName: an import's audit entry names the
//    file it read;
//  - services::backup::CandidateFileName: the reader of a backup offered
//    for restore finds the write-ahead log SQLite keeps beside the file it
//    opened, and names that file in the preview and the log;
//  - commands::backup::RestoredFileName: the restore names the file in its
//    audit entry and its marker, and keeps it from the prune of the backups
//    folder, where it may lie.
// The key says who may take the name; the holders then hand it on as plain
// text (the import services' file name, the restore request, the preview),
// so it does not keep the name from the code they call. That no door opens
// its file a second time is held by the reading doors' tests, which count
// each door's opens of the file it is given.
class ReadSourceNameKey {
  constexpr ReadSourceNameKey() = default;
  friend struct commands::csv_io::ImportedFileName;
  friend struct commands::backup::RestoredFileName;
  friend struct services::backup::CandidateFileName;
};

// What one door accepts and how it refuses.
struct ReadRule {
  // The key of every refusal of the rule (a bad path, no regular file, too
  // large).
  std::string_view refusal;
  // The key when reading a file that passed the rule fails midway.
  std::string_view read_failed;
  // The largest size read, in bytes.
  std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max();
};

// A file of a ReadSource, open for reading: the one open a reader reads
// through. Not copyable; closed on destruction.
class OpenedSource {
 public:
  OpenedSource(OpenedSource&& other) noexcept;
  OpenedSource& operator=(OpenedSource&&) = delete;
  OpenedSource(const OpenedSource&) = delete;
  ~OpenedSource();

  int fd() const { return fd_; }
  // The file's size when it was opened and checked.
  std::uintmax_t size() const { return size_; }
  // The opened file's own path as the system names it (links resolved), or
  // empty when the system cannot tell.
  const std::filesystem::path& real_path(ReadSourceNameKey) const { return real_path_; }

 private:
  friend class ReadSource;
  OpenedSource(int fd, std::uintmax_t size, std::filesystem::path real)
      : fd_(fd), size_(size), real_path_(std::move(real)) {}
  int fd_;
  std::uintmax_t size_;
  std::filesystem::path real_path_;
};

class ReadSource {
 public:
  // The file named by `text`, checked by the rule above with the door's
  // limit; Validation `rule.refusal` otherwise.
  static Result<ReadSource> file(std::string_view text, const ReadRule& rule);

  // The path as the person gave it.
  const std::filesystem::path& path(ReadSourceNameKey) const { return path_; }
  const std::string& text(ReadSourceNameKey) const { return text_; }
  // The extension of the file's name (after its last dot; empty when it has
  // none): enough for a door that reads some kinds of files only.
  std::string extension() const;

  // The file, opened once, without waiting (a FIFO put in its place since
  // the check never blocks the open), and checked again on the open file:
  // still a regular file within the limit, and not reached through a link
  // to an unfinished file. Refusal: the rule's `refusal`.
  Result<OpenedSource> open() const;

  // The whole file, through one open(): never more than the limit is read,
  // should the file grow meanwhile. Refusals: the rule's `refusal`; its
  // `read_failed` when a read fails.
  Result<std::string> read_all() const;

 private:
  ReadSource(std::string text, const ReadRule& rule) : text_(std::move(text)), path_(text_), rule_(rule) {}
  std::string text_;
  std::filesystem::path path_;
  ReadRule rule_;
};

}  // namespace qalix
