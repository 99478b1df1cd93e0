// User administration and the admin's reset of a secret, through the router.
#include <gtest/gtest.h>

#include "users_fixture.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// Builds a complete permissions object: fourteen switches, then the discount limit, which is
// "none" and 0 unless given. Callers pass 0 and 1, and the bool parameters turn them into JSON
// true and false, so the result compares equal to what the commands answer. Only the position ties
// an argument to its key, so two swapped arguments still compile and quietly test another
// permission.
json flags(bool add_inventory, bool edit_invoice, bool delete_invoice, bool delete_supplier, bool analytics,
           bool expenses, bool reports, bool edit_expense, bool delete_expense, bool dl_products, bool dl_sales,
           bool dl_purchases, bool graphs, bool stats, const char* kind = "none", std::int64_t value = 0) {
  return {{"canAddInventory", add_inventory},
          {"canEditInvoice", edit_invoice},
          {"canDeleteInvoice", delete_invoice},
          {"canDeleteSupplier", delete_supplier},
          {"canSeeAnalytics", analytics},
          {"canSeeExpenses", expenses},
          {"canSeeReports", reports},
          {"canEditExpense", edit_expense},
          {"canDeleteExpense", delete_expense},
          {"canDownloadProducts", dl_products},
          {"canDownloadSales", dl_sales},
          {"canDownloadPurchases", dl_purchases},
          {"showDashboardGraphs", graphs},
          {"showDashboardStats", stats},
          {"maxDiscountKind", kind},
          {"maxDiscountValue", value}};
}

// The second and sixth switches: a cashier may edit invoices and see expenses, and has no discount
// limit.
const json kCashierDefaults = flags(0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
// The two zeros, fourth and ninth, are canDeleteSupplier and canDeleteExpense; a manager starts
// with the other twelve.
const json kManagerDefaults = flags(1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1);
const json kAll = flags(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);

// Takes the input by value, so the caller's object stays as it was. new_user leaves the
// "permissions" key out, which makes create_user fall back on the defaults of the role; this adds
// the key for tests that want their own set.
json with_perms(json input, const json& perms) {
  input["permissions"] = perms;
  return input;
}

// Each test starts with one active admin, Owner, already signed in. The helpers wrap the commands
// in their full input shape, so a test names only what it varies. A successful login as somebody
// else takes over the session, so a test that logs in must call sign_in(admin) before it
// administers again.
class UsersAdminTest : public UsersTest {
 protected:
  void SetUp() override {
    admin = add_user("Owner", "owner", Role::admin);
    sign_in(admin);
  }
  json new_user(const std::string& name, const std::string& username, const std::string& role = "cashier",
                const std::string& kind = "pin", const std::string& secret = "1234") {
    return {{"name", name}, {"username", username}, {"role", role}, {"authKind", kind}, {"secret", secret}};
  }
  Answer create(const json& input) { return h.call("create_user", {{"input", input}}); }
  // update_user replaces the whole record, so a test repeats the values it wants to keep. The
  // username is no part of the input: an update is addressed by id alone.
  Answer update(std::int64_t id, const std::string& name, const std::string& role, bool active, const json& perms) {
    return h.call("update_user",
                  {{"input", {{"id", id}, {"name", name}, {"role", role}, {"isActive", active}, {"permissions", perms}}}});
  }
  // The row of `username` in an answer list.
  static json find(const json& list, const std::string& username) {
    for (const auto& r : list)
      if (r["username"] == username) return r;
    // A missing user comes back as JSON null and not as a failure, so check is_object() first
    // where a clear message matters.
    return nullptr;
  }
  std::int64_t admin = 0;
};

}  // namespace

