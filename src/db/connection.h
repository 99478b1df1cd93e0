// The SQLite connection and its statements.
//
// A Connection is used only while holding the database lock (Database::Guard
// in core/state.h). Statements are prepared once and cached by their SQL text;
// a Stmt handed out is reset and its bindings cleared when it goes out of
// scope. Every failure is an AppError of kind Database.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"

namespace qalix {
class WriteTx;
struct Image;
}

namespace qalix::db {

class Connection;

class Stmt {
 public:
  Stmt(Stmt&& o) noexcept : conn_(o.conn_), st_(o.st_), owned_(o.owned_), bind_rc_(o.bind_rc_), bind_at_(o.bind_at_) {
    o.st_ = nullptr;
  }
  Stmt& operator=(Stmt&&) = delete;
  Stmt(const Stmt&) = delete;
  ~Stmt();

  // Binding, 1-based like SQLite. Chained: s.bind(1, x).bind(2, y). The
  // first binding the engine refuses (an index out of range, a value too big)
  // is kept, and step() and run() answer it as a database error without
  // running the statement. A text holding a NUL bound to a statement that
  // writes is refused the same way, answered as Validation "errors.tooLong"
  // (what a validator would have said); reads take any text.
  Stmt& bind(int i, std::int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Stmt& bind(int i, bool v) { return bind(i, static_cast<std::int64_t>(v ? 1 : 0)); }
  Stmt& bind(int i, double v);
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, std::nullptr_t);
  // An image's bytes (a blob) and its MIME type, or NULL in both without
  // one; a blob the engine refuses (too big) is the engine's error.
  Status bind_image(int bytes_at, int mime_at, const Image* image);
  template <class T>
  Stmt& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind(i, nullptr);
  }
  template <class... A>
  Stmt& bind_all(const A&... a) {
    int i = 0;
    (bind(++i, a), ...);
    return *this;
  }

  // Steps once: true with a row, false when done (or the binding's error).
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Status run();

  // The highest parameter index the statement uses.
  int parameter_count() const;
  // The index of the named parameter (":from"), or 0 when the statement has none of that name.
  int parameter_index(const char* name) const;
  int column_count() const;
  // The result column's name ("AS" name or the column's own).
  std::string_view column_name(int col) const;
  // The storage class (SQLITE_INTEGER, SQLITE_TEXT, …) of column `col`.
  int type(int col) const;
  bool is_null(int col) const;

  // Typed readers for repos: a stored value of another storage class (NULL
  // too, unless the reader is optional) fails the read with one database
  // error naming the column, so a damaged row never reads as zero or empty.
  Result<std::int64_t> int_at(int col) const;
  Result<std::optional<std::int64_t>> opt_int_at(int col) const;
  Result<bool> flag_at(int col) const;
  Result<std::string> text_at(int col) const;
  Result<std::optional<std::string>> opt_text_at(int col) const;
  Result<std::vector<std::uint8_t>> blob_at(int col) const;
  Result<std::optional<std::vector<std::uint8_t>>> opt_blob_at(int col) const;
  // The error those readers answer for column `col`.
  AppError bad_column(int col) const;

  // The value in SQLite's text form whatever its storage class (an integer
  // as its digits, a blob as its bytes), none for NULL; valid until the next
  // step. Only for a reader that must take a stored row as it is and judge
  // it itself, never failing on it (the audit chain's check, which hashes
  // what is stored and reports a changed row as a broken link), and for
  // tests that show rows as text.
  std::optional<std::string_view> lenient_text_at(int col) const;

 private:
  friend class Connection;
  Stmt(Connection* c, sqlite3_stmt* st, bool owned) : conn_(c), st_(st), owned_(owned) {}
  // The result code kept for a NUL in a text bound to a writing statement
  // (no SQLite code is negative).
  static constexpr int kNulTextRc = -1;
  // Keeps the first failed binding: its result code and index.
  Stmt& note_bind(int i, int rc);
  Connection* conn_;
  sqlite3_stmt* st_;
  bool owned_;
  int bind_rc_ = SQLITE_OK;
  int bind_at_ = 0;
};

class Connection {
 public:
  Connection() = default;
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  ~Connection();

  // Opens `path` with `flags` (SQLITE_OPEN_*), SQLite's own temporary files
  // kept in memory (never in the system's temporary folder). A failure closes
  // the handle.
  static Result<Connection> open(const std::filesystem::path& path, int flags);
  // Read-write, created when missing, URI names, no SQLite mutex: the
  // program's one connection.
  static Result<Connection> open_main(const std::filesystem::path& path);

  bool is_open() const { return db_ != nullptr; }
  sqlite3* raw() const { return db_; }

  // Runs one or more statements without results.
  Status exec(std::string_view sql);
  // A cached prepared statement for `sql`.
  Result<Stmt> prepare(std::string_view sql);

  // Convenience: run `sql` with the arguments bound in order.
  template <class... A>
  Status execute(std::string_view sql, const A&... a) {
    auto st = QX_TRY(prepare(sql));
    st.bind_all(a...);
    return st.run();
  }
  // `sql` stepped onto its first row; no row is a database error.
  template <class... A>
  Result<Stmt> query_row(std::string_view sql, const A&... a) {
    auto st = QX_TRY(prepare(sql));
    st.bind_all(a...);
    if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
    return st;
  }
  // The first column of the first row, read as opt_int_at / opt_text_at
  // read it; none without a row.
  template <class... A>
  Result<std::optional<std::int64_t>> query_int(std::string_view sql, const A&... a) {
    auto st = QX_TRY(prepare(sql));
    st.bind_all(a...);
    if (!QX_TRY(st.step())) return std::optional<std::int64_t>{};
    return st.opt_int_at(0);
  }
  template <class... A>
  Result<std::optional<std::string>> query_text(std::string_view sql, const A&... a) {
    auto st = QX_TRY(prepare(sql));
    st.bind_all(a...);
    if (!QX_TRY(st.step())) return std::optional<std::string>{};
    return st.opt_text_at(0);
  }

  // How many prepared statements the cache holds (at most kMaxCached idle
  // ones survive a new preparation).
  std::size_t cached_statements() const { return cache_.size(); }
  static constexpr std::size_t kMaxCached = 512;

  bool in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }
  std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  // The engine's last message, as "database: …" text carries it.
  AppError last_error() const;

  // Rolls back a transaction left open (taking and releasing the lock).
  void rollback_if_open();
  // A savepoint inside the open transaction, and its undoing: everything
  // since savepoint(name) is rolled back and the savepoint released.
  Status savepoint(std::string_view name);
  Status discard_savepoint(std::string_view name);

 private:
  friend class Stmt;
  // Only a WriteTx opens and commits a transaction.
  friend class ::qalix::WriteTx;
  Status begin_immediate() { return exec("BEGIN IMMEDIATE"); }
  Status commit() { return exec("COMMIT"); }
  void release(sqlite3_stmt* st);
  // Finalizes every idle cached statement once the cache is full: lists
  // that write their window into the text would otherwise grow it forever.
  void trim_cache();
  void close();

  sqlite3* db_ = nullptr;
  struct Cached {
    sqlite3_stmt* st;
    bool in_use;
  };
  std::unordered_map<std::string, Cached> cache_;
  std::unordered_map<sqlite3_stmt*, std::string> keys_;
};

// A database engine error from a result code, for code outside Connection.
AppError sqlite_error(sqlite3* db, int rc);

}  // namespace qalix::db
