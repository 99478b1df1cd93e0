// The built-in industry profiles and the strict profile decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/industries.h"

using namespace qalix;
using namespace qalix::services::industries;
using namespace qalix::services::modules;

namespace {

// A small valid document; the cases below replace one line of it.
const std::string kBase = R"(id = "x"
version = 1
group = "retail"
icon = "store"
layout = "retail"
start_screen = "pos"
page_size = "a5"
default_unit = "pcs"
modules = ["quick_sale"]
product_fields = ["code"]
customer_fields = ["phone"]
dashboard = ["sales_today"]
print_blocks = []
)";

// Replaces the first match only. The document is taken by value, so kBase stays as it is and calls
// can be nested to change two lines. If the text to find is missing, the test is marked failed and
// std::string::replace then throws, so a case can't quietly run on the unchanged document.
std::string with(std::string_view find, std::string_view replace, std::string doc = kBase) {
  auto at = doc.find(find);
  EXPECT_NE(at, std::string::npos) << find;
  doc.replace(at, find.size(), replace);
  return doc;
}

// The "x" passed in is the table id that the document's own id must equal, and it starts the
// messages. An accepted document gives a marker text, so a missing refusal shows up as an ordinary
// mismatch.
std::string error_of(const std::string& doc) {
  auto r = parse_industry_profile("x", doc);
  return r.ok() ? std::string("(accepted)") : r.error().detail();
}

// ASSERT macros can't be used in a function that returns a value, so a refused document records a
// failure and gives an empty profile. Callers that index into its lists need to check the size
// first.
IndustryProfile parsed(const std::string& doc) {
  auto r = parse_industry_profile("x", doc);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().detail());
  return r.ok() ? *r : IndustryProfile{};
}

}  // namespace

TEST(IndustryProfiles, EveryBuiltInDocumentDecodesInTableOrder) {
  // Loading is checked before the list is used, so a bad document ends the test with its own
  // message.
  auto loaded = load_industry_profiles();
  ASSERT_TRUE(loaded.ok()) << loaded.error().detail();
  // The order matters to the rest of the test: the counts below are matched by index, the first
  // six entries are the automotive ones, and later lines pick profiles by number.
  const std::vector<std::string> ids = {"oil_change",    "tyre_shop",          "auto_workshop", "car_wash",
                                        "spare_parts",   "bike_shop",          "general_store", "departmental_store",
                                        "clothing",      "mobile_electronics", "hardware",      "other_retail"};
  const auto& list = industry_profiles();
  ASSERT_EQ(list.size(), ids.size());
  const std::vector<std::size_t> categories = {9, 7, 8, 4, 9, 7, 10, 10, 6, 6, 8, 1};
  const std::vector<std::size_t> services = {4, 7, 6, 3, 0, 5, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& p = list[i];
    EXPECT_EQ(p.id, ids[i]);
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.default_unit, "pcs");
    EXPECT_EQ(p.group, i < 6 ? "automotive" : "retail");
    EXPECT_EQ(p.categories.size(), categories[i]) << p.id;
    EXPECT_EQ(p.services.size(), services[i]) << p.id;
    // Addresses are compared, not contents: the lookup must return a pointer into this same list,
    // not to a copy.
    EXPECT_EQ(&p, *find_industry_profile(ids[i]));
    EXPECT_TRUE(p.reminders.dormant_days.has_value()) << p.id;
    // The documents also satisfy the invariants every reader relies on.
    for (const auto& m : p.modules) EXPECT_TRUE(parse_module(m).has_value()) << m;
    if (i >= 6) {
      EXPECT_FALSE(p.default_vehicle_type) << p.id;
      EXPECT_TRUE(p.services.empty() && p.free_services.empty()) << p.id;
      // These are optionals, so the test is for presence: even a stored 0 would fail for a retail
      // profile.
      EXPECT_FALSE(p.reminders.default_interval_km || p.reminders.service_interval_days || p.reminders.rotation_km);
    }
    bool job_cards = p.start_screen == StartScreen::job_cards;
    // Comparing two booleans checks both directions: auto_workshop must open on the job cards, and
    // no other profile may. The lines below work the same way.
    EXPECT_EQ(job_cards, p.id == "auto_workshop");
    EXPECT_EQ(p.page_size == "a4", p.id == "auto_workshop");
    EXPECT_EQ(p.page_size == "a6", p.id == "bike_shop");
    EXPECT_EQ(p.default_vehicle_type == std::optional<std::string>("bike"), p.id == "bike_shop");
    EXPECT_EQ(!p.packages.empty(), p.id == "car_wash");
    // Purchases are allowed in exactly the two categories for used goods; a new category that
    // allows them must be added here.
    for (const auto& c : p.categories)
      EXPECT_EQ(c.allow_purchase, c.name == "Used Tyres" || c.name == "Used Phones") << c.name;
  }
  EXPECT_EQ(list[4].layout, PosLayout::retail);  // spare_parts: automotive, yet barcode first
  for (std::size_t i : {0, 1, 2, 3, 5}) EXPECT_EQ(list[i].layout, PosLayout::service);
  EXPECT_TRUE(list[11].print_blocks.empty());
}

