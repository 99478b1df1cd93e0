// Coupons: what the admin may save (codes, rules, categories, customer),
// the list with its use counts, deletion, and the rules a code must pass on
// a bill (dates, customer, limits in total and per customer).
#include "db/repo/coupons.h"
#include "retail_fixture.h"
#include "services/coupons.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// Switches the coupons module on before each test, since saving is refused with "module_off" while
// it is off. Tests drive the real commands through `save` and `refuse`, and fall back to SQL just
// for rows that the coupon commands do not create.
class CouponTest : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    set_module("coupons", true);
  }

  // Starts from a coupon that is valid apart from its code and lays `changes` over it key by key,
  // so a test names just what differs. A changed key replaces the whole value: a new categoryIds
  // array is not merged with the empty one.
  static json data(const std::string& code, json changes = json::object()) {
    json d = {{"code", code}, {"discountKind", "percent"}, {"discountValue", 1000}, {"minBillPaisa", 0},
              {"categoryIds", json::array()}, {"isActive", true}};
    for (auto& [k, v] : changes.items()) d[k] = v;
    return d;
  }
  // Without an id the command gets a JSON null and creates a coupon; with one it edits that
  // coupon.
  json save(const json& d, std::optional<std::int64_t> id = std::nullopt) {
    return ok("save_coupon", {{"id", id ? json(*id) : json(nullptr)}, {"data", d}});
  }
  // Sends the same request as `save` but gives back the error key, or "ok" when the command
  // succeeded. An "ok" therefore means that a coupon was stored.
  std::string refuse(const json& d, std::optional<std::int64_t> id = std::nullopt) {
    return refusal("save_coupon", {{"id", id ? json(*id) : json(nullptr)}, {"data", d}});
  }
  std::int64_t category(const std::string& name) {
    return insert("INSERT INTO categories (uuid, name, created_at, updated_at) VALUES (" + q(new_ulid()) + ", " +
                  q(name) + ", 'x', 'x')");
  }
  // Writes the redemption straight into the table with an invoice of its own, so no bill rule is
  // run and a test may record any discount. `reversed` fills reversed_at, which marks a use that
  // was taken back.
  void redeem(std::int64_t coupon, std::optional<std::int64_t> customer, bool reversed = false,
              std::int64_t discount = 100) {
    const auto bill = add_invoice(customer, "2026-10-01");
    insert("INSERT INTO coupon_redemptions (coupon_id, invoice_id, customer_id, discount_paisa, created_at, "
           "reversed_at) VALUES (" +
           std::to_string(coupon) + ", " + std::to_string(bill) + ", " + opt(customer) + ", " +
           std::to_string(discount) + ", 'x', " + (reversed ? "'y'" : "NULL") + ")");
  }
};

TEST_F(CouponTest, CodesAreTrimmedAndMustBeLettersDigitsDashOrUnderscore) {
  EXPECT_EQ(save(data("  SUMMER-25  "))["data"]["code"], "SUMMER-25");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A", "errors.couponCode"},
      {std::string(31, 'A'), "errors.couponCode"},
      {"TWO WORDS", "errors.couponCode"},
      {"A.B", "errors.couponCode"},
      {"50%", "errors.couponCode"},
      {"ZERO\u200BWIDTH", "errors.couponCode"},
      {"E\u0301TE", "errors.couponCode"},  // a combining mark is neither letter nor digit
      {"\u0639\u06CC\u062F-\u06F2\u06F5", "ok"},  // Urdu letters and digits
      {"\u2167_X", "ok"},                         // a letter-number
      {std::string(30, 'B'), "ok"},
  };
  // Accepted cases leave a live coupon behind, so the accepted codes in the table have to differ
  // from each other.
  for (const auto& [code, want] : cases) {
    auto got = refuse(data(code));
    EXPECT_EQ(got, want) << code;
  }
}

TEST_F(CouponTest, RulesRefuseOutOfRangeValuesAndWriteNothing) {
  const auto before = scalar("SELECT COUNT(*) FROM coupons");
  const std::vector<json> bad = {
      {{"discountKind", "Percent"}},
      {{"discountValue", 10001}},
      {{"discountValue", 0}},
      {{"discountKind", "amount"}, {"discountValue", 100000001}},
      {{"maxDiscountPaisa", 0}},
      {{"usageLimitTotal", 0}},
      {{"usageLimitPerCustomer", -1}},
      {{"minBillPaisa", -1}},
      {{"startsOn", "2025-02-30"}},
      {{"startsOn", ""}},
      {{"expiresOn", "2026/01/01"}},
      {{"startsOn", "2026-02-02"}, {"expiresOn", "2026-02-01"}},
      {{"categoryIds", json::array({999})}},
  };
  // The bad cases share one code on purpose: nothing is stored under it, so no case can fail
  // because the code is taken.
  for (const auto& c : bad) EXPECT_EQ(refuse(data("RULE1", c)), "errors.couponRule") << c.dump();
  EXPECT_EQ(refuse(data("RULE1", {{"customerId", 999}})), "errors.customerGone");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM coupons"), before);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE entity = 'coupon'"), 0);

  for (const auto& c : std::vector<json>{{{"discountValue", 10000}},
                                         {{"discountKind", "amount"}, {"discountValue", 100000000}},
                                         {{"startsOn", "2026-02-01"}, {"expiresOn", "2026-02-01"}},
                                         {{"expiresOn", "2026-02-01"}},
                                         {{"maxDiscountPaisa", nullptr}, {"minBillPaisa", 0}}}) {
    // Numbers the codes OK-1 to OK-5, because these coupons are all saved and live codes must be
    // unique.
    static int n = 0;
    EXPECT_EQ(refuse(data("OK-" + std::to_string(++n), c)), "ok") << c.dump();
  }
}

