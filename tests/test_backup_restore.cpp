// Restores: staging, applying at the next start, refusals, the faults the
// swap must survive, and kills while a restore is staged or applied.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "backup_fixture.h"
#include "bridge_process.h"
#include "core/closing.h"
#include "core/held_file.h"
#include "core/log.h"
#include "core/read_source.h"
#include "core/scratch.h"
#include "core/ulid.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "db/schema_shape.h"
#include "services/backup.h"
#include "services/restore.h"
#include "services/support.h"

namespace qalix::test {
namespace {

class RestoreTest : public BackupTest {
 protected:
  void TearDown() override { services::backup::set_restore_rename_for_testing({}); }

  // A backup holding `n` invoices (the live database keeps them too).
  std::string backup_with_invoices(int n) {
    add_invoices(h, 1, n, 1000);
    auto r = h.call("backup_now");
    EXPECT_TRUE(r.ok()) << r;
    return r.ok() ? r.body.get<std::string>() : std::string();
  }

  // The newest audit entry's action and after image.
  std::pair<std::string, json> last_audit() {
    auto db = h.state().db.lock();
    auto st = db->prepare("SELECT action, after_json, user_id FROM audit_log ORDER BY id DESC LIMIT 1");
    EXPECT_TRUE(st.ok());
    if (!st.ok()) return {"", json()};
    auto row = st->step();
    if (!row.ok() || !*row) return {"", json()};
    return {st->text_at(0).value(), json::parse(st->text_at(1).value(), nullptr, false)};
  }

  bool staged() const { return fs::exists(h.data_dir() / services::backup::kPendingRestore); }
  bool marker() const { return fs::exists(h.data_dir() / services::backup::kPendingMarker); }

  void restart_signed_in() {
    h.restart();
    sign_in_again(h, admin_, Role::admin);
  }

