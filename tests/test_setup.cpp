// First-run setup and the industry catalogue, through the router.
#include <set>

#include "core/search.h"
#include "services/audit.h"
#include "services/industries.h"
#include "services/modules.h"
#include "services/secrets.h"
#include "setup_fixture.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// No shop is set up and nobody signs in before the call, so an ok answer shows that the catalogue
// can be read on a database with neither.
TEST_F(SetupTest, CatalogAnswersWithoutSessionInProfileOrder) {
  auto r = h.call("industry_catalog");
  ASSERT_TRUE(r.ok()) << r;
  const auto& cards = r.body["industries"];
  // Asserted rather than expected because the next lines index the array, and reading past the end
  // of a const JSON array is undefined behaviour.
  ASSERT_EQ(cards.size(), services::industries::industry_profiles().size());
  EXPECT_EQ(cards[0]["id"], "oil_change");
  EXPECT_EQ(cards.back()["id"], "other_retail");
  // Every module, in enumeration order.
  const auto& modules = services::modules::all_modules();
  ASSERT_EQ(r.body["modules"].size(), modules.size());
  for (std::size_t i = 0; i < modules.size(); ++i)
    EXPECT_EQ(r.body["modules"][i]["id"], std::string(services::modules::get_module_name(modules[i])));
  // The whole object is compared, so an extra key would fail too. A module that needs no other
  // still carries an empty list, not null or a missing key.
  EXPECT_EQ(r.body["modules"][0], json({{"id", "vehicles"}, {"requires", json::array()}}));
  EXPECT_EQ(r.body["modules"][3], json({{"id", "job_cards"}, {"requires", {"vehicles", "services"}}}));
  // Cards are found by id so that these checks do not depend on where a card stands in the list.
  // The module lists inside a card do compare in order, because JSON arrays are equal only when
  // their elements match position by position.
  for (const auto& c : cards) {
    if (c["id"] == "departmental_store") {
      EXPECT_EQ(c["modules"], json({"loose_units", "variants", "batches_expiry", "quick_sale", "loyalty", "exchanges",
                                    "warehouses"}));
    }
    if (c["id"] == "car_wash") {
      EXPECT_EQ(c["packageNames"].size(), 5u);
      EXPECT_EQ(c["pageSize"], "thermal80");
      EXPECT_EQ(c["layout"], "service");
    }
    if (c["id"] == "auto_workshop") {
      EXPECT_EQ(c["startScreen"], "job_cards");
    }
  }
  // Keys in the order the screens expect.
  EXPECT_EQ(cards[0].begin().key(), "id");
}

