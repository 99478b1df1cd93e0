// Washes taken from a car-wash membership at the counter: the member pays
// nothing for them, each one is counted on his card, a card that cannot pay
// is refused, and what the preview shows is what the save stores.
#include <gtest/gtest.h>

#include "counter_fixture.h"

namespace qalix::test {
namespace {

class MembershipWashes : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    modules({"wash_packages", "loyalty", "commission", "gst"});
    customer(5, "individual", std::nullopt, "1234567-8");
    customer(6);
    // Washes at Rs 1,500 that use Rs 200 of supplies and pay the washer a
    // fixed Rs 50 each; a 10-wash card.
    product(3, "package", "", 150000, 20000, ", commission_kind, commission_value", ", 'fixed', 5000");
    product(4, "package", "", 250000, 20000);
    product(9, "membership", "", 1000000, 0, ", membership_kind, membership_washes", ", 'count', 10");
    h.exec("INSERT INTO staff (id, uuid, name, role, created_at, updated_at) VALUES (1, 'S1', 'Umar', 'washer', 'x', "
           "'x')");
    membership(1, 5, "2026-12-31");
    membership(2, 6, "2026-12-31");
    membership(3, 5, "2026-12-12");  // ended yesterday
    membership(4, 5, std::nullopt);
    // The cashier may give no discount at all.
    h.exec("UPDATE user_permissions SET max_discount_kind = 'amount', max_discount_value = 0 WHERE user_id = 3");
    sign_in(3);
  }

  void membership(std::int64_t id, std::int64_t customer_id, std::optional<std::string> ends_on) {
    const auto n = std::to_string(id);
    h.exec("INSERT INTO memberships (id, uuid, customer_id, plan_product_id, kind, washes_total, starts_on, ends_on, "
           "created_at, updated_at) VALUES (" + n + ", 'M" + n + "', " + std::to_string(customer_id) +
           ", 9, 'count', 10, '2026-12-01', " + (ends_on ? "'" + *ends_on + "'" : std::string("NULL")) + ", 'x', 'x')");
  }

  static Line wash(std::int64_t qty_milli, std::optional<std::int64_t> membership_id, std::int64_t variant = 3) {
    Line l = product_line(variant, qty_milli);
    l.kind = Kind::package;
    l.vehicleType = "car";
    l.membershipId = membership_id;
    return l;
  }

  Draft bill(std::initializer_list<Line> lines) {
    Draft d = draft_of(lines);
    d.customerId = 5;
    d.gstInvoice = true;
    d.serviceMen = {1};
    return d;
  }

  std::int64_t washes_used(std::int64_t membership_id) {
    return scalar("SELECT washes_used FROM memberships WHERE id = " + std::to_string(membership_id));
  }

  // Previews and saves `d`: answers the message key both refused it with
  // ("ok" when both took it), the saved view and the preview.
  struct Both {
    std::string key;
    json saved, preview;
  };
  Both preview_and_save(const Draft& d) {
    const auto shown = preview(d);
    const auto saved = h.call("save_invoice", {{"draft", draft_json(d)}});
    const std::string shown_key = shown.ok() ? "ok" : shown.message_key();
    const std::string saved_key = saved.ok() ? "ok" : saved.message_key();
    EXPECT_EQ(shown_key, saved_key) << "the preview and the save disagree";
    return {saved_key, saved.body, shown.body};
  }
};

TEST_F(MembershipWashes, CardWashesChargeNothingUntilTheCardIsUsedUp) {
  Line discounted = wash(9000, 1);
  discounted.lineDiscountPaisa = 5000;  // nothing to take off a wash the card pays
  struct Case {
    const char* what;
    Draft draft;
    std::string key;
    std::int64_t total;
    std::vector<std::int64_t> line_totals;
    std::int64_t card_1_used;
  };
  const Case cases[] = {
      {"nine washes from the card beside one paid wash", bill({discounted, wash(1000, std::nullopt)}), "ok", 150000,
       {0, 150000}, 9},
      {"the tenth wash", bill({wash(1000, 1)}), "ok", 0, {0}, 10},
      {"an eleventh wash", bill({wash(1000, 1)}), "errors.membershipUsedUp", 0, {}, 10},
      {"another customer's card", bill({wash(1000, 2)}), "errors.membershipInvalid", 0, {}, 10},
      {"a card that ended yesterday", bill({wash(1000, 3)}), "errors.membershipInvalid", 0, {}, 10},
      {"a card on a line that sells no wash",
       bill({[] {
         Line plan = product_line(9, 1000);
         plan.kind = Kind::membership;
         plan.membershipId = 4;
         return plan;
       }()}),
       "errors.membershipInvalid", 0, {}, 10},
      {"a card that does not exist", bill({wash(1000, 99)}), "errors.membershipGone", 0, {}, 10},
      // A card names no package: it pays any wash of the shop.
      {"another package from a fresh card", bill({wash(2000, 4, 4)}), "ok", 0, {0}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = preview_and_save(c.draft);
    ASSERT_EQ(r.key, c.key) << r.saved;
    EXPECT_EQ(washes_used(1), c.card_1_used);
    if (c.key != "ok") continue;
    EXPECT_EQ(r.saved["invoice"]["totalPaisa"], c.total);
    EXPECT_EQ(r.preview["totals"]["totalPaisa"], c.total);
    const auto& items = r.saved["items"];
    ASSERT_EQ(items.size(), c.line_totals.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]["lineTotalPaisa"], c.line_totals[i]);
      EXPECT_EQ(r.preview["totals"]["lines"][i]["lineTotalPaisa"], c.line_totals[i]);
      EXPECT_EQ(r.preview["totals"]["lines"][i]["taxPaisa"], items[i]["taxPaisa"]);
      EXPECT_EQ(r.preview["lines"][i]["unitPricePaisa"], items[i]["unitPricePaisa"]);
      EXPECT_EQ(items[i]["membershipId"], c.draft.lines[i].membershipId ? json(*c.draft.lines[i].membershipId)
                                                                         : json(nullptr));
    }
  }
  EXPECT_EQ(washes_used(4), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices"), 3);
}

