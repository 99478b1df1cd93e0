// Workshop job cards through the router: numbering, the estimate and every
// refusal (nothing written, no number used), statuses and their audit
// entries, the bill draft, the card and its bill at the counter, the labour
// commission, and the job board in Karachi.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "jobcards_fixture.h"
#include "services/jobcards.h"

namespace qalix::test {
namespace {

// These tests drive job cards through the router with h.call and the fixture's save, card and
// bill, then read the answers and the tables themselves. Cards are built by changing a copy of
// input(), so a test names just the fields it is about. Refusals are checked by their message key
// or code, in several tests along with row counts and the stored counter, to show that nothing was
// left behind. The later tests carry a card on into the invoice calls and back, and then onto the
// board. Clock, shop settings and modules are set inside a test before the calls that depend on
// them.
class JobCardTest : public JobCardsTest {};

TEST_F(JobCardTest, NumbersRunOnFromTheLargerOfCounterAndTable) {
  // The counter says 10 while the table already holds seq 12. The next number must follow the
  // larger: max(10, 12) + 1 = 13, or the new card would use a number at or below one already
  // given.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('seq_job_card', '10') ON CONFLICT (key) DO UPDATE SET value = "
         "'10'");
  h.exec(std::string("INSERT INTO job_cards (uuid, job_no, seq, customer_id, vehicle_id, business_date, created_at, "
                     "updated_at, status) VALUES ('J', 'JC-OLD', 12, 1, 1, '2026-01-01', ") + kT + ", " + kT +
         ", 'delivered')");
  auto r = save(input());
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["jobNo"], "JC-2612-00013");
  // The number lands in three places that must agree: the printed jobNo, the card's seq and the
  // stored counter, which jumps from 10 straight to 13.
  EXPECT_EQ(scalar("SELECT seq FROM job_cards WHERE id = " + std::to_string(r.body["id"].get<std::int64_t>())), 13);
  EXPECT_EQ(text("SELECT value FROM app_meta WHERE key = 'seq_job_card'"), "13");
  EXPECT_EQ(r.body["status"], "open");
  EXPECT_EQ(r.body["estimateStatus"], "none");
  EXPECT_EQ(r.body["invoiceId"], nullptr);
}

TEST_F(JobCardTest, NumberCarriesTheBusinessMonthAndAFailedSaveUsesNone) {
  // With the counter at 41 the next card gets 42 and the following ones run on from there, so a
  // gap or a restart shows at once.
  h.exec("INSERT INTO app_meta (key, value) VALUES ('seq_job_card', '41') ON CONFLICT (key) DO UPDATE SET value = "
         "'41'");
  set_shop_clock("2026-03-05T08:00:00.000Z");
  EXPECT_EQ(save(input()).body["jobNo"], "JC-2603-00042");

  // A new month changes the 2604 part of the number but does not restart the running part, which
  // goes on to 43.
  set_shop_clock("2026-04-01T08:00:00.000Z");
  const auto cards = scalar("SELECT COUNT(*) FROM job_cards");
  const auto lines = scalar("SELECT COUNT(*) FROM job_card_items");
  json bad = input();
  // The first part is valid and the second fails on its note of 201 characters. Both row counts
  // must therefore stay the same: neither the card nor the good line before the bad one may
  // remain.
  bad["parts"] = {part(10, 1000, 100), part(10, 1000, 100, std::string(201, 'x'))};
  EXPECT_EQ(save(bad).message_key(), "errors.tooLong");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM job_cards"), cards);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM job_card_items"), lines);
  // 43 directly after 42 shows that the refused save in between used up no number.
  EXPECT_EQ(save(input()).body["jobNo"], "JC-2604-00043");

  // Just after midnight in Karachi, before the day starts at 6: the card
  // belongs to the day before, its month too.
  h.exec("UPDATE shop_settings SET business_day_start_hour = 6");
  // 21:30Z is 02:30 on 1 May in Karachi (UTC+5). That is before the start hour of 6, so the
  // business date stays 30 April and the number keeps 2604.
  set_shop_clock("2026-04-30T21:30:00.000Z");
  auto r = save(input());
  EXPECT_EQ(r.body["jobNo"], "JC-2604-00044");
  EXPECT_EQ(r.body["businessDate"], "2026-04-30");
}

// One row per input: the estimate it saves with, or the key it is refused with.
struct InputCase {
  const char* name;
  // Applied to a fresh input() for each row, so no row sees the changes of another.
  std::function<void(json&)> change;
  // A refused row is held to this exact message key, not just to any failure.
  std::string key;                // "" = saved
  // Compared for every saved row, so a row that gives no amount also states that its estimate is
  // 0.
  std::int64_t estimate = 0;      // when saved
  // -1 stands for "not checked", because 0 is a real parts total that some rows do check.
  std::int64_t parts_paisa = -1;  // when saved and worth checking
};

