// The application status and the clock confirmation, through the router.
#include <gtest/gtest.h>

#include "db/repo/settings.h"
#include "services/industry_apply.h"
#include "users_fixture.h"

using namespace qalix;
using namespace qalix::test;
using namespace std::chrono_literals;

namespace {

// Checks what app_status reports as users, permissions, industry, modules and time change, and how
// confirm_clock resets the last-seen mark. Tests set up rows through fixture helpers or direct
// SQL, move the harness clock with h.advance, then read the result with status() or mark(). The
// harness clock starts at 08:15 on 2026-10-09, which the expected times and minute counts rely on.
class StatusTest : public UsersTest {
 protected:
  json status() {
    auto r = h.call("app_status");
    EXPECT_TRUE(r.ok()) << r;
    return r.body;
  }
  // The industry and exactly the modules `on`, written by their writers.
  void set_industry(const std::string& id, std::vector<std::string> on) {
    // The connection is held until the helper returns, so it is released before the test's next
    // call.
    auto conn = h.state().db.lock();
    const std::string at = format_instant(h.now());
    ASSERT_TRUE(in_setup_tx(*conn, [&](db::Connection& c) -> Status {
                  QX_CHECK(db::settings::write_business_profile_row(c, id, 1, at, std::nullopt));
                  // Switching all modules off first clears those left on by an earlier case;
                  // otherwise the list would add to them.
                  QX_CHECK(switch_modules(c, services::industry_apply::all_module_names(), false, at));
                  return switch_modules(c, on, true, at);
                }).ok());
  }
  // Gives nullopt when no mark is stored, which keeps a missing row apart from an empty value.
  std::optional<std::string> mark() {
    auto r = row("SELECT value FROM app_meta WHERE key = 'last_seen_utc'");
    if (r.empty()) return std::nullopt;
    return r[0].get<std::string>();
  }
};

}  // namespace

TEST_F(StatusTest, BeforeSetupNothingIsKnown) {
  json s = status();
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // The keys are compared in sequence, so reordering the answer fails this test just as adding or
  // dropping a key does.
  EXPECT_EQ(keys, (std::vector<std::string>{"setupComplete", "shopName", "branchName", "industry", "layout",
                                            "startScreen", "modules", "productFields", "customerFields",
                                            "idleLockMinutes", "users", "clock", "session", "permissions",
                                            "fontScalePct", "appVersion", "region"}));
  EXPECT_EQ(s["setupComplete"], false);
  EXPECT_EQ(s["industry"], "");
  EXPECT_EQ(s["layout"], nullptr);
  EXPECT_EQ(s["startScreen"], nullptr);
  EXPECT_EQ(s["productFields"], json::array());
  EXPECT_EQ(s["customerFields"], json::array());
  EXPECT_EQ(s["users"], json::array());
  EXPECT_EQ(s["session"], nullptr);
  EXPECT_EQ(s["permissions"], nullptr);
  EXPECT_EQ(s["fontScalePct"], 100);
  EXPECT_EQ(s["idleLockMinutes"], 15);
  EXPECT_EQ(s["appVersion"], h.state().version);
  EXPECT_TRUE(s["clock"]["state"].is_string());
  EXPECT_TRUE(s["region"].is_object());
}

TEST_F(StatusTest, AnAdminHoldsEveryFlagWhateverIsStored) {
  auto admin = add_user("Owner", "owner", Role::admin);
  // With no permission rows left, the flags below can come only from the admin role.
  h.exec("DELETE FROM user_permissions");
  sign_in(admin);
  ASSERT_TRUE(h.call("set_font_scale", {{"pct", 120}}).ok());
  json s = status();
  EXPECT_EQ(s["session"]["id"], admin);
  json expected = json::object();
  for (const char* f : {"canAddInventory", "canEditInvoice", "canDeleteInvoice", "canDeleteSupplier",
                        "canSeeAnalytics", "canSeeExpenses", "canSeeReports", "canEditExpense", "canDeleteExpense",
                        "canDownloadProducts", "canDownloadSales", "canDownloadPurchases", "showDashboardGraphs",
                        "showDashboardStats"})
    expected[f] = true;
  // An admin has no discount limit stored here, so the kind is "none" with value 0. The whole
  // object is compared, so an extra or missing flag fails too.
  expected["maxDiscountKind"] = "none";
  expected["maxDiscountValue"] = 0;
  EXPECT_EQ(s["permissions"], expected);
  EXPECT_EQ(s["fontScalePct"], 120);
}