// The card's washes are worth nothing on the bill: no tax, no points, no
// commission from their value, while the supplies they used stay their cost.
TEST_F(MembershipWashes, CardWashesCarryNoValueButTheirCost) {
  const auto r = preview_and_save(bill({wash(9000, 1), wash(1000, std::nullopt)}));
  ASSERT_EQ(r.key, "ok") << r.saved;
  const auto& items = r.saved["items"];
  EXPECT_EQ(items[0]["unitPricePaisa"], 0);
  EXPECT_EQ(items[0]["chargedPricePaisa"], 0);
  EXPECT_EQ(items[0]["taxPaisa"], 0);
  // The till signed in may not see costs, so the answer leaves them at 0; the
  // line keeps its supplies' cost.
  EXPECT_EQ(items[0]["costPaisa"], 0);
  EXPECT_EQ(scalar("SELECT cost_paisa FROM invoice_items WHERE id = " + items[0]["id"].dump()), 20000);
  EXPECT_EQ(items[1]["unitPricePaisa"], 150000);
  EXPECT_EQ(r.saved["invoice"]["taxPaisa"], items[1]["taxPaisa"]);
  EXPECT_GT(items[1]["taxPaisa"].get<std::int64_t>(), 0);
  // No discount was given, so the cashier's limit of none let the bill pass.
  EXPECT_EQ(r.preview["totals"]["userDiscountPaisa"], 0);
  // Rs 1,500 earns 15 points at one point per Rs 100; the card's washes none.
  EXPECT_EQ(r.preview["loyaltyPointsEarned"], 15);
  EXPECT_EQ(scalar("SELECT points FROM loyalty_transactions WHERE kind = 'earn'"), 15);
  // A fixed commission is paid only out of a line's margin.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM staff_commissions"), 1);
  EXPECT_EQ(scalar("SELECT amount_paisa FROM staff_commissions WHERE invoice_item_id = " +
                   std::to_string(items[1]["id"].get<std::int64_t>())),
            5000);
  // Where prices are typed at the counter, a typed price does not charge a card wash either.
  h.exec("UPDATE shop_settings SET price_edit_mode = 'editable'");
  Line typed = wash(1000, 4);
  typed.unitPricePaisa = 99900;
  const auto shown = preview(bill({typed}));
  ASSERT_TRUE(shown.ok()) << shown;
  EXPECT_EQ(shown.body["totals"]["totalPaisa"], 0);
}

// A bill opened again keeps its washes on the card and free: the edit counts
// the card around the bill's own uses, and deleting the bill gives them back.
TEST_F(MembershipWashes, EditedAndDeletedBillsKeepTheCardRight) {
  const auto saved = h.call("save_invoice", {{"draft", draft_json(bill({wash(9000, 1)}))}});
  ASSERT_TRUE(saved.ok()) << saved;
  const auto id = saved.body["invoice"]["id"].get<std::int64_t>();
  sign_in(1);
  const auto reopened = h.call("invoice_draft", {{"id", id}});
  ASSERT_TRUE(reopened.ok()) << reopened;
  Draft d;
  std::string err;
  ASSERT_TRUE(wire::decode(reopened.body, d, err)) << err;
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0].membershipId, 1);
  d.lines[0].qtyMilli = 10000;
  const auto shown = preview(d, id);
  ASSERT_TRUE(shown.ok()) << shown;
  EXPECT_EQ(shown.body["totals"]["totalPaisa"], 0);
  const auto edited = h.call("edit_invoice", {{"id", id}, {"draft", draft_json(d)}, {"reason", "one more car"}});
  ASSERT_TRUE(edited.ok()) << edited;
  EXPECT_EQ(edited.body["invoice"]["totalPaisa"], 0);
  EXPECT_EQ(edited.body["items"][0]["membershipId"], 1);
  EXPECT_EQ(washes_used(1), 10);
  d.lines[0].qtyMilli = 11000;
  EXPECT_EQ(preview(d, id).message_key(), "errors.membershipUsedUp");
  ASSERT_TRUE(h.call("delete_invoice", {{"id", id}, {"reason", "billed twice"}}).ok());
  EXPECT_EQ(washes_used(1), 0);
}

}  // namespace
}  // namespace qalix::test
