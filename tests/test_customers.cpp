// Customers: saving with its checks and clean-ups, reading, deleting, the
// search with its ranks and filters, and the duplicate-phone look-up.
#include "customers_fixture.h"

namespace qalix::test {
namespace {

// Drives the customer commands through the fixture and compares their answers with the stored rows
// and the audit log. Saving cleans the input first, and the later look-ups clean what is typed in
// the same way, which is why differently typed phones and plates meet. Refusals are told apart by
// message key, by code or as bad arguments. The search tests share three customers with
// overlapping phones, plates and names, so that rank and order decide the result.
TEST_F(CustomersTest, PhoneTypedAnyWayFindsTheSameCustomer) {
  const std::int64_t ali = add_customer("Ali Raza", "0300-1234567");
  add_customer("Other", "0321-7654321");
  // Both columns hold the cleaned digits; a typed +92 or 0092 prefix comes down to the same
  // leading 0.
  EXPECT_EQ(row("SELECT phone, phone_key FROM customers WHERE id = ?1", ali), json::array({"03001234567", "03001234567"}));
  for (const char* typed : {"0300-1234567", "+92 300 1234567", "03001234567", "0092 300 1234567"}) {
    auto found = search({{"q", typed}});
    ASSERT_TRUE(found.ok()) << found;
    ASSERT_FALSE(found.body["rows"].empty()) << typed;
    EXPECT_EQ(found.body["rows"][0]["id"], ali) << typed;
    EXPECT_EQ(ids(h.call("customers_with_phone", {{"phone", typed}})), std::vector<std::int64_t>{ali}) << typed;
  }
  // Leaving out the customer being edited keeps a record from being reported as its own duplicate.
  EXPECT_TRUE(ids(h.call("customers_with_phone", {{"phone", "0300-1234567"}, {"except", ali}})).empty());
}

TEST_F(CustomersTest, AShortPhoneKeyNeverMatches) {
  add_customer("Short", "123456");
  add_customer("Shorter", "12");
  // The short key is stored as it is; it is the look-up that passes over it.
  EXPECT_EQ(row("SELECT COUNT(*) FROM customers WHERE phone_key = '123456'"), json::array({1}));
  for (const char* typed : {"123456", "12", "", "abc"}) {
    auto r = h.call("customers_with_phone", {{"phone", typed}});
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.body, json::array()) << typed;
  }
  // Seven digits are enough to match where six were not, and the dash in the typed number does not
  // count.
  const std::int64_t seven = add_customer("Seven", "1234567");
  EXPECT_EQ(ids(h.call("customers_with_phone", {{"phone", "123-4567"}})), std::vector<std::int64_t>{seven});
}

TEST_F(CustomersTest, SaveStoresTheCleanedDataAndAudits) {
  json in = customer("  Bilal  ", "+92 300 1234567");
  in["cnic"] = "35202 1234567 1";
  // Typed with spaces, stored with dashes in groups of 5, 7 and 1 digits.
  in["discountKind"] = "none";
  // With no discount kind the 500 has no meaning, so it is stored as 0.
  in["maxDiscountValue"] = 500;
  in["balancePaisa"] = 999;  // not a key of the record: ignored
  auto r = save_customer(in);
  ASSERT_TRUE(r.ok()) << r;
  const std::int64_t id = r.body["id"];
  EXPECT_EQ(r.body["data"]["name"], "Bilal");
  EXPECT_EQ(r.body["data"]["phone"], "03001234567");
  EXPECT_EQ(r.body["data"]["cnic"], "35202-1234567-1");
  EXPECT_EQ(r.body["data"]["maxDiscountValue"], 0);
  EXPECT_EQ(r.body["balancePaisa"], 0);
  EXPECT_EQ(r.body["data"]["salesPersonId"], nullptr);
  EXPECT_EQ(r.body["firstVisitDate"], nullptr);
  EXPECT_EQ(r.body["vehicles"], json::array());
  // Saving answers with the full record, the same body a later read gives, so a caller need not
  // fetch it again.
  EXPECT_EQ(h.call("get_customer", {{"id", id}}).body, r.body);

  in["name"] = "Bilal Khan";
  // The same input with an id updates that customer; the audit entry then holds the record both
  // before and after the change.
  auto u = save_customer(in, id);
  ASSERT_TRUE(u.ok()) << u;
  auto entries = audit("update");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["before"]["name"], "Bilal");
  EXPECT_EQ(entries[0]["after"]["name"], "Bilal Khan");
  // Counts the fields of the audited record, so adding or removing one changes this number.
  EXPECT_EQ(entries[0]["after"].size(), 18u);
  EXPECT_EQ(audit("create").size(), 1u);
  EXPECT_EQ(audit("create")[0]["before"], nullptr);
}

