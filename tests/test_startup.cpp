// The start-up routine: what a first and a second start leave behind, and
// how it refuses a database it must not use, without touching the file. The
// program itself is run as a subprocess for the failures a shop would see.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "app/startup.h"
#include "core/log.h"
#include "db/migrations.h"
#include "db/repo/settings.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::count;
using test::read_file;
using test::TempDir;
using test::write_file;

// Compared as exact text in the bad-file table and in the newer-release test, so rewording the
// message breaks both.
constexpr const char* kTooHigh = "Attempt to migrate a database with a migration number that is too high";

// A failed start is reported here and gives a null pointer, so callers assert on the result before
// using it. The caller owns the state; destroying it ends that run.
std::unique_ptr<AppState> start(const std::filesystem::path& data_dir) {
  auto r = app::start_up(data_dir, "1.4.2");
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r.ok() ? std::move(r).value() : nullptr;
}

// Takes the database lock itself, so call it while not holding one.
std::map<std::string, std::string> identity_keys(AppState& state) {
  auto db = state.db.lock();
  std::map<std::string, std::string> out;
  for (const char* key : {"shop_id", "device_id", "receipt_secret"}) {
    auto v = db::settings::get_app_meta(*db, key);
    EXPECT_TRUE(v.ok());
    // A key that is absent or cannot be read becomes a visible marker, which the ULID pattern does
    // not match, so the caller's check fails with the key's name.
    out[key] = v.ok() && *v ? **v : "<missing>";
  }
  return out;
}