  // Keeps un-checkpointed commits in zuq.db-wal when the state is closed, as
  // after a power cut.
  void keep_wal_on_close() {
    auto db = h.state().db.lock();
    sqlite3_db_config(db->raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
};

// Stage a restore, start again: the restored data is live, the audit log has
// the restore entry, the safety copy exists.
TEST_F(RestoreTest, StagedRestoreIsAppliedAtTheNextStartAndAudited) {
  const std::string chosen = backup_with_invoices(3);
  add_invoices(h, 50, 4, 2000);  // sold after the backup: gone after the restore
  set_time("2026-12-12T14:07:00.000Z");
  auto r = h.call("restore_backup", {{"path", chosen}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["invoices"], 3);
  EXPECT_EQ(r.body["totalSalesPaisa"], 3000);
  EXPECT_EQ(r.body["path"], chosen);
  EXPECT_EQ(invoice_count(h), 7);  // nothing changes before the restart
  ASSERT_TRUE(staged());
  const fs::path safety = backups() / "safety-2026-12-12-1907.db";
  ASSERT_TRUE(fs::exists(safety));
  EXPECT_EQ(sqlite3_cli(safety, "SELECT COUNT(*) FROM invoices"), "7");
  EXPECT_EQ(read_file(h.data_dir() / services::backup::kPendingMarker),
            "{\n  \"source\": \"" + chosen + "\",\n  \"requested_by\": " + std::to_string(admin_) +
                ",\n  \"requested_at\": \"2026-12-12T14:07:00.000Z\",\n  \"safety_backup\": \"" + safety.string() +
                "\"\n}");
  auto [action, after] = last_audit();
  EXPECT_EQ(action, "restore_requested");
  EXPECT_EQ(after, (json{{"safetyBackup", safety.string()}, {"source", chosen}}));

  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 3);
  EXPECT_FALSE(staged());
  EXPECT_FALSE(marker());
  EXPECT_FALSE(fs::exists(h.data_dir() / services::backup::kSetAside));
  EXPECT_TRUE(fs::exists(safety));
  std::tie(action, after) = last_audit();
  EXPECT_EQ(action, "restore_db");
  EXPECT_EQ(after, (json{{"requestedAt", "2026-12-12T14:07:00.000Z"},
                         {"requestedBy", admin_},
                         {"safetyBackup", safety.string()},
                         {"source", chosen}}));
}

// A staged file from a newer schema is set aside as
// pending-restore.invalid.db and the old database stays.
TEST_F(RestoreTest, StagedFileOfANewerSchemaIsSetAsideAtStart) {
  const std::string chosen = backup_with_invoices(2);
  add_invoices(h, 50, 1, 2000);
  ASSERT_TRUE(h.call("restore_backup", {{"path", chosen}}).ok());
  ASSERT_EQ(sqlite3_cli(h.data_dir() / services::backup::kPendingRestore,
                        "PRAGMA user_version = " + std::to_string(db::kSchemaVersion + 1)),
            "");
  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 3);
  EXPECT_FALSE(staged());
  EXPECT_FALSE(marker());
  EXPECT_TRUE(fs::exists(h.data_dir() / services::backup::kPendingInvalid));
  EXPECT_NE(last_audit().first, "restore_db");
}

// The move of the staged file fails: the original database and its WAL (with
// sales not yet checkpointed) are back, nothing is lost, and the restore is
// tried again at the next start.
TEST_F(RestoreTest, FailedSwapPutsTheDatabaseAndItsWalBack) {
  const std::string chosen = backup_with_invoices(2);
  ASSERT_TRUE(h.call("restore_backup", {{"path", chosen}}).ok());
  add_invoices(h, 50, 5, 2000);  // committed, still only in zuq.db-wal
  keep_wal_on_close();
  for (const char* failing : {services::backup::kPendingRestore, "zuq.db-wal"}) {
    SCOPED_TRACE(failing);
    services::backup::set_restore_rename_for_testing([failing](const fs::path& from, const fs::path& to) {
      if (from.filename() == failing) return std::make_error_code(std::errc::io_error);
      std::error_code ec;
      fs::rename(from, to, ec);
      return ec;
    });
    ASSERT_GT(fs::file_size(h.data_dir() / "zuq.db-wal"), 0u);
    restart_signed_in();
    EXPECT_EQ(invoice_count(h), 7);
    EXPECT_TRUE(staged());
    EXPECT_TRUE(marker());
    for (const char* sfx : {"", "-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(h.data_dir() / (std::string(services::backup::kSetAside) + sfx)));
    keep_wal_on_close();
  }
  services::backup::set_restore_rename_for_testing({});
  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 2);
  EXPECT_EQ(last_audit().first, "restore_db");
}

// A swap cut short by a power cut is finished or undone at the next start,
// before anything opens the database.
TEST_F(RestoreTest, InterruptedSwapIsRecoveredAtStart) {
  const std::string old_db = backup_with_invoices(2);
  add_invoices(h, 50, 1, 1);
  const std::string new_db = h.call("backup_now").body.get<std::string>();
  const fs::path dir = h.root() / "crashed";
  const services::backup::RestoreMarker m{"/b/x.db", admin_, "2026-12-12T14:07:00.000Z", "/s.db"};
  auto count = [&] { return sqlite3_cli(dir / "zuq.db", "SELECT COUNT(*) FROM invoices"); };
  auto reset = [&] {
    fs::remove_all(dir);
    fs::create_directories(dir);
  };

  // Cut after the live database was set aside, before the staged file moved
  // in: the original comes back, then the restore goes ahead.
  reset();
  fs::copy_file(old_db, dir / services::backup::kSetAside);
  fs::copy_file(new_db, dir / services::backup::kPendingRestore);
  write_file(dir / services::backup::kPendingMarker, services::backup::marker_json(m));
  auto r = services::backup::apply_staged_restore(dir);
  ASSERT_TRUE(r.ok()) << r.error().text();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->marker, m);
  EXPECT_EQ(count(), "3");
  EXPECT_FALSE(fs::exists(dir / services::backup::kSetAside));

  // Cut after the staged file moved in, before the clean-up: finished, and
  // the marker still gives its audit entry (it stays until that is written).
  reset();
  fs::copy_file(old_db, dir / services::backup::kSetAside);
  fs::copy_file(new_db, dir / "zuq.db");
  write_file(dir / services::backup::kPendingMarker, services::backup::marker_json(m));
  r = services::backup::apply_staged_restore(dir);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ((*r)->marker, m);
  EXPECT_EQ(count(), "3");
  EXPECT_FALSE(fs::exists(dir / services::backup::kSetAside));
  EXPECT_TRUE(fs::exists(dir / services::backup::kPendingMarker));

  // The live database set aside and nothing staged any more: put back.
  reset();
  fs::copy_file(old_db, dir / services::backup::kSetAside);
  r = services::backup::apply_staged_restore(dir);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(count(), "2");
}

// A start killed at each point after the swap: whichever start comes next
// writes the restore's entry, once, and the marker goes only after it; a
// marker of another request, with nothing staged, is left where it is.
TEST_F(RestoreTest, AStartKilledAfterTheSwapRecordsTheRestoreOnce) {
  const std::string old_db = backup_with_invoices(2);
  add_invoices(h, 50, 1, 1);
  const std::string new_db = h.call("backup_now").body.get<std::string>();
  const fs::path dir = h.root() / "killed";
  const fs::path marker = dir / services::backup::kPendingMarker;
  const services::backup::RestoreMarker m{"/b/x.db", admin_, "2026-12-12T14:07:00.000Z", "/s.db"};
  fs::create_directories(dir);
  fs::copy_file(old_db, dir / "zuq.db");
  fs::copy_file(new_db, dir / services::backup::kPendingRestore);
  write_file(marker, services::backup::marker_json(m));
  auto entries = [&] {
    return sqlite3_cli(dir / "zuq.db",
                       "SELECT COUNT(*) || ' ' || COALESCE(MAX(json_extract(after_json, '$.requestedAt')), '-') "
                       "FROM audit_log WHERE action = 'restore_db'");
  };
  auto start = [&] {
    auto state = app::start_up(dir, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
  };

  // Killed once the staged file is in, before the entry.
  auto r = services::backup::apply_staged_restore(dir);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(entries(), "0 -");
  start();
  EXPECT_EQ(entries(), "1 " + m.requested_at);
  EXPECT_EQ(sqlite3_cli(dir / "zuq.db", "SELECT COUNT(*) FROM invoices"), "3");
  EXPECT_FALSE(fs::exists(marker));

  // Killed after the entry's COMMIT, before the marker went.
  write_file(marker, services::backup::marker_json(m));
  start();
  EXPECT_EQ(entries(), "1 " + m.requested_at);
  EXPECT_FALSE(fs::exists(marker));

  services::backup::RestoreMarker other = m;
  other.requested_at = "2026-12-13T09:00:00.000Z";
  write_file(marker, services::backup::marker_json(other));
  start();
  EXPECT_EQ(entries(), "1 " + m.requested_at);
  EXPECT_TRUE(fs::exists(marker));
}

// What killed restores and backups left is gone after the next start: what
// stands under the program's own names that no live writer holds, a link
// itself (never what it names). A folder with something in it, a look-alike
// name and a copy still being written stay.
TEST_F(RestoreTest, TheStartRemovesWhatKilledRestoresLeftAndNothingElse) {
  const fs::path data = h.data_dir(), b = backups();
  fs::create_directories(b);
  const fs::path person = h.root() / "person.txt";
  write_file(person, "mine");
  const std::vector<fs::path> leftovers = {data / "pending-restore.db.tmp",
                                           data / "pending-restore.db.tmp-journal",
                                           data / services::backup::kPendingMarkerTemp,
                                           b / "safety-2026-12-12-1907.db.tmp",
                                           b / "safety-2026-12-12-1907.db.tmp-journal",
                                           b / "zuq-2026-12-12-1907.db.tmp-journal"};
  for (const auto& p : leftovers) write_file(p, "left by a killed writer");
  fs::create_symlink(person, b / "safety-2026-12-12-1908.db.tmp");
  fs::create_symlink(person, data / "pending-restore.db.tmp-wal");
  fs::create_directories(b / "zuq-2026-12-12-1909.db.tmp");
  write_file(b / "zuq-2026-12-12-1909.db.tmp" / "f", "f");
  write_file(b / "mysafety-1.db.tmp", "a person's");
  const fs::path live = b / "safety-2026-12-12-1910.db.tmp";
  std::optional<HeldFile> writer(HeldFile::claim(live).value());
  write_file(live, "being written");

  restart_signed_in();
  for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  EXPECT_FALSE(fs::exists(fs::symlink_status(b / "safety-2026-12-12-1908.db.tmp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "pending-restore.db.tmp-wal")));
  EXPECT_EQ(read_file(person), "mine");
  EXPECT_TRUE(fs::exists(b / "zuq-2026-12-12-1909.db.tmp" / "f"));
  EXPECT_TRUE(fs::exists(b / "mysafety-1.db.tmp"));
  EXPECT_EQ(read_file(live), "being written");

  writer.reset();
  restart_signed_in();
  EXPECT_FALSE(fs::exists(live));
}

// The lock a writer holds on its temporary file: a second claim is refused
// while it holds it, a sweep leaves it, and once it is let go a claim takes
// over the name (the file made anew, its journal gone). A link there is
// removed itself, by a claim or a sweep, never followed.
TEST(HeldFileTest, AWriterKeepsItsFileAndALeftoverIsTakenOver) {
  const fs::path dir = fs::temp_directory_path() / ("qalix-held-" + new_ulid());
  fs::create_directories(dir);
  const fs::path tmp = dir / "x.db.tmp";
  write_file(tmp, "old bytes");
  write_file(dir / "x.db.tmp-journal", "hot");
  {
    auto first = HeldFile::claim(tmp, {"-journal"});
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(fs::file_size(tmp), 0u);
    EXPECT_FALSE(fs::exists(dir / "x.db.tmp-journal"));
    EXPECT_FALSE(HeldFile::claim(tmp).ok());
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(remove_unheld(fd, "x.db.tmp"), Leftover::held);
    EXPECT_TRUE(fs::exists(tmp));
    ::close(fd);
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(remove_unheld(fd, "x.db.tmp"), Leftover::removed);
  EXPECT_EQ(remove_unheld(fd, "x.db.tmp"), Leftover::absent);
  write_file(dir / "target", "kept");
  fs::create_symlink(dir / "target", dir / "y.db.tmp");
  {
    auto claimed = HeldFile::claim(dir / "y.db.tmp");
    ASSERT_TRUE(claimed.ok()) << claimed.error().text();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "y.db.tmp")));
  }
  fs::remove(dir / "y.db.tmp");
  fs::create_symlink(dir / "target", dir / "y.db.tmp");
  EXPECT_EQ(remove_unheld(fd, "y.db.tmp"), Leftover::removed);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "y.db.tmp")));
  EXPECT_EQ(read_file(dir / "target"), "kept");
  ::close(fd);
  fs::remove_all(dir);
}

// When the marker cannot be written, nothing stays staged: a restore that
// was reported as failed does not happen at the next start.
TEST_F(RestoreTest, FailedMarkerWriteLeavesNothingStaged) {
  const std::string chosen = backup_with_invoices(2);
  add_invoices(h, 50, 1, 2000);
  // A folder with something in it: the one thing under the name that the
  // restore does not clear away.
  fs::create_directories(h.data_dir() / (std::string(services::backup::kPendingMarker) + ".tmp"));
  write_file(h.data_dir() / (std::string(services::backup::kPendingMarker) + ".tmp") / "kept", "");
  auto r = h.call("restore_backup", {{"path", chosen}});
  EXPECT_EQ(r.code(), "internal") << r;
  EXPECT_FALSE(staged());
  EXPECT_FALSE(marker());
  fs::remove_all(h.data_dir() / (std::string(services::backup::kPendingMarker) + ".tmp"));
  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 3);
}

// A marker that cannot be read still gives an audit entry for the restore,
// with the values that are unknown left null.
TEST_F(RestoreTest, UnreadableMarkerStillRecordsTheRestore) {
  const std::vector<std::string> markers = {
      "not json", "{\"source\": \"x\", \"requested_by\": \"1\", \"requested_at\": \"a\", \"safety_backup\": \"s\"}",
      "{\"source\": \"x\", \"requested_by\": 1, \"requested_at\": \"a\"}",
      "{\"source\": \"x\", \"source\": \"y\", \"requested_by\": 1, \"requested_at\": \"a\", \"safety_backup\": \"s\"}"};
  const std::string chosen = backup_with_invoices(2);
  for (const auto& text : markers) {
    SCOPED_TRACE(text);
    add_invoices(h, 100 + static_cast<int>(text.size()), 1, 1);
    ASSERT_TRUE(h.call("restore_backup", {{"path", chosen}}).ok());
    write_file(h.data_dir() / services::backup::kPendingMarker, text);
    restart_signed_in();
    EXPECT_EQ(invoice_count(h), 2);
    auto [action, after] = last_audit();
    EXPECT_EQ(action, "restore_db");
    EXPECT_EQ(after, (json{{"requestedAt", nullptr}, {"requestedBy", nullptr}, {"safetyBackup", nullptr},
                           {"source", nullptr}}));
  }
}

TEST(RestoreMarker, ReadsObjectsInAnyOrderWithExtraMembersAndTheArrayForm) {
  const services::backup::RestoreMarker m{"/b/zuq.db", 7, "2026-12-12T14:07:00.000Z", "/s.db"};
  EXPECT_EQ(services::backup::parse_marker(services::backup::marker_json(m)), m);
  EXPECT_EQ(services::backup::parse_marker(
                "{\"safety_backup\":\"/s.db\",\"x\":1,\"requested_at\":\"2026-12-12T14:07:00.000Z\","
                "\"requested_by\":7,\"source\":\"/b/zuq.db\"}  \n"),
            m);
  EXPECT_EQ(services::backup::parse_marker("[\"/b/zuq.db\", 7, \"2026-12-12T14:07:00.000Z\", \"/s.db\"]"), m);
  for (const char* bad : {"", "  ", "{}", "[1,2,3,4]", "{\"source\":\"a\"} x", "[\"a\",1.5,\"b\",\"c\"]"})
    EXPECT_FALSE(services::backup::parse_marker(bad).has_value()) << bad;
}

// Files that are not usable backups are refused with their keys before
// anything is staged, and inspection leaves nothing beside them.
TEST_F(RestoreTest, BadFilesAreRefusedAndNothingIsStaged) {
  const std::string good = backup_with_invoices(1);
  const fs::path dir = h.root() / "bad";
  fs::create_directories(dir);
  write_file(dir / "text.db", "hello, this is not a database at all");
  write_file(dir / "empty.db", "");
  const std::string bytes = read_file(good);
  write_file(dir / "truncated.db", bytes.substr(0, bytes.size() / 2));
  std::string damaged = bytes;
  for (std::size_t i = 4096 * 5; i < 4096 * 6 && i < damaged.size(); ++i) damaged[i] = '\xAB';
  write_file(dir / "damaged.db", damaged);
  ASSERT_EQ(sqlite3_cli(dir / "other.db", "CREATE TABLE notes(x); INSERT INTO notes VALUES (1);"), "");
  ASSERT_EQ(sqlite3_cli(dir / "no_audit.db",
                        "CREATE TABLE invoices(x); CREATE TABLE users(x); CREATE TABLE shop_settings(x); "
                        "CREATE TABLE products(x); PRAGMA user_version = 3;"),
            "");
  fs::copy_file(good, dir / "view.db");
  ASSERT_EQ(sqlite3_cli(dir / "view.db",
                        "DROP TABLE invoice_payments; PRAGMA foreign_keys = OFF; ALTER TABLE invoices RENAME TO inv_old; "
                        "CREATE VIEW invoices AS SELECT * FROM inv_old;"),
            "");
  fs::copy_file(good, dir / "newer.db");
  ASSERT_EQ(sqlite3_cli(dir / "newer.db", "PRAGMA user_version = " + std::to_string(db::kSchemaVersion + 1)), "");
  fs::create_directories(dir / "folder.db");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir / "missing.db").string(), "errors.backupNotFound"},
      {(dir / "folder.db").string(), "errors.backupNotFound"},
      {(dir / "text.db").string(), "errors.backupNotDatabase"},
      {(dir / "empty.db").string(), "errors.backupNotDatabase"},
      // The quick check cannot run on a truncated file: the statement fails.
      {(dir / "truncated.db").string(), "errors.backupNotDatabase"},
      {(dir / "damaged.db").string(), "errors.backupCorrupt"},
      {(dir / "other.db").string(), "errors.backupNotDatabase"},
      {(dir / "no_audit.db").string(), "errors.backupNotDatabase"},
      {(dir / "view.db").string(), "errors.backupNotDatabase"},
      {(dir / "newer.db").string(), "errors.backupNewer"},
  };
  const auto safety_before = services::backup::list_backup_files(backups())->size();
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    const std::string before = fs::is_regular_file(path) ? read_file(path) : std::string();
    for (const char* cmd : {"restore_preview", "restore_backup"}) {
      auto r = h.call(cmd, {{"path", path}});
      EXPECT_EQ(r.code(), "validation") << cmd << " " << r;
      EXPECT_EQ(r.message_key(), key) << cmd;
    }
    EXPECT_FALSE(staged());
    for (const char* sfx : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(path + sfx)) << sfx;
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(read_file(path), before);
    }
  }
  EXPECT_EQ(services::backup::list_backup_files(backups())->size(), safety_before);
}

