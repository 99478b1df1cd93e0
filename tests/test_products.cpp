// Saving, reading and deleting products through the router.
#include <gtest/gtest.h>

#include <functional>

#include "catalog_fixture.h"
#include "core/arith.h"

namespace qalix::test {
namespace {

// A 1×1 PNG.
const char* kPngUrl =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// save() expects success and returns the product's view, while refuse() returns the refusal key
// for the test to compare. Both build their arguments in save_args(), so an accepted and a refused
// product differ just in the data given.
class ProductsTest : public CatalogTest {
 protected:
  // A null id makes a new product and a stored id changes that one. The image part defaults to
  // "keep", which on a new product leaves imageDataUrl null.
  json save_args(json id, json data, json image = {{"kind", "keep"}}) {
    return {{"id", id}, {"input", {{"data", data}, {"image", image}}}};
  }
  json save(json id, json data, json image = {{"kind", "keep"}}) { return ok("save_product", save_args(id, data, image)); }
  std::string refuse(json id, json data, json image = {{"kind", "keep"}}) {
    return refusal("save_product", save_args(id, data, image));
  }
  std::int64_t products() { return scalar("SELECT COUNT(*) FROM products"); }
};

TEST_F(ProductsTest, SaveGetSaveChangesOnlyTheUpdateTime) {
  // The input is untidy on purpose of the checks below: the name has blanks around it, one
  // attribute has a blank key and the oil grade is in lower case. The saved view must show the
  // trimmed name, one attribute and "5W-30".
  json data = product("  Engine Oil 5W-30 ", "EO-530", "8961000000017");
  data["attributes"] = {{{"key", "Viscosity"}, {"value", "5W-30"}}, {{"key", " "}, {"value", "dropped"}}};
  data["oilGrade"] = "5w-30";
  data["unitId"] = unit("L");
  // Factors are in thousandths of the base unit, so 209000 means a drum of 209 litres. The drum is
  // marked sellable here and then named as the sale unit.
  data["purchaseUnits"] = {{{"unitId", unit("drum")}, {"factorMilli", 209000}, {"sellable", true}}};
  data["saleUnitId"] = unit("drum");
  // Audit rows are compared as a difference from this count, so rows written by the setup do not
  // matter.
  const auto audits = audit_count();
  auto first = save(nullptr, data);
  EXPECT_EQ(audit_count(), audits + 1);
  EXPECT_EQ(first["data"]["name"], "Engine Oil 5W-30");
  EXPECT_EQ(first["data"]["oilGrade"], "5W-30");
  EXPECT_EQ(first["data"]["attributes"].size(), 1u);
  EXPECT_EQ(first["data"]["saleUnitId"], unit("drum"));
  EXPECT_EQ(first["imageDataUrl"], nullptr);
  // A new product logs its retail and cost price.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE old_paisa IS NULL AND source_type = 'manual'"),
            2);

  const auto id = first["id"].get<std::int64_t>();
  auto got = ok("get_product", {{"id", id}});
  EXPECT_EQ(got, first);

