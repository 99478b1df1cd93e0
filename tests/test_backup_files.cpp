// Backup names, listing, pruning and the copy writer.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <set>
#include <thread>

#include "bridge_process.h"
#include "app/startup.h"
#include "backup_fixture.h"
#include "core/scratch.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "services/backup.h"

extern char** environ;

namespace qalix::test {
namespace {

TEST(BackupNames, KindAndStampComeFromTheNameAlone) {
  struct Case {
    std::string name;
    services::backup::BackupKind kind;
    std::optional<std::string> taken_at;
  };
  const std::vector<Case> cases = {
      {"zuq-2026-12-12-1907.db", services::backup::BackupKind::auto_, "2026-12-12 19:07"},
      {"zuq-2026-12-12-1907-2.db", services::backup::BackupKind::auto_, "2026-12-12 19:07"},
      {"safety-2026-01-31-0000.db", services::backup::BackupKind::safety, "2026-01-31 00:00"},
      {"zuq-2026-02-30-1200.db", services::backup::BackupKind::other, std::nullopt},  // no such date
      {"zuq-2026-12-12-2460.db", services::backup::BackupKind::other, std::nullopt},
      {"zuq-2026-12-12-190.db", services::backup::BackupKind::other, std::nullopt},
      {"zuq-Ali-s-Tyre---Oil-2026-12-12-1907.db", services::backup::BackupKind::other, std::nullopt},
      {"zuq-2026-12-12-1907\xC3\xA9.db", services::backup::BackupKind::auto_, "2026-12-12 19:07"},
      {"zuq-2026-12-12-190\xC3\xA9.db", services::backup::BackupKind::other, std::nullopt},
      {"notes.db", services::backup::BackupKind::other, std::nullopt},
  };
  fs::path dir = fs::temp_directory_path() / ("qalix-names-" + new_ulid());
  fs::create_directories(dir);
  for (const auto& c : cases) write_file(dir / c.name, "x");
  for (const char* skipped : {"zuq-2026-12-12-1907.db.tmp", "zuq-2026-12-12-1907.db-wal", "readme.txt"})
    write_file(dir / skipped, "x");
  auto list = services::backup::list_backup_files(dir);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), cases.size());
  for (const auto& c : cases) {
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& b) { return b.fileName == c.name; });
    ASSERT_NE(it, list->end()) << c.name;
    EXPECT_EQ(it->kind, c.kind) << c.name;
    EXPECT_EQ(it->takenAt, c.taken_at) << c.name;
    EXPECT_EQ(it->sizeBytes, 1);
  }
  fs::remove_all(dir);
}

// The listing is in descending byte order of the names. (All "zuq-" names
// therefore come before all "safety-" names, whatever a sentence elsewhere
// says.)
TEST(BackupNames, ListingIsDescendingByteOrder) {
  fs::path dir = fs::temp_directory_path() / ("qalix-order-" + new_ulid());
  fs::create_directories(dir);
  for (const char* n : {"safety-2026-12-12-1907.db", "zuq-2026-12-12-1907-2.db", "zuq-2026-12-12-1907.db",
                        "zuq-2026-12-12-1907-10.db", "zuq-2026-12-11-2359.db", "a.db"})
    write_file(dir / n, "");
  auto list = services::backup::list_backup_files(dir);
  ASSERT_TRUE(list.ok());
  std::vector<std::string> names;
  for (const auto& b : *list) names.push_back(b.fileName);
  EXPECT_EQ(names, (std::vector<std::string>{"zuq-2026-12-12-1907.db", "zuq-2026-12-12-1907-2.db",
                                             "zuq-2026-12-12-1907-10.db", "zuq-2026-12-11-2359.db",
                                             "safety-2026-12-12-1907.db", "a.db"}));
  EXPECT_TRUE(services::backup::list_backup_files(dir / "missing")->empty());
  fs::remove_all(dir);
}

