// A fresh back end and a valid first-run setup input the tests change one
// field at a time.
#pragma once

#include <string>

#include "users_fixture.h"

namespace qalix::test {

// A Pakistani car wash with a PIN admin; every field valid.
inline json setup_input(const std::string& industry = "car_wash") {
  return json{
      {"shop",
       {{"shopName", "  Sparkle Wash  "}, {"ownerName", "Imran"}, {"branchName", ""}, {"city", "Lahore"},
        {"address", "12 Mall Road"}, {"phone", "03001234567"}, {"phone2", ""}, {"email", ""}, {"ntn", ""},
        {"gstNumber", ""}, {"tagline", ""}, {"footerText", ""}, {"bankDetails", ""}}},
      {"industry", industry},
      {"modules", json::array({"vehicles", "services", "wash_packages", "loyalty"})},
      {"adminName", "Imran Khan"},
      {"adminUsername", "  Imran.K "},
      {"adminAuthKind", "pin"},
      {"adminSecret", "1234"},
      {"invoice",
       {{"pageSize", "thermal80"}, {"invoicePrefix", " inv "}, {"gstEnabled", false}, {"gstRateBp", 1700},
        {"gstMode", "inclusive"}, {"serviceChargesEnabled", false}, {"creditAllowed", true},
        {"sellZeroStock", false}}},
      {"startingData", true},
      {"region",
       {{"countryCode", "pk"}, {"currencyCode", "PKR"}, {"currencySymbol", "Rs"}, {"symbolAfter", false},
        {"symbolSpace", true}, {"moneyDecimals", 0}, {"numberFormat", "indian"}, {"dateFormat", "DD-MM-YYYY"},
        {"timezone", "Asia/Karachi"}, {"taxName", "GST"}, {"taxInvoiceTitle", "Sales Tax Invoice"},
        {"taxIdLabel", "NTN"}, {"taxRegLabel", "STRN"}, {"idDocLabel", "CNIC"},
        {"cashDenominations", json::array({10, 5000, 1000, 500, 100, 50, 20})}}},
      {"paymentMethods", json::array({" JazzCash ", "UPI", ""})},
  };
}

class SetupTest : public UsersTest {
 protected:
  // Runs complete_setup; fails the test unless it succeeds.
  json set_up(const json& input = setup_input()) {
    auto r = h.call("complete_setup", {{"input", input}});
    EXPECT_TRUE(r.ok()) << r;
    return r.body;
  }
  // Sets up and signs the admin in.
  void set_up_and_sign_in(const json& input = setup_input()) {
    auto body = set_up(input);
    sign_in(body["adminUserId"].get<std::int64_t>(), "1234");
  }
};

}  // namespace qalix::test
