// The program's log: one line per record, identical on standard output and
// in Qalix.log, in UTC; info and above only; one file that starts again
// rather than grow past 2000000 bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "core/log.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// 2026-10-09T08:15:00.000Z
constexpr std::int64_t kMorning = 1791533700000;

TEST(Log, LineLayoutIsBracketedUtcDateTimeTargetAndLevel) {
  struct Case {
    std::int64_t ms;
    const char* target;
    log::Level level;
    const char* msg;
    const char* line;
  };
  const Case cases[] = {
      {kMorning, "zuq_lib", log::Level::Info, "opening database at /path/to/zuq.db",
       "[2026-10-09][08:15:00][zuq_lib][INFO] opening database at /path/to/zuq.db"},
      {kMorning + 999, "zuq_lib::services::backup", log::Level::Warn, "late",
       "[2026-10-09][08:15:00][zuq_lib::services::backup][WARN] late"},
      {kMorning + 53999000, "zuq_lib::error", log::Level::Error, "database: disk I/O error",
       "[2026-10-09][23:14:59][zuq_lib::error][ERROR] database: disk I/O error"},
      {kMorning + 57601000, "zuq_lib", log::Level::Info, "", "[2026-10-10][00:15:01][zuq_lib][INFO] "},
  };
  for (const auto& c : cases) EXPECT_EQ(log::format_line(c.ms, c.target, c.level, c.msg), c.line);
}

// The shop's zone (or the machine's) never shifts the log's clock.
TEST(Log, TimesAreUtcWhateverTheLocalZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Asia/Karachi", 1);
  tzset();
  const std::string line = log::format_line(kMorning, "zuq_lib", log::Level::Info, "x");
  TempDir dir;
  std::string err;
  ASSERT_TRUE(log::init(dir.path(), false, &err)) << err;
  const std::time_t before = std::time(nullptr);
  log::info("zuq_lib", "now");
  log::shutdown();
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(line, "[2026-10-09][08:15:00][zuq_lib][INFO] x");
  // The written record carries the UTC hour of the moment it was written.
  std::tm utc{};
  gmtime_r(&before, &utc);
  char hour[16];
  std::snprintf(hour, sizeof hour, "][%02d:", utc.tm_hour);
  const std::string file = read_file(dir / log::kLogFileName);
  EXPECT_NE(file.find(hour), std::string::npos) << file;
}

TEST(Log, BothOutputsGetTheSameLineAndDebugRecordsGoNowhere) {
  TempDir dir;
  std::string err;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(log::init(dir / "nested" / "logs", true, &err)) << err;  // the folder is created
  log::debug("zuq_lib::db::migrations", "no migration to run, db already up to date");
  log::info("zuq_lib", "opening database at /x/zuq.db");
  log::error("zuq_lib", "cannot open database: io: denied");
  log::shutdown();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string file = read_file(dir / "nested" / "logs" / "Qalix.log");
  EXPECT_EQ(out, file);
  EXPECT_EQ(file.find("no migration to run"), std::string::npos);
  std::regex two(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[zuq_lib\]\[INFO\] opening database at /x/zuq.db\n)"
                 R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[zuq_lib\]\[ERROR\] cannot open database: io: denied\n)");
  EXPECT_TRUE(std::regex_match(file, two)) << file;
}

TEST(Log, ARecordThatWouldPassTheLimitStartsTheFileAgain) {
  TempDir dir;
  const auto path = dir / log::kLogFileName;
  const std::string record = "a record that does not fit any more";
  // The line as written is the formatted record and a line feed.
  const std::size_t line_len = log::format_line(kMorning, "zuq_lib", log::Level::Info, record).size() + 1;

  // Exactly up to the limit still fits.
  write_file(path, std::string(log::kLogFileLimit - line_len, '.'));
  std::string err;
  ASSERT_TRUE(log::init(dir.path(), false, &err)) << err;
  log::info("zuq_lib", record);
  EXPECT_EQ(std::filesystem::file_size(path), log::kLogFileLimit);

  // One byte more does not: the file is deleted and the record is its first line.
  log::info("zuq_lib", record);
  log::shutdown();
  const std::string file = read_file(path);
  EXPECT_EQ(file.size(), line_len);
  EXPECT_NE(file.find("[zuq_lib][INFO] " + record + "\n"), std::string::npos) << file;
  EXPECT_FALSE(std::filesystem::exists(dir / "Qalix.log.1"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(Log, AFileAtOrOverTheLimitAtStartIsBegunAnew) {
  for (std::uintmax_t size : {log::kLogFileLimit, log::kLogFileLimit + 4096}) {
    TempDir dir;
    const auto path = dir / log::kLogFileName;
    write_file(path, std::string(size, '.'));
    std::string err;
    ASSERT_TRUE(log::init(dir.path(), false, &err)) << err;
    log::warn("zuq_lib", "first");
    log::shutdown();
    const std::string file = read_file(path);
    EXPECT_EQ(file.find('.'), std::string::npos);
    EXPECT_NE(file.find("[zuq_lib][WARN] first\n"), std::string::npos) << file;
  }
  // A smaller file is kept and written on.
  TempDir dir;
  write_file(dir / log::kLogFileName, "earlier\n");
  std::string err;
  ASSERT_TRUE(log::init(dir.path(), false, &err)) << err;
  log::info("zuq_lib", "later");
  log::shutdown();
  EXPECT_EQ(read_file(dir / log::kLogFileName).rfind("earlier\n[", 0), 0u);
}

TEST(Log, AFolderThatCannotBeMadeFailsTheStart) {
  TempDir dir;
  write_file(dir / "occupied", "x");
  std::string err;
  EXPECT_FALSE(log::init(dir / "occupied" / "logs", false, &err));
  EXPECT_NE(err.find("cannot create log directory"), std::string::npos) << err;
}

}  // namespace
}  // namespace qalix