TEST_F(SetupTest, CarWashStartsWithItsStartingData) {
  auto body = set_up();
  EXPECT_EQ(body["defaultsAdded"], json({{"categories", 4}, {"services", 3}, {"packages", 5}, {"freeServices", 2}}));
  const std::string code = body["recoveryCode"];
  // Three groups of four and two dashes make 4 + 1 + 4 + 1 + 4 = 14 characters, with the dashes at
  // positions 4 and 9. The size is asserted first because those positions are read next.
  ASSERT_EQ(code.size(), 14u);
  EXPECT_EQ(code[4], '-');
  EXPECT_EQ(code[9], '-');

  // Shop, admin and settings as stored.
  EXPECT_EQ(count("SELECT setup_complete FROM shop_settings WHERE id = 1"), 1);
  EXPECT_EQ(row("SELECT shop_name, country_code FROM shop_settings WHERE id = 1"), json({"Sparkle Wash", "PK"}));
  EXPECT_EQ(row("SELECT username, role FROM users"), json({"imran.k", "admin"}));
  // Flags come back as the integers SQLite stores, so the expected value is 1 and not true.
  EXPECT_EQ(row("SELECT invoice_prefix, round_to_rupee FROM shop_settings"), json({"INV", 1}));
  // The recovery hash verifies the code without its dashes.
  auto hash = row("SELECT value FROM app_meta WHERE key = 'admin_recovery_hash'");
  ASSERT_EQ(hash.size(), 1u);
  EXPECT_TRUE(services::secrets::verify_secret(make_search_key(code), hash[0].get<std::string>()));
  // The plain code is handed over in the answer and kept in app_meta as a hash. Writing it to the
  // audit trail would leave a readable copy beside that hash.
  EXPECT_EQ(all_audit_text().find(code), std::string::npos);

  // A row per module; credit follows creditAllowed, gst follows gstEnabled.
  EXPECT_EQ(count("SELECT COUNT(*) FROM business_modules"),
            static_cast<std::int64_t>(services::modules::all_modules().size()));
  EXPECT_EQ(count("SELECT enabled FROM business_modules WHERE module = 'credit'"), 1);
  EXPECT_EQ(count("SELECT enabled FROM business_modules WHERE module = 'gst'"), 0);
  EXPECT_EQ(row("SELECT industry, profile_version FROM business_profile"), json({"car_wash", 1}));

  // Packages priced for a car, every vehicle type stored.
  EXPECT_EQ(count("SELECT v.retail_price_paisa FROM products p JOIN product_variants v ON v.product_id = p.id "
                  "WHERE p.name = 'Exterior wash'"),
            50000);
  // One term stands for one of the five packages, 17 rows in total. The terms differ because the
  // packages are not priced for the same number of vehicle types.
  EXPECT_EQ(count("SELECT COUNT(*) FROM package_prices"), 4 + 3 + 4 + 3 + 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM wash_packages"), 5);
  EXPECT_EQ(count("SELECT is_enabled FROM reminder_rules WHERE kind = 'dormant'"), 1);
  EXPECT_EQ(count("SELECT interval_days FROM reminder_rules WHERE kind = 'dormant'"), 30);

  // Payment methods: JazzCash stays, Easypaisa off, UPI added as "upi".
  EXPECT_EQ(count("SELECT is_active FROM payment_types WHERE code = 'jazzcash'"), 1);
  EXPECT_EQ(count("SELECT is_active FROM payment_types WHERE code = 'easypaisa'"), 0);
  EXPECT_EQ(row("SELECT name, is_active FROM payment_types WHERE code = 'upi'"), json({"UPI", 1}));

  // The one audit entry.
  auto a = audit("setup");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["entity"], "system");
  // These counts are not a copy of defaultsAdded: the audit says 5 categories where the answer
  // said 4, and it has a products count that the answer lacks. A change to one set must not be
  // carried over to the other blindly.
  EXPECT_EQ(a[0]["after"]["catalog"],
            json({{"categories", 5}, {"freeServices", 2}, {"packages", 5}, {"products", 0}, {"services", 3}}));
  // The entry lists the modules that are on, not every row of business_modules: credit is here,
  // while gst, whose row holds 0, is absent.
  EXPECT_EQ(a[0]["after"]["modules"], json({"vehicles", "services", "wash_packages", "loyalty", "credit"}));
  EXPECT_EQ(a[0]["after"]["admin"], "imran.k");

  // The second call is refused and changes nothing.
  auto again = h.call("complete_setup", {{"input", setup_input()}});
  EXPECT_EQ(again.code(), "already_set_up");
  // An unchanged hash means the recovery code handed out by the first call still works. A refused
  // call that issued a new one would silently make the owner's written copy useless.
  EXPECT_EQ(row("SELECT value FROM app_meta WHERE key = 'admin_recovery_hash'"), hash);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(SetupTest, LeadIsQueuedAsSortedCompactJson) {
  auto in = setup_input();
  in["adminAuthKind"] = "password";
  in["adminSecret"] = "secret99";
  in["invoice"]["gstRateBp"] = 1750;
  // The text has 2 + 70 + 1 = 73 characters. Trimming comes before cutting to 60: cutting first
  // would keep two spaces and 58 letters, and the check for 60 letters below would fail.
  in["lead"] = {{"heardFrom", "  " + std::string(70, 'f') + " "}, {"screen", "1366x768 "}};
  set_up(in);
  auto text = row("SELECT value FROM app_meta WHERE key = 'registration_pending'");
  ASSERT_EQ(text.size(), 1u);
  const std::string s = text[0];
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(s.rfind("{\"business\":", 0), 0u);
  auto doc = json::parse(s);
  // Writing the parsed document again in canonical form must give the same bytes. That pins
  // compactness and key order at every level without spelling out the whole text here.
  EXPECT_EQ(s, services::audit::canonical_json(doc));
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"business", "device", "installId", "invoice", "lead", "owner", "regional",
                                            "registeredAt", "schema", "shop", "shopId"}));
  // The rate is entered in hundredths of a percent and sent as a percentage: 1750 / 100 = 17.5.
  EXPECT_EQ(doc["invoice"]["taxRatePercent"], 17.5);
  EXPECT_EQ(doc["invoice"]["prefix"], "INV");
  EXPECT_EQ(doc["lead"]["heardFrom"], std::string(60, 'f'));
  // A lead field that was not entered is sent as empty text rather than left out, so the receiver
  // finds the same keys each time.
  EXPECT_EQ(doc["lead"]["teamSize"], "");
  // The screen size is entered with the lead but filed under device, with its trailing space
  // removed.
  EXPECT_EQ(doc["device"]["screen"], "1366x768");
  EXPECT_EQ(doc["owner"], json({{"name", "Imran Khan"}, {"signInWith", "password"}, {"username", "imran.k"}}));
  // The names travel as they were typed, spaces and blank entry included, although the same input
  // is matched to the stored jazzcash type when the shop is set up.
  EXPECT_EQ(doc["business"]["paymentMethods"], json({" JazzCash ", "UPI", ""}));
  EXPECT_EQ(doc["schema"], 1);
  EXPECT_EQ(s.find("secret99"), std::string::npos);
}

