// Every connection the program opens keeps SQLite's temporary store in
// memory, whichever door opens it and however (the shop's file, a backup
// being written and its check, a candidate file read for a restore with or
// without its log, the staged restore put in place at a start, the scratch
// databases the schema is compared with). The connections are not listed by
// hand: SQLite itself reports each one opened in the process while the watch
// lives, and each is asked its temporary store as it closes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "backup_fixture.h"
#include "services/restore.h"

namespace qalix::test {
namespace {

// What SQLite reports of every connection opened while a watch lives: its
// main file, and the temporary store it had when it closed (2: memory).
// One watch at a time.
class ConnectionWatch {
 public:
  struct Seen {
    std::string file;
    std::int64_t temp_store = -1;
  };

  ConnectionWatch() {
    instance_ = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&on_open));
  }
  ~ConnectionWatch() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&on_open));
    instance_ = nullptr;
  }
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // The connections closed since the last call.
  std::vector<Seen> take_closed() {
    std::lock_guard lock(mu_);
    return std::exchange(closed_, {});
  }
  // How many of those opened are not closed yet.
  int still_open() {
    std::lock_guard lock(mu_);
    return opened_ - closed_total_;
  }

 private:
  // An auto-extension: SQLite calls it in every sqlite3_open_v2 of the
  // process, once the connection is made and before the opener sees it.
  static int on_open(sqlite3* db, char**, const sqlite3_api_routines*) {
    std::lock_guard lock(instance_->mu_);
    ++instance_->opened_;
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &on_trace, nullptr);
    return SQLITE_OK;
  }
  // Called at the start of the close, the connection still whole; one
  // closed after the watch ended is no longer counted.
  static int on_trace(unsigned kind, void*, void* handle, void*) {
    if (kind != SQLITE_TRACE_CLOSE || !instance_) return 0;
    auto* db = static_cast<sqlite3*>(handle);
    Seen seen;
    const char* file = sqlite3_db_filename(db, "main");
    seen.file = file && *file ? file : ":memory:";
    // A bare handle has no typed readers: the pragma's one cell comes back
    // as text through sqlite3_exec.
    sqlite3_exec(
        db, "PRAGMA temp_store",
        [](void* out, int n, char** cells, char**) {
          if (n == 1 && cells[0]) *static_cast<std::int64_t*>(out) = std::strtoll(cells[0], nullptr, 10);
          return 0;
        },
        &seen.temp_store, nullptr);
    std::lock_guard lock(instance_->mu_);
    instance_->closed_.push_back(std::move(seen));
    ++instance_->closed_total_;
    return 0;
  }

  static inline ConnectionWatch* instance_ = nullptr;
  std::mutex mu_;
  int opened_ = 0;
  int closed_total_ = 0;
  std::vector<Seen> closed_;
};

std::int64_t main_temp_store(Harness& h) {
  auto db = h.state().db.lock();
  return db->query_int("PRAGMA temp_store").value().value_or(-1);
}

// Each door that opens connections of its own, in the order a shop meets
// them; after each, every connection it opened and closed kept its
// temporary store in memory, and so does the shop's file, open throughout.
TEST(EveryConnection, KeepsItsTemporaryStoreInMemory) {
  ConnectionWatch watch;
  {
    // The start writes and checks the day's first backup.
    Harness h(FirstBackup::written_at_start);
    const auto admin = add_user(h, "admin", Role::admin);
    const fs::path usb = h.root() / "usb";
    fs::create_directories(usb);
    // A copy of the shop's file with its log not yet written back.
    const fs::path live = h.root() / "copied" / "zuq.db";
    std::string backup;

    struct Door {
      const char* name;
      bool own;  // opens connections of its own, beside the shop's file
      std::function<void()> run;
    };
    const std::vector<Door> doors = {
        {"the start", true, [] {}},
        {"backup_now", true,
         [&] {
           const auto a = h.call("backup_now");
           ASSERT_TRUE(a.ok()) << a;
           backup = a.body.get<std::string>();
         }},
        {"backup_to_folder", true,
         [&] {
           const auto a = h.call("backup_to_folder", {{"folder", usb.string()}});
           ASSERT_TRUE(a.ok()) << a;
         }},
        {"restore_preview of a backup", true,
         [&] {
           const auto a = h.call("restore_preview", {{"path", backup}});
           ASSERT_TRUE(a.ok()) << a;
         }},
        {"restore_preview of a live copy with its log", true,
         [&] {
           {
             auto db = h.state().db.lock();
             ASSERT_TRUE(db->exec("PRAGMA wal_autocheckpoint = 0").ok());
           }
           add_invoices(h, 1, 2, 1500);
           fs::create_directories(live.parent_path());
           fs::copy_file(h.data_dir() / "zuq.db", live);
           fs::copy_file(h.data_dir() / "zuq.db-wal", fs::path(live.string() + "-wal"));
           const auto a = h.call("restore_preview", {{"path", live.string()}});
           ASSERT_TRUE(a.ok()) << a;
           ASSERT_EQ(a.body["invoices"], 2);
         }},
        {"restore_backup (its safety copy and the staged file)", true,
         [&] {
           const auto a = h.call("restore_backup", {{"path", backup}});
           ASSERT_TRUE(a.ok()) << a;
         }},
        {"the start that puts the staged restore in place, its write left a journal", true,
         [&] {
           // Empty: no write to roll back, but the start reads the file
           // through it all the same.
           write_file(h.data_dir() / (std::string(services::backup::kPendingRestore) + "-journal"), "");
           h.restart();
           sign_in_again(h, admin, Role::admin);
           ASSERT_EQ(invoice_count(h), 0);
         }},
        // Checks and counts the shop's file through the shop's connection.
        {"export_support_bundle", false,
         [&] {
           const auto a = h.call("export_support_bundle", {{"folder", usb.string()}});
           ASSERT_TRUE(a.ok()) << a;
         }},
    };
    for (const auto& door : doors) {
      SCOPED_TRACE(door.name);
      door.run();
      const auto closed = watch.take_closed();
      EXPECT_EQ(!closed.empty(), door.own) << closed.size() << " connections closed";
      for (const auto& seen : closed) EXPECT_EQ(seen.temp_store, 2) << seen.file;
      EXPECT_EQ(main_temp_store(h), 2);
    }
    // Only the shop's file is still open.
    EXPECT_EQ(watch.still_open(), 1);
  }
  const auto last = watch.take_closed();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].temp_store, 2) << last[0].file;
}

}  // namespace
}  // namespace qalix::test
