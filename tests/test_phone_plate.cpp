// Phone, identity-card and plate keys.
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "core/plate.h"
#include "services/phone.h"

namespace qalix::test {
namespace {

using services::phone::normalize_cnic;
using services::phone::normalize_phone;
using services::phone::NormalizedPhone;
using plate::normalize_plate;
using plate::NormalizedPlate;

TEST(PhoneKeys, PakistaniMobilesMeetInOneForm) {
  struct Case {
    const char* typed;
    bool pk;
    NormalizedPhone want;
  };
  // Each pair is the form to show, then the digits used as key. The first five spellings of one
  // mobile give the same pair. Other numbers keep their typed form with runs of blanks reduced to
  // one, and the key is just the digits, so a landline typed with 0092 does not meet its 042 form.
  // The extension digit makes the number too long for a mobile. Without the Pakistan flag nothing
  // is rewritten.
  const Case cases[] = {
      {"+92 300 1234567", true, {"03001234567", "03001234567"}},
      {"0092-300-1234567", true, {"03001234567", "03001234567"}},
      {"0300 1234567", true, {"03001234567", "03001234567"}},
      {"300-1234567", true, {"03001234567", "03001234567"}},
      {"923001234567", true, {"03001234567", "03001234567"}},
      {"042 3576 1234", true, {"042 3576 1234", "04235761234"}},
      {"0092 42 3576 1234", true, {"0092 42 3576 1234", "00924235761234"}},
      {"0300 1234567 ext 2", true, {"0300 1234567 ext 2", "030012345672"}},
      {"+1 (555)  123-4567", false, {"+1 (555) 123-4567", "15551234567"}},
      {"3001234567", false, {"3001234567", "3001234567"}},
      {"   ", true, {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_phone(c.typed, c.pk), c.want) << c.typed;
  // An overlong field is refused, not shortened.
  EXPECT_EQ(services::phone::clean_phone_field(std::string(41, '1'), true).error().detail(), "errors.tooLong");
  EXPECT_EQ(*services::phone::clean_phone_field(" 0300-1234567 ", true), "03001234567");
}

TEST(PhoneKeys, CnicDashesOnlyInPakistan) {
  // Thirteen digits are grouped 5-7-1 whether or not blanks were typed. Twelve digits are only
  // trimmed, and so are thirteen without the flag.
  EXPECT_EQ(normalize_cnic("35202 1234567 1", true), "35202-1234567-1");
  EXPECT_EQ(normalize_cnic("3520212345671", true), "35202-1234567-1");
  EXPECT_EQ(normalize_cnic(" 352021234567 ", true), "352021234567");
  EXPECT_EQ(normalize_cnic(" 3520212345671 ", false), "3520212345671");
}

TEST(PlateKeys, OneDashedFormAndAKey) {
  struct Case {
    const char* typed;
    NormalizedPlate want;
  };
  // Runs of separators become one dash, and letters followed directly by digits get one too;
  // ABC123D and 1234LEA are left undivided. The key drops the dashes, so "L.E.A 1234" and "lea
  // 1234" share LEA1234 although they are shown differently.
  const Case cases[] = {
      {"lea 1234", {"LEA-1234", "LEA1234"}},     {"LEA1234", {"LEA-1234", "LEA1234"}},
      {"LEA.1234", {"LEA-1234", "LEA1234"}},     {"LEA / 1234", {"LEA-1234", "LEA1234"}},
      {"ICT-AB 123", {"ICT-AB-123", "ICTAB123"}}, {"KHI 2020 123", {"KHI-2020-123", "KHI2020123"}},
      {"abc123d", {"ABC123D", "ABC123D"}},       {"", {"", ""}},
      {"---", {"", ""}},                         {"1234LEA", {"1234LEA", "1234LEA"}},
      {"LEA\t1234", {"LEA-1234", "LEA1234"}},    {"L.E.A 1234", {"L-E-A-1234", "LEA1234"}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_plate(c.typed), c.want) << c.typed;
}

class CountryFlagTest : public CatalogTest {};

TEST_F(CountryFlagTest, OnlyATwoLetterPkCounts) {
  for (const auto& [code, want] : std::vector<std::pair<std::string, bool>>{
           {"PK", true}, {"pk", true}, {"Pk", true}, {"PAK", false}, {"", false}, {" PK", false}, {"US", false}}) {
    h.exec("UPDATE shop_settings SET country_code = '" + code + "' WHERE id = 1");
    // The flag is loaded anew in each round, so a changed country takes effect on the next load.
    // Case is ignored, but a leading blank is not trimmed.
    auto flag = services::phone::load_pk_phone_flag(h.state());
    ASSERT_TRUE(flag.ok());
    EXPECT_EQ(*flag, want) << "'" << code << "'";
  }
}

TEST_F(CountryFlagTest, ProductLookupsListActiveSuppliersByName) {
  h.exec("INSERT INTO suppliers (uuid, company_name, created_at, updated_at) VALUES ('S1', 'beta', 'x', 'x'), "
       "('S2', 'Alpha', 'x', 'x')");
  // The only supplier stored as inactive, and it must be missing from the list. The other two went
  // in with beta first, so Alpha in front shows sorting by name.
  h.exec("INSERT INTO suppliers (uuid, company_name, is_active, created_at, updated_at) VALUES ('S3', 'Off', 0, 'x', 'x')");
  auto lookups = ok("product_lookups");
  ASSERT_EQ(lookups["suppliers"].size(), 2u);
  EXPECT_EQ(lookups["suppliers"][0]["name"], "Alpha");
  // No unit is added here, so these 38 were in the test database from the start; changing that set
  // means changing this count.
  EXPECT_EQ(lookups["units"].size(), 38u);
  EXPECT_EQ(lookups["categories"], json::array());
  EXPECT_EQ(lookups["brands"], json::array());
}

}  // namespace
}  // namespace qalix::test
