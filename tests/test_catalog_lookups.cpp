// Categories, brands, warehouses, payment types and free services.
#include <gtest/gtest.h>

#include <functional>

#include "catalog_fixture.h"

namespace qalix::test {
namespace {

// Calls the save, delete and list commands of the lookup tables and compares their answers with
// the expected body or error key, reading the tables directly where the answer is not enough. A
// save with a null id adds a row, and one with an id edits that row. ok() hands back the answer's
// body, while refusal() gives the error as text, or "ok" when the call was accepted. Within a test
// the steps build on each other: ids, sort orders and list sizes depend on the rows saved or
// deleted earlier, so moving a step changes later expectations.
class LookupsTest : public CatalogTest {
 protected:
  // Builds an input that the save accepts as it stands, so a test can change one field and know
  // that field caused the refusal. A null parent makes a top-level category.
  json category(const std::string& name, json parent = nullptr) {
    return {{"parentId", parent},
            {"code", ""},
            {"name", name},
            {"name2", ""},
            {"color", ""},
            {"allowPurchase", false},
            {"commissionKind", "none"},
            {"commissionValue", 0},
            {"loyaltyPointsPer100Rupees", 1},
            {"isActive", true}};
  }
  // The new id is read back as the highest one in the table, which holds only if the save really
  // inserted a row; after a refused save this would return an older category's id.
  std::int64_t create_category(const std::string& name, json parent = nullptr) {
    ok("save_category", {{"id", nullptr}, {"input", category(name, parent)}});
    return scalar("SELECT MAX(id) FROM categories");
  }
  // Writes the row straight into the table, so no product command or its rules take part. The uuid
  // is pasted into the SQL text and must not contain a quote.
  void add_product_in(std::int64_t category_id, const std::string& uuid) {
    h.exec("INSERT INTO products (uuid, name, category_id, created_at, updated_at) VALUES ('" + uuid + "', 'P', " +
         std::to_string(category_id) + ", 'x', 'x')");
  }
};

TEST_F(LookupsTest, CategoryNamesAreUniqueAmongTheirParentsLiveChildren) {
  EXPECT_EQ(ok("list_categories"), json::array());
  const auto oils = create_category("Oils");
  EXPECT_EQ(ok("list_categories")[0]["sortOrder"], 1);
  // Names are compared without regard to case, so "OILS" collides with "Oils" under the same null
  // parent.
  EXPECT_EQ(refusal("save_category", {{"id", nullptr}, {"input", category("OILS")}}), "errors.categoryTaken");
  const auto filters = create_category("Filters");
  const auto child = create_category("Oils", filters);  // same name, another parent
  EXPECT_EQ(refusal("save_category", {{"id", nullptr}, {"input", category("oils", filters)}}), "errors.categoryTaken");
  EXPECT_EQ(refusal("save_category", {{"id", oils}, {"input", category("OILS")}}), "ok");  // its own name

  // One level only: a child cannot be a parent, a parent cannot become a child.
  EXPECT_EQ(refusal("save_category", {{"id", nullptr}, {"input", category("Deep", child)}}), "errors.categoryParent");
  // Filters already has a child, so it may not move under Oils even though Oils is itself
  // top-level.
  EXPECT_EQ(refusal("save_category", {{"id", filters}, {"input", category("Filters", oils)}}),
            "errors.categoryParent");
  // Oils is top-level and has no children here, so neither one-level rule would stop it from
  // becoming its own parent; this needs a check of its own.
  EXPECT_EQ(refusal("save_category", {{"id", oils}, {"input", category("Oils", oils)}}), "errors.categoryParent");
  EXPECT_EQ(refusal("save_category", {{"id", nullptr}, {"input", category("X", 9999)}}), "errors.categoryParent");

  // In use: live products or live children keep it; deleted products do not.
  add_product_in(oils, "P1");
  EXPECT_EQ(refusal("delete_category", {{"id", oils}, {"reason", "not needed"}}), "errors.categoryNotEmpty");
  EXPECT_EQ(refusal("delete_category", {{"id", filters}, {"reason", "not needed"}}), "errors.categoryNotEmpty");
  h.exec("UPDATE products SET deleted_at = 'x'");
  // Counted after the two refused deletes, so the one extra entry expected below belongs to the
  // successful delete alone.
  const auto audits = audit_count();
  auto left = ok("delete_category", {{"id", oils}, {"reason", " not needed "}});
  // Three categories were live; without the first Oils, Filters and its child remain.
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(audit_count(), audits + 1);
  EXPECT_EQ(refusal("delete_category", {{"id", oils}, {"reason", "again"}}), "not_found");
  EXPECT_EQ(refusal("save_category", {{"id", nullptr}, {"input", category("Oils")}}), "ok");  // the name is free
  // Oils, Filters and the child took 1, 2 and 3. The new Oils is only the third live row, yet it
  // gets 4.
  EXPECT_EQ(ok("list_categories").back()["sortOrder"], 4);  // deleted rows still count
}

TEST_F(LookupsTest, CategoryInputRules) {
  struct Case {
    std::string what;
    std::function<void(json&)> change;
    std::string want;
  };
  // Each row changes a valid input. The limits come in pairs where it matters: percent 10000
  // passes and 10001 does not. "a1b2c3d" has the same seven characters as a good colour, so a
  // length check alone would let it through. A kind may also arrive as an object with the kind as
  // its key, but its spelling is case-sensitive: "Fixed" fails as bad_args, not as a field error.
  const std::vector<Case> cases = {
      {"colour trimmed", [](json& j) { j["color"] = " #a1B2c3 "; }, "ok"},
      {"short colour", [](json& j) { j["color"] = "#abc"; }, "errors.colorFormat"},
      {"colour without #", [](json& j) { j["color"] = "a1b2c3d"; }, "errors.colorFormat"},
      {"colour not hex", [](json& j) { j["color"] = "#a1b2cg"; }, "errors.colorFormat"},
      {"inherit", [](json& j) { j["commissionKind"] = "inherit"; }, "errors.commission"},
      {"percent 10000", [](json& j) { j["commissionKind"] = "percent"; j["commissionValue"] = 10000; }, "ok"},
      {"percent 10001", [](json& j) { j["commissionKind"] = "percent"; j["commissionValue"] = 10001; },
       "errors.commission"},
      {"fixed -1", [](json& j) { j["commissionKind"] = "fixed"; j["commissionValue"] = -1; }, "errors.commission"},
      {"loyalty 10001", [](json& j) { j["loyaltyPointsPer100Rupees"] = 10001; }, "errors.commission"},
      {"code 21", [](json& j) { j["code"] = std::string(21, 'c'); }, "errors.tooLong"},
      {"name 81", [](json& j) { j["name"] = std::string(81, 'n'); }, "errors.nameRequired"},
      {"name blank", [](json& j) { j["name"] = "   "; }, "errors.nameRequired"},
      {"kind as object", [](json& j) { j["commissionKind"] = {{"fixed", nullptr}}; }, "ok"},
      {"unknown kind", [](json& j) { j["commissionKind"] = "Fixed"; }, "bad_args"},
  };
  // The counter gives each case its own name, so an accepted case cannot make a later one fail as
  // a duplicate.
  int n = 0;
  for (const auto& c : cases) {
    json in = category("Cat " + std::to_string(n++));
    c.change(in);
    EXPECT_EQ(refusal("save_category", {{"id", nullptr}, {"input", in}}), c.want) << c.what;
  }
  // The spaces were trimmed before storing, but the letter case was kept.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM categories WHERE color = '#a1B2c3'"), 1);
  json none = category("None kind");
  // With kind none the value has no use, so 250 is accepted and comes back as 0.
  none["commissionValue"] = 250;
  auto list = ok("save_category", {{"id", nullptr}, {"input", none}});
  EXPECT_EQ(list.back()["commissionValue"], 0);
}

TEST_F(LookupsTest, BrandsAreUniqueAndAnUnknownIdIsNotFound) {
  auto brands = ok("save_brand", {{"id", nullptr}, {"name", " Alpha "}, {"isActive", false}});
  ASSERT_EQ(brands.size(), 1u);
  EXPECT_EQ(brands[0]["name"], "Alpha");
  EXPECT_TRUE(brands[0]["isActive"].get<bool>());  // a new brand starts active
  const auto alpha = brands[0]["id"].get<std::int64_t>();
  EXPECT_EQ(refusal("save_brand", {{"id", nullptr}, {"name", "alpha"}, {"isActive", true}}), "errors.brandTaken");
  // A row is not compared with itself, so changing only the case of its own name is allowed.
  EXPECT_EQ(refusal("save_brand", {{"id", alpha}, {"name", "ALPHA"}, {"isActive", true}}), "ok");
  EXPECT_EQ(refusal("save_brand", {{"id", nullptr}, {"name", std::string(61, 'b')}, {"isActive", true}}),
            "errors.nameRequired");

  // Saving an id that names no live brand changes nothing and audits nothing.
  const auto audits = audit_count();
  EXPECT_EQ(refusal("save_brand", {{"id", 777}, {"name", "Ghost"}, {"isActive", true}}), "not_found");
  EXPECT_EQ(audit_count(), audits);

  h.exec("INSERT INTO products (uuid, name, brand_id, created_at, updated_at) VALUES ('P1', 'P', " +
       std::to_string(alpha) + ", 'x', 'x')");
  EXPECT_EQ(refusal("delete_brand", {{"id", alpha}, {"reason", "old"}}), "errors.brandNotEmpty");
  h.exec("UPDATE products SET deleted_at = 'x'");
  EXPECT_EQ(ok("delete_brand", {{"id", alpha}, {"reason", "old"}}), json::array());
  // A deleted brand's id is treated like one that never existed, so saving cannot revive it; the
  // name itself is free for a new row.
  EXPECT_EQ(refusal("save_brand", {{"id", alpha}, {"name", "Alpha"}, {"isActive", true}}), "not_found");
  EXPECT_EQ(refusal("save_brand", {{"id", nullptr}, {"name", "Alpha"}, {"isActive", true}}), "ok");
}

TEST_F(LookupsTest, PaymentTypes) {
  // Returns the whole answer, not just the body, so the assertions can print it when the call
  // fails.
  auto save = [&](json id, const std::string& name, bool cash, bool active) {
    return h.call("save_payment_type", {{"id", id}, {"name", name}, {"isCash", cash}, {"isActive", active}});
  };
  auto list = save(nullptr, "Store Credit 2", false, false);
  ASSERT_TRUE(list.ok()) << list;
  const auto& added = list.body.back();
  // The code is made from the name, here in lower case and without spaces. The false isActive sent
  // along is ignored for a new type.
  EXPECT_EQ(added["code"], "storecredit2");
  EXPECT_TRUE(added["isActive"].get<bool>());
  EXPECT_EQ(scalar("SELECT sort_order FROM payment_types WHERE code = 'storecredit2'"), 100);

  EXPECT_EQ(refusal("save_payment_type", {{"id", nullptr}, {"name", "CASH"}, {"isCash", false}, {"isActive", true}}),
            "errors.paymentTypeTaken");
  const auto cash = scalar("SELECT id FROM payment_types WHERE code = 'cash'");
  // The cash type keeps both flags whatever the input says: the save succeeds, but isCash and
  // isActive stay true.
  auto kept = save(cash, "Cash", false, false);
  ASSERT_TRUE(kept.ok()) << kept;
  EXPECT_TRUE(kept.body[0]["isCash"].get<bool>());
  EXPECT_TRUE(kept.body[0]["isActive"].get<bool>());
  EXPECT_EQ(scalar("SELECT is_cash FROM payment_types WHERE code = 'cash'"), 1);

  auto cheque = save(nullptr, "Cheque.", false, true);
  ASSERT_TRUE(cheque.ok()) << cheque;
  // This code is not built from the name.
  EXPECT_EQ(cheque.body.back()["code"], "custom10");
  EXPECT_EQ(refusal("save_payment_type", {{"id", nullptr}, {"name", std::string(41, 'x')}, {"isCash", false},
                                          {"isActive", true}}),
            "errors.nameRequired");
  EXPECT_EQ(refusal("save_payment_type", {{"id", 4242}, {"name", "Nope"}, {"isCash", false}, {"isActive", true}}),
            "not_found");

  // Done last because the calls after it run as the manager, who may list payment types but not
  // save them.
  sign_in(add_user("manager", Role::manager, true));
  EXPECT_EQ(refusal("save_payment_type", {{"id", nullptr}, {"name", "M"}, {"isCash", false}, {"isActive", true}}),
            "forbidden");
  EXPECT_EQ(ok("list_payment_types").size(), 10u);
}

TEST_F(LookupsTest, WarehousesAndFreeServices) {
  auto wh = ok("save_warehouse", {{"id", scalar("SELECT id FROM warehouses")}, {"name", "MAIN"}, {"isActive", false}});
  EXPECT_EQ(wh[0]["name"], "MAIN");
  EXPECT_TRUE(wh[0]["isActive"].get<bool>());  // the default stays active
  // The name check comes before the module check: with the module still off, a taken name reports
  // the duplicate, and only a free name gets module_off.
  EXPECT_EQ(refusal("save_warehouse", {{"id", nullptr}, {"name", "main"}, {"isActive", true}}),
            "errors.warehouseTaken");
  EXPECT_EQ(refusal("save_warehouse", {{"id", nullptr}, {"name", "Back store"}, {"isActive", true}}), "module_off");
  set_module("warehouses", true);
  EXPECT_EQ(ok("save_warehouse", {{"id", nullptr}, {"name", "Back store"}, {"isActive", false}}).size(), 2u);

  // Sent unchanged before and after the module is switched on. The new row ignores both the sort
  // order 9 and the false isActive, ending up with 1 and true.
  const auto fs = json{{"id", nullptr}, {"name", "Tyre pressure"}, {"sortOrder", 9}, {"isActive", false}};
  EXPECT_EQ(refusal("save_free_service", fs), "module_off");
  // Listing works while the module is off; only saving is refused.
  EXPECT_EQ(ok("list_free_services"), json::array());
  set_module("services", true);
  auto list = ok("save_free_service", fs);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["sortOrder"], 1);
  EXPECT_TRUE(list[0]["isActive"].get<bool>());
  EXPECT_EQ(refusal("save_free_service", {{"id", nullptr}, {"name", "TYRE PRESSURE"}, {"sortOrder", 0},
                                          {"isActive", true}}),
            "errors.freeServiceTaken");
  const auto audits = audit_count();
  EXPECT_EQ(refusal("save_free_service", {{"id", 999}, {"name", "X"}, {"sortOrder", 0}, {"isActive", true}}),
            "not_found");
  EXPECT_EQ(audit_count(), audits);
}

}  // namespace
}  // namespace qalix::test
