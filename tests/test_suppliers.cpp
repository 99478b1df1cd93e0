// Suppliers: the register's search, the unique company name, the phone key,
// and deleting only a supplier whose balance is settled.
#include "customers_fixture.h"

namespace qalix::test {
namespace {

// Drives the supplier commands through the harness and compares the answers with the rows and
// audit entries they leave. Inputs come from supplier(), go out through save(), and are looked up
// again with names(), which returns the company names in the order the list gave them. State
// builds up within a test, so later checks depend on the saves, deletes and direct SQL before
// them.
class SuppliersTest : public CustomersTest {
 protected:
  static json supplier(const std::string& name, const std::string& phone = "", bool active = true) {
    return {{"companyName", name}, {"contactPerson", ""}, {"phone", phone}, {"phone2", ""},    {"email", ""},
            {"address", ""},       {"city", ""},          {"ntn", ""},      {"notes", ""}, {"isActive", active}};
  }
  // A null id creates a supplier; a number updates the one with that id.
  Answer save(const json& input, const json& id = nullptr) {
    return h.call("save_supplier", {{"id", id}, {"input", input}});
  }
  // The order is kept, so comparing the result also checks the sorting. A failed call is recorded
  // without stopping the test, as a helper that returns a value cannot use ASSERT.
  std::vector<std::string> names(const std::string& q, bool inactive = false) {
    auto r = h.call("list_suppliers", {{"q", q}, {"includeInactive", inactive}});
    EXPECT_TRUE(r.ok()) << r;
    std::vector<std::string> out;
    for (const auto& s : r.body) out.push_back(s["data"]["companyName"]);
    return out;
  }
};

TEST_F(SuppliersTest, SavesListsAndSearches) {
  // The name is stored trimmed, and the +92 prefix becomes a leading 0.
  auto r = save(supplier("  Ali Traders  ", "+92 300 1234567"));
  ASSERT_TRUE(r.ok()) << r;
  const std::int64_t ali = r.body["id"];
  EXPECT_EQ(r.body["data"]["companyName"], "Ali Traders");
  EXPECT_EQ(r.body["data"]["phone"], "03001234567");
  EXPECT_EQ(r.body["balancePaisa"], 0);
  EXPECT_EQ(r.body["products"], 0);
  EXPECT_EQ(row("SELECT phone_key FROM suppliers WHERE id = ?1", ali), json::array({"03001234567"}));
  json landline = supplier("abc Oils", "042 3576 1234");
  landline["city"] = "Lahore";
  ASSERT_TRUE(save(landline).ok());
  ASSERT_TRUE(save(supplier("ABD 50% Parts", "", false)).ok());

  // Sorting ignores case: by bytes, "Ali Traders" would come before "abc Oils". The inactive
  // supplier is left out unless asked for.
  EXPECT_EQ(names(""), (std::vector<std::string>{"abc Oils", "Ali Traders"}));
  EXPECT_EQ(names("  ", true), (std::vector<std::string>{"abc Oils", "ABD 50% Parts", "Ali Traders"}));
  EXPECT_EQ(names("lahore"), std::vector<std::string>{"abc Oils"});
  // Blanks and dashes are dropped before the phone search: 3001234567 is found inside the key
  // 03001234567, and 0300-123 as 0300123.
  EXPECT_EQ(names("300 1234567"), std::vector<std::string>{"Ali Traders"});
  EXPECT_EQ(names("0300-123"), std::vector<std::string>{"Ali Traders"});
  EXPECT_TRUE(names("123").empty());              // three digits do not search phones
  EXPECT_TRUE(names("+92 300 1234567").empty());  // digits are not rewritten for the search
  EXPECT_EQ(names("50%", true), std::vector<std::string>{"ABD 50% Parts"});
  // The underscore is matched literally; as a wildcard, a_c would find "abc Oils".
  EXPECT_TRUE(names("a_c").empty());

  auto entries = audit("create");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["entity"], "supplier");
  EXPECT_EQ(entries[0]["after"].size(), 10u);
}

TEST_F(SuppliersTest, CompanyNamesAreUniqueAmongLiveSuppliers) {
  // Saved as inactive, yet it still holds its name against the next save.
  const std::int64_t ali = save(supplier("Ali Traders", "", false)).body["id"];
  EXPECT_EQ(save(supplier("ali traders")).message_key(), "errors.supplierTaken");
  // A supplier does not clash with itself, so changing just the case of its own name is allowed.
  EXPECT_TRUE(save(supplier("ALI TRADERS"), ali).ok());
  EXPECT_TRUE(save(supplier("Ali  Traders")).ok());  // inner blanks are not collapsed
  // A name of 121 characters gets the same message key as a missing one.
  EXPECT_EQ(save(supplier(std::string(121, 'x'))).message_key(), "errors.nameRequired");
  json long_contact = supplier("Contact");
  long_contact["contactPerson"] = std::string(81, 'c');
  EXPECT_EQ(save(long_contact).message_key(), "errors.tooLong");
  EXPECT_EQ(save(supplier("Nobody"), 999).code(), "not_found");
  // Deleting frees the name, so the save below succeeds.
  ASSERT_TRUE(h.call("delete_supplier", {{"id", ali}, {"reason", "closed"}}).ok());
  EXPECT_TRUE(save(supplier("Ali Traders")).ok());
}

TEST_F(SuppliersTest, ASupplierWithABalanceCannotBeDeleted) {
  const std::int64_t id = save(supplier("Owed")).body["id"];
  // A balance of either sign blocks the delete, not just money owed one way.
  for (int balance : {1, -1}) {
    h.exec("UPDATE suppliers SET balance_paisa = " + std::to_string(balance) + " WHERE id = " + std::to_string(id));
    EXPECT_EQ(h.call("delete_supplier", {{"id", id}, {"reason", "closed"}}).message_key(), "errors.supplierHasBalance");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE deleted_at IS NULL"), 1);
  // The balance is still -1 here, so the reason is checked before the balance. Trimmed, "  ab "
  // leaves two characters, which is too short.
  EXPECT_EQ(h.call("delete_supplier", {{"id", id}, {"reason", "  ab "}}).message_key(), "errors.reasonRequired");
  h.exec("UPDATE suppliers SET balance_paisa = 0 WHERE id = " + std::to_string(id));
  auto r = h.call("delete_supplier", {{"id", id}, {"reason", "closed"}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body, nullptr);
  EXPECT_EQ(h.call("delete_supplier", {{"id", id}, {"reason", "closed"}}).code(), "not_found");
  // A deleted supplier stays hidden even when inactive ones are included.
  EXPECT_TRUE(names("", true).empty());
  EXPECT_EQ(audit("delete").back()["entity"], "supplier");
}

TEST_F(SuppliersTest, WritesNeedTheirPermissionFlags) {
  const std::int64_t id = save(supplier("Flagged")).body["id"];
  sign_in(add_user("Cash", "cash", Role::cashier));
  EXPECT_EQ(save(supplier("Mine")).code(), "forbidden");
  EXPECT_EQ(h.call("delete_supplier", {{"id", id}, {"reason", "closed"}}).code(), "forbidden");
  // Listing needs neither flag, and the result also shows that both refused writes changed
  // nothing.
  EXPECT_EQ(names(""), std::vector<std::string>{"Flagged"});
  // The new flags take effect in the session already open, without signing in again.
  h.exec("UPDATE user_permissions SET can_add_inventory = 1, can_delete_supplier = 1");
  EXPECT_TRUE(save(supplier("Mine")).ok());
  EXPECT_TRUE(h.call("delete_supplier", {{"id", id}, {"reason", "closed"}}).ok());
}

}  // namespace
}  // namespace qalix::test
