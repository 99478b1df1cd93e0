// Merging duplicate customers: every row follows the kept customer, loyalty
// accounts combine, balances and visit dates carry over, one audit entry,
// and nothing at all changes when any part of the merge is refused.
#include "customers_fixture.h"

namespace qalix::test {
namespace {

// Calls go through the command router, so a refusal shows up as a code or a message key. Loyalty
// rows are written straight to the tables instead.
class MergeTest : public CustomersTest {
 protected:
  // The id list is passed on untouched, so a test can send an empty list, repeats or the kept id
  // itself. The default reason is long enough to pass the check that "ab" fails.
  Answer merge(std::int64_t keep, json ids, const std::string& reason = "same person") {
    return h.call("merge_customers", {{"input", {{"keepId", keep}, {"mergeIds", ids}, {"reason", reason}}}});
  }
  // The account goes in first because the posting finds it by card number, so give each account
  // its own card. Balance and posting carry the same points and therefore agree.
  void add_loyalty(std::int64_t customer_id, const std::string& card, std::int64_t points) {
    h.exec("INSERT INTO loyalty_accounts (uuid, customer_id, card_no, points_balance, created_at, updated_at) VALUES "
           "('la-" + card + "', " + std::to_string(customer_id) + ", '" + card + "', " + std::to_string(points) +
           ", 'x', 'x')");
    h.exec("INSERT INTO loyalty_transactions (account_id, kind, points, at) VALUES ((SELECT id FROM loyalty_accounts "
           "WHERE card_no = '" + card + "'), 'earn', " + std::to_string(points) + ", 'x')");
  }
};

TEST_F(MergeTest, OneCustomerRemainsWithEverything) {
  const std::int64_t keep = add_customer("Ali Raza", "0300-1234567");
  const std::int64_t dup = add_customer("Ali R.", "0300 1234567");
  const std::int64_t keep_car = add_vehicle(keep, "LEA-1234");
  const std::int64_t dup_car = add_vehicle(dup, "KHI-777");
  add_loyalty(keep, "CARD-1", 300);
  add_loyalty(dup, "CARD-2", 120);
  add_opening(keep, "2026-01-01", 1500);
  // The invoice leaves nothing owing and the advance takes off 200, so the duplicate stands at
  // -200. With the opening 1500 on the kept side the merge must give 1500 - 200 = 1300.
  const std::int64_t bill = add_invoice(dup, "2026-05-01", 1000, 0);
  add_payment(dup, "2026-05-02", "receipt", 200);  // an advance of 200
  h.exec("UPDATE customers SET first_visit_date = '2024-03-01', last_visit_date = '2024-05-02' WHERE id = " +
         std::to_string(keep));
  // The duplicate has the earlier first visit and no last visit. The merge must take the earliest
  // first date, and a NULL must not wipe out the kept 2024-05-02.
  h.exec("UPDATE customers SET first_visit_date = '2023-11-20', last_visit_date = NULL WHERE id = " +
         std::to_string(dup));

  auto r = merge(keep, {dup});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["id"], keep);
  EXPECT_EQ(r.body["balancePaisa"], 1300);
  EXPECT_EQ(r.body["firstVisitDate"], "2023-11-20");
  EXPECT_EQ(r.body["lastVisitDate"], "2024-05-02");
  ASSERT_EQ(r.body["vehicles"].size(), 2u);
  EXPECT_EQ(r.body["vehicles"][0]["id"], keep_car);
  EXPECT_EQ(r.body["vehicles"][1]["id"], dup_car);

  // The merged row: marked, pointing at the kept one, holding nothing.
  EXPECT_EQ(row("SELECT merged_into_id, balance_paisa, deleted_at IS NOT NULL, delete_reason FROM customers WHERE "
                "id = ?1", dup),
            json::array({keep, 0, 1, "same person"}));
  EXPECT_EQ(h.call("get_customer", {{"id", dup}}).code(), "not_found");
  // Both names match "ali", so a single hit shows that search leaves the merged row out.
  EXPECT_EQ(ids(search({{"q", "ali"}})), std::vector<std::int64_t>{keep});
  EXPECT_EQ(count("SELECT customer_id FROM invoices WHERE id = ?1", bill), keep);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customer_payments WHERE customer_id = ?1", keep), 1);