TEST_F(JobCardTest, EstimateAndLimits) {
  // The largest 64-bit value. As both quantity and price it overflows the product of a part line;
  // as one labour amount it overflows the sum as soon as 1 is added.
  const auto big = std::numeric_limits<std::int64_t>::max();
  const InputCase cases[] = {
      {"rounded part lines plus labour",
       [](json& j) {
         // Quantities are in thousandths: 1500 × 333 / 1000 = 499.5 rounds up to 500, and 1 × 500
         // / 1000 = 0.5 rounds up to 1. The parts come to 501, and 25000 of labour makes 25501.
         j["parts"] = {part(10, 1500, 333), part(10, 1, 500)};
         j["labour"] = json::array({labour("Tuning", 25000)});
       },
       "", 25501, 501},
      {"half a paisa below the half rounds down", [](json& j) { j["parts"] = json::array({part(10, 1, 499)}); }, "", 0, 0},
      {"each line is rounded before the sum",
       [](json& j) { j["parts"] = {part(10, 1, 500), part(10, 1, 500)}; }, "", 2, 2},
      {"price 0 and zero labour", [](json& j) {
         // A price of zero is accepted for parts and labour alike; the rows that are refused for
         // their amount go below zero or beyond 64 bits.
         j["parts"] = json::array({part(10, 1000, 0)});
         j["labour"] = json::array({labour("Check", 0)});
       }, "", 0, 0},
      {"odometer at the top", [](json& j) { j["odometerKm"] = 5000000; }, ""},
      {"odometer above the top", [](json& j) { j["odometerKm"] = 5000001; }, "errors.jobCard"},
      {"odometer below zero", [](json& j) { j["odometerKm"] = -1; }, "errors.jobCard"},
      {"bay 1 and 50", [](json& j) { j["bay"] = 50; }, ""},
      {"bay 0", [](json& j) { j["bay"] = 0; }, "errors.jobCard"},
      {"bay 51", [](json& j) { j["bay"] = 51; }, "errors.jobCard"},
      {"checklist state in capitals", [](json& j) { j["checklist"] = {{{"name", "Spare"}, {"state", "OK"}}}; },
       "errors.jobCard"},
      {"checklist name of 100", [](json& j) {
         // 100 characters is the longest checklist name that saves; the next row adds one more and
         // is refused.
         j["checklist"] = {{{"name", std::string(100, 'n')}, {"state", "na"}}};
       }, ""},
      {"checklist name of 101", [](json& j) {
         j["checklist"] = {{{"name", std::string(101, 'n')}, {"state", "na"}}};
       }, "errors.tooLong"},
      {"promised date", [](json& j) { j["promisedAt"] = "2026-12-14"; }, ""},
      {"promised date and minute", [](json& j) { j["promisedAt"] = "2026-12-14T17:30"; }, ""},
      {"promised date and second", [](json& j) { j["promisedAt"] = "2026-12-14T17:30:15"; }, ""},
      {"promised in words", [](json& j) { j["promisedAt"] = "tomorrow"; }, "errors.jobCard"},
      {"promised on no date", [](json& j) { j["promisedAt"] = "2026-02-30T10:00"; }, "errors.jobCard"},
      {"promised at hour 24", [](json& j) { j["promisedAt"] = "2026-12-14T24:00"; }, "errors.jobCard"},
      {"another customer's car", [](json& j) { j["vehicleId"] = 2; }, "errors.vehicleOwner"},
      {"a deleted car", [](json& j) { j["vehicleId"] = 3; }, "errors.vehicleOwner"},
      {"no such car", [](json& j) { j["vehicleId"] = 99; }, "errors.vehicleOwner"},
      {"a mechanic who left", [](json& j) { j["mechanicStaffId"] = 13; }, "errors.staffGone"},
      {"a labour mechanic who left", [](json& j) { j["labour"] = json::array({labour("Tuning", 100, 13)}); },
       "errors.staffGone"},
      {"a service as a part", [](json& j) { j["parts"] = json::array({part(20, 1000, 100)}); }, "errors.jobCard"},
      {"a part of no quantity", [](json& j) { j["parts"] = json::array({part(10, 0, 100)}); }, "errors.jobCard"},
      {"a part below zero", [](json& j) { j["parts"] = json::array({part(10, 1000, -1)}); }, "errors.jobCard"},
      {"parts beyond 64 bits", [&](json& j) { j["parts"] = json::array({part(10, big, big)}); }, "errors.jobCard"},
      {"labour beyond 64 bits", [&](json& j) { j["labour"] = {labour("A", big), labour("B", 1)}; },
       "errors.labourLine"},
      {"labour below zero", [](json& j) { j["labour"] = json::array({labour("Tuning", -1)}); }, "errors.labourLine"},
      {"labour of 120 characters", [](json& j) { j["labour"] = json::array({labour(std::string(120, 'w'), 1)}); }, "", 1},
      {"labour of 121 characters", [](json& j) { j["labour"] = json::array({labour(std::string(121, 'w'), 1)}); },
       "errors.labourLine"},
      {"labour of blanks", [](json& j) { j["labour"] = json::array({labour("   ", 1)}); }, "errors.labourLine"},
      {"complaints of 1001", [](json& j) { j["complaints"] = std::string(1001, 'c'); }, "errors.tooLong"},
      {"fuel of 21", [](json& j) { j["fuelLevel"] = std::string(21, 'f'); }, "errors.tooLong"},
  };
  for (const auto& c : cases) {
    // Names the row in any failure message, since all rows share the same checks below.
    SCOPED_TRACE(c.name);
    json in = input();
    c.change(in);
    // Taken again for each row, because rows that save add a card and move the counter on.
    const auto cards = scalar("SELECT COUNT(*) FROM job_cards");
    const auto counter = text("SELECT value FROM app_meta WHERE key = 'seq_job_card'");
    auto r = save(in);
    if (c.key.empty()) {
      // A fatal check: if a row that should save is refused, the test ends here instead of reading
      // amounts out of an error body.
      ASSERT_TRUE(r.ok()) << r;
      EXPECT_EQ(r.body["estimatePaisa"], c.estimate);
      if (c.parts_paisa >= 0) {
        EXPECT_EQ(r.body["partsPaisa"], c.parts_paisa);
      }
    } else {
      // A refused row must leave the number of cards and the stored counter exactly as they were
      // before the call.
      EXPECT_EQ(r.message_key(), c.key) << r;
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM job_cards"), cards);
      EXPECT_EQ(text("SELECT value FROM app_meta WHERE key = 'seq_job_card'"), counter);
    }
  }

  // The card is looked up after the input checks.
  json bad = input();
  bad["parts"] = json::array({part(20, 1000, 100)});
  // Both calls name card 999, which does not exist. With a bad part the input error wins; with
  // good input the same id gives not_found.
  EXPECT_EQ(save(bad, 999).message_key(), "errors.jobCard");
  EXPECT_EQ(save(input(), 999).code(), "not_found");
}

