// Previewing and applying a change of the shop's industry, through the router.
#include <set>
#include <string>
#include <vector>

#include "services/industries.h"
#include "setup_fixture.h"

using namespace qalix;
using namespace qalix::test;
using namespace std::chrono_literals;

namespace {

// The four keys every defaults count carries. Whole objects are compared, so a reply that dropped
// a key instead of giving it as 0 would not equal this one.
const json kNoDefaults = {{"categories", 0}, {"services", 0}, {"packages", 0}, {"freeServices", 0}};

// Wraps the two router commands and the database reads that the tests share. A typical test calls
// bare_car_wash, takes a snapshot or catalog_rows, calls preview or apply, then reads again and
// compares.
class IndustryChangeTest : public SetupTest {
 protected:
  // A car wash set up without starting data, its admin signed in.
  void bare_car_wash() {
    // The industry stays at the fixture's default, which the tests below read back as car_wash.
    // With startingData false the shop gets its modules but none of the profile's catalogue rows,
    // so the later counts come from the industry change alone.
    auto in = setup_input();
    in["startingData"] = false;
    set_up_and_sign_in(in);
  }


  // Everything an industry change or its preview could touch (the audit log
  // left out on request, for tests that sign users in and out).
  std::string snapshot(bool with_audit = true) {
    // COUNT and MAX(id) are taken together because a row deleted and another inserted would leave
    // the count alone unchanged. Without the audit part the string starts empty, so two snapshots
    // compare only if both were taken with the same flag.
    std::string out = with_audit ? h.rows("SELECT COUNT(*), MAX(id) FROM audit_log") : std::string();
    // The catalogue tables are summed up by counts, while the profile, the module switches and the
    // reminder rules are read in full, so that a changed value or time stamp in them shows too.
    // The many-row ones are ordered, since SQLite promises no row order otherwise.
    for (const char* sql : {"SELECT COUNT(*), MAX(id) FROM categories", "SELECT COUNT(*), MAX(id) FROM products",
                            "SELECT COUNT(*) FROM product_variants", "SELECT COUNT(*) FROM wash_packages",
                            "SELECT COUNT(*) FROM package_prices", "SELECT COUNT(*), MAX(id) FROM free_services",
                            "SELECT * FROM business_profile", "SELECT * FROM business_modules ORDER BY module",
                            "SELECT * FROM reminder_rules ORDER BY kind"})
      out += h.rows(sql);
    return out;
  }

  // The rows of the kinds the starting data adds.
  json catalog_rows() {
    // Services and packages share the products table and are told apart by kind. The keys are
    // those of defaultsToAdd, so the growth of a count can be set against the preview's figure by
    // the same name.
    return json{{"categories", count("SELECT COUNT(*) FROM categories")},
                {"services", count("SELECT COUNT(*) FROM products WHERE kind = 'service'")},
                {"packages", count("SELECT COUNT(*) FROM products WHERE kind = 'package'")},
                {"freeServices", count("SELECT COUNT(*) FROM free_services")}};
  }

  // The preview takes the industry as a bare argument, whereas the apply below wants its three
  // fields inside one "input" object.
  Answer preview(const std::string& industry) { return h.call("preview_industry_change", {{"industry", industry}}); }

  Answer apply(const std::string& industry, const json& modules, bool add_defaults) {
    return h.call("apply_industry_change",
                  {{"input", {{"industry", industry}, {"modules", modules}, {"addDefaults", add_defaults}}}});
  }