  // The clock must move before the second save, or both saves could carry the same update time and
  // the inequality below would fail.
  h.advance(std::chrono::seconds(5));
  auto second = save(id, got["data"]);
  EXPECT_EQ(audit_count(), audits + 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history"), 2);  // no price changed
  EXPECT_NE(second["updatedAt"], first["updatedAt"]);
  // With the one expected difference copied over, comparing the two views covers every other
  // field, so a save that altered anything else would show up here.
  second["updatedAt"] = first["updatedAt"];
  EXPECT_EQ(second, first);
  // The database is locked here by the test itself, after its last command. In the check below,
  // the first star opens the query's result and the second the optional text in it.
  auto db = h.state().db.lock();
  auto action = db->query_text("SELECT action || ':' || entity FROM audit_log ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(**action, "update:product");
}

TEST_F(ProductsTest, PriceChangesAreLogged) {
  auto p = save(nullptr, product("Filter"));
  auto data = p["data"];
  // The stored retail price is 1000, so a discounted price of 1100 is acceptable only against the
  // new retail price of 1200. Both must be judged as they arrive together, not against the stored
  // row.
  data["retailPricePaisa"] = 1200;
  data["discountedPricePaisa"] = 1100;
  save(p["id"], data);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'retail' AND old_paisa = 1000 AND "
                   "new_paisa = 1200"),
            1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'discounted' AND old_paisa IS NULL"), 1);
  // Clearing the discounted price is logged as a change too, with null as the new value, just as
  // setting it first was logged with null as the old one.
  data["discountedPricePaisa"] = nullptr;
  save(p["id"], data);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_prices_history WHERE field = 'discounted' AND new_paisa IS NULL"), 1);
}

TEST_F(ProductsTest, BadInputIsRefusedAndNothingIsWritten) {
  // These two products supply the clashes for the cases below: code ABC-1 and barcode 111 belong
  // to a product, and barcode 222 belongs to a variant of another one. The variants module must be
  // on for the second to be saved.
  save(nullptr, product("Existing", "ABC-1", "111"));
  set_module("variants", true);
  auto other = product("Other", "", "");
  other["options"] = {{{"name", "Size"}, {"values", {"S", "M"}}}};
  other["variants"] = {{{"option1", "S"}, {"option2", ""}, {"sku", ""}, {"barcode", "222"},
                        {"retailPricePaisa", 10}, {"isActive", true}}};
  save(nullptr, other);

  // change spoils one thing in an otherwise valid product, and want is the key the save must
  // answer with. The name goes into the failure message.
  struct Case {
    std::string what;
    std::function<void(json&)> change;
    std::string want;
  };
  // The answers fall into groups. Input of the wrong shape, such as a fraction, an unknown kind or
  // a missing key, is bad_args. A broken rule has its own errors key, an unknown brand, category,
  // base unit or supplier is not_found, and a part whose module is off is module_off. The discount
  // of 1001 stands against a retail price of 1000.
  const std::vector<Case> cases = {
      {"name too long", [](json& d) { d["name"] = std::string(201, 'n'); }, "errors.nameRequired"},
      {"name blank", [](json& d) { d["name"] = "  "; }, "errors.nameRequired"},
      {"code too long", [](json& d) { d["code"] = std::string(41, 'c'); }, "errors.tooLong"},
      {"details too long", [](json& d) { d["details"] = std::string(2001, 'd'); }, "errors.tooLong"},
      {"negative price", [](json& d) { d["retailPricePaisa"] = -1; }, "errors.priceNegative"},
      {"negative cost", [](json& d) { d["costPaisa"] = -5; }, "errors.priceNegative"},
      {"discount above retail", [](json& d) { d["discountedPricePaisa"] = 1001; }, "errors.discountedPrice"},
      {"fraction of a milli-unit", [](json& d) { d["reorderPointMilli"] = 1.5; }, "bad_args"},
      {"fraction of a paisa", [](json& d) { d["retailPricePaisa"] = 12.5; }, "bad_args"},
      {"unknown kind", [](json& d) { d["kind"] = "Stock"; }, "bad_args"},
      {"unknown commission kind", [](json& d) { d["commissionKind"] = "some"; }, "bad_args"},
      {"unknown part number kind",
       [](json& d) { d["partNumbers"] = {{{"kind", "supersededBy"}, {"number", "X"}}}; }, "bad_args"},
      {"missing key", [](json& d) { d.erase("details"); }, "bad_args"},
      {"null for a defaulted list", [](json& d) { d["purchaseUnits"] = nullptr; }, "bad_args"},
      {"duplicate code, other case", [](json& d) { d["code"] = "abc-1"; }, "errors.codeTaken"},
      {"duplicate barcode", [](json& d) { d["barcode"] = "111"; }, "errors.barcodeTaken"},
      {"barcode of another product's variant", [](json& d) { d["barcode"] = "222"; }, "errors.barcodeTaken"},
      {"service while services are off", [](json& d) { d["kind"] = "service"; }, "module_off"},
      {"tyre while tyres are off", [](json& d) { d["tyre"] = {{"loadIndex", ""}, {"speedRating", ""},
                                                             {"pattern", ""}, {"tyreType", ""}}; },
       "module_off"},
      {"warranty", [](json& d) { d["warrantyMonths"] = 121; }, "errors.warranty"},
      {"reminder", [](json& d) { d["reminderKm"] = 99; }, "errors.reminder"},
      {"unknown brand", [](json& d) { d["brandId"] = 999; }, "not_found"},
      {"unknown category", [](json& d) { d["categoryId"] = 999; }, "not_found"},
      {"unknown base unit", [](json& d) { d["unitId"] = 999; }, "not_found"},
      {"unknown supplier", [](json& d) { d["preferredSupplierId"] = 999; }, "not_found"},
      {"unknown purchase unit",
       [&](json& d) {
         // The base unit is made valid first, so the unknown purchase unit is what gets refused.
         // It answers errors.purchaseUnit, where an unknown base unit answers not_found.
         d["unitId"] = unit("pcs");
         d["purchaseUnits"] = {{{"unitId", 999}, {"factorMilli", 12000}}};
       },
       "errors.purchaseUnit"},
      {"repeated attribute keys",
       [](json& d) { d["attributes"] = {{{"key", "Size"}, {"value", "1"}}, {{"key", " Size "}, {"value", "2"}}}; },
       "errors.attributeRepeated"},
      {"parent that does not exist", [](json& d) { d["parentProductId"] = 999; }, "errors.parentProduct"},
  };
  // Counted after the two stored products, so the comparison at the end covers the refused saves
  // alone.
  const auto count = products(), audits = audit_count();
  for (const auto& c : cases) {
    // The product is built anew for each case, so one case's change cannot leak into the next. Its
    // code and barcode can be reused because a refused save stores neither.
    json d = product("New product", "NEW-1", "333");
    c.change(d);
    EXPECT_EQ(refuse(nullptr, d), c.want) << c.what;
  }
  // Images must really be PNG, JPEG or WebP, whatever the URL claims.
  for (const char* url : {"data:image/png;base64,R0lGODlhAQABAAAAACw=", "data:image/png;base64,%%%",
                          "image/png;base64,iVBORw0KGgo="})
    EXPECT_EQ(refuse(nullptr, product("Pic"), {{"kind", "set"}, {"dataUrl", url}}), "errors.imageInvalid") << url;
  // An image kind that does not exist is malformed input and gives bad_args. The URLs above have a
  // known kind with unusable content, which is a validation refusal with its own key.
  EXPECT_EQ(refusal("save_product", save_args(nullptr, product("Pic"), {{"kind", "paint"}})), "bad_args");
  EXPECT_EQ(products(), count);
  EXPECT_EQ(audit_count(), audits);
}

// Every price and cost of the form is one amount: up to 100,000,000.00.
TEST_F(ProductsTest, PricesAboveTheMoneyLimitAreRefusedAndTheLimitItselfIsKept) {
  // With these modules off, the package and variant cases could be refused for their module before
  // their amount was looked at.
  set_module("services", true);
  set_module("wash_packages", true);
  set_module("variants", true);
  const std::int64_t limit = kMaxAmountPaisa;
  // Pins the constant itself: 10,000,000,000 paisa at 100 to the rupee is 100,000,000.00. If the
  // limit is ever changed, this line fails first and names the reason.
  ASSERT_EQ(limit, 10'000'000'000);
  // set takes the amount as a parameter, so the same case can run one paisa above the limit, far
  // above it and exactly at it.
  struct Case {
    std::string what;
    std::function<void(json&, std::int64_t)> set;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"retail price", [](json& d, std::int64_t v) { d["retailPricePaisa"] = v; }, "errors.price"},
      {"cost", [](json& d, std::int64_t v) { d["costPaisa"] = v; }, "errors.price"},
      {"variant price",
       [](json& d, std::int64_t v) {
         d["options"] = {{{"name", "Size"}, {"values", {"S"}}}};
         d["variants"] = {{{"option1", "S"}, {"option2", ""}, {"sku", ""}, {"barcode", ""},
                           {"retailPricePaisa", v}, {"isActive", true}}};
       },
       "errors.price"},
      {"sale price of a pack",
       [&](json& d, std::int64_t v) {
         d["unitId"] = unit("pcs");
         d["purchaseUnits"] = {{{"unitId", unit("box")}, {"factorMilli", 12000}, {"sellable", true},
                                {"salePricePaisa", v}}};
       },
       "errors.price"},
      {"package price",
       [](json& d, std::int64_t v) {
         d["kind"] = "package";
         d["packagePrices"] = {{{"vehicleType", "car"}, {"pricePaisa", v}}};
       },
       "errors.packagePrice"},
      {"fixed commission",
       [](json& d, std::int64_t v) {
         d["commissionKind"] = "fixed";
         d["commissionValue"] = v;
       },
       "errors.commission"},
  };
  const auto count = products(), audits = audit_count();
  for (const auto& c : cases) {
    json d = product("Dear " + c.what);
    d["retailPricePaisa"] = limit;
    c.set(d, limit + 1);
    EXPECT_EQ(refuse(nullptr, d), c.want) << c.what;
    // A number far past any price (but inside 64 bits) too.
    c.set(d, 9'000'000'000'000'000'000);
    EXPECT_EQ(refuse(nullptr, d), c.want) << c.what;
  }
  EXPECT_EQ(products(), count);
  EXPECT_EQ(audit_count(), audits);
  // These saves do write, so they come after the checks that nothing was written. They show that
  // the refusals above came from the amount alone, since the same products are accepted at the
  // limit.
  for (const auto& c : cases) {
    json d = product("Dear " + c.what);
    d["retailPricePaisa"] = limit;
    c.set(d, limit);
    EXPECT_TRUE(h.call("save_product", save_args(nullptr, d)).ok()) << c.what;
  }
  // One product is added per case. The size is unsigned, so it is cast before it is added to the
  // signed count.
  EXPECT_EQ(products(), count + static_cast<std::int64_t>(cases.size()));
}

TEST_F(ProductsTest, PackageRowsRefuseRepeatsAsValidation) {
  set_module("services", true);
  set_module("wash_packages", true);
  auto supply = save(nullptr, product("Shampoo"));
  // Supplies point to a variant and not to a product, so the shampoo's own variant id is what the
  // package lists.
  const auto supply_variant = supply["variantId"];
  json pkg = product("Full wash");
  pkg["kind"] = "package";
  // The same vehicle type twice is refused even though the two prices differ, because a package
  // can have one price per type.
  pkg["packagePrices"] = {{{"vehicleType", "car"}, {"pricePaisa", 50000}}, {{"vehicleType", "car"}, {"pricePaisa", 1}}};
  EXPECT_EQ(refuse(nullptr, pkg), "errors.packagePrice");
  pkg["packagePrices"] = {{{"vehicleType", "car"}, {"pricePaisa", 50000}}, {{"vehicleType", "suv"}, {"pricePaisa", 70000}}};
  pkg["packageSupplies"] = {{{"variantId", supply_variant}, {"qtyMilli", 100}},
                            {{"variantId", supply_variant}, {"qtyMilli", 200}}};
  EXPECT_EQ(refuse(nullptr, pkg), "errors.packageSupplies");
  // An unknown variant answers with the supplies key too, not with not_found as an unknown brand
  // or supplier does.
  pkg["packageSupplies"] = {{{"variantId", 99999}, {"qtyMilli", 100}}};
  EXPECT_EQ(refuse(nullptr, pkg), "errors.packageSupplies");
  pkg["packageSupplies"] = {{{"variantId", supply_variant}, {"qtyMilli", 100}}};
  auto saved = save(nullptr, pkg);
  EXPECT_EQ(saved["data"]["packageSupplies"][0]["name"], "Shampoo");
  EXPECT_EQ(saved["data"]["packagePrices"].size(), 2u);
}

TEST_F(ProductsTest, VariantsMatchByIdThenByOptionsAndUnlistedOnesAreSwitchedOff) {
  set_module("variants", true);
  json d = product("T-shirt", "TS", "900");
  d["options"] = {{{"name", " Size "}, {"values", {"S", "M", "L"}}}};
  // Without an id, the entry can be matched to a stored row just by its options. The SKU follows
  // the size, so renaming a variant changes its SKU as well.
  auto variant = [](const std::string& size, const std::string& barcode, json id = nullptr) {
    return json{{"id", id},       {"option1", size},        {"option2", ""},     {"sku", "TS-" + size},
                {"barcode", barcode}, {"retailPricePaisa", 1500}, {"isActive", true}};
  };
  d["variants"] = {variant("S", "901"), variant("M", "902")};
  auto p = save(nullptr, d);
  ASSERT_EQ(p["data"]["variants"].size(), 2u);
  EXPECT_EQ(p["data"]["options"][0]["name"], "Size");
  const auto s_id = p["data"]["variants"][0]["id"];
  const auto m_id = p["data"]["variants"][1]["id"];

  // S by its id (renamed to L), M left out, and a new entry for S matched by
  // nothing: it becomes a new row.
  d["variants"] = {variant("L", "901", s_id), variant("S", "903")};
  auto q = save(p["id"], d);
  ASSERT_EQ(q["data"]["variants"].size(), 2u);
  EXPECT_EQ(q["data"]["variants"][0]["id"], s_id);
  EXPECT_EQ(q["data"]["variants"][0]["option1"], "L");
  EXPECT_EQ(scalar("SELECT is_active FROM product_variants WHERE id = " + std::to_string(m_id.get<std::int64_t>())), 0);

  // M listed again without an id takes its old row back.
  d["variants"] = {variant("L", "901", s_id), variant("S", "903"), variant("M", "902")};
  auto r = save(p["id"], d);
  // M was sent last but comes second, so the view does not follow the order in which the entries
  // were sent. Look variants up by id rather than by their place in the input.
  EXPECT_EQ(r["data"]["variants"][1]["id"], m_id);
  // L, M and the new S make three rows. The fourth is a row of this product that is not among the
  // variants listed in the form. A count of five would mean that M had been added again.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_variants WHERE product_id = " + std::to_string(p["id"].get<int>())),
            4);

