// The retail settings, weighing-scale labels, quick-sale buttons, staff
// sales targets and warranties, through their commands.
#include <cctype>
#include <set>
#include <tuple>

#include "retail_fixture.h"
#include "services/scale.h"
#include "services/warranty.h"

using namespace qalix;
using namespace qalix::test;

namespace {

// Each test drives the commands by name: ok() hands back the answer's JSON and refusal() the error
// key, so the helpers here only build requests. Direct SQL through h.exec sets up states, such as
// a deleted bill or a price, without going through the command that would normally make them.
class RetailProgrammesTest : public RetailTest {
 protected:
  // Starts from the settings as stored now and overlays the given keys, so every request is a
  // complete object that differs only where a test wants it to. It reads through the command each
  // time, so the signed-in user must be allowed to read the settings.
  json settings(json changes = json::object()) {
    json s = ok("retail_settings");
    for (auto& [k, v] : changes.items()) s[k] = v;
    return s;
  }
  std::string save_settings(const json& s) { return refusal("save_retail_settings", {{"settings", s}}); }
  std::int64_t product_id(const json& detail) { return detail["id"].get<std::int64_t>(); }
  // The null id asks for a new product. The answer is the product's detail, which product_id()
  // reads for the SQL that follows.
  json add_product(const json& data) {
    return ok("save_product", {{"id", nullptr}, {"input", {{"data", data}, {"image", {{"kind", "keep"}}}}}});
  }
};

TEST_F(RetailProgrammesTest, RetailSettingsKeepTheirBoundsAndAuditTheChange) {
  EXPECT_EQ(ok("retail_settings"),
            json::parse(R"({"returnPolicyDays":7,"scaleBarcodePrefix":"","scaleItemDigits":5,"scaleValueKind":"weight",
              "scaleValueDigits":5,"loyaltyRupeesPerPoint":100,"loyaltyPointValuePaisa":100,
              "loyaltyMinRedeemPoints":100,"loyaltyExpiryDays":0})"));
  // Each entry spoils one field of otherwise valid settings, so the refusal can only come from
  // that field. The numbers sit just outside what is allowed: 8 item digits are refused here while
  // 7 are saved below. The value kind must match exactly, in case and in spaces.
  const std::vector<json> bad = {
      {{"scaleBarcodePrefix", "12345"}}, {{"scaleBarcodePrefix", "2a"}},    {{"scaleItemDigits", 0}},
      {{"scaleItemDigits", 8}},          {{"scaleValueDigits", 0}},         {{"scaleValueKind", "Price"}},
      {{"scaleValueKind", "price "}},    {{"returnPolicyDays", 366}},       {{"returnPolicyDays", -1}},
      {{"loyaltyPointValuePaisa", 0}},   {{"loyaltyRupeesPerPoint", 0}},    {{"loyaltyExpiryDays", 3651}},
      {{"loyaltyMinRedeemPoints", -1}},
  };
  for (const auto& c : bad) EXPECT_EQ(save_settings(settings(c)), "errors.retailSettings") << c.dump();
  // A refused save leaves no audit row, which also means the audit row read further down belongs
  // to the one good save.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'retail_settings'"), 0);

  // The prefix is trimmed before it is checked and stored, so " 2121 " comes back as "2121". Zero
  // is a valid minimum for redeeming points, though -1 is refused above.
  auto saved = ok("save_retail_settings",
                  {{"settings", settings({{"scaleBarcodePrefix", " 2121 "}, {"scaleValueKind", "price"},
                                          {"loyaltyMinRedeemPoints", 0}, {"scaleItemDigits", 7}})}});
  EXPECT_EQ(saved["scaleBarcodePrefix"], "2121");
  EXPECT_EQ(ok("retail_settings"), saved);
  // The audit row holds whole snapshots from before and after. Comparing them key by key shows
  // that the four edited fields changed and that no other field moved along with them.
  auto audit = text_row("SELECT before_json, after_json FROM audit_log WHERE action = 'retail_settings'");
  auto before = nlohmann::json::parse(audit[0].get<std::string>()), after = nlohmann::json::parse(audit[1].get<std::string>());
  std::set<std::string> changed;
  for (auto& [k, v] : after.items())
    if (before[k] != v) changed.insert(k);
  EXPECT_EQ(changed, (std::set<std::string>{"scaleBarcodePrefix", "scaleValueKind", "loyaltyMinRedeemPoints",
                                            "scaleItemDigits"}));

  // The settings sent are valid, so "forbidden" comes from the role and not from a value. The
  // cashier can still read them, as settings() has to succeed first.
  sign_in(add_user("cash", Role::cashier, true));
  EXPECT_EQ(save_settings(settings()), "forbidden");
}

TEST(ScaleLabel, ReadsThePrefixItemCodeAndValue) {
  db::settings::RetailSettings s;
  s.scaleBarcodePrefix = "21";
  s.scaleItemDigits = 5;
  s.scaleValueDigits = 5;
  using services::scale::ScaleLabel;
  using services::scale::parse_scale_barcode;
  // The code splits as 21, 00123, 01234 and 5: the prefix, the item code kept as text with its
  // zeros, the value read as the number 1234, and a last digit that belongs to neither.
  EXPECT_EQ(parse_scale_barcode("2100123012345", s), (ScaleLabel{"00123", 1234}));
  EXPECT_EQ(parse_scale_barcode("  2100123012345\t", s), (ScaleLabel{"00123", 1234}));
  // In turn: a digit short with a zero value, another prefix, two digits short, a letter in the
  // item code, the prefix alone, and nothing.
  for (const char* none : {"210012300000", "2200123012345", "21001230123", "21A0123012345",
                           "21", ""})
    EXPECT_EQ(parse_scale_barcode(none, s), std::nullopt) << none;
  s.scaleBarcodePrefix = "";
  EXPECT_EQ(parse_scale_barcode("2100123012345", s), std::nullopt);
  s.scaleBarcodePrefix = "21";
  s.scaleItemDigits = 0;   // read as 1
  s.scaleValueDigits = 12;  // read as 10
  // With the widths read as 1 and 10 the code splits as 21, 7 and 0000001234. The three fields
  // fill all 13 digits, so here no digit is left over after the value.
  EXPECT_EQ(parse_scale_barcode("2170000001234", s), (ScaleLabel{"7", 1234}));
}

TEST_F(RetailProgrammesTest, AScaleLabelResolvesToItsProductAndQuantity) {
  auto p = add_product(product("Mutton Keema", "00123"));
  // This code is the same number as 00123 without its zeros. A look-up that compared numbers could
  // pick the wrong product.
  add_product(product("Other", "123"));
  // Clearing the discounted price makes the retail price of 500 rupees the one that counts until
  // the test sets a discount.
  h.exec("UPDATE product_variants SET retail_price_paisa = 50000, discounted_price_paisa = NULL WHERE product_id = " +
         std::to_string(product_id(p)));
  const json code = {{"code", "2100123012345"}};
  EXPECT_EQ(ok("resolve_scale", code), nullptr) << "no prefix set: no scale labels";
  h.exec("UPDATE shop_settings SET scale_barcode_prefix = '21'");
  auto hit = ok("resolve_scale", code);
  EXPECT_EQ(hit["row"]["name"], "Mutton Keema");
  // With the value kind still "weight", the label's value is the quantity in milli-units as it
  // stands.
  EXPECT_EQ(hit["qtyMilli"], 1234);
  EXPECT_EQ(hit["row"]["costPaisa"], 700);
  h.exec("UPDATE shop_settings SET scale_value_kind = 'price'");
  // The quantity is value * 1000 / price: 1234 * 1000 / 50000 = 24.68, rounded to the nearest.
  // Cutting the fraction off would give 24.
  EXPECT_EQ(ok("resolve_scale", code)["qtyMilli"], 25) << "1234 paisa at 500 rupees a unit is 24.68 milli-units";
  h.exec("UPDATE product_variants SET discounted_price_paisa = 1234 WHERE product_id = " +
         std::to_string(product_id(p)));
  EXPECT_EQ(ok("resolve_scale", code)["qtyMilli"], 1000) << "the discounted price counts";
  // A well-formed label for an unknown item is an error, while a label whose value is zero answers
  // null even though its item exists.
  EXPECT_EQ(refusal("resolve_scale", {{"code", "2100124012345"}}), "errors.scaleItem");
  EXPECT_EQ(ok("resolve_scale", {{"code", "2100123000000"}}), nullptr);

  // The cashier gets the same row with its cost blanked, where the first user saw 700.
  sign_in(add_user("cash", Role::cashier, false));
  EXPECT_EQ(ok("resolve_scale", code)["row"]["costPaisa"], nullptr);
}

TEST_F(RetailProgrammesTest, QuickSaleButtonsListActiveFlaggedProductsByName) {
  // The lower-case "banana" tells the orders apart: sorted by bytes it would come after "Cherry".
  // "Hidden" lacks only the flag and "Zinc" below is only inactive, so each condition is tried by
  // itself.
  for (std::string name : {"banana", "Apple", "Cherry", "Hidden"}) {
    json in = product(name);
    in["quickSale"] = name != "Hidden";
    add_product(in);
  }
  json inactive = product("Zinc");
  inactive["quickSale"] = true;
  inactive["isActive"] = false;
  add_product(inactive);
  std::vector<std::string> names;
  for (auto& r : ok("quick_sale_items")) names.push_back(r["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Apple", "banana", "Cherry"}));
  // With the three above, 34 products now qualify, and the list stops at 30.
  for (int i = 0; i < 31; ++i) {
    json in = product("Bulk " + std::to_string(100 + i));
    in["quickSale"] = true;
    add_product(in);
  }
  EXPECT_EQ(ok("quick_sale_items").size(), 30u);
}

