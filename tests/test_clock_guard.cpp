/*
 * Checks the guard that compares the clock with a mark stored in app_meta and refuses writes when
 * the two are too far apart. The fixture removes the mark left by start-up, then set_mark and mark
 * write and read it directly, while gated_write runs the guard in a transaction whose commit makes
 * a moved mark last. Each helper takes the database lock itself, so a test ends its own locked
 * block before calling one. The last test runs the real start-up on a folder of its own instead of
 * the fixture.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core_fixture.h"
#include "db/repo/settings.h"
#include "services/clock_guard.h"

namespace qalix::test {
namespace {

using services::clock_guard::ClockState;

class ClockGuardTest : public CoreDbTest {
 protected:
  void SetUp() override {
    CoreDbTest::SetUp();
    // Start-up set the mark to the fixture's clock; these tests begin without one.
    auto db = state().db.lock();
    // The key is spelled out here while the helpers use kClockMarkKey; both must name the same
    // row, or the old mark survives into every test.
    ASSERT_TRUE(db->execute("DELETE FROM app_meta WHERE key = 'last_seen_utc'").ok());
  }
  void set_mark(const std::string& text) {
    auto db = state().db.lock();
    ASSERT_TRUE(db::settings::set_app_meta(*db, services::clock_guard::kClockMarkKey, text).ok());
  }
  std::optional<std::string> mark() {
    auto db = state().db.lock();
    return db::settings::get_app_meta(*db, services::clock_guard::kClockMarkKey).value();
  }
  // Runs the write gate inside a write transaction, as a command does, and
  // commits when it passes.
  Status gated_write(TimePoint now) {
    auto db = state().db.lock();
    auto tx = QX_TRY(WriteTx::begin(*db, test::TestTx::key()));
    // A refusal returns before the commit, so tx is destroyed uncommitted. It is declared after db
    // and therefore ends first, with the lock still held.
    QX_CHECK(services::clock_guard::require_writable(*db, now));
    return tx.commit();
  }
};

TEST_F(ClockGuardTest, NoMarkPassesAndSetsIt) {
  ASSERT_FALSE(mark().has_value());
  ASSERT_TRUE(gated_write(at("2026-03-05T10:00:00.000Z")).ok());
  EXPECT_EQ(mark(), "2026-03-05T10:00:00.000Z");
}

TEST_F(ClockGuardTest, VerdictsAroundTheMark) {
  struct Case {
    const char* now;
    ClockState state;
    std::int64_t minutes_behind;
    std::int64_t days_ahead;
    const char* mark_after;  // after a gated write
  };
  // Against a mark of 10:00:00, 09:54:00.000 is six whole minutes behind and refused, while half a
  // second later passes and reports 0. Ahead, 31 full days are refused and one second less passes.
  // The mark moves only on a pass, and only forward: 09:54:00.500 leaves it at 10:00.
  const Case cases[] = {
      {"2026-03-05T09:54:00.000Z", ClockState::behind, 6, 0, "2026-03-05T10:00:00.000Z"},
      {"2026-03-05T09:54:00.500Z", ClockState::ok, 0, 0, "2026-03-05T10:00:00.000Z"},
      {"2026-04-05T10:00:00.000Z", ClockState::ahead, 0, 31, "2026-03-05T10:00:00.000Z"},
      {"2026-04-05T09:59:59.000Z", ClockState::ok, 0, 0, "2026-04-05T09:59:59.000Z"},
      {"2026-03-05T10:00:00.000Z", ClockState::ok, 0, 0, "2026-03-05T10:00:00.000Z"},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, because a passing case may have moved it, as the fourth does to 5
    // April.
    set_mark("2026-03-05T10:00:00.000Z");
    {
      auto db = state().db.lock();
      auto st = services::clock_guard::read_clock_status(*db, at(c.now));
      ASSERT_TRUE(st.ok());
      EXPECT_EQ(st->state, c.state) << c.now;
      EXPECT_EQ(st->minutesBehind, c.minutes_behind) << c.now;
      EXPECT_EQ(st->daysAhead, c.days_ahead) << c.now;
      EXPECT_EQ(st->now, c.now);
      EXPECT_EQ(st->lastSeen, "2026-03-05T10:00:00.000Z");
    }
    auto w = gated_write(at(c.now));
    if (c.state == ClockState::ok) {
      EXPECT_TRUE(w.ok()) << c.now;
    } else {
      ASSERT_FALSE(w.ok()) << c.now;
      const auto api = make_api_error(w.error());
      EXPECT_EQ(api.code, "clock");
      EXPECT_EQ(api.messageKey, "errors.clockNeedsConfirm");
    }
    EXPECT_EQ(mark(), c.mark_after) << c.now;
  }
}

TEST_F(ClockGuardTest, StatusJsonCarriesEveryKey) {
  set_mark("2026-03-05T10:00:00.000Z");
  auto db = state().db.lock();
  auto st = services::clock_guard::read_clock_status(*db, at("2026-03-05T09:50:00.000Z"));
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(wire::to_json(*st).dump(),
            R"({"state":"behind","now":"2026-03-05T09:50:00.000Z","lastSeen":"2026-03-05T10:00:00.000Z",)"
            R"("minutesBehind":10,"daysAhead":0})");
}

TEST_F(ClockGuardTest, MarkWithOffsetOrUnreadable) {
  // 19:07:09 at +05:00 is 14:07:09 UTC, so the clock read below equals the mark, and lastSeen
  // comes back in UTC form.
  set_mark("2026-03-05T19:07:09+05:00");
  {
    auto db = state().db.lock();
    auto st = services::clock_guard::read_clock_status(*db, at("2026-03-05T14:07:09.000Z"));
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(st->lastSeen, "2026-03-05T14:07:09.000Z");
    EXPECT_EQ(st->state, ClockState::ok);
  }
  // Text that is no instant counts as no mark: even a 2020 clock passes, and the gated write then
  // replaces the text.
  set_mark("yesterday");
  {
    auto db = state().db.lock();
    auto st = services::clock_guard::read_clock_status(*db, at("2020-01-01T00:00:00.000Z"));
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(st->state, ClockState::ok);
    EXPECT_FALSE(st->lastSeen.has_value());
  }
  ASSERT_TRUE(gated_write(at("2020-01-01T00:00:00.000Z")).ok());
  EXPECT_EQ(mark(), "2020-01-01T00:00:00.000Z");
}

TEST_F(ClockGuardTest, FailedCommandRollsTheMarkBack) {
  set_mark("2026-03-05T10:00:00.000Z");
  {
    auto db = state().db.lock();
    auto tx = WriteTx::begin(*db, test::TestTx::key());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(services::clock_guard::require_writable(*db, at("2026-03-06T10:00:00.000Z")).ok());
    // The command fails after its gate: no commit.
  }
  EXPECT_EQ(mark(), "2026-03-05T10:00:00.000Z");
}

TEST(StartUpClockMark, StartUpMovesTheMarkForwardButNeverBack) {
  std::random_device rd;
  const auto root = std::filesystem::temp_directory_path() / ("qalix-clock-" + std::to_string(rd()));
  auto mark_after_start = [&](const char* now) {
    auto st = app::start_up(root, "0.0.0-test", [t = at(now)] { return t; });
    EXPECT_TRUE(st.ok());
    if (!st.ok()) return std::string();
    auto db = (*st)->db.lock();
    // A missing mark reads as "<absent>", which keeps it apart from the empty string of a failed
    // start. The state is released on return, before the next start opens the same folder.
    return db::settings::get_app_meta(*db, services::clock_guard::kClockMarkKey).value().value_or("<absent>");
  };
  EXPECT_EQ(mark_after_start("2026-03-05T10:00:00.000Z"), "2026-03-05T10:00:00.000Z");
  EXPECT_EQ(mark_after_start("2026-03-06T08:00:00.000Z"), "2026-03-06T08:00:00.000Z");
  // A clock far behind is only logged: start-up goes on and the mark stays.
  EXPECT_EQ(mark_after_start("2026-01-01T00:00:00.000Z"), "2026-03-06T08:00:00.000Z");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qalix::test
