// Every search answers a pasted page of text (tens of thousands of
// characters, in any script, with wildcards) as it answers the text's first
// characters: never an internal error, and nothing written to the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/log.h"
#include "core/search.h"
#include "purchasing_fixture.h"

namespace qalix::test {
namespace {

std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

class LongSearch : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    for (const char* m : {"serials", "vehicles", "service_due", "coupons", "job_cards"}) set_module(m, true);
    // One row in every table a search reads, each holding "Ali", so that
    // every pattern is really compared.
    const auto sup = supplier("Ali Traders");
    const auto phone = add_product({.name = "Ali Phone", .code = "ALI-1", .unit = "pcs", .is_serialized = true});
    auto in = stock_in(input(sup, json::array({line(phone, 1000, 500, {{"serials", {"ALI-123"}}})})));
    ASSERT_TRUE(in.ok()) << in;
    h.exec("INSERT INTO customers (id, uuid, name, phone, phone_key, area, city, created_at, updated_at) VALUES "
           "(50, 'C50', 'Ali Raza', '0300-1111111', '03001111111', 'Ali Town', 'Lahore', 'x', 'x')");
    h.exec("INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, vehicle_type, last_visit_date, created_at, "
           "updated_at) VALUES ('V50', 50, 'ALI-1', 'ALI1', 'car', '2026-07-13', 'x', 'x')");
    h.exec("INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, walkin_name, warehouse_id, "
           "total_paisa, created_at, updated_at) VALUES ('I50', 'INV-50', 50, '2026-10-01', 50, 'Ali', " +
           std::to_string(main_wh) + ", 100, '2026-10-01T10:00:00.000Z', 'x')");
    ok("save_coupon", {{"id", nullptr},
                       {"data",
                        {{"code", "ALI10"}, {"discountKind", "percent"}, {"discountValue", 1000}, {"minBillPaisa", 0},
                         {"categoryIds", json::array()}, {"isActive", true}}}});
    ok("save_money", {{"kind", "expense"}, {"id", nullptr}, {"reason", ""},
                      {"input", {{"businessDate", nullptr}, {"categoryId", 1}, {"amountPaisa", 500},
                                 {"paymentTypeId", nullptr}, {"reference", ""}, {"description", "Ali's tea"},
                                 {"staffId", nullptr}, {"recurring", "none"}}}});
    ok("save_job_card", {{"id", nullptr},
                         {"input", {{"customerId", 50}, {"vehicleId", count("SELECT id FROM vehicles WHERE uuid = 'V50'")},
                                    {"fuelLevel", ""}, {"complaints", ""}, {"checklist", json::array()},
                                    {"parts", json::array()}, {"labour", json::array()}, {"notes", ""}}}});
  }
};

using Args = std::function<json(const std::string&)>;

