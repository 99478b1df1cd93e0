// Sign-in with lockout, sessions, one's own secret and text scale, and the
// admin recovery code, driven through the router.
#include <gtest/gtest.h>

#include <regex>

#include "core/search.h"
#include "db/repo/settings.h"
#include "services/secrets.h"
#include "users_fixture.h"

using namespace qalix;
using namespace qalix::test;
using namespace std::chrono_literals;

namespace {

class AuthTest : public UsersTest {
 protected:
  json counters(std::int64_t id) {
    return row("SELECT failed_attempts, locked_until, last_login_at FROM users WHERE id = ?1", id);
  }
  Answer login(std::int64_t id, const std::string& secret) {
    return h.call("login", {{"userId", id}, {"secret", secret}});
  }
};

}  // namespace

TEST_F(AuthTest, LoginFillsTheSessionAndAnswersThePublicUser) {
  auto admin = add_user("Sana Admin", "sana", Role::admin, AuthKind::password, "counter pass");
  auto r = login(admin, "counter pass");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body, json({{"id", admin}, {"name", "Sana Admin"}, {"username", "sana"}, {"role", "admin"},
                          {"authKind", "password"}}));
  EXPECT_EQ(h.call("ping_activity").body, r.body);
  EXPECT_EQ(counters(admin), json({0, nullptr, "2026-10-09T08:15:00.000Z"}));
  auto entries = audit("login");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], json({{"user_id", admin}, {"entity", "user"}, {"entity_id", std::to_string(admin)},
                              {"before", nullptr}, {"after", nullptr}}));
}

TEST_F(AuthTest, FiveWrongPinsLockForTwoMinutes) {
  auto cashier = add_user("Bilal", "bilal", Role::cashier, AuthKind::pin, "4821");
  for (int n = 1; n <= 4; ++n) {
    auto r = login(cashier, "0000");
    EXPECT_EQ(r.code(), "invalid_pin") << r;
    EXPECT_EQ(r.message_key(), "errors.invalidPin");
    EXPECT_EQ(counters(cashier)[0], n);  // the refusal's write is committed
  }
  h.advance(1s);
  auto fifth = login(cashier, "0000");
  EXPECT_EQ(fifth.code(), "account_locked");
  EXPECT_EQ(fifth.message_key(), "errors.accountLocked");
  EXPECT_EQ(counters(cashier), json({0, "2026-10-09T08:17:01.000Z", nullptr}));
  auto failures = audit("login_failed");
  ASSERT_EQ(failures.size(), 5u);
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(failures[n - 1]["after"], json({{"attempts", n}, {"lock", n == 5}}));

  // Inside the window even the right PIN is refused, and nothing is written.
  const auto entries = audit_count();
  h.advance(119999ms);
  EXPECT_EQ(login(cashier, "4821").code(), "account_locked");
  EXPECT_EQ(login(cashier, "0000").code(), "account_locked");
  EXPECT_EQ(audit_count(), entries);
  EXPECT_EQ(counters(cashier), json({0, "2026-10-09T08:17:01.000Z", nullptr}));

  // At the end of the window the right PIN signs in and clears everything.
  h.advance(1ms);
  ASSERT_TRUE(login(cashier, "4821").ok());
  EXPECT_EQ(counters(cashier), json({0, nullptr, "2026-10-09T08:17:01.000Z"}));
}

TEST_F(AuthTest, AnExpiredLockIsClearedByTheNextWrongPin) {
  auto cashier = add_user("Bilal", "bilal", Role::cashier);
  for (int i = 0; i < 5; ++i) (void)login(cashier, "9999");
  h.advance(121s);
  EXPECT_EQ(login(cashier, "9999").code(), "invalid_pin");
  EXPECT_EQ(counters(cashier)[0], 1);
  EXPECT_EQ(counters(cashier)[1], nullptr);
  // A right PIN after wrong ones resets the count.
  (void)login(cashier, "9999");
  ASSERT_TRUE(login(cashier, "1234").ok());
  EXPECT_EQ(counters(cashier)[0], 0);
}

