/*
 * Set-once cells shared between threads: under one mutex, the first value stored stays and later
 * ones are turned away.
 */
#include "core/state.h"

namespace qalix {

bool ShellCells::set_print_main_window(PrintAction action) {
  std::lock_guard l(mu_);
  if (print_) return false;
  print_ = std::move(action);
  return true;
}

const ShellCells::PrintAction* ShellCells::print_main_window() const {
  std::lock_guard l(mu_);
  // The pointer stays valid after the lock is released because a stored action is never replaced
  // or cleared.
  return print_ ? &*print_ : nullptr;
}

bool ShellCells::set_log_dir(std::filesystem::path dir) {
  std::lock_guard l(mu_);
  if (log_dir_) return false;
  log_dir_ = std::move(dir);
  return true;
}

std::optional<std::filesystem::path> ShellCells::log_dir() const {
  std::lock_guard l(mu_);
  return log_dir_;
}

const char* app_version() { return QALIX_VERSION; }

}  // namespace qalix
