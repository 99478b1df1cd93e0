// The due-for-service list: the five kinds of reminder rebuilt from the
// shop's data, the list with its filters and counts, call outcomes, the
// reminder rules, and the CSV export (opened by LibreOffice when present).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_tx.h"
#include "retail_fixture.h"
#include "services/day_jobs.h"
#include "services/due.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// Fixture for the due list: each test plants customers, vehicles, bills and rules as rows, lets
// the schedule be rebuilt from them, then checks either what due_list answers or the
// reminder_schedule rows themselves. The expected dates in the tests are counted from the clock
// set here.
class DueListTest : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    set_module("vehicles", true);
    set_module("service_due", true);
    h.set_clock("2026-10-09T08:15:00.000Z");  // business date 2026-10-09 in Karachi
  }
  // The base filter names no dates and no vehicle type, so the command falls back to its own
  // defaults; changes overwrite a key or add one.
  static json filter(const std::string& kind, json changes = json::object()) {
    json f = {{"kind", kind}, {"area", ""}, {"q", ""}, {"includeDismissed", false}};
    for (auto& [k, v] : changes.items()) f[k] = v;
    return f;
  }
  // The command brings the schedule up to date before it reads, so a test that only calls list()
  // needs no rebuild() first.
  json list(const std::string& kind, json changes = json::object()) {
    return ok("due_list", {{"filter", filter(kind, changes)}});
  }
  // Reads the stored schedule directly, closed rows included, which the list would not show. Each
  // entry is "source_key status due_date", sorted by key as text. Without a customer the parameter
  // is bound as NULL and the WHERE lets every row through.
  std::vector<std::string> keys(std::optional<std::int64_t> customer = std::nullopt) {
    std::vector<std::string> out;
    auto db = h.state().db.lock();
    auto st = db->prepare("SELECT source_key || ' ' || status || ' ' || due_date FROM reminder_schedule "
                          "WHERE ?1 IS NULL OR customer_id = ?1 ORDER BY source_key");
    st->bind(1, customer);
    while (*st->step()) out.push_back(st->text_at(0).value());
    return out;
  }
  // Runs the rebuild by itself in a write transaction, for one customer or for the whole shop. Its
  // time is fixed and does not follow a later set_clock. A failed ASSERT here leaves only this
  // helper; the calling test goes on.
  void rebuild(std::optional<std::int64_t> customer = std::nullopt) {
    auto r = in_tx([&](db::Connection& c) {
      return services::due::refresh_reminder_schedule(c, customer, "2026-10-09T08:15:00.000Z");
    });
    ASSERT_TRUE(r.ok()) << r.error().text();
  }
  // The text is the rest of an UPDATE, assignments and WHERE together; without a WHERE it would
  // change every rule.
  void rule(const std::string& sql) { h.exec("UPDATE reminder_rules SET " + sql); }
};

// 2026-07-13 plus the 90-day interval is 2026-10-11. Today is the 9th, so the reminder is two days
// ahead, daysLate is -2, and it sits exactly on the last day the default window shows.
TEST_F(DueListTest, AVehicleServiced88DaysAgoShowsWithTwoDaysNotice) {
  const auto c = add_customer("Asif", "03001112222", "Gulberg", "Lahore");
  const auto v = add_vehicle(c, "LEA-1234", "LEA1234", "2026-07-13");
  auto l = list("service_due");
  EXPECT_EQ(l["today"], "2026-10-09");
  EXPECT_EQ(l["dateTo"], "2026-10-11");
  ASSERT_EQ(l["rows"].size(), 1u) << l.dump();
  const auto& r = l["rows"][0];
  EXPECT_EQ(r["dueDate"], "2026-10-11");
  EXPECT_EQ(r["daysLate"], -2);
  EXPECT_EQ(r["vehicleId"], v);
  EXPECT_EQ(r["regNo"], "LEA-1234");
  EXPECT_EQ(r["vehicle"], "Toyota Corolla");
  EXPECT_EQ(r["area"], "Gulberg, Lahore");
  EXPECT_EQ(r["lastVisit"], "2026-07-13");
  // The counts cover all five kinds whichever kind was asked for, and their order is part of the
  // answer since JSON arrays compare in order.
  EXPECT_EQ(l["counts"], json::parse(R"([["service_due",1],["rotation_due",0],["product_due",0],["dormant",0],
                                         ["credit_due",0]])"));
  // One day earlier the same vehicle is three days out: not yet listed.
  h.exec("UPDATE vehicles SET last_visit_date = '2026-07-14'");
  l = list("service_due");
  EXPECT_EQ(l["rows"].size(), 0u);
  // The last visit is part of the key. A new visit therefore opens a new row and closes the old
  // one as done, keeping its date, rather than moving the old row along.
  EXPECT_EQ(keys(), (std::vector<std::string>{"service:" + std::to_string(v) + ":2026-07-13 done 2026-10-11",
                                              "service:" + std::to_string(v) + ":2026-07-14 open 2026-10-12"}));
}

