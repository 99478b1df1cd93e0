// The loyalty ledger: points earned, spent, returned and adjusted, replayed
// first in first out into the points that expire; the bill's postings; and
// the loyalty window with its adjustment and card commands.
#include "db/repo/loyalty.h"
#include "db/repo/memberships.h"
#include "retail_fixture.h"
#include "services/loyalty.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// Gives the tests one customer with an open loyalty account. The expiry tests write ledger rows
// straight through the repository, with dates of their own, and then run the expiry for a chosen
// day, so no result depends on the real clock.
class LoyaltyTest : public RetailTest {
 protected:
  // The module has to be on for the window's commands, which answer "module_off" without it. The
  // account is opened here because post() needs an account id to write to.
  void SetUp() override {
    RetailTest::SetUp();
    set_module("loyalty", true);
    customer_ = add_customer("Ali");
    account_ = in_tx([&](db::Connection& c) {
                 return qalix::db::loyalty::ensure_loyalty_account(c, customer_, "2026-01-01T00:00:00Z");
               }).value();
  }

  // Writes one ledger row below the window's checks, so a test may take away more than the account
  // holds. Points taken are passed as negative numbers, and account 0 stands for the fixture's
  // own. The ASSERT leaves only this helper: after a failed posting the test itself runs on.
  void post(std::optional<std::int64_t> invoice, const std::string& kind, std::int64_t points,
            std::optional<std::string> expires, const std::string& at, std::int64_t account = 0) {
    auto r = in_tx([&](db::Connection& c) {
      return qalix::db::loyalty::post_loyalty_transaction(c, account ? account : account_, invoice, kind, points, 0,
                                                          expires, "", at, std::nullopt);
    });
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // Runs the expiry over all accounts and answers the total number of points it took. Only `today`
  // decides what has expired; the second argument is just the time stamped on the rows. A failure
  // is reported and answers -1, which no test expects as a total.
  std::int64_t expire(const std::string& today) {
    auto r = in_tx([&](db::Connection& c) {
      return qalix::services::loyalty::expire_loyalty_points(c, today, "2026-06-01T00:00:00.000Z");
    });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : -1;
  }

  // Reads the balance stored on the account, not the sum of its rows; comparing it with
  // ledger_sum() shows that the two have stayed in step.
  std::int64_t balance(std::int64_t account = 0) {
    return scalar("SELECT points_balance FROM loyalty_accounts WHERE id = " + std::to_string(account ? account : account_));
  }
  // SUM over no rows is NULL in SQL, so COALESCE makes an account without postings count as 0.
  std::int64_t ledger_sum(std::int64_t account = 0) {
    return scalar("SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE account_id = " +
                  std::to_string(account ? account : account_));
  }
  // Changes the shop's setting only. Rows posted by post() keep the expiry date they were given,
  // whatever number of days is set here.
  void expiry_days(int days) { h.exec("UPDATE shop_settings SET loyalty_expiry_days = " + std::to_string(days)); }

  std::int64_t customer_ = 0, account_ = 0;
};

TEST_F(LoyaltyTest, TheWorkedExampleExpiresOnlyWhatIsLeftOfTheLaterEarning) {
  expiry_days(30);
  post(std::nullopt, "earn", 100, "2026-02-04", "2026-01-05T10:00:00.000Z");
  post(std::nullopt, "earn", 50, "2026-02-19", "2026-01-20T10:00:00.000Z");
  // The 120 points use up the first earning's 100 and 20 of the second's 50, so 30 are left, all
  // of them due on 2026-02-19.
  post(std::nullopt, "redeem", -120, std::nullopt, "2026-01-25T10:00:00.000Z");
  // The first earning is past its date by now, but it was already spent in full, so nothing is
  // taken and the balance stays at 30.
  EXPECT_EQ(expire("2026-02-10"), 0);
  EXPECT_EQ(balance(), 30);
  EXPECT_EQ(expire("2026-02-20"), 30);
  EXPECT_EQ(balance(), 0);
  // An expiry row names no bill, user, value or expiry date of its own, and its time is the one
  // handed in, not the day the expiry ran for.
  EXPECT_EQ(text_row("SELECT kind, points, invoice_id, user_id, value_paisa, expires_on, note, at FROM "
                     "loyalty_transactions ORDER BY id DESC LIMIT 1"),
            json::array({"expire", -30, nullptr, nullptr, 0, nullptr, "", "2026-06-01T00:00:00.000Z"}));
  EXPECT_EQ(expire("2026-02-20"), 0) << "a second run the same day posts nothing";
}

TEST_F(LoyaltyTest, PointsAreValidOnTheirLastDayAndExpireOnce) {
  expiry_days(30);
  post(std::nullopt, "earn", 100, "2026-03-01", "2026-01-30T10:00:00.000Z");
  // The date on an earning is its last valid day: on 2026-03-01 the 100 points still count, and a
  // day later they go.
  EXPECT_EQ(expire("2026-03-01"), 0);
  EXPECT_EQ(expire("2026-03-02"), 100);
  EXPECT_EQ(expire("2026-03-02"), 0);
  EXPECT_EQ(expire("2026-04-30"), 0);
  EXPECT_EQ(balance(), 0);
  EXPECT_EQ(ledger_sum(), 0);
}

TEST_F(LoyaltyTest, AReturnTakesBackThePointsOfItsOwnBillFirst) {
  expiry_days(30);
  const auto c = customer_;
  const auto bill1 = add_invoice(c, "2026-01-30"), bill2 = add_invoice(c, "2026-03-02");
  post(bill1, "earn", 100, "2026-03-01", "2026-01-30T10:00:00.000Z");
  post(bill2, "earn", 100, "2026-04-01", "2026-02-01T10:00:00.000Z");
  // The reversal names bill 2, so it takes that bill's 100 points although bill 1's are older.
  // Taken oldest first, it would leave only points due on 2026-04-01, and the run below would
  // answer 0.
  post(bill2, "reverse", -100, std::nullopt, "2026-02-15T10:00:00.000Z");
  EXPECT_EQ(expire("2026-03-02"), 100) << "bill 1's points are still there and expire";
}

TEST_F(LoyaltyTest, ARedemptionUsesTheOldestPointsSoNothingExpires) {
  expiry_days(30);
  post(std::nullopt, "earn", 100, "2026-03-01", "2026-01-30T10:00:00.000Z");
  post(std::nullopt, "earn", 100, "2026-04-01", "2026-02-01T10:00:00.000Z");
  // This posting names no bill, so it takes the oldest points, those due on 2026-03-01. What
  // remains is valid until 2026-04-01 and survives the run on 2026-03-02.
  post(std::nullopt, "redeem", -100, std::nullopt, "2026-02-15T10:00:00.000Z");
  EXPECT_EQ(expire("2026-03-02"), 0);
}

TEST_F(LoyaltyTest, AdjustmentsNeverExpireAndALargeTakeAwayIsNotCarriedAsDebt) {
  expiry_days(30);
  post(std::nullopt, "earn", 40, "2026-03-01", "2026-01-30T10:00:00.000Z");
  // Only 40 points are there to take. The other 60 are not held against the next earning, so its
  // 70 points expire whole rather than as 10.
  post(std::nullopt, "adjust", -100, std::nullopt, "2026-02-01T10:00:00.000Z");
  post(std::nullopt, "earn", 70, "2026-03-10", "2026-02-05T10:00:00.000Z");
  // Without an expiry date these 500 points are never due, and they do not add to the 70 expected
  // below.
  post(std::nullopt, "adjust", 500, std::nullopt, "2026-02-06T10:00:00.000Z");
  EXPECT_EQ(expire("2026-03-11"), 70) << "the later earning starts fresh; the adjustment stays";
}

TEST_F(LoyaltyTest, NoExpiryWhileTheSettingIsZero) {
  expiry_days(0);
  // The earning's date is long past on the day of the run, so only the setting of 0 keeps the
  // points.
  post(std::nullopt, "earn", 100, "2026-01-01", "2025-12-01T10:00:00.000Z");
  EXPECT_EQ(expire("2026-12-31"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM loyalty_transactions WHERE kind = 'expire'"), 0);
}

TEST_F(LoyaltyTest, AShortenedSettingNeverExpiresTheSamePointsTwice) {
  // Earned under 90 days, then under 10: the newer layer expires first.
  expiry_days(10);
  post(std::nullopt, "earn", 100, "2026-04-30", "2026-01-30T10:00:00.000Z");
  post(std::nullopt, "earn", 50, "2026-02-10", "2026-01-31T10:00:00.000Z");
  // The expiry row has to count against the layer it came from. Replayed as an ordinary spending
  // it would eat into the older 100, the newer 50 would look unspent, and the next day's run would
  // take them again.
  EXPECT_EQ(expire("2026-02-11"), 50);
  EXPECT_EQ(expire("2026-02-12"), 0);
  // The older earning is untouched by the first expiry and goes in full, which brings the balance
  // to exactly 0.
  EXPECT_EQ(expire("2026-05-01"), 100);
  EXPECT_EQ(expire("2026-05-02"), 0);
  EXPECT_EQ(balance(), 0);
}

TEST_F(LoyaltyTest, TwoAccountsGetOnePostingEachInAccountOrder) {
  expiry_days(5);
  const auto other = add_customer("Bilal");
  const auto acc2 = in_tx([&](db::Connection& c) {
                      return qalix::db::loyalty::ensure_loyalty_account(c, other, "2026-01-01T00:00:00Z");
                    }).value();
  // Asking again for the same customer answers the account already there instead of opening a
  // second one.
  EXPECT_EQ(in_tx([&](db::Connection& c) { return qalix::db::loyalty::ensure_loyalty_account(c, other, "x"); }).value(),
            acc2);
  // The second account earns first, so the order checked below can only come from the account ids
  // and not from the order of the earnings. The run answers the total of both, 7 + 3 = 10.
  post(std::nullopt, "earn", 7, "2026-01-10", "2026-01-05T10:00:00.000Z", acc2);
  post(std::nullopt, "earn", 3, "2026-01-10", "2026-01-05T10:00:00.000Z");
  EXPECT_EQ(expire("2026-01-11"), 10);
  EXPECT_EQ(text_row("SELECT GROUP_CONCAT(account_id || ':' || points) FROM (SELECT account_id, points FROM "
                     "loyalty_transactions WHERE kind = 'expire' ORDER BY id)")[0],
            std::to_string(account_) + ":-3," + std::to_string(acc2) + ":-7");
  EXPECT_EQ(balance(acc2), ledger_sum(acc2));
}

TEST_F(LoyaltyTest, ABillPostsRedeemThenEarnWithTheExpiryDate) {
  expiry_days(365);
  const auto bill = add_invoice(customer_, "2026-03-01");
  // The bill redeems 200 points worth 20000 paisa and earns 5. The redemption is stored as a
  // negative number with its value and no expiry date; the earning has value 0 and is valid for
  // 365 days, until 2027-03-01.
  ASSERT_TRUE(in_tx([&](db::Connection& c) {
                return qalix::services::loyalty::post_bill_loyalty(c, bill, customer_, 200, 20000, 5, "2026-03-01",
                                                                   "2026-03-01T10:00:00.000Z", admin_id);
              }).ok());
  EXPECT_EQ(text_row("SELECT GROUP_CONCAT(kind || ' ' || points || ' ' || value_paisa || ' ' || "
                     "COALESCE(expires_on, '-'), ', ') FROM (SELECT * FROM loyalty_transactions ORDER BY id)")[0],
            "redeem -200 20000 -, earn 5 0 2027-03-01");
  // A customer bill that neither redeems nor earns creates no account.
  const auto walk = add_customer("Walk");
  ASSERT_TRUE(in_tx([&](db::Connection& c) {
                return qalix::services::loyalty::post_bill_loyalty(c, bill, walk, 0, 0, 0, "2026-03-01", "x", admin_id);
              }).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM loyalty_accounts WHERE customer_id = " + std::to_string(walk)), 0);
  // With false as first argument there is no expiry date, even though a number of days is given.
  // The next line counts over the year's end: 16 days to 31 December and 14 more.
  EXPECT_EQ(qalix::services::loyalty::loyalty_expiry_date(false, "2026-03-01", 30), std::nullopt);
  EXPECT_EQ(qalix::services::loyalty::loyalty_expiry_date(true, "2026-12-15", 30), "2027-01-14");
}

TEST_F(LoyaltyTest, TheWindowAdjustsAndChecksPoints) {
  const auto c = add_customer("Sara");
  auto view = ok("loyalty_account", {{"customerId", c}});
  EXPECT_EQ(view, json::parse(R"({"customerId":)" + std::to_string(c) +
                              R"(,"cardNo":"","points":0,"valuePaisa":0,"minRedeemPoints":100,"history":[]})"));
  // Looking at a customer without an account shows zeros and must not open one.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM loyalty_accounts WHERE customer_id = " + std::to_string(c)), 0);

  struct Case {
    std::int64_t points;
    std::string reason;
    std::string want;
  };
  // Refused are zero, more than a million either way, and a take-away from an empty balance. The
  // last reason is six characters as typed but only "ab" once trimmed, which is too short, while
  // "fix" with three passes.
  for (const auto& k : std::vector<Case>{{0, "fix", "errors.loyaltyPoints"},
                                         {1000001, "fix", "errors.loyaltyPoints"},
                                         {-1000001, "fix", "errors.loyaltyPoints"},
                                         {-1, "fix", "errors.loyaltyPoints"},
                                         {5, "  ab  ", "errors.reasonRequired"}})
    EXPECT_EQ(refusal("adjust_loyalty", {{"customerId", c}, {"points", k.points}, {"reason", k.reason}}), k.want)
        << k.points;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM loyalty_transactions"), 0) << "nothing written by a refusal";

  auto after = ok("adjust_loyalty", {{"customerId", c}, {"points", 120}, {"reason", " welcome gift "}});
  EXPECT_EQ(after["points"], 120);
  // The 120 points are worth 100 paisa each, hence 12000.
  EXPECT_EQ(after["valuePaisa"], 12000);
  EXPECT_EQ(after["history"][0]["note"], "welcome gift");
  EXPECT_EQ(after["history"][0]["expiresOn"], nullptr);
  // Taking 121 from 120 would leave -1 and is refused; taking exactly 120 is allowed and ends at
  // 0.
  EXPECT_EQ(refusal("adjust_loyalty", {{"customerId", c}, {"points", -121}, {"reason", "fix"}}),
            "errors.loyaltyPoints");
  EXPECT_EQ(ok("adjust_loyalty", {{"customerId", c}, {"points", -120}, {"reason", "fix"}})["points"], 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'loyalty_adjust'"), 2);
  EXPECT_EQ(refusal("adjust_loyalty", {{"customerId", 999999}, {"points", 5}, {"reason", "fix"}}), "internal")
      << "an unknown customer writes nothing";

  // The value shown follows the current setting: the same 120 points at 50 paisa each now make
  // 6000.
  h.exec("UPDATE shop_settings SET loyalty_point_value_paisa = 50");
  EXPECT_EQ(ok("adjust_loyalty", {{"customerId", c}, {"points", 120}, {"reason", "again"}})["valuePaisa"], 6000);

  set_module("loyalty", false);
  EXPECT_EQ(refusal("loyalty_account", {{"customerId", c}}), "module_off");
}

TEST_F(LoyaltyTest, CardsAreUniqueAndBlankRemovesThem) {
  const auto a = add_customer("A"), b = add_customer("B");
  EXPECT_EQ(ok("set_loyalty_card", {{"customerId", a}, {"cardNo", " LC-1 "}})["cardNo"], "LC-1");
  EXPECT_EQ(refusal("set_loyalty_card", {{"customerId", b}, {"cardNo", "LC-1"}}), "errors.loyaltyCard");
  // Card numbers are compared with their case, so "lc-1" is another card than "LC-1". Setting a
  // customer's own number again, as in the next line, is no clash with himself.
  EXPECT_EQ(ok("set_loyalty_card", {{"customerId", b}, {"cardNo", "lc-1"}})["cardNo"], "lc-1");
  EXPECT_EQ(ok("set_loyalty_card", {{"customerId", a}, {"cardNo", "LC-1"}})["cardNo"], "LC-1");
  EXPECT_EQ(ok("set_loyalty_card", {{"customerId", a}, {"cardNo", "   "}})["cardNo"], "");
  // A removed card is stored as NULL, though the window shows it as empty text.
  EXPECT_EQ(text_row("SELECT card_no FROM loyalty_accounts WHERE customer_id = " + std::to_string(a))[0], nullptr);
  EXPECT_EQ(refusal("set_loyalty_card", {{"customerId", a}, {"cardNo", std::string(31, '7')}}), "errors.tooLong");
  EXPECT_EQ(ok("set_loyalty_card", {{"customerId", a}, {"cardNo", std::string(30, '7')}})["cardNo"],
            std::string(30, '7'));
  // Each card set is one entry with the card before and after; a refused one writes none.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'loyalty_card'"), 5);
  EXPECT_EQ(text_row("SELECT entity, entity_id, before_json, after_json FROM audit_log "
                     "WHERE action = 'loyalty_card' ORDER BY id DESC LIMIT 1"),
            json::array({"customer", std::to_string(a), R"({"cardNo":""})",
                         R"({"cardNo":")" + std::string(30, '7') + R"("})"}));
}

TEST_F(LoyaltyTest, TheHistoryListsThe200NewestButCountsAll) {
  for (int i = 0; i < 250; ++i)
    post(std::nullopt, "adjust", 1, std::nullopt, "2026-01-01T00:00:00.000Z");
  auto view = ok("loyalty_account", {{"customerId", customer_}});
  // The points come from the whole ledger and not from the rows listed, so cutting the history at
  // 200 does not change them.
  EXPECT_EQ(view["points"], 250);
  EXPECT_EQ(view["history"].size(), 200u);
}

}  // namespace

namespace {

// A membership recount follows the live usage rows, and never revives an
// expired or cancelled membership.
TEST_F(LoyaltyTest, AMembershipRecountKeepsExpiredAndCancelled) {
  const auto plan = add_plain_product("Wash Plan");
  // A membership without a total is stored with NULL in washes_total, as for the period kind
  // below, and so has no number of washes to run out of.
  auto membership = [&](const std::string& kind, const std::string& status, std::optional<std::int64_t> total) {
    return insert("INSERT INTO memberships (uuid, customer_id, plan_product_id, kind, washes_total, starts_on, status, "
                  "created_at, updated_at) VALUES (" + q(new_ulid()) + ", " + std::to_string(customer_) + ", " +
                  std::to_string(plan) + ", " + q(kind) + ", " + opt(total) + ", '2026-01-01', " + q(status) +
                  ", 'x', 'x')");
  };
  // A use taken back stays as a row with reversed_at filled in; the recount has to skip it.
  auto use = [&](std::int64_t m, int count, bool reversed) {
    insert("INSERT INTO membership_usage (membership_id, used_on, count, reversed_at) VALUES (" + std::to_string(m) +
           ", '2026-02-01', " + std::to_string(count) + ", " + (reversed ? "'r'" : "NULL") + ")");
  };
  const auto count10 = membership("count", "active", 10), expired = membership("count", "expired", 10),
             cancelled = membership("period", "cancelled", std::nullopt), period = membership("period", "active", std::nullopt);
  // The live uses are 8 + 2 = 10 of 10, which makes the card used up; the reversed 5 must not
  // bring it to 15.
  use(count10, 8, false);
  use(count10, 2, false);
  use(count10, 5, true);
  use(expired, 1, false);
  use(cancelled, 1, false);
  use(period, 3, false);
  for (auto m : {count10, expired, cancelled, period})
    ASSERT_TRUE(in_tx([&](db::Connection& c) { return db::memberships::recount_membership_usage(c, m, "t"); }).ok());
  auto state = [&](std::int64_t m) {
    return text_row("SELECT washes_used, status FROM memberships WHERE id = " + std::to_string(m));
  };
  EXPECT_EQ(state(count10), json::array({10, "used_up"}));
  EXPECT_EQ(state(expired), json::array({1, "expired"}));
  EXPECT_EQ(state(cancelled), json::array({1, "cancelled"}));
  EXPECT_EQ(state(period), json::array({3, "active"}));
  // With the 2 taken back, 8 of 10 remain and "used_up" returns to "active". The expired card also
  // has washes left, 1 of 10 used, yet keeps its status.
  h.exec("UPDATE membership_usage SET reversed_at = 'r' WHERE membership_id = " + std::to_string(count10) +
         " AND count = 2");
  ASSERT_TRUE(in_tx([&](db::Connection& c) { return db::memberships::recount_membership_usage(c, count10, "t"); }).ok());
  EXPECT_EQ(state(count10), json::array({8, "active"}));
}

}  // namespace
