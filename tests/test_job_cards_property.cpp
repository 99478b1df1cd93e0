// Job cards under random work: saves and re-saves, status moves, cancels,
// bills made at the counter from cards, and those bills edited (keeping or
// dropping the card) and deleted. After every step, whatever was refused:
// each card's estimate is its parts plus its labour, and a card is
// "delivered" exactly when it names a live bill that names it back.
#include <gtest/gtest.h>

#include <random>

#include "db/repo/jobcards.h"
#include "jobcards_fixture.h"

namespace qalix::test {
namespace {

// A seeded random walk makes 160 steps over a growing list of cards and bills, calling the same
// commands the counter uses. Many steps may rightly be refused, so most answers are ignored and
// the truth is taken from the database after each step. random_input supplies valid cards, and
// check_invariants compares every card with its amounts and its bill. The walk stops at the first
// step that breaks a rule, and its last checks make sure that bills, deletions and cancels really
// happened.
class JobCardPropertyTest : public JobCardsTest {
 protected:
  void SetUp() override {
    JobCardsTest::SetUp();
    // Random bills keep drawing on item 10. Selling at zero stock is allowed so that a bill is not
    // refused for lack of it, which the billing step would count as a failure.
    h.exec("UPDATE shop_settings SET sell_zero_stock = 1");
  }

  // The generator comes in by reference, so each card moves the one random stream on; a copy would
  // produce the same card again.
  json random_input(std::mt19937& rng) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    json in = input();
    // None, or one of three mechanics that a save accepts, since a new card must never be refused.
    const std::optional<std::int64_t> mechanics[] = {std::nullopt, 7, 9, 12};
    // Zero to three parts of one to five whole units, and below zero to two labour lines. Both can
    // be zero, which gives a card with nothing to bill.
    for (int i = pick(4); i > 0; --i) in["parts"].push_back(part(10, 1000 * (1 + pick(5)), pick(100000)));
    for (int i = pick(3); i > 0; --i) in["labour"].push_back(labour("Work", 100 + pick(50000), mechanics[pick(4)]));
    const auto mechanic = mechanics[pick(4)];
    in["mechanicStaffId"] = mechanic ? json(*mechanic) : json(nullptr);
    return in;
  }

  // The delivered check compares two yes/no values with <>, so it counts errors both ways: a
  // delivered card without its live bill, and a live bill whose card is not delivered. The second
  // query starts from the bills and finds one whose card names another bill or none.
  void check_invariants(const std::string& step) {
    SCOPED_TRACE(step);
    auto db = h.state().db.lock();
    auto& conn = db.conn();
    auto ids = conn.prepare("SELECT id FROM job_cards ORDER BY id").value();
    while (ids.step().value()) {
      const auto id = ids.int_at(0).value();
      const auto v = db::jobcards::load_job_card_view(conn, id);
      // A fatal check leaves only this function, not the walk; the caller looks at HasFailure for
      // that reason.
      ASSERT_TRUE(v.ok());
      EXPECT_EQ(v->estimatePaisa, v->partsPaisa + v->labourPaisa) << "card " << id;
    }
    // Delivered ⇔ linked to a live bill that names the card.
    EXPECT_EQ(conn.query_int("SELECT COUNT(*) FROM job_cards j WHERE (j.status = 'delivered') <> EXISTS (SELECT 1 FROM "
                             "invoices i WHERE i.id = j.invoice_id AND i.deleted_at IS NULL AND i.job_card_id = j.id)")
                  .value()
                  .value(),
              0);
    // No live bill names a card that does not name it.
    EXPECT_EQ(conn.query_int("SELECT COUNT(*) FROM invoices i JOIN job_cards j ON j.id = i.job_card_id WHERE "
                             "i.deleted_at IS NULL AND j.invoice_id IS NOT i.id")
                  .value()
                  .value(),
              0);
  }
};

TEST_F(JobCardPropertyTest, EstimateAndDeliveryHoldUnderRandomWork) {
  // A fixed seed, so a failing step can be run again with the same build.
  std::mt19937 rng(20261213);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<std::int64_t> cards;
  std::vector<std::int64_t> bills;
  int delivered = 0;
  for (int step = 0; step < 160; ++step) {
    // The first step has to make a card, as the others need one to work on. After that there are
    // eight equal choices, two of which bill a card.
    const int op = cards.empty() ? 0 : pick(8);
    const std::int64_t card_id = cards.empty() ? 0 : cards[pick(static_cast<int>(cards.size()))];
    std::string what;
    switch (op) {
      case 0: {
        what = "new card";
        auto r = save(random_input(rng));
        // The one step that must succeed: its input is always valid and no existing card is
        // involved.
        ASSERT_TRUE(r.ok()) << r;
        cards.push_back(r.body["id"].get<std::int64_t>());
        break;
      }
      case 1:
        what = "re-save " + std::to_string(card_id);
        (void)save(random_input(rng), card_id);
        break;
      case 2: {
        const char* states[] = {"open", "in_progress", "ready"};
        what = "status " + std::to_string(card_id);
        (void)h.call("set_job_status", {{"id", card_id}, {"status", states[pick(3)]}});
        break;
      }
      case 3:
        what = "cancel " + std::to_string(card_id);
        // Only one in three of these steps really cancels, which leaves more cards open for the
        // other steps.
        if (pick(3) == 0) (void)h.call("cancel_job_card", {{"id", card_id}, {"reason", "customer left"}});
        break;
      case 4:
      case 5: {
        what = "bill " + std::to_string(card_id);
        auto d = h.call("job_card_draft", {{"id", card_id}});
        // A closed card gives no draft, and a card without parts or labour has no lines to bill.
        if (!d.ok() || d.body["lines"].empty()) break;
        auto r = h.call("save_invoice", {{"draft", d.body}});
        // The only refusal accepted here is that of a closed card; any other one fails the test.
        EXPECT_TRUE(r.ok() || r.message_key() == "errors.jobCardClosed") << r;
        if (r.ok()) {
          bills.push_back(r.body["invoice"]["id"].get<std::int64_t>());
          ++delivered;
        }
        break;
      }
      case 6: {
        if (bills.empty()) break;
        // Deleted bills stay in the list, so an edit or a delete may also pick one that is already
        // gone.
        const auto inv = bills[pick(static_cast<int>(bills.size()))];
        what = "edit bill " + std::to_string(inv);
        auto d = h.call("invoice_draft", {{"id", inv}});
        if (!d.ok()) break;
        // About half the edits drop the card, which should send it back to ready; the others keep
        // it with the bill.
        if (pick(2) == 0) d.body["jobCardId"] = nullptr;
        (void)h.call("edit_invoice", {{"id", inv}, {"draft", d.body}, {"reason", "second look"}});
        break;
      }
      case 7: {
        if (bills.empty()) break;
        const auto inv = bills[pick(static_cast<int>(bills.size()))];
        what = "delete bill " + std::to_string(inv);
        (void)h.call("delete_invoice", {{"id", inv}, {"reason", "billed by mistake"}});
        break;
      }
    }
    check_invariants(std::to_string(step) + ": " + what);
    // Stops at the first broken step, so that its trace is not buried under the failures that
    // would follow from it.
    if (HasFailure()) return;
  }
  // The walk did reach the states it is about.
  EXPECT_GT(delivered, 5);
  // Without deleted bills and cancelled cards the checks above could pass without having tested
  // those moves.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM invoices WHERE deleted_at IS NOT NULL"), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM job_cards WHERE status = 'cancelled'"), 0);
}

}  // namespace
}  // namespace qalix::test
