// Vehicles: plates typed any way, the input rules, one live vehicle per
// plate, moving and deleting, and the vehicles module switch.
#include "customers_fixture.h"

namespace qalix::test {
namespace {

// The plate is stored twice: regNo in a tidy form for display, and vehicle_key, with capitals and
// no separators, for comparison. " lea 1234 " becomes "LEA-1234" and "LEA1234".
TEST_F(CustomersTest, PlateTypedAnyWayIsOneVehicle) {
  const std::int64_t c = add_customer("Driver");
  json in = vehicle(c, " lea 1234 ");
  in["lastOdometerKm"] = 45000;
  in["intervalKm"] = 5000;
  in["make"] = "  Toyota ";
  auto r = save_vehicle(in);
  ASSERT_TRUE(r.ok()) << r;
  ASSERT_EQ(r.body["id"], c);
  const json& v = r.body["vehicles"][0];
  EXPECT_EQ(v["data"]["regNo"], "LEA-1234");
  EXPECT_EQ(v["data"]["make"], "Toyota");
  // The last reading plus the interval: 45000 + 5000 = 50000.
  EXPECT_EQ(v["nextDueKm"], 50000);
  EXPECT_EQ(v["dailyKm"], nullptr);
  EXPECT_EQ(v["data"]["modelYear"], nullptr);
  EXPECT_EQ(row("SELECT vehicle_key FROM vehicles WHERE id = ?1", v["id"].get<std::int64_t>()), json::array({"LEA1234"}));

  // Each spelling reduces to the key LEA1234, whatever stands between letters and digits.
  for (const char* typed : {"LEA-1234", "LEA1234", "lea.1234", "lea / 1234"}) {
    auto found = h.call("find_vehicle", {{"regNo", typed}});
    ASSERT_TRUE(found.ok()) << found;
    EXPECT_EQ(found.body["vehicle"]["id"], v["id"]) << typed;
    EXPECT_EQ(found.body["ownerName"], "Driver");
  }
  // An unknown plate is a successful call with a null body, not a not_found error.
  auto none = h.call("find_vehicle", {{"regNo", "KHI-1"}});
  ASSERT_TRUE(none.ok()) << none;
  EXPECT_EQ(none.body, nullptr);

  // Editing recomputes next_due_km from what is saved.
  json edit = v["data"];
  edit["intervalKm"] = nullptr;
  // Without an interval no due reading can be worked out, so it becomes null although the odometer
  // value is still there.
  auto e = save_vehicle(edit, v["id"]);
  ASSERT_TRUE(e.ok()) << e;
  EXPECT_EQ(e.body["vehicles"][0]["nextDueKm"], nullptr);
  auto entries = audit("update");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["entity"], "vehicle");
  EXPECT_EQ(entries[0]["before"]["intervalKm"], 5000);
  EXPECT_EQ(entries[0]["after"]["intervalKm"], nullptr);
}

// Each case changes one field of an otherwise valid vehicle, so the message can only come from
// that field. The accepted edges follow at the end.
TEST_F(CustomersTest, BadVehicleInputWritesNothing) {
  const std::int64_t c = add_customer("Driver");
  add_vehicle(c, "LEA-1234");
  const std::int64_t vehicles = count("SELECT COUNT(*) FROM vehicles");
  const std::int64_t audits = audit_count();
  struct Case {
    std::string key;
    json value;
    std::string message;
  };
  // "--..//" is long enough as typed but has no letter or digit left for a key. "lea1234" differs
  // in spelling from the stored "LEA-1234" and is still taken.
  const std::vector<Case> cases = {
      {"regNo", "A", "errors.regRequired"},
      {"regNo", "7", "errors.regRequired"},
      {"regNo", "  ", "errors.regRequired"},
      {"regNo", "--..//", "errors.regRequired"},
      {"regNo", std::string(21, 'A'), "errors.regRequired"},
      {"lastOdometerKm", -1, "errors.mileage"},
      {"lastOdometerKm", 5000001, "errors.mileage"},
      {"intervalKm", 0, "errors.mileage"},
      {"intervalKm", 100001, "errors.mileage"},
      {"modelYear", 1949, "errors.modelYear"},
      {"modelYear", 2101, "errors.modelYear"},
      {"make", std::string(41, 'm'), "errors.tooLong"},
      {"color", std::string(31, 'c'), "errors.tooLong"},
      {"notes", std::string(501, 'n'), "errors.tooLong"},
      {"regNo", "lea1234", "errors.vehicleTaken"},
      {"customerId", 999, "errors.notFound"},
  };
  for (const auto& cs : cases) {
    json in = vehicle(c, "KHI-9");
    in[cs.key] = cs.value;
    EXPECT_EQ(save_vehicle(in).message_key(), cs.message) << cs.key << " " << cs.value.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), vehicles);
  EXPECT_EQ(audit_count(), audits);