TEST_F(UsersAdminTest, CreateStoresTheNormalisedUserWithRoleDefaults) {
  // Both texts carry outer spaces and the username has capitals: the name is only trimmed, while
  // the username is trimmed and lower-cased to "ali.khan".
  auto r = create(new_user("  Ali Khan ", "  Ali.Khan  "));
  ASSERT_TRUE(r.ok()) << r;
  json ali = find(r.body, "ali.khan");
  ASSERT_TRUE(ali.is_object()) << r.body;
  EXPECT_EQ(ali["name"], "Ali Khan");
  EXPECT_EQ(ali["role"], "cashier");
  EXPECT_EQ(ali["authKind"], "pin");
  EXPECT_EQ(ali["isActive"], true);
  // The clock of the fixture stands still until a test calls h.advance, so exact timestamps can be
  // compared.
  EXPECT_EQ(ali["createdAt"], "2026-10-09T08:15:00.000Z");
  EXPECT_EQ(ali["lastLoginAt"], nullptr);
  EXPECT_EQ(ali["lockedUntil"], nullptr);
  EXPECT_EQ(ali["permissions"], kCashierDefaults);
  EXPECT_EQ(h.call("list_users").body, r.body);  // the answer is the fresh list
  // Logging in with the PIN shows that the secret given to create_user is the one that works.
  EXPECT_TRUE(h.call("login", {{"userId", ali["id"]}, {"secret", "1234"}}).ok());

  // The login above made Ali, a cashier, the user of the session, and a cashier's create_user is
  // answered as forbidden.
  sign_in(admin);
  auto mgr = create(new_user("Mona", "mona", "manager", "password", "long enough"));
  ASSERT_TRUE(mgr.ok()) << mgr;
  EXPECT_EQ(find(mgr.body, "mona")["permissions"], kManagerDefaults);
  // Given permissions are stored as given, also for an admin.
  auto given = flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "percent", 10000);
  // The role alone would not give this set: a single switch is on, and the percent limit sits at
  // 10000, the highest value accepted, since the next test sees 10001 refused.
  auto adm = create(with_perms(new_user("Zara", "zara", "admin"), given));
  ASSERT_TRUE(adm.ok()) << adm;
  EXPECT_EQ(find(adm.body, "zara")["permissions"], given);
  // One row for each user: Owner from SetUp, then Ali, Mona and Zara.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_permissions"), 4);

  // The audit image names the user, never the secret, its hash or the kind.
  auto creates = audit("create");
  // Three entries for four users, because add_user in SetUp leaves no "create" entry; creates[0]
  // is therefore Ali's.
  ASSERT_EQ(creates.size(), 3u);
  EXPECT_EQ(creates[0]["before"], nullptr);
  EXPECT_EQ(creates[0]["user_id"], admin);
  // The audit log keeps the entity's id as text, hence the conversion.
  EXPECT_EQ(creates[0]["entity_id"], std::to_string(ali["id"].get<std::int64_t>()));
  EXPECT_EQ(plain(creates[0]["after"]), plain({{"name", "Ali Khan"},
                                               {"username", "ali.khan"},
                                               {"role", "cashier"},
                                               {"permissions", kCashierDefaults}}));
  // Searches the whole log and not just the create entries. An encoded Argon2 hash starts with the
  // name of its algorithm, so "argon2" would turn up if a hash had been logged.
  const std::string all = all_audit_text();
  EXPECT_EQ(all.find("1234"), std::string::npos);
  EXPECT_EQ(all.find("long enough"), std::string::npos);
  EXPECT_EQ(all.find("argon2"), std::string::npos);
}