// The interval alone would give 2026-01-10 plus 90 days, 2026-04-10; the expected visit of
// 2026-03-01 is earlier and wins. next_due_km stays set throughout and gives no date by itself
// here.
TEST_F(DueListTest, ServiceDueTakesTheEarlierOfIntervalAndExpectedVisit) {
  const auto c = add_customer("A");
  const auto v = add_vehicle(c, "A-1", "A1", "2026-01-10");
  h.exec("UPDATE vehicles SET expected_visit_date = '2026-03-01', next_due_km = 50000");
  rebuild();
  EXPECT_EQ(keys(), (std::vector<std::string>{"service:" + std::to_string(v) + ":2026-01-10 open 2026-03-01"}));
  rule("interval_days = NULL WHERE kind = 'service_due'");
  h.exec("UPDATE vehicles SET expected_visit_date = NULL");
  rebuild();
  EXPECT_EQ(keys()[0], "service:" + std::to_string(v) + ":2026-01-10 done 2026-03-01") << "no date: no reminder";
  // With the interval back a date could be worked out again, so it is the module being off that
  // keeps the row closed.
  set_module("vehicles", false);
  rule("interval_days = 90 WHERE kind = 'service_due'");
  rebuild();
  EXPECT_EQ(keys()[0], "service:" + std::to_string(v) + ":2026-01-10 done 2026-03-01");
  // The last visit has not changed, so the key is the same: the closed row is opened again with
  // the newly computed date instead of a second row being added.
  set_module("vehicles", true);
  rebuild();
  EXPECT_EQ(keys()[0], "service:" + std::to_string(v) + ":2026-01-10 open 2026-04-10") << "reopened";
}

// A bill counts as a rotation when it sells a product that has tyre specs or carries a line named
// as a rotation. Both ways are used here, the older bill by its text and the newer one by its
// product.
TEST_F(DueListTest, RotationIsProjectedFromTheNewestRotationBill) {
  set_module("tyre_specs", true);
  rule("is_enabled = 1 WHERE kind = 'rotation_due'");
  const auto c = add_customer("R");
  const auto v = add_vehicle(c, "R-1", "R1", "2026-01-01", 40);
  const auto tyre = add_plain_product("Tyre 195/65");
  h.exec("INSERT INTO tyre_specs (product_id) VALUES (" + std::to_string(tyre) + ")");
  const auto old_bill = add_invoice(c, "2025-12-01", 100, v, 30000);
  add_item(old_bill, std::nullopt, "Tyre rotation");
  const auto bill = add_invoice(c, "2026-01-01", 100, v, 40000);
  add_item(bill, tyre, "Tyre 195/65");
  add_item(add_invoice(c, "2026-02-01", 100, v, 45000), std::nullopt, "Oil change");  // not a rotation
  rebuild();
  // The bill at 40000 km is due at 50000 km. 250 days after 2026-01-01 is 2026-09-08, and two days
  // less is 2026-09-06. The later oil change has no part in it.
  auto row = text_row("SELECT source_key, due_date, due_km FROM reminder_schedule WHERE kind = 'rotation_due'");
  // 10000 km at 40 km a day: 250 days, less 2.
  EXPECT_EQ(row, json::array({"rotation:" + std::to_string(v) + ":" + std::to_string(bill), "2026-09-06", 50000}));
  // Once the newest rotation bill is deleted, the older one becomes the source again and gets an
  // open row under its own key.
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(bill));
  rebuild(c);
  EXPECT_EQ(text_row("SELECT COUNT(*) FROM reminder_schedule WHERE kind = 'rotation_due' AND status = 'open' AND "
                     "source_key = 'rotation:" + std::to_string(v) + ":" + std::to_string(old_bill) + "'")[0],
            1);
  // Without a daily distance 50 km a day is assumed: 10000 km is 200 days, less the same two. A
  // distance already passed gives the start date itself, never a date before it.
  EXPECT_EQ(services::due::project_km("2026-01-01", 10000, std::nullopt), "2026-07-18") << "198 days at 50 a day";
  EXPECT_EQ(services::due::project_km("2026-01-01", -5, 10), "2026-01-01");
}

