// Staff: listing order, saving with its checks, the user link and the audit.
#include "users_fixture.h"

namespace qalix::test {
namespace {

// Both save_staff and list_staff answer with a list of members, each holding the saved fields
// under "data" and the linked user's name beside them. Tests with one member therefore read
// body[0], and check rows and audit entries through SQL.
class StaffTest : public UsersTest {
 protected:
  // Saving needs an admin session, so each test starts with one.
  void SetUp() override {
    admin_ = add_user("Owner", "owner", Role::admin);
    sign_in(admin_);
  }
  // joiningDate and userId are left out; tests that need them add them to the result.
  static json staff(std::string name, std::string role = "mechanic", bool active = true) {
    return {{"name", name}, {"role", role}, {"phone", ""}, {"cnic", ""}, {"isActive", active}};
  }
  // A null id creates a member, a number updates that one.
  Answer save(const json& id, const json& input) { return h.call("save_staff", {{"id", id}, {"input", input}}); }
  std::int64_t admin_ = 0;
};

// Ali would come first by name but is inactive, so his last place shows that the active flag
// outranks the name.
TEST_F(StaffTest, ListsActiveFirstEachGroupByNameIgnoringCase) {
  ASSERT_TRUE(save(nullptr, staff("zeb")).ok());
  ASSERT_TRUE(save(nullptr, staff("Ali", "washer", false)).ok());
  ASSERT_TRUE(save(nullptr, staff("bilal")).ok());
  auto all = save(nullptr, staff("Asad"));
  ASSERT_TRUE(all.ok()) << all;
  std::vector<std::string> names;
  // The last save's answer is itself the full list, inactive members included.
  for (const auto& m : all.body) names.push_back(m["data"]["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Asad", "bilal", "zeb", "Ali"}));