TEST_F(StatusTest, OthersSeeTheirStoredPermissions) {
  auto m = add_user("Mona", "mona", Role::manager);
  // The other columns keep what add_user stored for a manager, which is why canSeeReports is still
  // true below.
  h.exec("UPDATE user_permissions SET can_add_inventory = 0, max_discount_kind = 'percent', max_discount_value = 500");
  sign_in(m);
  json p = status()["permissions"];
  EXPECT_EQ(p["canAddInventory"], false);
  EXPECT_EQ(p["canSeeReports"], true);
  EXPECT_EQ(p["maxDiscountKind"], "percent");
  EXPECT_EQ(p["maxDiscountValue"], 500);
  // Unlike an admin, a manager depends on the stored row: without it the whole status call fails
  // instead of falling back to defaults.
  h.exec("DELETE FROM user_permissions");
  auto r = h.call("app_status");
  EXPECT_EQ(r.code(), "not_found");
}

TEST_F(StatusTest, SignInListAndIdleSessions) {
  // Zed, added with a final argument of false, is missing from the list below although an admin.
  add_user("Zed", "zed", Role::admin, AuthKind::pin, "1234", false);
  auto amy = add_user("amy", "amy", Role::cashier);
  add_user("Bob", "bob", Role::manager);
  add_user("carl", "carl", Role::admin);
  add_user("Abe", "abe", Role::cashier);
  h.exec("UPDATE users SET locked_until = '2099-01-01T00:00:00.000Z' WHERE username = 'abe'");
  json users = status()["users"];
  std::vector<std::string> names;
  for (const auto& u : users) names.push_back(u["name"]);
  // Admins come first, then managers, then cashiers, and names within a role sort without regard
  // to case, so Abe precedes amy. Abe is locked until 2099 but still listed.
  EXPECT_EQ(names, (std::vector<std::string>{"carl", "Bob", "Abe", "amy"}));
  EXPECT_EQ(users[0].size(), 5u);  // no hash, no counters

  sign_in(amy);
  h.advance(900s);
  EXPECT_EQ(status()["session"]["id"], amy);  // and the activity moved forward
  // 960 seconds is 16 minutes, one more than the 15-minute idle setting, and still keeps the
  // session. It passes because the status call above restarted the count; otherwise 900 + 960 =
  // 1860 seconds would have passed.
  h.advance(960s);
  EXPECT_EQ(status()["session"]["id"], amy);
  // One second past 16 minutes ends the session, and the font scale returns to the signed-out
  // default of 100.
  h.advance(961s);
  json s = status();
  EXPECT_EQ(s["session"], nullptr);
  EXPECT_EQ(s["permissions"], nullptr);
  EXPECT_EQ(s["fontScalePct"], 100);
  EXPECT_EQ(h.call("ping_activity").code(), "not_authenticated");
}