// A line's due date is used as it stands; a line with only a due distance has its date projected
// from the bill's km and the vehicle's daily distance.
TEST_F(DueListTest, ProductRemindersFollowTheNewestSaleForTheSameVehicle) {
  const auto c = add_customer("P");
  const auto v1 = add_vehicle(c, "P-1", "P1", std::nullopt, 100), v2 = add_vehicle(c, "P-2", "P2", std::nullopt);
  const auto oil = add_plain_product("Engine Oil");
  const auto first = add_item(add_invoice(c, "2026-01-01", 100, v1, 10000), oil, "Engine Oil", std::nullopt, 15000);
  const auto other = add_item(add_invoice(c, "2026-01-05", 100, v2), oil, "Engine Oil", "2026-06-01");
  rebuild();
  EXPECT_EQ(text_row("SELECT due_date FROM reminder_schedule WHERE source_key = 'product:" + std::to_string(first) +
                     "'")[0],
            "2026-02-18") << "5000 km at 100 a day: 50 days less 2";
  // The same product sold again to the first vehicle replaces that vehicle's earlier reminder,
  // even with a different kind of due value. The second vehicle's reminder for the same product
  // stays open.
  const auto again = add_item(add_invoice(c, "2026-03-01", 100, v1, 15000), oil, "Engine Oil", "2026-05-01");
  rebuild(c);
  EXPECT_EQ(keys(c), (std::vector<std::string>{"product:" + std::to_string(first) + " done 2026-02-18",
                                               "product:" + std::to_string(other) + " open 2026-06-01",
                                               "product:" + std::to_string(again) + " open 2026-05-01"}));
}

// Dormant is the last visit plus 60 days: 2026-08-01 gives 2026-09-30. Credit is the oldest unpaid
// bill plus 15 days, once the balance is above 50000 paisa; 50001 passes and 50000 does not.
TEST_F(DueListTest, DormantAndCreditRemindersComeFromVisitsAndTheStatement) {
  const auto d = add_customer("Dormant", "", "", "", "2026-08-01");
  const auto owing = add_customer("Owing", "", "", "", std::nullopt, 50001);
  const auto exact = add_customer("Exact", "", "", "", std::nullopt, 50000);
  const auto b1 = add_invoice(owing, "2026-02-01", 30000, std::nullopt, std::nullopt, 30000);
  add_invoice(owing, "2026-03-01", 20001, std::nullopt, std::nullopt, 20001);
  (void)b1;
  add_invoice(exact, "2026-02-01", 50000, std::nullopt, std::nullopt, 50000, "2026-09-30");
  rebuild();
  EXPECT_EQ(text_row("SELECT source_key, due_date FROM reminder_schedule WHERE kind = 'dormant'"),
            json::array({"dormant:" + std::to_string(d) + ":2026-08-01", "2026-09-30"}));
  // This is the customer's whole schedule: bills months old bring no dormant row, because the
  // customer's own last visit date is not set.
  EXPECT_EQ(keys(owing), (std::vector<std::string>{"credit:" + std::to_string(owing) + ":2026-02-01 open 2026-02-16"}));
  EXPECT_EQ(keys(exact), (std::vector<std::string>{"credit:" + std::to_string(exact) + ":2026-02-01 open 2026-09-30"}))
      << "at the threshold only the promised date counts";
  // A payment that covers the first bill moves the oldest unpaid line.
  h.exec("INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, created_at, "
         "updated_at) VALUES ('p1', " + std::to_string(owing) + ", '2026-04-01', 'receipt', 30000, 'x', 'x')");
  // The receipt pays off the February bill, so the March one is now the oldest unpaid. The stored
  // balance is set by hand to stay over the threshold, which is compared with this column and not
  // with the sum of the bills.
  h.exec("UPDATE customers SET balance_paisa = 60001 WHERE id = " + std::to_string(owing));
  rebuild(owing);
  EXPECT_EQ(keys(owing), (std::vector<std::string>{"credit:" + std::to_string(owing) + ":2026-02-01 done 2026-02-16",
                                                   "credit:" + std::to_string(owing) + ":2026-03-01 open 2026-03-16"}));
}

