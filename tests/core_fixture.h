// A real database for the core services' tests: the start-up routine on a
// fresh temporary data directory, a clock the test sets, and small helpers to
// add users (through the shop builder) and sign one in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/startup.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"
#include "shop/shop_builder.h"
#include "test_tx.h"

namespace qalix::test {

inline TimePoint at(std::string_view rfc3339) {
  auto t = parse_instant(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(TimePoint{});
}

class CoreDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("qalix-core-" + std::to_string(rd()) + std::to_string(rd()));
    now_ = std::make_shared<TimePoint>(at("2026-03-05T10:00:00.000Z"));
    auto now = now_;
    auto st = app::start_up(root_ / "data", "0.0.0-test", [now] { return *now; });
    ASSERT_TRUE(st.ok()) << st.error().text();
    state_ = std::move(st).value();
  }
  void TearDown() override {
    state_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  AppState& state() { return *state_; }
  void set_clock(TimePoint t) { *now_ = t; }
  TimePoint now() const { return *now_; }

  // Adds a user with the role's text through the shop builder with a
  // permission row of the table's column defaults or, when told, none at all
  // (a shape no writer makes, for the guards' fallback); gives the id.
  std::int64_t add_user(const std::string& username, const std::string& role, bool with_permissions = true) {
    auto db = state_->db.lock();
    auto id = in_setup_tx(*db, [&](db::Connection& c) -> Result<std::int64_t> {
      const auto id = QX_TRY(test::add_user(
          c, NewUser{username, username, parse_role(role), AuthKind::pin, "1234", true, column_default_permissions()}));
      if (!with_permissions) QX_CHECK(c.execute("DELETE FROM user_permissions WHERE user_id = ?1", id));
      return id;
    });
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error().text());
    return id.ok() ? *id : 0;
  }

  UserPublic sign_in(std::int64_t id, const std::string& username, Role role, TimePoint last_activity) {
    UserPublic u{id, username, username, role, AuthKind::pin};
    state_->session.set(Session{u, last_activity});
    return u;
  }

  std::filesystem::path root_;
  std::unique_ptr<AppState> state_;
  std::shared_ptr<TimePoint> now_;
};

}  // namespace qalix::test