  // The view lists modules that are off as well, each with its flag, so the enabled ones have to
  // be picked out. A set makes the comparison independent of the order in which they are listed.
  std::set<std::string> enabled_in(const json& view) {
    std::set<std::string> on;
    for (const auto& m : view["modules"])
      if (m["enabled"] == true) on.insert(m["id"]);
    return on;
  }
};

// Three figures have to agree for each industry: what the preview promised, what the audit entry
// says was added, and how far the tables grew.
TEST_F(IndustryChangeTest, PreviewCountsExactlyWhatTheApplyAdds) {
  bare_car_wash();
  // Every industry in turn on the same shop: what one added is found by name
  // by the next, so the counts shrink as the catalogue grows.
  for (const auto& p : services::industries::industry_profiles()) {
    // Read afresh in each round, because the shop is never reset and the previous industry's rows
    // are already in the tables.
    const auto before_rows = catalog_rows();
    auto pv = preview(p.id);
    ASSERT_TRUE(pv.ok()) << p.id << ": " << pv;
    // The apply gets the module list the preview returned. What is added depends on the modules,
    // so with another list the two counts could rightly differ.
    auto r = apply(p.id, pv.body["modules"], true);
    ASSERT_TRUE(r.ok()) << p.id << ": " << r;
    // Entries pile up over the rounds; the last one belongs to the apply just made.
    auto entries = audit("industry_change");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(plain(entries.back()["after"]["defaultsAdded"]), plain(pv.body["defaultsToAdd"])) << p.id;
    const auto after_rows = catalog_rows();
    for (const auto& key : {"categories", "services", "packages", "freeServices"}) {
      // The two holding categories ("Services", "Wash Packages") are not counted.
      if (std::string(key) == "categories") continue;
      EXPECT_EQ(after_rows[key].get<std::int64_t>() - before_rows[key].get<std::int64_t>(),
                pv.body["defaultsToAdd"][key].get<std::int64_t>())
          << p.id << " " << key;
    }
    EXPECT_EQ(r.body["industry"], p.id);
  }
}

TEST_F(IndustryChangeTest, PreviewShowsTheModuleDifferenceAndWritesNothing) {
  bare_car_wash();
  // The audit log is included, so a preview that left only an audit entry would be caught as well.
  const auto before = snapshot();
  auto r = preview("auto_workshop");
  ASSERT_TRUE(r.ok()) << r;
  // Keys in the record's order.
  std::vector<std::string> keys;
  for (auto it = r.body.begin(); it != r.body.end(); ++it) keys.push_back(it.key());
  // Comparing the list of keys checks their order and also that no further key has crept into the
  // reply.
  EXPECT_EQ(keys, (std::vector<std::string>{"from", "to", "modules", "modulesAdded", "modulesRemoved", "defaultsToAdd"}));
  EXPECT_EQ(r.body["from"], "car_wash");
  EXPECT_EQ(r.body["to"], "auto_workshop");
  // The target's list is set against the modules now on. Vehicles and services stand in both and
  // so appear in neither difference; the other three of the new list are added, and the three the
  // workshop does not list are removed.
  EXPECT_EQ(r.body["modules"], json({"vehicles", "service_due", "services", "job_cards", "part_numbers"}));
  // The car wash has vehicles, services, wash_packages, loyalty and credit on.
  EXPECT_EQ(r.body["modulesAdded"], json({"service_due", "job_cards", "part_numbers"}));
  EXPECT_EQ(r.body["modulesRemoved"], json({"wash_packages", "loyalty", "credit"}));
  EXPECT_GT(r.body["defaultsToAdd"]["categories"].get<int>(), 0);
  EXPECT_GT(r.body["defaultsToAdd"]["services"].get<int>(), 0);
  // The workshop's list has no wash_packages, and accordingly no packages are to be added.
  EXPECT_EQ(r.body["defaultsToAdd"]["packages"], 0);
  EXPECT_EQ(snapshot(), before);

  // The shop's own industry with everything present: nothing to add.
  auto again = preview("car_wash");
  ASSERT_TRUE(again.ok()) << again;
  EXPECT_EQ(again.body["from"], "car_wash");
  EXPECT_EQ(again.body["modulesAdded"], json::array());
  // Set-up switched credit on, but the profile's own list does not hold it. Previewing the
  // industry the shop already has can therefore still announce a removal.
  EXPECT_EQ(again.body["modulesRemoved"], json({"credit"}));
  // The shop was set up without starting data, so the whole car wash catalogue is still
  // outstanding: 4 categories, 3 services, 5 packages and 2 free services.
  EXPECT_EQ(again.body["defaultsToAdd"], json({{"categories", 4}, {"services", 3}, {"packages", 5}, {"freeServices", 2}}));
  ASSERT_TRUE(apply("car_wash", again.body["modules"], true).ok());
  auto done = preview("car_wash");
  ASSERT_TRUE(done.ok()) << done;
  EXPECT_EQ(done.body["defaultsToAdd"], kNoDefaults);
  // A new snapshot is needed because the apply above did write. The next preview runs against a
  // filled catalogue, where the first ran against an empty one.
  const auto settled = snapshot();
  ASSERT_TRUE(preview("oil_change").ok());
  EXPECT_EQ(snapshot(), settled);
}

TEST_F(IndustryChangeTest, FailingDefaultsLeaveNothingBehind) {
  bare_car_wash();
  // Without the profile's default unit the step fails after it has started.
  h.exec("UPDATE units SET code = 'piece' WHERE code = 'pcs'");
  const auto before = snapshot();
  // The preview meets the same error as the apply, so it does look the unit up and does not merely
  // count names.
  EXPECT_EQ(preview("car_wash").message_key(), "errors.unknownUnit");
  EXPECT_EQ(snapshot(), before);
  // The list holds only vehicles, which brings no services or packages, yet the unit is still
  // asked for once defaults are wanted. The unchanged snapshot covers the profile, switches, rules
  // and audit log, so the industry and modules must not survive the failed defaults either.
  EXPECT_EQ(apply("oil_change", json({"vehicles"}), true).message_key(), "errors.unknownUnit");
  EXPECT_EQ(snapshot(), before);
  // Without starting data the unit is not needed.
  ASSERT_TRUE(apply("oil_change", json({"vehicles"}), false).ok());
}

TEST_F(IndustryChangeTest, ApplySetsIndustryModulesRemindersAndAudits) {
  bare_car_wash();
  // Moves the clock past the set-up time. Otherwise an updated_at left over from set-up would
  // equal the expected stamp and prove nothing.
  h.advance(1min);
  const auto stamp = format_instant(h.now());
  const auto catalog = catalog_rows();
  // The same module twice must count once. Job cards need vehicles and services, so a request
  // naming one module ends with three switched on.
  auto r = apply("oil_change", json({"job_cards", "job_cards"}), false);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["industry"], "oil_change");
  EXPECT_EQ(r.body["profileVersion"], 1);
  EXPECT_EQ(r.body["latestVersion"], 1);
  // The reply describes every known module, on or off, not just the ones asked for.
  EXPECT_EQ(r.body["modules"].size(), services::modules::all_modules().size());
  // The administrator's list, closed over requirements; the profile's own list is not read.
  EXPECT_EQ(enabled_in(r.body), (std::set<std::string>{"vehicles", "services", "job_cards"}));
  // With addDefaults false the industry changes but the catalogue must not gain a row.
  EXPECT_EQ(catalog_rows(), catalog);
  EXPECT_EQ(row("SELECT industry, profile_version, updated_at FROM business_profile WHERE id = 1"),
            json({"oil_change", 1, stamp}));

