// The database lock, the write transaction and the application state's
// construction of core/state.h, defined beside the connection they hold and
// drive, so that core neither includes nor links anything of the db layer.
#include "core/state.h"
#include "db/connection.h"

namespace qalix {

Database::Database(db::Connection conn) : conn_(std::make_unique<db::Connection>(std::move(conn))) {}
Database::~Database() = default;

Database::Guard::Guard(Database& d) : db_(d), lock_(d.mu_) { db_.conn_->rollback_if_open(); }
Database::Guard::~Guard() { db_.conn_->rollback_if_open(); }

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

AppState::AppState(db::Connection conn, std::filesystem::path data_dir, std::string version)
    : db(std::move(conn)), data_dir(std::move(data_dir)), version(std::move(version)) {}

}  // namespace qalix