  auto active = h.call("list_staff", {{"includeInactive", false}});
  ASSERT_TRUE(active.ok()) << active;
  EXPECT_EQ(active.body.size(), 3u);
  // Searched in the dumped text because operator[] on a non-const json object adds a missing key
  // as null, which would make an absent field look like a null one.
  EXPECT_EQ(active.body[0].dump().find("\"userName\":null") != std::string::npos, true);
}

TEST_F(StaffTest, CreateWritesStampsAndAnAuditEntry) {
  auto r = save(nullptr, staff("  Kamran  "));
  ASSERT_TRUE(r.ok()) << r;
  const std::int64_t id = r.body[0]["id"];
  EXPECT_EQ(r.body[0]["data"]["name"], "Kamran");
  // The comparison gives 1 when both stamps are equal, and 26 is the length of a ULID.
  auto stamps = row("SELECT created_at = updated_at, created_by, updated_by, length(uuid) FROM staff WHERE id = ?1", id);
  EXPECT_EQ(stamps, json::array({1, admin_, admin_, 26}));
  // A creation has no earlier state, so before_json is NULL.
  auto audit = row("SELECT action, entity, entity_id, before_json IS NULL FROM audit_log WHERE entity = 'staff'");
  EXPECT_EQ(audit, json::array({"create", "staff", std::to_string(id), 1}));
}

TEST_F(StaffTest, RefusalsWriteNothing) {
  struct Case {
    json input;
    json id;
    std::string key;
  };
  json long_phone = staff("A");
  long_phone["phone"] = std::string(41, '1');
  json long_cnic = staff("A");
  long_cnic["cnic"] = std::string(21, '1');
  json bad_date = staff("A");
  // Well formed, but February has no 30th: the check covers the calendar as well as the pattern.
  bad_date["joiningDate"] = "2024-02-30";
  json empty_date = staff("A");
  // An empty date is refused, not taken as absent.
  empty_date["joiningDate"] = "";
  json no_user = staff("A");
  no_user["userId"] = 999;
  const std::vector<Case> cases = {
      {staff("   "), nullptr, "errors.nameRequired"},     {staff(std::string(81, 'x')), nullptr, "errors.nameRequired"},
      {long_phone, nullptr, "errors.tooLong"},            {long_cnic, nullptr, "errors.tooLong"},
      {bad_date, nullptr, "errors.dateFormat"},           {empty_date, nullptr, "errors.dateFormat"},
      {no_user, nullptr, "errors.staffUser"},             {staff("A"), 12345, "errors.notFound"},
  };
  for (const auto& c : cases) {
    auto r = save(c.id, c.input);
    EXPECT_EQ(r.message_key(), c.key) << c.input.dump();
  }
  // Checked once after all the cases: a single row written by any of them would show.
  EXPECT_EQ(row("SELECT COUNT(*) FROM staff"), json::array({0}));
  EXPECT_EQ(row("SELECT COUNT(*) FROM audit_log WHERE entity = 'staff'"), json::array({0}));
  // 80 characters pass where 81 were refused above, which fixes the limit. It runs last because it
  // does write a row.
  EXPECT_TRUE(save(nullptr, staff(std::string(80, 'x'))).ok());
}

// The role fails before the command's own checks, so the answer is bad arguments and not a message
// key as for the refusals above.
TEST_F(StaffTest, UnknownRoleIsRefusedWhileDecoding) {
  auto r = save(nullptr, staff("A", "chef"));
  EXPECT_TRUE(r.bad_args()) << r;
}

TEST_F(StaffTest, UserLinkAcceptsInactiveUsersAndNullRemovesIt) {
  const auto cashier = add_user("Sana", "sana", Role::cashier, AuthKind::pin, "1234", /*active=*/false);
  json in = staff("Sana");
  in["userId"] = cashier;
  auto r = save(nullptr, in);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body[0]["userName"], "Sana");
  const std::int64_t id = r.body[0]["id"];
  // Unlinking is an explicit null sent with the rest of the member's data.
  in["userId"] = nullptr;
  r = save(id, in);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_TRUE(r.body[0]["userName"].is_null());
  // The creation left an entry too, so the newest is taken; its earlier state must still hold the
  // removed link.
  auto audit = row("SELECT action, json_extract(before_json, '$.userId') FROM audit_log WHERE entity = 'staff' "
                   "ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(audit, json::array({"update", cashier}));
}

TEST_F(StaffTest, PakistaniPhoneAndCnicAreNormalised) {
  json in = staff("Bilal");
  in["phone"] = "+92 300 1234567";
  in["cnic"] = "3520212345671";
  auto r = save(nullptr, in);
  ASSERT_TRUE(r.ok()) << r;
  // The country prefix +92 becomes the leading 0 and the spaces go.
  EXPECT_EQ(r.body[0]["data"]["phone"], "03001234567");
  // Thirteen bare digits are grouped as 5, 7 and 1.
  EXPECT_EQ(r.body[0]["data"]["cnic"], "35202-1234567-1");
  EXPECT_EQ(row("SELECT phone_key FROM staff"), json::array({"03001234567"}));
}

TEST_F(StaffTest, OnlyAnAdminSavesAndDeletedRowsAreNotFound) {
  ASSERT_TRUE(save(nullptr, staff("A")).ok());
  {
    // The braces end the lock before the next command needs the database.
    auto conn = h.state().db.lock();
    ASSERT_TRUE(conn->exec("UPDATE staff SET deleted_at = '2026-01-01T00:00:00.000Z'").ok());
  }
  EXPECT_EQ(h.call("list_staff", {{"includeInactive", true}}).body.size(), 0u);
  // The table was empty, so the member saved above has id 1. The row still exists, yet a deleted
  // one answers like a missing one.
  EXPECT_EQ(save(1, staff("B")).code(), "not_found");
  const auto cashier = add_user("Cash", "cash", Role::cashier);
  sign_in(cashier);
  EXPECT_EQ(save(nullptr, staff("C")).code(), "forbidden");
  // A cashier may read the list, though not save to it.
  EXPECT_TRUE(h.call("list_staff", {{"includeInactive", false}}).ok());
}

}  // namespace
}  // namespace qalix::test