  // Reminders: service_due is off, so its rule is disabled but takes the
  // profile's interval; no rotation_km disables rotation; dormant 60.
  EXPECT_EQ(row("SELECT is_enabled, interval_days FROM reminder_rules WHERE kind = 'service_due'"), json({0, 90}));
  EXPECT_EQ(row("SELECT is_enabled FROM reminder_rules WHERE kind = 'rotation_due'"), json::array({0}));
  EXPECT_EQ(row("SELECT is_enabled, interval_days FROM reminder_rules WHERE kind = 'dormant'"), json({1, 60}));
  // The product_due rule does not hang on the service_due module: it is on while that module is
  // off.
  EXPECT_EQ(row("SELECT is_enabled FROM reminder_rules WHERE kind = 'product_due'"), json({1}));

  auto entries = audit("industry_change");
  // Exactly one entry, so the set-up before it writes none under this action.
  ASSERT_EQ(entries.size(), 1u);
  const auto& e = entries[0];
  EXPECT_EQ(e["entity"], "business_profile");
  EXPECT_EQ(e["entity_id"], nullptr);
  // The state before is what set-up switched on, including loyalty and credit, and not merely the
  // car wash profile's list.
  EXPECT_EQ(plain(e["before"]), plain(json({{"industry", "car_wash"},
                               {"modules", {"vehicles", "services", "wash_packages", "loyalty", "credit"}},
                               {"version", 1}})));
  // defaultsAdded is present with zeros even when no defaults were asked for. The modules are the
  // closed list, with the two required ones that the request did not name.
  EXPECT_EQ(plain(e["after"]), plain(json({{"defaultsAdded", kNoDefaults},
                              {"industry", "oil_change"},
                              {"modules", {"vehicles", "services", "job_cards"}},
                              {"version", 1}})));