TEST_F(AuthTest, UnknownInactiveAndWrongAllAnswerInvalidPin) {
  auto active = add_user("Amy", "amy", Role::cashier);
  auto inactive = add_user("Ina", "ina", Role::cashier, AuthKind::pin, "1234", false);
  const auto before = audit_count();
  for (auto [id, secret] : std::vector<std::pair<std::int64_t, std::string>>{{999, "1234"}, {inactive, "1234"}}) {
    auto r = login(id, secret);
    EXPECT_EQ(r.code(), "invalid_pin");
    EXPECT_EQ(r.message_key(), "errors.invalidPin");
  }
  EXPECT_EQ(audit_count(), before);  // neither reaches the counters or the log
  EXPECT_EQ(counters(inactive)[0], 0);
  auto wrong = login(active, "");  // an empty secret is an ordinary wrong one
  EXPECT_EQ(wrong.code(), "invalid_pin");
  EXPECT_EQ(wrong.message_key(), "errors.invalidPin");
  EXPECT_EQ(counters(active)[0], 1);
  // A huge secret is just another wrong one; a missing one never reaches the check.
  EXPECT_EQ(login(active, std::string(1 << 20, '7')).code(), "invalid_pin");
  EXPECT_EQ(counters(active)[0], 2);
  EXPECT_TRUE(h.call("login", {{"userId", active}}).bad_args());
  EXPECT_TRUE(h.call("login", {{"userId", "1"}, {"secret", "1234"}}).bad_args());
  EXPECT_TRUE(h.call_text("login", R"({"userId": 1, "secret": "0000", "secret": "1234"})").bad_args());
  EXPECT_EQ(counters(active)[0], 2);
  EXPECT_EQ(h.call("ping_activity").code(), "not_authenticated");
}

TEST_F(AuthTest, ABrokenStoredHashCountsAsAWrongSecret) {
  auto id = add_user("Old", "old", Role::cashier);
  {
    auto conn = h.state().db.lock();
    ASSERT_TRUE(conn->execute("UPDATE users SET secret_hash = '$argon2id$v=19$m=8388608,t=1,p=1$c2FsdHNhbHQ$"
                              "aGFzaGhhc2hoYXNoaGFzaA' WHERE id = ?1",
                              id)
                    .ok());
  }
  EXPECT_EQ(login(id, "1234").code(), "invalid_pin");
  EXPECT_EQ(counters(id)[0], 1);
}

TEST_F(AuthTest, LoginReplacesTheSessionAndLogoutRecordsItsReason) {
  auto a = add_user("Amy", "amy", Role::manager);
  auto b = add_user("Bob", "bob", Role::cashier, AuthKind::pin, "5678");
  sign_in(a);
  sign_in(b, "5678");
  EXPECT_EQ(h.call("ping_activity").body["id"], b);
  EXPECT_TRUE(audit("logout").empty());  // the replaced user gets no entry

  auto out = h.call("logout", {{"reason", ""}});
  ASSERT_TRUE(out.ok()) << out;
  EXPECT_EQ(out.text, "null");
  auto entries = audit("logout");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["user_id"], b);
  EXPECT_EQ(entries[0]["after"], json({{"reason", ""}}));
  EXPECT_EQ(h.call("ping_activity").code(), "not_authenticated");

  // With nobody signed in, nothing is written.
  EXPECT_TRUE(h.call("logout", {{"reason", "again"}}).ok());
  EXPECT_EQ(audit("logout").size(), 1u);
  EXPECT_TRUE(h.call("logout", json::object()).bad_args());
}

TEST_F(AuthTest, IdleSessionsExpireOnTheNextGuardedCall) {
  auto a = add_user("Amy", "amy", Role::cashier);
  sign_in(a);
  h.advance(960s);  // default 15 minutes + 60 s: exactly at the limit
  EXPECT_TRUE(h.call("ping_activity").ok());
  h.advance(960s + 1ms);
  EXPECT_EQ(h.call("ping_activity").code(), "session_expired");
  EXPECT_EQ(h.call("ping_activity").code(), "not_authenticated");

  // logout runs no guard: an expired session still leaves its entry.
  sign_in(a);
  h.advance(3600s);
  EXPECT_TRUE(h.call("logout", {{"reason", "idle"}}).ok());
  ASSERT_EQ(audit("logout").size(), 1u);
  EXPECT_EQ(audit("logout")[0]["after"], json({{"reason", "idle"}}));
}