// Rows that are wrong in two ways pin the order of the checks: discount limit, name, username,
// then secret. The counts taken before the cases must be unchanged after them.
TEST_F(UsersAdminTest, CreateRefusesBadInputInOrderAndWritesNothing) {
  ASSERT_TRUE(create(new_user("Ali", "ali.khan")).ok());
  // Switches Ali off so that the last case meets a username held by an inactive user. count()
  // serves here to read a single integer, the id.
  ASSERT_TRUE(h.call("update_user", {{"input",
                                      {{"id", count("SELECT id FROM users WHERE username = 'ali.khan'")},
                                       {"name", "Ali"},
                                       {"role", "cashier"},
                                       {"isActive", false},
                                       {"permissions", kCashierDefaults}}}})
                  .ok());
  // Taken after the set-up above, so that Ali's own create and update do not count as writes of
  // the refused cases.
  const auto users = count("SELECT COUNT(*) FROM users");
  const auto entries = audit_count();
  struct Case {
    json input;
    std::string key;
  };
  // The lengths lie one past the limits the next test accepts: 61 against 60 for a name, 33
  // against 32 for a username. "ALI.KHAN" passes the format check and is lower-cased before the
  // comparison, so it collides with "ali.khan".
  const std::vector<Case> cases = {
      {new_user("", "abc"), "errors.nameRequired"},
      {new_user("   ", "abc"), "errors.nameRequired"},
      {new_user(std::string(61, 'n'), "abc"), "errors.nameRequired"},
      {new_user(std::string(100000, 'n'), "x"), "errors.nameRequired"},  // name before username
      {new_user("Ok", "ab"), "errors.usernameFormat"},
      {new_user("Ok", std::string(33, 'a')), "errors.usernameFormat"},
      {new_user("Ok", "ali khan"), "errors.usernameFormat"},
      {new_user("Ok", ""), "errors.usernameFormat"},
      {new_user("Ok", "ab", "cashier", "pin", "x"), "errors.usernameFormat"},  // username before secret
      {new_user("Ok", "okay", "cashier", "pin", "12345"), "errors.pinFormat"},
      {new_user("Ok", "okay", "cashier", "pin", std::string(1 << 20, '1')), "errors.pinFormat"},
      {new_user("Ok", "okay", "cashier", "password", "short"), "errors.passwordFormat"},
      {new_user("Ok", "okay", "cashier", "password", " padded secret"), "errors.passwordFormat"},
      {with_perms(new_user("Ok", "okay", "cashier", "pin", "12"), flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                                    0, 0, 0, "percent", 10001)),
       "errors.discountLimit"},  // the limit is refused as the arguments are read, before the secret
      {with_perms(new_user("Ok", "okay"), flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "percent", 10001)),
       "errors.discountLimit"},
      {with_perms(new_user("Ok", "okay"), flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "percent", -1)),
       "errors.discountLimit"},
      {with_perms(new_user("Ok", "okay"), flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "amount", -1)),
       "errors.discountLimit"},
      {with_perms(new_user("Ok", "okay"),
                  flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "amount", kMaxAmountPaisa + 1)),
       "errors.discountLimit"},
      {new_user("Ok", "ALI.KHAN"), "errors.usernameTaken"},  // also when the holder is switched off
  };
  for (const auto& c : cases) {
    auto r = create(c.input);
    EXPECT_EQ(r.code(), "validation") << r;
    // The failure message is cut to 200 bytes because one input carries a PIN of 1 << 20 =
    // 1,048,576 digits.
    EXPECT_EQ(r.message_key(), c.key) << c.input.dump().substr(0, 200);
  }
  // Arguments of the wrong shape never reach the command.
  for (const json& bad : {new_user("Ok", "okay", "owner"), new_user("Ok", "okay", "Admin"),
                          new_user("Ok", "okay", "cashier", "fingerprint"), json{{"name", "Ok"}},
                          with_perms(new_user("Ok", "okay"), {{"canAddInventory", true}})}) {
    // Roles are matched exactly: "Admin" is refused although a username may be typed in capitals.
    // A permissions object with one of its sixteen keys is refused as well; the other fifteen are
    // not filled in from the role.
    EXPECT_TRUE(create(bad).bad_args()) << bad;
  }
  EXPECT_TRUE(h.call("create_user", json::object()).bad_args());
  // Sent as raw text because a json object cannot hold the same key twice. A parser that kept the
  // last "name" would create a user called B.
  EXPECT_TRUE(h.call_text("create_user", R"({"input": {"name": "A", "name": "B", "username": "dup", "role": "cashier",)"
                                         R"( "authKind": "pin", "secret": "1234"}})")
                  .bad_args());
  // Covers the validation cases and the malformed arguments together.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), users);
  EXPECT_EQ(audit_count(), entries);
}

// The counterpart of the refusals above: names of 60, usernames of 32, and amounts of 0 and
// kMaxAmountPaisa pass, where 61, 33, -1 and one more than the maximum fail.
TEST_F(UsersAdminTest, LimitsOfNamesAndDiscountsAreInclusive) {
  // The four users are created in one database, so each needs a username of its own or
  // errors.usernameTaken would hide the result.
  for (const json& ok : {new_user(std::string(60, 'n'), "abc"), new_user("Ok", std::string(32, 'z')),
                         with_perms(new_user("Amt", "amt"), flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                              "amount", 0)),
                         with_perms(new_user("Top", "top"), flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                  "amount", kMaxAmountPaisa))}) {
    auto r = create(ok);
    EXPECT_TRUE(r.ok()) << r;
  }
}

