/*
 * These tests drive the guards that stand between a caller and the signed-in session: the session
 * check with its idle limit, the two role checks and the per-user permission check. A test puts a
 * session in the shared state where it needs one, changes settings or permission rows through the
 * locked database, then calls a guard with an explicit time, so idle periods need no waiting. The
 * row changes are made in an inner scope or a helper, which gives the database lock back before
 * the guard does its own reading. The last test skips the guards and reads the permission row
 * directly.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "db/repo/users.h"
#include "services/guards.h"

namespace qalix::test {
namespace {

using services::guards::require_admin;
using services::guards::require_manager;
using services::guards::require_permission;
using services::guards::require_session;
using std::chrono::milliseconds;

class GuardsTest : public CoreDbTest {
 protected:
  // The schema's range check is on here, so only 1..1440 can be written. A failed ASSERT leaves
  // just this helper, not the calling test.
  void set_idle_minutes(std::int64_t m) {
    auto db = state().db.lock();
    ASSERT_TRUE(db->execute("UPDATE shop_settings SET idle_lock_minutes = ?1 WHERE id = 1", m).ok());
  }
  // An empty slot gives nullopt, so comparing the result with a time fails the test instead of
  // reading a missing session.
  std::optional<TimePoint> last_activity() {
    auto s = state().session.get();
    return s ? std::optional<TimePoint>(s->last_activity) : std::nullopt;
  }
};

TEST_F(GuardsTest, EmptySlotIsNotAuthenticated) {
  auto r = require_session(state(), now());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::NotAuthenticated);
}

TEST_F(GuardsTest, IdleLimitIsMinutesPlusOneAndExpiresTheSession) {
  // The limit is (5 + 1) * 60 s = 360 s.
  set_idle_minutes(5);
  const auto t0 = at("2026-03-05T10:00:00.000Z");
  sign_in(1, "ali", Role::cashier, t0);

  // Exactly 360 s passes and renews the activity.
  auto ok = require_session(state(), t0 + milliseconds(360000));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->username, "ali");
  // The expiry below would also happen without a renewal, so this line is what proves that a
  // passing call moves the activity forward.
  EXPECT_EQ(last_activity(), t0 + milliseconds(360000));

  // 360.5 s after the renewed activity expires it; the next call finds nobody.
  auto late = require_session(state(), t0 + milliseconds(720500));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().kind(), ErrorKind::SessionExpired);
  // The guard empties the slot itself when it reports SessionExpired, which is why the same user
  // gets NotAuthenticated 100 ms later.
  EXPECT_FALSE(state().session.get().has_value());
  auto next = require_session(state(), t0 + milliseconds(720600));
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error().kind(), ErrorKind::NotAuthenticated);
}

TEST_F(GuardsTest, IdleMinutesAreClampedLikeTheSchemaRange) {
  struct Case {
    std::int64_t minutes;
    // This is (clamped minutes + 1) * 60,000: 0 and -7 clamp to 1 and give 120,000, while 5000
    // clamps to 1440 and gives 1441 * 60,000 = 86,460,000.
    std::int64_t limit_ms;
  };
  // 1 and anything lower give 120 s; 1440 gives 86,460 s. The schema refuses
  // values outside 1..1440, so out-of-range values are forced in with the
  // checks off.
  for (Case c : {Case{1, 120000}, Case{0, 120000}, Case{-7, 120000}, Case{1440, 86460000}, Case{5000, 86460000}}) {
    {
      auto db = state().db.lock();
      ASSERT_TRUE(db->exec("PRAGMA ignore_check_constraints = ON").ok());
      ASSERT_TRUE(db->execute("UPDATE shop_settings SET idle_lock_minutes = ?1 WHERE id = 1", c.minutes).ok());
      ASSERT_TRUE(db->exec("PRAGMA ignore_check_constraints = OFF").ok());
    }
    const auto t0 = at("2026-03-05T10:00:00.000Z");
    sign_in(1, "ali", Role::cashier, t0);
    EXPECT_TRUE(require_session(state(), t0 + milliseconds(c.limit_ms)).ok()) << c.minutes;
    // The call above renewed the activity to t0 + limit. Without a new sign-in at t0, the next
    // call would see only 1 ms of idle time and pass.
    sign_in(1, "ali", Role::cashier, t0);
    auto r = require_session(state(), t0 + milliseconds(c.limit_ms + 1));
    ASSERT_FALSE(r.ok()) << c.minutes;
    EXPECT_EQ(r.error().kind(), ErrorKind::SessionExpired) << c.minutes;
  }
}

TEST_F(GuardsTest, EarlierNowNeverMovesActivityBack) {
  const auto t0 = at("2026-03-05T10:00:00.000Z");
  sign_in(1, "ali", Role::cashier, t0);
  // The time is 30 s before the sign-in, as after a clock correction. The negative idle time
  // passes, and the later activity time is kept.
  ASSERT_TRUE(require_session(state(), t0 - milliseconds(30000)).ok());
  EXPECT_EQ(last_activity(), t0);
}

TEST_F(GuardsTest, SettingReadFailureLeavesTheSessionAlone) {
  const auto t0 = now();
  sign_in(1, "ali", Role::cashier, t0 - std::chrono::hours(5));
  {
    auto db = state().db.lock();
    ASSERT_TRUE(db->exec("PRAGMA ignore_check_constraints = ON").ok());
    // SQLite keeps text that does not look like a number as text, so the update succeeds and the
    // failure comes only when the guard reads the minutes.
    ASSERT_TRUE(db->execute("UPDATE shop_settings SET idle_lock_minutes = 'abc' WHERE id = 1").ok());
    ASSERT_TRUE(db->exec("PRAGMA ignore_check_constraints = OFF").ok());
  }
  auto r = require_session(state(), t0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Database);
  // A failed read must not sign the user out, even with activity five hours old: the error is
  // returned and the slot keeps its session.
  EXPECT_TRUE(state().session.get().has_value());
}

TEST_F(GuardsTest, RoleGuards) {
  struct Case {
    Role role;
    bool admin_ok;
    bool manager_ok;
  };
  for (Case c : {Case{Role::admin, true, true}, Case{Role::manager, false, true}, Case{Role::cashier, false, false}}) {
    // Each turn replaces the session of the turn before, so both guards judge the same role.
    sign_in(1, "u", c.role, now());
    auto a = require_admin(state(), now());
    auto m = require_manager(state(), now());
    EXPECT_EQ(a.ok(), c.admin_ok) << role_text(c.role);
    EXPECT_EQ(m.ok(), c.manager_ok) << role_text(c.role);
    if (!a.ok()) {
      EXPECT_EQ(a.error().kind(), ErrorKind::Forbidden);
    }
    if (!m.ok()) {
      EXPECT_EQ(m.error().kind(), ErrorKind::Forbidden);
    }
  }
}

TEST_F(GuardsTest, PermissionFlagsByPosition) {
  const auto cashier = add_user("cash", "cashier");
  sign_in(cashier, "cash", Role::cashier, now());
  // Column defaults: can_edit_invoice (1) and can_see_expenses (5) on, the rest off.
  for (int pos = 0; pos < perm::count; ++pos) {
    auto r = require_permission(state(), now(), pos);
    const bool expected = pos == perm::can_edit_invoice || pos == perm::can_see_expenses;
    EXPECT_EQ(r.ok(), expected) << pos;
    if (!r.ok()) {
      EXPECT_EQ(r.error().kind(), ErrorKind::Forbidden) << pos;
    }
  }
  {
    auto db = state().db.lock();
    // Any value but 0 and 1 would do here: 2 shows that a flag is on when it is not zero.
    ASSERT_TRUE(db->execute("UPDATE user_permissions SET show_dashboard_stats = 2 WHERE user_id = ?1", cashier).ok());
  }
  // The session was not signed in again, so the flag is read from the row at the time of the call.
  EXPECT_TRUE(require_permission(state(), now(), perm::show_dashboard_stats).ok());
}

TEST_F(GuardsTest, AdminNeedsNoRowButACashierWithoutOneIsNotFound) {
  const auto admin = add_user("boss", "admin", /*with_permissions=*/false);
  sign_in(admin, "boss", Role::admin, now());
  EXPECT_TRUE(require_permission(state(), now(), perm::can_delete_expense).ok());

  const auto cashier = add_user("norow", "cashier", /*with_permissions=*/false);
  sign_in(cashier, "norow", Role::cashier, now());
  // This flag is on by default, so NotFound shows that a missing row is neither filled in with the
  // defaults nor treated as a plain refusal.
  auto r = require_permission(state(), now(), perm::can_edit_invoice);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
}