  // Refusals of the variant rules.
  auto bad = d;
  // XL is not among the option's values S, M and L. json::array is spelled out because plain
  // braces around a single json value may be read as that value and not as a list of one.
  bad["variants"] = json::array({variant("XL", "")});
  EXPECT_EQ(refuse(p["id"], bad), "errors.variants");
  bad["variants"] = {variant("S", "904"), variant("S", "905")};
  EXPECT_EQ(refuse(p["id"], bad), "errors.variants");
  // Barcode 900 is the product's own, so a variant may not take it even within the same product.
  bad["variants"] = json::array({variant("S", "900")});
  EXPECT_EQ(refuse(p["id"], bad), "errors.barcodeTaken");
  set_module("variants", false);
  EXPECT_EQ(refuse(p["id"], d), "errors.variants");
}

TEST_F(ProductsTest, ModuleRowsAreKeptWhileTheirModuleIsOff) {
  set_module("tyre_specs", true);
  set_module("part_numbers", true);
  json d = product("Tyre 185/65 R15");
  d["tyre"] = {{"width", 185}, {"profile", 65}, {"rim", 15}, {"loadIndex", "88"}, {"speedRating", " h "},
               {"pattern", "Eco"}, {"tyreType", "tubeless"}};
  // Three entries leave one. "ab-12" and "AB 12" are the same number once case and punctuation are
  // ignored, and "--" has nothing left to compare. The second entry also shows that a kind may
  // come as an object with a null value.
  d["partNumbers"] = {{{"kind", "part"}, {"number", "ab-12"}}, {{"kind", {{"oem", nullptr}}}, {"number", "AB 12"}},
                      {{"kind", "oem"}, {"number", "--"}}};
  auto p = save(nullptr, d);
  EXPECT_EQ(p["data"]["tyre"]["speedRating"], "H");
  ASSERT_EQ(p["data"]["partNumbers"].size(), 1u);
  // The key joins width, profile and rim: 185, 65 and 15 give 1856515.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tyre_specs WHERE size_key = '1856515'"), 1);

  set_module("tyre_specs", false);
  set_module("part_numbers", false);
  auto data = p["data"];
  EXPECT_EQ(refuse(p["id"], data), "module_off");  // the form may not send them
  // Null and an empty list are what the form may send while the modules are off. They must not be
  // taken as a request to delete, or switching a module off and saving would lose the stored tyre
  // and part numbers.
  data["tyre"] = nullptr;
  data["partNumbers"] = json::array();
  auto q = save(p["id"], data);
  EXPECT_EQ(q["data"]["tyre"]["width"], 185);  // the stored rows stay
  EXPECT_EQ(q["data"]["partNumbers"].size(), 1u);
}

TEST_F(ProductsTest, ParentsCannotFormALoop) {
  auto a = save(nullptr, product("Oil 1L"));
  auto b_data = product("Oil drum");
  b_data["parentProductId"] = a["id"];
  auto b = save(nullptr, b_data);
  auto a_data = a["data"];
  // A product as its own parent is the shortest loop. The next case is one step longer, so the
  // check has to follow the chain of parents and not just compare two ids.
  a_data["parentProductId"] = a["id"];
  EXPECT_EQ(refuse(a["id"], a_data), "errors.parentProduct");
  a_data["parentProductId"] = b["id"];  // A → B → A
  EXPECT_EQ(refuse(a["id"], a_data), "errors.parentProduct");
  auto c = save(nullptr, product("Oil 4L"));
  auto c_data = c["data"];
  c_data["parentProductId"] = b["id"];  // C → B → A: no loop
  c_data["packQtyMilli"] = 4000;
  EXPECT_EQ(save(c["id"], c_data)["data"]["packQtyMilli"], 4000);
}

TEST_F(ProductsTest, ImagesCostsAndDeletion) {
  auto p = save(nullptr, product("Battery", "BAT-1"), {{"kind", "set"}, {"dataUrl", kPngUrl}});
  EXPECT_EQ(p["imageDataUrl"], kPngUrl);
  EXPECT_EQ(p["data"]["costPaisa"], 700);
  {
    // The audit row records that there is an image as a flag. The block releases the database
    // before the sign-in and the commands that follow.
    auto db = h.state().db.lock();
    auto after = db->query_text("SELECT after_json FROM audit_log ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(after.ok() && *after);
    auto image = json::parse(**after);
    EXPECT_TRUE(image["hasImage"].get<bool>());
    EXPECT_EQ(image["name"], "Battery");
  }

  // The hidden cost looks different in the two commands: get_product gives 0, while a search row
  // gives null.
  sign_in(add_user("cashier", Role::cashier, false));
  EXPECT_EQ(ok("get_product", {{"id", p["id"]}})["data"]["costPaisa"], 0);
  auto rows = ok("search_products", {{"filter", {{"q", "BAT-1"}, {"includeInactive", false}, {"lowStock", false}}}});
  ASSERT_EQ(rows["total"], 1);
  EXPECT_EQ(rows["rows"][0]["costPaisa"], nullptr);
  EXPECT_EQ(refusal("delete_product", {{"id", p["id"]}, {"reason", "broken"}}), "forbidden");

  sign_in(admin_id);
  // The data sent back here was read by the admin, so it still holds the cost of 700. The
  // cashier's copy would carry 0 in its place.
  auto removed = save(p["id"], p["data"], {{"kind", "remove"}});
  EXPECT_EQ(removed["imageDataUrl"], nullptr);
  // The reason is measured after trimming, so " x " counts as one character and is too short.
  EXPECT_EQ(refusal("delete_product", {{"id", p["id"]}, {"reason", " x "}}), "errors.reasonRequired");
  EXPECT_EQ(h.call("delete_product", {{"id", p["id"]}, {"reason", "broken"}}).text, "null");
  EXPECT_EQ(refusal("delete_product", {{"id", p["id"]}, {"reason", "broken"}}), "not_found");
  EXPECT_EQ(refusal("get_product", {{"id", p["id"]}}), "not_found");
  // A deleted product can be neither read nor saved again under its id, even with data that was
  // valid before the deletion.
  EXPECT_EQ(refuse(p["id"], p["data"]), "not_found");
}

}  // namespace
}  // namespace qalix::test