// Two screens open one card; the later save of the older copy is refused,
// nothing written, and a save from the card read again goes through. A
// status set meanwhile moves the card on too.
TEST_F(JobCardTest, ASaveFromACopyReadBeforeTheCardsLastChangeIsRefused) {
  // The steps that write fall at different clock times: the card at the start, tab2's save one
  // second later, the status at two seconds and the last save at three. The version read before
  // each of them is then out of date afterwards.
  const auto id = saved(input());
  const auto first = card(id);
  ASSERT_TRUE(first["version"].is_string()) << first;
  auto tab1 = input();
  tab1["version"] = first["version"];
  // Both copies carry the same version, as if two screens had read the card at the same moment.
  auto tab2 = tab1;

  h.advance(std::chrono::milliseconds(1000));
  tab2["complaints"] = "Noise and a rattle";
  ASSERT_TRUE(save(tab2, id).ok());
  const auto after_tab2 = card(id);

  h.advance(std::chrono::milliseconds(1000));
  tab1["parts"] = json::array({part(10, 1000, 50000)});
  EXPECT_EQ(save(tab1, id).message_key(), "errors.jobCardSavedSince");
  // The whole card is compared, version included, so the refused save changed neither the parts
  // nor the mark that later saves are held to.
  EXPECT_EQ(card(id), after_tab2);

  // This copy holds the newest version, until the status call below changes the card without any
  // save.
  auto fresh = input();
  fresh["version"] = after_tab2["version"];
  ASSERT_TRUE(h.call("set_job_status", {{"id", id}, {"status", "in_progress"}}).ok());
  h.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(save(fresh, id).message_key(), "errors.jobCardSavedSince");
  // Only the version is renewed and the other fields stay as they were; that alone is enough for
  // the save to go through.
  fresh["version"] = card(id)["version"];
  const auto again = save(fresh, id);
  ASSERT_TRUE(again.ok()) << again;
  // The save replaces the fields with what it was sent, so tab2's longer complaint gives way to
  // the text from input().
  EXPECT_EQ(again.body["complaints"], "Noise");
}