// A backup left in WAL mode is read without making -wal or -shm beside it.
TEST_F(RestoreTest, PreviewWritesNothingBesideTheFile) {
  const std::string good = backup_with_invoices(2);
  const fs::path copy = h.root() / "wal-mode.db";
  fs::copy_file(good, copy);
  ASSERT_EQ(sqlite3_cli(copy, "PRAGMA journal_mode = WAL"), "wal");
  auto r = h.call("restore_preview", {{"path", copy.string()}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["invoices"], 2);
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
  EXPECT_FALSE(fs::exists(copy.string() + "-shm"));
}

// The shop database copied while the program ran, together with its -wal
// file whose pages were not yet written back: previewed with what the log
// holds, nothing made beside it, and restored whole.
TEST_F(RestoreTest, CopiedLiveDatabaseIsReadWithItsWal) {
  {
    auto db = h.state().db.lock();
    ASSERT_TRUE(db->exec("PRAGMA wal_autocheckpoint = 0").ok());
  }
  add_invoices(h, 1, 3, 1500);
  add_invoices(h, 20, 1, 900, /*deleted=*/true);
  const fs::path dir = h.root() / "copied";
  fs::create_directories(dir);
  const fs::path copy = dir / "zuq.db";
  fs::copy_file(h.data_dir() / "zuq.db", copy);
  fs::copy_file(h.data_dir() / "zuq.db-wal", dir / "zuq.db-wal");
  ASSERT_GT(fs::file_size(dir / "zuq.db-wal"), 0u);
  auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = read_file(e.path());
    return files;
  };
  const auto before = listing();

  // Without its log the file holds none of the new invoices.
  const fs::path main_only = h.root() / "main-only.db";
  fs::copy_file(copy, main_only);
  auto bare = h.call("restore_preview", {{"path", main_only.string()}});
  ASSERT_TRUE(bare.ok()) << bare;
  EXPECT_EQ(bare.body["invoices"], 0);

  auto r = h.call("restore_preview", {{"path", copy.string()}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["path"], copy.string());
  EXPECT_EQ(r.body["schemaVersion"], db::kSchemaVersion);
  EXPECT_EQ(r.body["invoices"], 3);
  EXPECT_EQ(r.body["deletedInvoices"], 1);
  EXPECT_EQ(r.body["totalSalesPaisa"], 4500);
  EXPECT_EQ(r.body["users"], 1);
  EXPECT_EQ(listing(), before) << "a file beside the copy was made or changed";

  // Restoring it stages what the log holds too.
  add_invoices(h, 40, 5, 100);
  auto staged_preview = h.call("restore_backup", {{"path", copy.string()}});
  ASSERT_TRUE(staged_preview.ok()) << staged_preview;
  EXPECT_EQ(staged_preview.body["invoices"], 3);
  EXPECT_EQ(listing(), before);
  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 4);
}

TEST_F(RestoreTest, PreviewSummarisesTheFile) {
  add_invoices(h, 1, 3, 1500);
  add_invoices(h, 20, 2, 900, /*deleted=*/true);
  {
    auto db = h.state().db.lock();
    ASSERT_TRUE(db->exec("UPDATE shop_settings SET shop_name = 'Ali Autos' WHERE id = 1").ok());
  }
  auto b = h.call("backup_now");
  ASSERT_TRUE(b.ok());
  auto r = h.call("restore_preview", {{"path", b.body}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["shopName"], "Ali Autos");
  EXPECT_EQ(r.body["schemaVersion"], db::kSchemaVersion);
  EXPECT_EQ(r.body["invoices"], 3);
  EXPECT_EQ(r.body["deletedInvoices"], 2);
  EXPECT_EQ(r.body["totalSalesPaisa"], 4500);
  EXPECT_EQ(r.body["firstDate"], "2026-10-02");
  EXPECT_EQ(r.body["lastDate"], "2026-10-04");
  EXPECT_EQ(r.body["users"], 1);
  std::vector<std::string> keys;
  for (auto& [k, v] : r.body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "shopName", "industry", "schemaVersion", "invoices",
                                            "deletedInvoices", "customers", "products", "users", "firstDate",
                                            "lastDate", "lastInvoiceAt", "totalSalesPaisa"}));
}