TEST(StartUp, FirstStartCreatesTheDirectoryTheDatabaseAndTheIdentityKeys) {
  TempDir tmp;
  // Neither level of this path exists yet, so the start has to create both.
  const auto data = tmp / "share/com.qalix.pos";
  auto state = start(data);
  ASSERT_TRUE(state);
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "zuq.db"));
  EXPECT_EQ(state->data_dir, data);
  EXPECT_EQ(state->version, "1.4.2");
  EXPECT_FALSE(state->session.get().has_value());

  const auto keys = identity_keys(*state);
  // The ULID alphabet leaves out I, L, O and U.
  std::regex ulid("[0-9A-HJKMNP-TV-Z]{26}");
  for (const auto& [k, v] : keys) EXPECT_TRUE(std::regex_match(v, ulid)) << k << " = " << v;
  EXPECT_NE(keys.at("shop_id"), keys.at("device_id"));
  EXPECT_NE(keys.at("device_id"), keys.at("receipt_secret"));

  {
    // The scope releases the lock before is_setup_complete, which is handed the same database.
    auto db = state->db.lock();
    EXPECT_EQ(count(*db, "PRAGMA user_version"), db::kSchemaVersion);
    EXPECT_EQ(test::text(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(count(*db, "PRAGMA synchronous"), 2);  // FULL
    EXPECT_EQ(count(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(count(*db, "PRAGMA busy_timeout"), 5000);
    // The three identity keys and the clock high-water mark.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM app_meta"), 4);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM app_meta WHERE key = 'last_seen_utc'"), 1);
  }
  auto done = app::is_setup_complete(state->db);
  ASSERT_TRUE(done.ok());
  EXPECT_FALSE(*done);
}

TEST(StartUp, ASecondStartKeepsTheIdentityKeysAndLogsTheOpeningAgain) {
  // The log gets a directory of its own, apart from the data directory being started twice.
  TempDir tmp, logs;
  std::string err;
  ASSERT_TRUE(log::init(logs.path(), false, &err)) << err;
  std::map<std::string, std::string> first;
  {
    // The scope destroys the first state, so the second start opens the database as a new run
    // would.
    auto state = start(tmp.path());
    ASSERT_TRUE(state);
    first = identity_keys(*state);
  }
  auto state = start(tmp.path());
  // The log is closed before its file is read below.
  log::shutdown();
  ASSERT_TRUE(state);
  EXPECT_EQ(identity_keys(*state), first);

  const std::string log_text = read_file(logs / log::kLogFileName);
  const std::string opening = "[zuq_lib][INFO] opening database at " + (tmp / "zuq.db").string() + "\n";
  const auto at = log_text.find(opening);
  ASSERT_NE(at, std::string::npos) << log_text;
  // Searching again from at + 1 finds a second occurrence, one for each start.
  EXPECT_NE(log_text.find(opening, at + 1), std::string::npos) << log_text;
  EXPECT_NE(log_text.find("Database migrated to version " + std::to_string(db::kSchemaVersion)), std::string::npos);
}

TEST(StartUp, IdentityKeysThatArePresentAreLeftAloneWhateverTheyHold) {
  TempDir tmp;
  // Opened and migrated by hand, without start_up, so the keys can be set before
  // ensure_identity_keys first runs.
  auto conn = test::open_db(tmp / "zuq.db");
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  ASSERT_TRUE(db::settings::set_app_meta(conn, "device_id", "").ok());
  ASSERT_TRUE(db::settings::set_app_meta(conn, "receipt_secret", "kept").ok());
  ASSERT_TRUE(app::ensure_identity_keys(conn).ok());
  // An empty value counts as present; a new key is made just for the row that is missing, here
  // shop_id.
  EXPECT_EQ(test::text(conn, "SELECT value FROM app_meta WHERE key = 'device_id'"), "");
  EXPECT_EQ(test::text(conn, "SELECT value FROM app_meta WHERE key = 'receipt_secret'"), "kept");
  EXPECT_EQ(test::text(conn, "SELECT length(value) FROM app_meta WHERE key = 'shop_id'"), "26");
}

TEST(StartUp, SetupCompleteIsReadFromTheSettingsRow) {
  TempDir tmp;
  auto state = start(tmp.path());
  ASSERT_TRUE(state);
  {
    auto db = state->db.lock();
    // The change goes straight into the table after the start, so the answer below has to come
    // from the row and not from anything remembered at start-up.
    ASSERT_TRUE(db->exec("UPDATE shop_settings SET setup_complete = 1").ok());
  }
  auto done = app::is_setup_complete(state->db);
  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(*done);
}

// A holder that leaves a transaction open (a task that died, code that kept
// the connection past its lock) must not hand half its work to the next
// holder: the transaction is rolled back when the lock is taken and when it
// is released.
TEST(StartUp, ATransactionLeftOpenIsRolledBackWhenTheNextHolderTakesTheLock) {
  TempDir tmp;
  auto state = start(tmp.path());
  ASSERT_TRUE(state);
  db::Connection* escaped = nullptr;
  {
    auto db = state->db.lock();
    // The connection belongs to the state's database, not to the lock object, so this pointer
    // stays usable after the scope ends.
    escaped = &db.conn();
  }
  // Runs without the lock and leaves its transaction open, standing in for the careless holder.
  ASSERT_TRUE(escaped->exec("BEGIN IMMEDIATE; INSERT INTO app_meta (key, value) VALUES ('half', 'done');").ok());
  ASSERT_TRUE(escaped->in_transaction());
  {
    auto db = state->db.lock();
    // Taking the lock alone must have rolled the insert back; nothing else ran in between.
    EXPECT_FALSE(db->in_transaction());
    EXPECT_EQ(count(*db, "SELECT count(*) FROM app_meta WHERE key = 'half'"), 0);
    // The same on release: an open transaction does not outlive its holder.
    ASSERT_TRUE(db->exec("BEGIN IMMEDIATE; INSERT INTO app_meta (key, value) VALUES ('half', 'again');").ok());
  }
  auto db = state->db.lock();
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(count(*db, "SELECT count(*) FROM app_meta WHERE key = 'half'"), 0);
  // And the connection takes new work.
  ASSERT_TRUE(db::settings::set_app_meta(*db, "whole", "yes").ok());
  EXPECT_EQ(count(*db, "SELECT count(*) FROM app_meta WHERE key = 'whole'"), 1);
}

// ------------------------------------------------------------- bad databases

// A database left by an earlier run of the program, closed.
void make_database(const std::filesystem::path& dir) {
  // The state is destroyed on return, which closes the database before the callers edit its file.
  // A failed ASSERT leaves this helper but not the test that called it.
  auto state = app::start_up(dir, "1.0.0");
  ASSERT_TRUE(state.ok()) << state.error().text();
}

void set_user_version(const std::filesystem::path& file, int v) {
  auto conn = test::open_db(file);
  ASSERT_TRUE(conn.exec("PRAGMA user_version = " + std::to_string(v)).ok());
}

// Overwrites the page type of an empty table's root page: the schema still
// reads, the integrity check does not pass.
void damage_a_table_page(const std::filesystem::path& file) {
  std::int64_t root = 0, page_size = 0;
  {
    // The connection is closed before the raw bytes are read, so nothing rewrites the file between
    // the read and the write below.
    auto conn = test::open_db(file);
    root = count(conn, "SELECT rootpage FROM sqlite_master WHERE name = 'daily_stats'");
    page_size = count(conn, "PRAGMA page_size");
  }
  // Page 1 starts with the file header, so a root there would put the damage in the header instead
  // of a table.
  ASSERT_GT(root, 1);
  std::string bytes = read_file(file);
  ASSERT_GE(static_cast<std::int64_t>(bytes.size()), root * page_size);
  // SQLite numbers pages from 1, so root page 5 with pages of 4096 bytes starts at byte 16384. The
  // first byte of a b-tree page is its type, and 7 is not a valid one.
  bytes[static_cast<std::size_t>((root - 1) * page_size)] = '\x07';
  write_file(file, bytes);
}

// `make` gets a data directory that may not exist yet and must leave a zuq.db in it.
// `error_contains` is a part of the expected message, not the whole.
struct BadFile {
  const char* name;
  std::function<void(const std::filesystem::path& dir)> make;
  const char* error_contains;
};

// Shared by the in-process test and the subprocess test, so a case added here is checked in both.
const std::vector<BadFile>& bad_files() {
  static const std::vector<BadFile> cases = {
      {"not SQLite",
       [](const std::filesystem::path& dir) {
         // The other cases get the directory from start_up; this one writes the file without it.
         std::filesystem::create_directories(dir);
         std::string bytes(8192, 'x');
         bytes += "customers.csv, not a database\n";
         write_file(dir / "zuq.db", bytes);
       },
       "database: file is not a database"},
      {"damaged header",
       [](const std::filesystem::path& dir) {
         make_database(dir);
         std::string bytes = read_file(dir / "zuq.db");
         // The signature is 16 bytes with its closing zero, so the length is passed explicitly;
         // without it the copy would stop at the zero and shorten the file by a byte.
         bytes.replace(0, 16, "SQLite format 9\0", 16);
         write_file(dir / "zuq.db", bytes);
       },
       "database: file is not a database"},
      {"fails quick_check",
       [](const std::filesystem::path& dir) {
         make_database(dir);
         damage_a_table_page(dir / "zuq.db");
       },
       "internal: database quick_check failed: "},
      {"newer version",
       [](const std::filesystem::path& dir) {
         make_database(dir);
         set_user_version(dir / "zuq.db", db::kSchemaVersion + 1);
       },
       kTooHigh},
      {"negative version",
       [](const std::filesystem::path& dir) {
         make_database(dir);
         set_user_version(dir / "zuq.db", -3);
       },
       "migration: invalid version received: -3"},
  };
  return cases;
}

TEST(StartUp, ADatabaseItMustNotUseIsRefusedAndLeftByteForByte) {
  for (const auto& c : bad_files()) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    c.make(tmp.path());
    const std::string before = read_file(tmp / "zuq.db");
    // Also catches a case whose `make` failed: two empty reads would otherwise compare equal
    // below.
    ASSERT_FALSE(before.empty());
    auto r = app::start_up(tmp.path(), "1.4.2");
    ASSERT_FALSE(r.ok());
    const std::string msg = r.error().text();
    EXPECT_NE(msg.find(c.error_contains), std::string::npos) << msg;
    EXPECT_EQ(read_file(tmp / "zuq.db"), before);
  }
}

TEST(StartUp, ADatabaseOfANewerReleaseIsRefusedWithTheRunnersMessage) {
  TempDir tmp;
  make_database(tmp.path());
  set_user_version(tmp / "zuq.db", db::kSchemaVersion + 1);
  auto r = app::start_up(tmp.path(), "1.4.2");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Migration);
  const std::string msg = r.error().text();
  // Checked first because the subtraction below is unsigned and would wrap for a shorter message.
  ASSERT_GE(msg.size(), std::string(kTooHigh).size());
  // The message has to end with the runner's text; whatever precedes it is left open.
  EXPECT_EQ(msg.substr(msg.size() - std::string(kTooHigh).size()), kTooHigh);
}

TEST(StartUp, ADataDirectoryThatCannotBeCreatedIsAnIoError) {
  TempDir tmp;
  write_file(tmp / "occupied", "a file where a folder should go");
  // A path below a regular file cannot be created, whatever rights the test runs with.
  auto r = app::start_up(tmp / "occupied" / "com.qalix.pos", "1.4.2");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  // rfind with position 0 can match just at the start, so this tests the prefix.
  EXPECT_EQ(r.error().text().rfind("io: cannot create ", 0), 0u) << r.error().text();
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "occupied"));
}