TEST_F(JobCardTest, ChecklistIsStoredCompactAndReadLeniently) {
  const auto empty = saved(input());
  // No checklist is stored as an empty array, not as NULL or an empty string.
  EXPECT_EQ(text("SELECT checklist_json FROM job_cards WHERE id = " + std::to_string(empty)), "[]");
  json in = input();
  // The quotes inside the name show that it is escaped on the way into the column and comes back
  // unchanged.
  in["checklist"] = {{{"name", "Spare \"wheel\""}, {"state", "ok"}}, {{"name", "Lights"}, {"state", "attention"}}};
  const auto two = saved(in);
  EXPECT_EQ(text("SELECT checklist_json FROM job_cards WHERE id = " + std::to_string(two)),
            R"([{"name":"Spare \"wheel\"","state":"ok"},{"name":"Lights","state":"attention"}])");
  EXPECT_EQ(card(two)["checklist"], in["checklist"]);
  // In turn: an object instead of an array, text that is no JSON, an entry without a state, and a
  // valid array followed by stray text. Each reads as an empty list, and the card still loads. The
  // last one shows that a good beginning is not enough.
  for (const char* stored : {"{}", "not json", R"([{"name":"x"}])", R"([{"name":"x","state":"ok"}] x)"}) {
    h.exec("UPDATE job_cards SET checklist_json = '" + std::string(stored) + "' WHERE id = " + std::to_string(two));
    EXPECT_EQ(card(two)["checklist"], json::array()) << stored;
  }
}

TEST_F(JobCardTest, ViewCarriesNamesStockAndEntryOrder) {
  // A second warehouse holding minus three units of item 10, so that the stock shown on the card
  // has to take in more than one warehouse.
  h.exec(std::string("INSERT INTO warehouses (id, uuid, name, is_default, is_active, created_at, updated_at) VALUES "
                     "(2, 'W2', 'Back', 0, 1, ") + kT + ", " + kT + ")");
  h.exec("INSERT INTO stock_levels (variant_id, warehouse_id, qty_milli, updated_at) VALUES (10, 2, -3000, " +
         std::string(kT) + ")");
  json in = input();
  // The blanks around the note and around the labour description below are there to be trimmed;
  // the checks further down expect "front" and "Brakes".
  in["parts"] = {part(10, 2000, 50000, " front "), part(10, 1000, 1)};
  in["labour"] = {labour("  Brakes  ", 3000, 9), labour("Wash", 500)};
  in["mechanicStaffId"] = 12;
  in["bay"] = 4;
  auto v = card(saved(in));
  EXPECT_EQ(v["customer"], "Bilal");
  EXPECT_EQ(v["phone"], "03001234567");
  EXPECT_EQ(v["regNo"], "LEA-1234");
  EXPECT_EQ(v["vehicle"], "Toyota Corolla");
  EXPECT_EQ(v["mechanic"], "Chand");
  EXPECT_EQ(v["parts"][0]["name"], "Item 10");
  EXPECT_EQ(v["parts"][0]["notes"], "front");
  // The -3000 in the back warehouse is counted in: 100000 - 3000 = 97000.
  EXPECT_EQ(v["parts"][0]["stockMilli"], 97000);
  // 2000 thousandths at 50000 is two whole units, so 100000; the second line is one unit at 1.
  EXPECT_EQ(v["parts"][0]["totalPaisa"], 100000);
  EXPECT_EQ(v["parts"][1]["totalPaisa"], 1);
  EXPECT_EQ(v["labour"][0]["description"], "Brakes");
  EXPECT_EQ(v["labour"][0]["mechanic"], "Bashir");
  // Labour without its own mechanic shows none here, although the card names one. Only the bill
  // draft fills in the card's mechanic.
  EXPECT_EQ(v["labour"][1]["mechanic"], nullptr);
  EXPECT_EQ(v["partsPaisa"], 100001);
  EXPECT_EQ(v["labourPaisa"], 3500);
  // Parts 100000 + 1 and labour 3000 + 500 give 100001 + 3500 = 103501.
  EXPECT_EQ(v["estimatePaisa"], 103501);
  // With an empty model the vehicle is the make alone, with no blank left at the end.
  h.exec("UPDATE vehicles SET model = '' WHERE id = 1");
  EXPECT_EQ(card(v["id"])["vehicle"], "Toyota");
}

TEST_F(JobCardTest, SavingMovesAnApprovedEstimateBackOnlyWhenTheAmountChanges) {
  json in = input();
  in["parts"] = json::array({part(10, 1000, 50000)});
  const auto id = saved(in);
  // Approval and the ready status are both set through their own calls, so the saves below show
  // what a re-save keeps of each.
  ASSERT_TRUE(h.call("set_job_estimate", {{"id", id}, {"status", "approved"}}).ok());
  ASSERT_TRUE(h.call("set_job_status", {{"id", id}, {"status", "ready"}}).ok());
  // Only the complaint changes and the amount stays 50000, so the approval holds. The save does
  // not move the status either.
  in["complaints"] = "Noise at speed";
  auto same = save(in, id);
  EXPECT_EQ(same.body["estimateStatus"], "approved");
  EXPECT_EQ(same.body["status"], "ready");
  // From 50000 to 51000: the customer approved a different amount, so the estimate goes back to
  // pending.
  in["parts"] = json::array({part(10, 1000, 51000)});
  EXPECT_EQ(save(in, id).body["estimateStatus"], "pending");
  ASSERT_TRUE(h.call("set_job_estimate", {{"id", id}, {"status", "rejected"}}).ok());
  // The amount changes here too, but a rejected estimate stays rejected; only an approved one is
  // moved back.
  in["parts"] = json::array({part(10, 1000, 1)});
  EXPECT_EQ(save(in, id).body["estimateStatus"], "rejected");
  // After the first save and three more there is still one part line: a re-save replaces the lines
  // and does not add to them.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM job_card_items WHERE job_card_id = " + std::to_string(id)), 1);
}