TEST_F(SetupTest, EveryIndustrySetsUpOnANewDatabase) {
  for (const auto& id : {"oil_change", "tyre_shop", "auto_workshop", "car_wash", "spare_parts", "bike_shop",
                         "general_store", "departmental_store", "clothing", "mobile_electronics", "hardware",
                         "other_retail"}) {
    // A database accepts setup once, so each industry needs its own harness; a shared one would
    // answer already_set_up from the second industry on.
    Harness fresh;
    auto r = fresh.call("complete_setup", {{"input", setup_input(id)}});
    ASSERT_TRUE(r.ok()) << id << ": " << r;
    EXPECT_GT(r.body["defaultsAdded"]["categories"].get<int>(), 0) << id;
  }
}

TEST_F(SetupTest, WithoutStartingDataOnlyTheRequiredRowsAreAdded) {
  // The counts are taken before setup and compared afterwards, because a new database may already
  // hold rows of its own. Expecting zero would tie the test to that content.
  const auto categories = count("SELECT COUNT(*) FROM categories");
  const auto products = count("SELECT COUNT(*) FROM products");
  const auto free = count("SELECT COUNT(*) FROM free_services");
  auto in = setup_input();
  in["startingData"] = false;
  auto body = set_up(in);
  EXPECT_EQ(body["defaultsAdded"], json({{"categories", 0}, {"services", 0}, {"packages", 0}, {"freeServices", 0}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), categories);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products);
  EXPECT_EQ(count("SELECT COUNT(*) FROM free_services"), free);
  EXPECT_EQ(audit("setup")[0]["after"]["startingData"], false);
}