TEST(IndustryProfiles, RecordsEqualTheirDocuments) {
  // The first star unwraps the result and the second follows the pointer. The reference stays
  // valid after the temporary result is gone because it refers to the entry in the shared list.
  const auto& oil = **find_industry_profile("oil_change");
  EXPECT_EQ(oil.icon, "droplet");
  EXPECT_EQ(oil.modules, (std::vector<std::string>{"vehicles", "service_due", "services", "loose_units", "commission",
                                                   "credit"}));
  // The fourth value is dormant_days; nullopt marks a key that the document leaves out, which is
  // different from 0.
  EXPECT_EQ(oil.reminders, (ReminderDefaults{5000, 90, std::nullopt, 60}));
  EXPECT_EQ(oil.free_services.size(), 5u);
  EXPECT_EQ(oil.categories.front(), (CategoryDefault{"Engine Oil", "#B45309", false}));
  EXPECT_EQ(oil.categories.back(), (CategoryDefault{"Grease and Additives", "#4B5563", false}));
  // Reading by index also fixes the order: services come out as the document lists them.
  EXPECT_EQ(oil.services[2], (ServiceDefault{"Radiator flush", 1000}));

  const auto& tyre = **find_industry_profile("tyre_shop");
  EXPECT_EQ(tyre.reminders, (ReminderDefaults{10000, std::nullopt, 10000, 120}));
  EXPECT_EQ(tyre.services[4], (ServiceDefault{"Puncture repair", 300}));
  // The same service name has its own price in each industry, 300 in the tyre shop and 150 here,
  // so prices can't be shared by name.
  EXPECT_EQ((**find_industry_profile("bike_shop")).services[4], (ServiceDefault{"Puncture repair", 150}));
  EXPECT_EQ((**find_industry_profile("auto_workshop")).reminders.service_interval_days, 120);

  const auto& wash = **find_industry_profile("car_wash");
  EXPECT_EQ(wash.page_size, "thermal80");
  ASSERT_EQ(wash.packages.size(), 5u);
  EXPECT_EQ(wash.packages[0], (PackageDefault{"Exterior wash", {{"bike", 200}, {"car", 500}, {"suv", 700}, {"van", 800}}}));
  EXPECT_EQ(wash.packages[4], (PackageDefault{"Full detailing", {{"car", 6000}, {"suv", 8000}, {"van", 9000}}}));
  // A package may leave a vehicle type out. The three named here must have no bike price, and the
  // other packages must have one.
  for (const auto& pkg : wash.packages)
    EXPECT_EQ(pkg.prices.count("bike") == 0,
              pkg.name == "Interior cleaning" || pkg.name == "Engine wash" || pkg.name == "Full detailing");
  EXPECT_EQ((**find_industry_profile("hardware")).categories[5].name, "Nuts, Bolts and Fasteners");
}

TEST(IndustryProfiles, LookupIsExact) {
  // The ids differ from a real one by case, a space at either end, a hyphen, or being empty. None
  // is trimmed or folded into a match.
  for (std::string id : {"Oil_change", " oil_change", "oil-change", "", "oil_change "}) {
    auto r = find_industry_profile(id);
    ASSERT_FALSE(r.ok()) << id;
    EXPECT_EQ(r.error(), AppError::validation("errors.unknownIndustry"));
  }
}

