// The path a person names for a command to write to (a CSV or XLSX export,
// a branch-transfer file, a folder for a backup or the support files), as
// the command's argument carries it. It travels as a plain string, and the
// only thing it can become is an ExportTarget, made by the export rule (see
// core/export_target.h): a handler that takes an ExportPath cannot write
// anywhere else. The command list's records say which arguments are such
// paths (core/wire.h NamedText), so a walk of the records tells every text
// that names a file from a plain one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/export_target.h"
#include "core/state.h"

namespace qalix {

class ExportPath {
 public:
  static constexpr std::string_view kTextKind = "a place to write";
  static constexpr std::string_view refusal_key() { return "errors.exportFailed"; }

  ExportPath() = default;
  // As the argument arrived (nothing is checked yet).
  static ExportPath from_wire(std::string text) { return ExportPath(std::move(text)); }
  const std::string& wire_text() const { return text_; }
  bool operator==(const ExportPath&) const = default;

  // A file to create or replace (ExportTarget::file).
  Result<ExportTarget> file(const AppState& state) const { return ExportTarget::file(state, text_); }
  // An existing folder to make files in (ExportTarget::folder).
  Result<ExportTarget> folder(const AppState& state) const { return ExportTarget::folder(state, text_); }

 private:
  explicit ExportPath(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace qalix
