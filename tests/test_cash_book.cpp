// The cash book: the summary of a day from its own records, manual entries,
// the day close and its reopening, shifts, tips, the money books and the
// recurring expenses, driven through the commands on a real database.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/dates.h"
#include "services/cashbook.h"
#include "services/expenses.h"
#include "undo_fixture.h"

namespace qalix::test {
namespace {

// Sets up a shop with three stocked products and two staff, and wraps the commands in short
// helpers so that a test reads as a run of trade followed by checks on the day's summary and the
// stored rows. The shop's clock decides the business day, so tests call at_clock to change the day
// and h.advance to set events apart within one. Days left alone fall on 2026-12-13. Amounts are in
// paisa and quantities in thousandths. Two tests without the fixture call the readers of stored
// counts and repeat dates directly, and the last one plays random trade and checks that the totals
// agree.
class CashBookTest : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    // The expected sums rest on these prices: 12000, 2500 and 1300. Swapping product 2 for product
    // 3, for instance, leaves 2500 - 1300 = 1200 to pay back.
    product(1, "stock", "pcs", 12000, 1000);
    stock_in(1, 1000000);
    product(2, "stock", "pcs", 2500, 1000);
    product(3, "stock", "pcs", 1300, 500);
    stock_in(2, 100000);
    stock_in(3, 100000);
    modules({"exchanges", "purchase_orders"});
    h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES "
           "(1, 'S1', 'Asif', 'washer', 'x', 'x'), (2, 'S2', 'Bilal', 'washer', 'x', 'x')");
  }

  // Moves the shop to another moment and signs the owner in again (the
  // session would have idled out).
  void at_clock(const std::string& rfc3339) {
    set_shop_clock(rfc3339.c_str());
    sign_in(1);
  }
  // A refusal is reported but does not stop the test. The body handed back is then that of the
  // refusal, so later checks on it may fail too.
  json ok(std::string_view name, const json& args = json::object()) {
    auto a = h.call(name, args);
    EXPECT_TRUE(a.ok()) << name << ": " << a;
    return a.body;
  }
  // A bill of `lines` paid by `payments` (type code, amount); none: in full in cash.
  std::int64_t sell(std::initializer_list<Line> lines, std::vector<std::pair<std::string, std::int64_t>> payments = {}) {
    Draft d;
    d.lines = lines;
    // Without listed payments the bill is marked as paid in full. With them, the listed amounts
    // alone say what was paid and how.
    d.payInFull = payments.empty();
    for (const auto& [code, amount] : payments) d.payments.push_back({type_id(code), test::amount_of(amount), ""});
    auto a = h.call("save_invoice", {{"draft", draft_json(d)}});
    EXPECT_TRUE(a.ok()) << a;
    // 0 stands for a refused bill, after the failure has been reported.
    return a.ok() ? a.body["invoice"]["id"].get<std::int64_t>() : 0;
  }
  // Returns the whole answer, unlike ok(), so that a test can check a refusal by its code or
  // message key.
  Answer entry(const std::string& kind, std::int64_t amount, const std::string& note = "") {
    return h.call("add_cash_entry", {{"input", {{"kind", kind}, {"amountPaisa", amount}, {"note", note}}}});
  }
  // A null date closes the day the shop's clock shows, and null denominations close on the counted
  // total alone, without a list of notes.
  Answer close(json counted, json denominations = nullptr, json date = nullptr, const std::string& note = "") {
    return h.call("close_day", {{"input", {{"businessDate", date},
                                            {"countedPaisa", counted},
                                            {"denominations", denominations},
                                            {"note", note}}}});
  }
  json day(json date = nullptr) { return ok("cash_day", {{"date", date}}); }
  // A kind the summary lacks gives null, which is unequal to the object a test expects.
  static json line_of(const json& summary, const std::string& kind) {
    for (const auto& l : summary["lines"])
      if (l["kind"] == kind) return l;
    return nullptr;
  }
  // Category 1 is used throughout. An empty date and a null payment type are sent as they are,
  // leaving the command to settle them.
  json expense(std::int64_t amount, const std::string& date = "", const std::string& recurring = "none",
               const char* payment = nullptr) {
    json input = {{"businessDate", date},   {"categoryId", 1},     {"amountPaisa", amount},
                  {"paymentTypeId", payment ? json(type_id(payment)) : json(nullptr)},
                  {"reference", ""},        {"description", "rent"}, {"staffId", nullptr}, {"recurring", recurring}};
    return ok("save_money", {{"kind", "expense"}, {"id", nullptr}, {"input", input}, {"reason", ""}});
  }
};

// The examples of the summary, one day each.
TEST_F(CashBookTest, SummaryCountsEachSourceOnce) {
  // A bill of 12000: 10000 by card, 2000 in cash.
  sell({product_line(1, 1000)}, {{"card", 10000}, {"cash", 2000}});
  // Of the 12000 only the 2000 in cash reaches the sales line and the expected cash. The card part
  // is listed under nonCash.
  auto s = day()["summary"];
  EXPECT_EQ(line_of(s, "sales"), json({{"kind", "sales"}, {"amountPaisa", 2000}, {"count", 1}}));
  EXPECT_EQ(s["nonCash"], json::parse(R"([{"paymentType": "Card", "amountPaisa": 10000}])"));
  EXPECT_EQ(s["expectedPaisa"], 2000);
  // The lines form a fixed set: kinds without any movement that day are listed too, with a count
  // of 0.
  EXPECT_EQ(s["lines"].size(), 15u);
  EXPECT_EQ(s["openingSource"], "none");

  // An exchange that pays back 1200: 2500 returned, 1300 taken.
  at_clock("2026-12-14T08:15:00.000Z");
  const auto inv = sell({product_line(2, 1000)});
  json input = {{"invoiceId", inv}, {"lines", json::array({line(item_ids(inv)[0], 1000)})}, {"reason", "too big"},
                {"draft", draft_json(draft_of({product_line(3, 1000)}))}, {"settlement", "refunded"}};
  ASSERT_TRUE(h.call("exchange", {{"input", input}}).ok());
  s = day()["summary"];
  // Money going out is negative. The payback has a line of its own and the returns line stays at
  // 0, so it is not counted twice.
  EXPECT_EQ(line_of(s, "exchange_refunds"), json({{"kind", "exchange_refunds"}, {"amountPaisa", -1200}, {"count", 1}}));
  EXPECT_EQ(line_of(s, "returns")["count"], 0);
  // The first bill brought in 2500 and the exchange paid out 1200, leaving 1300 in the drawer.
  EXPECT_EQ(s["expectedPaisa"], 2500 - 1200);
  // The goods brought back paid for the new bill: a non-cash taking, as specified.
  EXPECT_EQ(s["nonCash"], json::parse(R"([{"paymentType": "Exchange", "amountPaisa": 1300}])"));
}