// ------------------------------------------------------- the program itself

struct ProgramRun {
  // Stays -1 when the program did not exit by itself, for example when a signal ended it.
  int status = -1;
  std::string out, err;
};

// Runs the program with XDG_DATA_HOME = `xdg`, without a window.
ProgramRun run_program(const std::filesystem::path& xdg, const TempDir& scratch) {
  const auto out = scratch / "stdout.txt";
  const auto err = scratch / "stderr.txt";
  // --serve could keep running if the start wrongly succeeded; timeout then ends it after 60
  // seconds with a status other than 1, so the test fails instead of hanging. The paths are in
  // single quotes and so must not contain one.
  const std::string cmd = "XDG_DATA_HOME='" + xdg.string() + "' timeout 60 '" + QALIX_BINARY + "' --serve >'" +
                          out.string() + "' 2>'" + err.string() + "' </dev/null";
  const int raw = std::system(cmd.c_str());
  ProgramRun r;
  // std::system returns a wait status, not the exit code, so it has to be unpacked.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

TEST(Program, ExitsWithStatus1AndLogsWhyWhenTheDatabaseCannotBeOpened) {
  for (const auto& c : bad_files()) {
    SCOPED_TRACE(c.name);
    TempDir xdg, scratch;
    // Must be the folder the program derives from XDG_DATA_HOME, or it would start on an empty
    // directory and miss the prepared file.
    const auto data = xdg / "com.qalix.pos";
    c.make(data);
    const std::string before = read_file(data / "zuq.db");
    const ProgramRun r = run_program(xdg.path(), scratch);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string log_text = read_file(data / "logs" / log::kLogFileName);
    const std::string line = std::string("[zuq_lib][ERROR] cannot open database: ");
    const auto at = log_text.find(line);
    ASSERT_NE(at, std::string::npos) << log_text;
    // The search starts at the error line, so an earlier mention of the same text does not count.
    EXPECT_NE(log_text.find(c.error_contains, at), std::string::npos) << log_text;
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;  // the same line on standard output
    EXPECT_EQ(read_file(data / "zuq.db"), before);
  }
}

// The log folder lies inside the data folder, so when the data folder cannot
// be made, logging cannot start either: the program stops before the set-up
// step with the build failure on standard error.
TEST(Program, ExitsWithStatus1WhenTheDataDirectoryCannotBeCreated) {
  TempDir tmp, scratch;
  write_file(tmp / "occupied", "x");
  // XDG_DATA_HOME is itself a file here, so no folder can be made under it.
  const ProgramRun r = run_program(tmp / "occupied", scratch);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // Read from standard error, as there is no log file to look in.
  EXPECT_NE(r.err.find("error while building Qalix: "), std::string::npos) << r.err;
  EXPECT_EQ(read_file(tmp / "occupied"), "x");
}

}  // namespace
}  // namespace qalix