// A page in another tab that has not yet followed a sign-in still shows the
// user it had: it acts as nobody else. Its guarded calls are refused, and
// do not count as the signed-in user's activity; what needs no session
// (the status, a sign-in) still works from it.
TEST_F(AuthTest, APageThatShowsAnotherUserActsAsNobodyElse) {
  auto owner = add_user("Owner", "owner", Role::admin);
  auto cashier = add_user("Usman", "usman", Role::cashier, AuthKind::pin, "5678");
  sign_in(owner);
  const auto shows_owner = ShownUser::user(owner);
  const auto shows_cashier = ShownUser::user(cashier);

  for (const ShownUser& stale : {shows_cashier, ShownUser::nobody()}) {
    auto r = h.call_shown(stale, "ping_activity");
    EXPECT_EQ(r.code(), "session_changed") << r;
    EXPECT_EQ(r.message_key(), "errors.sessionChanged");
    EXPECT_EQ(h.call_shown(stale, "set_font_scale", {{"pct", 120}}).code(), "session_changed");
  }
  EXPECT_EQ(count("SELECT font_scale_pct FROM users WHERE id = ?1", owner), 100);
  EXPECT_EQ(h.call_shown(shows_owner, "ping_activity").body["id"], owner);

  // A refused call is not the owner's activity: the idle limit (15 minutes
  // and one of grace) still runs from the owner's own last call.
  h.advance(900s);
  EXPECT_EQ(h.call_shown(shows_cashier, "ping_activity").code(), "session_changed");
  h.advance(60s + 1ms);
  EXPECT_EQ(h.call_shown(shows_owner, "ping_activity").code(), "session_expired");

  // The status and a sign-in need no session: a page showing somebody else
  // still reads the one and makes the other.
  sign_in(owner);
  auto status = h.call_shown(shows_cashier, "app_status");
  ASSERT_TRUE(status.ok()) << status;
  EXPECT_EQ(status.body["session"]["id"], owner);
  ASSERT_TRUE(h.call_shown(shows_owner, "login", {{"userId", cashier}, {"secret", "5678"}}).ok());

  // A lock from a page that still shows the owner leaves the cashier signed
  // in and writes nothing; the cashier's own page locks.
  EXPECT_EQ(h.call_shown(shows_owner, "logout", {{"reason", "idle"}}).code(), "session_changed");
  EXPECT_EQ(h.call("ping_activity").body["id"], cashier);
  EXPECT_TRUE(audit("logout").empty());
  ASSERT_TRUE(h.call_shown(shows_cashier, "logout", {{"reason", "manual"}}).ok());
  EXPECT_EQ(h.call("ping_activity").code(), "not_authenticated");
  ASSERT_EQ(audit("logout").size(), 1u);
  EXPECT_EQ(audit("logout")[0]["user_id"], cashier);
  // With nobody signed in, any page's lock is the plain no-op it always was.
  EXPECT_TRUE(h.call_shown(shows_owner, "logout", {{"reason", "manual"}}).ok());
}

TEST_F(AuthTest, ChangeMySecretChecksTheCurrentOneWithTheLockout) {
  auto me = add_user("Amy", "amy", Role::cashier, AuthKind::pin, "1111");
  sign_in(me, "1111");
  // A new secret of the wrong form is refused before the current one is looked at.
  for (std::string bad : {"abcd", "12345", "password1"}) {
    auto r = h.call("change_my_secret", {{"current", "0000"}, {"newSecret", bad}});
    EXPECT_EQ(r.message_key(), "errors.pinFormat") << bad;
  }
  EXPECT_EQ(counters(me)[0], 0);

  for (int n = 1; n <= 5; ++n) {
    auto r = h.call("change_my_secret", {{"current", "0000"}, {"newSecret", "2222"}});
    EXPECT_EQ(r.code(), n < 5 ? "invalid_pin" : "account_locked");
  }
  EXPECT_EQ(h.call("change_my_secret", {{"current", "1111"}, {"newSecret", "2222"}}).code(), "account_locked");
  EXPECT_TRUE(h.call("ping_activity").ok());  // still signed in
  EXPECT_EQ(audit("login_failed").size(), 5u);

  h.advance(120s);
  auto ok = h.call("change_my_secret", {{"current", "1111"}, {"newSecret", "2222"}});
  ASSERT_TRUE(ok.ok()) << ok;
  EXPECT_EQ(ok.text, "null");
  auto resets = audit("secret_reset");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0]["after"], json({{"via", "self"}}));
  EXPECT_EQ(resets[0]["user_id"], me);
  EXPECT_EQ(row("SELECT auth_kind, failed_attempts, locked_until FROM users WHERE id = ?1", me),
            json({"pin", 0, nullptr}));
  EXPECT_EQ(login(me, "1111").code(), "invalid_pin");
  EXPECT_TRUE(login(me, "2222").ok());
  EXPECT_EQ(h.call("change_my_secret", {{"current", "x"}}).kind, commands::registry::Outcome::Kind::BadArgs);
}