// Works through the rule by the number of active admins stored. The order of the steps matters,
// since each one relies on who is still active after the step before.
TEST_F(UsersAdminTest, AdminsCannotRemoveTheLastActiveAdmin) {
  const json perms = kAll;
  // Oneself: neither switched off nor demoted; a new name is fine.
  EXPECT_EQ(update(admin, "Owner", "admin", false, perms).message_key(), "errors.cannotDemoteSelf");
  // Owner is also the last active admin at this point, yet the answer is cannotDemoteSelf: the
  // check on oneself comes before the count of admins.
  EXPECT_EQ(update(admin, "Owner", "manager", true, perms).message_key(), "errors.cannotDemoteSelf");
  auto renamed = update(admin, "The Owner", "admin", true, perms);
  ASSERT_TRUE(renamed.ok()) << renamed;
  EXPECT_EQ(find(renamed.body, "owner")["name"], "The Owner");
  EXPECT_EQ(h.call("ping_activity").body["name"], "Owner");  // the session keeps its copy

  // An inactive admin is no active admin: demoted without a count.
  auto b = add_user("Bee", "bee", Role::admin, AuthKind::pin, "1234", false);
  // Owner is the only active admin here, so a rule that counted without first looking at Bee's own
  // state would refuse this.
  EXPECT_TRUE(update(b, "Bee", "manager", false, kManagerDefaults).ok());

  // With two active admins one may go.
  auto c = add_user("Cee", "cee", Role::admin);
  // Owner and Cee make two; after the demotion one is left, which is enough.
  EXPECT_TRUE(update(c, "Cee", "cashier", true, kCashierDefaults).ok());
  // Cee no longer counts, so Dee is the second active admin again. This time the admin is switched
  // off and keeps the role, the other way of losing one.
  auto d = add_user("Dee", "dee", Role::admin);
  EXPECT_TRUE(update(d, "Dee", "admin", false, perms).ok());

  // Fewer than two active admins stored (the acting one was switched off
  // meanwhile): another active admin can be renamed but not removed.
  auto e = add_user("Eve", "eve", Role::admin);
  {
    // Written by SQL because update_user refuses to switch off the acting user. The inner block
    // ends the hold on the connection before the next command needs the database.
    auto conn = h.state().db.lock();
    ASSERT_TRUE(conn->execute("UPDATE users SET is_active = 0 WHERE id = ?1", admin).ok());
  }
  const auto entries = audit_count();
  // Eve is now the only active admin. Owner's session still acts although the row is inactive: the
  // answer is about the last admin and not about signing in.
  EXPECT_EQ(update(e, "Eve", "manager", true, perms).message_key(), "errors.lastAdmin");
  EXPECT_EQ(update(e, "Eve", "admin", false, perms).message_key(), "errors.lastAdmin");
  EXPECT_EQ(audit_count(), entries);
  EXPECT_EQ(row("SELECT role, is_active FROM users WHERE id = ?1", e), json({"admin", 1}));
  // Role and active state stay the same, so the last active admin can take a new name and even a
  // cashier's permissions.
  EXPECT_TRUE(update(e, "Eve K", "admin", true, kCashierDefaults).ok());
}