TEST_F(JobCardTest, StatusEstimateAndCancelWithTheirAuditEntries) {
  const auto id = saved(input());
  EXPECT_EQ(text("SELECT after_json FROM audit_log ORDER BY id DESC LIMIT 1"),
            R"({"estimatePaisa":0,"jobNo":"JC-2612-00001"})");
  // The count is compared after the calls below: neither the status moves nor the refused estimate
  // calls may add an entry.
  const auto entries = scalar("SELECT COUNT(*) FROM audit_log");
  // Delivered cannot be set by hand; the card gets there through its bill.
  EXPECT_EQ(h.call("set_job_status", {{"id", id}, {"status", "delivered"}}).message_key(), "errors.jobCard");
  EXPECT_EQ(h.call("set_job_status", {{"id", id}, {"status", "in_progress"}}).body["status"], "in_progress");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log"), entries);
  // For an unknown card the status call answers "closed", while the estimate call below answers
  // not_found for the same id.
  EXPECT_EQ(h.call("set_job_status", {{"id", 999}, {"status", "open"}}).message_key(), "errors.jobCardClosed");

  // A new card starts with "none", but an estimate cannot be set back to it.
  EXPECT_EQ(h.call("set_job_estimate", {{"id", id}, {"status", "none"}}).message_key(), "errors.jobCard");
  EXPECT_EQ(h.call("set_job_estimate", {{"id", 999}, {"status", "approved"}}).code(), "not_found");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log"), entries);
  EXPECT_EQ(h.call("set_job_estimate", {{"id", id}, {"status", "pending"}}).body["estimateStatus"], "pending");
  EXPECT_EQ(text("SELECT after_json FROM audit_log ORDER BY id DESC LIMIT 1"), R"({"estimate":"pending"})");

  // Two letters are too short for a reason. The next call gives a longer one with blanks around
  // it, which are trimmed before it goes into the notes and the audit entry.
  EXPECT_EQ(h.call("cancel_job_card", {{"id", id}, {"reason", "ab"}}).message_key(), "errors.reasonRequired");
  auto c = h.call("cancel_job_card", {{"id", id}, {"reason", "  customer left  "}});
  ASSERT_TRUE(c.ok()) << c;
  EXPECT_EQ(c.body["status"], "cancelled");
  EXPECT_EQ(c.body["notes"], "customer left");
  // before_json holds the old status as a JSON string, hence the quotes around it, while the
  // reason is plain text.
  EXPECT_EQ(text("SELECT before_json || '|' || reason FROM audit_log ORDER BY id DESC LIMIT 1"),
            R"("in_progress"|customer left)");
  // A second cancel appends its reason; a closed card takes no status or save.
  EXPECT_EQ(h.call("cancel_job_card", {{"id", id}, {"reason", "again"}}).body["notes"], "customer left again");
  EXPECT_EQ(h.call("set_job_status", {{"id", id}, {"status", "ready"}}).message_key(), "errors.jobCardClosed");
  EXPECT_EQ(save(input(), id).message_key(), "errors.jobCardClosed");
  // A cancelled card gives no draft, so it cannot reach the counter by that way.
  EXPECT_EQ(h.call("job_card_draft", {{"id", id}}).message_key(), "errors.jobCardClosed");
}

TEST_F(JobCardTest, CardWritesAndTheBoardNeedTheModule) {
  // The card has to be saved while the module is still on, as saving is one of the calls that
  // switching it off refuses.
  const auto id = saved(input());
  module_off("job_cards");
  EXPECT_EQ(save(input()).code(), "module_off");
  EXPECT_EQ(h.call("set_job_status", {{"id", id}, {"status", "ready"}}).code(), "module_off");
  EXPECT_EQ(h.call("job_board", {{"q", ""}}).code(), "module_off");
  // Reading a card still works with the module off, so cards made earlier can be opened.
  EXPECT_TRUE(h.call("get_job_card", {{"id", id}}).ok());
}

// Labour mechanics and the card's mechanic → the bill's service men.
struct MenCase {
  // One entry per labour line; nullopt is a line without a mechanic.
  std::vector<std::optional<std::int64_t>> labour;
  std::optional<std::int64_t> card;
  // The expected men in order, since JSON arrays are compared in order.
  std::vector<std::int64_t> men;
};

