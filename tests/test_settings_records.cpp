/*
 * Checks the settings records at two levels. The validation tests pass plain structs or strings to
 * the validators and compare either the normalised copy or the error key, with no database
 * involved. The fixture tests lock the database and call the readers and writers on shop_settings,
 * adding raw SQL where a round trip through both would hide what is really stored. Within one test
 * the steps build on each other, since later expectations rely on the row that earlier writes left
 * behind. The JSON test starts from records read out of a new database.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_profile.h"
#include "db/repo/settings_regional.h"
#include "db/repo/settings_retail.h"
#include "shop/shop_builder.h"

namespace qalix::test {
namespace {

using db::settings::Denomination;
using db::settings::RegionalSettings;

// Baseline that passes the whole validator, so a test that changes one field knows that a refusal
// comes from that field. A new rule in the validator must keep this record valid, or the table
// rows that expect "ok" fail too.
RegionalSettings valid_regional() {
  RegionalSettings s;
  s.countryCode = "PK";
  s.currencyCode = "PKR";
  s.currencySymbol = "Rs.";
  s.symbolAfter = false;
  s.symbolSpace = true;
  s.moneyDecimals = 0;
  s.numberFormat = "comma_dot";
  s.dateFormat = "DD-MM-YYYY";
  s.timezone = "Asia/Karachi";
  s.taxName = "GST";
  s.taxInvoiceTitle = "Sales Tax Invoice";
  s.taxIdLabel = "NTN";
  s.taxRegLabel = "GST no.";
  s.idDocLabel = "CNIC";
  s.cashDenominations = {500000, 100000, 50000};
  return s;
}

// Folds success and failure into one string, so a table can hold the expected outcome in a single
// column. The error is read only after ok() has returned false.
std::string regional_error(const RegionalSettings& s) {
  auto r = db::settings::validate_regional_settings(s);
  return r.ok() ? "ok" : r.error().detail();
}

// The validator hands back a cleaned copy in its result, and the expectations look at that copy,
// not at s.
TEST(RegionalValidation, Normalises) {
  auto s = valid_regional();
  s.countryCode = " pk ";
  s.currencyCode = "usd";
  s.timezone = "  Asia/Karachi ";
  // Three UTF-8 bytes for the euro sign between two blanks. Only the blanks may go; the bytes must
  // come back unchanged.
  s.currencySymbol = " \xE2\x82\xAC ";
  s.taxName = " VAT ";
  // The repeated 100 is merged and the larger value comes first, so {100, 500, 100} turns into
  // {500, 100}.
  s.cashDenominations = {100, 500, 100};
  auto r = db::settings::validate_regional_settings(s);
  ASSERT_TRUE(r.ok()) << r.error().detail();
  EXPECT_EQ(r->countryCode, "PK");
  EXPECT_EQ(r->currencyCode, "USD");
  EXPECT_EQ(r->timezone, "Asia/Karachi");
  EXPECT_EQ(r->currencySymbol, "\xE2\x82\xAC");
  EXPECT_EQ(r->taxName, "VAT");
  EXPECT_EQ(r->cashDenominations, (std::vector<Denomination>{500, 100}));
  // A word longer than two letters that is still accepted as a country, and put in upper case like
  // the codes. The table below shows that "PAK" gets no such exception.
  s.countryCode = "other";
  EXPECT_EQ(db::settings::validate_regional_settings(s)->countryCode, "OTHER");
}

// Changes the valid record one row at a time and compares the error key. Many rules share
// errors.regionalSettings, so the key alone does not tell which of them refused the record; the
// row's text does.
TEST(RegionalValidation, RulesInOrder) {
  using Edit = void (*)(RegionalSettings&);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    Edit edit;
    // Expected error key, or "ok" when the record must pass.
    const char* key;
  };
  // Limits are tested from both sides where possible: 100000000 is the largest denomination
  // allowed and 100000001 is refused. Number format and time zone are matched exactly, including
  // case. The row with 30 repeats passes although the list may hold 24 values, because the 30
  // copies of 100 count as one.
  const Case cases[] = {
      {"three-letter country", [](RegionalSettings& s) { s.countryCode = "PAK"; }, "errors.regionalSettings"},
      {"letter and digit", [](RegionalSettings& s) { s.countryCode = "P1"; }, "errors.regionalSettings"},
      {"empty country", [](RegionalSettings& s) { s.countryCode = ""; }, "errors.regionalSettings"},
      {"two-letter currency", [](RegionalSettings& s) { s.currencyCode = "US"; }, "errors.regionalSettings"},
      {"currency with digit", [](RegionalSettings& s) { s.currencyCode = "U5D"; }, "errors.regionalSettings"},
      {"decimals 1", [](RegionalSettings& s) { s.moneyDecimals = 1; }, "errors.regionalSettings"},
      {"decimals 2", [](RegionalSettings& s) { s.moneyDecimals = 2; }, "ok"},
      {"format case", [](RegionalSettings& s) { s.numberFormat = "Comma_dot"; }, "errors.regionalSettings"},
      {"format blank", [](RegionalSettings& s) { s.numberFormat = " indian"; }, "errors.regionalSettings"},
      {"date format", [](RegionalSettings& s) { s.dateFormat = "D-M-Y"; }, "errors.regionalSettings"},
      {"zone case", [](RegionalSettings& s) { s.timezone = "asia/karachi"; }, "errors.timezone"},
      {"zone unknown", [](RegionalSettings& s) { s.timezone = "Mars/Base"; }, "errors.timezone"},
      {"empty list", [](RegionalSettings& s) { s.cashDenominations = {}; }, "errors.denominationList"},
      {"zero", [](RegionalSettings& s) { s.cashDenominations = {100, sent_as_is(0)}; }, "errors.denominationList"},
      {"negative", [](RegionalSettings& s) { s.cashDenominations = {sent_as_is(-5)}; }, "errors.denominationList"},
      {"too big", [](RegionalSettings& s) { s.cashDenominations = {sent_as_is(100000001)}; }, "errors.denominationList"},
      {"max", [](RegionalSettings& s) { s.cashDenominations = {100000000}; }, "ok"},
      {"25 values",
       [](RegionalSettings& s) {
         // The baseline already holds three values, so they are removed first. The numbers 1 to 25
         // are all different, so none is merged and the list is one over the limit.
         s.cashDenominations.clear();
         for (int i = 1; i <= 25; ++i) s.cashDenominations.push_back(amount_of(i));
       },
       "errors.denominationList"},
      {"24 values",
       [](RegionalSettings& s) {
         // The same list with one value fewer: 24 different values are exactly on the limit and
         // pass.
         s.cashDenominations.clear();
         for (int i = 1; i <= 24; ++i) s.cashDenominations.push_back(amount_of(i));
       },
       "ok"},
      {"30 repeats", [](RegionalSettings& s) { s.cashDenominations.assign(30, 100); }, "ok"},
      {"blank symbol", [](RegionalSettings& s) { s.currencySymbol = "  "; }, "errors.regionalSettings"},
      {"9-char symbol", [](RegionalSettings& s) { s.currencySymbol = "123456789"; }, "errors.regionalSettings"},
      {"21-char tax name", [](RegionalSettings& s) { s.taxName = std::string(21, 'x'); }, "errors.regionalSettings"},
      {"empty id label", [](RegionalSettings& s) { s.idDocLabel = ""; }, "errors.regionalSettings"},
      {"bad zone and symbol",
       [](RegionalSettings& s) {
         // Both fields are bad, and a bad symbol alone gives errors.regionalSettings. Getting
         // errors.timezone shows that the zone is checked before the symbol.
         s.timezone = "x";
         s.currencySymbol = "";
       },
       "errors.timezone"},
      {"bad country and zone",
       [](RegionalSettings& s) {
         // The counterpart of the row above: the country is checked before the zone, so the zone's
         // own key does not appear.
         s.countryCode = "x";
         s.timezone = "x";
       },
       "errors.regionalSettings"},
  };
  for (const auto& c : cases) {
    // A new baseline for each row keeps one edit from leaking into the next.
    auto s = valid_regional();
    c.edit(s);
    EXPECT_EQ(regional_error(s), c.key) << c.what;
  }
}

// The prefix is trimmed and put in upper case before it is returned, so " inv-01 " gives "INV-01".
// Hyphens and digits are allowed; an inner blank, an underscore or an accented letter is refused.
TEST(InvoicePrefix, Rule) {
  struct Case {
    const char* in;
    const char* out;  // empty: refused
  };
  // Ten letters pass and eleven are refused. The bytes C3 89 are one accented capital E in UTF-8,
  // a letter outside A to Z.
  for (Case c : {Case{" inv-01 ", "INV-01"}, Case{"", ""}, Case{"ABCDEFGHIJK", ""}, Case{"ABCDEFGHIJ", "ABCDEFGHIJ"},
                 Case{"IN V", ""}, Case{"INV\xC3\x89", ""}, Case{"inv_1", ""}}) {
    auto r = db::settings::validate_invoice_prefix(c.in);
    // Tests the first character of out, which is the terminating zero when the entry expects a
    // refusal.
    if (*c.out) {
      ASSERT_TRUE(r.ok()) << c.in;
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r.ok()) << c.in;
      // Compares the complete error object, not just its detail as the other validation tests do.
      EXPECT_EQ(r.error(), AppError::validation("errors.invoicePrefix"));
    }
  }
}

TEST(ShopProfileValidation, FieldsInOrder) {
  db::settings::ShopProfile p;
  p.shopName = "  Zaidi Autos  ";
  // Together with the loop below this makes 1200 bytes: 600 blanks and 600 bytes of text. After
  // trimming 200 characters remain, so counting raw length or bytes would give a much larger
  // number than counting characters.
  p.address = std::string(600, ' ');
  for (int i = 0; i < 200; ++i) p.address += "\xE0\xA4\x85";  // 200 characters of three bytes
  auto ok = db::settings::validate_shop_profile(p);
  ASSERT_TRUE(ok.ok()) << ok.error().detail();
  EXPECT_EQ(ok->shopName, "Zaidi Autos");
  // The owner was never set and passes as an empty text, unlike the shop name.
  EXPECT_EQ(ok->ownerName, "");

  struct Case {
    const char* what;
    void (*edit)(db::settings::ShopProfile&);
    const char* key;
  };
  // A name that is too long gives the same key as a blank one, errors.shopNameRequired, while the
  // owner and the footer give errors.tooLong. Name and footer are tested on both sides of their
  // limits, 80 and 500 characters.
  const Case cases[] = {
      {"blank name", [](db::settings::ShopProfile& q) { q.shopName = "   "; }, "errors.shopNameRequired"},
      {"81-char name", [](db::settings::ShopProfile& q) { q.shopName = std::string(81, 'a'); },
       "errors.shopNameRequired"},
      {"80-char name", [](db::settings::ShopProfile& q) { q.shopName = std::string(80, 'a'); }, "ok"},
      {"81-char owner", [](db::settings::ShopProfile& q) { q.ownerName = std::string(81, 'a'); }, "errors.tooLong"},
      {"500 footer", [](db::settings::ShopProfile& q) { q.footerText = std::string(500, 'a'); }, "ok"},
      {"501 footer", [](db::settings::ShopProfile& q) { q.footerText = std::string(501, 'a'); }, "errors.tooLong"},
      {"name first",
       [](db::settings::ShopProfile& q) {
         // Two fields are changed, and the key must be the one for the name, whatever the
         // 61-character city would give.
         q.shopName = "";
         q.city = std::string(61, 'c');
       },
       "errors.shopNameRequired"},
  };
  for (const auto& c : cases) {
    db::settings::ShopProfile q;
    // A name alone makes a valid profile, so every other field may keep its default.
    q.shopName = "Shop";
    c.edit(q);
    auto r = db::settings::validate_shop_profile(q);
    EXPECT_EQ(r.ok() ? std::string("ok") : r.error().detail(), c.key) << c.what;
  }
}

// Adds nothing to CoreDbTest; the separate type gives these tests a suite name of their own.
class SettingsRecordsTest : public CoreDbTest {};

// Pins the values a shop sees before anyone has saved settings. Changing a default in the schema
// has to be matched here.
TEST_F(SettingsRecordsTest, FreshDatabaseDefaults) {
  auto db = state().db.lock();
  auto reg = db::settings::read_regional_settings(*db);
  ASSERT_TRUE(reg.ok()) << reg.error().text();
  EXPECT_EQ(reg->countryCode, "PK");
  EXPECT_EQ(reg->currencySymbol, "Rs.");
  EXPECT_EQ(reg->cashDenominations,
            (std::vector<Denomination>{500000, 100000, 50000, 10000, 5000, 2000, 1000, 500, 200, 100}));
  auto inv = db::settings::read_invoice_settings(*db);
  ASSERT_TRUE(inv.ok()) << inv.error().text();
  EXPECT_EQ(inv->pageSize, db::settings::PageSize::a5);
  EXPECT_EQ(inv->invoicePrefix, "INV");
  // The format is read back as a template, with its placeholders not yet filled in.
  EXPECT_EQ(inv->invoiceNumberFormat, "{PREFIX}-{YY}{MM}-{SEQ:5}");
  EXPECT_EQ(inv->gstRateBp, 1800);
  // No limit is an empty optional, which is not the same as a limit of zero; the writer test below
  // stores a zero to keep the two apart.
  EXPECT_FALSE(inv->defaultCreditLimitPaisa.has_value());
  auto ret = db::settings::read_retail_settings(*db);
  ASSERT_TRUE(ret.ok()) << ret.error().text();
  EXPECT_EQ(ret->scaleValueKind, "weight");
  EXPECT_EQ(ret->scaleBarcodePrefix, "");
  EXPECT_EQ(ret->returnPolicyDays, 7);
  auto prof = db::settings::read_shop_profile(*db);
  ASSERT_TRUE(prof.ok());
  // The reader returns the blank name of a new shop, although validate_shop_profile would refuse
  // it. Reading must work before the profile has been filled in.
  EXPECT_EQ(prof->shopName, "");
  // The arrow goes through the result to the optional inside it: the read succeeds, and there is
  // no logo.
  EXPECT_FALSE(db::settings::read_shop_logo(*db)->has_value());
}

// Runs the four writers one after another on the same row. Each is given its own time and a user
// id or none, and the raw columns show what was stamped.
TEST_F(SettingsRecordsTest, WritersRoundTripAndStamp) {
  const auto user = add_user("boss", "admin");
  auto db = state().db.lock();

  auto reg = db::settings::validate_regional_settings(valid_regional()).value();
  // Set after validation, so the list must already be in the order the reader returns, or the
  // comparison below fails.
  reg.cashDenominations = {1000, 500};
  ASSERT_TRUE(db::settings::update_regional_settings(*db, reg, "2026-03-05T10:00:00.000Z", user).ok());
  EXPECT_EQ(db::settings::read_regional_settings(*db).value(), reg);
  // Looks at the raw text because the reader also accepts blanks inside the list, so a round trip
  // would not notice a change in the stored form.
  EXPECT_EQ(db->query_text("SELECT cash_denominations_json FROM shop_settings").value(), "[1000,500]");
  EXPECT_EQ(db->query_int("SELECT updated_by FROM shop_settings").value(), user);

  auto inv = db::settings::read_invoice_settings(*db).value();
  inv.pageSize = db::settings::PageSize::thermal80;
  inv.gstMode = db::settings::GstMode::exclusive;
  // emplace() without arguments creates a value of zero, so the optional is set. The raw query
  // below expects 0 and not NULL.
  inv.defaultCreditLimitPaisa.emplace();  // zero
  inv.dockStations = 3;
  ASSERT_TRUE(db::settings::update_invoice_settings(*db, inv, "2026-03-05T11:00:00.000Z", std::nullopt).ok());
  EXPECT_EQ(db::settings::read_invoice_settings(*db).value(), inv);
  EXPECT_EQ(db->query_int("SELECT default_credit_limit_paisa FROM shop_settings").value(), 0);
  // The regional update stored a user id in this column. Passing no user must overwrite it with
  // NULL, not leave the earlier id standing.
  EXPECT_EQ(db->query_int("SELECT updated_by IS NULL FROM shop_settings").value(), 1);
  EXPECT_EQ(db->query_text("SELECT updated_at FROM shop_settings").value(), "2026-03-05T11:00:00.000Z");

  db::settings::ShopProfile p;
  p.shopName = "Zaidi Autos";
  p.phone2 = "0300";
  ASSERT_TRUE(db::settings::update_shop_profile(*db, p, "2026-03-05T12:00:00.000Z", user).ok());
  EXPECT_EQ(db::settings::read_shop_profile(*db).value(), p);

  // The zero byte in the middle matters: code that treated the image as a C string would lose it
  // and the two bytes after it.
  Image logo{{0x89, 'P', 'N', 'G', 0, 1, 2}, "image/png"};
  ASSERT_TRUE(db::settings::update_shop_logo(*db, logo, "2026-03-05T12:00:01.000Z", user).ok());
  EXPECT_EQ(db::settings::read_shop_logo(*db).value(), logo);
  // Passing no image clears the bytes and the MIME type together, so no type is left without a
  // picture.
  ASSERT_TRUE(db::settings::update_shop_logo(*db, std::nullopt, "2026-03-05T12:00:02.000Z", user).ok());
  EXPECT_EQ(db->query_int("SELECT logo IS NULL AND logo_mime IS NULL FROM shop_settings").value(), 1);
  // The profile still equals p after both logo writes, so the logo writer leaves the profile
  // columns alone.
  EXPECT_EQ(db::settings::read_shop_profile(*db).value(), p);
}

// Unknown texts in the stored row fall back to a usable value, so one odd column does not make the
// whole record unreadable. Wrong storage classes are treated differently, as the last step shows.
TEST_F(SettingsRecordsTest, LenientStoredTexts) {
  auto db = state().db.lock();
  // Makes SQLite accept values that a CHECK constraint on the column would otherwise refuse, so
  // the readers can be given them.
  ASSERT_TRUE(db->exec("PRAGMA ignore_check_constraints = ON").ok());
  struct Case {
    const char* page;
    db::settings::PageSize expected;
  };
  // The match is case-sensitive: "A4" is unknown and falls back to a5, while "a4" is read as a4.
  for (Case c : {Case{"A4", db::settings::PageSize::a5}, Case{"a4", db::settings::PageSize::a4},
                 Case{"a6", db::settings::PageSize::a6}, Case{"", db::settings::PageSize::a5},
                 Case{"thermal80", db::settings::PageSize::thermal80}}) {
    ASSERT_TRUE(db->execute("UPDATE shop_settings SET page_size = ?1", c.page).ok());
    EXPECT_EQ(db::settings::read_invoice_settings(*db).value().pageSize, c.expected) << c.page;
  }
  ASSERT_TRUE(db->execute("UPDATE shop_settings SET gst_mode = 'Exclusive'").ok());
  EXPECT_EQ(db::settings::read_invoice_settings(*db).value().gstMode, db::settings::GstMode::inclusive);
  // In turn: no JSON at all, an object, a fraction, text after the list, and a string as element.
  // One bad element empties the whole list, so "[100, 50.5]" gives nothing rather than {100}.
  for (const char* den : {"not json", "{\"a\":1}", "[100, 50.5]", "[100] x", "[\"100\"]"}) {
    ASSERT_TRUE(db->execute("UPDATE shop_settings SET cash_denominations_json = ?1", den).ok());
    auto r = db::settings::read_regional_settings(*db);
    ASSERT_TRUE(r.ok()) << den;
    EXPECT_TRUE(r->cashDenominations.empty()) << den;
  }
  // Blanks around the list and between its elements are harmless, so this row is read in full.
  ASSERT_TRUE(db->execute("UPDATE shop_settings SET cash_denominations_json = ' [ 500 , 100 ] '").ok());
  EXPECT_EQ(db::settings::read_regional_settings(*db).value().cashDenominations, (std::vector<Denomination>{500, 100}));
  // A wrong storage class is a database error, never a default.
  ASSERT_TRUE(db->execute("UPDATE shop_settings SET scale_item_digits = 'five'").ok());
  EXPECT_EQ(db::settings::read_retail_settings(*db).error().kind(), ErrorKind::Database);
}

// Pins the JSON form of the records: the number of members, their names, and what the way back
// refuses. Adding a field to a record means changing the count here.
TEST_F(SettingsRecordsTest, JsonForms) {
  auto db = state().db.lock();
  auto inv = db::settings::read_invoice_settings(*db).value();
  auto j = db::settings::serialize_invoice_settings(inv);
  EXPECT_EQ(j.size(), 26u);
  // The members keep the order in which they were written. An object sorted by key would put
  // defaultCreditLimitPaisa before pageSize.
  EXPECT_EQ(j.begin().key(), "pageSize");
  EXPECT_EQ(j["pageSize"], "a5");
  EXPECT_TRUE(j["defaultCreditLimitPaisa"].is_null());
  auto back = db::settings::deserialize_invoice_settings(j);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, inv);
  auto bad_page = j;
  // Incoming JSON is read more strictly than the stored column: an unknown page size is refused
  // here and does not become a5.
  bad_page["pageSize"] = "a3";
  EXPECT_FALSE(db::settings::deserialize_invoice_settings(bad_page).ok());

  auto reg = db::settings::serialize_regional_settings(db::settings::read_regional_settings(*db).value());
  EXPECT_EQ(reg.size(), 15u);
  EXPECT_TRUE(reg["cashDenominations"].is_array());
  auto missing = reg;
  // A missing member is refused too, not filled with a default.
  missing.erase("taxName");
  EXPECT_FALSE(db::settings::deserialize_regional_settings(missing).ok());

  auto prof = db::settings::serialize_shop_profile(db::settings::read_shop_profile(*db).value());
  EXPECT_EQ(prof.size(), 13u);
  // This profile still has the blank name of a new shop, so deserialising does not apply the rule
  // that a name is required.
  EXPECT_TRUE(db::settings::deserialize_shop_profile(prof).ok());
  EXPECT_EQ(wire::to_json(db::settings::read_retail_settings(*db).value()).size(), 9u);
}

}  // namespace
}  // namespace qalix::test
