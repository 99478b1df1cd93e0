// The test harness itself: a fresh data directory with a started back end,
// a clock the test controls, and calls through the program's router.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "db/repo/settings.h"
#include "harness.h"

namespace qalix {
namespace {

class HarnessSelfTest : public test::HarnessTest {};

TEST_F(HarnessSelfTest, StartsABackEndInItsOwnDataDirectory) {
  EXPECT_TRUE(std::filesystem::exists(h.data_dir() / "zuq.db"));
  EXPECT_EQ(h.data_dir().filename(), "com.qalix.pos");
  EXPECT_EQ(h.data_dir().parent_path(), h.root());

  h.set_clock("2027-01-02T03:04:05.000Z");
  EXPECT_EQ(format_instant(h.state().now()), "2027-01-02T03:04:05.000Z");
  h.advance(std::chrono::minutes(90));
  EXPECT_EQ(format_instant(h.state().now()), "2027-01-02T04:34:05.000Z");

  auto r = h.call("no_such_command");
  EXPECT_TRUE(r.bad_args());
  EXPECT_EQ(r.text, "Command no_such_command not found");

  h.restart();
  EXPECT_EQ(format_instant(h.state().now()), "2027-01-02T04:34:05.000Z");
}

TEST(HarnessIsolation, EachHarnessHasItsOwnDatabase) {
  test::Harness a;
  test::Harness b;
  EXPECT_NE(a.data_dir(), b.data_dir());
  {
    auto db = a.state().db.lock();
    ASSERT_TRUE(db::settings::set_app_meta(*db, "probe", "a").ok());
  }
  auto db = b.state().db.lock();
  auto v = db::settings::get_app_meta(*db, "probe");
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v.value().has_value());
  auto version = db->query_int("PRAGMA user_version");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version.value(), db::kSchemaVersion);
}

// A harness's first start finds today's backup as that start would have
// written it (the same one file), or writes it itself when asked to.
TEST(HarnessIsolation, AFirstStartHasTodaysOneBackupCopiedInOrWritten) {
  auto files = [](const test::Harness& h) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(h.data_dir() / "backups"))
      names.push_back(e.path().filename().string());
    return names;
  };
  test::Harness copied;
  test::Harness written(test::FirstBackup::written_at_start);
  ASSERT_EQ(files(written).size(), 1u);
  EXPECT_EQ(files(copied), files(written));
}

}  // namespace
}  // namespace qalix