  // The largest odometer and interval, the earliest year and a plate of two characters; one step
  // further is refused in the table above.
  json edges = vehicle(c, "AB");
  edges["lastOdometerKm"] = 5000000;
  edges["intervalKm"] = 100000;
  edges["modelYear"] = 1950;
  EXPECT_TRUE(save_vehicle(edges).ok());
  // The other ends: an odometer of 0 is a real reading, and 2100 is the last year accepted.
  json zero = vehicle(c, "KHI 2020 123");
  zero["lastOdometerKm"] = 0;
  zero["modelYear"] = 2100;
  EXPECT_TRUE(save_vehicle(zero).ok());
  json bad_type = vehicle(c, "XY-1");
  bad_type["vehicleType"] = "tractor";
  // An unknown type is turned down as a malformed argument, before any field message.
  EXPECT_TRUE(save_vehicle(bad_type).bad_args());
}

TEST_F(CustomersTest, AVehicleMovesBetweenLiveOwners) {
  const std::int64_t a = add_customer("First");
  const std::int64_t b = add_customer("Second");
  const std::int64_t v = add_vehicle(a, "LEA-1234");
  auto moved = save_vehicle(vehicle(b, "LEA-1234"), v);  // its own plate is not "taken"
  ASSERT_TRUE(moved.ok()) << moved;
  // The answer describes the new owner, and the vehicle has left the list of the first.
  EXPECT_EQ(moved.body["id"], b);
  EXPECT_EQ(moved.body["vehicles"].size(), 1u);
  EXPECT_EQ(h.call("get_customer", {{"id", a}}).body["vehicles"], json::array());
}

TEST_F(CustomersTest, DeletingFreesThePlate) {
  const std::int64_t c = add_customer("Driver");
  const std::int64_t v = add_vehicle(c, "LEA-1234");
  // A one-letter reason is refused before anything is deleted, so the next call still finds the
  // vehicle.
  EXPECT_EQ(h.call("delete_vehicle", {{"id", v}, {"reason", "x"}}).message_key(), "errors.reasonRequired");
  auto r = h.call("delete_vehicle", {{"id", v}, {"reason", "sold"}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["vehicles"], json::array());
  EXPECT_EQ(h.call("delete_vehicle", {{"id", v}, {"reason", "sold"}}).code(), "not_found");
  // A deleted vehicle cannot be edited back to life, even while its plate is free.
  EXPECT_EQ(save_vehicle(vehicle(c, "LEA-1234"), v).code(), "not_found");
  EXPECT_NE(add_vehicle(c, "lea 1234"), 0);
  // The same plate now belongs to a new row, the next id after v; the deleted row is not reused.
  EXPECT_EQ(h.call("find_vehicle", {{"regNo", "LEA1234"}}).body["vehicle"]["id"], v + 1);
}

TEST_F(CustomersTest, AVehicleOfADeletedCustomerCanStillBeDeleted) {
  const std::int64_t gone = add_customer("Gone");
  const std::int64_t v = add_vehicle(gone, "LEA-1234");
  ASSERT_TRUE(h.call("delete_customer", {{"id", gone}, {"reason", "closed account"}}).ok());
  // The vehicle stays live and is still found, under its old owner's name.
  EXPECT_EQ(h.call("find_vehicle", {{"regNo", "LEA-1234"}}).body["ownerName"], "Gone");

  // Deleting must not depend on a live owner, or the plate would stay taken for good. The answer
  // still describes the deleted customer, now without vehicles.
  auto r = h.call("delete_vehicle", {{"id", v}, {"reason", "owner left"}});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["id"], gone);
  EXPECT_EQ(r.body["vehicles"], json::array());
  EXPECT_EQ(row("SELECT delete_reason FROM vehicles WHERE id = ?1", v), json::array({"owner left"}));
  EXPECT_EQ(h.call("find_vehicle", {{"regNo", "LEA-1234"}}).body, nullptr);
  // The plate is free again for another customer.
  EXPECT_NE(add_vehicle(add_customer("New owner"), "LEA-1234"), 0);
}

// Two separate gates: the module switch, which closes finding, saving and deleting alike, and the
// role, which limits deleting only.
TEST_F(CustomersTest, VehicleCommandsNeedTheModuleAndDeletingAManager) {
  const std::int64_t c = add_customer("Driver");
  const std::int64_t v = add_vehicle(c, "LEA-1234");
  set_module("vehicles", false);
  EXPECT_EQ(h.call("find_vehicle", {{"regNo", "LEA-1234"}}).code(), "module_off");
  EXPECT_EQ(save_vehicle(vehicle(c, "KHI-1")).code(), "module_off");
  // Refused, so the vehicle is still live for the cashier's attempt below.
  EXPECT_EQ(h.call("delete_vehicle", {{"id", v}, {"reason", "sold"}}).code(), "module_off");
  set_module("vehicles", true);
  sign_in(add_user("Cash", "cash", Role::cashier));
  EXPECT_TRUE(save_vehicle(vehicle(c, "KHI-1")).ok());
  // The vehicle exists and the reason is valid, so only the cashier's role can cause this refusal.
  EXPECT_EQ(h.call("delete_vehicle", {{"id", v}, {"reason", "sold"}}).code(), "forbidden");
}

}  // namespace
}  // namespace qalix::test