TEST_F(JobCardTest, DraftCarriesTheCard) {
  // Labour mechanics come first, each once, then the card's mechanic if there is room for him. {7,
  // 7, 9} with card mechanic 12 gives {7, 9}: two men are already found and 12 is left out. {9}
  // with 12 gives {9, 12}, and {9} with 9 does not name him twice.
  const MenCase men_cases[] = {
      {{7, 7, 9}, 12, {7, 9}}, {{7, 9, 7}, std::nullopt, {7, 9}}, {{9}, 12, {9, 12}},
      {{std::nullopt}, 12, {12}}, {{}, std::nullopt, {}},         {{9}, 9, {9}},
  };
  for (const auto& c : men_cases) {
    json in = input();
    in["labour"] = json::array();
    for (auto m : c.labour) in["labour"].push_back(labour("Work", 100, m));
    in["mechanicStaffId"] = c.card ? json(*c.card) : json(nullptr);
    auto d = h.call("job_card_draft", {{"id", saved(in)}});
    ASSERT_TRUE(d.ok()) << d;
    EXPECT_EQ(d.body["serviceMen"], json(c.men));
  }

  // Four docks in the shop: bay 3 below carries over as dock station 3, and bay 5 later has no
  // dock to match and gives null.
  h.exec("UPDATE shop_settings SET dock_stations = 4");
  json in = input();
  in["parts"] = {part(10, 2000, 45000), part(10, 500, 1)};
  in["labour"] = {labour("Brakes", 1500), labour("Wash", 700, 9)};
  in["mechanicStaffId"] = 12;
  in["bay"] = 3;
  in["odometerKm"] = 42000;
  const auto id = saved(in);
  auto d = h.call("job_card_draft", {{"id", id}}).body;
  // The names are collected in the order the draft holds them and compared as a list, so a field
  // that is added, dropped or moved fails here.
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "layout", "customerId", "walkinName", "walkinPhone", "vehicleId", "odometerKm", "intervalKm",
                      "gstInvoice", "gstInvoiceNo", "lines", "invoiceDiscountKind", "invoiceDiscountValue",
                      "serviceChargesPaisa", "shippingPaisa", "payments", "payInFull", "cashTenderedPaisa",
                      "collectPreviousPaisa", "collectPreviousTypeId", "promissoryDate", "salesPersonId",
                      "serviceMen", "dockStation", "additionalText", "notes", "jobCardId", "couponCode",
                      "loyaltyPointsRedeem", "exchangeCreditPaisa", "version"}));
  // A new bill: no stored version to hold a correction to.
  EXPECT_EQ(d["version"], nullptr);
  EXPECT_EQ(d["layout"], "service");
  EXPECT_EQ(d["odometerKm"], 42000);
  EXPECT_EQ(d["payInFull"], true);
  // The draft's notes carry the card's number, which links the bill to the card for a reader too.
  EXPECT_EQ(d["notes"], card(id)["jobNo"]);
  EXPECT_EQ(d["jobCardId"], id);
  EXPECT_EQ(d["dockStation"], 3);
  // Two parts, then two labour lines, each in the order of the card. The indexes below rely on
  // that.
  ASSERT_EQ(d["lines"].size(), 4u);
  EXPECT_EQ(d["lines"][0]["kind"], "product");
  EXPECT_EQ(d["lines"][0]["unitPricePaisa"], 0);  // the catalogue prices it
  EXPECT_EQ(d["lines"][1]["qtyMilli"], 500);
  // Labour becomes a service line without a variant, quantity 1000 for one unit, and the labour
  // amount as its price. This line has no mechanic of its own, so staffId falls back to the card's
  // 12.
  EXPECT_EQ(d["lines"][2], json::parse(R"({"kind": "service", "variantId": null, "freeServiceId": null,
      "qtyMilli": 1000, "unitPricePaisa": 1500, "discountedPricePaisa": null, "lineDiscountPaisa": 0,
      "vehicleType": null, "serials": [], "batchId": null, "description": "Brakes", "staffId": 12,
      "tyrePositions": [], "membershipId": null, "saleUnitId": null})"));
  // The labour line's own mechanic wins over the card's.
  EXPECT_EQ(d["lines"][3]["staffId"], 9);

  // In this mode the price agreed on the card, 45000, goes onto the bill line, where the draft
  // above had 0.
  h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
  in["bay"] = 5;
  ASSERT_TRUE(save(in, id).ok());
  d = h.call("job_card_draft", {{"id", id}}).body;
  EXPECT_EQ(d["lines"][0]["unitPricePaisa"], 45000);
  EXPECT_EQ(d["dockStation"], nullptr);
}