// Every search of the program, each with its typed text put in its place.
const std::vector<std::pair<const char*, Args>>& searches() {
  static const std::vector<std::pair<const char*, Args>> list = {
      {"search_products",
       [](const std::string& q) {
         return json{{"filter", {{"q", q}, {"includeInactive", true}, {"lowStock", false}}}};
       }},
      {"search_customers",
       [](const std::string& q) {
         return json{{"filter", {{"q", q}, {"outstanding", false}, {"includeInactive", true}}}};
       }},
      {"list_suppliers", [](const std::string& q) { return json{{"q", q}, {"includeInactive", true}}; }},
      {"stock_list",
       [](const std::string& q) {
         return json{{"filter", {{"q", q}, {"warehouseId", nullptr}, {"lowStock", false}, {"negative", false}}}};
       }},
      {"serial_lookup", [](const std::string& q) { return json{{"q", q}}; }},
      {"list_invoices",
       [](const std::string& q) {
         return json{
             {"filter", {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-12-31"}, {"q", q}, {"includeDeleted", true}}}};
       }},
      {"due_list",
       [](const std::string& q) {
         return json{{"filter", {{"kind", "service_due"}, {"area", ""}, {"q", q}, {"includeDismissed", true}}}};
       }},
      {"due_list",  // the area box
       [](const std::string& q) {
         return json{{"filter", {{"kind", "service_due"}, {"area", q}, {"q", ""}, {"includeDismissed", true}}}};
       }},
      {"list_coupons", [](const std::string& q) { return json{{"q", q}, {"includeInactive", true}}; }},
      {"list_purchase_orders",
       [](const std::string& q) { return json{{"filter", {{"q", q}, {"includeDeleted", true}}}}; }},
      {"list_money", [](const std::string& q) { return json{{"kind", "expense"}, {"filter", {{"q", q}}}}; }},
      {"job_board", [](const std::string& q) { return json{{"q", q}}; }},
      {"warranty_lookup", [](const std::string& q) { return json{{"q", q}}; }},
  };
  return list;
}

TEST_F(LongSearch, EverySearchAnswersAPastedPageAsItsFirstCharacters) {
  // 60,000 characters (or bytes, for the two-byte letters) each.
  const std::string texts[] = {
      std::string(60000, 'A'),
      repeat("Ali ", 60000),
      repeat("al ", 60000),
      std::string(60000, '1'),
      repeat("\xC3\xA9", 120000),  // é: 60,000 characters
      repeat("%_\\", 60000),
      "   " + repeat("ALI-123 ", 60000),
  };

  const std::filesystem::path logs = h.root() / "logs";
  std::string err;
  ASSERT_TRUE(log::init(logs, false, &err)) << err;
  bool found_any = false;
  for (const auto& [name, args] : searches()) {
    for (const auto& text : texts) {
      SCOPED_TRACE(std::string(name) + " " + text.substr(0, 12));
      auto long_answer = h.call(name, args(text));
      EXPECT_TRUE(long_answer.ok()) << long_answer;
      // The same answer as the text's first characters.
      auto short_answer = h.call(name, args(std::string(*cap_search_text(text))));
      EXPECT_TRUE(short_answer.ok()) << short_answer;
      EXPECT_EQ(long_answer.body, short_answer.body);
      found_any = found_any || long_answer.text.find("Ali") != std::string::npos;
    }
  }
  log::shutdown();
  std::ifstream file(logs / log::kLogFileName);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str().find("[ERROR]"), std::string::npos) << written.str().substr(0, 2000);
  // The searches met real rows: the capped "Ali Ali ..." still finds Ali.
  EXPECT_TRUE(found_any);
}

// A search text holding a NUL or another control character no stored text
// carries matches nothing: the search answers as for a text without a match,
// never "internal".
TEST_F(LongSearch, AControlCharacterInASearchMatchesNothing) {
  using namespace std::string_literals;
  for (const auto& [name, args] : searches()) {
    const auto none = h.call(name, args("Qzxqzx"));
    ASSERT_TRUE(none.ok()) << name << ": " << none;
    for (const std::string& typed : {"Ali\0"s, "\0"s, "Ali\0 Raza"s, "ALI-123\x1B"s, "Ali\x7F"s}) {
      SCOPED_TRACE(std::string(name) + " " + typed);
      const auto a = h.call(name, args(typed));
      ASSERT_TRUE(a.ok()) << a;
      EXPECT_EQ(a.body, none.body);
    }
    // Without the control character the text finds "Ali" (no warranty is
    // on file to find).
    if (std::string_view(name) != "warranty_lookup") {
      EXPECT_NE(h.call(name, args("Ali")).body, none.body) << name;
    }
  }
  // The lookups of one code answer a control character as an unknown code.
  const std::pair<const char*, json> lookups[] = {
      {"customers_with_phone", {{"phone", "0300\0" "1111111"s}, {"except", nullptr}}},
      {"find_vehicle", {{"regNo", "ALI\0" "1"s}}},
      {"verify_invoice_code", {{"code", "INV-50\0"s}}},
      {"resolve_scale", {{"code", "2100001\0"s}}},
  };
  for (const auto& [name, args] : lookups) {
    const auto a = h.call(name, args);
    EXPECT_FALSE(a.bad_args()) << name << ": " << a;
    EXPECT_NE(a.code(), "internal") << name << ": " << a;
  }
}

}  // namespace
}  // namespace qalix::test