  // Tyre shop with service_due: rotation follows it and takes its km.
  ASSERT_TRUE(apply("tyre_shop", json({"service_due"}), false).ok());
  // The rule that the oil change had switched off comes back on, now with the tyre profile's
  // distance of 10000 km.
  EXPECT_EQ(row("SELECT is_enabled, interval_km FROM reminder_rules WHERE kind = 'rotation_due'"), json({1, 10000}));
  EXPECT_EQ(row("SELECT is_enabled, interval_days FROM reminder_rules WHERE kind = 'service_due'"), json({1, 90}));
  // The dormant interval goes from 60 to 120 days: the new profile's figure replaces the one the
  // previous industry left.
  EXPECT_EQ(row("SELECT interval_days FROM reminder_rules WHERE kind = 'dormant'"), json({120}));

  // An empty list switches everything off.
  auto none = apply("tyre_shop", json::array(), false);
  ASSERT_TRUE(none.ok()) << none;
  EXPECT_TRUE(enabled_in(none.body).empty());
  // Checked in the table as well, so the empty view is known to reflect stored switches.
  EXPECT_EQ(count("SELECT COUNT(*) FROM business_modules WHERE enabled = 1"), 0);
}

TEST_F(IndustryChangeTest, StartingDataFollowsTheModules) {
  bare_car_wash();
  // Services off: categories only, and no holding category.
  auto r = apply("car_wash", json({"vehicles"}), true);
  ASSERT_TRUE(r.ok()) << r;
  // The four categories come without the services module, while services, packages and free
  // services stay at 0 because their modules are off.
  EXPECT_EQ(plain(audit("industry_change").back()["after"]["defaultsAdded"]),
            plain(json({{"categories", 4}, {"services", 0}, {"packages", 0}, {"freeServices", 0}})));
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE name = 'Services'"), 0);
  EXPECT_EQ(r.body["counts"]["services"], 0);
  // Wash packages (with services) added later bring the rest, categories found by name.
  r = apply("car_wash", json({"wash_packages"}), true);
  ASSERT_TRUE(r.ok()) << r;
  // Only wash_packages is named; services come along because packages require them. Over both
  // calls the additions are 4, 3, 5 and 2, the same as adding everything in one go.
  EXPECT_EQ(plain(audit("industry_change").back()["after"]["defaultsAdded"]),
            plain(json({{"categories", 0}, {"services", 3}, {"packages", 5}, {"freeServices", 2}})));
  EXPECT_EQ(r.body["counts"]["packages"], 5);
  // Prices are paisa for a Pakistani shop.
  EXPECT_EQ(row("SELECT v.retail_price_paisa FROM products p JOIN product_variants v ON v.product_id = p.id "
                "WHERE p.name = 'Full wash'"),
            json({120000}));
}