// Choosing the oldest of the ten kept safety copies: the new safety copy
// would push it out of the retention set, but it is staged all the same.
TEST_F(RestoreTest, ChosenSafetyCopyIsNotPrunedBeforeItIsStaged) {
  const std::string good = backup_with_invoices(2);
  const fs::path chosen = backups() / "safety-2020-01-01-0000.db";
  fs::copy_file(good, chosen);
  for (int i = 1; i <= 9; ++i) write_file(backups() / ("safety-2021-01-0" + std::to_string(i) + "-0000.db"), "");
  add_invoices(h, 50, 1, 1);
  auto r = h.call("restore_backup", {{"path", chosen.string()}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_TRUE(fs::exists(chosen));
  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 2);
}

// Bytes this process has handed to write() so far.
std::int64_t bytes_written() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (in >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}

// Bytes a file takes on the disk (0 when missing).
std::int64_t stored_bytes(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

// The first MiB of a file.
std::string head(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string out(1 << 20, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// The whole schema a database of this program has once opened: the
// versioned objects and every speed object.
db::SchemaShape current_shape() {
  auto conn = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).value();
  EXPECT_TRUE(db::migrate_schema(conn).ok());
  return db::read_schema_shape(conn).value();
}

// A file whose schema is not the one this program makes for its version,
// or that stores less than its length, is refused by the preview and by the
// restore with the key of a file that is no backup: nothing staged, no
// safety copy, no change to the shop's database, and no more written
// anywhere than the file stores.
TEST_F(RestoreTest, BackupsWithAnotherSchemaOrHolesAreRefused) {
  const std::string good = backup_with_invoices(2);
  const fs::path dir = h.root() / "hostile";
  fs::create_directories(dir);
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"trigger.db", "CREATE TRIGGER audit_copy AFTER INSERT ON audit_log BEGIN DELETE FROM users; END;"},
      {"view.db", "CREATE VIEW sales_view AS SELECT * FROM invoices;"},
      {"table.db", "CREATE TABLE notes (x TEXT);"},
      {"users_extra_column.db", "ALTER TABLE users ADD COLUMN note TEXT;"},
      {"users_renamed_column.db", "ALTER TABLE users RENAME COLUMN secret_hash TO pin_hash;"},
      {"guard_dropped.db", "DROP TRIGGER audit_log_no_delete;"},
      {"index_dropped.db", "DROP INDEX idx_audit_at;"},
      // The tables of the current version under an older version's number.
      {"later_schema.db", "PRAGMA user_version = " + std::to_string(db::kSchemaVersion - 2) + ";"},
      // A speed object's name on another table, or of another kind.
      {"speed_elsewhere.db",
       "DROP TRIGGER loyalty_balances_ai; CREATE TRIGGER loyalty_balances_ai AFTER INSERT ON audit_log BEGIN SELECT 1; "
       "END;"},
      {"speed_kind.db", "DROP INDEX idx_returns_customer; CREATE TABLE idx_returns_customer (x);"},
  };
  std::vector<fs::path> files;
  for (const auto& [name, sql] : edits) {
    files.push_back(dir / name);
    fs::copy_file(good, files.back());
    ASSERT_EQ(sqlite3_cli(files.back(), sql), "") << name;
  }
  // 2 GiB that take no room, with and without a log beside them.
  for (const char* name : {"sparse_with_wal.db", "sparse.db"}) {
    const fs::path p = dir / name;
    fs::copy_file(good, p);
    fs::resize_file(p, std::uintmax_t{2} << 30);
    if (stored_bytes(p) >= (std::int64_t{1} << 30)) {
      ADD_FAILURE() << "the test folder's file system makes no sparse files";
      continue;
    }
    files.push_back(p);
  }
  write_file(dir / "sparse_with_wal.db-wal", std::string(64 * 1024, 'w'));

  const auto backups_before = services::backup::list_backup_files(backups())->size();
  const auto changes = [&] {
    auto db = h.state().db.lock();
    return sqlite3_total_changes64(db->raw());
  };
  const auto changes_before = changes();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string before = head(file);
    const std::int64_t stored = stored_bytes(file) + stored_bytes(file.string() + "-wal");
    for (const char* cmd : {"restore_preview", "restore_backup"}) {
      const std::int64_t written = bytes_written();
      auto r = h.call(cmd, {{"path", file.string()}});
      EXPECT_EQ(r.message_key(), "errors.backupNotDatabase") << cmd << " " << r;
      EXPECT_LE(bytes_written() - written, stored + 64 * 1024) << cmd;
    }
    EXPECT_FALSE(staged());
    EXPECT_FALSE(marker());
    EXPECT_EQ(head(file), before);
    for (const char* sfx : {"-shm", "-journal"}) EXPECT_FALSE(fs::exists(file.string() + sfx)) << sfx;
  }
  EXPECT_EQ(services::backup::list_backup_files(backups())->size(), backups_before);
  EXPECT_EQ(changes(), changes_before);
  EXPECT_EQ(invoice_count(h), 2);
}

// A live database copied as it was may hold a free page SQLite never wrote,
// a hole in the file: that alone is no reason to refuse it.
TEST_F(RestoreTest, AnUnwrittenFreePageIsNoReasonToRefuse) {
  const std::string good = backup_with_invoices(2);
  const fs::path freed = h.root() / "freed.db";
  fs::copy_file(good, freed);
  ASSERT_EQ(sqlite3_cli(freed, "CREATE TABLE big (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 40) INSERT INTO big SELECT randomblob(3000) FROM n; DROP TABLE big;"),
            "");
  const std::string bytes = read_file(freed);
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const std::size_t page = static_cast<std::size_t>(u32(16) >> 16);
  const std::size_t trunk = u32(32);  // the first trunk page of the free list
  ASSERT_GT(trunk, 0u);
  ASSERT_GE(u32((trunk - 1) * page + 4), 1u);
  const std::size_t leaf = u32((trunk - 1) * page + 8);
  const fs::path holed = h.root() / "holed.db";
  {
    const int fd = ::open(holed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), (leaf - 1) * page, 0), static_cast<ssize_t>((leaf - 1) * page));
    const std::size_t rest = bytes.size() - leaf * page;
    ASSERT_EQ(::pwrite(fd, bytes.data() + leaf * page, rest, static_cast<off_t>(leaf * page)),
              static_cast<ssize_t>(rest));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    ::close(fd);
  }
  EXPECT_LT(stored_bytes(holed), static_cast<std::int64_t>(bytes.size()));
  auto r = h.call("restore_preview", {{"path", holed.string()}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["invoices"], 2);
}

// The speed objects a restored file brings are dropped before it goes live
// and made again from this program's scripts: a trigger under a speed
// object's name never runs, and a missing speed index comes back.
TEST_F(RestoreTest, SpeedObjectsOfARestoredFileAreMadeAgainAtTheStart) {
  const std::string good = backup_with_invoices(2);
  const fs::path chosen = h.root() / "speed.db";
  fs::copy_file(good, chosen);
  ASSERT_EQ(sqlite3_cli(chosen,
                        "DROP TRIGGER loyalty_balances_ai; CREATE TRIGGER loyalty_balances_ai AFTER INSERT ON "
                        "loyalty_transactions BEGIN DELETE FROM users; END; DROP INDEX idx_returns_customer; "
                        "ANALYZE;"),
            "");
  auto preview = h.call("restore_preview", {{"path", chosen.string()}});
  ASSERT_TRUE(preview.ok()) << preview;
  add_invoices(h, 50, 1, 1);
  ASSERT_TRUE(h.call("restore_backup", {{"path", chosen.string()}}).ok());
  restart_signed_in();
  EXPECT_FALSE(fs::exists(h.data_dir() / services::backup::kPendingInvalid));
  EXPECT_EQ(invoice_count(h), 2);
  auto db = h.state().db.lock();
  const auto live = db::read_schema_shape(*db);
  ASSERT_TRUE(live.ok()) << live.error().text();
  const auto want = current_shape();
  EXPECT_EQ(live->objects, want.objects);
  EXPECT_EQ(live->columns, want.columns);
}

