// The one application state of the running program.
//
// Lock rules: the database lock and the session lock are never held together.
// Code that needs both takes one, releases it, then takes the other.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/session.h"
#include "core/time.h"

namespace qalix {

namespace db {
class Connection;
}

// The one connection behind the database lock. The connection and what it
// does are the db layer's (db/connection.h); the lock, the guard and the write
// transaction below are defined beside it (db/database.cpp).
class Database {
 public:
  explicit Database(db::Connection conn);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Holds the database lock while alive. Taking the lock rolls back a
  // transaction that an earlier holder left open (a task that died must not
  // leave half its work to be committed by the next one); releasing it rolls
  // back a transaction that is still open.
  class Guard {
   public:
    explicit Guard(Database& d);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    db::Connection& operator*() { return *db_.conn_; }
    db::Connection* operator->() { return db_.conn_.get(); }
    db::Connection& conn() { return *db_.conn_; }

   private:
    Database& db_;
    std::unique_lock<std::mutex> lock_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mu_;
  std::unique_ptr<db::Connection> conn_;
};

namespace commands::registry {
struct WriteTxOpener;
}
namespace app {
struct StartupTx;
}
namespace services::backup {
struct RestoreAuditTx;
}
namespace services::registration {
struct LeadQueueTx;
}
namespace test {
struct TestTx;
}
namespace bench {
struct BenchTx;
}

// The right to open a write transaction by hand. Every command writes through
// in_write_tx or in_settings_tx (commands/registry/write_tx.h), which hold the lock,
// pass or skip the write gate as the command's rules say, and commit only on
// success. The only other writers, each with its reason:
//  - commands::registry::WriteTxOpener: the two helpers themselves;
//  - app::StartupTx: start-up moves the clock high-water mark and runs the
//    day catch-up (clock check, point expiry, due list) before any
//    command can run (the write gate would refuse exactly that write);
//  - services::backup::RestoreAuditTx: start-up records an applied restore in
//    the audit log, with no session and before any command;
//  - services::registration::LeadQueueTx: the background lead sender clears
//    the lead it delivered; it is no command and must not wait on the clock;
//  - test::TestTx, bench::BenchTx: set-up rows in tests and benchmarks.
class WriteTxKey {
  WriteTxKey() = default;
  friend struct commands::registry::WriteTxOpener;
  friend struct app::StartupTx;
  friend struct services::backup::RestoreAuditTx;
  friend struct services::registration::LeadQueueTx;
  friend struct test::TestTx;
  friend struct bench::BenchTx;
};

// A write transaction: "BEGIN IMMEDIATE" on a locked connection; rolled back
// when it goes out of scope without commit(). Opened only with a WriteTxKey.
class WriteTx {
 public:
  static Result<WriteTx> begin(db::Connection& conn, WriteTxKey key);
  WriteTx(WriteTx&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  WriteTx& operator=(WriteTx&&) = delete;
  ~WriteTx();
  Status commit();
  void rollback();

 private:
  explicit WriteTx(db::Connection* c) : conn_(c) {}
  db::Connection* conn_;
};

// At most one signed-in user, behind its own lock. No database work is done
// while the lock is held.
class SessionSlot {
 public:
  std::optional<Session> get() const {
    std::lock_guard l(mu_);
    return s_;
  }
  void set(Session s) {
    std::lock_guard l(mu_);
    s_ = std::move(s);
  }
  void clear() {
    std::lock_guard l(mu_);
    s_.reset();
  }
  // Runs f(std::optional<Session>&) under the lock.
  template <class F>
  auto with(F&& f) {
    std::lock_guard l(mu_);
    return f(s_);
  }

 private:
  mutable std::mutex mu_;
  std::optional<Session> s_;
};

// What the program running the commands hands them once it is set up: the
// print action of the main window (none without a window; the loopback
// bridge has none) and the application log directory (none when the platform
// gave none). Each is set at most once, then only read; the mutex orders that
// one write before readers on command threads.
class ShellCells {
 public:
  // Asks the main window's web view to print (the system print dialog) and
  // returns once the request is made. Fails with "main window not found"
  // when there is no window. Callable from any thread.
  using PrintAction = std::function<Status()>;

  // Stores the print action: false, and nothing changes, when one is
  // already stored.
  bool set_print_main_window(PrintAction action);
  // The stored print action; null when none was stored (no window).
  const PrintAction* print_main_window() const;

  // Stores the log directory, at most once (false otherwise).
  bool set_log_dir(std::filesystem::path dir);
  // The stored log directory; none when none was stored.
  std::optional<std::filesystem::path> log_dir() const;

 private:
  mutable std::mutex mu_;
  std::optional<PrintAction> print_;
  std::optional<std::filesystem::path> log_dir_;
};

struct AppState {
  AppState(db::Connection conn, std::filesystem::path data_dir, std::string version);

  Database db;
  SessionSlot session;
  std::filesystem::path data_dir;
  std::string version;
  // The clock every command reads once for all its stamps. Tests replace it.
  std::function<TimePoint()> clock = system_now;
  // Filled by the window or the loopback bridge at set-up.
  ShellCells shell;

  TimePoint now() const { return clock(); }
};

// The program's version text (major.minor.patch): the project version of
// CMakeLists.txt, the one source of --version, the window, the status and
// About answers, the set-up lead and the registration's user agent.
const char* app_version();

}  // namespace qalix