TEST_F(RetailProgrammesTest, SalesTargetsShowNetSalesOfTheSalesPersonPerMonth) {
  set_module("targets", true);
  const auto ayesha = add_staff("Ayesha"), mech = add_staff("Mechanic", "mechanic"), gone = add_staff("Gone");
  h.exec("UPDATE staff SET deleted_at = 'x' WHERE id = " + std::to_string(gone));
  // Only the first bill counts for Ayesha: on the second she is the service man and the third is
  // deleted. That is 10000 of the 22000 paisa billed.
  const auto bill = add_invoice(std::nullopt, "2026-02-10", 10000);
  const auto other = add_invoice(std::nullopt, "2026-02-11", 7000);
  const auto deleted = add_invoice(std::nullopt, "2026-02-12", 5000);
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(deleted));
  for (auto [inv, staff, role] : {std::tuple{bill, ayesha, "sales_person"}, std::tuple{other, ayesha, "service_man"},
                                  std::tuple{deleted, ayesha, "sales_person"}})
    h.exec("INSERT INTO invoice_staff (invoice_id, staff_id, role) VALUES (" + std::to_string(inv) + ", " +
           std::to_string(staff) + ", '" + role + "')");
  // The return is dated in March against a February bill. It lowers the month it happened in, so
  // index 1 (February) stays at 10000 and index 2 (March) goes to -4000.
  h.exec("INSERT INTO returns (uuid, return_no, seq, invoice_id, business_date, refund_method, total_paisa, "
         "created_at, updated_at) VALUES ('r1', 'CN-1', 1, " +
         std::to_string(bill) + ", '2026-03-02', 'cash', 4000, 'x', 'x')");

  auto table = ok("sales_targets", {{"year", 2026}});
  ASSERT_EQ(table.size(), 1u) << table.dump();
  EXPECT_EQ(table[0]["staff"], "Ayesha");
  EXPECT_EQ(table[0]["achievedPaisa"][1], 10000);
  EXPECT_EQ(table[0]["achievedPaisa"][2], -4000);

  std::vector<std::int64_t> targets(12, 0);
  targets[0] = 5000000;
  auto saved = ok("save_sales_targets", {{"staffId", mech}, {"year", 2026}, {"targetsPaisa", targets}});
  ASSERT_EQ(saved.size(), 2u) << "a mechanic shows once he has a target";
  EXPECT_EQ(text_row("SELECT month, quarter, target_paisa FROM sales_targets"), json::array({1, 1, 5000000}));
  // The clock moves on five minutes before the same targets are saved again, so deleting and
  // inserting the row anew would show in created_at. The saved row has to keep its identity.
  const auto uuid = text_row("SELECT uuid, created_at FROM sales_targets");
  h.advance(std::chrono::minutes(5));
  ok("save_sales_targets", {{"staffId", mech}, {"year", 2026}, {"targetsPaisa", targets}});
  EXPECT_EQ(text_row("SELECT uuid, created_at FROM sales_targets"), uuid);

  // Every call goes to the mechanic, who is a valid staff member, so only the amounts or the year
  // can cause the refusal. There must be exactly twelve amounts, and one bad month among them
  // refuses the whole save.
  auto bad = [&](std::vector<std::int64_t> t, int year) {
    return refusal("save_sales_targets", {{"staffId", mech}, {"year", year}, {"targetsPaisa", t}});
  };
  EXPECT_EQ(bad(std::vector<std::int64_t>(11, 0), 2026), "errors.target");
  EXPECT_EQ(bad(std::vector<std::int64_t>(13, 0), 2026), "errors.target");
  auto neg = targets;
  neg[3] = -1;
  EXPECT_EQ(bad(neg, 2026), "errors.target");
  auto big = targets;
  big[3] = 100000000001;
  EXPECT_EQ(bad(big, 2026), "errors.target");
  EXPECT_EQ(bad(targets, 1999), "errors.target");
  EXPECT_EQ(bad(targets, 2101), "errors.target");
  EXPECT_EQ(refusal("save_sales_targets", {{"staffId", gone}, {"year", 2026}, {"targetsPaisa", targets}}),
            "errors.staffGone");

  saved = ok("save_sales_targets", {{"staffId", mech}, {"year", 2026}, {"targetsPaisa", std::vector<int>(12, 0)}});
  EXPECT_EQ(saved.size(), 1u) << "twelve zeros remove the mechanic's rows";
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_targets"), 0);

  set_module("targets", false);
  EXPECT_EQ(refusal("sales_targets", {{"year", 2026}}), "module_off");
  EXPECT_EQ(bad(targets, 1999), "errors.target") << "validation comes before the module";
  EXPECT_EQ(bad(targets, 2026), "module_off");
}