TEST(BackupNames, StampIsInTheShopsZoneAndSlugKeepsOnlyAsciiLettersAndDigits) {
  EXPECT_EQ(services::backup::format_backup_stamp(at("2026-12-12T14:07:00.000Z"),
                                                  services::backup::zone_or_utc("Asia/Karachi")),
            "2026-12-12-1907");
  EXPECT_EQ(services::backup::format_backup_stamp(at("2026-12-12T14:07:59.999Z"),
                                                  services::backup::zone_or_utc("Mars/Olympus")),
            "2026-12-12-1407");
  const std::vector<std::pair<std::string, std::string>> slugs = {
      {"Ali's Tyre & Oil", "Ali-s-Tyre---Oil"},
      {"  Ali Autos  ", "Ali-Autos"},
      {"!!!", ""},
      {"\xD8\xB9\xD9\x84\xDB\x8C", ""},  // a name in Urdu script only
      {"Caf\xC3\xA9 9", "Caf--9"},
      {"", ""},
  };
  for (const auto& [name, slug] : slugs) EXPECT_EQ(services::backup::shop_slug(name), slug) << name;
}

// Pruning a folder of automatic backups every 5 hours over 14 months keeps
// exactly the 5 newest, the newest of each of the 30 newest days and the
// newest of each of the 12 newest months; of 11 safety copies the oldest goes;
// other files stay.
TEST(BackupPruning, KeepsExactlyWhatTheRetentionRulesName) {
  fs::path dir = fs::temp_directory_path() / ("qalix-prune-" + new_ulid());
  fs::create_directories(dir);
  const auto* utc = services::backup::zone_or_utc("UTC");
  std::vector<std::string> autos;
  TimePoint t = at("2025-10-01T00:13:00.000Z");
  const TimePoint end = at("2026-12-01T00:00:00.000Z");
  for (; t < end; t += std::chrono::hours(5)) {
    autos.push_back("zuq-" + services::backup::format_backup_stamp(t, utc) + ".db");
    write_file(dir / autos.back(), "");
  }
  std::vector<std::string> safeties;
  for (int i = 0; i < 11; ++i) {
    safeties.push_back("safety-2026-0" + std::to_string(1 + i % 9) + "-" + std::to_string(10 + i) + "-1200.db");
    write_file(dir / safeties.back(), "");
  }
  for (const char* other : {"notes.db", "zuq-2026-02-30-1200.db", "zuq-Shop-2020-01-01-0000.db"})
    write_file(dir / other, "");

  // What the rules name, computed independently from the generated names.
  std::set<std::string> expected;
  std::vector<std::string> sorted = autos;
  std::sort(sorted.rbegin(), sorted.rend());
  for (int i = 0; i < 5; ++i) expected.insert(sorted[i]);
  std::map<std::string, std::string, std::greater<>> newest_of_day, newest_of_month;
  for (const auto& n : autos) {
    auto& d = newest_of_day[n.substr(4, 10)];
    d = std::max(d, n);
    auto& m = newest_of_month[n.substr(4, 7)];
    m = std::max(m, n);
  }
  int k = 0;
  for (auto& [day, n] : newest_of_day)
    if (k++ < 30) expected.insert(n);
  k = 0;
  for (auto& [month, n] : newest_of_month)
    if (k++ < 12) expected.insert(n);
  std::vector<std::string> s_sorted = safeties;
  std::sort(s_sorted.rbegin(), s_sorted.rend());
  for (int i = 0; i < 10; ++i) expected.insert(s_sorted[i]);
  for (const char* other : {"notes.db", "zuq-2026-02-30-1200.db", "zuq-Shop-2020-01-01-0000.db"})
    expected.insert(other);

  ASSERT_TRUE(services::backup::prune_backups(dir).ok());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(left.count(s_sorted.back()), 0u);
  // 5 newest (within the last day) + 29 more days + 11 more months + 10 safety + 3 other.
  EXPECT_EQ(left.size(), 5u + 29u + 11u + 10u + 3u);
  fs::remove_all(dir);
}

// Within one minute the five copies written last are kept, whatever their
// names: "-10" sorts below "-2" and the first copy's name above both, and a
// number pruning freed is taken again by a later copy.
TEST(BackupPruning, KeepsTheCopiesWrittenLastWithinOneMinute) {
  struct Case {
    const char* what;
    std::vector<std::string> written;  // suffixes in the order written
    std::set<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"numbered in order", {"", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9", "-10", "-11", "-12"},
       {"-8", "-9", "-10", "-11", "-12"}},
      {"a freed number taken again", {"", "-3", "-4", "-5", "-6", "-7", "-8", "-2"}, {"-5", "-6", "-7", "-8", "-2"}},
  };
  for (const auto& c : cases) {
    fs::path dir = fs::temp_directory_path() / ("qalix-prune-minute-" + new_ulid());
    fs::create_directories(dir);
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (std::size_t i = 0; i < c.written.size(); ++i) {
      const fs::path p = dir / ("zuq-2026-01-05-1000" + c.written[i] + ".db");
      write_file(p, "");
      fs::last_write_time(p, base + std::chrono::seconds(static_cast<int>(i)));
    }
    ASSERT_TRUE(services::backup::prune_backups(dir).ok());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      left.insert(name.substr(19, name.size() - 19 - 3));
    }
    EXPECT_EQ(left, c.kept) << c.what;
    fs::remove_all(dir);
  }
}

