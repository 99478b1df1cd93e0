#include "core/state.h"

namespace qalix {

Database::Guard::Guard(Database& d) : db_(d), lock_(d.mu_) { db_.conn_.rollback_if_open(); }
Database::Guard::~Guard() { db_.conn_.rollback_if_open(); }

Result<WriteTx> WriteTx::begin(db::Connection& conn, WriteTxKey) {
  QX_CHECK(conn.begin_immediate());
  return WriteTx(&conn);
}

WriteTx::~WriteTx() { rollback(); }

void WriteTx::rollback() {
  if (conn_) conn_->rollback_if_open();
  conn_ = nullptr;
}

Status WriteTx::commit() {
  if (!conn_) return AppError::internal("transaction already finished");
  auto r = conn_->commit();
  if (!r) {
    rollback();
    return r;
  }
  conn_ = nullptr;
  return {};
}

bool ShellCells::set_print_main_window(PrintAction action) {
  std::lock_guard l(mu_);
  if (print_) return false;
  print_ = std::move(action);
  return true;
}

const ShellCells::PrintAction* ShellCells::print_main_window() const {
  std::lock_guard l(mu_);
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