TEST_F(SetupTest, RequiredModulesAreAddedAndGstFollowsTheInvoiceChoice) {
  auto in = setup_input();
  // Only two modules are asked for. Vehicles and services must come in as requirements of
  // job_cards, and gst comes from the invoice choice although it is not in this list.
  in["modules"] = json::array({"job_cards", "credit"});
  in["invoice"]["gstEnabled"] = true;
  in["invoice"]["creditAllowed"] = false;
  set_up(in);
  auto on = [&](const std::string& m) {
    return row("SELECT enabled FROM business_modules WHERE module = '" + m + "'");
  };
  EXPECT_EQ(on("vehicles"), json({1}));
  EXPECT_EQ(on("services"), json({1}));
  EXPECT_EQ(on("job_cards"), json({1}));
  EXPECT_EQ(on("gst"), json({1}));
  // The invoice choice wins over the module list: credit was asked for above, but creditAllowed is
  // false, so its row is written as off.
  EXPECT_EQ(on("credit"), json::array({0}));
}

TEST_F(SetupTest, BadInputIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* what;
    // A JSON pointer lets one table replace fields at different depths, such as /industry and
    // /invoice/gstRateBp, without separate code for each.
    json::json_pointer field;
    json value;
    const char* key;
  };
  // Four base64 characters carry three bytes, so 700,000 of them stand for 525,000 bytes of image.
  const std::string big_png = "data:image/png;base64," + std::string(700000, 'A');
  // The module case pairs a valid name with the same name in another case, which shows that names
  // are matched exactly and that one bad entry refuses the whole list.
  const std::vector<Case> cases = {
      {"blank shop name", json::json_pointer("/shop/shopName"), "   ", "errors.shopNameRequired"},
      {"long shop name", json::json_pointer("/shop/shopName"), std::string(81, 'x'), "errors.shopNameRequired"},
      {"long city", json::json_pointer("/shop/city"), std::string(300, 'x'), "errors.tooLong"},
      {"bad time zone", json::json_pointer("/region/timezone"), "Mars/Base", "errors.timezone"},
      {"bad currency", json::json_pointer("/region/currencyCode"), "RUPEE", "errors.regionalSettings"},
      {"no denominations", json::json_pointer("/region/cashDenominations"), json::array(), "errors.denominationList"},
      {"logo too large", json::json_pointer("/logoDataUrl"), big_png, "errors.imageTooLarge"},
      {"blank logo", json::json_pointer("/logoDataUrl"), "   ", "errors.imageInvalid"},
      {"unknown industry", json::json_pointer("/industry"), "bakery", "errors.unknownIndustry"},
      {"unknown module", json::json_pointer("/modules"), json::array({"vehicles", "Vehicles"}), "errors.unknownModule"},
      {"long admin name", json::json_pointer("/adminName"), std::string(61, 'a'), "errors.nameRequired"},
      {"blank admin name", json::json_pointer("/adminName"), "  ", "errors.nameRequired"},
      {"bad username", json::json_pointer("/adminUsername"), "a b", "errors.usernameFormat"},
      {"long username", json::json_pointer("/adminUsername"), std::string(33, 'a'), "errors.usernameFormat"},
      {"bad pin", json::json_pointer("/adminSecret"), "12345", "errors.pinFormat"},
      {"bad prefix", json::json_pointer("/invoice/invoicePrefix"), "TOO-LONG-PFX", "errors.invoicePrefix"},
      {"rate too high", json::json_pointer("/invoice/gstRateBp"), 10001, "errors.gstRate"},
      {"negative rate", json::json_pointer("/invoice/gstRateBp"), -1, "errors.gstRate"},
  };
  const auto audits = audit_count();
  for (const auto& c : cases) {
    auto in = setup_input();
    // A fresh valid input gets a single changed field, so the message key can come from that field
    // alone.
    in[c.field] = c.value;
    auto r = h.call("complete_setup", {{"input", in}});
    EXPECT_EQ(r.message_key(), c.key) << c.what << ": " << r;
  }
  // Checked once after the whole table: a partial write by any refused case would still be here. A
  // case that wrongly succeeded would also turn the later ones into already_set_up.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
  EXPECT_EQ(count("SELECT setup_complete FROM shop_settings"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_meta WHERE key IN ('registration_pending', 'admin_recovery_hash')"), 0);
  EXPECT_EQ(audit_count(), audits);

  // Decoding: a null lead or a rate as text is refused before any work.
  auto in = setup_input();
  in["lead"] = nullptr;
  EXPECT_TRUE(h.call("complete_setup", {{"input", in}}).bad_args());
  in = setup_input();
  // The rate must arrive as a number. Text that looks like one is not converted, and the refusal
  // is of the arguments themselves, not a message about the field.
  in["invoice"]["gstRateBp"] = "1700";
  EXPECT_TRUE(h.call("complete_setup", {{"input", in}}).bad_args());

  // Both ends of the rate are accepted.
  in = setup_input();
  // 10000 is 100 percent, one below the 10001 refused above. Success here also shows that the
  // refused calls left the database ready for setup.
  in["invoice"]["gstRateBp"] = 10000;
  set_up(in);
}

TEST_F(SetupTest, AUserRowWithoutSetupCountsAsSetUp) {
  // The setup flag is untouched here, so the user row by itself has to block the call. Otherwise a
  // second admin could be created over an existing one.
  add_user("Someone", "someone", Role::admin);
  EXPECT_EQ(h.call("complete_setup", {{"input", setup_input()}}).code(), "already_set_up");
}

}  // namespace