// The staged file is checked again at the start: one changed after it was
// staged is set aside and the shop's database stays.
TEST_F(RestoreTest, StagedFileChangedAfterStagingIsSetAsideAtStart) {
  const std::string chosen = backup_with_invoices(2);
  add_invoices(h, 50, 1, 2000);
  ASSERT_TRUE(h.call("restore_backup", {{"path", chosen}}).ok());
  ASSERT_EQ(sqlite3_cli(h.data_dir() / services::backup::kPendingRestore,
                        "CREATE TRIGGER audit_copy AFTER INSERT ON audit_log BEGIN DELETE FROM users; END;"),
            "");
  restart_signed_in();
  EXPECT_EQ(invoice_count(h), 3);
  EXPECT_FALSE(staged());
  EXPECT_TRUE(fs::exists(h.data_dir() / services::backup::kPendingInvalid));
  auto db = h.state().db.lock();
  EXPECT_EQ(db->query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'audit_copy'").value(), 0);
}

// A backup of every schema version this program has written is previewed,
// staged, and applied by the start-up routine, which brings it to the
// current version with every speed object.
TEST_F(RestoreTest, BackupsOfEveryVersionAreRestoredThroughTheStagedStart) {
  const auto want = current_shape();
  for (int v = 1; v <= db::kSchemaVersion; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    const fs::path file = h.root() / ("v" + std::to_string(v) + ".db");
    {
      auto conn = db::Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).value();
      ASSERT_TRUE(conn.exec("BEGIN").ok());
      for (int k = 0; k < v; ++k) ASSERT_TRUE(conn.exec(db::schema_migrations()[static_cast<std::size_t>(k)]).ok());
      ASSERT_TRUE(conn.exec("PRAGMA user_version = " + std::to_string(v) + "; COMMIT").ok());
    }
    auto preview = h.call("restore_preview", {{"path", file.string()}});
    ASSERT_TRUE(preview.ok()) << preview;
    EXPECT_EQ(preview.body["schemaVersion"], v);
    ASSERT_TRUE(h.call("restore_backup", {{"path", file.string()}}).ok());

    // Started in a data folder of its own, so the harness's shop stays.
    const fs::path dir = h.root() / ("start-" + std::to_string(v));
    fs::create_directories(dir);
    for (const char* name : {services::backup::kPendingRestore, services::backup::kPendingMarker})
      fs::rename(h.data_dir() / name, dir / name);
    auto state = app::start_up(dir, "1.0.0");
    ASSERT_TRUE(state.ok()) << state.error().text();
    EXPECT_FALSE(fs::exists(dir / services::backup::kPendingInvalid));
    EXPECT_FALSE(fs::exists(dir / services::backup::kPendingRestore));
    auto db = (*state)->db.lock();
    EXPECT_EQ(db->query_int("PRAGMA user_version").value(), db::kSchemaVersion);
    EXPECT_EQ(db->query_text("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1").value(), "restore_db");
    const auto live = db::read_schema_shape(*db);
    ASSERT_TRUE(live.ok());
    EXPECT_EQ(live->objects, want.objects);
    EXPECT_EQ(live->columns, want.columns);
  }
}

TEST_F(RestoreTest, OnlyAnAdminMayPreviewOrRestore) {
  const std::string good = backup_with_invoices(1);
  add_user(h, "cashier", Role::cashier);
  for (const char* cmd : {"restore_preview", "restore_backup"})
    EXPECT_EQ(h.call(cmd, {{"path", good}}).code(), "forbidden") << cmd;
  h.state().session.clear();
  EXPECT_EQ(h.call("restore_backup", {{"path", good}}).code(), "not_authenticated");
  EXPECT_FALSE(staged());
}

// A pending branch-transfer file move is a row that names two files. One a
// restored backup carries moves nothing, whatever it names: restored and
// started, every file is where it was and the row is gone. A row in the live
// database (an export stopped after COMMIT) moves only the export's own
// temporary file onto a target the rule accepts; any other row goes unused.
TEST_F(RestoreTest, NoStoredRowMovesAFile) {
  const fs::path outside = h.root() / "outside";
  const fs::path db_file = h.data_dir() / app::kDatabaseFile;
  const std::string own_temp = "victim.txt.tmp-" + new_ulid();
  struct Row {
    const char* what;
    fs::path temp, path;
    bool moved_when_live;
  };
  const Row rows[] = {
      {"a file outside over another", outside / "bait.txt", outside / "victim.txt", false},
      {"the database out of the data folder", db_file, outside / "moved.db", false},
      {"over the database from its own temporary name", h.data_dir() / ("zuq.db.tmp-" + new_ulid()), db_file,
       false},
      {"the target's own temporary file outside", outside / own_temp, outside / "victim.txt", true},
  };
  const std::string shop_id = h.rows("SELECT value FROM app_meta WHERE key = 'shop_id'");
  const auto pending_rows = [&] {
    return h.rows("SELECT COUNT(*) FROM app_meta WHERE key = 'pending_transfer_export'");
  };
  for (const auto& row : rows) {
    for (const bool from_backup : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (from_backup ? ", from a backup" : ", in the live database"));
      fs::remove_all(outside);
      fs::create_directories(outside);
      write_file(outside / "victim.txt", "theirs");
      write_file(outside / "bait.txt", "bait");
      write_file(outside / own_temp, "new");
      const std::string stored = json{{"temp", row.temp.string()}, {"path", row.path.string()}}.dump();
      h.exec("INSERT OR REPLACE INTO app_meta (key, value) VALUES ('pending_transfer_export', '" + stored + "')");
      if (from_backup) {
        const auto backup = h.call("backup_now");
        ASSERT_TRUE(backup.ok()) << backup;
        const std::string chosen = backup.body.get<std::string>();
        h.exec("DELETE FROM app_meta WHERE key = 'pending_transfer_export'");
        ASSERT_TRUE(h.call("restore_preview", {{"path", chosen}}).ok());
        ASSERT_TRUE(h.call("restore_backup", {{"path", chosen}}).ok());
      }
      restart_signed_in();
      EXPECT_EQ(pending_rows(), "0|\n");
      EXPECT_TRUE(fs::is_regular_file(db_file));
      EXPECT_EQ(h.rows("SELECT value FROM app_meta WHERE key = 'shop_id'"), shop_id);
      EXPECT_EQ(read_file(outside / "bait.txt"), "bait");
      EXPECT_FALSE(fs::exists(outside / "moved.db"));
      if (!from_backup && row.moved_when_live) {
        EXPECT_EQ(read_file(outside / "victim.txt"), "new");
        EXPECT_FALSE(fs::exists(outside / own_temp));
      } else {
        EXPECT_EQ(read_file(outside / "victim.txt"), "theirs");
        EXPECT_EQ(read_file(outside / own_temp), "new");
      }
    }
  }
}

// Gives `name` to each of `sources` in turn, each by one rename of a new hard
// link, until destroyed.
class NameFlipper {
 public:
  NameFlipper(fs::path name, std::vector<fs::path> sources)
      : name_(std::move(name)), sources_(std::move(sources)), thread_([this] { run(); }) {}
  ~NameFlipper() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    const fs::path next = name_.string() + ".next";
    for (std::size_t i = 0; !stop_; ++i) {
      std::error_code ec;
      fs::remove(next, ec);
      fs::create_hard_link(sources_[i % sources_.size()], next, ec);
      if (!ec) fs::rename(next, name_, ec);
    }
  }
  fs::path name_;
  std::vector<fs::path> sources_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Two backups of the shop under the names "Alpha" and "Beta", and a FIFO, in
// `dir`; the list the name is flipped through (real to FIFO, FIFO to real,
// and real to real).
std::vector<fs::path> alpha_beta_and_a_fifo(db::Connection& conn, const fs::path& dir) {
  fs::create_directories(dir);
  for (const char* shop : {"Alpha", "Beta"}) {
    EXPECT_TRUE(conn.exec(std::string("UPDATE shop_settings SET shop_name = '") + shop + "' WHERE id = 1").ok());
    const auto written = services::backup::write_backup_file(conn.raw(), dir / (std::string(shop) + ".db"));
    EXPECT_TRUE(written.ok()) << written.error().text();
  }
  EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  return {dir / "Alpha.db", dir / "pipe", dir / "Beta.db", dir / "Alpha.db", dir / "pipe", dir / "Beta.db"};
}

// A backup offered for restore is read once. Its name is flipped, one
// rename at a time, between two shops' backups and a FIFO while the preview
// and the restore run: no call hangs, a FIFO is refused, and the shop a
// restore answers is the shop of the file it staged.
TEST_F(RestoreTest, ABackupFlippedWithAnotherAndAFifoIsReadOnce) {
  using namespace std::chrono_literals;
  constexpr int kRuns = 200;
  const fs::path dir = h.root() / "flip";
  std::vector<fs::path> sources;
  {
    auto db = h.state().db.lock();
    sources = alpha_beta_and_a_fifo(*db, dir);
  }
  const fs::path chosen = dir / "chosen.db";
  fs::copy_file(dir / "Alpha.db", chosen);
  const fs::path staged = h.data_dir() / services::backup::kPendingRestore;

  int answered = 0, refused = 0;
  {
    NameFlipper flip(chosen, sources);
    for (int run = 0; run < kRuns; ++run) {
      const std::string cmd = run % 2 == 0 ? "restore_preview" : "restore_backup";
      SCOPED_TRACE(cmd + " #" + std::to_string(run));
      std::error_code ec;
      fs::remove(staged, ec);
      auto call = std::async(std::launch::async, [&] { return h.call(cmd, {{"path", chosen.string()}}); });
      if (call.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the call hangs";
        // Let a reader stuck on the FIFO go (a writer that opens and closes
        // it ends its read), so the test ends.
        while (call.wait_for(10ms) != std::future_status::ready) {
          const int fd = ::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }
        break;
      }
      const Answer a = call.get();
      if (!a.ok()) {
        ++refused;
        EXPECT_EQ(a.message_key(), "errors.backupNotFound") << a;
        continue;
      }
      ++answered;
      const std::string shop = a.body["shopName"].get<std::string>();
      EXPECT_TRUE(shop == "Alpha" || shop == "Beta") << shop;
      if (cmd == "restore_backup") {
        EXPECT_EQ(sqlite3_cli(staged, "SELECT shop_name FROM shop_settings WHERE id = 1"), shop);
      }
    }
  }
  std::printf("%d answered, %d refused\n", answered, refused);
  // Every private copy went with its call.
  EXPECT_TRUE(fs::is_empty(scratch_root(h.data_dir())));
}

