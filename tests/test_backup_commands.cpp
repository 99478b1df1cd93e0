// The backup screen's commands, automatic backups, the background threads,
// the exit handler and the support folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/background.h"
#include "backup_fixture.h"
#include "core/export_target.h"
#include "core/held_file.h"
#include "core/log.h"
#include "core/ulid.h"
#include "db/migrations.h"
#include "services/auto_backup.h"
#include "services/backup.h"
#include "services/restore.h"
#include "services/support.h"

namespace qalix::test {
namespace {

class BackupCommandsTest : public BackupTest {
 protected:
  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    auto list = services::backup::list_backup_files(dir);
    EXPECT_TRUE(list.ok());
    if (list.ok())
      for (const auto& b : *list) out.push_back(b.fileName);
    return out;
  }
  void clear_backups() {
    fs::remove_all(backups());
    fs::create_directories(backups());
  }
  void set_setting(const std::string& sql) {
    auto db = h.state().db.lock();
    ASSERT_TRUE(db->exec(sql).ok()) << sql;
  }
  std::int64_t audit_count() {
    auto db = h.state().db.lock();
    return db->query_int("SELECT COUNT(*) FROM audit_log").value().value_or(-1);
  }
};

// A cashier backs up into the program's folder, but a copy of the whole shop
// (every secret's hash, the signing key) leaving the data folder is the
// admin's to make.
TEST_F(BackupCommandsTest, CashierMayBackUpButNotSeeOrChangeTheSettings) {
  const fs::path usb = h.root() / "usb";
  fs::create_directories(usb);
  add_user(h, "manager", Role::manager);
  EXPECT_EQ(h.call("backup_to_folder", {{"folder", usb.string()}}).code(), "forbidden");
  add_user(h, "cashier", Role::cashier);
  EXPECT_TRUE(h.call("backup_now").ok());
  EXPECT_EQ(h.call("backup_to_folder", {{"folder", usb.string()}}).code(), "forbidden");
  EXPECT_TRUE(fs::is_empty(usb));
  EXPECT_TRUE(h.call("export_support_bundle", {{"folder", usb.string()}}).ok());
  EXPECT_EQ(h.call("list_backups").code(), "forbidden");
  EXPECT_EQ(h.call("save_backup_settings", {{"input", {{"autoBackupEnabled", false}, {"backupFolder", ""}}}}).code(),
            "forbidden");
  h.state().session.clear();
  for (const char* cmd : {"backup_now", "list_backups"}) EXPECT_EQ(h.call(cmd).code(), "not_authenticated") << cmd;
  sign_in_again(h, admin_, Role::admin);
  const fs::path admins = h.root() / "admins-usb";
  fs::create_directories(admins);
  auto r = h.call("backup_to_folder", {{"folder", admins.string()}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(sqlite3_cli(r.body.get<std::string>(), "PRAGMA integrity_check"), "ok");
}

TEST_F(BackupCommandsTest, FoldersThatAreNotExistingFoldersAreRefused) {
  const fs::path file = h.root() / "a-file";
  write_file(file, "x");
  const fs::path usb = h.root() / "usb";
  fs::create_directories(usb);
  const std::vector<std::string> bad = {(h.root() / "missing").string(), file.string(), usb.string() + " ", ""};
  const auto audits = audit_count();
  for (const auto& folder : bad) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(h.call("backup_to_folder", {{"folder", folder}}).message_key(), "errors.backupFolder");
    EXPECT_EQ(h.call("export_support_bundle", {{"folder", folder}}).message_key(), "errors.backupFolder");
  }
  for (const auto& folder : {bad[0], bad[1]}) {
    auto r = h.call("save_backup_settings", {{"input", {{"autoBackupEnabled", true}, {"backupFolder", folder}}}});
    EXPECT_EQ(r.message_key(), "errors.backupFolder") << folder;
  }
  EXPECT_EQ(audit_count(), audits);
  EXPECT_TRUE(fs::is_empty(usb));
}

TEST_F(BackupCommandsTest, BackupToFolderIsNamedAfterTheShopAndNeverPrunes) {
  const fs::path usb = h.root() / "usb";
  fs::create_directories(usb);
  set_setting("UPDATE shop_settings SET shop_name = 'Ali''s Tyre & Oil' WHERE id = 1");
  set_time("2026-12-12T14:07:00.000Z");
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(h.call("backup_to_folder", {{"folder", usb.string()}}).ok());
  auto names = names_in(usb);
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names.front(), "zuq-Ali-s-Tyre---Oil-2026-12-12-1907.db");
  EXPECT_EQ(sqlite3_cli(usb / names.front(), "PRAGMA integrity_check"), "ok");
}

TEST_F(BackupCommandsTest, SettingsAreStoredTrimmedAuditedAndShownInTheOverview) {
  const fs::path usb = h.root() / "usb";
  fs::create_directories(usb);
  clear_backups();
  write_file(backups() / "notes.db", "");
  auto r = h.call("save_backup_settings",
                  {{"input", {{"autoBackupEnabled", false}, {"backupFolder", "  " + usb.string() + "\t"}}}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["folder"], backups().string());
  EXPECT_EQ(r.body["autoBackupEnabled"], false);
  EXPECT_EQ(r.body["secondFolder"], usb.string());
  ASSERT_EQ(r.body["backups"].size(), 1u);
  EXPECT_EQ(r.body["backups"][0],
            (json{{"fileName", "notes.db"}, {"path", (backups() / "notes.db").string()}, {"sizeBytes", 0},
                  {"kind", "other"}, {"takenAt", nullptr}}));
  {
    auto db = h.state().db.lock();
    auto st = db->prepare(
        "SELECT action, entity, entity_id, user_id, before_json, after_json FROM audit_log ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(st.ok() && st->step().value());
    EXPECT_EQ(st->text_at(0).value(), "settings_change");
    EXPECT_EQ(st->text_at(1).value(), "settings");
    EXPECT_EQ(st->text_at(2).value(), "backup");
    EXPECT_EQ(st->int_at(3).value(), admin_);
    EXPECT_EQ(st->text_at(4).value(), "{\"autoBackupEnabled\":true,\"backupFolder\":\"\"}");
    EXPECT_EQ(st->text_at(5).value(), "{\"autoBackupEnabled\":false,\"backupFolder\":\"" + usb.string() + "\"}");
  }
  // White space only switches the second folder off.
  r = h.call("save_backup_settings", {{"input", {{"autoBackupEnabled", true}, {"backupFolder", "   "}}}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["secondFolder"], "");
  // The listing creates a missing backups folder.
  fs::remove_all(backups());
  r = h.call("list_backups");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_TRUE(r.body["backups"].empty());
  EXPECT_TRUE(fs::is_directory(backups()));
}

// When is a scheduled backup due? (Shop zone Asia/Karachi, day starts at 0.)
TEST_F(BackupCommandsTest, ScheduledBackupIsTakenOnlyWhenDue) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    const char* now;  // UTC; Karachi is UTC+5
    bool taken;
  };
  const std::vector<Case> cases = {
      {"no automatic backup yet", {"safety-2026-12-12-1000.db", "notes.db"}, "2026-12-12T10:00:00.000Z", true},
      {"1 h 59 min old, same day", {"zuq-2026-12-12-1300.db"}, "2026-12-12T09:59:00.000Z", false},
      {"exactly 2 h old", {"zuq-2026-12-12-1300.db"}, "2026-12-12T10:00:00.000Z", true},
      {"newest lies in the future", {"zuq-2026-12-12-2300.db"}, "2026-12-12T10:00:00.000Z", true},
      {"recent but of yesterday", {"zuq-2026-12-12-2330.db"}, "2026-12-12T19:10:00.000Z", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_backups();
    for (const auto& n : c.existing) write_file(backups() / n, "");
    auto r = services::backup::run_scheduled_backup(h.state(), at(c.now));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->has_value(), c.taken);
  }
  // Switched off: nothing at all, not even when due.
  set_setting("UPDATE shop_settings SET auto_backup_enabled = 0 WHERE id = 1");
  clear_backups();
  auto r = services::backup::run_scheduled_backup(h.state(), at("2026-12-12T10:00:00.000Z"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_TRUE(names_in(backups()).empty());
}

// An automatic backup is mirrored into the second folder; an unplugged
// second folder is only a warning.
TEST_F(BackupCommandsTest, AutomaticBackupIsMirroredAndAMissingSecondFolderOnlyWarns) {
  const fs::path usb = h.root() / "usb";
  fs::create_directories(usb);
  set_setting("UPDATE shop_settings SET shop_name = '!!!', backup_folder = ' " + usb.string() + " ' WHERE id = 1");
  auto r = services::backup::run_automatic_backup(h.state(), "app close", at("2026-12-12T14:07:00.000Z"));
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ((*r)->filename(), "zuq-2026-12-12-1907.db");
  EXPECT_EQ(names_in(usb), (std::vector<std::string>{"zuq-2026-12-12-1907.db"}));

  fs::remove_all(usb);
  r = services::backup::run_automatic_backup(h.state(), "scheduled", at("2026-12-12T14:07:00.000Z"));
  ASSERT_TRUE(r.ok() && r->has_value()) << (r.ok() ? "" : r.error().text());
  EXPECT_EQ((*r)->filename(), "zuq-2026-12-12-1907-2.db");
}

// With the clock set back behind many newer backups, the new backup is not
// pruned by its own pruning.
TEST_F(BackupCommandsTest, BackupWithClockSetBackIsKept) {
  clear_backups();
  // Newer than the new backup: 36 days in 12 months, so no retention rule
  // would name it.
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; day <= 3; ++day) {
      char name[64];
      std::snprintf(name, sizeof name, "zuq-2027-%02d-%02d-1000.db", month, day);
      write_file(backups() / name, "");
    }
  set_time("2026-12-12T14:07:00.000Z");
  auto r = h.call("backup_now");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_TRUE(fs::exists(r.body.get<std::string>()));
}

TEST_F(BackupCommandsTest, BackgroundThreadsBackUpOnScheduleAndStopPromptly) {
  clear_backups();
  {
    auto threads = app::start_background_threads(
        h.state(), {std::chrono::milliseconds(10), std::chrono::hours(1), std::chrono::hours(1)});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (names_in(backups()).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(names_in(backups()).empty());
  }
  // With the real intervals, stopping does not wait for the sleeps to end.
  auto started = std::chrono::steady_clock::now();
  app::start_background_threads(h.state()).reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(BackupCommandsTest, ExitHandlerTakesTheAppCloseBackupWhenSwitchedOn) {
  clear_backups();
  set_time("2026-12-12T14:07:00.000Z");
  app::run_exit_handler(h.state());
  EXPECT_EQ(names_in(backups()), (std::vector<std::string>{"zuq-2026-12-12-1907.db"}));
  set_setting("UPDATE shop_settings SET auto_backup_enabled = 0 WHERE id = 1");
  app::run_exit_handler(h.state());
  EXPECT_EQ(names_in(backups()).size(), 1u);
}

TEST_F(BackupCommandsTest, SupportFolderHoldsTheLogsAndInfo) {
  // The log directory is a cell of the state, set once.
  h.state().shell.set_log_dir(fs::temp_directory_path() / ("qalix-test-logs-" + std::to_string(::getpid())));
  const fs::path logs = *h.state().shell.log_dir();
  fs::create_directories(logs / "old");
  write_file(logs / log::kLogFileName, "[2026-12-12][14:07:00][zuq_lib][INFO] a line for support\n");
  write_file(logs / "old" / "skip.log", "x");
  add_invoices(h, 1, 2, 100);
  add_invoices(h, 10, 1, 100, /*deleted=*/true);
  const fs::path out_dir = h.root() / "out";
  fs::create_directories(out_dir);
  set_time("2026-12-12T14:07:00.000Z");
  auto r = h.call("export_support_bundle", {{"folder", out_dir.string()}});
  ASSERT_TRUE(r.ok()) << r;
  const fs::path folder = r.body.get<std::string>();
  EXPECT_EQ(folder, out_dir / "zuq-support-2026-12-12-1907");
  EXPECT_NE(read_file(folder / log::kLogFileName).find("a line for support"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "old"));
  const std::string text = read_file(folder / "info.json");
  EXPECT_NE(text.back(), '\n');
  auto info = json::parse(text);
  std::vector<std::string> keys;
  for (auto& [k, v] : info.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "arch", "audit", "backups", "generatedAt", "industry",
                                            "integrity", "invoices", "modules", "os", "schemaVersion"}));
  EXPECT_EQ(info["os"], "linux");
  {
    FILE* p = ::popen("uname -m", "r");
    char machine[64] = {0};
    ASSERT_TRUE(p && std::fgets(machine, sizeof machine, p));
    ::pclose(p);
    std::string m = machine;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    EXPECT_EQ(info["arch"], m);
  }
  EXPECT_EQ(info["integrity"], "ok");
  EXPECT_EQ(info["invoices"], 3);
  EXPECT_EQ(info["schemaVersion"], db::kSchemaVersion);
  EXPECT_EQ(info["generatedAt"], "2026-12-12T14:07:00.000Z");
  EXPECT_EQ(info["audit"]["ok"], true);
  EXPECT_EQ(info["backups"], services::backup::list_backup_files(backups())->size());
  // The same minute again reuses the folder.
  EXPECT_EQ(h.call("export_support_bundle", {{"folder", out_dir.string()}}).body, folder.string());
}

TEST_F(BackupCommandsTest, SupportFolderCopiesEveryLogFileByteForByte) {
  h.state().shell.set_log_dir(fs::temp_directory_path() / ("qalix-test-logs-" + std::to_string(::getpid())));
  const fs::path logs = *h.state().shell.log_dir();
  fs::create_directories(logs);
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  bytes += "\r\n[2026-12-12][14:07:00][zuq_lib][INFO] last line without a line feed";
  write_file(logs / log::kLogFileName, bytes);
  write_file(logs / "Qalix.previous.log", "older\n");
  const fs::path out_dir = h.root() / "out-bytes";
  fs::create_directories(out_dir);
  auto r = h.call("export_support_bundle", {{"folder", out_dir.string()}});
  ASSERT_TRUE(r.ok()) << r;
  const fs::path folder = r.body.get<std::string>();
  EXPECT_EQ(read_file(folder / log::kLogFileName), bytes);
  EXPECT_EQ(read_file(folder / "Qalix.previous.log"), "older\n");
  fs::remove(logs / "Qalix.previous.log");
}

// A support folder killed before it took its name goes at the next start,
// by the record its write kept in the data folder, and the record with it; a
// look-alike without the mark stays, a record naming no folder just goes,
// and a record still held (a write under way) keeps its folder unswept. A
// write that ends leaves no record, and no mark in the folder it named.
TEST_F(BackupCommandsTest, TheStartSweepsTheFolderOfASupportFolderKilledBeforeItsName) {
  const fs::path usb = h.root() / "usb", other = h.root() / "usb2";
  auto folder = [&](const fs::path& in, const std::string& stamp, bool marked) {
    const fs::path f = in / ("zuq-support-" + stamp + ".qalix-tmp-" + new_ulid());
    fs::create_directories(f);
    write_file(f / "info.json", "{}");
    if (marked) write_file(f / ".qalix-unfinished", "");
    return f;
  };
  auto record_path = [&] {
    return h.data_dir() / (std::string(services::support::kSupportRecordPrefix) + new_ulid() + ".json");
  };
  auto record = [&](const fs::path& in) {
    const fs::path r = record_path();
    write_file(r, json{{"folder", in.string()}}.dump());
    return r;
  };
  const fs::path killed = folder(usb, "2026-12-12-1907", true), look_alike = folder(usb, "2026-12-12-1908", false);
  // Made and killed before its mark: empty.
  const fs::path empty = usb / ("zuq-support-2026-12-12-1906.qalix-tmp-" + new_ulid());
  fs::create_directories(empty);
  const fs::path running = folder(other, "2026-12-12-1909", true);
  const std::vector<fs::path> records = {record(usb), record(h.root() / "gone"), record(h.data_dir())};
  const fs::path held = record_path();
  std::optional<HeldFile> writer(HeldFile::claim(held).value());
  write_file(held, json{{"folder", other.string()}}.dump());

  h.restart();
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(empty));
  for (const auto& r : records) EXPECT_FALSE(fs::exists(r)) << r;
  EXPECT_TRUE(fs::exists(look_alike / "info.json"));
  EXPECT_TRUE(fs::exists(running / "info.json"));
  EXPECT_TRUE(fs::exists(held));
  writer.reset();
  fs::remove(held);

  sign_in_again(h, admin_, Role::admin);
  auto r = h.call("export_support_bundle", {{"folder", usb.string()}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_FALSE(fs::exists(fs::path(r.body.get<std::string>()) / ".qalix-unfinished"));
  for (const auto& e : fs::directory_iterator(h.data_dir()))
    EXPECT_FALSE(e.path().filename().string().starts_with(services::support::kSupportRecordPrefix)) << e.path();
}

// A support folder cut short at each step of its making and naming (the
// disk as a kill at that step leaves it), the second of the minute replacing
// the first: after the next start's sweep no folder is left under a
// temporary name, none under its name lacks its info.json or holds the
// mark, and no record stays.
TEST_F(BackupCommandsTest, ASupportFolderKilledAtAnyStepLeavesNothingUnfinished) {
  const fs::path usb = h.root() / "usb";
  fs::create_directories(usb);
  auto records_in = [](const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with(services::support::kSupportRecordPrefix)) found.push_back(e.path());
    return found;
  };
  std::vector<std::pair<std::string, fs::path>> kills;
  struct Unhook {
    ~Unhook() { set_folder_step_for_testing({}); }
  } unhook;
  set_folder_step_for_testing([&](std::string_view step) {
    const fs::path copy = h.root() / ("killed-" + std::to_string(kills.size()));
    fs::create_directories(copy);
    fs::copy(usb, copy / "usb", fs::copy_options::recursive);
    fs::create_directories(copy / "records");
    for (const auto& r : records_in(h.data_dir())) fs::copy_file(r, copy / "records" / r.filename());
    kills.emplace_back(std::string(step), copy);
  });
  set_time("2026-12-12T14:07:00.000Z");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(h.call("export_support_bundle", {{"folder", usb.string()}}).ok());
  set_folder_step_for_testing({});
  std::string steps;
  for (const auto& [step, copy] : kills) steps += step + " ";
  EXPECT_EQ(steps, "recorded made marked unmarked named recorded made marked unmarked named ");

  for (const auto& [step, copy] : kills) {
    SCOPED_TRACE("killed once " + step + " (" + copy.filename().string() + ")");
    fs::remove_all(usb);
    fs::copy(copy / "usb", usb, fs::copy_options::recursive);
    for (const auto& r : records_in(h.data_dir())) fs::remove(r);
    for (const auto& r : fs::directory_iterator(copy / "records")) fs::copy_file(r, h.data_dir() / r.path().filename());
    services::support::remove_unfinished_support_folders(h.state());
    for (const auto& e : fs::directory_iterator(usb)) {
      EXPECT_EQ(e.path().filename().string().find(".qalix-"), std::string::npos) << e.path();
      EXPECT_TRUE(fs::exists(e.path() / "info.json")) << e.path();
      EXPECT_FALSE(fs::exists(e.path() / ".qalix-unfinished")) << e.path();
    }
    EXPECT_EQ(records_in(h.data_dir()), std::vector<fs::path>{});
  }
}

}  // namespace
}  // namespace qalix::test

// The fixed names the program writes in its own folders (the staged restore,
// its marker and their temporary files, the backup writer's "….db.tmp", the
// set-aside shop's companions, a support folder's record, the log file): a
// hard link, a symbolic link, a FIFO or a folder someone put there is
// removed itself, never written through, read through or waited on, and the
// program goes on.
namespace qalix::test::own_names {
namespace {

namespace fs = std::filesystem;
namespace backup = services::backup;

enum class Kind { hard_link, symbolic_link, fifo, folder };

const char* name_of(Kind k) {
  switch (k) {
    case Kind::hard_link: return "a hard link";
    case Kind::symbolic_link: return "a symbolic link";
    case Kind::fifo: return "a FIFO";
    case Kind::folder: return "a folder";
  }
  return "";
}

constexpr Kind kKinds[] = {Kind::hard_link, Kind::symbolic_link, Kind::fifo, Kind::folder};
// Longer than any of these steps takes on a busy machine; a FIFO's open
// waits for ever.
constexpr auto kBound = std::chrono::seconds(60);

// A person's files that links at the program's names lead to, and what they
// hold.
class Plants {
 public:
  explicit Plants(fs::path outside) : outside_(std::move(outside)) { fs::create_directories(outside_); }

