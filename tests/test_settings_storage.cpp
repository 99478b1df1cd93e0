// Settings storage: the single-column getters of shop_settings, the app_meta
// key/value store and the business profile reader.
#include <gtest/gtest.h>

#include "db/repo/settings.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::TempDir;

// Gives each test a new database file with the migrated schema, so tests may delete rows or store
// bad values without affecting one another.
class SettingsStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = test::open_db(dir_ / "zuq.db");
    // Creates the tables and their first rows. A fatal failure in SetUp makes GoogleTest skip the
    // test body, so no test runs on a half-built schema.
    auto r = db::migrate_schema(conn_);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }
  TempDir dir_;
  // Declared after dir_ on purpose of order: members are destroyed in reverse, so the connection
  // goes away while its directory object still exists.
  db::Connection conn_;
};

// Every column a getter names exists in the schema and reads its default.
TEST_F(SettingsStorage, EveryGetterReadsItsColumnOnANewDatabase) {
  // Pairs each getter's column with the default it must return; a new setting is covered by adding
  // a row.
  const std::pair<db::settings::IntSetting, std::int64_t> ints[] = {
      {db::settings::IntSetting::idle_lock_minutes, 15},
      {db::settings::IntSetting::business_day_start_hour, 0},
      {db::settings::IntSetting::labour_commission_bp, 0},
  };
  for (const auto& [col, want] : ints) {
    auto v = db::settings::read_setting_int(conn_, col);
    ASSERT_TRUE(v.ok()) << v.error().text();
    EXPECT_EQ(*v, want);
  }
  // The denominations come back as the raw JSON text of the column. Turning them into a list is
  // left to the regional settings reader.
  const std::pair<db::settings::TextSetting, const char*> texts[] = {
      {db::settings::TextSetting::timezone, "Asia/Karachi"},
      {db::settings::TextSetting::country_code, "PK"},
      {db::settings::TextSetting::cash_denominations_json, "[500000,100000,50000,10000,5000,2000,1000,500,200,100]"},
      {db::settings::TextSetting::shop_name, ""},
      {db::settings::TextSetting::backup_folder, ""},
  };
  for (const auto& [col, want] : texts) {
    auto v = db::settings::read_setting_text(conn_, col);
    ASSERT_TRUE(v.ok()) << v.error().text();
    EXPECT_EQ(*v, want);
  }
  const std::pair<db::settings::FlagSetting, bool> flags[] = {
      {db::settings::FlagSetting::auto_backup_enabled, true},
      {db::settings::FlagSetting::setup_complete, false},
  };
  for (const auto& [col, want] : flags) {
    auto v = db::settings::read_setting_flag(conn_, col);
    ASSERT_TRUE(v.ok()) << v.error().text();
    EXPECT_EQ(*v, want);
  }
}

// The rule is "not zero", so 2 and -1 count as true as well. A comparison with 1 would get both
// wrong.
TEST_F(SettingsStorage, AFlagIsTrueForAnyIntegerButZero) {
  for (auto [stored, want] : {std::pair{2, true}, std::pair{1, true}, std::pair{0, false}, std::pair{-1, true}}) {
    // Written with plain SQL so that integers other than 0 and 1 reach the column.
    ASSERT_TRUE(conn_.execute("UPDATE shop_settings SET setup_complete = ?1", stored).ok());
    auto v = db::settings::read_setting_flag(conn_, db::settings::FlagSetting::setup_complete);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, want) << stored;
  }
}

