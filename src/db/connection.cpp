/*
 * Wraps a SQLite handle and its prepared statements, turning engine result codes into AppError
 * values. Connection::prepare hands out a Stmt whose SQL text is its cache key; the caller binds,
 * steps and reads columns, and the destructor gives a cached statement back through release or
 * finalizes one it owns. Two maps are kept in step: cache_ from SQL text to statement, and keys_
 * back from statement to text. A Stmt holds a pointer to its Connection, so the connection must
 * stay at its address and open while a Stmt is alive.
 */
#include "db/connection.h"

#include <cerrno>

#include "core/image.h"

namespace qalix::db {

namespace {

// SQLITE_FULL, or an I/O error whose system error was ENOSPC (as when the
// shared-memory index of the write-ahead log cannot grow): the disk is full.
bool is_disk_full(sqlite3* db, int rc) {
  // The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE is 778, and
  // 778 & 0xff gives 10, SQLITE_IOERR.
  if ((rc & 0xff) == SQLITE_FULL) return true;
  return (rc & 0xff) == SQLITE_IOERR && db && sqlite3_system_errno(db) == ENOSPC;
}

}  // namespace

AppError sqlite_error(sqlite3* db, int rc) {
  // The message is copied at once, because a later call on the same handle may replace it. Without
  // a handle the text comes from the code alone.
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (is_disk_full(db, rc)) return AppError::disk_full(msg);
  return AppError::database(msg);
}

Stmt::~Stmt() {
  // A moved-from Stmt holds null, so the statement is given back once, by the Stmt it was moved
  // into.
  if (!st_) return;
  if (owned_) {
    sqlite3_finalize(st_);
  } else {
    conn_->release(st_);
  }
}

Stmt& Stmt::note_bind(int i, int rc) {
  // If parameters 2 and 3 both fail, index 2 and its code stay, and step() names parameter 2.
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) {
    bind_rc_ = rc;
    bind_at_ = i;
  }
  return *this;
}