TEST_F(JobCardTest, TheCounterDeliversTheCardAndItsUndoingSendsItBack) {
  modules({"commission"});
  // 250 basis points are 2.5 percent, so the 10000 of labour earns 10000 × 250 / 10000 = 250.
  h.exec("UPDATE shop_settings SET labour_commission_bp = 250");
  json in = input();
  in["parts"] = json::array({part(10, 1000, 50000)});
  in["labour"] = json::array({labour("Brakes", 10000, 7)});
  const auto id = saved(in);
  const auto inv = bill(id);
  auto v = card(id);
  EXPECT_EQ(v["status"], "delivered");
  EXPECT_EQ(v["invoiceId"], inv);
  EXPECT_EQ(v["invoiceNo"], text("SELECT invoice_no FROM invoices WHERE id = " + std::to_string(inv)));
  EXPECT_EQ(scalar("SELECT job_card_id FROM invoices WHERE id = " + std::to_string(inv)), id);
  // Exactly one labour entry, for mechanic 7 with 250 and tied to the card; the part at 50000 adds
  // nothing to it.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(staff_id || ':' || amount_paisa || ':' || job_card_id) FROM staff_commissions "
                 "WHERE basis = 'labour' AND invoice_id = " + std::to_string(inv)),
            "7:250:" + std::to_string(id));
  // While the bill stands, the delivered card cannot be cancelled. At the end of the test, with
  // the bill deleted, the same call goes through.
  EXPECT_EQ(h.call("cancel_job_card", {{"id", id}, {"reason", "changed mind"}}).message_key(), "errors.jobCardClosed");

  // A second bill cannot take the same card.
  auto again = h.call("invoice_draft", {{"id", inv}}).body;
  EXPECT_EQ(again["jobCardId"], id);
  // The same draft sent as a new bill is refused, because the card already belongs to the first
  // one. As an edit of that first bill it is accepted below.
  EXPECT_EQ(h.call("save_invoice", {{"draft", again}}).message_key(), "errors.jobCardClosed");

  // An edit that keeps the card keeps it delivered with the bill.
  auto edited = h.call("edit_invoice", {{"id", inv}, {"draft", again}, {"reason", "one more look"}});
  ASSERT_TRUE(edited.ok()) << edited;
  EXPECT_EQ(card(id)["status"], "delivered");
  EXPECT_EQ(card(id)["invoiceId"], inv);

  // An edit that drops the card sends it back to ready, and the bill names it no more (a correction is made
  // from the bill as it now stands).
  again = h.call("invoice_draft", {{"id", inv}}).body;
  // Clearing this field is how an edit lets go of the card; the other fields of the draft stay as
  // read.
  again["jobCardId"] = nullptr;
  ASSERT_TRUE(h.call("edit_invoice", {{"id", inv}, {"draft", again}, {"reason", "not this job"}}).ok());
  EXPECT_EQ(card(id)["status"], "ready");
  EXPECT_EQ(card(id)["invoiceId"], nullptr);
  // text() gives the word NULL for an SQL null, so this checks that the link was cleared on the
  // bill's side as well.
  EXPECT_EQ(text("SELECT job_card_id FROM invoices WHERE id = " + std::to_string(inv)), "NULL");

  // Billed again, then the bill deleted: ready without a bill, and cancellable.
  const auto second = bill(id);
  // Being ready and without a bill, the card can be billed again and now names the second invoice.
  EXPECT_EQ(card(id)["invoiceId"], second);
  ASSERT_TRUE(h.call("delete_invoice", {{"id", second}, {"reason", "billed twice"}}).ok());
  EXPECT_EQ(card(id)["status"], "ready");
  EXPECT_EQ(card(id)["invoiceId"], nullptr);
  EXPECT_TRUE(h.call("cancel_job_card", {{"id", id}, {"reason", "went elsewhere"}}).ok());
}

TEST_F(JobCardTest, LabourCommissionRate) {
  // Without a rate set, the answer is 0.
  EXPECT_EQ(h.call("labour_commission").body, 0);
  // One step outside each end of the range; the loop below takes both ends, 0 and 10000.
  for (std::int64_t bp : {10001, -1}) {
    EXPECT_EQ(h.call("set_labour_commission", {{"bp", bp}}).message_key(), "errors.commission");
  }
  for (std::int64_t bp : {0, 10000, 250, 250}) {
    EXPECT_EQ(h.call("set_labour_commission", {{"bp", bp}}).body, bp);
  }
  EXPECT_EQ(h.call("labour_commission").body, 250);
  // Four accepted calls give four entries, including the 0 set over the starting 0 and the
  // repeated 250. The two refused calls left none.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'labour_commission'"), 4);
  EXPECT_EQ(text("SELECT after_json FROM audit_log ORDER BY id DESC LIMIT 1"), R"({"bp":250})");
  // This user may read the rate but not set it, and the refused 100 leaves 250 in place.
  sign_in(2);
  EXPECT_EQ(h.call("set_labour_commission", {{"bp", 100}}).code(), "forbidden");
  EXPECT_EQ(h.call("labour_commission").body, 250);
}