// A value of another storage class is a database error, never a guess.
TEST_F(SettingsStorage, AValueOfTheWrongKindIsADatabaseError) {
  // SQLite converts by column affinity only where it can. The words cannot become numbers and stay
  // text, and the blob stays a blob even in a text column, so three of the four values keep the
  // wrong class. The number 12 is converted and remains readable.
  ASSERT_TRUE(conn_.exec("UPDATE shop_settings SET labour_commission_bp = 'lots', "
                         "auto_backup_enabled = 'yes', shop_name = X'00FF', backup_folder = 12").ok());
  auto i = db::settings::read_setting_int(conn_, db::settings::IntSetting::labour_commission_bp);
  ASSERT_FALSE(i.ok());
  EXPECT_EQ(i.error().kind(), ErrorKind::Database);
  auto f = db::settings::read_setting_flag(conn_, db::settings::FlagSetting::auto_backup_enabled);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().kind(), ErrorKind::Database);
  auto t = db::settings::read_setting_text(conn_, db::settings::TextSetting::shop_name);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().kind(), ErrorKind::Database);
  // A number written into a text column is stored as text (column affinity).
  auto folder = db::settings::read_setting_text(conn_, db::settings::TextSetting::backup_folder);
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, "12");
}

// Defaults live in the rows that the migration creates, not in the getters, so with the rows gone
// there is nothing to fall back on.
TEST_F(SettingsStorage, AMissingRowIsADatabaseErrorNotADefault) {
  ASSERT_TRUE(conn_.exec("DELETE FROM shop_settings; DELETE FROM business_profile;").ok());
  auto v = db::settings::read_setting_int(conn_, db::settings::IntSetting::idle_lock_minutes);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().kind(), ErrorKind::Database);
  auto p = db::settings::read_business_profile(conn_);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().kind(), ErrorKind::Database);
}

TEST_F(SettingsStorage, AppMetaReadsNoneForAnAbsentKeyAndKeepsOneRowPerKey) {
  auto absent = db::settings::get_app_meta(conn_, "seq_invoice");
  ASSERT_TRUE(absent.ok());
  // An absent key is a successful read with an empty optional, unlike a missing settings row,
  // which is an error.
  EXPECT_FALSE(absent->has_value());

  ASSERT_TRUE(db::settings::set_app_meta(conn_, "registration_sent_at", "").ok());
  auto empty = db::settings::get_app_meta(conn_, "registration_sent_at");
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->has_value());
  // The first star opens the result, the second the optional. An empty stored value must stay
  // distinct from an absent key.
  EXPECT_EQ(**empty, "");

  ASSERT_TRUE(db::settings::set_app_meta(conn_, "seq_invoice", "41").ok());
  // Writing an existing key replaces its value: 42 takes the place of 41, and the count below
  // stays at one row.
  ASSERT_TRUE(db::settings::set_app_meta(conn_, "seq_invoice", "42").ok());
  EXPECT_EQ(test::count(conn_, "SELECT count(*) FROM app_meta WHERE key = 'seq_invoice'"), 1);
  auto v = db::settings::get_app_meta(conn_, "seq_invoice");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->value_or(""), "42");

  // Keys and values are bound, never spliced into the statement.
  const std::string odd = "x'); DROP TABLE app_meta; --";
  // The same text serves as key and value, so both parameters are tested at once.
  ASSERT_TRUE(db::settings::set_app_meta(conn_, odd, odd).ok());
  // Reads from app_meta again, which would fail if the text had been run as SQL and the table
  // dropped.
  auto back = db::settings::get_app_meta(conn_, odd);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->value_or(""), odd);
}

// The migration already creates the row, so before setup the reader succeeds with an empty
// industry and version 0 instead of reporting a missing row.
TEST_F(SettingsStorage, TheBusinessProfileIsEmptyBeforeSetup) {
  auto p = db::settings::read_business_profile(conn_);
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(p->first, "");
  EXPECT_EQ(p->second, 0);
  ASSERT_TRUE(conn_.exec("UPDATE business_profile SET industry = 'oil_change', profile_version = 3").ok());
  p = db::settings::read_business_profile(conn_);
  ASSERT_TRUE(p.ok());
  // first is the industry column and second the profile_version column; the pair has no names to
  // tell them apart.
  EXPECT_EQ(p->first, "oil_change");
  EXPECT_EQ(p->second, 3);
}

}  // namespace
}  // namespace qalix