TEST_F(AuthTest, FontScaleIsClampedAndNotAudited) {
  auto me = add_user("Amy", "amy", Role::cashier);
  auto other = add_user("Bob", "bob", Role::cashier);
  EXPECT_EQ(h.call("set_font_scale", {{"pct", 120}}).code(), "not_authenticated");
  sign_in(me);
  const auto entries = audit_count();
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {79, 80}, {151, 150}, {80, 80}, {100, 100}, {150, 150}, {-5, 80}, {INT64_MAX, 150}, {INT64_MIN, 80}};
  for (auto [sent, stored] : cases) {
    auto r = h.call("set_font_scale", {{"pct", sent}});
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body, stored);
    EXPECT_EQ(count("SELECT font_scale_pct FROM users WHERE id = ?1", me), stored);
  }
  EXPECT_EQ(count("SELECT font_scale_pct FROM users WHERE id = ?1", other), 100);
  EXPECT_EQ(audit_count(), entries);
  EXPECT_TRUE(h.call("set_font_scale", {{"pct", 1.5}}).bad_args());
  EXPECT_TRUE(h.call("set_font_scale", {{"pct", "120"}}).bad_args());
}

TEST_F(AuthTest, RecoveryCodeIsStoredHashedAndRotatedOnUse) {
  auto recover = [&](const std::string& user, const std::string& code, const std::string& secret) {
    return h.call("recover_admin", {{"username", user}, {"recoveryCode", code}, {"newSecret", secret}});
  };
  auto admin = add_user("Owner", "owner", Role::admin);
  add_user("Manny", "manny", Role::manager);
  add_user("Gone", "gone", Role::admin, AuthKind::pin, "1234", false);

  // Before setup no code exists.
  EXPECT_EQ(recover("owner", "AAAA-BBBB-CCCC", "4321").message_key(), "errors.recoveryInvalid");

  const std::string code = services::secrets::generate_recovery_code();
  {
    auto conn = h.state().db.lock();
    ASSERT_TRUE(
        db::settings::set_app_meta(*conn, "admin_recovery_hash", *services::secrets::hash_secret(make_search_key(code)))
            .ok());
  }
  std::string typed = code;  // lower case, spaces for dashes
  for (auto& c : typed) c = c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  // Every failed check gives the one key and writes nothing.
  struct Case {
    std::string user, code, secret, key;
  };
  const std::vector<Case> refused = {
      {"owner", "ZZZZ-ZZZZ-ZZZ1", "4321", "errors.recoveryInvalid"},
      {"owner", "ZZZZ-ZZZZ-ZZZZ", "not a pin", "errors.recoveryInvalid"},  // the code is checked first
      {"nobody", code, "4321", "errors.recoveryInvalid"},
      {"manny", code, "4321", "errors.recoveryInvalid"},
      {"gone", code, "4321", "errors.recoveryInvalid"},
      {"owner", code, "password1", "errors.pinFormat"},  // a PIN admin stays a PIN admin
  };
  // Lock the admin out first: recovery must still work and lift the lock.
  for (int i = 0; i < 5; ++i) (void)h.call("login", {{"userId", admin}, {"secret", "0000"}});
  for (const auto& c : refused) {
    auto r = recover(c.user, c.code, c.secret);
    EXPECT_EQ(r.code(), "validation") << c.user << " " << c.code;
    EXPECT_EQ(r.message_key(), c.key) << c.user << " " << c.code;
  }
  EXPECT_TRUE(audit("secret_reset").empty());

  auto ok = recover("  OWNER ", typed, "4321");
  ASSERT_TRUE(ok.ok()) << ok;
  const std::string next = ok.body["newRecoveryCode"];
  EXPECT_TRUE(std::regex_match(next, std::regex("[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}")));
  EXPECT_EQ(ok.body.size(), 1u);
  EXPECT_EQ(counters(admin)[0], 0);
  EXPECT_EQ(counters(admin)[1], nullptr);
  auto stored = row("SELECT value FROM app_meta WHERE key = 'admin_recovery_hash'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].get<std::string>().find(make_search_key(next)), std::string::npos);
  EXPECT_TRUE(services::secrets::verify_secret(make_search_key(next), stored[0].get<std::string>()));
  auto resets = audit("secret_reset");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0]["user_id"], admin);
  EXPECT_EQ(resets[0]["after"], json({{"via", "recovery_code"}}));
  EXPECT_TRUE(h.call("login", {{"userId", admin}, {"secret", "4321"}}).ok());

  // The used code is gone; the new one works once.
  EXPECT_EQ(recover("owner", code, "5555").message_key(), "errors.recoveryInvalid");
  EXPECT_TRUE(recover("owner", next, "5555").ok());
  EXPECT_EQ(recover("owner", next, "6666").message_key(), "errors.recoveryInvalid");
}