TEST_F(IndustryChangeTest, ApplyingTheSameIndustryAgainChangesNoStamps) {
  bare_car_wash();
  const json mods = {"vehicles", "services", "wash_packages"};
  ASSERT_TRUE(apply("car_wash", mods, true).ok());
  // The whole row is read, updated_at included, so a switch rewritten with the same value would
  // still be noticed after the clock has moved.
  const auto switches = h.rows("SELECT * FROM business_modules ORDER BY module");
  const auto rules = h.rows("SELECT kind, is_enabled, interval_days, interval_km FROM reminder_rules ORDER BY kind");
  const auto catalog = catalog_rows();
  // Two minutes pass between the calls. At the same instant a needless rewrite would store the
  // same stamp and go unseen.
  h.advance(2min);
  auto r = apply("car_wash", mods, true);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(plain(audit("industry_change").back()["after"]["defaultsAdded"]), plain(kNoDefaults));
  EXPECT_EQ(h.rows("SELECT * FROM business_modules ORDER BY module"), switches);
  EXPECT_EQ(h.rows("SELECT kind, is_enabled, interval_days, interval_km FROM reminder_rules ORDER BY kind"), rules);
  EXPECT_EQ(catalog_rows(), catalog);
  // The second apply changes nothing in the shop but is still recorded, one entry for each call.
  EXPECT_EQ(audit("industry_change").size(), 2u);
}

TEST_F(IndustryChangeTest, RefusalsWriteNothing) {
  bare_car_wash();
  const auto before = snapshot();
  struct Case {
    const char* what;
    std::string industry;
    json modules;
    const char* key;
  };
  // One fault per case, the other argument being good. Names are matched exactly, so another
  // letter case or a leading blank makes an unknown industry, and one bad module refuses the list
  // even beside a good one.
  const std::vector<Case> cases = {
      {"unknown industry", "bakery", json({"vehicles"}), "errors.unknownIndustry"},
      {"industry in another case", "Car_Wash", json({"vehicles"}), "errors.unknownIndustry"},
      {"padded industry", " car_wash", json({"vehicles"}), "errors.unknownIndustry"},
      {"empty industry", "", json({"vehicles"}), "errors.unknownIndustry"},
      {"module in another case", "car_wash", json({"vehicles", "Services"}), "errors.unknownModule"},
      {"unknown module", "car_wash", json({"teleport"}), "errors.unknownModule"},
  };
  for (const auto& c : cases) {
    // Defaults are asked for, so a case wrongly let through would also leave catalogue rows
    // behind.
    auto r = apply(c.industry, c.modules, true);
    EXPECT_EQ(r.code(), "validation") << c.what << ": " << r;
    EXPECT_EQ(r.message_key(), c.key) << c.what;
  }
  EXPECT_EQ(preview("bakery").message_key(), "errors.unknownIndustry");
  // One comparison covers all the refused calls above, and as the audit log is part of it, a
  // refusal may not write an entry either.
  EXPECT_EQ(snapshot(), before);

  // Decoding: each of the three keys is required; other keys are ignored.
  EXPECT_TRUE(h.call("apply_industry_change", {{"input", {{"industry", "car_wash"}, {"modules", json::array()}}}})
                  .bad_args());
  // A single module given as plain text is not taken as a list of one.
  EXPECT_TRUE(h.call("apply_industry_change",
                     {{"input", {{"industry", "car_wash"}, {"modules", "vehicles"}, {"addDefaults", false}}}})
                  .bad_args());
  EXPECT_TRUE(h.call("preview_industry_change", {{"industry", 3}}).bad_args());
  EXPECT_TRUE(h.call("preview_industry_change").bad_args());
  EXPECT_EQ(snapshot(), before);
  // Made after the last comparison because this call succeeds and does write: its empty list
  // switches the modules off.
  auto extra = h.call("apply_industry_change", {{"input",
                                                 {{"industry", "car_wash"},
                                                  {"modules", json::array()},
                                                  {"addDefaults", false},
                                                  {"note", "x"}}}});
  EXPECT_TRUE(extra.ok()) << extra;
}

