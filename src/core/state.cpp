#include "core/state.h"

namespace qalix {

namespace {
void rollback_if_open(db::Connection& c) {
  if (c.is_open() && c.in_transaction()) (void)c.exec("ROLLBACK");
}
}  // namespace

Database::Guard::Guard(Database& d) : db_(d), lock_(d.mu_) { rollback_if_open(db_.conn_); }
Database::Guard::~Guard() { rollback_if_open(db_.conn_); }

Result<WriteTx> WriteTx::begin(db::Connection& conn) {
  QX_CHECK(conn.exec("BEGIN IMMEDIATE"));
  return WriteTx(&conn);
}

WriteTx::~WriteTx() { rollback(); }

void WriteTx::rollback() {
  if (conn_ && conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
  conn_ = nullptr;
}

Status WriteTx::commit() {
  if (!conn_) return AppError::internal("transaction already finished");
  auto r = conn_->exec("COMMIT");
  if (!r) {
    rollback();
    return r;
  }
  conn_ = nullptr;
  return {};
}

const char* app_version() { return QALIX_VERSION; }

}  // namespace qalix