// A closing program leaves a file offered for restore unread: the preview
// and the restore answer that the program is closing (not that the file is
// no backup), nothing is staged, no safety backup is written and no private
// copy stays; the checks of a file already opened give up the same way.
// Once it runs on, the same file restores.
TEST_F(RestoreTest, AClosingProgramLeavesAnOfferedFileUnread) {
  const std::string good = backup_with_invoices(1);
  const fs::path backups = h.data_dir() / "backups";
  const auto files_in = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  const auto kept = files_in(backups);
  {
    auto candidate = services::backup::CandidateReader::open(
        *ReadSource::file(good, services::backup::kBackupSource), h.data_dir());
    ASSERT_TRUE(candidate.ok()) << candidate.error().text();
    {
      const closing::Scope closing;
      for (const char* cmd : {"restore_preview", "restore_backup"}) {
        // A fault of the moment, never a verdict on the file.
        const Answer a = h.call(cmd, {{"path", good}});
        EXPECT_EQ(a.code(), "internal") << cmd << ": " << a;
      }
      const auto inspected = services::backup::inspect_backup(*candidate);
      ASSERT_FALSE(inspected.ok());
      EXPECT_EQ(inspected.error().text(), closing::gave_up().text());
    }
    EXPECT_FALSE(staged());
    EXPECT_FALSE(marker());
    EXPECT_EQ(files_in(backups), kept);
    EXPECT_TRUE(services::backup::inspect_backup(*candidate).ok());
  }
  EXPECT_TRUE(fs::is_empty(scratch_root(h.data_dir())));
  ASSERT_TRUE(h.call("restore_backup", {{"path", good}}).ok());
  EXPECT_TRUE(staged());
}

// The program is sent SIGTERM while two clients run the preview and the
// restore on a name flipped as above, at a different moment each round. It
// ends each time within three times what the same program takes in this run
// to start, stage one restore of a good backup and stop (the longest one
// measured so far, one before each round: the machine's load weighs on both
// alike): a check of an offered file is left at its next step, and only a
// restore that has begun to write is finished, which writes no more than
// such a restore does (its safety backup and the staged copy) besides the
// close's own backup.
TEST(RestoreRace, SigtermEndsTheProgramWhileRestoresRun) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const fs::path root = fs::temp_directory_path() / ("qalix-restore-race-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  const fs::path dir = root / "flip";
  std::int64_t admin = 0;
  std::vector<fs::path> sources;
  {
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    auto shop = build_saving_shop(**state);
    ASSERT_TRUE(shop.ok()) << shop.error().text();
    admin = shop->admin_id;
    auto db = (*state)->db.lock();
    sources = alpha_beta_and_a_fifo(*db, dir);
  }
  const fs::path chosen = dir / "chosen.db";
  fs::copy_file(dir / "Alpha.db", chosen);
  // A restore staged in an earlier round is not applied.
  const auto unstage = [&] {
    std::error_code ec;
    for (const char* name : {services::backup::kPendingRestore, services::backup::kPendingMarker})
      fs::remove(data / name, ec);
  };

  Clock::duration plain{};
  for (const auto wait : {0ms, 40ms, 150ms, 400ms}) {
    SCOPED_TRACE("SIGTERM after " + std::to_string(wait.count()) + " ms");
    unstage();
    {
      const auto spawned = Clock::now();
      BridgeProcess q(root);
      ASSERT_TRUE(q.ready());
      const auto started = Clock::now();
      auto signed_in = post_command(q, "login", json{{"userId", admin}, {"secret", "1234"}}.dump());
      ASSERT_EQ(signed_in.status, 200) << signed_in.body;
      BridgeClient c(q.port(), q.token());
      const auto staged_one = c.call("restore_backup", {{"path", (dir / "Alpha.db").string()}});
      ASSERT_EQ(staged_one.status, 200) << staged_one.body;
      const auto sent = Clock::now();
      ASSERT_EQ(q.stop(120s), 0);
      plain = std::max(plain, Clock::now() - spawned);
      ASSERT_TRUE(fs::exists(data / services::backup::kPendingRestore)) << staged_one.body;
      std::printf("plain start %lld ms, one restore %lld ms, stop %lld ms\n",
                  static_cast<long long>(ms(started - spawned)), static_cast<long long>(ms(sent - started)),
                  static_cast<long long>(ms(Clock::now() - sent)));
    }

    unstage();
    BridgeProcess p(root);
    ASSERT_TRUE(p.ready());
    auto login = post_command(p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump());
    ASSERT_EQ(login.status, 200) << login.body;
    NameFlipper flip(chosen, sources);
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> clients;
    for (const char* cmd : {"restore_preview", "restore_backup"})
      clients.emplace_back([&, cmd] {
        BridgeClient c(p.port(), p.token());
        while (!done) {
          const auto r = c.call(cmd, {{"path", chosen.string()}});
          if (r.status < 0) break;  // the program has gone
          ++calls;
        }
      });
    const auto give_up = Clock::now() + 60s;
    while (calls < 2 && Clock::now() < give_up) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(wait);
    const auto sent = Clock::now();
    const int status = p.stop(120s);  // -1 when it had not ended even then
    const auto took = Clock::now() - sent;
    done = true;
    for (auto& t : clients) t.join();
    std::printf("SIGTERM after %lld ms: ended in %lld ms, a start, one restore and a stop up to %lld ms\n",
                static_cast<long long>(wait.count()), static_cast<long long>(ms(took)),
                static_cast<long long>(ms(plain)));
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 3 * plain) << ms(took) << " ms to end, up to " << ms(plain)
                               << " ms for a start, one restore and a stop";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace qalix::test

// `qalix --serve` killed with SIGKILL at a random moment while it stages a
// restore, while the start after a staged restore applies it, and while it
// writes a support folder, then started again on the same data. After every
// such start: nothing a killed writer began is left (the staged copy's and
// the marker's temporary files, unfinished backups, the set-aside database,
// the private copies, support folders under their temporary names and their
// records), no restore was refused for being cut short, and every applied
// restore has exactly one "restore_db" entry, the one of its marker.
// QALIX_RESTORE_CRASH_KILLS sets the number of kills (36 by default).
namespace qalix::test::restore_crash {
namespace {

namespace fs = std::filesystem;
using json = wire::json;
using Clock = std::chrono::steady_clock;

int kills_wanted() {
  const char* v = std::getenv("QALIX_RESTORE_CRASH_KILLS");
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? static_cast<int>(n) : 36;
}

// Starts the program on `root` and kills it `after` later, whatever it is
// doing then (most often still starting).
void start_and_kill(const fs::path& root, std::chrono::microseconds after) {
  const pid_t pid = spawn_serve(root, "/dev/null");
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(after);
  ::kill(pid, SIGKILL);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
}

std::optional<std::string> text_of(const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(p, ec))) return std::nullopt;
  return read_file(p);
}

// The names in `dir` that a writer makes before its file or folder is whole.
std::vector<std::string> unfinished_in(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.find(".tmp") != std::string::npos || n.find(".qalix-") != std::string::npos ||
        n.starts_with(services::backup::kSetAside) || n.starts_with(services::support::kSupportRecordPrefix) ||
        n == services::backup::kPendingInvalid)
      found.push_back(n);
  }
  return found;
}

class Rig {
 public:
  Rig() : root_(fs::temp_directory_path() / ("qalix-restore-crash-" + new_ulid())) {}
  ~Rig() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path data() const { return root_ / app::kAppIdentifier; }
  fs::path chosen() const { return root_ / "chosen.db"; }
  fs::path support_out() const { return root_ / "support-out"; }

 private:
  fs::path root_;
};