TEST_F(CashBookTest, OpeningCarriesFromTheLatestStillClosedDay) {
  at_clock("2026-12-11T08:15:00.000Z");  // D-2
  ASSERT_TRUE(close(900).ok());
  at_clock("2026-12-12T08:15:00.000Z");  // D-1: closed, then reopened
  ASSERT_TRUE(close(400).ok());
  // From here the 400 counted on the 12th no longer carries over. The next opening comes from the
  // 11th, with its 900.
  ASSERT_TRUE(h.call("reopen_day", {{"businessDate", "2026-12-12"}, {"reason", "miscounted"}}).ok());
  at_clock("2026-12-13T08:15:00.000Z");
  // The reopened 12th is asked as well: its own opening must also come from the 11th and not from
  // its former count.
  for (const char* date : {"2026-12-13", "2026-12-12"}) {
    auto s = day(date)["summary"];
    EXPECT_EQ(s["openingPaisa"], 900) << date;
    EXPECT_EQ(s["openingSource"], "carried") << date;
    EXPECT_EQ(s["openingFrom"], "2026-12-11") << date;
  }
  // An entered opening wins over the carry; a second one replaces the first.
  ASSERT_TRUE(entry("opening", 500000).ok());
  auto d = ok("add_cash_entry", {{"input", {{"kind", "opening"}, {"amountPaisa", 700000}, {"note", ""}}}});
  EXPECT_EQ(d["summary"]["openingPaisa"], 700000);
  EXPECT_EQ(d["summary"]["openingSource"], "entered");
  // The replaced opening stays in the table but is left out of the day's entries.
  EXPECT_EQ(d["entries"].size(), 1u);
  // Replacing marks the old row with a void reason instead of changing or deleting it, so both
  // amounts can still be read.
  EXPECT_EQ(h.rows("SELECT amount_paisa, void_reason FROM cash_book ORDER BY id"), "500000|replaced|\n700000|NULL|\n");
  // Zero takes the day back to the carry.
  d = ok("add_cash_entry", {{"input", {{"kind", "opening"}, {"amountPaisa", 0}, {"note", ""}}}});
  EXPECT_EQ(d["summary"]["openingSource"], "carried");
}