TEST_F(CustomersTest, RefusedInputWritesNothing) {
  struct Case {
    std::string key;
    json value;
    std::string message;
  };
  // Each case spoils one key of an otherwise accepted customer, so the message can only come from
  // that key. Some keys are shared: a name of 121 letters is answered like a blank one, and a
  // negative credit limit like a bad discount limit.
  const std::vector<Case> cases = {
      {"email", "ali.example.com", "errors.emailFormat"},
      {"email", "ali@example", "errors.emailFormat"},
      {"name", "   ", "errors.nameRequired"},
      {"name", std::string(121, 'n'), "errors.nameRequired"},
      {"phone", std::string(41, '1'), "errors.tooLong"},
      {"address", std::string(301, 'a'), "errors.tooLong"},
      {"cnic", std::string(21, '1'), "errors.tooLong"},
      {"notes", std::string(1001, 'x'), "errors.tooLong"},
      {"creditLimitPaisa", -1, "errors.discountLimit"},
      {"salesPersonId", 77, "errors.salesPerson"},
  };
  for (const auto& c : cases) {
    json in = customer("Asad");
    in[c.key] = c.value;
    EXPECT_EQ(save_customer(in).message_key(), c.message) << c.key;
  }
  json percent = customer("Asad");
  percent["discountKind"] = "percent";
  // The ceiling depends on the kind: 10001 is too much as a percent, while an amount is tested
  // just above kMaxAmountPaisa.
  percent["maxDiscountValue"] = 10001;
  EXPECT_EQ(save_customer(percent).message_key(), "errors.discountLimit");
  json amount = customer("Asad");
  amount["discountKind"] = "amount";
  amount["maxDiscountValue"] = kMaxAmountPaisa + 1;
  EXPECT_EQ(save_customer(amount).message_key(), "errors.discountLimit");
  json both = customer("");
  both["email"] = "nope";
  EXPECT_EQ(save_customer(both).message_key(), "errors.emailFormat");  // the email is checked first
  // An unknown id is refused and does not fall back to creating a customer.
  EXPECT_EQ(save_customer(customer("Asad"), 4242).code(), "not_found");
  // Holds for all the saves above together: one accepted by mistake would leave a row here and an
  // audit entry below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity = 'customer'"), 0);

  // An unknown kind or a missing key is turned down as bad arguments, without reaching the checks
  // that answer with a message key.
  json bad_kind = customer("Asad");
  bad_kind["kind"] = "Walkin";
  EXPECT_TRUE(save_customer(bad_kind).bad_args());
  json no_notes = customer("Asad");
  no_notes.erase("notes");
  EXPECT_TRUE(save_customer(no_notes).bad_args());
}

TEST_F(CustomersTest, CreditLimitIsKeptWhileTheCreditModuleIsOff) {
  set_module("credit", true);
  json in = customer("Credit");
  in["creditLimitPaisa"] = 50000;
  auto r = save_customer(in);
  ASSERT_TRUE(r.ok()) << r;
  // With the module off the typed 90000 is ignored without an error: the existing customer keeps
  // 50000, and a new one gets no limit at all.
  set_module("credit", false);
  in["creditLimitPaisa"] = 90000;
  auto u = save_customer(in, r.body["id"]);
  ASSERT_TRUE(u.ok()) << u;
  EXPECT_EQ(u.body["data"]["creditLimitPaisa"], 50000);
  auto fresh = save_customer(in);
  EXPECT_EQ(fresh.body["data"]["creditLimitPaisa"], nullptr);
}