// The shop "Beta" with a backup of itself as "Alpha" beside it, the file
// every restore chooses: a restored shop is "Alpha" and holds the backup's
// audit log (no "restore_db" entry) and the entry of its own restore.
std::int64_t make_shop(const Rig& rig) {
  auto state = app::start_up(rig.data(), "test");
  EXPECT_TRUE(state.ok()) << state.error().text();
  if (!state.ok()) return 0;
  auto shop = build_saving_shop(**state);
  EXPECT_TRUE(shop.ok()) << shop.error().text();
  auto db = (*state)->db.lock();
  EXPECT_TRUE(db->exec("UPDATE shop_settings SET shop_name = 'Alpha' WHERE id = 1").ok());
  EXPECT_TRUE(services::backup::write_backup_file(db->raw(), rig.chosen()).ok());
  EXPECT_TRUE(db->exec("UPDATE shop_settings SET shop_name = 'Beta' WHERE id = 1").ok());
  fs::create_directories(rig.support_out());
  return shop.ok() ? shop->admin_id : 0;
}

// What the data folder held before a start: the restore that start must
// apply, or record, if any.
struct Before {
  bool staged = false;
  std::optional<std::string> marker;
};

Before look_before(const Rig& rig) {
  Before b;
  std::error_code ec;
  b.staged = fs::exists(rig.data() / services::backup::kPendingRestore, ec);
  b.marker = text_of(rig.data() / services::backup::kPendingMarker);
  return b;
}

// The checks once a start is done; `applies` counts the restores it applied
// or recorded.
void check_after_start(const Rig& rig, const Before& before, int& applies) {
  const fs::path data = rig.data();
  EXPECT_EQ(unfinished_in(data), std::vector<std::string>{});
  EXPECT_EQ(unfinished_in(data / "backups"), std::vector<std::string>{});
  EXPECT_EQ(unfinished_in(rig.support_out()), std::vector<std::string>{});
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(scratch_root(data), ec));
  // A start applies what is staged: neither the staged file nor its marker
  // outlives it.
  EXPECT_FALSE(fs::exists(data / services::backup::kPendingRestore));
  EXPECT_FALSE(fs::exists(data / services::backup::kPendingMarker));
  // Every support folder under its name is whole, and unmarked.
  for (const auto& e : fs::directory_iterator(rig.support_out(), ec)) {
    EXPECT_TRUE(fs::exists(e.path() / "info.json")) << e.path();
    EXPECT_FALSE(fs::exists(fs::symlink_status(e.path() / ".qalix-unfinished"))) << e.path();
  }

  auto conn = db::Connection::open(data / "zuq.db", SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn.ok()) << conn.error().text();
  const auto shop = conn->query_text("SELECT shop_name FROM shop_settings WHERE id = 1").value().value_or("");
  const auto entries =
      conn->query_int("SELECT COUNT(*) FROM audit_log WHERE action = 'restore_db'").value().value_or(-1);
  EXPECT_EQ(entries, shop == "Alpha" ? 1 : 0) << shop;
  EXPECT_FALSE(conn->query_text("SELECT value FROM app_meta WHERE key = ?1", services::backup::kAppliedRestoreKey)
                   .value()
                   .has_value());
  if (before.staged || before.marker) {
    ++applies;
    EXPECT_EQ(shop, "Alpha");
    const auto m = before.marker ? services::backup::parse_marker(*before.marker) : std::nullopt;
    if (m) {
      EXPECT_EQ(conn->query_text("SELECT json_extract(after_json, '$.requestedAt') FROM audit_log WHERE action = "
                                 "'restore_db'")
                    .value()
                    .value_or(""),
                m->requested_at);
    }
  }
}

// The last lines of the program's log, to say why a start stopped.
std::string log_tail(const Rig& rig) {
  const std::string all = text_of(rig.data() / "logs" / log::kLogFileName).value_or("(no log)");
  const auto from = all.size() > 4000 ? all.find('\n', all.size() - 4000) : std::string::npos;
  return from == std::string::npos ? all : all.substr(from + 1);
}

// How long a thing takes here when nothing stops it, to spread the kills
// over it.
template <class F>
std::chrono::microseconds timed(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
}

std::chrono::microseconds somewhere_in(std::mt19937& rng, std::chrono::microseconds span) {
  std::uniform_int_distribution<long> d(0, span.count() * 5 / 4 + 1);
  return std::chrono::microseconds(d(rng));
}

TEST(RestoreCrash, KilledRestoresStartsAndSupportFoldersLeaveNothingAndEveryRestoreIsRecorded) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Rig rig;
  const std::int64_t admin = make_shop(rig);
  ASSERT_GT(admin, 0);
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const json restore_args = {{"path", rig.chosen().string()}};
  const json support_args = {{"folder", rig.support_out().string()}};

  // The durations the kills are spread over, measured on the first round of
  // each kind.
  std::chrono::microseconds restore_span{0}, support_span{0}, start_span{0};
  const int kills = kills_wanted();
  int applies = 0, answered = 0;
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Before before = look_before(rig);
    const int kind = round % 3;
    std::optional<BridgeProcess> p;
    const auto start = timed([&] { p.emplace(rig.root()); });
    ASSERT_TRUE(p->ready()) << p->start_note() << "\n" << log_tail(rig);
    if (before.staged) start_span = std::max(start_span, start);
    check_after_start(rig, before, applies);
    if (HasFatalFailure()) return;
    ASSERT_EQ(post_command(*p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump()).status, 200);
    BridgeClient c(p->port(), p->token());

    if (kind == 1 || restore_span.count() == 0 || support_span.count() == 0) {
      // A whole restore (the start after it is killed) or a measured one.
      const bool support = kind == 2;
      Http r;
      const auto took = timed([&] { r = c.call(support ? "export_support_bundle" : "restore_backup",
                                               support ? support_args : restore_args); });
      ASSERT_EQ(r.status, 200) << r.body;
      ++answered;
      (support ? support_span : restore_span) = took;
      ASSERT_TRUE(p->kill_now());
      p.reset();
      if (kind == 1) start_and_kill(rig.root(), somewhere_in(rng, start_span.count() ? start_span : start));
      continue;
    }
    const bool support = kind == 2;
    std::thread client([&] {
      const Http r = c.call(support ? "export_support_bundle" : "restore_backup", support ? support_args : restore_args);
      if (r.status == 200) ++answered;
    });
    std::this_thread::sleep_for(somewhere_in(rng, support ? support_span : restore_span));
    EXPECT_TRUE(p->kill_now());
    client.join();
    p.reset();
  }
  // The last kill's start.
  const Before before = look_before(rig);
  {
    BridgeProcess p(rig.root());
    ASSERT_TRUE(p.ready()) << p.start_note() << "\n" << log_tail(rig);
    check_after_start(rig, before, applies);
  }
  std::printf("%d kills, %d calls answered, %d restores applied or recorded by a later start\n", kills, answered,
              applies);
  EXPECT_GT(applies, 0);
}

}  // namespace
}  // namespace qalix::test::restore_crash

