#include "app/shell_cells.h"

#include <mutex>

namespace qalix::app {
namespace {

// Written once at set-up, then only read: the mutex orders that one write
// before readers on command threads.
std::mutex cells_mu;
std::optional<PrintAction> print_cell;
std::optional<std::filesystem::path> log_dir_cell;

}  // namespace

bool set_print_main_window(PrintAction action) {
  std::lock_guard l(cells_mu);
  if (print_cell) return false;
  print_cell = std::move(action);
  return true;
}

const PrintAction* print_main_window() {
  std::lock_guard l(cells_mu);
  return print_cell ? &*print_cell : nullptr;
}

bool set_log_dir(std::filesystem::path dir) {
  std::lock_guard l(cells_mu);
  if (log_dir_cell) return false;
  log_dir_cell = std::move(dir);
  return true;
}

std::optional<std::filesystem::path> log_dir() {
  std::lock_guard l(cells_mu);
  return log_dir_cell;
}

}  // namespace qalix::app