TEST_F(CustomersTest, DeleteNeedsAManagerAReasonAndAZeroBalance) {
  const std::int64_t owes = add_customer("Owes");
  const std::int64_t clear = add_customer("Clear");
  add_vehicle(clear, "LEA-1234");
  // A single paisa is enough to block the deletion, whichever side owes it.
  add_opening(owes, "2026-10-01", 1);
  EXPECT_EQ(h.call("delete_customer", {{"id", owes}, {"reason", "duplicate"}}).message_key(),
            "errors.customerHasBalance");
  add_payment(owes, "2026-10-02", "receipt", 2);  // now an advance of 1 paisa
  EXPECT_EQ(h.call("delete_customer", {{"id", owes}, {"reason", "duplicate"}}).message_key(),
            "errors.customerHasBalance");
  // This customer's balance is zero, so only the two-letter reason stands in the way.
  EXPECT_EQ(h.call("delete_customer", {{"id", clear}, {"reason", "ab"}}).message_key(), "errors.reasonRequired");

  auto ok = h.call("delete_customer", {{"id", clear}, {"reason", "  moved away  "}});
  ASSERT_TRUE(ok.ok()) << ok;
  EXPECT_EQ(ok.body, nullptr);
  // The reason is trimmed before it is stored.
  EXPECT_EQ(row("SELECT delete_reason FROM customers WHERE id = ?1", clear), json::array({"moved away"}));
  EXPECT_EQ(h.call("get_customer", {{"id", clear}}).code(), "not_found");
  EXPECT_EQ(h.call("delete_customer", {{"id", clear}, {"reason", "again"}}).code(), "not_found");
  // Deleting a customer does not mark the vehicles as deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles WHERE customer_id = ?1 AND deleted_at IS NULL", clear), 1);

  const std::int64_t cashier = add_user("Cash", "cash", Role::cashier);
  sign_in(cashier);
  // This customer still has a balance, so "forbidden" also shows that the role is checked before
  // the account.
  EXPECT_EQ(h.call("delete_customer", {{"id", owes}, {"reason", "duplicate"}}).code(), "forbidden");
  EXPECT_TRUE(save_customer(customer("Made by a cashier")).ok());
}

// Gives each search test the same three customers. Bashir's second phone is Ali's phone, his plate
// begins with Zara's, and his company name shares a word with Ali's name; changing one of these
// values changes the expected orders below.
class CustomerSearchTest : public CustomersTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the helpers below work on what it prepares.
    CustomersTest::SetUp();
    ali_ = add_customer("Ali Traders", "0300-1112223");
    zara_ = add_customer("zara", "0333-4445556");
    json company = customer("Bashir");
    company["kind"] = "company";
    company["companyName"] = "Ali Motors";
    company["phone2"] = "0300-1112223";
    bashir_ = save_customer(company).body["id"];
    add_vehicle(zara_, "LEA-1234");
    add_vehicle(bashir_, "LEA-12345");
  }
  std::int64_t ali_ = 0, zara_ = 0, bashir_ = 0;
};

TEST_F(CustomerSearchTest, RanksPhoneAndPlateHitsBeforeNames) {
  // Ali's own phone ranks 0; Bashir only carries it as a second phone (1).
  EXPECT_EQ(ids(search({{"q", "0300-1112223"}})), (std::vector<std::int64_t>{ali_, bashir_}));
  // The exact plate ranks 0, a longer plate beginning with it 1.
  EXPECT_EQ(ids(search({{"q", "lea 1234"}})), (std::vector<std::int64_t>{zara_, bashir_}));
  // Name or company name, by the full-text index, ordered by name.
  EXPECT_EQ(ids(search({{"q", "ali"}})), (std::vector<std::int64_t>{ali_, bashir_}));
  // The second word is too short for the index but still narrows the result: Ali Motors has "mo",
  // Ali Traders does not.
  EXPECT_EQ(ids(search({{"q", "ali mo"}})), (std::vector<std::int64_t>{bashir_}));
  // Without a word of three letters: a name prefix.
  EXPECT_EQ(ids(search({{"q", "za"}})), (std::vector<std::int64_t>{zara_}));
  // No text: everybody by name, ignoring case.
  EXPECT_EQ(ids(search({{"q", "  "}})), (std::vector<std::int64_t>{ali_, bashir_, zara_}));

  auto rows = search({{"q", "zara"}});
  ASSERT_TRUE(rows.ok()) << rows;
  EXPECT_EQ(rows.body["rows"][0]["vehicles"], json::array({"LEA-1234"}));
  EXPECT_EQ(rows.body["rows"][0]["salesPerson"], nullptr);
  EXPECT_EQ(rows.body["total"], 1);

  // With the module off, plates are no longer searched, though the vehicles are still stored.
  set_module("vehicles", false);
  EXPECT_TRUE(ids(search({{"q", "lea 1234"}})).empty());
}