// The swap of a staged restore at start-up, cut short at every step: a kill
// there (the data folder as the program leaves it when it dies before the
// step), a failing rename or removal, a failure followed by a kill or a
// second failure while the shop is put back, and a kill of the start that
// recovers. After each, the next start must find the shop wholly the old one
// or wholly the restored one, never a mix of the two, and the restore
// recorded once.
namespace qalix::test::restore_steps {
namespace {

namespace fs = std::filesystem;
namespace backup = services::backup;

// One start's steps (every rename and removal of the swap, in order): those
// that fail (an I/O error, the step not taken), and what was done.
struct Plan {
  std::set<int> fail_at;
  std::vector<std::string> steps;
};

// Which steps of a start get the copy of the data folder a kill there
// leaves: given the step ("rename zuq.db") and its number.
using KillAt = std::function<bool(const std::string& step, int n)>;

class RestoreSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(template_);
    auto state = app::start_up(template_, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    {
      auto db = (*state)->db.lock();
      // The backup chosen: "Alpha", one more customer.
      ASSERT_TRUE(db->exec("UPDATE shop_settings SET shop_name = 'Alpha' WHERE id = 1").ok());
      add_customers(*db, 1);
      alpha_ = "Alpha " + std::to_string(db->query_int("SELECT COUNT(*) FROM customers")->value_or(-1)) +
               " customers 1 restore entries";
      ASSERT_TRUE(backup::write_backup_file(db->raw(), template_ / backup::kPendingRestore).ok());
      // The live shop: "Beta", 30 customers more, all of it only in its
      // -wal, as after a power cut.
      sqlite3_db_config(db->raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
      ASSERT_TRUE(db->exec("UPDATE shop_settings SET shop_name = 'Beta' WHERE id = 1").ok());
      add_customers(*db, 30);
      beta_ = "Beta " + std::to_string(db->query_int("SELECT COUNT(*) FROM customers")->value_or(-1)) +
              " customers 0 restore entries";
    }
    state->reset();
    ASSERT_GT(fs::file_size(template_ / "zuq.db-wal"), 0u);
    write_file(template_ / backup::kPendingMarker, backup::marker_json(marker_));
  }

  void TearDown() override {
    backup::set_restore_step_for_testing({});
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void add_customers(db::Connection& db, int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(db.execute("INSERT INTO customers (uuid, name, phone, created_at, updated_at) VALUES "
                             "(?1, ?2, ?3, '2026-10-09T08:15:00.000Z', '2026-10-09T08:15:00.000Z')",
                             new_ulid(), "C" + std::to_string(i), "0300" + std::to_string(1000000 + i))
                      .ok());
  }

  // A copy of `from` (the shop with its staged restore when none is given).
  fs::path copy_of(const fs::path& from = {}) {
    const fs::path dir = root_ / ("case-" + std::to_string(++cases_));
    fs::copy(from.empty() ? template_ : from, dir, fs::copy_options::recursive);
    return dir;
  }

  // One start on `dir` by `plan`; before each step `kill_at` names, a copy
  // of `dir` as a kill there leaves it goes to `kills`. True when the
  // program started, and then the shop it opened is whole.
  bool start(const fs::path& dir, Plan& plan, std::vector<fs::path>* kills = nullptr, const KillAt& kill_at = {}) {
    backup::set_restore_step_for_testing([&](std::string_view what, const fs::path& p) -> std::error_code {
      plan.steps.push_back(std::string(what) + " " + p.filename().string());
      const int n = static_cast<int>(plan.steps.size());
      if (kills && kill_at(plan.steps.back(), n)) kills->push_back(copy_of(dir));
      if (plan.fail_at.contains(n)) return std::make_error_code(std::errc::io_error);
      return {};
    });
    const bool started = app::start_up(dir, "test").ok();
    backup::set_restore_step_for_testing({});
    if (started) {
      const std::string shop = shop_in(dir);
      EXPECT_TRUE(shop == "Alpha" || shop == "Beta") << shop;
    }
    return started;
  }

  // "Alpha" or "Beta" when the shop in `dir` is wholly the restored or the
  // old one, with the restore recorded once or not at all; else what mixes.
  std::string shop_in(const fs::path& dir) {
    auto conn = db::Connection::open(dir / "zuq.db", SQLITE_OPEN_READONLY);
    if (!conn.ok()) return "unreadable: " + conn.error().text();
    const auto check = conn->query_text("PRAGMA quick_check");
    if (!check.ok() || check->value_or("") != "ok") return "damaged";
    const auto name = conn->query_text("SELECT shop_name FROM shop_settings WHERE id = 1");
    const auto customers = conn->query_int("SELECT COUNT(*) FROM customers");
    const auto entries = conn->query_int("SELECT COUNT(*) FROM audit_log WHERE action = 'restore_db'");
    if (!name.ok() || !customers.ok() || !entries.ok()) return "unreadable";
    const std::string seen = name->value_or("") + " " + std::to_string(customers->value_or(-1)) + " customers " +
                             std::to_string(entries->value_or(-1)) + " restore entries";
    if (seen == alpha_) return "Alpha";
    if (seen == beta_) return "Beta";
    return seen;
  }

  // The restore is done and recorded once, with its marker's values, and
  // nothing of the swap is left.
  void expect_restored(const fs::path& dir) {
    EXPECT_EQ(shop_in(dir), "Alpha");
    EXPECT_EQ(sqlite3_cli(dir / "zuq.db",
                          "SELECT json_extract(after_json, '$.requestedAt') FROM audit_log WHERE action = "
                          "'restore_db'"),
              marker_.requested_at);
    for (const std::string base : {backup::kSetAside, backup::kPendingRestore})
      for (const char* sfx : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / (base + sfx)))) << base << sfx;
    EXPECT_FALSE(fs::exists(dir / backup::kPendingMarker));
  }

  // The next, undisturbed start finishes what was cut short.
  void expect_restored_after_a_start(const fs::path& dir) {
    Plan none;
    ASSERT_TRUE(start(dir, none));
    expect_restored(dir);
  }

  const fs::path root_ = fs::temp_directory_path() / ("qalix-restore-steps-" + new_ulid());
  const fs::path template_ = root_ / "template";
  const backup::RestoreMarker marker_{"/media/usb/zuq-2026-12-12-1907.db", 1, "2026-12-12T14:07:00.000Z",
                                      "/data/backups/safety-2026-12-12-1907.db"};
  // The two shops as shop_in reads them.
  std::string alpha_, beta_;
  int cases_ = 0;
};

std::string listed(const std::vector<std::string>& steps) {
  std::string out;
  for (std::size_t i = 0; i < steps.size(); ++i) out += std::to_string(i + 1) + ": " + steps[i] + "; ";
  return out;
}

const KillAt kEveryStep = [](const std::string&, int) { return true; };

TEST_F(RestoreSteps, EveryStepCutShortStartsWhollyOldOrRestoredAndRecordsTheRestoreOnce) {
  // The undisturbed start (the set-aside, the swap, the clean-up and the
  // marker's removal), and what a kill before each of its steps leaves.
  std::vector<fs::path> killed;
  Plan clean;
  const fs::path first = copy_of();
  ASSERT_TRUE(start(first, clean, &killed, kEveryStep));
  expect_restored(first);
  const int steps = static_cast<int>(clean.steps.size());
  ASSERT_GE(steps, 7) << listed(clean.steps);
  SCOPED_TRACE(listed(clean.steps));
  int swap = 0;
  for (int n = 1; n <= steps; ++n)
    if (clean.steps[n - 1] == "rename " + std::string(backup::kPendingRestore)) swap = n;
  ASSERT_GT(swap, 1);

  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    // Killed there. The next start, killed in turn at each step of its
    // recovery (those of the set-aside shop), then a start undisturbed.
    {
      std::vector<fs::path> killed_again;
      bool recovering = true;
      Plan next;
      ASSERT_TRUE(start(killed[n - 1], next, &killed_again, [&](const std::string& step, int) {
        return recovering = recovering && step.find(backup::kSetAside) != std::string::npos;
      }));
      expect_restored(killed[n - 1]);
      for (const auto& dir : killed_again) {
        SCOPED_TRACE("the next start killed in its recovery: " + dir.filename().string());
        expect_restored_after_a_start(dir);
      }
    }
    // The step fails; that start killed at each later step (the shop being
    // put back, or the clean-up), or left to end.
    {
      std::vector<fs::path> killed_later;
      Plan fail{{n}};
      const fs::path dir = copy_of();
      (void)start(dir, fail, &killed_later, [n](const std::string&, int k) { return k > n; });
      expect_restored_after_a_start(dir);
      for (const auto& later : killed_later) {
        SCOPED_TRACE("killed after the failure: " + later.filename().string());
        expect_restored_after_a_start(later);
      }
      // The swap fails, and so does a step of putting the shop back: the
      // start stops rather than open an empty shop, and the next one ends
      // the restore.
      if (n != swap) continue;
      for (int m = n + 1; m <= static_cast<int>(fail.steps.size()); ++m) {
        SCOPED_TRACE("and step " + std::to_string(m) + ", " + fail.steps[m - 1]);
        Plan twice{{n, m}};
        const fs::path again = copy_of();
        EXPECT_FALSE(start(again, twice)) << listed(twice.steps);
        expect_restored_after_a_start(again);
      }
    }
  }
}

// What an older version's clean-up could leave: the restored shop in place
// and the old shop's -wal set aside without its file (removed first). It is
// removed, never put back over the restored shop's; a link there goes as a
// link.
TEST_F(RestoreSteps, ASetAsideCompanionWithoutItsFileIsRemovedNeverReplayed) {
  // Killed at the clean-up's first removal: the old shop set aside whole.
  std::vector<fs::path> killed;
  Plan clean;
  ASSERT_TRUE(start(copy_of(), clean, &killed,
                    [](const std::string& step, int) { return step.starts_with("remove "); }));
  ASSERT_FALSE(killed.empty()) << listed(clean.steps);
  const std::string aside = backup::kSetAside;

  for (const bool as_link : {false, true}) {
    SCOPED_TRACE(as_link ? "a link" : "the old -wal");
    const fs::path dir = copy_of(killed.front());
    const fs::path wal = dir / (aside + "-wal");
    ASSERT_GT(fs::file_size(wal), 0u);
    fs::remove(dir / aside);
    fs::remove(dir / (aside + "-shm"));
    const fs::path person = root_ / ("person-" + new_ulid());
    write_file(person, "a person's file");
    if (as_link) {
      fs::remove(wal);
      fs::create_symlink(person, wal);
    }
    expect_restored_after_a_start(dir);
    EXPECT_EQ(read_file(person), "a person's file");
  }
}

}  // namespace
}  // namespace qalix::test::restore_steps