TEST_F(UsersAdminTest, UpdateReplacesRowAndPermissionsAndAuditsEvenWithoutChange) {
  auto u = add_user("Amy", "amy", Role::cashier);
  // Moves the clock from 08:15 to 08:20, so updated_at shows that the row was written although no
  // value differs.
  h.advance(std::chrono::minutes(5));
  auto same = update(u, "Amy", "cashier", true, kCashierDefaults);
  ASSERT_TRUE(same.ok()) << same;
  EXPECT_EQ(row("SELECT updated_at, updated_by FROM users WHERE id = ?1", u), json({"2026-10-09T08:20:00.000Z", admin}));
  // The permissions row is replaced and not added to: still one for the user.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_permissions WHERE user_id = ?1", u), 1);
  auto updates = audit("update");
  ASSERT_EQ(updates.size(), 1u);
  // The image of an update has isActive but no username, unlike the image of a create.
  const json image = {{"name", "Amy"}, {"role", "cashier"}, {"isActive", true}, {"permissions", kCashierDefaults}};
  EXPECT_EQ(plain(updates[0]["before"]), plain(image));
  EXPECT_EQ(plain(updates[0]["after"]), plain(image));

  auto limited = flags(1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, "amount", 50000);
  // Changes each editable field at once, with spaces around the name to show that an update trims
  // it too.
  auto changed = update(u, " Amy B ", "manager", false, limited);
  ASSERT_TRUE(changed.ok()) << changed;
  json amy = find(changed.body, "amy");
  EXPECT_EQ(amy["name"], "Amy B");
  EXPECT_EQ(amy["role"], "manager");
  EXPECT_EQ(amy["isActive"], false);
  EXPECT_EQ(amy["permissions"], limited);
  EXPECT_EQ(changed.body.back()["username"], "amy");  // inactive users come last
  EXPECT_EQ(h.call("list_users").body, changed.body);

  const auto entries = audit_count();
  // The input is valid apart from the id, so only the missing row can cause the refusal.
  auto missing = update(9999, "X", "cashier", true, kCashierDefaults);
  EXPECT_EQ(missing.code(), "not_found");
  EXPECT_EQ(missing.message_key(), "errors.notFound");
  EXPECT_EQ(update(u, "", "cashier", true, kCashierDefaults).message_key(), "errors.nameRequired");
  EXPECT_EQ(update(u, "Amy", "cashier", true, flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "percent", 20000))
                .message_key(),
            "errors.discountLimit");
  // A null "permissions" is a malformed argument here, while create_user accepts an input without
  // the key and uses the defaults of the role.
  EXPECT_TRUE(h.call("update_user", {{"input",
                                      {{"id", u}, {"name", "A"}, {"role", "cashier"}, {"isActive", true},
                                       {"permissions", nullptr}}}})
                  .bad_args());
  EXPECT_EQ(audit_count(), entries);
}

TEST_F(UsersAdminTest, ListOrderAndStoredValues) {
  add_user("Zed", "zed", Role::admin, AuthKind::pin, "1234", false);
  add_user("amy", "amy", Role::cashier);
  add_user("Bob", "bob", Role::manager);
  add_user("carl", "carl", Role::admin);
  {
    auto conn = h.state().db.lock();
    // A lock that ended long ago, to show that the list reports the column without comparing it
    // with the clock.
    ASSERT_TRUE(conn->exec("UPDATE users SET locked_until = '2020-01-01T00:00:00.000Z' WHERE username = 'amy'").ok());
  }
  auto r = h.call("list_users");
  ASSERT_TRUE(r.ok()) << r;
  std::vector<std::string> names;
  for (const auto& u : r.body) names.push_back(u["name"]);
  // Active users come first, then admin, manager, cashier, then the name without regard to case.
  // "carl" stands before "Owner", though a byte comparison would put the capital first; "amy"
  // follows "Bob" because the role outweighs the name; Zed is an admin but inactive, so he is
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"carl", "Owner", "Bob", "amy", "Zed"}));
  EXPECT_EQ(find(r.body, "amy")["lockedUntil"], "2020-01-01T00:00:00.000Z");  // as stored, though passed
}

TEST_F(UsersAdminTest, OnlyAdminsAdminister) {
  auto m = add_user("Mona", "mona", Role::manager, AuthKind::pin, "5555");
  auto c = add_user("Cash", "cash", Role::cashier, AuthKind::pin, "6666");
  // Manager and cashier get the same refusals, so the role decides and not the permissions a
  // manager has by default.
  for (auto [id, pin] : std::vector<std::pair<std::int64_t, std::string>>{{m, "5555"}, {c, "6666"}}) {
    sign_in(id, pin);
    EXPECT_EQ(h.call("list_users").code(), "forbidden");
    EXPECT_EQ(create(new_user("X", "xyz")).code(), "forbidden");
    EXPECT_EQ(update(c, "X", "cashier", true, kCashierDefaults).code(), "forbidden");
    auto reset = h.call("reset_user_secret", {{"userId", c}, {"authKind", "pin"}, {"newSecret", "bad"}});
    EXPECT_EQ(reset.code(), "forbidden");  // before the secret is looked at
    EXPECT_EQ(reset.message_key(), "errors.forbidden");
  }
  // With no session the code is not_authenticated, distinct from the forbidden of a user who is
  // signed in without the right role.
  ASSERT_TRUE(h.call("logout", {{"reason", "done"}}).ok());
  EXPECT_EQ(h.call("list_users").code(), "not_authenticated");
}

