#include "core/export_target.h"

#include <optional>
#include <vector>

#include "core/log.h"

namespace qalix {
namespace fs = std::filesystem;

namespace {

// `p` with links followed and "." / ".." applied, as far as it exists (the
// rest lexically); none when the file system cannot say.
std::optional<fs::path> resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  return r;
}

// `inner` is `outer` or lies somewhere below it; both resolved.
bool lies_in(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

AppError refused(std::string_view text, std::string_view why) {
  std::string shown(text);
  for (char& c : shown)
    if (c == '\0') c = '?';
  log::warn("zuq_lib", "refused to write to " + shown + ": " + std::string(why));
  return AppError::validation("errors.exportFailed");
}

// The rule shared by files and folders; gives the resolved path.
Result<fs::path> check_common(const AppState& state, std::string_view text) {
  if (text.empty()) return refused(text, "no path");
  if (text.find('\0') != std::string_view::npos) return refused(text, "NUL in the path");
  const fs::path given{std::string(text)};
  if (!given.is_absolute()) return refused(text, "not an absolute path");
  const auto target = resolved(given);
  if (!target) return refused(text, "path cannot be resolved");

  // The backups folder lies in the data folder today; it is named on its own
  // so that the rule does not depend on that.
  std::vector<fs::path> own;
  if (!state.data_dir.empty()) own = {state.data_dir, state.data_dir / "backups"};
  if (auto logs = state.shell.log_dir(); logs && !logs->empty()) own.push_back(*logs);
  for (const auto& dir : own) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir, ec);
    const auto d = ec ? std::nullopt : resolved(absolute);
    if (!d) return refused(text, "program folder cannot be resolved");
    if (lies_in(*target, *d)) return refused(text, "inside the program's own folders");
  }
  return *target;
}

}  // namespace

Result<ExportTarget> ExportTarget::file(const AppState& state, std::string_view text) {
  const fs::path target = QX_TRY(check_common(state, text));
  const fs::path given{std::string(text)};
  std::error_code ec;
  if (!given.has_filename() || !target.has_filename() || fs::is_directory(target, ec))
    return refused(text, "not a file name");
  return ExportTarget(given);
}

Result<ExportTarget> ExportTarget::folder(const AppState& state, std::string_view text) {
  if (text.empty()) return AppError::validation("errors.backupFolder");
  (void)QX_TRY(check_common(state, text));
  const fs::path given{std::string(text)};
  std::error_code ec;
  if (!fs::is_directory(given, ec)) return AppError::validation("errors.backupFolder");
  return ExportTarget(given);
}

}  // namespace qalix