  // One loyalty account with both cards' points and postings; the kept card.
  EXPECT_EQ(row("SELECT COUNT(*), SUM(points_balance), MIN(card_no) FROM loyalty_accounts"), json::array({1, 420, "CARD-1"}));
  // One earn posting came with each card. Counting through the join means a posting left behind on
  // another account would be missed and the count would drop to 1.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_transactions t JOIN loyalty_accounts a ON a.id = t.account_id WHERE "
                  "a.customer_id = ?1", keep),
            2);

  // The carried balance is the one the moved rows add up to.
  EXPECT_EQ(refresh(keep), 1300);

  auto entries = audit("merge");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["entity"], "customer");
  EXPECT_EQ(entries[0]["entity_id"], std::to_string(keep));
  EXPECT_EQ(plain(entries[0]["after"]), (nlohmann::json{{"balancePaisa", 1300}, {"vehicles", 2}}));
  // The before part holds the kept customer's own 1500, not the sum; the duplicate's -200 is
  // listed separately under merged.
  EXPECT_EQ(entries[0]["before"]["balancePaisa"], 1500);
  EXPECT_EQ(entries[0]["before"]["kept"]["name"], "Ali Raza");
  EXPECT_EQ(plain(entries[0]["before"]["merged"]),
            (nlohmann::json::array({{{"id", dup}, {"name", "Ali R."}, {"phone", "03001234567"}, {"balancePaisa", -200}}})));
}

TEST_F(MergeTest, AKeptCustomerWithoutAnAccountTakesTheDuplicatesWhole) {
  const std::int64_t keep = add_customer("Keep");
  const std::int64_t a = add_customer("Dup A");
  const std::int64_t b = add_customer("Dup B");
  add_loyalty(b, "CARD-B", 50);
  // The id is noted before the merge, so that an account handed over can be told from a new one
  // with the same points.
  const std::int64_t account = count("SELECT id FROM loyalty_accounts WHERE card_no = 'CARD-B'");
  // The list is out of order and names b twice. The audit entry must still show two customers, a
  // before b, which is ascending id order.
  auto r = merge(keep, {b, a, b});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(row("SELECT id, customer_id, points_balance FROM loyalty_accounts"), json::array({account, keep, 50}));
  auto merged = audit("merge")[0]["before"]["merged"];
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0]["id"], a);
  EXPECT_EQ(merged[1]["id"], b);
}

TEST_F(MergeTest, RefusalsChangeNothing) {
  const std::int64_t keep = add_customer("Keep");
  const std::int64_t dup = add_customer("Dup");
  const std::int64_t other = add_customer("Other");
  const std::int64_t gone = add_customer("Gone");
  add_vehicle(dup, "LEA-1");
  // This deletion comes before the audit count is taken, so its own entry is part of the baseline
  // the refusals are compared with.
  ASSERT_TRUE(h.call("delete_customer", {{"id", gone}, {"reason", "left"}}).ok());
  const std::int64_t audits = audit_count();

  EXPECT_EQ(merge(keep, json::array()).message_key(), "errors.mergeSelection");
  EXPECT_EQ(merge(keep, {dup, keep}).message_key(), "errors.mergeSelection");
  // The list is wrong here too, since it names the kept customer, yet the short reason is what
  // gets reported: the reason is checked before the selection.
  EXPECT_EQ(merge(keep, {keep}, "ab").message_key(), "errors.reasonRequired");
  EXPECT_EQ(merge(gone, {dup}).code(), "not_found");
  // A later id that cannot be merged undoes the earlier ones.
  EXPECT_EQ(merge(keep, {dup, gone}).code(), "not_found");
  // Keep, Dup and Other are still live; Gone was deleted above.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE deleted_at IS NULL"), 3);
  EXPECT_EQ(count("SELECT customer_id FROM vehicles"), dup);
  EXPECT_EQ(audit_count(), audits);

  ASSERT_TRUE(merge(keep, {dup}).ok());
  EXPECT_EQ(merge(other, {dup}).code(), "not_found");  // merged once only

  // Keep and Other are both live and could be merged, so the refusal comes from the manager's role
  // alone.
  sign_in(add_user("Boss", "boss", Role::manager));
  EXPECT_EQ(merge(keep, {other}).code(), "forbidden");
}

}  // namespace
}  // namespace qalix::test