TEST_F(CustomerSearchTest, FiltersAndPages) {
  add_opening(zara_, "2026-10-01", 500);
  // A balance below zero is an advance, so Ali does not count as outstanding.
  add_opening(ali_, "2026-10-01", -500);
  EXPECT_EQ(ids(search({{"q", ""}, {"outstanding", true}})), std::vector<std::int64_t>{zara_});
  EXPECT_EQ(ids(search({{"q", ""}, {"kind", "company"}})), std::vector<std::int64_t>{bashir_});

  // Dormancy counts back from the business date, whatever `today` is sent.
  h.exec("UPDATE customers SET last_visit_date = '2026-09-08' WHERE id = " + std::to_string(ali_));
  // Two days after Ali's visit, and just inside the 30 days. Were the sent date of 2030 used, Zara
  // would be listed as dormant too.
  h.exec("UPDATE customers SET last_visit_date = '2026-09-10' WHERE id = " + std::to_string(zara_));
  // Bashir has no visit date set here, so his creation date is moved back to make him dormant.
  h.exec("UPDATE customers SET created_at = '2026-08-01T10:00:00+05:00' WHERE id = " + std::to_string(bashir_));
  EXPECT_EQ(ids(search({{"q", ""}, {"dormantDays", 30}, {"today", "2030-01-01"}})),
            (std::vector<std::int64_t>{ali_, bashir_}));

  h.exec("UPDATE customers SET is_active = 0 WHERE id = " + std::to_string(zara_));
  EXPECT_EQ(ids(search({{"q", ""}})).size(), 2u);
  EXPECT_EQ(ids(search({{"q", ""}, {"includeInactive", true}})).size(), 3u);

  // A limit of 0 and a negative offset are accepted and brought into range: one row comes back,
  // and the total still counts all three matches.
  auto page = search({{"q", ""}, {"includeInactive", true}, {"limit", 0}, {"offset", -5}});
  ASSERT_TRUE(page.ok()) << page;
  EXPECT_EQ(page.body["rows"].size(), 1u);
  EXPECT_EQ(page.body["total"], 3);
  // A page past the end is empty but keeps the total, so a caller can tell it from a search
  // without matches.
  auto past = search({{"q", ""}, {"includeInactive", true}, {"offset", 10}});
  EXPECT_EQ(past.body["rows"], json::array());
  EXPECT_EQ(past.body["total"], 3);
  // A null is not read as false for this filter; it makes the arguments bad.
  EXPECT_TRUE(search({{"q", "x"}, {"outstanding", nullptr}}).bad_args());
}

TEST_F(CustomerSearchTest, DeletedCustomersAndVehiclesNeverShow) {
  const std::int64_t fifth = add_customer("Five Cars");
  std::vector<std::int64_t> cars;
  for (const char* p : {"AAA-1", "AAA-2", "AAA-3", "AAA-4", "AAA-5"}) cars.push_back(add_vehicle(fifth, p));
  auto before = search({{"q", "five"}});
  // A row shows three plates at most; once the first car is deleted, the fourth moves up into the
  // list.
  EXPECT_EQ(before.body["rows"][0]["vehicles"], json::array({"AAA-1", "AAA-2", "AAA-3"}));
  ASSERT_TRUE(h.call("delete_vehicle", {{"id", cars[0]}, {"reason", "sold"}}).ok());
  auto after = search({{"q", "five"}});
  EXPECT_EQ(after.body["rows"][0]["vehicles"], json::array({"AAA-2", "AAA-3", "AAA-4"}));
  EXPECT_TRUE(ids(search({{"q", "AAA-1"}})).empty());

  ASSERT_TRUE(h.call("delete_customer", {{"id", ali_}, {"reason", "duplicate"}}).ok());
  // Bashir is still found by his second phone, but the duplicate look-up below does not consider
  // second phones and comes back empty.
  EXPECT_EQ(ids(search({{"q", "0300-1112223"}})), std::vector<std::int64_t>{bashir_});
  EXPECT_TRUE(ids(h.call("customers_with_phone", {{"phone", "03001112223"}})).empty());
}

TEST_F(CustomerSearchTest, TypedWildcardsAreMatchedLiterally) {
  const std::int64_t pct = add_customer("100% Tyres");
  EXPECT_EQ(ids(search({{"q", "100%"}})), std::vector<std::int64_t>{pct});
  // The longer word finds the name, and "0%" must then appear in it as typed, as it does in
  // "100%".
  EXPECT_EQ(ids(search({{"q", "tyres 0%"}})), std::vector<std::int64_t>{pct});
  EXPECT_TRUE(ids(search({{"q", "tyres a_"}})).empty());
  EXPECT_EQ(ids(search({{"q", "%"}})).size(), 4u);  // a lone wildcard is dropped: every name matches
}

}  // namespace
}  // namespace qalix::test