TEST_F(CashBookTest, EntriesRefuseBadInputAndWriteNothing) {
  struct Case {
    const char* kind;
    std::int64_t amount;
    std::string note;
    const char* key;
  };
  // The cases cover zero, negative and just too large amounts, a note of spaces where one is
  // required, and an overlong note. An opening of 0 is not among them because it is valid and
  // cancels the entered opening.
  const Case cases[] = {
      {"to_owner", 0, "", "errors.paymentAmount"},
      {"to_owner", -1, "", "errors.paymentAmount"},
      {"to_owner", 10'000'000'001, "", "errors.paymentAmount"},
      {"opening", -1, "", "errors.paymentAmount"},
      {"other_out", 500, "   ", "errors.cashNote"},
      {"other_in", 500, std::string(201, 'n'), "errors.tooLong"},
  };
  // Counts the audit log too, since a refused entry must leave no trace in either table.
  const auto before = h.rows("SELECT COUNT(*) FROM cash_book UNION ALL SELECT COUNT(*) FROM audit_log");
  for (const auto& c : cases) EXPECT_EQ(entry(c.kind, c.amount, c.note).message_key(), c.key) << c.kind << c.amount;
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM cash_book UNION ALL SELECT COUNT(*) FROM audit_log"), before);
  // Exactly the largest amount allowed; one paisa more was refused above.
  EXPECT_TRUE(entry("to_owner", 10'000'000'000).ok());
  // Gives the next entry a later time, so that back() on the movements picks that one.
  h.advance(std::chrono::seconds(1));
  auto d = ok("add_cash_entry", {{"input", {{"kind", "other_in"}, {"amountPaisa", 300}, {"note", " scrap "}}}});
  // The spaces around the note are trimmed before it is stored and shown.
  EXPECT_EQ(d["movements"].back()["reference"], "scrap");
  // A cashier adds but cannot void; voiding twice finds nothing the second time.
  const auto id = d["entries"].back()["id"].get<std::int64_t>();
  // User 3 is the cashier, 2 the manager and 1 the owner. The tests switch between them to check
  // who may do what.
  sign_in(3);
  EXPECT_TRUE(entry("from_owner", 100).ok());
  EXPECT_EQ(h.call("void_cash_entry", {{"id", id}, {"reason", "typed twice"}}).code(), "forbidden");
  sign_in(2);
  EXPECT_TRUE(h.call("void_cash_entry", {{"id", id}, {"reason", "typed twice"}}).ok());
  EXPECT_EQ(h.call("void_cash_entry", {{"id", id}, {"reason", "typed twice"}}).code(), "not_found");
}

TEST_F(CashBookTest, CloseChecksTheCountedNotes) {
  struct Case {
    json denominations;
    std::int64_t counted;
    // The one closing case has to come last, because a closed day would answer the cases after it
    // with errors.dayClosed.
    const char* key;  // empty: closes
  };
  // Two notes of 500000 and three of 1000 make 1003000, so 1003001 is a mismatch by one paisa. An
  // empty list adds up to 0 and does not match 500, whereas null would mean that no notes were
  // listed. The negative count comes with a negative total, and it is the total that is refused.
  const Case cases[] = {
      {json::parse(R"([{"valuePaisa": 500000, "count": 2}, {"valuePaisa": 1000, "count": 3}])"), 1003001,
       "errors.denominationsMismatch"},
      {json::parse(R"([{"valuePaisa": 2500, "count": 1}])"), 2500, "errors.denominations"},
      {json::parse(R"([{"valuePaisa": 1000, "count": 100001}])"), 100001000, "errors.denominations"},
      {json::parse(R"([{"valuePaisa": 1000, "count": -1}])"), -1000, "errors.paymentAmount"},
      {json::parse(R"([])"), 500, "errors.denominationsMismatch"},
      {json::parse(R"([{"valuePaisa": 500000, "count": 2}, {"valuePaisa": 1000, "count": 3}])"), 1003000, ""},
  };
  for (const auto& c : cases) {
    const auto before = h.rows("SELECT COUNT(*) FROM day_closes");
    auto a = close(c.counted, c.denominations);
    if (*c.key) {
      EXPECT_EQ(a.message_key(), c.key) << c.denominations;
      // A refused close must not leave a row behind, or the next case would no longer start from
      // an open day.
      EXPECT_EQ(h.rows("SELECT COUNT(*) FROM day_closes"), before);
    } else {
      ASSERT_TRUE(a.ok()) << a;
      EXPECT_EQ(a.body["close"]["status"], "closed");
      EXPECT_EQ(a.body["close"]["denominations"], c.denominations);
    }
  }
  EXPECT_EQ(h.rows("SELECT denominations_json FROM day_closes"),
            "[{\"valuePaisa\":500000,\"count\":2},{\"valuePaisa\":1000,\"count\":3}]|\n");
  // A note no shop can offer (beyond 10^8, as an older database might list)
  // is refused as it is read, so no sum of notes can wrap past the 64-bit
  // range.
  h.exec("UPDATE shop_settings SET cash_denominations_json = '[4611686018427387904]'");
  // The 13th was closed by the last case, so another day is needed for the answer to be about the
  // notes.
  at_clock("2026-12-14T08:15:00.000Z");
  // The note is 2 to the power 62. Four of them make 2 to the power 64, which wraps to 0 in 64
  // bits and would match the counted 0 if the sum were taken before the note is refused.
  EXPECT_EQ(close(0, json::parse(R"([{"valuePaisa": 4611686018427387904, "count": 4}])")).message_key(),
            "errors.denominations");
}

TEST_F(CashBookTest, ACloseLocksTheDayAndAReopenKeepsTheRow) {
  ASSERT_TRUE(close(0).ok());
  EXPECT_EQ(close(0).message_key(), "errors.dayClosed");
  EXPECT_EQ(entry("to_owner", 100).message_key(), "errors.dayClosed");
  // A two-letter reason counts as none. The same holds for corrections, tested further down.
  EXPECT_EQ(h.call("reopen_day", {{"businessDate", "2026-12-13"}, {"reason", "ok"}}).message_key(),
            "errors.reasonRequired");
  sign_in(2);
  EXPECT_EQ(h.call("reopen_day", {{"businessDate", "2026-12-13"}, {"reason", "miscounted"}}).code(), "forbidden");
  sign_in(1);
  // Kept to show that the second close updates the same row and does not add another.
  const auto uuid = h.rows("SELECT uuid FROM day_closes");
  auto r = ok("reopen_day", {{"businessDate", "2026-12-13"}, {"reason", "miscounted"}});
  EXPECT_EQ(r["close"]["status"], "reopened");
  EXPECT_EQ(r["close"]["reopenReason"], "miscounted");
  EXPECT_EQ(h.call("reopen_day", {{"businessDate", "2026-12-13"}, {"reason", "miscounted"}}).message_key(),
            "errors.dayNotClosed");
  ASSERT_TRUE(entry("to_owner", 100).ok());
  auto again = close(0);
  ASSERT_TRUE(again.ok()) << again;
  // The 100 given to the owner takes the expected cash to -100, so counting 0 leaves a difference
  // of 0 - (-100) = 100.
  EXPECT_EQ(again.body["close"]["differencePaisa"], 100);
  EXPECT_EQ(h.rows("SELECT uuid FROM day_closes"), uuid);
  // The second close sets the status back but leaves the reopening's reason and user in the row.
  EXPECT_EQ(h.rows("SELECT status, reopen_reason, reopened_by FROM day_closes"), "closed|miscounted|1|\n");
  // A cashier closes only today.
  sign_in(3);
  EXPECT_EQ(close(0, nullptr, "2026-12-12").code(), "forbidden");
  // The date is judged before the role: for a day still to come the cashier hears about the date
  // and not about permission.
  EXPECT_EQ(close(0, nullptr, "2026-12-14").message_key(), "errors.dateInFuture");
  EXPECT_EQ(h.call("cash_day", {{"date", "2026-12-12"}}).code(), "forbidden");
  // A malformed date is likewise answered as such, even to a cashier who may not look at other
  // days.
  EXPECT_EQ(h.call("cash_day", {{"date", "2026-13-01"}}).message_key(), "errors.dateFormat");
}

// Closing a reopened day again overwrites the row's note; each close's own
// note stays in its audit entry.
TEST_F(CashBookTest, EveryClosesNoteIsKeptInItsAuditEntry) {
  ASSERT_TRUE(close(0, nullptr, nullptr, "  short by the float ").ok());
  ok("reopen_day", {{"businessDate", "2026-12-13"}, {"reason", "miscounted"}});
  ASSERT_TRUE(close(100, nullptr, nullptr, "found the float").ok());
  EXPECT_EQ(h.rows("SELECT note FROM day_closes"), "found the float|\n");
  // Ordered by id, so the entries appear in the order of the closes. The first one's count of 0
  // survives here too.
  EXPECT_EQ(h.rows("SELECT json_extract(after_json, '$.note'), json_extract(after_json, '$.countedPaisa') FROM "
                   "audit_log WHERE action = 'close' AND entity = 'day' ORDER BY id"),
            "short by the float|0|\nfound the float|100|\n");
}

TEST_F(CashBookTest, AFailingDayJobLeavesTheDayOpenAndNothingWritten) {
  // A daily template dated before the current day, so that closing has copies to make.
  h.exec("INSERT INTO expenses (uuid, business_date, category_id, amount_paisa, payment_type_id, recurring_interval, "
         "created_at, updated_at) VALUES ('R1', '2026-12-01', 1, 500, 1, 'daily', 'x', 'x')");
  // The trigger aborts just the inserts that name a parent, which makes the close fail in the
  // middle of its work.
  h.exec("CREATE TRIGGER no_copies BEFORE INSERT ON expenses WHEN NEW.parent_id IS NOT NULL "
         "BEGIN SELECT RAISE(ABORT, 'copy refused'); END");
  // The three tables the close writes to. Equal counts afterwards show that the whole transaction
  // was taken back.
  const auto before = h.rows("SELECT COUNT(*) FROM expenses UNION ALL SELECT COUNT(*) FROM day_closes "
                             "UNION ALL SELECT COUNT(*) FROM audit_log");
  EXPECT_EQ(close(0).code(), "internal");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM expenses UNION ALL SELECT COUNT(*) FROM day_closes "
                   "UNION ALL SELECT COUNT(*) FROM audit_log"),
            before);
  h.exec("DROP TRIGGER no_copies");
  // Without the fault the close makes the day's copy first: it is in the expected cash.
  auto a = close(0);
  ASSERT_TRUE(a.ok()) << a;
  // One copy's amount: the day has no other trade, so copies dated on other days must not be
  // counted in it.
  EXPECT_EQ(line_of(a.body["summary"], "expenses")["amountPaisa"], -500);
  EXPECT_EQ(a.body["close"]["expectedPaisa"], -500);
}

TEST_F(CashBookTest, ShiftExpectsItsOwnMovements) {
  // Entered before the shift starts and set apart by a minute, so the 1000 is the cash the shift
  // starts with and not a movement within it.
  ASSERT_TRUE(entry("opening", 1000).ok());
  h.advance(std::chrono::minutes(1));
  auto started = ok("start_shift");
  ASSERT_EQ(started["shifts"].size(), 1u);
  EXPECT_EQ(started["shifts"][0]["expectedPaisa"], 1000);
  EXPECT_EQ(h.call("start_shift").message_key(), "errors.shiftOpen");
  h.advance(std::chrono::minutes(1));
  sell({product_line(1, 1000)}, {{"cash", 2000}, {"card", 10000}});
  // No payment type is sent, and the expense still comes out of the shift's cash, as the expected
  // sum below shows.
  ASSERT_TRUE(h.call("save_money", {{"kind", "expense"}, {"id", nullptr}, {"reason", ""},
                                    {"input", {{"categoryId", 1}, {"amountPaisa", 500}, {"reference", ""},
                                               {"description", "tea"}, {"recurring", "none"}}}})
                  .ok());
  // The cash goes to somebody who can sign in.
  EXPECT_EQ(h.call("end_shift", {{"input", {{"countedPaisa", 2400}, {"handedToUserId", 99}, {"note", ""}}}}).code(),
            "not_found");
  // The owner's shift cannot be ended by the cashier, and the refusal leaves it open for the end
  // that follows.
  sign_in(3);
  EXPECT_EQ(h.call("end_shift", {{"input", {{"countedPaisa", 2400}, {"handedToUserId", nullptr}, {"note", ""}}}}).code(),
            "forbidden");
  sign_in(1);
  h.advance(std::chrono::minutes(1));
  auto ended = ok("end_shift", {{"input", {{"countedPaisa", 2400}, {"handedToUserId", 2}, {"note", "  "}}}});
  // 1000 at the start, plus 2000 in cash from the bill, less 500 for tea. The 10000 by card does
  // not enter the drawer.
  EXPECT_EQ(ended["shifts"][0]["expectedPaisa"], 2500);
  EXPECT_EQ(ended["shifts"][0]["countedPaisa"], 2400);
  EXPECT_EQ(ended["shifts"][0]["handedTo"], "Manager");
  EXPECT_EQ(h.rows("SELECT note FROM shifts"), "|\n");
  // The next shift opens with the count, and a later sale does not change the ended one.
  h.advance(std::chrono::minutes(1));
  auto next = ok("start_shift");
  // Carries on from the 2400 actually counted and not from the 2500 expected.
  EXPECT_EQ(next["shifts"][1]["openingPaisa"], 2400);
  sell({product_line(1, 1000)});
  h.advance(std::chrono::seconds(1));
  // The ended shift keeps its 2500 although the bill belongs to the same day. The 12000 goes to
  // the shift that was open at the time.
  EXPECT_EQ(day()["shifts"][0]["expectedPaisa"], 2500);
  EXPECT_EQ(day()["shifts"][1]["expectedPaisa"], 2400 + 12000);
  // Ending a shift is audited, while neither of the two starts left an entry with such an action.
  EXPECT_EQ(h.rows("SELECT action FROM audit_log WHERE action LIKE '%shift%'"), "end_shift|\n");
}

TEST_F(CashBookTest, TipsComeInOnTheBillsDayAndGoOutWhenPaid) {
  const auto inv = sell({product_line(1, 1000)});
  EXPECT_EQ(h.call("add_tip", {{"invoiceId", inv}, {"staffId", 1}, {"amountPaisa", 10'000'000'001}}).message_key(),
            "errors.paymentAmount");
  EXPECT_EQ(h.call("add_tip", {{"invoiceId", 999}, {"staffId", 1}, {"amountPaisa", 0}}).code(), "not_found");
  auto tips = ok("add_tip", {{"invoiceId", inv}, {"staffId", 2}, {"amountPaisa", 300}});
  tips = ok("add_tip", {{"invoiceId", inv}, {"staffId", 1}, {"amountPaisa", 200}});
  ASSERT_EQ(tips.size(), 2u);
  // The list does not follow the order of entry: Asif's tip was added second and comes first.
  EXPECT_EQ(tips[0]["staff"], "Asif");
  // A member of staff who is switched off takes no new tips, but the 300 already collected is
  // still paid out below.
  h.exec("UPDATE staff SET is_active = 0 WHERE id = 2");
  EXPECT_EQ(h.call("add_tip", {{"invoiceId", inv}, {"staffId", 2}, {"amountPaisa", 5}}).message_key(),
            "errors.staffGone");
  sign_in(3);
  EXPECT_EQ(h.call("pay_tips", {{"staffId", 2}}).code(), "forbidden");
  sign_in(1);
  // Paying a day later separates the two sides: 300 + 200 = 500 came in on the 13th, and 300 goes
  // out on the 14th.
  at_clock("2026-12-14T08:15:00.000Z");
  auto left = ok("pay_tips", {{"staffId", 2}});
  // The answer lists what is still owed after the payment, here Asif's 200 alone.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["staff"], "Asif");
  EXPECT_EQ(h.call("pay_tips", {{"staffId", 2}}).message_key(), "errors.noTips");
  EXPECT_EQ(line_of(day("2026-12-13")["summary"], "tips_in")["amountPaisa"], 500);
  EXPECT_EQ(line_of(day()["summary"], "tips_out")["amountPaisa"], -300);
  // A paid tip stays listed on its bill. Only the list of tips still owed gets shorter.
  EXPECT_EQ(ok("list_tips", {{"invoiceId", inv}}).size(), 2u);
  // A deleted bill keeps its tips in the day's cash, and they stay payable.
  at_clock("2026-12-13T09:15:00.000Z");
  ASSERT_TRUE(h.call("delete_invoice", {{"id", inv}, {"reason", "billed twice"}}).ok());
  EXPECT_EQ(line_of(day()["summary"], "tips_in")["amountPaisa"], 500);
  // The sale leaves the day's cash with the deleted bill while the tips remain, since that money
  // was received all the same.
  EXPECT_EQ(line_of(day()["summary"], "sales")["amountPaisa"], 0);
  EXPECT_EQ(h.call("add_tip", {{"invoiceId", inv}, {"staffId", 1}, {"amountPaisa", 5}}).code(), "not_found");
  EXPECT_EQ(ok("pay_tips", {{"staffId", 1}}).size(), 0u);
}

TEST_F(CashBookTest, MoneyBooksRefuseBadInput) {
  // A valid expense. Each case overlays its own fields, so the refusal comes from what the case
  // changes. The revenue cases also swap the category, because category 1 belongs to the expense
  // book.
  const json base = {{"businessDate", nullptr}, {"categoryId", 1},   {"amountPaisa", 500}, {"paymentTypeId", nullptr},
                     {"reference", ""},        {"description", ""}, {"staffId", nullptr}, {"recurring", "none"}};
  struct Case {
    const char* book;
    json change;
    const char* key;
  };
  // rows() ends the id with "|" and a line break, and stoll stops at the first character that is
  // not a digit, so the text can be converted as it is. The table says 'income' for what the
  // commands call "revenue".
  const auto revenue_category = h.rows("SELECT id FROM expense_categories WHERE kind = 'income' LIMIT 1");
  const Case cases[] = {
      {"expense", {{"businessDate", "2026-02-30"}}, "errors.dateFormat"},
      {"expense", {{"businessDate", "2026-12-14"}}, "errors.dateInFuture"},
      {"expense", {{"amountPaisa", 0}}, "errors.paymentAmount"},
      {"expense", {{"amountPaisa", 10'000'000'001}}, "errors.paymentAmount"},
      {"expense", {{"categoryId", std::stoll(revenue_category)}}, "errors.categoryGone"},
      {"expense", {{"paymentTypeId", type_id("store_credit")}}, "errors.paymentType"},
      {"expense", {{"staffId", 99}}, "errors.staffGone"},
      {"revenue", {{"categoryId", std::stoll(revenue_category)}, {"staffId", 1}}, "errors.staffGone"},
      {"revenue", {{"categoryId", std::stoll(revenue_category)}, {"recurring", "monthly"}}, "errors.recurring"},
      {"expense", {{"reference", std::string(61, 'r')}}, "errors.tooLong"},
      {"expense", {{"description", std::string(301, 'd')}}, "errors.tooLong"},
      {"expense", {{"categoryId", 2}}, "errors.categoryGone"},  // switched off below
  };
  h.exec("UPDATE expense_categories SET is_active = 0 WHERE id = 2");
  const auto before = h.rows("SELECT COUNT(*) FROM expenses UNION ALL SELECT COUNT(*) FROM revenues");
  for (const auto& c : cases) {
    json input = base;
    for (auto& [k, v] : c.change.items()) input[k] = v;
    auto a = h.call("save_money", {{"kind", c.book}, {"id", nullptr}, {"input", input}, {"reason", ""}});
    EXPECT_EQ(a.message_key(), c.key) << c.change;
  }
  // A refusal writes to neither book, whichever one was named.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM expenses UNION ALL SELECT COUNT(*) FROM revenues"), before);
  // A one-digit month and day are written back in full.
  EXPECT_EQ(expense(500, "2026-3-5")["businessDate"], "2026-03-05");
}

TEST_F(CashBookTest, ListMoneySearchesLiterallyAndTotalsTheWholeFilter) {
  // "50% off" and "500 rupees" both contain 50. If the percent sign in the search acted as a
  // wildcard, "50%" would find two rows instead of one.
  for (const char* d : {"50% off", "500 rupees", "a_b"})
    ok("save_money", {{"kind", "expense"}, {"id", nullptr}, {"reason", ""},
                      {"input", {{"categoryId", 1}, {"amountPaisa", 100}, {"reference", ""}, {"description", d},
                                 {"recurring", "none"}}}});
  auto page = [&](json filter) { return ok("list_money", {{"kind", "expense"}, {"filter", filter}}); };
  EXPECT_EQ(page({{"q", "50%"}})["total"], 1);
  EXPECT_EQ(page({{"q", "a_b"}})["total"], 1);
  // A search of spaces counts as no search and finds all three.
  EXPECT_EQ(page({{"q", "  "}})["total"], 3);
  auto one = page({{"q", ""}, {"limit", 1}, {"offset", 0}});
  EXPECT_EQ(one["rows"].size(), 1u);
  EXPECT_EQ(one["total"], 3);
  // The total and the sum cover the whole filter, 3 x 100, although the page holds one row.
  EXPECT_EQ(one["amountPaisa"], 300);
  EXPECT_EQ(h.call("list_money", {{"kind", "expense"}, {"filter", {{"q", ""}, {"dateFrom", "2024-02-30"}}}})
                .message_key(),
            "errors.dateFormat");
  // A range that ends before it starts is empty and is not treated as an error.
  EXPECT_EQ(page({{"q", ""}, {"dateFrom", "2026-12-14"}, {"dateTo", "2026-12-01"}})["total"], 0);
}

TEST_F(CashBookTest, CategoriesAreUniqueWithinTheirBook) {
  auto save = [&](json id, const char* kind, const std::string& name, bool active = true) {
    return h.call("save_money_category", {{"id", id}, {"kind", kind}, {"name", name}, {"isActive", active}});
  };
  // Compared after trimming and without regard to case, so this clashes with category 1.
  EXPECT_EQ(save(nullptr, "expense", "  rent ").message_key(), "errors.categoryTaken");
  EXPECT_TRUE(save(nullptr, "revenue", "rent").ok());
  // A category does not clash with itself, so changing just the case of its own name is allowed.
  EXPECT_TRUE(save(1, "expense", "RENT").ok());
  EXPECT_EQ(save(nullptr, "expense", std::string(61, 'x')).message_key(), "errors.nameRequired");
  const auto income = std::stoll(h.rows("SELECT id FROM expense_categories WHERE kind = 'income' LIMIT 1"));
  // An id is looked up within the named book, so an income category cannot be changed through the
  // expense book.
  EXPECT_EQ(save(income, "expense", "Scrap").code(), "not_found");
  auto list = ok("save_money_category", {{"id", 1}, {"kind", "expense"}, {"name", "RENT"}, {"isActive", false}});
  EXPECT_EQ(list.back()["name"], "RENT");  // switched off: after the active ones
  EXPECT_EQ(list.back()["isActive"], false);
}

TEST_F(CashBookTest, CorrectionsAndDeletionsRespectClosedDays) {
  const auto id = expense(800, "2026-12-12")["id"].get<std::int64_t>();
  // Asks for three changes at once: an earlier date, another amount and a weekly repeat. The date
  // is what gets it refused once the 11th is closed.
  json input = {{"businessDate", "2026-12-11"}, {"categoryId", 1}, {"amountPaisa", 900}, {"reference", ""},
                {"description", "fixed"}, {"recurring", "weekly"}};
  auto correct = [&](const json& in, const char* reason = "typed wrong") {
    return h.call("save_money", {{"kind", "expense"}, {"id", id}, {"input", in}, {"reason", reason}});
  };
  EXPECT_EQ(correct(input, "no").message_key(), "errors.reasonRequired");
  // Goes back to close the 11th and then returns to the 13th, which leaves a closed day behind the
  // open one.
  at_clock("2026-12-11T08:15:00.000Z");
  ASSERT_TRUE(close(0).ok());
  at_clock("2026-12-13T08:15:00.000Z");
  EXPECT_EQ(correct(input).message_key(), "errors.dayClosed");  // onto a closed day
  // With an open day the same correction goes through, so the refusal above was about the date
  // alone.
  input["businessDate"] = "2026-12-13";
  auto fixed = correct(input);
  ASSERT_TRUE(fixed.ok()) << fixed;
  EXPECT_EQ(fixed.body["amountPaisa"], 900);
  EXPECT_EQ(fixed.body["recurring"], "weekly");
  // A copy keeps "none" whatever is sent.
  h.exec("INSERT INTO expenses (id, uuid, business_date, category_id, amount_paisa, payment_type_id, parent_id, "
         "created_at, updated_at) VALUES (70, 'K70', '2026-12-13', 1, 100, 1, " + std::to_string(id) + ", 'x', 'x')");
  // The input still asks for a weekly repeat. Were it accepted, the copy would become a template
  // and start making copies of its own.
  auto copy = h.call("save_money", {{"kind", "expense"}, {"id", 70}, {"input", input}, {"reason", "typed wrong"}});
  ASSERT_TRUE(copy.ok()) << copy;
  EXPECT_EQ(copy.body["recurring"], "none");
  EXPECT_EQ(copy.body["fromRecurring"], true);
  sign_in(2);  // a manager lacks the delete flag by default
  EXPECT_EQ(h.call("delete_money", {{"kind", "expense"}, {"id", id}, {"reason", "twice"}}).code(), "forbidden");
  sign_in(1);
  EXPECT_TRUE(h.call("delete_money", {{"kind", "expense"}, {"id", id}, {"reason", "twice"}}).ok());
  EXPECT_EQ(h.call("delete_money", {{"kind", "expense"}, {"id", id}, {"reason", "twice"}}).code(), "not_found");
  const auto other = expense(100, "2026-12-13")["id"].get<std::int64_t>();
  // Written straight to the table, because the command would refuse to put an expense on a closed
  // day.
  h.exec("UPDATE expenses SET business_date = '2026-12-11' WHERE id = " + std::to_string(other));
  EXPECT_EQ(h.call("delete_money", {{"kind", "expense"}, {"id", other}, {"reason", "twice"}}).message_key(),
            "errors.dayClosed");
}

// The stored count of a close is read as it is: an older form in rupees, an
// array of values, or anything unreadable, which shows as no count.
TEST(StoredDenominations, ReadLenientlyNeverFailing) {
  using services::cashbook::read_stored_denominations;
  // Writes the notes as value x count, each followed by a space, so two notes of 5000 read "5000x2
  // ".
  auto text = [](std::optional<std::string_view> stored) {
    std::string out;
    for (const auto& d : read_stored_denominations(stored))
      out += std::to_string(d.valuePaisa) + "x" + std::to_string(d.count) + " ";
    return out;
  };
  // An older "note" is in rupees: 10 becomes 1000 paisa. An entry without any value is dropped and
  // the others are kept.
  EXPECT_EQ(text(R"([{"valuePaisa": 5000, "count": 2}, {"note": 10, "count": 3}, {"count": 1}])"), "5000x2 1000x3 ");
  // The array form holds paisa, rupees and count. Paisa is taken when present, otherwise the
  // rupees are multiplied by 100, so 50 becomes 5000.
  EXPECT_EQ(text(R"([[null, 50, 4], [2000, null, 1]])"), "5000x4 2000x1 ");
  EXPECT_EQ(text(R"([{"valuePaisa": 5000, "count": 2, "extra": true}])"), "5000x2 ");
  // One bad part empties the whole count: a missing count, a repeated key, text after the list, or
  // a number given as a string. This differs from a missing value, which costs just its own entry.
  for (const char* bad : {"not json", R"({"valuePaisa": 5000})", R"([{"valuePaisa": 5000}])",
                          R"([{"valuePaisa": 5000, "valuePaisa": 100, "count": 1}])", R"([{"valuePaisa": 1, "count": 1}] x)",
                          R"([{"valuePaisa": "5000", "count": 1}])", ""})
    EXPECT_EQ(text(bad), "") << bad;
  EXPECT_EQ(text(std::nullopt), "");
}

TEST_F(CashBookTest, AnUnreadableStoredCountStillShowsTheDay) {
  ASSERT_TRUE(close(0).ok());
  h.exec("UPDATE day_closes SET denominations_json = '{broken'");
  auto d = day();
  EXPECT_EQ(d["close"]["denominations"], json::array());
  // A bare number is not a list of notes either, and the day must still be shown.
  h.exec("UPDATE day_closes SET denominations_json = 42");
  EXPECT_EQ(day()["close"]["denominations"], json::array());
}

// The repeat anchors: fixed calendar dates, never the template's own date.
TEST(RecurringDates, AnchorsOnTheCalendar) {
  using date::year_month_day;
  // Dereferences the result unchecked, so the dates in the table must be real ones.
  auto d = [](const char* s) { return *services::expenses::parse_loose_date(s); };
  auto texts = [](const std::vector<year_month_day>& v) {
    std::string out;
    for (const auto& x : v) out += dates::format_date(x) + " ";
    return out;
  };
  struct Case {
    const char* interval;
    const char* from;
    const char* to;
    const char* want;
  };
  // Months, quarters and years fall on their first day and weeks on Monday, with both ends of the
  // range included. From 16 January the month's own first day has passed, so the first date is 1
  // February. An unknown interval or a reversed range gives no dates.
  const Case cases[] = {
      {"monthly", "2026-01-16", "2026-04-10", "2026-02-01 2026-03-01 2026-04-01 "},
      {"monthly", "2026-03-02", "2026-04-01", "2026-04-01 "},
      {"weekly", "2026-03-06", "2026-03-20", "2026-03-09 2026-03-16 "},
      {"quarterly", "2026-02-11", "2026-12-31", "2026-04-01 2026-07-01 2026-10-01 "},
      {"yearly", "2026-01-02", "2027-01-01", "2027-01-01 "},
      {"daily", "2026-01-30", "2026-02-01", "2026-01-30 2026-01-31 2026-02-01 "},
      {"fortnightly", "2026-01-01", "2026-12-31", ""},
      {"monthly", "2026-05-01", "2026-04-01", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(services::expenses::occurrences(c.interval, d(c.from), d(c.to))), c.want) << c.interval << c.from;
}

TEST_F(CashBookTest, RecurringCopiesAreMadeOnceAndSkipClosedDays) {
  h.exec("INSERT INTO expenses (id, uuid, business_date, category_id, amount_paisa, payment_type_id, "
         "recurring_interval, created_at, updated_at) VALUES (50, 'R50', '2026-01-15', 1, 500, 1, 'monthly', 'x', 'x')");
  // Closes 1 March, one of the three month starts the run below would fill.
  h.exec("INSERT INTO day_closes (uuid, business_date, expected_cash_paisa, counted_cash_paisa, difference_paisa, "
         "summary_json, closed_at) VALUES ('C1', '2026-03-01', 0, 0, 0, '{}', 'x')");
  // The generator writes on the connection it is given, so the caller has to begin and commit the
  // transaction.
  auto run = [&](const char* up_to) {
    auto db = h.state().db.lock();
    auto tx = WriteTx::begin(db.conn(), TestTx::key());
    auto n = services::expenses::generate_recurring_expenses(db.conn(), *services::expenses::parse_loose_date(up_to), "t");
    EXPECT_TRUE(n.ok());
    EXPECT_TRUE(tx->commit().ok());
    return n.ok() ? *n : -1;
  };
  // Of 1 February, 1 March and 1 April the closed March day is skipped. A second run adds nothing,
  // because both dates already have their copy.
  EXPECT_EQ(run("2026-04-10"), 2);
  EXPECT_EQ(run("2026-04-10"), 0);
  EXPECT_EQ(h.rows("SELECT business_date FROM expenses WHERE parent_id = 50 ORDER BY 1"), "2026-02-01|\n2026-04-01|\n");
  h.exec("UPDATE day_closes SET status = 'reopened'");
  // A skipped date is not lost: once its day is open again, the next run fills it.
  EXPECT_EQ(run("2026-04-10"), 1);
  // A deleted copy holds its date.
  h.exec("UPDATE expenses SET deleted_at = 'x' WHERE parent_id = 50 AND business_date = '2026-02-01'");
  EXPECT_EQ(run("2026-04-10"), 0);
}

TEST_F(CashBookTest, CatchUpMakesMissedCopiesOnceAndNotOnAClockSetBack) {
  h.exec("UPDATE shop_settings SET setup_complete = 1");
  expense(700, "", "daily");
  const auto copies = [&] { return h.rows("SELECT COUNT(*) FROM expenses WHERE parent_id IS NOT NULL"); };
  EXPECT_EQ(copies(), "0|\n");
  at_clock("2026-12-20T08:15:00.000Z");  // a week away
  h.restart();
  // One copy for each day from the 14th to the 20th. The 13th is covered by the template itself.
  EXPECT_EQ(copies(), "7|\n");
  h.restart();
  EXPECT_EQ(copies(), "7|\n");
  h.set_clock("2026-12-27T08:15:00.000Z");
  {
    // The block gives the lock back before the restart.
    auto db = h.state().db.lock();  // the clock mark of a later start, then the clock set back
    ASSERT_TRUE(db::settings::set_app_meta(db.conn(), services::clock_guard::kClockMarkKey,
                                           "2026-12-30T08:15:00.000Z")
                    .ok());
  }
  // The 21st to the 27th are still without copies, so a catch-up run would change these counts.
  // The clock mark lying three days ahead has to prevent it.
  const auto before = h.rows("SELECT COUNT(*) FROM expenses UNION ALL SELECT COUNT(*) FROM audit_log");
  h.restart();
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM expenses UNION ALL SELECT COUNT(*) FROM audit_log"), before);
}

TEST_F(CashBookTest, ACatchUpThatFailsTakesBackAllItsJobs) {
  h.exec("UPDATE shop_settings SET setup_complete = 1");
  expense(700, "", "daily");
  // Fails on the 16th alone, with the 14th and 15th due as well, so that work already done can be
  // seen to be taken back.
  h.exec("CREATE TRIGGER no_copies BEFORE INSERT ON expenses WHEN NEW.parent_id IS NOT NULL "
         "AND NEW.business_date = '2026-12-16' BEGIN SELECT RAISE(ABORT, 'copy refused'); END");
  set_shop_clock("2026-12-18T08:15:00.000Z");
  h.restart();  // the failure is only logged: the program starts
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM expenses WHERE parent_id IS NOT NULL"), "0|\n");
  h.exec("DROP TRIGGER no_copies");
  h.restart();
  // The 14th to the 18th, made in one go now that nothing stops them. The failed start did not
  // mark these days as done.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM expenses WHERE parent_id IS NOT NULL"), "5|\n");
}

// The invariant over random days of trade, all made through the commands:
// each day's movements add up to its cash in less its cash out, and every
// line summed over the whole range equals the sum of its days.
TEST_F(CashBookTest, PropertyMovementsAndRangesAgreeWithTheDays) {
  // A fixed seed, reduced with % because the results of the standard distributions may differ
  // between libraries, while the generator's own numbers do not.
  std::mt19937 rng(20261213);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  customer(7);
  int receipts = 0, refunds = 0;
  h.exec("INSERT INTO suppliers (id, uuid, company_name, created_at, updated_at) VALUES (1, 'SP1', 'Lucky', 'x', 'x')");
  const std::vector<std::string> days = {"2026-12-07", "2026-12-08", "2026-12-09", "2026-12-10", "2026-12-11"};
  std::vector<std::int64_t> invoices;
  for (const auto& d : days) {
    at_clock(d + "T06:00:00.000Z");
    for (int step = 0; step < 12; ++step) {
      h.advance(std::chrono::seconds(30));
      // The results of most steps are ignored on purpose: a refused command changes nothing, and
      // the sums must agree for whatever went through.
      switch (pick(9)) {
        case 0:
          invoices.push_back(sell({product_line(2, 1000)}));
          break;
        case 1:
          invoices.push_back(sell({product_line(1, 1000)}, {{"card", 5000}, {"cash", 7000}}));
          break;
        case 2:
          (void)entry(pick(2) ? "from_owner" : "to_owner", 100 + pick(900));
          break;
        case 3:
          expense(100 + pick(500), "", "none", pick(2) ? "cash" : "card");
          break;
        // The bill may be from an earlier day, so a tip can be aimed at a day that has been closed
        // since.
        case 4:
          if (!invoices.empty())
            (void)h.call("add_tip", {{"invoiceId", invoices[pick(static_cast<int>(invoices.size()))]},
                                     {"staffId", 1 + pick(2)},
                                     {"amountPaisa", 50 + pick(100)}});
          break;
        case 5:
          (void)h.call("pay_tips", {{"staffId", 1 + pick(2)}});
          break;
        case 6: {
          // This bill is not added to invoices, so no later step puts a tip on it after its goods
          // came back.
          const auto inv = sell({product_line(2, 1000)});
          const auto item = item_ids(inv)[0];
          if (pick(2)) {
            (void)give_back(return_input(inv, json::array({line(item, 1000)}), "cash", type_id("cash")));
          } else {
            json input = {{"invoiceId", inv}, {"lines", json::array({line(item, 1000)})}, {"reason", "swap"},
                          {"draft", draft_json(draft_of({product_line(3, 1000)}))}, {"settlement", "refunded"}};
            (void)h.call("exchange", {{"input", input}});
          }
          break;
        }
        case 7:
          (void)h.call("pay_supplier", {{"input", {{"supplierId", 1}, {"poId", nullptr},
                                                   {"pay", {{"amountPaisa", 100 + pick(300)}, {"paymentTypeId", nullptr},
                                                            {"reference", ""}}},
                                                   {"note", ""}}}});
          break;
        case 8: {
          // A receipt on the account, or paying back part of the advance it left.
          const std::int64_t balance = ok("customer_account", {{"customerId", 7}})["balancePaisa"];
          const json type = type_id(pick(3) ? "cash" : "card");
          if (balance < 0 && pick(2)) {
            // A negative balance is an advance. The refund is at most that advance and at most
            // 900: with a balance of -5, pick gives 0 to 4 and the amount is 1 to 5.
            const auto most = static_cast<int>(std::min<std::int64_t>(-balance, 900));
            const json input = {{"customerId", 7}, {"amountPaisa", 1 + pick(most)}, {"paymentTypeId", type},
                                {"reference", ""}, {"note", ""}};
            if (h.call("refund_advance", {{"input", input}}).ok()) ++refunds;
          } else {
            const json input = {{"customerId", 7}, {"amountPaisa", 100 + pick(900)}, {"paymentTypeId", type},
                                {"reference", ""}, {"note", ""}};
            if (h.call("receive_payment", {{"input", input}}).ok()) ++receipts;
          }
          break;
        }
      }
    }
    // About half of the days are closed, with a random count. That count carries into the next
    // opening, so the expected cash below is not made of movements alone.
    if (pick(2)) (void)close(pick(10000));
  }
  // Both kinds of account movement went through on some open day.
  EXPECT_GT(receipts, 0);
  EXPECT_GT(refunds, 0);
  std::map<std::string, std::int64_t> range_sum;
  for (const auto& d : days) {
    auto cd = day(d);
    std::int64_t moved = 0;
    for (const auto& m : cd["movements"]) moved += m["amountPaisa"].get<std::int64_t>();
    const auto& s = cd["summary"];
    // Movements carry a sign, while the summary gives cash in and cash out as two positive sums.
    // The opening is not a movement and enters only the next check.
    EXPECT_EQ(moved, s["cashInPaisa"].get<std::int64_t>() - s["cashOutPaisa"].get<std::int64_t>()) << d;
    EXPECT_EQ(s["expectedPaisa"].get<std::int64_t>(), s["openingPaisa"].get<std::int64_t>() +
                                                          s["cashInPaisa"].get<std::int64_t>() -
                                                          s["cashOutPaisa"].get<std::int64_t>());
    for (const auto& l : s["lines"]) range_sum[l["kind"]] += l["amountPaisa"].get<std::int64_t>();
  }
  auto db = h.state().db.lock();
  // Goes through the known kinds and not those seen in the summaries. A kind no day listed reads
  // as 0 from the map and must then sum to 0 over the range as well.
  for (auto k : db::cashbook::kLineKinds) {
    auto [sum, count] = services::cashbook::sum_cash_line(db.conn(), k, days.front(), days.back()).value();
    const auto want = range_sum[std::string(db::cashbook::line_kind_text(k))];
    // sum_cash_line gives outgoing kinds as positive amounts and the summary gives them as
    // negative. Days of -500 and -300 add up to -800, which has to match a sum of 800 with its
    // sign turned.
    EXPECT_EQ(db::cashbook::line_kind_in(k) ? sum : -sum, want) << db::cashbook::line_kind_text(k);
  }
}

}  // namespace
}  // namespace qalix::test