class BackupWriterTest : public BackupTest {};

// A backup of a database with sales is a whole SQLite file that the sqlite3
// tool checks as "ok" and that holds the same rows, in journal mode "delete".
TEST_F(BackupWriterTest, BackupIsAVerifiedCopyHoldingTheSameRows) {
  add_invoices(h, 1, 7, 12345);
  add_invoices(h, 100, 2, 500, /*deleted=*/true);
  set_time("2026-12-12T14:07:00.000Z");
  auto r = h.call("backup_now");
  ASSERT_TRUE(r.ok()) << r;
  const fs::path path = r.body.get<std::string>();
  EXPECT_EQ(path, backups() / "zuq-2026-12-12-1907.db");
  EXPECT_EQ(sqlite3_cli(path, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqlite3_cli(path, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(sqlite3_cli(path, "SELECT COUNT(*), SUM(total_paisa) FROM invoices"), "9|87415");
  EXPECT_EQ(sqlite3_cli(path, "PRAGMA user_version"), std::to_string(db::kSchemaVersion));
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(path.string() + "-wal"));

  // A second one in the same minute gets "-2".
  auto again = h.call("backup_now");
  ASSERT_TRUE(again.ok()) << again;
  EXPECT_EQ(fs::path(again.body.get<std::string>()).filename(), "zuq-2026-12-12-1907-2.db");
}

// Copies a killed backup was still writing are removed by the next backup;
// files of other names are left alone.
TEST_F(BackupWriterTest, NextBackupRemovesCopiesAKilledBackupLeftUnfinished) {
  set_time("2026-12-12T14:07:00.000Z");
  fs::create_directories(backups());
  std::set<std::string> expected;
  for (const auto& e : fs::directory_iterator(backups())) expected.insert(e.path().filename().string());
  const std::vector<std::string> dead = {"zuq-2026-12-12-1800.db.tmp", "zuq-2026-12-12-1800.db.tmp-journal",
                                         "zuq-2026-12-12-1801-2.db.tmp-journal", "safety-2026-12-12-1802.db.tmp",
                                         "zuq-2026-12-12-1803.db.tmp-wal", "zuq-2026-12-12-1803.db.tmp-shm"};
  const std::vector<std::string> kept = {"notes.db.tmp", "zuq-2026-12-12-1700.db", "zuq-2026-12-12-1700.db.tmp.txt"};
  for (const auto& n : dead) write_file(backups() / n, "partial");
  for (const auto& n : kept) write_file(backups() / n, "");
  auto r = h.call("backup_now");
  ASSERT_TRUE(r.ok()) << r;
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(backups())) left.insert(e.path().filename().string());
  expected.insert(kept.begin(), kept.end());
  expected.insert("zuq-2026-12-12-1907.db");
  EXPECT_EQ(left, expected);
}

// A source that stays locked makes the copy fail after a bounded number of
// paused retries instead of spinning for ever; nothing gets the final name.
TEST(BackupWriter, BusySourceFailsAfterBoundedRetries) {
  fs::path dir = fs::temp_directory_path() / ("qalix-busy-" + new_ulid());
  fs::create_directories(dir);
  auto src = db::Connection::open(dir / "src.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(src.ok());
  ASSERT_TRUE(src->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);").ok());
  auto locker = db::Connection::open(dir / "src.db", SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(locker.ok());
  ASSERT_TRUE(locker->exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);").ok());
  auto started = std::chrono::steady_clock::now();
  auto r = services::backup::write_backup_file(src->raw(), dir / "copy.db");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(dir / "copy.db"));
  (void)locker->exec("ROLLBACK");
  fs::remove_all(dir);
}

// A checked copy whose final name is taken by a folder fails, and its
// temporary file goes with it.
TEST(BackupWriter, ACopyThatCannotTakeItsNameLeavesNoTemporaryFile) {
  fs::path dir = fs::temp_directory_path() / ("qalix-name-" + new_ulid());
  fs::create_directories(dir / "copy.db" / "inside");
  auto src = db::Connection::open(dir / "src.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(src.ok());
  ASSERT_TRUE(src->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);").ok());
  auto r = services::backup::write_backup_file(src->raw(), dir / "copy.db");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"copy.db", "src.db"}));
  EXPECT_TRUE(fs::is_directory(dir / "copy.db" / "inside"));
  fs::remove_all(dir);
}