TEST_F(DueListTest, ARebuildForOneCustomerTouchesOnlyThatCustomerAndFollowsAChangeOfOwner) {
  const auto a = add_customer("A", "", "", "", "2026-08-01"), b = add_customer("B", "", "", "", "2026-08-01");
  const auto v = add_vehicle(a, "X-1", "X1", "2026-07-01");
  rebuild();
  // B's row is now out of date on purpose: a rebuild for A must leave it as it was.
  h.exec("UPDATE customers SET last_visit_date = '2026-08-02' WHERE id = " + std::to_string(b));
  rebuild(a);
  EXPECT_EQ(keys(b), (std::vector<std::string>{"dormant:" + std::to_string(b) + ":2026-08-01 open 2026-09-30"}));
  // The vehicle changes hands: its reminder moves to the new owner.
  h.exec("UPDATE vehicles SET customer_id = " + std::to_string(b) + " WHERE id = " + std::to_string(v));
  rebuild(b);
  // The service key names the vehicle and the visit, not the owner, so the existing row is handed
  // to B rather than closed and written anew.
  EXPECT_EQ(text_row("SELECT customer_id, status FROM reminder_schedule WHERE kind = 'service_due'"),
            json::array({b, "open"}));
  // The dormant row of the old visit, the one of the new visit, and the vehicle's service row.
  EXPECT_EQ(keys(b).size(), 3u);
}