Stmt& Stmt::bind(int i, std::int64_t v) { return note_bind(i, sqlite3_bind_int64(st_, i, v)); }
Stmt& Stmt::bind(int i, double v) { return note_bind(i, sqlite3_bind_double(st_, i, v)); }
Stmt& Stmt::bind(int i, std::string_view v) {
  // The last guard of stored text: the validators refuse control characters
  // with their field's key, and a text that reaches a writing statement
  // without one must still not store a NUL (it would end the text early in
  // every C reader and show up raw in the exports).
  if (v.find('\0') != std::string_view::npos && !sqlite3_stmt_readonly(st_)) return note_bind(i, kNulTextRc);
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // away before the statement is stepped.
  return note_bind(i, sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
Stmt& Stmt::bind(int i, std::nullptr_t) { return note_bind(i, sqlite3_bind_null(st_, i)); }
Status Stmt::bind_image(int bytes_at, int mime_at, const Image* image) {
  if (!image) {
    bind(bytes_at, nullptr).bind(mime_at, nullptr);
    return {};
  }
  const int rc = sqlite3_bind_blob64(st_, bytes_at, image->bytes.data(), image->bytes.size(), SQLITE_TRANSIENT);
  note_bind(bytes_at, rc);
  // A refused blob is answered here and also noted, so a caller that steps the statement anyway
  // gets an error instead of a row stored without its image.
  if (rc != SQLITE_OK) return sqlite_error(sqlite3_db_handle(st_), rc);
  bind(mime_at, image->mime);
  return {};
}

Result<bool> Stmt::step() {
  // Tested before the general case because kNulTextRc is not a SQLite code and sqlite3_errstr has
  // no text for it.
  if (bind_rc_ == kNulTextRc) return AppError::validation("errors.tooLong");
  if (bind_rc_ != SQLITE_OK)
    return AppError::database("binding parameter " + std::to_string(bind_at_) + ": " + sqlite3_errstr(bind_rc_));
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return sqlite_error(sqlite3_db_handle(st_), rc);
}

Status Stmt::run() {
  for (;;) {
    auto r = step();
    if (!r) return std::move(r).error();
    if (!*r) return {};
  }
}

int Stmt::parameter_count() const { return sqlite3_bind_parameter_count(st_); }
int Stmt::parameter_index(const char* name) const { return sqlite3_bind_parameter_index(st_, name); }
int Stmt::column_count() const { return sqlite3_column_count(st_); }
std::string_view Stmt::column_name(int col) const {
  const char* name = sqlite3_column_name(st_, col);
  return name ? std::string_view(name) : std::string_view();
}
bool Stmt::is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
int Stmt::type(int col) const { return sqlite3_column_type(st_, col); }

namespace {

// The engine's own readers, used once the storage class has been checked.
std::int64_t column_int(sqlite3_stmt* st, int col) { return sqlite3_column_int64(st, col); }
std::string_view column_text(sqlite3_stmt* st, int col) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  if (!p) return {};
  // The byte count is taken after sqlite3_column_text, which may convert the value to UTF-8; the
  // length then matches the converted text, including any NUL inside it.
  return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
}

}  // namespace

AppError Stmt::bad_column(int col) const {
  const char* name = sqlite3_column_name(st_, col);
  return AppError::database("Invalid column type at index: " + std::to_string(col) + ", name: " + (name ? name : "?"));
}

Result<std::int64_t> Stmt::int_at(int col) const {
  // The class is checked before reading because SQLite converts silently: the text 'abc' read as
  // an integer would come back as 0.
  if (type(col) != SQLITE_INTEGER) return bad_column(col);
  return column_int(st_, col);
}

Result<std::optional<std::int64_t>> Stmt::opt_int_at(int col) const {
  if (type(col) == SQLITE_NULL) return std::optional<std::int64_t>{};
  if (type(col) != SQLITE_INTEGER) return bad_column(col);
  return std::optional<std::int64_t>(column_int(st_, col));
}

Result<bool> Stmt::flag_at(int col) const {
  if (type(col) != SQLITE_INTEGER) return bad_column(col);
  return column_int(st_, col) != 0;
}

Result<std::string> Stmt::text_at(int col) const {
  if (type(col) != SQLITE_TEXT) return bad_column(col);
  return std::string(column_text(st_, col));
}

Result<std::optional<std::string>> Stmt::opt_text_at(int col) const {
  if (type(col) == SQLITE_NULL) return std::optional<std::string>{};
  if (type(col) != SQLITE_TEXT) return bad_column(col);
  return std::optional<std::string>(std::string(column_text(st_, col)));
}

Result<std::vector<std::uint8_t>> Stmt::blob_at(int col) const {
  if (type(col) != SQLITE_BLOB) return bad_column(col);
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, col));
  const int n = sqlite3_column_bytes(st_, col);
  // SQLite returns a null pointer for a zero-length blob, so that case becomes an empty vector.
  if (!p || n <= 0) return std::vector<std::uint8_t>{};
  return std::vector<std::uint8_t>(p, p + n);
}

Result<std::optional<std::vector<std::uint8_t>>> Stmt::opt_blob_at(int col) const {
  if (type(col) == SQLITE_NULL) return std::optional<std::vector<std::uint8_t>>{};
  return std::optional<std::vector<std::uint8_t>>(QX_TRY(blob_at(col)));
}

std::optional<std::string_view> Stmt::lenient_text_at(int col) const {
  if (type(col) == SQLITE_NULL) return std::nullopt;
  return column_text(st_, col);
}

Status Connection::savepoint(std::string_view name) { return exec("SAVEPOINT " + std::string(name)); }

Status Connection::discard_savepoint(std::string_view name) {
  const std::string n(name);
  // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE then removes it.
  // The name goes into the SQL unquoted, so it must be a plain identifier.
  return exec("ROLLBACK TO " + n + "; RELEASE " + n);
}

void Connection::rollback_if_open() {
  // SQLite rolls back by itself after some errors, and a ROLLBACK outside a transaction is an
  // error, hence the check first.
  if (is_open() && in_transaction()) (void)exec("ROLLBACK");
}