// The clock reads 13:15 on 2026-12-13 in Karachi (08:15Z); the day began at
// 2026-12-12T19:00Z.
TEST_F(JobCardTest, BoardInKarachi) {
  json promised = input();
  promised["promisedAt"] = "2026-12-13T17:00";
  // The order of saving matters: ids rise from card to card, and cards that are otherwise equal
  // come out in id order.
  const auto open_old = saved(input());
  const auto late_night = saved(input());
  const auto yesterday = saved(input());
  const auto cancelled = saved(input());
  const auto first = saved(promised);
  const auto same_time = saved(promised);
  promised["promisedAt"] = "2026-12-13T09:00";
  const auto earliest = saved(promised);
  json sana = input();
  sana["customerId"] = 2;
  sana["vehicleId"] = 2;
  // The eighth card saved here. Its id equals its running number and has one digit, which the
  // searches below use to build its job number.
  const auto sanas = saved(sana);

  // Written straight into the table, because the calls stamp the current clock and refuse
  // "delivered" as a status.
  auto set = [&](std::int64_t id, const std::string& columns) {
    h.exec("UPDATE job_cards SET " + columns + " WHERE id = " + std::to_string(id));
  };
  set(open_old, "business_date = '2026-11-13', updated_at = '2026-11-13T05:00:00.000Z'");
  // Opened yesterday, delivered at 02:00 in Karachi today (21:00Z yesterday).
  set(late_night, "business_date = '2026-12-12', status = 'delivered', updated_at = '2026-12-12T21:00:00.000Z'");
  set(yesterday, "business_date = '2026-12-12', status = 'delivered', updated_at = '2026-12-12T10:00:00.000Z'");
  set(cancelled, "business_date = '2026-12-01', status = 'cancelled', updated_at = '2026-12-13T06:00:00.000Z'");

  // The lambda returns a value, so it can only use EXPECT; a fatal ASSERT needs a function that
  // returns void.
  auto ids = [&](const std::string& q) {
    auto r = h.call("job_board", {{"q", q}});
    EXPECT_TRUE(r.ok()) << r;
    std::vector<std::int64_t> out;
    for (const auto& row : r.body) out.push_back(row["id"].get<std::int64_t>());
    return out;
  };
  // Promised cards come first by time, 09:00 before the two at 17:00, which follow their ids; the
  // unpromised ones come after, by id. The old card stays because it is still open. Delivered and
  // cancelled cards show if they last changed since 19:00Z: 21:00Z and 06:00Z are in, while the
  // one from 10:00Z the day before is out.
  const std::vector<std::int64_t> all = {earliest, first, same_time, open_old, late_night, cancelled, sanas};
  EXPECT_EQ(ids(""), all);
  EXPECT_EQ(ids("   "), all);
  // Matches the plate LEA-1234 despite small letters and a blank for the hyphen: the seven cards
  // on the board less the one for the other car.
  EXPECT_EQ(ids("lea 1234").size(), 6u);
  EXPECT_EQ(ids("LHR-77"), std::vector<std::int64_t>{sanas});
  EXPECT_EQ(ids("1234"), std::vector<std::int64_t>{});  // the plate key is compared whole
  // Part of the customer's name is enough, in any mix of capitals.
  EXPECT_EQ(ids("sAn"), std::vector<std::int64_t>{sanas});
  EXPECT_EQ(ids("jc-2612-0000" + std::to_string(sanas)), std::vector<std::int64_t>{sanas});
  // The percent sign is searched for as a character. As a wildcard it would bring back the whole
  // board.
  EXPECT_EQ(ids("%"), std::vector<std::int64_t>{});
  // The whole row is compared, so the board's fields are fixed here, including null for a missing
  // mechanic, bay, promise and invoice.
  auto row = h.call("job_board", {{"q", "LHR77"}}).body;
  EXPECT_EQ(row, json::parse(R"([{"id": )" + std::to_string(sanas) + R"(, "jobNo": "JC-2612-0000)" +
                              std::to_string(sanas) + R"(", "status": "open", "estimateStatus": "none",
      "regNo": "LHR-77", "vehicle": "", "customer": "Sana", "mechanic": null, "bay": null, "promisedAt": null,
      "estimatePaisa": 0, "businessDate": "2026-12-13", "invoiceNo": null}])"));
  // A search of symbols alone has no plate key, and matches no car without one.
  h.exec("UPDATE vehicles SET vehicle_key = '' WHERE id = 2");
  EXPECT_EQ(ids("--"), std::vector<std::int64_t>{});

  (void)yesterday;
}

}  // namespace
}  // namespace qalix::test
