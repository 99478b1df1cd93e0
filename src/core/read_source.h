// A file a person named for the program to read: a CSV import, a
// branch-transfer file, a backup offered for restore. The readers of those
// files take a ReadSource rather than a path, and only the check below can
// make one, so no reader can open a named file without passing the one rule:
//
//  - the text is an absolute path without a NUL character (the system would
//    silently cut the path there and read another file);
//  - it names a regular file, links followed (not a folder, a FIFO or a
//    device, which could block the reader for good);
//  - the file holds no more bytes than the door reads.
//
// Each door keeps its own refusal key, given before anything is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix {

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

class ReadSource {
 public:
  // The file named by `text`, checked by the rule above with the door's
  // limit; Validation `rule.refusal` otherwise.
  static Result<ReadSource> file(std::string_view text, const ReadRule& rule);

  // The path as the person gave it.
  const std::filesystem::path& path() const { return path_; }
  const std::string& text() const { return text_; }

  // The whole file. It is opened without waiting and checked again on the
  // open file (still a regular file within the limit), and never more than
  // the limit is read, should the file grow meanwhile. Refusals: the rule's
  // `refusal`; its `read_failed` when a read fails.
  Result<std::string> read_all() const;

 private:
  ReadSource(std::string text, const ReadRule& rule) : text_(std::move(text)), path_(text_), rule_(rule) {}
  std::string text_;
  std::filesystem::path path_;
  ReadRule rule_;
};

}  // namespace qalix