Connection::Connection(Connection&& o) noexcept
    : db_(o.db_), cache_(std::move(o.cache_)), keys_(std::move(o.keys_)) {
  // Without this the moved-from object's destructor would close the handle now held here.
  o.db_ = nullptr;
}
Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = o.db_;
    cache_ = std::move(o.cache_);
    keys_ = std::move(o.keys_);
    o.db_ = nullptr;
  }
  return *this;
}
Connection::~Connection() { close(); }

void Connection::close() {
  // Cached statements are finalized before the handle closes, those marked in use included, so no
  // Stmt from the cache may still be alive.
  for (auto& [sql, c] : cache_) sqlite3_finalize(c.st);
  cache_.clear();
  keys_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    AppError e = sqlite_error(db, rc);
    // A failed open usually still yields a handle that must be closed, after its message has been
    // read; closing null does nothing.
    sqlite3_close_v2(db);
    return e;
  }
  sqlite3_extended_result_codes(db, 1);
  // SQLite's own temporary files (statement journals, sorts that outgrow the
  // cache, temporary tables and indexes) are kept in memory: on disk they
  // would go to the system's temporary folder under names no start of this
  // program could tell from another's, and a kill between their making and
  // their unlinking would leave them there.
  rc = sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    AppError e = sqlite_error(db, rc);
    sqlite3_close_v2(db);
    return e;
  }
  Connection c;
  c.db_ = db;
  return c;
}

Result<Connection> Connection::open_main(const std::filesystem::path& path) {
  return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

Status Connection::exec(std::string_view sql) {
  // The copy supplies the terminating NUL that sqlite3_exec needs and a string_view does not
  // promise.
  std::string text(sql);
  char* msg = nullptr;
  // Execution stops at the first failing statement; outside a transaction, the ones before it keep
  // their effect.
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    std::string m = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    if (is_disk_full(db_, rc)) return AppError::disk_full(m);
    return AppError::database(m);
  }
  return {};
}

Result<Stmt> Connection::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Stmt(this, it->second.st, false);
  }
  sqlite3_stmt* st = nullptr;
  // False here means the text is cached but busy, as when a loop over a query runs the same SQL
  // inside its body. The inner use gets its own statement, finalized by its Stmt.
  const bool cache_it = it == cache_.end();
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), cache_it ? SQLITE_PREPARE_PERSISTENT : 0,
                              &st, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db_, rc);
  // Blank or comment-only SQL prepares with SQLITE_OK and a null statement.
  if (!st) return AppError::database("empty statement");
  if (!cache_it) return Stmt(this, st, true);  // the cached one is busy (nested use)
  // With 512 entries the idle ones are dropped before the new one goes in. If all are busy nothing
  // is dropped and the cache grows past the limit.
  if (cache_.size() >= kMaxCached) trim_cache();
  cache_.emplace(key, Cached{st, true});
  keys_.emplace(st, std::move(key));
  return Stmt(this, st, false);
}

void Connection::trim_cache() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second.in_use) {
      ++it;
      continue;
    }
    // The reverse entry goes before the statement is freed: a later statement could get the same
    // address, and emplace would then keep the stale text.
    keys_.erase(it->second.st);
    sqlite3_finalize(it->second.st);
    it = cache_.erase(it);
  }
}

void Connection::release(sqlite3_stmt* st) {
  // The reset ends a query left partway through its rows, so it no longer holds its read open. Its
  // result repeats the last step's error, which step() has already answered.
  sqlite3_reset(st);
  // A reset keeps the bound values; clearing them makes a parameter the next user leaves unbound
  // read as NULL.
  sqlite3_clear_bindings(st);
  auto k = keys_.find(st);
  if (k != keys_.end()) cache_[k->second].in_use = false;
}

AppError Connection::last_error() const {
  if (!db_) return AppError::database("no connection");
  return sqlite_error(db_, sqlite3_extended_errcode(db_));
}

}  // namespace qalix::db
