// The product search: ranked hit sources, filters, the count and the page.
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "product_data.h"

namespace qalix::test {
namespace {

// Two helpers carry the searches and the setup. search() sends a whole filter through the search
// command, and save() stores a product through the save command and hands back its id, so a test
// can compare result rows with the products it made. Filters lie over defaults, so a test names
// just the keys it cares about.
class SearchTest : public CatalogTest {
 protected:
  // The keys of extra are written after the defaults, so a test's value wins. includeInactive and
  // lowStock are sent even when false because the command refuses a filter that lacks
  // includeInactive with bad_args, as the last test shows.
  json search(const std::string& q, json extra = json::object()) {
    json filter = {{"q", q}, {"includeInactive", false}, {"lowStock", false}};
    for (auto& [k, v] : extra.items()) filter[k] = v;
    return ok("search_products", {{"filter", filter}});
  }
  std::int64_t save(const json& data) {
    return ok("save_product", {{"id", nullptr}, {"input", {{"data", data}, {"image", {{"kind", "keep"}}}}}})["id"]
        .get<std::int64_t>();
  }
};

// Both strings are taken by value, so lowering them leaves the caller's text alone. The cast to
// unsigned char comes first because tolower is undefined for a negative char, which bytes above
// 127 can be.
bool contains_ci(std::string hay, std::string needle) {
  for (auto& c : hay) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hay.find(needle) != std::string::npos;
}

TEST_F(SearchTest, TwentyThousandProducts) {
  std::vector<GeneratedProduct> made;
  {
    // The guard's block ends before save() below, so no command runs while the test itself holds
    // the database.
    auto db = h.state().db.lock();
    made = insert_generated_products(db.conn(), 20000);
  }
  ASSERT_EQ(made.size(), 20000u);
  const auto special = save(product("Radiator Hose Special", "QZJ-77", "4006381333931"));

  // An exact barcode: that product first.
  const auto& target = made[12345];
  auto by_barcode = search(target.barcode);
  ASSERT_GE(by_barcode["total"].get<int>(), 1);
  EXPECT_EQ(by_barcode["rows"][0]["id"], target.id);
  EXPECT_EQ(by_barcode["rows"][0]["barcode"], target.barcode);

  // Two words: every row holds both, and the count is every such product.
  auto both = search("oil filter", {{"limit", 500}});
  std::int64_t expected = 0;
  // A bool adds 0 or 1, so this counts the matches from the generated names, independently of the
  // search. The special product holds neither word and needs no correction. The total is compared
  // with this count although the page stops at 500 rows.
  for (const auto& p : made) expected += contains_ci(p.name, "oil") && contains_ci(p.name, "filter");
  EXPECT_GT(expected, 0);
  EXPECT_EQ(both["total"], expected);
  for (const auto& r : both["rows"]) {
    EXPECT_TRUE(contains_ci(r["name"], "oil") && contains_ci(r["name"], "filter")) << r["name"];
  }
  // Ordered by name without regard to case.
  for (std::size_t i = 1; i < both["rows"].size(); ++i) {
    // Neighbours may be equal, so repeated names pass. The index starts at 1, which also keeps an
    // empty page from reading before its first row.
    std::string a = both["rows"][i - 1]["name"], b = both["rows"][i]["name"];
    EXPECT_LE(strcasecmp(a.c_str(), b.c_str()), 0);
  }

  // A three-letter fragment of a code.
  auto fragment = search("qzj");
  ASSERT_EQ(fragment["total"], 1);
  EXPECT_EQ(fragment["rows"][0]["id"], special);

  // Deleted products never appear, by any route.
  ok("delete_product", {{"id", special}, {"reason", "discontinued"}});
  for (const char* q : {"qzj", "QZJ-77", "4006381333931", "Radiator Hose Special", ""}) {
    const json page = search(q, {{"limit", 500}});
    for (const auto& r : page["rows"]) EXPECT_NE(r["id"], special) << q;
  }
  // 20,001 products were stored and one deleted. Inactive products are included here, so the
  // missing one is left out for being deleted and not for being inactive.
  EXPECT_EQ(search("", {{"includeInactive", true}})["total"], 20000);
}

TEST_F(SearchTest, RanksExactHitsThenTyreSizesThenText) {
  set_module("tyre_specs", true);
  set_module("part_numbers", true);
  auto tyre = product("Eco tyre", "T1", "");
  tyre["tyre"] = {{"width", 185}, {"profile", 65}, {"rim", 15}, {"loadIndex", ""}, {"speedRating", ""},
                  {"pattern", ""}, {"tyreType", ""}};
  const auto tyre_id = save(tyre);
  const auto text_id = save(product("Cover for 185/65R15 tyres", "C1", ""));
  auto part = product("Bracket", "B1", "");
  part["partNumbers"] = {{{"kind", "part"}, {"number", "185-65R15"}}};
  const auto part_id = save(part);

  // One text reaches three products by three routes. The part number matches although it is
  // written with a dash, the tyre's name holds no size so its stored measures must match, and the
  // cover has the size in its name. They were saved as tyre, cover, bracket, so the order of the
  // ids could not give this ranking.
  auto rows = search("185/65R15")["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], part_id);  // part-number key
  EXPECT_EQ(rows[1]["id"], tyre_id);  // tyre size
  EXPECT_EQ(rows[1]["tyreSize"], "185/65 R15");
  EXPECT_EQ(rows[2]["id"], text_id);  // full text
  EXPECT_EQ(rows[0]["partNumber"], "185-65R15");

  // Short words narrow the full-text hits; a text of short words is a prefix.
  save(product("5W 30 Engine oil", "E1", ""));
  save(product("10W 40 Engine oil", "E2", ""));
  // Both oils hold "oil", and "5w" leaves just the first. "10" alone finds "10W 40" by the start
  // of its word.
  EXPECT_EQ(search("5w oil")["total"], 1);
  EXPECT_EQ(search("10")["total"], 1);
  EXPECT_EQ(search("b1")["rows"][0]["id"], part_id);  // exact code, any case
  EXPECT_EQ(search("\"quoted\" oil")["total"], 0);    // quotes stay text
  EXPECT_EQ(search("50%")["total"], 0);
}

TEST_F(SearchTest, VariantsFiltersAndPaging) {
  set_module("variants", true);
  auto shirt = product("Shirt", "SH", "");
  shirt["options"] = {{{"name", "Size"}, {"values", {"S", "M"}}}};
  shirt["variants"] = {{{"option1", "S"}, {"option2", ""}, {"sku", ""}, {"barcode", "S-1"}, {"retailPricePaisa", 500},
                        {"isActive", true}},
                       {{"option1", "M"}, {"option2", ""}, {"sku", ""}, {"barcode", "M-1"}, {"retailPricePaisa", 600},
                        {"isActive", true}}};
  save(shirt);
  auto found = search("M-1");
  EXPECT_EQ(found["total"], 2);  // every sellable variant of the product
  EXPECT_EQ(found["rows"][1]["variantLabel"], "M");

  for (int i = 0; i < 3; ++i) save(product("Bulb " + std::to_string(i), "BL" + std::to_string(i), ""));
  // Five rows exist: two shirt variants and three bulbs. A limit of 0 still gives one row, limit 2
  // from offset 3 gives the fourth and fifth, and offset -5 counts as 0.
  EXPECT_EQ(search("", {{"limit", 0}})["rows"].size(), 1u);
  EXPECT_EQ(search("", {{"limit", 2}, {"offset", 3}})["rows"].size(), 2u);
  EXPECT_EQ(search("", {{"offset", -5}})["rows"].size(), 5u);
  auto past_end = search("", {{"offset", 100}});
  EXPECT_EQ(past_end["rows"].size(), 0u);
  EXPECT_EQ(past_end["total"], 5);  // the count does not depend on the page
  EXPECT_EQ(search("", {{"lowStock", true}})["total"], 5);  // reorder point 0, no stock
  EXPECT_EQ(search("", {{"kind", "service"}})["total"], 0);

  // A category lists its own products and those of its sub-categories.
  auto category = [&](const std::string& name, json parent) {
    ok("save_category", {{"id", nullptr},
                         {"input", {{"parentId", parent}, {"code", ""}, {"name", name}, {"name2", ""}, {"color", ""},
                                    {"allowPurchase", false}, {"commissionKind", "none"}, {"commissionValue", 0},
                                    {"loyaltyPointsPer100Rupees", 1}, {"isActive", true}}}});
    // The row was inserted just before, so the highest id is the new category's. That id becomes
    // the parent of the next one.
    return scalar("SELECT MAX(id) FROM categories");
  };
  const auto lights = category("Lights", nullptr);
  const auto bulbs = category("Bulbs", lights);
  auto in_bulbs = product("Halogen bulb", "HB", "");
  in_bulbs["categoryId"] = bulbs;
  save(in_bulbs);
  EXPECT_EQ(search("", {{"categoryId", lights}})["total"], 1);
  EXPECT_EQ(search("bulb", {{"categoryId", bulbs}})["rows"][0]["categoryName"], "Bulbs");
  EXPECT_EQ(search("", {{"categoryId", 9999}})["total"], 0);
  EXPECT_EQ(refusal("search_products", {{"filter", {{"q", ""}, {"lowStock", false}}}}), "bad_args");
  EXPECT_EQ(refusal("search_products", {{"filter", {{"q", ""}, {"includeInactive", false}, {"lowStock", false},
                                                    {"kind", "Service"}}}}),
            "bad_args");
}

}  // namespace
}  // namespace qalix::test