  void plant(Kind kind, const fs::path& at) {
    const fs::path mine = outside_ / ("file-" + std::to_string(files_.size()));
    const std::string text = "a person's file, linked at " + at.string();
    write_file(mine, text);
    files_[mine] = text;
    std::error_code ec;
    fs::remove(at, ec);  // what the program itself wrote there
    switch (kind) {
      case Kind::hard_link: fs::create_hard_link(mine, at); break;
      case Kind::symbolic_link: fs::create_symlink(mine, at); break;
      case Kind::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at; break;
      case Kind::folder: fs::create_directory(at); break;
    }
    planted_.push_back({kind, at, mine});
  }

  // A person's second name for the program's own file `ours`, made outside.
  void link_outside(const fs::path& ours) {
    const fs::path theirs = outside_ / ("their-name-" + std::to_string(files_.size()));
    fs::create_hard_link(ours, theirs);
    files_[theirs] = read_file(theirs);
  }

  // Every person's file holds what it held.
  void expect_unchanged() const {
    for (const auto& [path, text] : files_) EXPECT_EQ(read_file(path), text) << path;
  }

  // Nothing planted is left under the program's names as it was planted.
  void expect_gone() const {
    for (const auto& [kind, at, mine] : planted_) {
      struct stat st {}, theirs {};
      if (::lstat(at.c_str(), &st) != 0) continue;
      bool still = false;
      switch (kind) {
        case Kind::hard_link:
          still = ::stat(mine.c_str(), &theirs) == 0 && st.st_ino == theirs.st_ino && st.st_dev == theirs.st_dev;
          break;
        case Kind::symbolic_link: still = S_ISLNK(st.st_mode); break;
        case Kind::fifo: still = S_ISFIFO(st.st_mode); break;
        case Kind::folder: still = S_ISDIR(st.st_mode); break;
      }
      EXPECT_FALSE(still) << name_of(kind) << " is still at " << at;
    }
  }

