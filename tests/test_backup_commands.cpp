// The backup screen's commands, automatic backups, the background threads,
// the exit handler and the support folder.
#include <unistd.h>

#include <thread>

#include "app/background.h"
#include "backup_fixture.h"
#include "core/held_file.h"
#include "core/log.h"
#include "core/ulid.h"
#include "db/migrations.h"
#include "services/auto_backup.h"
#include "services/backup.h"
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
  const fs::path running = folder(other, "2026-12-12-1909", true);
  const std::vector<fs::path> records = {record(usb), record(h.root() / "gone"), record(h.data_dir())};
  const fs::path held = record_path();
  std::optional<HeldFile> writer(HeldFile::claim(held).value());
  write_file(held, json{{"folder", other.string()}}.dump());

  h.restart();
  EXPECT_FALSE(fs::exists(killed));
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

}  // namespace
}  // namespace qalix::test