TEST_F(CouponTest, CodesAreUniqueWithoutRegardToCaseAmongLiveCoupons) {
  auto first = save(data("Eid-Offer"));
  const auto id = first["id"].get<std::int64_t>();
  EXPECT_EQ(refuse(data("EID-OFFER")), "errors.couponTaken");
  // The space makes this a malformed code, so it is refused for its form and not as a duplicate.
  EXPECT_EQ(refuse(data("eid offer")), "errors.couponCode");
  // Saved under its own id, the coupon does not collide with itself.
  EXPECT_EQ(save(data("Eid-Offer", {{"discountValue", 500}}), id)["data"]["discountValue"], 500);
  // A two-letter reason is too short. The refusal leaves the coupon live, which the successful
  // delete on the next line depends on.
  EXPECT_EQ(refusal("delete_coupon", {{"id", id}, {"reason", "ab"}}), "errors.reasonRequired");
  EXPECT_TRUE(h.call("delete_coupon", {{"id", id}, {"reason", " season over "}}).ok());
  EXPECT_EQ(refusal("delete_coupon", {{"id", id}, {"reason", "again"}}), "not_found");
  EXPECT_EQ(refuse(data("Eid-Offer"), id), "not_found");
  EXPECT_EQ(refuse(data("eid-offer")), "ok") << "a deleted coupon's code may be used again";
  EXPECT_EQ(text_row("SELECT before_json, after_json, reason FROM audit_log WHERE action = 'delete' AND "
                     "entity = 'coupon'"),
            json::array({R"({"code":"Eid-Offer"})", nullptr, "season over"}));
}

TEST_F(CouponTest, CategoriesAreRewrittenAndTheViewCountsLiveUse) {
  const auto a = category("Oils"), b = category("Filters");
  const auto cust = add_customer("Nadia");
  // Category b is sent twice and out of order; the view below gives each category once, in
  // ascending id order.
  auto v = save(data("CAT", {{"categoryIds", {b, a, b}}, {"customerId", cust}}));
  const auto id = v["id"].get<std::int64_t>();
  EXPECT_EQ(v["data"]["categoryIds"], json::array({std::min(a, b), std::max(a, b)}));
  EXPECT_EQ(v["customer"], "Nadia");
  v = save(data("CAT", {{"categoryIds", {b}}, {"customerId", cust}}), id);
  EXPECT_EQ(v["data"]["categoryIds"], json::array({b}));
  redeem(id, cust, false, 300);
  redeem(id, cust, false, 200);
  redeem(id, cust, true, 999);
  // The customer is deleted after the coupon was saved, and the list must still show the name.
  h.exec("UPDATE customers SET deleted_at = 'z' WHERE id = " + std::to_string(cust));
  auto listed = ok("list_coupons", {{"q", "ca"}, {"includeInactive", false}});
  ASSERT_EQ(listed.size(), 1u);
  // Two live uses give 300 + 200 = 500 paisa. The reversed use of 999 adds to neither the count
  // nor the sum.
  EXPECT_EQ(listed[0]["used"], 2);
  EXPECT_EQ(listed[0]["discountGivenPaisa"], 500);
  EXPECT_EQ(listed[0]["customer"], "Nadia");
  EXPECT_EQ(text_row("SELECT after_json FROM audit_log WHERE entity = 'coupon' ORDER BY id DESC LIMIT 1")[0],
            R"({"code":"CAT"})");
}

TEST_F(CouponTest, TheListFiltersByCodeWithoutWildcards) {
  save(data("SUMMER-25"));
  save(data("A_B"));
  save(data("OFF", {{"isActive", false}}));
  auto codes = [&](const std::string& q, bool inactive) {
    std::vector<std::string> out;
    for (auto& c : ok("list_coupons", {{"q", q}, {"includeInactive", inactive}})) out.push_back(c["data"]["code"]);
    return out;
  };
  EXPECT_EQ(codes("", false), (std::vector<std::string>{"A_B", "SUMMER-25"}));
  // A query of blanks filters nothing. The order is the reverse of saving, not alphabetical: OFF
  // was saved last and comes first.
  EXPECT_EQ(codes("  ", true), (std::vector<std::string>{"OFF", "A_B", "SUMMER-25"}));
  EXPECT_EQ(codes("summer", false), (std::vector<std::string>{"SUMMER-25"}));
  // In an SQL LIKE pattern "_" and "%" would match every code here. Taken literally, "_" finds
  // just A_B and "%" finds nothing.
  EXPECT_EQ(codes("_", false), (std::vector<std::string>{"A_B"}));
  EXPECT_EQ(codes("%", false), (std::vector<std::string>{}));
}

TEST_F(CouponTest, OnlyTheAdminSavesAndOnlyWhileTheModuleIsOn) {
  set_module("coupons", false);
  EXPECT_EQ(refuse(data("X1")), "module_off");
  // Reading the list stays allowed while the module is off.
  EXPECT_TRUE(h.call("list_coupons", {{"q", ""}, {"includeInactive", true}}).ok());
  // The module goes back on first, so that the cashier's refusal comes from the role and not from
  // the module.
  set_module("coupons", true);
  sign_in(add_user("cash", Role::cashier, true));
  EXPECT_EQ(refuse(data("X1")), "forbidden");
}

}  // namespace