  // Lets a step waiting on a FIFO go on, so that a test that found it
  // waiting can end.
  void unblock() const {
    for (const auto& [kind, at, mine] : planted_) {
      if (kind != Kind::fifo) continue;
      const int fd = ::open(at.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }

  void clear() { planted_.clear(); }

 private:
  fs::path outside_;
  std::map<fs::path, std::string> files_;
  struct Planted {
    Kind kind;
    fs::path at, mine;
  };
  std::vector<Planted> planted_;
};

class OwnNames : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    ::signal(SIGPIPE, SIG_IGN);
  }

  // Runs `f`, failing the test when it has not ended within the bound (the
  // FIFOs are then opened so that it can).
  template <class F>
  auto within_bound(const char* what, const Plants& plants, F&& f) {
    auto done = std::async(std::launch::async, std::forward<F>(f));
    if (done.wait_for(kBound) != std::future_status::ready) {
      ADD_FAILURE() << what << " waits on a FIFO";
      while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) plants.unblock();
    }
    return done.get();
  }

  std::string stamp() {
    auto zone = backup::shop_time_zone(h.state());
    EXPECT_TRUE(zone.ok());
    return zone.ok() ? backup::format_backup_stamp(h.now(), *zone) : std::string();
  }

  std::string newest_restore_requested_at() {
    return h.rows("SELECT json_extract(after_json, '$.requestedAt') FROM audit_log WHERE action = 'restore_db' "
                  "ORDER BY id DESC LIMIT 1");
  }
};

TEST_F(OwnNames, WhatStandsAtTheProgramsNamesIsRemovedNeverWrittenAndNothingWaits) {
  const fs::path data = h.data_dir(), b = backups(), usb = h.root() / "usb";
  fs::create_directories(usb);
  // The backup every restore chooses: the shop named "Alpha".
  h.exec("UPDATE shop_settings SET shop_name = 'Alpha' WHERE id = 1");
  set_time("2026-12-12T13:00:00.000Z");
  const std::string chosen = (h.root() / "chosen.db").string();
  fs::copy_file(h.call("backup_now").body.get<std::string>(), chosen);  // out of the pruning's reach
  h.exec("UPDATE shop_settings SET shop_name = 'Beta' WHERE id = 1");

  int round = 0;
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(name_of(kind));
    Plants plants(h.root() / ("outside-" + std::to_string(round)));
    const std::string hour = "2026-12-12T" + std::to_string(14 + round++);
    set_time(hour + ":00:00.000Z");
    const std::string s = stamp();

    // Before a restore, a backup, a folder backup and a support folder.
    for (const fs::path& at :
         {data / "pending-restore.db.tmp", data / "pending-restore.db.tmp-journal", data / "pending-restore.json.tmp",
          data / backup::kPendingMarker, data / backup::kPendingRestore, b / ("safety-" + s + ".db.tmp"),
          b / ("safety-" + s + ".db.tmp-journal"), b / ("zuq-" + s + ".db.tmp")})
      plants.plant(kind, at);
    // The folder for the private copies (a folder already).
    if (kind != Kind::folder) plants.plant(kind, data / "scratch");
    const Answer restored =
        within_bound("the restore", plants, [&] { return h.call("restore_backup", {{"path", chosen}}); });
    EXPECT_TRUE(restored.ok()) << restored;
    for (const char* command : {"backup_now", "backup_to_folder", "export_support_bundle"}) {
      const json args = std::string(command) == "backup_now" ? json::object() : json{{"folder", usb.string()}};
      const Answer r = within_bound(command, plants, [&] { return h.call(command, args); });
      EXPECT_TRUE(r.ok()) << command << ": " << r;
    }
    plants.expect_unchanged();
    plants.expect_gone();
    plants.clear();

    // Before a start, a restore staged: the marker's name, the set-aside
    // shop's, the temporary files', a support folder's record.
    for (const fs::path& at :
         {data / backup::kPendingMarker, data / (std::string(backup::kSetAside) + "-wal"),
          data / (std::string(backup::kSetAside) + "-shm"), data / "pending-restore.db.tmp",
          data / "pending-restore.json.tmp", b / ("safety-" + s + "-5.db.tmp"),
          data / (std::string(services::support::kSupportRecordPrefix) + new_ulid() + ".json")})
      plants.plant(kind, at);
    // A regular file under the set-aside name is taken for the shop set
    // aside; anything else there is none. The staged file with a second
    // name outside is written (to go live) only as a file of its own.
    if (kind != Kind::hard_link) plants.plant(kind, data / backup::kSetAside);
    if (kind == Kind::hard_link) plants.link_outside(data / backup::kPendingRestore);
    within_bound("the start", plants, [&] { h.restart(); });
    sign_in_again(h, admin_, Role::admin);
    EXPECT_EQ(h.rows("SELECT shop_name FROM shop_settings"), "Alpha|\n");
    plants.expect_unchanged();
    plants.expect_gone();
    plants.clear();
    h.exec("UPDATE shop_settings SET shop_name = 'Beta' WHERE id = 1");
  }

