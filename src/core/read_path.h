// The path of a file a person names for a command to read (a CSV import, a
// branch-transfer file, a backup offered for restore), as the command's
// argument carries it. It travels as a plain string, and the only thing it
// can become is a ReadSource made by the door's own rule, which is part of
// the type: a handler that takes a ReadPath cannot open the file any other
// way, nor check it by another door's rule.
//
//   Result<ImportPreview> preview_customer_import(AppState&, ReadPath<kImportSource> path);
//   const auto source = QX_TRY(path.source());
//
// The command list's records say which arguments are such paths (a walk of
// the records finds them by type: core/wire.h NamedText), so the test of
// the reading doors finds every door without a list.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/read_source.h"

namespace qalix {

// What every ReadPath names (its kTextKind).
inline constexpr std::string_view kReadPathKind = "a file to read";

template <const ReadRule& Rule>
class ReadPath {
 public:
  static constexpr std::string_view kTextKind = kReadPathKind;
  static constexpr std::string_view refusal_key() { return Rule.refusal; }
  static constexpr const ReadRule& rule() { return Rule; }

  ReadPath() = default;
  // As the argument arrived (nothing is checked or opened yet). The text
  // goes no further: a ReadPath gives it to no one, and the wire, which
  // reads it, never writes one back (core/wire.h ReadOnlyText).
  static ReadPath from_wire(std::string text) { return ReadPath(std::move(text)); }
  bool operator==(const ReadPath&) const = default;

  // The file, checked by the door's rule (ReadSource::file).
  Result<ReadSource> source() const { return ReadSource::file(text_, Rule); }

 private:
  explicit ReadPath(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace qalix