TEST_F(RetailProgrammesTest, WarrantiesAreMadeForProductLinesAndFoundBySerialBillOrPhone) {
  // The country code lets "+92 300 1234567" find the customer stored as 03001234567.
  h.exec("UPDATE shop_settings SET country_code = 'PK'");
  const auto phone = add_customer("Imran", "03001234567");
  const auto tv = add_plain_product("LED TV", 12), cable = add_plain_product("Cable", 0);
  const auto bill = add_invoice(phone, "2024-02-29");
  const auto line = add_item(bill, tv, "LED TV");
  const auto plain_line = add_item(bill, cable, "Cable");
  const auto variant =
      scalar("SELECT id FROM product_variants WHERE is_default = 1 AND product_id = " + std::to_string(tv));
  for (std::string serial : {"35-209900-176148-1", "SN2"}) {
    // The key keeps letters and digits only, in upper case: "35-209900-176148-1" becomes
    // "352099001761481". The cast matters because isalnum is undefined for a negative char.
    std::string key;
    for (char c : serial)
      if (std::isalnum(static_cast<unsigned char>(c))) key += static_cast<char>(std::toupper(c));
    // Sold on the line, as a sale leaves a serial.
    const auto sid = insert("INSERT INTO serials (uuid, variant_id, serial, serial_key, status, invoice_item_id, "
                            "created_at, updated_at) VALUES (" + q(new_ulid()) + ", " + std::to_string(variant) +
                            ", " + q(serial) + ", " + q(key) + ", 'sold', " + std::to_string(line) + ", 'x', 'x')");
    insert("INSERT INTO invoice_item_lots (uuid, invoice_item_id, serial_id, qty_milli, created_at, updated_at) "
           "VALUES (" + q(new_ulid()) + ", " + std::to_string(line) + ", " + std::to_string(sid) + ", 1000, 'x', 'x')");
  }
  // The first call makes one warranty for each of the two serials sold. The cable has no warranty
  // months and the third call has a negative quantity, so neither adds to the count of two.
  ASSERT_TRUE(in_tx([&](db::Connection& c) -> Status {
                QX_CHECK(services::warranty::create_line_warranties(c, line, tv, 2000, true, phone, "2024-02-29", "t"));
                QX_CHECK(services::warranty::create_line_warranties(c, plain_line, cable, 1000, true, phone,
                                                                    "2024-02-29", "t"));
                return services::warranty::create_line_warranties(c, line, tv, -1000, true, phone, "2024-02-29", "t");
              }).ok());
  // Twelve months from 29 February 2024 would fall on a day that 2025 lacks, so the end moves back
  // to 28 February.
  EXPECT_EQ(text_row("SELECT COUNT(*), MIN(ends_on), MIN(status) FROM warranties"), json::array({2, "2025-02-28", "active"}));

  // The spaces fall elsewhere than the stored dashes, yet both reduce to the same key,
  // 352099001761481.
  auto found = ok("warranty_lookup", {{"q", " 352099 00176148 1 "}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["serial"], "35-209900-176148-1");
  EXPECT_EQ(found[0]["product"], "LED TV");
  EXPECT_EQ(ok("warranty_lookup", {{"q", "inv-1"}}).size(), 2u);
  EXPECT_EQ(ok("warranty_lookup", {{"q", "+92 300 1234567"}}).size(), 2u);
  EXPECT_EQ(ok("warranty_lookup", {{"q", "SN"}}).size(), 0u) << "two characters do not search";
  EXPECT_EQ(ok("warranty_lookup", {{"q", "---"}}).size(), 0u) << "no letters or digits match nothing";
  // Plants a warranty whose serial key is empty. Without such a row, a search with no letters or
  // digits would find nothing simply because there was nothing to match.
  h.exec("INSERT INTO serials (uuid, variant_id, serial, serial_key, created_at, updated_at) VALUES ('e', " +
         std::to_string(variant) + ", '--', '', 'x', 'x')");
  h.exec("INSERT INTO warranties (uuid, serial_id, invoice_item_id, starts_on, ends_on, created_at, updated_at) "
         "VALUES ('w-e', (SELECT id FROM serials WHERE uuid = 'e'), " + std::to_string(line) +
         ", '2024-02-29', '2025-02-28', 'x', 'x')");
  EXPECT_EQ(ok("warranty_lookup", {{"q", "///"}}).size(), 0u) << "an empty key never matches an empty serial key";

  // Looked up on 2025-02-28 (its last day) the warranty has 0 days left.
  h.set_clock("2025-02-28T06:00:00.000Z");
  EXPECT_EQ(ok("warranty_lookup", {{"q", "SN2"}})[0]["daysLeft"], 0);
  // A warranty past its end is still found, and its days count on below zero.
  h.set_clock("2025-03-01T06:00:00.000Z");
  EXPECT_EQ(ok("warranty_lookup", {{"q", "SN2"}})[0]["daysLeft"], -1);
  h.set_clock("2026-10-09T08:15:00.000Z");  // back to the clock mark, so writes pass the gate

  const auto id = ok("warranty_lookup", {{"q", "SN2"}})[0]["id"].get<std::int64_t>();
  EXPECT_EQ(refusal("set_warranty_status", {{"id", id}, {"status", "Claimed"}, {"note", ""}}), "errors.warranty");
  EXPECT_EQ(refusal("set_warranty_status", {{"id", id}, {"status", "void"}, {"note", std::string(501, 'n')}}),
            "errors.warranty");
  EXPECT_EQ(refusal("set_warranty_status", {{"id", 9999}, {"status", "void"}, {"note", ""}}), "not_found");
  // Notes build up: " A " is trimmed, the empty note adds nothing, and "B" joins after a space to
  // give "A B". Each accepted call writes one audit row, even the second "claimed" that changes
  // nothing, while the three refusals above write none.
  EXPECT_TRUE(h.call("set_warranty_status", {{"id", id}, {"status", "claimed"}, {"note", " A "}}).ok());
  EXPECT_TRUE(h.call("set_warranty_status", {{"id", id}, {"status", "claimed"}, {"note", ""}}).ok());
  EXPECT_TRUE(h.call("set_warranty_status", {{"id", id}, {"status", "active"}, {"note", "B"}}).ok());
  EXPECT_EQ(text_row("SELECT status, notes FROM warranties WHERE id = " + std::to_string(id)),
            json::array({"active", "A B"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'warranty'"), 3);

  // Deleting the bill hides its warranties from the look-up, even by serial, though the warranty
  // rows themselves are not touched here.
  h.exec("UPDATE invoices SET deleted_at = 'x' WHERE id = " + std::to_string(bill));
  EXPECT_EQ(ok("warranty_lookup", {{"q", "SN2"}}).size(), 0u);
}

}  // namespace