  // The next restore works (as each round's first did after the last).
  set_time("2026-12-12T19:00:00.000Z");
  const Answer next = h.call("restore_backup", {{"path", chosen}});
  EXPECT_TRUE(next.ok()) << next;
  h.restart();
  sign_in_again(h, admin_, Role::admin);
  EXPECT_EQ(h.rows("SELECT shop_name FROM shop_settings"), "Alpha|\n");
  EXPECT_EQ(newest_restore_requested_at(), "2026-12-12T19:00:00.000Z|\n");
  h.exec("UPDATE shop_settings SET shop_name = 'Beta' WHERE id = 1");

  // A folder with something in it is no leftover of the program's: it stays
  // whole, and the restore that meets it is refused.
  const fs::path folder = data / "pending-restore.db.tmp";
  fs::create_directory(folder);
  write_file(folder / "kept", "a person's");
  EXPECT_EQ(h.call("restore_backup", {{"path", chosen}}).code(), "internal");
  h.restart();
  sign_in_again(h, admin_, Role::admin);
  EXPECT_EQ(read_file(folder / "kept"), "a person's");
  EXPECT_EQ(h.rows("SELECT shop_name FROM shop_settings"), "Beta|\n");
}

// The log file is the program's own: opened without following a link or
// waiting on a FIFO, and made anew when anything else stands at its name.
TEST(OwnLogFile, IsMadeAnewWhereALinkAFifoOrAFolderStands) {
  ::signal(SIGPIPE, SIG_IGN);
  const fs::path root = fs::temp_directory_path() / ("qalix-own-log-" + new_ulid());
  int n = 0;
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(name_of(kind));
    const fs::path logs = root / ("logs-" + std::to_string(n++));
    fs::create_directories(logs);
    Plants plants(root / ("outside-" + std::to_string(n)));
    plants.plant(kind, logs / log::kLogFileName);
    auto opened = std::async(std::launch::async, [&] {
      std::string err;
      const bool ok = log::init(logs, false, &err);
      if (ok) log::info("zuq_lib", "a line of the program's own");
      log::shutdown();
      return ok;
    });
    if (opened.wait_for(kBound) != std::future_status::ready) {
      ADD_FAILURE() << "the log's open waits on a FIFO";
      while (opened.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) plants.unblock();
    }
    EXPECT_TRUE(opened.get());
    plants.expect_unchanged();
    plants.expect_gone();
    EXPECT_NE(read_file(logs / log::kLogFileName).find("a line of the program's own"), std::string::npos);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace qalix::test::own_names