TEST_F(IndustryChangeTest, OnlyAnAdministratorMayCall) {
  bare_car_wash();
  const auto manager = add_user("Manager", "man", Role::manager, AuthKind::pin, "2222");
  const auto cashier = add_user("Cashier", "cash", Role::cashier, AuthKind::pin, "3333");
  ASSERT_TRUE(h.call("logout", {{"reason", "manual"}}).ok());
  // Taken without the audit log, since the sign-ins and sign-outs of the loop write to it. The
  // users are added and the administrator signed out beforehand.
  const auto before = snapshot(false);
  struct Case {
    const char* who;
    std::int64_t user;  // 0: nobody signed in
    const char* secret;
    const char* code;
  };
  const std::vector<Case> cases = {{"nobody", 0, "", "not_authenticated"},
                                   {"manager", manager, "2222", "forbidden"},
                                   {"cashier", cashier, "3333", "forbidden"}};
  for (const auto& c : cases) {
    if (c.user != 0) sign_in(c.user, c.secret);
    EXPECT_EQ(preview("oil_change").code(), c.code) << c.who;
    EXPECT_EQ(apply("oil_change", json({"vehicles"}), true).code(), c.code) << c.who;
    if (c.user != 0) {
      // Each user is signed out again, so that the next case does not start with the previous
      // one's session.
      ASSERT_TRUE(h.call("logout", {{"reason", "manual"}}).ok());
    }
  }
  // Sign-in and sign-out keep their own audit entries; nothing else changed.
  EXPECT_EQ(snapshot(false), before);
  // The snapshots left the log out, so its freedom from industry changes is checked separately.
  EXPECT_TRUE(audit("industry_change").empty());
}

TEST_F(IndustryChangeTest, WorksWhileTheClockIsLocked) {
  bare_car_wash();
  // A clock an hour behind the last seen time locks ordinary writes; the
  // administrator can still settle the shop's set-up.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('last_seen_utc', '2026-10-09T09:15:00.000Z') "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  // Makes sure the clock really counts as behind. Without this the test could pass on a shop that
  // was never locked.
  ASSERT_EQ(h.call("app_status").body["clock"]["state"], "behind");
  auto pv = preview("oil_change");
  ASSERT_TRUE(pv.ok()) << pv;
  // Starting data is included, so catalogue rows as well as settings are written while the clock
  // is locked.
  auto r = apply("oil_change", pv.body["modules"], true);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["industry"], "oil_change");
}

TEST_F(IndustryChangeTest, BeforeSetupThereIsNoIndustryToComeFrom) {
  // The administrator is added directly and set-up is skipped, so the shop has no industry yet.
  sign_in(add_user("Owner", "owner", Role::admin));
  h.exec("INSERT INTO business_modules (module, enabled, updated_at) VALUES ('gst', 1, 'x'), ('coupons', 0, 'x')");
  auto r = preview("general_store");
  ASSERT_TRUE(r.ok()) << r;
  // No industry is given as an empty string, not as null or a missing key.
  EXPECT_EQ(r.body["from"], "");
  // Only modules that are on can be removed: coupons has a row too, but it is switched off and
  // stays out of the list.
  EXPECT_EQ(r.body["modulesRemoved"], json({"gst"}));
  EXPECT_EQ(r.body["modulesAdded"], r.body["modules"]);
  auto view = h.call("business_profile");
  ASSERT_TRUE(view.ok()) << view;
  // The profile view also answers before set-up, with 0 as the latest version.
  EXPECT_EQ(view.body["latestVersion"], 0);
}

TEST_F(IndustryChangeTest, StatusAfterSetupShowsTheIndustry) {
  set_up(setup_input("auto_workshop"));
  auto s = h.call("app_status");
  ASSERT_TRUE(s.ok()) << s;
  EXPECT_EQ(s.body["setupComplete"], true);
  EXPECT_EQ(s.body["shopName"], "Sparkle Wash");
  EXPECT_EQ(s.body["industry"], "auto_workshop");
  EXPECT_EQ(s.body["layout"], "service");
  // The layout and the start screen are asserted beside the industry: a workshop opens on its job
  // cards.
  EXPECT_EQ(s.body["startScreen"], "job_cards");
  // The one user is the administrator created by set-up.
  EXPECT_EQ(s.body["users"].size(), 1u);
}

}  // namespace