TEST_F(GuardsTest, LoadUserPermissionsReadsEveryColumn) {
  const auto id = add_user("mgr", "manager");
  {
    auto db = state().db.lock();
    // Each flag set here differs from its column default, so a reader that returned defaults would
    // fail. The flags left out are checked below at their defaults.
    ASSERT_TRUE(db->execute("UPDATE user_permissions SET can_add_inventory = 1, can_edit_invoice = 0, "
                            "show_dashboard_graphs = 1, max_discount_kind = 'percent', max_discount_value = 1000 "
                            "WHERE user_id = ?1",
                            id)
                    .ok());
  }
  auto db = state().db.lock();
  auto p = db::users::read_user_permissions(*db, id);
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_TRUE(p->canAddInventory);
  EXPECT_FALSE(p->canEditInvoice);
  EXPECT_TRUE(p->canSeeExpenses);
  EXPECT_TRUE(p->showDashboardGraphs);
  EXPECT_FALSE(p->showDashboardStats);
  EXPECT_EQ(p->maxDiscount.kind(), DiscountLimitKind::percent);
  EXPECT_EQ(p->maxDiscount.value(), 1000);
  // The first 40 characters end right after the second key, which pins the spelling and order of
  // the first two keys without fixing the rest of the object.
  EXPECT_EQ(wire::to_json(*p).dump().substr(0, 40), R"({"canAddInventory":true,"canEditInvoice")");
}

}  // namespace
}  // namespace qalix::test