TEST(IndustryProfiles, ModuleIdLists) {
  auto set = parse_module_ids({"services", "vehicles", "services"});
  ASSERT_TRUE(set.ok());
  // The input had services first and twice. The set drops the duplicate and gives its own order,
  // vehicles before services, whatever order the caller used.
  EXPECT_EQ(std::vector<Module>(set->begin(), set->end()), (std::vector<Module>{Module::vehicles, Module::services}));
  // An empty list is valid and gives an empty set, not an error.
  EXPECT_TRUE(parse_module_ids({})->empty());
  // One unknown id refuses the whole list, even after a valid one; the match is case-sensitive.
  auto bad = parse_module_ids({"vehicles", "Vehicles"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), AppError::validation("errors.unknownModule"));
}

TEST(IndustryDecoder, RefusesDocumentsWithTheirMessages) {
  struct Case {
    std::string doc;
    std::string message;  // the whole message, or a part of it after "~"
  };
  // In TOML a key written after a table header belongs to that table. So cases append their tables
  // at the end of the document, and put extra top-level keys in by replacing a line such as
  // print_blocks. The semantic checks are compared as whole messages. Failures of the reader are
  // matched by a part only, and where just "~x: " is given, no wording is fixed beyond the prefix.
  const std::vector<Case> cases = {
      {with("id = \"x\"", "id = \"oil_change\""), "x: id is 'oil_change'"},
      {with("modules = [\"quick_sale\"]", "modules = [\"quick_sale\", \"Vehicles\"]"), "x: unknown module 'Vehicles'"},
      {with("product_fields = [\"code\"]", "product_fields = [\"code\", \"colour\"]"), "x: unknown product field 'colour'"},
      {with("customer_fields = [\"phone\"]", "customer_fields = [\"mobile\"]"), "x: unknown customer field 'mobile'"},
      {with("dashboard = [\"sales_today\"]", "dashboard = [\"graphs\"]"), "x: unknown dashboard widget 'graphs'"},
      {with("print_blocks = []", "print_blocks = [\"logo\"]"), "x: unknown print block 'logo'"},
      {with("page_size = \"a5\"", "page_size = \"A5\""), "x: unknown page size 'A5'"},
      {with("default_unit = \"pcs\"", "default_unit = \"pcs\"\ndefault_vehicle_type = \"cart\""),
       "x: unknown vehicle type 'cart'"},
      {with("modules = [\"quick_sale\"]", "modules = [\"wash_packages\", \"services\"]") +
           "[[packages]]\nname = \"Wash\"\nprices = { car = 500, Suv = 700 }\n",
       "x: unknown vehicle type 'Suv'"},
      {with("print_blocks = []", "print_blocks = []\nfree_services = [\"Air check\"]"),
       "x: services and free services need the services module"},
      {kBase + "[[services]]\nname = \"Tune\"\nprice = 100\n", "x: services and free services need the services module"},
      {kBase + "[[packages]]\nname = \"Wash\"\nprices = { car = 500 }\n", "x: packages need the wash_packages module"},
      // The checks run in order: the id before the modules.
      {with("id = \"x\"", "id = \"tyre_shop\"", with("\"quick_sale\"", "\"nope\"")), "x: id is 'tyre_shop'"},
      // Decoding failures carry the reader's own words after the table id.
      {"id = \"x\"\nversion = ", "~x: "},
      {kBase + "colour = \"red\"\n", "~unknown field `colour`"},
      {with("icon = \"store\"\n", ""), "~missing field `icon`"},
      {with("version = 1", "version = \"1\""), "~invalid type: string, expected an integer"},
      {with("version = 1", "version = 1\nversion = 2"), "~x: "},
      {with("layout = \"retail\"", "layout = \"Retail\""), "~unknown variant `Retail`"},
      {with("layout = \"retail\"", "layout = 1"), "~invalid type"},
      {with("modules = [\"quick_sale\"]", "modules = \"quick_sale\""), "~invalid type"},
      {kBase + "[[categories]]\nname = \"A\"\ncolor = \"#000000\"\nallow_purchase = 1\n", "~invalid type"},
      {kBase + "[[categories]]\nname = \"A\"\ncolour = \"#000000\"\n", "~unknown field `colour`"},
      {kBase + "[[categories]]\nname = \"A\"\n", "~missing field `color`"},
      {with("modules = [\"quick_sale\"]", "modules = [\"services\"]") + "[[services]]\nname = \"T\"\nprice = 1.5\n",
       "~invalid type: float"},
      {with("modules = [\"quick_sale\"]", "modules = [\"services\"]") + "[[services]]\nname = \"T\"\nprice = \"100\"\n",
       "~invalid type: string"},
      {with("modules = [\"quick_sale\"]", "modules = [\"services\"]") +
           "[[services]]\nname = \"T\"\nprice = 100\ncost = 1\n",
       "~unknown field `cost`"},
      {with("modules = [\"quick_sale\"]", "modules = [\"services\", \"wash_packages\"]") + "[[packages]]\nprices = {}\n",
       "~missing field `name`"},
      {kBase + "[reminders]\ndormant_days = 30\nweeks = 2\n", "~unknown field `weeks`"},
      {kBase + "[reminders]\ndormant_days = 3.0\n", "~invalid type"},
  };
  for (const auto& c : cases) {
    std::string got = error_of(c.doc);
    if (c.message[0] == '~') {
      EXPECT_NE(got.find(c.message.substr(1)), std::string::npos) << "got: " << got << "\n" << c.doc;
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // message begins with the table id.
      EXPECT_EQ(got.rfind("x: ", 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.message) << c.doc;
    }
  }
}

TEST(IndustryDecoder, OptionalKeysAndAlternativeForms) {
  // The base document leaves out each key tested here except print_blocks, which is given as an
  // empty list. A missing key gives an empty list or no value instead of an error.
  auto bare = parsed(kBase);
  EXPECT_EQ(bare.reminders, ReminderDefaults{});
  EXPECT_FALSE(bare.default_vehicle_type);
  EXPECT_TRUE(bare.free_services.empty() && bare.categories.empty() && bare.services.empty() && bare.packages.empty());
  EXPECT_TRUE(bare.print_blocks.empty());

  EXPECT_EQ(parsed(kBase + "[reminders]\ndormant_days = 30\n").reminders,
            (ReminderDefaults{std::nullopt, std::nullopt, std::nullopt, 30}));
  // An empty table equals a missing one: no reminder gets a value in either case.
  EXPECT_EQ(parsed(kBase + "[reminders]\n").reminders, ReminderDefaults{});
  // The table may also be written as an array, which fills the fields in order. Two numbers set
  // the first two, and the remaining fields stay without a value.
  EXPECT_EQ(parsed(kBase + "reminders = [1, 2]\n").reminders, (ReminderDefaults{1, 2, std::nullopt, std::nullopt}));
  // The base document has no services module, yet this passes: the rule that free services need
  // the module looks at whether the list has entries, not at whether the key is present.
  EXPECT_EQ(parsed(with("print_blocks = []", "print_blocks = []\nfree_services = []")).free_services.size(), 0u);
  // A choice can be a plain string or a table whose single key names the variant. The body must
  // then be empty, written as {} here and as [] in the next case.
  EXPECT_EQ(parsed(with("layout = \"retail\"", "layout = { service = {} }")).layout, PosLayout::service);
  EXPECT_EQ(parsed(with("start_screen = \"pos\"", "start_screen = { job_cards = [] }")).start_screen,
            StartScreen::job_cards);
  // A body with content and a table without a variant are both refused. The wording is left open,
  // so only the refusal is tested.
  EXPECT_NE(error_of(with("layout = \"retail\"", "layout = { service = { a = 1 } }")), "(accepted)");
  EXPECT_NE(error_of(with("layout = \"retail\"", "layout = {}")), "(accepted)");

  // A module twice counts once; zero and negative prices pass; prices come out in key order.
  auto wash = parsed(with("modules = [\"quick_sale\"]", "modules = [\"wash_packages\", \"services\", \"services\"]") +
                     "[[packages]]\nname = \"W\"\nprices = { van = 0, car = -5, suv = 3 }\n" +
                     "[[categories]]\nname = \"C\"\ncolor = \"#FFFFFF\"\n" + "[[categories]]\nname = \"U\"\ncolor = \"\"\n" +
                     "allow_purchase = true\n");
  // This must stop the test on a mismatch, because the lines below index the first package, and a
  // refused document would have given an empty list.
  ASSERT_EQ(wash.packages.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : wash.packages[0].prices) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"car", "suv", "van"}));
  EXPECT_EQ(wash.packages[0].prices.at("car"), -5);
  // The first category leaves allow_purchase out and gets false. The second has an empty colour,
  // which the decoder accepts: it asks for the key, not for a usable value.
  EXPECT_EQ(wash.categories[0], (CategoryDefault{"C", "#FFFFFF", false}));
  EXPECT_TRUE(wash.categories[1].allow_purchase);
}
