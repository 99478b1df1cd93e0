/*
 * Checks how rows of business_modules turn into the set of enabled modules, and that the guards
 * which refuse a switched-off module agree with that set. The fixture writes rows directly, so
 * tests can store names and values that match no module or are not plain 0 or 1. Its helpers take
 * the database lock themselves, which is why tests finish with them before taking the lock for the
 * calls under test.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "db/repo/settings.h"
#include "services/clock_guard.h"
#include "services/modules.h"

namespace qalix::test {
namespace {

using services::modules::Module;

class ModulesTest : public CoreDbTest {
 protected:
  // An upsert, so it works whether or not the module already has a row. The name is not checked,
  // and enabled is a number so that 2 can be stored.
  void set_row(const std::string& name, std::int64_t enabled) {
    auto db = state().db.lock();
    ASSERT_TRUE(db->execute("INSERT INTO business_modules (module, enabled, updated_at) VALUES (?1, ?2, 'x') "
                            "ON CONFLICT(module) DO UPDATE SET enabled = excluded.enabled",
                            name, enabled)
                    .ok());
  }
  void clear() {
    auto db = state().db.lock();
    ASSERT_TRUE(db->exec("DELETE FROM business_modules").ok());
  }
};

TEST_F(ModulesTest, NamesRoundTripExactly) {
  const auto declared = wire::enum_values<Module>();
  // Comparing vectors also fixes the order: all_modules must follow the declaration order of the
  // enum.
  ASSERT_EQ(services::modules::all_modules(), std::vector<Module>(declared.begin(), declared.end()));
  for (Module m : services::modules::all_modules())
    EXPECT_EQ(services::modules::parse_module(services::modules::get_module_name(m)), m);
  // Names match exactly; neither capitals nor a leading blank are forgiven.
  EXPECT_FALSE(services::modules::parse_module("Loyalty").has_value());
  EXPECT_FALSE(services::modules::parse_module(" gst").has_value());
  EXPECT_EQ(services::modules::get_module_name(Module::batches_expiry), "batches_expiry");
}

TEST_F(ModulesTest, EmptyTableMeansEverythingOff) {
  clear();
  auto db = state().db.lock();
  auto set = services::modules::load_enabled_modules(*db);
  ASSERT_TRUE(set.ok());
  EXPECT_TRUE(set->empty());
  for (Module m : services::modules::all_modules()) {
    auto r = services::modules::require_module(*db, m);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::ModuleOff);
  }
}

TEST_F(ModulesTest, EnabledSetIsInEnumerationOrderAndAgreesWithTheGuard) {
  clear();
  set_row("gst", 1);
  set_row("credit", 1);
  set_row("Loyalty", 1);  // wrong case: no module
  set_row("loyalty", 0);
  set_row("coupons", 2);  // any value other than 0 is on, for every reader
  set_row("bogus", 1);
  auto db = state().db.lock();
  auto set = services::modules::load_enabled_modules(*db);
  ASSERT_TRUE(set.ok());
  // Rows went in as gst, credit, coupons, so insertion order plays no part. Unknown names are
  // dropped without failing the load.
  EXPECT_EQ(services::modules::collect_module_names(*set), (std::vector<std::string>{"coupons", "credit", "gst"}));
  for (Module m : services::modules::all_modules()) {
    const bool listed = set->count(m) > 0;
    EXPECT_EQ(services::modules::require_module(*db, m).ok(), listed) << services::modules::get_module_name(m);
  }
  // A row holding 0 and a missing row both read as off, and neither is an error.
  EXPECT_FALSE(services::modules::read_module_enabled(*db, "loyalty").value());
  EXPECT_FALSE(services::modules::read_module_enabled(*db, "vehicles").value());
}

TEST_F(ModulesTest, WritableModuleChecksTheClockFirst) {
  clear();
  auto db = state().db.lock();
  ASSERT_TRUE(db::settings::set_app_meta(*db, services::clock_guard::kClockMarkKey, "2026-03-05T10:00:00.000Z").ok());
  // One hour before the stored mark with gst off as well: both checks would refuse, and the clock
  // error must win.
  auto r = services::modules::require_writable_module(*db, at("2026-03-05T09:00:00.000Z"), Module::gst);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Clock);
  // A time equal to the mark passes the clock check, which leaves the module as the reason.
  auto r2 = services::modules::require_writable_module(*db, at("2026-03-05T10:00:00.000Z"), Module::gst);
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error().kind(), ErrorKind::ModuleOff);
}

}  // namespace
}  // namespace qalix::test