// The program killed in the middle of its start-up backup of a large
// database: the live database is intact, no partial copy carries a final
// name, and the next start works (and takes a good backup).
TEST(BackupWriter, KilledMidBackupLeavesLiveDatabaseAndNoFinalNamedCopy) {
  const fs::path root = fs::temp_directory_path() / ("qalix-kill-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  {
    auto st = app::start_up(data, "test");
    ASSERT_TRUE(st.ok());
    auto db = (*st)->db.lock();
    ASSERT_TRUE(db->exec("CREATE TABLE bulk(b BLOB);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                         "INSERT INTO bulk SELECT randomblob(1024) FROM n;")
                    .ok());
  }
  fs::remove_all(data / "backups");

  const pid_t pid = spawn_serve(root, "/dev/null");
  ASSERT_GT(pid, 0);
  // Kill it as soon as the copy is under way.
  bool seen_tmp = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen_tmp && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "backups", ec))
      if (e.path().string().ends_with(".db.tmp")) seen_tmp = true;
    if (!seen_tmp) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(seen_tmp) << "the backup never started";
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(sqlite3_cli(data / "zuq.db", "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqlite3_cli(data / "zuq.db", "SELECT COUNT(*) FROM bulk"), "40000");
  auto listed = services::backup::list_backup_files(data / "backups");
  ASSERT_TRUE(listed.ok());
  for (const auto& b : *listed) EXPECT_EQ(sqlite3_cli(b.path, "PRAGMA integrity_check"), "ok") << b.path;

  auto again = app::start_up(data, "test");
  ASSERT_TRUE(again.ok()) << again.error().text();
  auto after = services::backup::list_backup_files(data / "backups");
  ASSERT_TRUE(after.ok());
  ASSERT_FALSE(after->empty());
  EXPECT_EQ(sqlite3_cli(after->front().path, "SELECT COUNT(*) FROM bulk"), "40000");
  // The copy the kill cut short went with the next backup.
  for (const auto& e : fs::directory_iterator(data / "backups"))
    EXPECT_EQ(e.path().string().find(".db.tmp"), std::string::npos) << e.path();
  again->reset();
  fs::remove_all(root);
}

// --serve ends on SIGTERM through the exit handler: the "app close" backup
// is written after the start-up one.
TEST(BackupWriter, ServeModeTakesTheAppCloseBackupOnSigterm) {
  const fs::path root = fs::temp_directory_path() / ("qalix-term-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier;
  fs::create_directories(root);
  const pid_t pid = spawn_serve(root, root / "out.txt");
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read_file(root / "out.txt").find("?token=") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string out = read_file(root / "out.txt");
  EXPECT_NE(out.find("automatic backup (scheduled) written to"), std::string::npos);
  EXPECT_NE(out.find("automatic backup (app close) written to"), std::string::npos);
  auto listed = services::backup::list_backup_files(data / "backups");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 2u);
  fs::remove_all(root);
}

// Start-up removes from the program's folder for temporary files whatever
// no running process holds, and leaves a folder in use alone.
TEST(ScratchFolder, StartUpRemovesOnlyWhatNoRunningProcessHolds) {
  const fs::path data = fs::temp_directory_path() / ("qalix-scratch-" + new_ulid()) / "data";
  fs::path held_path;
  {
    auto held = ScratchFolder::make(data);
    ASSERT_TRUE(held.ok()) << held.error().text();
    held_path = held->path();
    write_file(held_path / "copy.db", "in use");
    fs::create_directories(scratch_root(data) / "left");
    write_file(scratch_root(data) / "left" / "copy.db.tmp", "killed");
    write_file(scratch_root(data) / "loose", "killed");
    sweep_scratch(data);
    EXPECT_EQ(read_file(held_path / "copy.db"), "in use");
    EXPECT_FALSE(fs::exists(scratch_root(data) / "left"));
    EXPECT_FALSE(fs::exists(scratch_root(data) / "loose"));
  }
  EXPECT_FALSE(fs::exists(held_path));
  fs::remove_all(data.parent_path());
}

}  // namespace
}  // namespace qalix::test