// The visits of 2026-07-01 and 2026-07-05 fall due on 2026-09-29 and 2026-10-03, and the list puts
// the earliest first. An empty make and model give a null vehicle, and an empty area or city
// leaves no stray comma.
TEST_F(DueListTest, OutcomesDismissAndTheListFiltersAsAsked) {
  const auto a = add_customer("Zara", "0300-111", "Model Town", "");
  const auto b = add_customer("Bilal 100%", "0321555", "", "Lahore");
  add_vehicle(a, "LEA-1234", "LEA1234", "2026-07-01", std::nullopt, "bike", "", "");
  add_vehicle(b, "LEB-9", "LEB9", "2026-07-05");
  auto all = list("service_due");
  ASSERT_EQ(all["rows"].size(), 2u);
  EXPECT_EQ(all["rows"][0]["customer"], "Zara");
  EXPECT_EQ(all["rows"][0]["vehicle"], nullptr);
  EXPECT_EQ(all["rows"][0]["area"], "Model Town");
  EXPECT_EQ(all["rows"][1]["area"], "Lahore");
  EXPECT_EQ(all["rows"][0]["daysLate"], 10);

  auto count = [&](json changes) { return list("service_due", changes)["rows"].size(); };
  EXPECT_EQ(count({{"q", "lea 1234"}}), 1u);
  EXPECT_EQ(count({{"q", "100%"}}), 1u);
  EXPECT_EQ(count({{"q", "0300111"}}), 0u) << "phones match as stored";
  EXPECT_EQ(count({{"area", "lahore"}}), 1u);
  // An underscore is taken literally; as an SQL wildcard it would match both customers.
  EXPECT_EQ(count({{"area", "_"}}), 0u);
  EXPECT_EQ(count({{"vehicleType", "bike"}}), 1u);
  // Unlike an empty area or search text, an empty vehicle type is not "no filter": it is compared
  // as a value and matches neither vehicle.
  EXPECT_EQ(count({{"vehicleType", ""}}), 0u);
  EXPECT_EQ(count({{"dateFrom", "2026-10-01"}}), 1u);
  EXPECT_EQ(count({{"dateFrom", ""}, {"area", ""}, {"q", "   "}}), 2u);
  // The end date is inclusive, so the row due on 2026-09-29 stays. Single-digit months are
  // accepted, and the answer gives the date back trimmed and padded.
  EXPECT_EQ(count({{"dateTo", "2026-9-29"}}), 1u);
  EXPECT_EQ(list("service_due", {{"dateTo", " 2026-9-29"}})["dateTo"], "2026-09-29");
  for (std::string bad : {"29/09/2026", "2026-02-30", "2026-09-29x"})
    EXPECT_EQ(refusal("due_list", {{"filter", filter("service_due", {{"dateTo", bad}})}}), "errors.dateFormat") << bad;
  // The kind, unlike the dates, must match exactly: neither case nor a leading space is forgiven.
  EXPECT_EQ(refusal("due_list", {{"filter", filter("Service_due")}}), "errors.dueKind");
  EXPECT_EQ(refusal("due_list", {{"filter", filter(" service_due")}}), "errors.dueKind");

  const auto id = all["rows"][0]["id"].get<std::int64_t>();
  EXPECT_TRUE(h.call("record_outcome", {{"scheduleId", id}, {"outcome", "called"}, {"note", " rang "}}).ok());
  EXPECT_EQ(refusal("record_outcome", {{"scheduleId", id}, {"outcome", "no_answer"}, {"note", std::string(201, 'x')}}),
            "errors.tooLong");
  EXPECT_EQ(refusal("record_outcome", {{"scheduleId", 9999}, {"outcome", "called"}, {"note", ""}}), "not_found");
  // An unknown outcome fails while the arguments are read, before the command runs, so it is bad
  // arguments and not a refusal with a message key. An outcome may also come as an object with its
  // name as the key, as in the next call.
  EXPECT_TRUE(h.call("record_outcome", {{"scheduleId", id}, {"outcome", "Called"}, {"note", ""}}).bad_args());
  EXPECT_TRUE(
      h.call("record_outcome", {{"scheduleId", id}, {"outcome", {{"not_interested", nullptr}}}, {"note", ""}}).ok());
  EXPECT_TRUE(h.call("record_outcome", {{"scheduleId", id}, {"outcome", "will_come"}, {"note", "later"}}).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM reminder_outcomes"), 3);
  // One entry per recorded call, none for a refused one.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'outcome'"), 3);
  // text_row gives the first row, here the oldest call; its note was trimmed before it was stored.
  EXPECT_EQ(text_row("SELECT entity, entity_id, after_json FROM audit_log WHERE action = 'outcome' ORDER BY id"),
            json::array({"reminder", std::to_string(id), R"({"note":"rang","outcome":"called"})"}));
  // The row is dismissed and stays so, although the outcome recorded last is will_come. Only
  // includeDismissed brings it back into the list, with the latest outcome and note.
  EXPECT_EQ(list("service_due")["rows"].size(), 1u);
  auto with = list("service_due", {{"includeDismissed", true}})["rows"];
  ASSERT_EQ(with.size(), 2u);
  EXPECT_EQ(with[0]["status"], "dismissed");
  EXPECT_EQ(with[0]["lastOutcome"], "will_come");
  EXPECT_EQ(with[0]["lastNote"], "later");
  EXPECT_EQ(list("service_due")["counts"][0][1], 1) << "dismissed rows are not counted";
}

TEST_F(DueListTest, TheListIsStillReadWhenTheRebuildCannotRun) {
  const auto c = add_customer("C");
  add_vehicle(c, "C-1", "C1", "2026-07-01");
  EXPECT_EQ(list("service_due")["rows"].size(), 1u);
  add_vehicle(add_customer("D"), "D-1", "D1", "2026-07-02");
  h.set_clock("2026-10-01T08:15:00.000Z");  // behind the clock mark: the write gate refuses
  // D's vehicle is due on 2026-09-30, well inside the widened window. Its absence can therefore
  // only mean that the rebuild did not run.
  auto l = list("service_due", {{"dateTo", "2026-12-31"}});
  EXPECT_EQ(l["rows"].size(), 1u) << "read as last rebuilt";
}

TEST_F(DueListTest, RulesAreBoundedAndASaveRebuildsAtOnce) {
  auto rules = ok("reminder_rules");
  std::vector<std::string> kinds;
  for (auto& r : rules) kinds.push_back(r["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"credit_due", "dormant", "product_due", "rotation_due", "service_due"}));
  // Sends a whole rule with the given changes and returns the refusal's key, or "ok" when it was
  // saved.
  auto save = [&](json changes) {
    json r = {{"kind", "service_due"}, {"isEnabled", true}, {"daysBefore", 2}, {"intervalDays", 90}};
    for (auto& [k, v] : changes.items()) r[k] = v;
    return refusal("save_reminder_rule", {{"rule", r}});
  };
  // Each value lies just outside its range, apart from the last, which has a kind in the wrong
  // case. The accepted values below sit on the upper limits; an absent interval is allowed too.
  for (json bad : std::vector<json>{{{"daysBefore", -1}}, {{"daysBefore", 61}}, {{"intervalDays", 0}},
                                    {{"intervalDays", 3651}}, {{"intervalKm", 100001}}, {{"thresholdPaisa", 0}},
                                    {{"thresholdPaisa", 10000000001}}, {{"minAgeDays", 3651}}, {{"kind", "Dormant"}}})
    EXPECT_EQ(save(bad), "errors.reminderRule") << bad.dump();
  for (json good : std::vector<json>{{{"daysBefore", 60}}, {{"intervalDays", 3650}}, {{"intervalKm", 100000}},
                                     {{"thresholdPaisa", 10000000000}}, {{"intervalDays", nullptr}}})
    EXPECT_EQ(save(good), "ok") << good.dump();

  const auto c = add_customer("C");
  add_vehicle(c, "C-1", "C1", "2026-07-01");
  // The last accepted save above left the interval null, so it is put back first. The open row
  // then comes from the save itself, since nothing here calls the list or rebuild().
  EXPECT_EQ(save({{"intervalDays", 90}}), "ok");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM reminder_schedule WHERE status = 'open'"), 1);
  EXPECT_EQ(save({{"isEnabled", false}}), "ok");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM reminder_schedule WHERE status = 'open'"), 0);
  // The newest entry is the save that switched the rule off. It holds the complete rule, with the
  // fields the request left out written as null.
  auto audit = nlohmann::json::parse(
      text_row("SELECT after_json FROM audit_log WHERE entity = 'reminder_rule' ORDER BY id DESC LIMIT 1")[0]
          .get<std::string>());
  EXPECT_EQ(audit, nlohmann::json::parse(R"({"daysBefore":2,"intervalDays":90,"intervalKm":null,"isEnabled":false,
                                            "kind":"service_due","minAgeDays":null,"thresholdPaisa":null})"));
  sign_in(add_user("cash", Role::cashier, true));
  // The role is checked before the values: an invalid rule from a cashier is answered with
  // forbidden, not with the rule's error. Reading the rules stays open to the cashier.
  EXPECT_EQ(save({{"daysBefore", -1}}), "forbidden");
  EXPECT_TRUE(h.call("reminder_rules").ok());
}

// Start-up runs the catch-up in its own write transaction; so does this test.
Status catch_up(Harness& h) {
  auto db = h.state().db.lock();
  auto tx = QX_TRY(WriteTx::begin(db.conn(), TestTx::key()));
  // An error in the catch-up returns from here, before the commit is reached.
  QX_CHECK(services::day_jobs::run_day_catch_up(db.conn(), h.now()));
  return tx.commit();
}

TEST_F(DueListTest, TheDayCatchUpExpiresPointsAndRebuilds) {
  add_vehicle(add_customer("C"), "C-1", "C1", "2026-07-01");
  ASSERT_TRUE(catch_up(h).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM reminder_schedule WHERE status = 'open'"), 1);
  // The first run was at 2026-10-09, so this clock has gone backwards and the catch-up must report
  // a clock error instead of running.
  h.set_clock("2026-10-01T08:15:00.000Z");
  auto r = catch_up(h);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Clock);
}

// The export as a spreadsheet program reads it.
TEST_F(DueListTest, TheExportWritesTheListAsCsvThatLibreOfficeOpens) {
  h.exec("UPDATE shop_settings SET date_format = 'DD/MM/YYYY'");
  const auto a = add_customer("Asif, Jr.", "03001112222", "Gulberg", "Lahore");
  add_vehicle(a, "LEA-1234", "LEA1234", "2026-07-13");
  add_vehicle(add_customer("Bano \"B\""), "LEB-1", "LEB1", "2026-07-01");
  const auto owing = add_customer("Owing", "", "", "", std::nullopt, 12345);
  add_invoice(owing, "2026-01-01", 12345, std::nullopt, std::nullopt, 12345, "2026-10-01");
  const std::vector<std::string> headers = {"Customer", "Phone", "Area", "Reg", "Vehicle", "Due", "Km", "Outcome"};
  const auto path = h.root() / "due.csv";
  // The answer is the number of rows written, not counting the header line.
  auto n = ok("export_due", {{"filter", filter("service_due")}, {"headers", headers}, {"path", path.string()}});
  EXPECT_EQ(n, 2);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string csv = ss.str();
  // Only the fields holding a comma are quoted. The date follows the shop's format, 2026-10-11 as
  // 11/10/2026, and the Km column is left empty.
  EXPECT_NE(csv.find("\"Asif, Jr.\",03001112222,\"Gulberg, Lahore\",LEA-1234,Toyota Corolla,11/10/2026,,"),
            std::string::npos)
      << csv;
  // A balance of 12345 paisa is below the credit threshold; the row is listed for its promised
  // date of 2026-10-01. The amount is written in rupees, 123.45.
  EXPECT_EQ(ok("export_due", {{"filter", filter("credit_due")}, {"headers", headers}, {"path", path.string()}}), 1);
  std::ifstream in2(path);
  std::stringstream ss2;
  ss2 << in2.rdbuf();
  EXPECT_NE(ss2.str().find(",123.45,"), std::string::npos) << ss2.str();
  // The export wants a heading for each of its eight columns and refuses a shorter list.
  auto seven = headers;
  seven.pop_back();
  EXPECT_EQ(refusal("export_due", {{"filter", filter("dormant")}, {"headers", seven}, {"path", path.string()}}),
            "errors.exportFailed");

  // The credit export went to the same path and replaced the file, so the service list has to be
  // written again before it is converted.
  ok("export_due", {{"filter", filter("service_due")}, {"headers", headers}, {"path", path.string()}});
  // The skip ends the test here, after the checks of the file itself have already run.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const auto out_dir = h.root() / "converted";
  // HOME points into the test's own folder so that LibreOffice keeps its profile there and not in
  // the user's. Reading and writing use the same CSV settings.
  const std::string cmd = "HOME=" + h.root().string() + " soffice --headless --norestore --infilter=CSV:44,34,76,1 --convert-to "
                          "\"csv:Text - txt - csv (StarCalc):44,34,76,1\" --outdir " + out_dir.string() + " " +
                          path.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream back(out_dir / "due.csv");
  ASSERT_TRUE(back.good());
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(back, line))
    if (!line.empty()) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << "the header and two rows";
  EXPECT_EQ(lines[0], "\"Customer\",\"Phone\",\"Area\",\"Reg\",\"Vehicle\",\"Due\",\"Km\",\"Outcome\"")
      << "the byte-order mark is read as such, not as text";
  // Bano comes first, due on 2026-09-29 against 2026-10-11. The quotes in the name survive the
  // round trip and are doubled again on output.
  EXPECT_NE(lines[1].find("Bano \"\"B\"\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("Asif, Jr."), std::string::npos) << lines[2];
}

}  // namespace
