// The database lock and the write transaction of core/state.h, defined beside
// the connection they drive, so that the core library needs nothing of the
// db library to link.
#include "core/state.h"
#include "db/connection.h"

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

}  // namespace qalix