TEST_F(StatusTest, IndustryDecidesLayoutStartScreenAndFields) {
  struct Case {
    std::string industry;
    std::vector<std::string> modules;
    json layout, start;
  };
  // The vehicles module gives a service layout, otherwise quick_sale gives retail, otherwise the
  // industry decides: oil_change falls to service and general_store to retail. The start screen
  // follows the industry, as auto_workshop opens on job_cards. For bakery both are null, even with
  // vehicles on.
  const std::vector<Case> cases = {
      {"general_store", {"vehicles", "quick_sale"}, "service", "pos"},  // vehicles wins
      {"oil_change", {"quick_sale"}, "retail", "pos"},
      {"oil_change", {}, "service", "pos"},
      {"general_store", {}, "retail", "pos"},
      {"auto_workshop", {"vehicles"}, "service", "job_cards"},
      {"bakery", {"vehicles"}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    set_industry(c.industry, c.modules);
    json s = status();
    EXPECT_EQ(s["industry"], c.industry);
    EXPECT_EQ(s["layout"], c.layout) << c.industry;
    EXPECT_EQ(s["startScreen"], c.start) << c.industry;
    EXPECT_EQ(s["modules"].size(), c.modules.size());
  }
  // Relies on bakery, the last case above, still being the stored industry.
  EXPECT_EQ(status()["productFields"], json::array());
  set_industry("tyre_shop", {"services", "vehicles"});
  json s = status();
  EXPECT_EQ(s["modules"], json({"vehicles", "services"}));  // module order, not row order
  EXPECT_EQ(s["productFields"], json({"code", "barcode", "brand", "tyre_size", "unit", "reorder", "supplier"}));
  EXPECT_EQ(s["customerFields"], json({"phone", "vehicles", "company", "address"}));
}

TEST_F(StatusTest, StatusReadsTheClockWithoutMovingTheMark) {
  h.exec("INSERT INTO app_meta (key, value) VALUES ('last_seen_utc', '2026-10-09T09:15:00.000Z') "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  // The mark is at 09:15 and the clock at 08:15, hence 60 minutes behind.
  json s = status();
  EXPECT_EQ(s["clock"]["state"], "behind");
  EXPECT_EQ(s["clock"]["minutesBehind"], 60);
  // Moves the clock to 11:15, past the mark, so the state is ok; the mark must still read 09:15
  // afterwards.
  h.advance(3h);
  EXPECT_EQ(status()["clock"]["state"], "ok");
  EXPECT_EQ(mark(), "2026-10-09T09:15:00.000Z");
}

TEST_F(StatusTest, ConfirmClockNeedsAnAdminsSecret) {
  auto admin = add_user("Owner", "owner", Role::admin, AuthKind::password, "owner pass");
  auto cashier = add_user("Cash", "cash", Role::cashier, AuthKind::pin, "6666");
  // Two hours ahead of the 08:15 clock, which gives the 120 minutes in the audit entry below.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('last_seen_utc', '2026-10-09T10:15:00.000Z') "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  // Starts the counter above zero so that its reset by a correct PIN can be seen.
  h.exec("UPDATE users SET failed_attempts = 3 WHERE username = 'cash'");

  // The secret is checked before the role: the cashier's correct PIN clears the failed attempts
  // and stamps the login time, and then the call is refused.
  auto forbidden = h.call("confirm_clock", {{"adminUserId", cashier}, {"secret", "6666"}});
  EXPECT_EQ(forbidden.code(), "forbidden");
  EXPECT_EQ(forbidden.message_key(), "errors.forbidden");
  EXPECT_EQ(row("SELECT failed_attempts, last_login_at FROM users WHERE id = ?1", cashier),
            json({0, "2026-10-09T08:15:00.000Z"}));
  // A wrong secret answers invalid_pin even for a password account, and counts as a failed
  // attempt.
  auto wrong = h.call("confirm_clock", {{"adminUserId", admin}, {"secret", "0000"}});
  EXPECT_EQ(wrong.code(), "invalid_pin");
  EXPECT_EQ(row("SELECT failed_attempts FROM users WHERE id = ?1", admin), json({1}));
  // An unknown user gets the same code as a wrong secret.
  EXPECT_EQ(h.call("confirm_clock", {{"adminUserId", 999}, {"secret", "x"}}).code(), "invalid_pin");
  // None of the refused calls moved the mark or wrote an audit entry.
  EXPECT_EQ(mark(), "2026-10-09T10:15:00.000Z");
  EXPECT_TRUE(audit("clock_confirm").empty());
  EXPECT_TRUE(h.call("confirm_clock", {{"adminUserId", admin}}).bad_args());

  // Nobody signed in; the admin's secret is enough.
  auto ok = h.call("confirm_clock", {{"adminUserId", admin}, {"secret", "owner pass"}});
  ASSERT_TRUE(ok.ok()) << ok;
  EXPECT_EQ(ok.body["state"], "ok");
  EXPECT_EQ(ok.body["lastSeen"], ok.body["now"]);
  EXPECT_EQ(ok.body["minutesBehind"], 0);
  EXPECT_EQ(ok.body["daysAhead"], 0);
  // Confirming moves the mark back from 10:15 to the current 08:15, so the clock is no longer
  // behind.
  EXPECT_EQ(mark(), "2026-10-09T08:15:00.000Z");
  auto entries = audit("clock_confirm");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["user_id"], admin);
  EXPECT_EQ(entries[0]["entity"], "system");
  EXPECT_EQ(entries[0]["entity_id"], nullptr);
  // The entry keeps the clock state from before the reset; after it, just the new time.
  EXPECT_EQ(entries[0]["before"]["state"], "behind");
  EXPECT_EQ(entries[0]["before"]["minutesBehind"], 120);
  EXPECT_EQ(entries[0]["after"], json({{"now", "2026-10-09T08:15:00.000Z"}}));
  // The secret must not reach the audit log in any entry.
  EXPECT_EQ(all_audit_text().find("owner pass"), std::string::npos);

  // Already ok: the mark is set again and the entry written all the same.
  h.advance(1min);
  ASSERT_TRUE(h.call("confirm_clock", {{"adminUserId", admin}, {"secret", "owner pass"}}).ok());
  EXPECT_EQ(mark(), "2026-10-09T08:16:00.000Z");
  EXPECT_EQ(audit("clock_confirm").size(), 2u);
}