TEST_F(UsersAdminTest, ResetGivesANewSecretAndLiftsTheLock) {
  auto c = add_user("Cash", "cash", Role::cashier, AuthKind::pin, "6666");
  // Five wrong PINs bring the account into the state the reset has to clear. The answers are
  // discarded because only the stored columns matter below.
  for (int i = 0; i < 5; ++i) (void)h.call("login", {{"userId", c}, {"secret", "0000"}});
  sign_in(admin);
  auto r = h.call("reset_user_secret", {{"userId", c}, {"authKind", "pin"}, {"newSecret", "7777"}});
  ASSERT_TRUE(r.ok()) << r;
  // Unlike create_user and update_user, this command does not answer with the user list.
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(row("SELECT auth_kind, failed_attempts, locked_until, updated_by FROM users WHERE id = ?1", c),
            json({"pin", 0, nullptr, admin}));
  // Works at once, with the clock not advanced, so the lock was lifted and did not merely run out.
  EXPECT_TRUE(h.call("login", {{"userId", c}, {"secret", "7777"}}).ok());

  // The login just above replaced the admin's session.
  sign_in(admin);
  // A reset may also change the kind of secret, here from a PIN to a password.
  ASSERT_TRUE(h.call("reset_user_secret", {{"userId", c}, {"authKind", "password"}, {"newSecret", "now a password"}})
                  .ok());
  auto resets = audit("secret_reset");
  ASSERT_EQ(resets.size(), 2u);
  // The entry holds the kind and "by", and nothing of the secret itself.
  EXPECT_EQ(resets[1]["after"], json({{"authKind", "password"}, {"by", "admin"}}));
  EXPECT_EQ(resets[1]["user_id"], admin);
  EXPECT_EQ(resets[1]["entity_id"], std::to_string(c));
  EXPECT_EQ(row("SELECT auth_kind FROM users WHERE id = ?1", c), json({"password"}));
  EXPECT_EQ(all_audit_text().find("now a password"), std::string::npos);

  const auto entries = audit_count();
  struct Case {
    json args;
    std::string code, key;
  };
  // The format follows the kind in the request and not the stored one: the user has a password by
  // now, yet "12a4" is refused as a bad PIN.
  const std::vector<Case> refused = {
      {{{"userId", 9999}, {"authKind", "pin"}, {"newSecret", "1234"}}, "not_found", "errors.notFound"},
      {{{"userId", c}, {"authKind", "pin"}, {"newSecret", "12a4"}}, "validation", "errors.pinFormat"},
      {{{"userId", c}, {"authKind", "password"}, {"newSecret", "abc"}}, "validation", "errors.passwordFormat"},
  };
  for (const auto& k : refused) {
    auto a = h.call("reset_user_secret", k.args);
    EXPECT_EQ(a.code(), k.code) << a;
    EXPECT_EQ(a.message_key(), k.key);
  }
  EXPECT_TRUE(h.call("reset_user_secret", {{"userId", c}, {"authKind", "face"}, {"newSecret", "1234"}}).bad_args());
  EXPECT_EQ(audit_count(), entries);

  // An inactive user's secret can be reset; signing in still waits for activation.
  auto off = add_user("Off", "off", Role::cashier, AuthKind::pin, "1234", false);
  ASSERT_TRUE(h.call("reset_user_secret", {{"userId", off}, {"authKind", "pin"}, {"newSecret", "4321"}}).ok());
  // The PIN is the right one, yet the code is invalid_pin: the answer does not say that the user
  // is switched off.
  EXPECT_EQ(h.call("login", {{"userId", off}, {"secret", "4321"}}).code(), "invalid_pin");
}