namespace {

TEST_F(SetupTest, JobCardsBringsItsRequirementsAndTheAuditRecordsEachChange) {
  auto in = setup_input("other_retail");
  in["modules"] = json::array({"quick_sale"});
  set_up_and_sign_in(in);
  auto r = h.call("set_module", {{"module", "job_cards"}, {"enabled", true}});
  ASSERT_TRUE(r.ok()) << r;
  std::set<std::string> on;
  for (const auto& m : r.body["modules"])
    if (m["enabled"] == true) on.insert(m["id"]);
  // Quick_sale was chosen at setup, credit follows the invoice choice, and job_cards brings
  // vehicles and services: five in total.
  EXPECT_EQ(on, (std::set<std::string>{"vehicles", "services", "job_cards", "quick_sale", "credit"}));
  EXPECT_EQ(r.body["modules"][3]["requires"], json({"vehicles", "services"}));
  auto a = audit("module_on");
  ASSERT_EQ(a.size(), 1u);
  // The entry names the module that was asked for, while its after list holds everything that is
  // on once the requirements have been added.
  EXPECT_EQ(a[0]["entity_id"], "job_cards");
  EXPECT_EQ(a[0]["after"], json({"vehicles", "services", "job_cards", "quick_sale", "credit"}));

  // Nothing changes: nothing is written.
  ASSERT_TRUE(h.call("set_module", {{"module", "vehicles"}, {"enabled", true}}).ok());
  // Vehicles was already on as a requirement of job_cards, so the call succeeds without a second
  // audit entry.
  EXPECT_EQ(audit("module_on").size(), 1u);

  // Switching services off takes job_cards with it.
  r = h.call("set_module", {{"module", "services"}, {"enabled", false}});
  ASSERT_TRUE(r.ok()) << r;
  auto off = audit("module_off");
  ASSERT_EQ(off.size(), 1u);
  // Switching off follows dependents, not requirements: job_cards goes because it needs services,
  // but vehicles stays on although job_cards had brought it in.
  EXPECT_EQ(off[0]["after"], json({"vehicles", "quick_sale", "credit"}));

  // An unknown name is refused here as a bad argument, whereas complete_setup answers it with the
  // message key errors.unknownModule.
  EXPECT_TRUE(h.call("set_module", {{"module", "rockets"}, {"enabled", true}}).bad_args());
  auto view = h.call("business_profile");
  ASSERT_TRUE(view.ok()) << view;
  EXPECT_EQ(view.body["industry"], "other_retail");
  EXPECT_EQ(view.body["latestVersion"], 1);
}

}  // namespace
