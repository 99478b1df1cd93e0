// The schema as the nine migration scripts build it: what a new database
// holds, that a database brought forward from any earlier version ends the
// same, what the runner does with newer, negative and failing databases, and
// the rules the database itself enforces.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "core/log.h"
#include "db/migrations.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::count;
using test::rows;
using test::TempDir;
using test::text;

// Each test works on database files in a directory object of its own, either bare or already
// migrated. Tests that need two databases side by side pass different names.
class SchemaTest : public ::testing::Test {
 protected:
  // Opens the file without running any script, for tests that choose the starting version
  // themselves.
  db::Connection fresh(const char* name = "zuq.db") { return test::open_db(dir_ / name); }
  // Runs the real migration and hands over the open connection, so each test that calls it also
  // relies on a new database migrating without error.
  db::Connection migrated(const char* name = "zuq.db") {
    auto conn = fresh(name);
    auto r = db::migrate_schema(conn);
    EXPECT_TRUE(r.ok()) << r.error().text();
    return conn;
  }
  // Connections are locals of the test bodies, so they are destroyed before this member is.
  TempDir dir_;
};

// --------------------------------------------------------------- new database

TEST_F(SchemaTest, NewDatabaseHasEveryTableIndexTriggerAndSeedRow) {
  auto conn = migrated();
  // The stored version equals the number of scripts run, so a tenth script would need both this
  // constant and the count below it raised.
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
  EXPECT_EQ(db::schema_migrations().size(), 9u);
  // SQLite lists full-text tables as virtual and their storage tables as shadow, so the type
  // filter leaves ordinary tables only. The name filter drops SQLite's internal ones.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                        "AND name NOT LIKE 'sqlite_%'"),
            91);
  // The four full-text tables are named one by one, because the count above does not include them.
  EXPECT_EQ(rows(conn, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual' ORDER BY name"),
            (std::vector<std::string>{"customers_fts", "customers_phone_fts", "invoices_fts", "products_fts"}));
  // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text, so this
  // counts only those created by a statement.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 126);
  // The same number as above shows that each index created by a statement has a name beginning
  // with idx.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 126);
  // The whole list is compared in name order, so a new trigger has to be entered at its sorted
  // place. The entries for invoices_fts end in _ai and _au without an _ad, which fits
  // invoices_no_delete: rows do not leave invoices through DELETE.
  EXPECT_EQ(rows(conn, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            (std::vector<std::string>{"audit_log_no_delete", "audit_log_no_update", "coupon_customer_uses_ad",
                                      "coupon_customer_uses_ai", "coupon_customer_uses_au", "coupon_uses_ad",
                                      "coupon_uses_ai", "coupon_uses_au", "customer_bill_credit_ad",
                                      "customer_bill_credit_ai", "customer_bill_credit_au", "customers_fts_ad",
                                      "customers_fts_ai", "customers_fts_au", "customers_phone_fts_ad",
                                      "customers_phone_fts_ai", "customers_phone_fts_au", "inventory_log_no_delete",
                                      "inventory_log_no_update", "invoice_days_ai", "invoice_days_au",
                                      "invoice_grams_ai", "invoice_grams_au",
                                      "invoice_store_credit_pd", "invoice_store_credit_pi", "invoice_store_credit_pu",
                                      "invoices_fts_ai", "invoices_fts_au", "invoices_no_delete", "loyalty_balances_ad",
                                      "loyalty_balances_ai", "loyalty_balances_au", "product_digit_runs_ad",
                                      "product_digit_runs_ai", "product_digit_runs_au", "products_fts_ad",
                                      "products_fts_ai", "products_fts_au",
                                      // kept by the due list's input counter
                                      "reminder_inputs_business_modules_ad", "reminder_inputs_business_modules_ai",
                                      "reminder_inputs_business_modules_au",
                                      "reminder_inputs_customer_opening_balances_ad",
                                      "reminder_inputs_customer_opening_balances_ai",
                                      "reminder_inputs_customer_opening_balances_au",
                                      "reminder_inputs_customer_payments_ad", "reminder_inputs_customer_payments_ai",
                                      "reminder_inputs_customer_payments_au", "reminder_inputs_customers_ad",
                                      "reminder_inputs_customers_ai", "reminder_inputs_customers_au",
                                      "reminder_inputs_exchanges_ad", "reminder_inputs_exchanges_ai",
                                      "reminder_inputs_exchanges_au", "reminder_inputs_invoice_items_ad",
                                      "reminder_inputs_invoice_items_ai", "reminder_inputs_invoice_items_au",
                                      "reminder_inputs_invoice_payments_ad", "reminder_inputs_invoice_payments_ai",
                                      "reminder_inputs_invoice_payments_au", "reminder_inputs_invoices_ad",
                                      "reminder_inputs_invoices_ai", "reminder_inputs_invoices_au",
                                      "reminder_inputs_payment_types_ad", "reminder_inputs_payment_types_ai",
                                      "reminder_inputs_payment_types_au", "reminder_inputs_products_ad",
                                      "reminder_inputs_products_ai", "reminder_inputs_products_au",
                                      "reminder_inputs_reminder_rules_ad", "reminder_inputs_reminder_rules_ai",
                                      "reminder_inputs_reminder_rules_au", "reminder_inputs_reminder_schedule_ad",
                                      "reminder_inputs_reminder_schedule_ai", "reminder_inputs_reminder_schedule_au",
                                      "reminder_inputs_returns_ad", "reminder_inputs_returns_ai",
                                      "reminder_inputs_returns_au", "reminder_inputs_tyre_specs_ad",
                                      "reminder_inputs_tyre_specs_ai", "reminder_inputs_tyre_specs_au",
                                      "reminder_inputs_vehicles_ad", "reminder_inputs_vehicles_ai",
                                      "reminder_inputs_vehicles_au",
                                      "stock_variant_count_pd",
                                      "stock_variant_count_pi", "stock_variant_count_pu", "stock_variant_count_vd",
                                      "stock_variant_count_vi", "stock_variant_count_vu"}));
  // No column anywhere is REAL.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM pragma_table_list t, pragma_table_info(t.name) c "
                        "WHERE t.schema = 'main' AND t.type = 'table' AND upper(c.type) = 'REAL'"),
            0);

  // Seed rows.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM units"), 38);
  // The same number as the count of all units, so none is seeded inactive.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM units WHERE is_active = 1"), 38);
  // The capital L is the result of script 9, which renames the seeded lower-case code. A new
  // database passes through the same rename as an old one.
  EXPECT_EQ(text(conn, "SELECT code FROM units WHERE uuid = '01JA0SEED00000000000000009'"), "L");
  // Together with the next count this shows that each seeded conversion is general and none
  // belongs to a product.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM unit_conversions WHERE product_id IS NULL"), 24);
  EXPECT_EQ(count(conn, "SELECT count(*) FROM unit_conversions"), 24);
  EXPECT_EQ(count(conn, "SELECT count(*) FROM payment_types"), 8);
  // One less than the eight seeded: the inactive one is exchange, as the rows below show.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM payment_types WHERE is_active = 1"), 7);
  // The helper joins the columns of a row with a bar, so "exchange|0|1|0|99" reads as not cash,
  // system, inactive and sorted last.
  EXPECT_EQ(rows(conn, "SELECT code, is_cash, is_system, is_active, sort_order FROM payment_types "
                       "WHERE is_system = 1 ORDER BY sort_order"),
            (std::vector<std::string>{"cash|1|1|1|1", "store_credit|0|1|1|7", "exchange|0|1|0|99"}));
  EXPECT_EQ(rows(conn, "SELECT name, is_default, is_active FROM warehouses"),
            (std::vector<std::string>{"Main|1|1"}));
  EXPECT_EQ(count(conn, "SELECT count(*) FROM expense_categories"), 9);
  // Two of the nine categories are of the income kind, although the table is named for expenses.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM expense_categories WHERE kind = 'income'"), 2);
  // NULL columns are printed as the word NULL. Only rotation_due is seeded switched off. The
  // threshold is in paisa, so 50000 is 500 rupees.
  EXPECT_EQ(rows(conn, "SELECT kind, is_enabled, days_before, interval_days, interval_km, threshold_paisa, "
                       "min_age_days FROM reminder_rules ORDER BY kind"),
            (std::vector<std::string>{"credit_due|1|0|NULL|NULL|50000|15", "dormant|1|0|60|NULL|NULL|NULL",
                                      "product_due|1|2|NULL|NULL|NULL|NULL", "rotation_due|0|2|NULL|10000|NULL|NULL",
                                      "service_due|1|2|90|NULL|NULL|NULL"}));

  // The settings row: id 1 and every column at its default.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM shop_settings"), 1);
  // Nothing but defaults is expected here, so a changed column default shows up in this row. The
  // tax rate is in basis points: 1800 is 18 percent.
  EXPECT_EQ(rows(conn, "SELECT id, setup_complete, timezone, page_size, invoice_number_format, gst_rate_bp, "
                       "country_code, currency_code, currency_symbol, money_decimals, cash_denominations_json "
                       "FROM shop_settings"),
            (std::vector<std::string>{"1|0|Asia/Karachi|a5|{PREFIX}-{YY}{MM}-{SEQ:5}|1800|PK|PKR|Rs.|0|"
                                      "[500000,100000,50000,10000,5000,2000,1000,500,200,100]"}));
  // Any script that adds a column to shop_settings has to raise this number.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM pragma_table_info('shop_settings')"), 76);
  // UTC time with exactly three decimals and a closing Z. regex_match must cover the whole text,
  // so a missing fraction or anything trailing fails.
  std::regex instant(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  EXPECT_TRUE(std::regex_match(text(conn, "SELECT updated_at FROM shop_settings"), instant));
  EXPECT_TRUE(std::regex_match(text(conn, "SELECT updated_at FROM business_profile"), instant));
  // The empty place between the first two bars is an empty text, which is different from the NULL
  // at the end.
  EXPECT_EQ(rows(conn, "SELECT id, industry, profile_version, updated_by FROM business_profile"),
            (std::vector<std::string>{"1||0|NULL"}));
  // These tables must start with no rows, so no user, permission or audit entry comes from the
  // scripts themselves.
  for (const char* table : {"app_meta", "users", "user_permissions", "business_modules", "audit_log"})
    EXPECT_EQ(count(conn, std::string("SELECT count(*) FROM ") + table), 0) << table;
}

// Looks rows up by uuid and checks what they hold, so a script edit that swapped or retyped an
// identifier would be noticed.
TEST_F(SchemaTest, SeededUuidsAreStoredUnchanged) {
  auto conn = migrated();
  EXPECT_EQ(text(conn, "SELECT code FROM units WHERE uuid = '01JA0UNIT00000000000000001'"), "pack");
  EXPECT_EQ(text(conn, "SELECT code FROM payment_types WHERE uuid = '01JA0SEED0000000000000EXCH'"), "exchange");
  // Factors are stored in thousandths: 3785412 means that one US gallon is 3785.412 millilitres.
  EXPECT_EQ(text(conn, "SELECT f.code || '>' || t.code || '=' || c.factor_milli FROM unit_conversions c "
                       "JOIN units f ON f.id = c.from_unit_id JOIN units t ON t.id = c.to_unit_id "
                       "WHERE c.uuid = '01JA0UCNV0000000000000000D'"),
            "gal_us>ml=3785412");
  // The join reads the present unit code, so the litre appears under its renamed form L.
  EXPECT_EQ(text(conn, "SELECT f.code || '>' || t.code FROM unit_conversions c "
                       "JOIN units f ON f.id = c.from_unit_id JOIN units t ON t.id = c.to_unit_id "
                       "WHERE c.uuid = '01JA0SEED0000000000000000Q'"),
            "L>ml");
}

TEST_F(SchemaTest, NewDatabaseLogsItsMigrationAtInfoOnly) {
  TempDir logs;
  std::string err;
  ASSERT_TRUE(log::init(logs.path(), false, &err)) << err;
  auto conn = migrated();
  auto again = db::migrate_schema(conn);  // up to date: debug records only
  // The log is shut down before the file is read, so that no record is still on its way to it. The
  // result of the second migration is checked only after this, so a failed assertion cannot leave
  // the log open.
  log::shutdown();
  ASSERT_TRUE(again.ok());
  const std::string file = test::read_file(logs / log::kLogFileName);
  // The search includes the closing line break, so the version must be exactly 9 and end the
  // record.
  EXPECT_NE(file.find("[zuq_lib::db::migrations][INFO] Database migrated to version 9\n"), std::string::npos)
      << file;
  // The second run had nothing to do, and neither its message nor the per-script ones may appear
  // in the file at this level.
  EXPECT_EQ(file.find("no migration to run"), std::string::npos);
  EXPECT_EQ(file.find("Running: "), std::string::npos);
}

// ------------------------------------------------- brought forward step by step

struct SchemaShape {
  std::map<std::string, std::string> objects;  // "type name" -> normalised SQL
  std::map<std::string, std::string> columns;  // table -> its columns with type, rule, default, key
};

// Reduces a database to two maps that can be compared with ==. The first holds the SQL of each
// object, the second the columns as SQLite understands them, so a difference is caught even where
// one of the two looks equal.
SchemaShape shape_of(db::Connection& conn) {
  SchemaShape s;
  // Runs of spaces and line breaks become one space, so a difference in layout alone does not
  // count as a different schema.
  std::regex space(R"(\s+)");
  // Automatic indexes have NULL as their SQL; coalesce turns that into an empty text, so they are
  // still compared by name and table.
  for (const auto& r : rows(conn, "SELECT type || ' ' || name || ' on ' || tbl_name, coalesce(sql, '') "
                                  "FROM sqlite_master ORDER BY type, name")) {
    // Only the first bar separates the key from the SQL. The SQL may contain bars of its own, as
    // in the || operator, and these stay with it.
    auto bar = r.find('|');
    s.objects[r.substr(0, bar)] = std::regex_replace(r.substr(bar + 1), space, " ");
  }
  // No filter on the type, so the full-text tables and their storage tables are compared as well.
  for (const auto& t : rows(conn, "SELECT name FROM pragma_table_list WHERE schema = 'main' ORDER BY name")) {
    std::string cols;
    // table_xinfo also lists hidden and generated columns, which table_info leaves out. The name
    // notnull is quoted because it is also an SQL keyword.
    for (const auto& c : rows(conn, "SELECT cid, name, type, \"notnull\", coalesce(dflt_value, 'NULL'), pk, hidden "
                                    "FROM pragma_table_xinfo('" + t + "') ORDER BY cid"))
      cols += c + "\n";
    s.columns[t] = cols;
  }
  return s;
}

// Builds one new database as the model, then brings versions 1 to 8 forward, each in its own file,
// and compares schema, seed rows and references with the model.
TEST_F(SchemaTest, EveryEarlierVersionBroughtForwardEqualsANewDatabase) {
  auto fresh_db = migrated("new.db");
  const SchemaShape want = shape_of(fresh_db);
  // Compared and sorted by uuid, not by id, so the comparison does not depend on the numbers that
  // rows were given when inserted.
  const auto want_units = rows(fresh_db, "SELECT uuid, code, name, is_fractional FROM units ORDER BY uuid");
  // Both ends of a conversion are read as unit uuids for the same reason: the stored ids mean
  // something only within one database.
  const auto want_conv = rows(fresh_db,
                              "SELECT c.uuid, f.uuid, t.uuid, c.factor_milli FROM unit_conversions c "
                              "JOIN units f ON f.id = c.from_unit_id JOIN units t ON t.id = c.to_unit_id ORDER BY c.uuid");
  const auto want_pay = rows(fresh_db, "SELECT uuid, code, is_cash, is_system, is_active FROM payment_types ORDER BY uuid");
  // Guards the comparison itself: if the query returned nothing, two empty maps would be equal and
  // the test would prove nothing.
  ASSERT_GT(want.objects.size(), 200u);

  // Ends one below the present version. A new script means raising this limit too, or its direct
  // predecessor goes untested.
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("from version " + std::to_string(k));
    const std::string name = "v" + std::to_string(k) + ".db";
    auto conn = fresh(name.c_str());
    test::run_first_scripts(conn, k);
    // Confirms the starting point, since a helper that ran too many scripts would leave
    // migrate_schema with little or nothing to do.
    ASSERT_EQ(count(conn, "PRAGMA user_version"), k);
    auto r = db::migrate_schema(conn);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
    // Taken after the migration with the same function as the model, so both sides went through
    // the same normalising.
    const SchemaShape got = shape_of(conn);
    EXPECT_EQ(got.objects, want.objects);
    EXPECT_EQ(got.columns, want.columns);
    EXPECT_EQ(rows(conn, "SELECT uuid, code, name, is_fractional FROM units ORDER BY uuid"), want_units);
    EXPECT_EQ(rows(conn, "SELECT c.uuid, f.uuid, t.uuid, c.factor_milli FROM unit_conversions c "
                         "JOIN units f ON f.id = c.from_unit_id JOIN units t ON t.id = c.to_unit_id ORDER BY c.uuid"),
              want_conv);
    EXPECT_EQ(rows(conn, "SELECT uuid, code, is_cash, is_system, is_active FROM payment_types ORDER BY uuid"),
              want_pay);
    EXPECT_EQ(count(conn, "PRAGMA foreign_key_check"), -1);  // no row: no broken reference
  }
}

// Fills a version 7 database with a shop's own settings, a bill and an order, then checks that
// scripts 8 and 9 keep these values and that the columns they add hold their defaults.
TEST_F(SchemaTest, FromVersion7OldRowsKeepTheirValuesAndTakeTheNewDefaults) {
  auto conn = fresh();
  test::run_first_scripts(conn, 7);
  // The bill's lines refer to invoice 1, which holds because it is the first invoice in a new
  // file. The plain 'x' stands in for times this test does not look at.
  ASSERT_TRUE(conn.exec(R"sql(
    UPDATE shop_settings SET shop_name = 'Bilal Autos', gst_rate_bp = 1700, labour_commission_bp = 500;
    INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at)
      VALUES ('01JINV0000000000000000000A', 'INV-2610-00001', 1, '2026-10-09',
              (SELECT id FROM warehouses WHERE is_default = 1), '2026-10-09T08:15:00.000Z', '2026-10-09T08:15:00.000Z');
    INSERT INTO invoice_items (uuid, invoice_id, line_no, description, qty_milli, unit_price_paisa, staff_id)
      VALUES ('01JITM0000000000000000000A', 1, 1, 'Engine oil 4L', 2000, 450000, NULL),
             ('01JITM0000000000000000000B', 1, 2, 'Oil filter', 1000, 90000, NULL);
    INSERT INTO purchase_orders (uuid, po_no, warehouse_id, order_date, created_at, updated_at)
      VALUES ('01JPO00000000000000000000A', 'PO-2610-00001', 1, '2026-10-01', 'x', 'x');
  )sql").ok());
  auto r = db::migrate_schema(conn);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // A factor of 1000 thousandths is 1, so the old quantity 2000 still means two of the same unit.
  // The sale unit and sale quantity stay NULL and are not filled in from the old values.
  EXPECT_EQ(rows(conn, "SELECT line_no, qty_milli, unit_factor_milli, sale_unit_id, sale_qty_milli "
                       "FROM invoice_items ORDER BY line_no"),
            (std::vector<std::string>{"1|2000|1000|NULL|NULL", "2|1000|1000|NULL|NULL"}));
  // The first three values are the shop's own, 1700 and 500 among them, and must not be reset to
  // defaults. The rest were not set by the shop.
  EXPECT_EQ(rows(conn, "SELECT shop_name, gst_rate_bp, labour_commission_bp, country_code, currency_code, "
                       "currency_symbol, money_decimals, number_format, date_format, tax_name FROM shop_settings"),
            (std::vector<std::string>{"Bilal Autos|1700|500|PK|PKR|Rs.|0|comma_dot|DD-MM-YYYY|GST"}));
  // The sequence is not worked out from the number 'PO-2610-00001' for old orders; it stays NULL.
  EXPECT_EQ(rows(conn, "SELECT seq FROM purchase_orders"), (std::vector<std::string>{"NULL"}));
}

// Starts from version 2, so seven scripts run over an order line that was written before several
// of the columns existed.
TEST_F(SchemaTest, OrderLinesAndProductsFromBeforeVersion3TakeTheirDefaults) {
  auto conn = fresh();
  test::run_first_scripts(conn, 2);
  // The rows depend on one another in this order: product, variant, order, order line. Each is the
  // first in its table, which is why the references can be written as 1.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO products (uuid, name, created_at, updated_at) VALUES ('01JPRD0000000000000000000A', 'Tyre', 'x', 'x');
    INSERT INTO product_variants (uuid, product_id, is_default, created_at, updated_at)
      VALUES ('01JVAR0000000000000000000A', 1, 1, 'x', 'x');
    INSERT INTO purchase_orders (uuid, po_no, warehouse_id, order_date, created_at, updated_at)
      VALUES ('01JPO00000000000000000000A', 'PO-1', 1, '2026-10-01', 'x', 'x');
    INSERT INTO purchase_order_items (uuid, po_id, variant_id, qty_ordered_milli, purchase_price_paisa)
      VALUES ('01JPOI0000000000000000000A', 1, 1, 4000, 1500000);
  )sql").ok());
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // Old lines take the neutral factor 1000 and line number 0. The scripts do not number them
  // afterwards.
  EXPECT_EQ(rows(conn, "SELECT unit_factor_milli, line_no FROM purchase_order_items"),
            (std::vector<std::string>{"1000|0"}));
  EXPECT_EQ(rows(conn, "SELECT pack_qty_milli, quick_sale, membership_kind FROM products"),
            (std::vector<std::string>{"NULL|0|NULL"}));
}

// ------------------------------------------------------------ script 9's rows

TEST_F(SchemaTest, Script9KeepsAShopsOwnUnitsAndAttachesConversionsToThem) {
  auto conn = fresh();
  test::run_first_scripts(conn, 8);
  // The shop's code is written in capitals on purpose, to meet the script's lower-case lb.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO units (uuid, code, name, is_fractional, created_at, updated_at)
      VALUES ('01JOWN0000000000000000000A', 'LB', 'Pound (shop)', 1, 'x', 'x');
  )sql").ok());
  // Kept from before the migration, so the later query shows that conversions were attached to
  // this very row and not to a replacement.
  const auto own_id = count(conn, "SELECT id FROM units WHERE uuid = '01JOWN0000000000000000000A'");
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // Searching for lb finds LB, so the code column compares without regard to case. One row comes
  // back, with the shop's spelling and name.
  EXPECT_EQ(rows(conn, "SELECT code, name FROM units WHERE code = 'lb'"),
            (std::vector<std::string>{"LB|Pound (shop)"}));
  // The script's own pound row was not added beside the shop's.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM units WHERE uuid = '01JA0UNIT0000000000000000A'"), 0);
  // A new database reaches the same total with 15 units and all 23 of the script's.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM units"), 38);  // 15 + the shop's + 22 new
  // The script's conversions from the pound exist and start from the shop's unit, so the script
  // finds its units by code and does not count on its own uuid being there.
  EXPECT_EQ(rows(conn, "SELECT c.uuid, t.code FROM unit_conversions c JOIN units t ON t.id = c.to_unit_id "
                       "WHERE c.from_unit_id = " + std::to_string(own_id) + " ORDER BY c.uuid"),
            (std::vector<std::string>{"01JA0UCNV00000000000000001|g", "01JA0UCNV00000000000000003|oz"}));
}

// A code that the shop has changed is its own choice and stays. The row is found by its seeded
// uuid, whatever its code is now.
TEST_F(SchemaTest, Script9RenamesTheLitreOnlyWhileItIsStillLowerCaseL) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {{"l", "L"}, {"ltr", "ltr"}, {"Lt", "Lt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // A directory of its own for each case, so that each starts from an untouched version 8 file.
    TempDir d;
    auto conn = test::open_db(d / "zuq.db");
    test::run_first_scripts(conn, 8);
    // The first case writes the value already there, which keeps all three on the same path.
    ASSERT_TRUE(conn.execute("UPDATE units SET code = ?1 WHERE uuid = '01JA0SEED00000000000000009'", c.before).ok());
    ASSERT_TRUE(db::migrate_schema(conn).ok());
    EXPECT_EQ(text(conn, "SELECT code FROM units WHERE uuid = '01JA0SEED00000000000000009'"), c.after);
  }
}

TEST_F(SchemaTest, Script9SkipsAConversionThatAShopAlreadyHas) {
  auto conn = fresh();
  // Version 8 is the last state in which a shop could hold such rows without script 9 having run.
  test::run_first_scripts(conn, 8);
  // The shop made its own metre -> centimetre row before the release.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO units (uuid, code, name, is_fractional, created_at, updated_at)
      VALUES ('01JOWN0000000000000000000C', 'cm', 'cm (shop)', 1, 'x', 'x');
    INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, updated_at)
      SELECT '01JOWN0000000000000000000D', NULL, f.id, t.id, 99000, 'x', 'x'
        FROM units f, units t WHERE f.code = 'm' AND t.code = 'cm';
  )sql").ok());
  // The script meets both a cm unit and a conversion that already exist, and must pass over them
  // without breaking a uniqueness rule.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // The shop's factor stays at 99000, and only one row exists for the pair.
  EXPECT_EQ(rows(conn, "SELECT c.uuid, c.factor_milli FROM unit_conversions c JOIN units f ON f.id = c.from_unit_id "
                       "JOIN units t ON t.id = c.to_unit_id WHERE f.code = 'm' AND t.code = 'cm'"),
            (std::vector<std::string>{"01JOWN0000000000000000000D|99000"}));
  // The row that the script would have added for this pair is absent, not merely overruled.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM unit_conversions WHERE uuid = '01JA0UCNV00000000000000005'"), 0);
}

// ------------------------------------------------------- the runner's refusals

TEST_F(SchemaTest, AFailingStatementInScript9LeavesVersion8Untouched) {
  auto conn = fresh();
  test::run_first_scripts(conn, 8);
  // The scripts are copied into strings because one of them is about to be changed.
  std::vector<std::string> texts(db::schema_migrations().begin(), db::schema_migrations().end());
  // Index 8 is script 9. The bad statement goes at the end, so the rest of the script has already
  // run when it fails and there is real work to undo.
  texts[8] += "\nINSERT INTO no_such_table (x) VALUES (1);\n";
  // The views point into texts, so they are made after the change above; appending later could
  // move the characters and leave them dangling.
  std::vector<std::string_view> scripts(texts.begin(), texts.end());
  auto r = db::migrate_schema(conn, scripts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::Migration);
  EXPECT_NE(r.error().text().find("migration: "), std::string::npos);
  EXPECT_NE(r.error().text().find("no such table: no_such_table"), std::string::npos) << r.error().text();
  // The runner must close its transaction when a script fails, or later work on the connection
  // would join a half-finished migration.
  EXPECT_FALSE(conn.in_transaction());
  // The version number is undone with the rest, so the next start tries script 9 again.
  EXPECT_EQ(count(conn, "PRAGMA user_version"), 8);
  // Back to the units of version 8: rows added by the script are gone, and below the litre has its
  // old code again.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM units"), 15);
  EXPECT_EQ(text(conn, "SELECT code FROM units WHERE uuid = '01JA0SEED00000000000000009'"), "l");
  // SQLite undoes schema changes with the transaction as well, so the columns added by script 9
  // must have disappeared too.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM pragma_table_info('invoice_items') WHERE name = 'unit_factor_milli'"), 0);
  EXPECT_EQ(count(conn, "SELECT count(*) FROM pragma_table_info('unit_conversions') WHERE name = 'sellable'"), 0);
  // The real script still brings it forward afterwards.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // Reaching the current version also shows that nothing was left behind that the real script
  // would collide with.
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
}

// A number above the known scripts, or below zero, must be refused before anything is changed,
// with the number left as it was found.
TEST_F(SchemaTest, ADatabaseOfANewerOrNegativeVersionIsRefusedUnchanged) {
  struct Case {
    int version;
    const char* ends_with;
  };
  // The first case is the nearest number that is too high, 10 with nine scripts; 57 is far beyond
  // it. The negative number has a message of its own that repeats it.
  const Case cases[] = {
      {db::kSchemaVersion + 1, "Attempt to migrate a database with a migration number that is too high"},
      {57, "Attempt to migrate a database with a migration number that is too high"},
      {-1, "invalid version received: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TempDir d;
    auto conn = test::open_db(d / "zuq.db");
    // The schema is complete and only the number is then overwritten, so the refusal can come from
    // nothing but the number.
    test::run_first_scripts(conn, db::kSchemaVersion);
    ASSERT_TRUE(conn.exec("PRAGMA user_version = " + std::to_string(c.version)).ok());
    // Only the objects are kept for comparison, which is enough to show whether a script created
    // or dropped something.
    const auto before = shape_of(conn).objects;
    auto r = db::migrate_schema(conn);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Migration);
    const std::string msg = r.error().text();
    // Without this a shorter message would make the subtraction below wrap around, and substr
    // would throw instead of failing with a clear text.
    ASSERT_GE(msg.size(), std::string(c.ends_with).size());
    // Only the end is compared, since error text starts with a prefix naming its kind.
    EXPECT_EQ(msg.substr(msg.size() - std::string(c.ends_with).size()), c.ends_with) << msg;
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(count(conn, "PRAGMA user_version"), c.version);
    EXPECT_EQ(shape_of(conn).objects, before);
  }
}

TEST_F(SchemaTest, AnUpToDateDatabaseRunsNoScript) {
  auto conn = migrated();
  // Scripts that would fail if run: none may be.
  std::vector<std::string_view> broken(db::kSchemaVersion, "INSERT INTO no_such_table VALUES (1);");
  // SQLite counts the rows changed over the life of the connection, so an equal number afterwards
  // shows that no row was inserted, updated or deleted.
  const auto changes = sqlite3_total_changes64(conn.raw());
  // The list has as many scripts as the database's version, so it counts as up to date. Running
  // any of them would fail on the missing table.
  auto r = db::migrate_schema(conn, broken);
  EXPECT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(sqlite3_total_changes64(conn.raw()), changes);
  EXPECT_FALSE(conn.in_transaction());
}

// ------------------------------------------------- rules the database enforces

TEST_F(SchemaTest, AppendOnlyAndNeverDeletedTablesRefuseChanges) {
  auto conn = migrated();
  // The rows are needed: a row trigger fires only for rows that a statement touches, so an UPDATE
  // or DELETE on an empty table would succeed and prove nothing.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO audit_log (at, action, entity, prev_hash, hash)
      VALUES ('2026-10-09T08:15:00.000Z', 'create', 'user', 'p', 'h');
    INSERT INTO products (uuid, name, created_at, updated_at) VALUES ('01JPRD0000000000000000000A', 'Oil', 'x', 'x');
    INSERT INTO product_variants (uuid, product_id, is_default, created_at, updated_at)
      VALUES ('01JVAR0000000000000000000A', 1, 1, 'x', 'x');
    INSERT INTO inventory_log (uuid, at, business_date, variant_id, warehouse_id, kind, qty_milli, balance_after_milli)
      VALUES ('01JLOG0000000000000000000A', 'x', '2026-10-09', 1, 1, 'opening', 5000, 5000);
    INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at)
      VALUES ('01JINV0000000000000000000A', 'INV-1', 1, '2026-10-09', 1, 'x', 'x');
  )sql").ok());
  struct Case {
    const char* sql;
    const char* message;
  };
  // audit_log and inventory_log refuse both changes and deletion, while invoices refuses only
  // deletion.
  const Case cases[] = {
      {"UPDATE audit_log SET reason = 'x'", "audit_log is append-only"},
      {"DELETE FROM audit_log", "audit_log is append-only"},
      {"UPDATE inventory_log SET qty_milli = 1", "inventory_log is append-only"},
      {"DELETE FROM inventory_log", "inventory_log is append-only"},
      {"DELETE FROM invoices", "invoices cannot be deleted; soft-delete instead"},
  };
  for (const auto& c : cases) {
    auto r = conn.exec(c.sql);
    ASSERT_FALSE(r.ok()) << c.sql;
    // The detail must be the trigger's own message and nothing else, which shows that the trigger
    // refused the statement and not some other rule.
    EXPECT_EQ(r.error().detail(), c.message) << c.sql;
  }
  // The refused statements must have left no trace. These three checks look at the value or the
  // row that each of them aimed at.
  EXPECT_EQ(rows(conn, "SELECT reason FROM audit_log"), (std::vector<std::string>{"NULL"}));
  EXPECT_EQ(count(conn, "SELECT qty_milli FROM inventory_log"), 5000);
  EXPECT_EQ(count(conn, "SELECT count(*) FROM invoices"), 1);
  // Soft delete is an update, which invoices allow.
  EXPECT_TRUE(conn.exec("UPDATE invoices SET deleted_at = 'x', delete_reason = 'wrong bill'").ok());
}

// First tries statements that must fail, then frees some names by soft deletion and tries the same
// names again.
TEST_F(SchemaTest, ConstraintsRefuseWhatThePartsForbid) {
  auto conn = migrated();
  // The spellings are chosen to collide later: user 'Ali' with 'ali', and coupon 'eid10' with
  // 'EID10', which share the key EID10.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO users (uuid, name, username, role, secret_hash, created_at, updated_at)
      VALUES ('01JUSR0000000000000000000A', 'Ali', 'Ali', 'admin', 'h', 'x', 'x');
    INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('01JBRD0000000000000000000A', 'Shell', 'x', 'x');
    INSERT INTO vehicles (uuid, reg_no, vehicle_key, created_at, updated_at)
      VALUES ('01JVEH0000000000000000000A', 'LEA-1234', 'LEA1234', 'x', 'x');
    INSERT INTO coupons (uuid, code, code_key, discount_kind, discount_value, created_at, updated_at)
      VALUES ('01JCPN0000000000000000000A', 'eid10', 'EID10', 'percent', 1000, 'x', 'x');
  )sql").ok());
  // Several cases sit just outside a range: 0 and 1441 minutes, hour 24, 10001 basis points and 3
  // decimals. The unit 'l' collides with the seeded L because codes ignore case, and kg to g is
  // already a seeded conversion. The last one names user 99, who does not exist, and fails on the
  // reference.
  const char* refused[] = {
      "INSERT INTO users (uuid, name, username, role, secret_hash, created_at, updated_at) "
      "VALUES ('01JUSR0000000000000000000B', 'Ali 2', 'ali', 'cashier', 'h', 'x', 'x')",
      "INSERT INTO users (uuid, name, username, role, secret_hash, created_at, updated_at) "
      "VALUES ('01JUSR0000000000000000000C', 'Sara', 'sara', 'owner', 'h', 'x', 'x')",
      "UPDATE users SET language = 'fr'",
      "DELETE FROM users",  // the staff row below points at the user
      "INSERT INTO shop_settings (id) VALUES (2)",
      "INSERT INTO business_profile (id) VALUES (2)",
      "UPDATE shop_settings SET idle_lock_minutes = 0",
      "UPDATE shop_settings SET idle_lock_minutes = 1441",
      "UPDATE shop_settings SET business_day_start_hour = 24",
      "UPDATE shop_settings SET gst_rate_bp = 10001",
      "UPDATE shop_settings SET money_decimals = 3",
      "UPDATE shop_settings SET page_size = 'letter'",
      "UPDATE shop_settings SET date_format = 'YYYY/MM/DD'",
      "INSERT INTO units (uuid, code, name, created_at, updated_at) VALUES ('01JUNT0000000000000000000A', 'l', 'x', 'x', 'x')",
      "INSERT INTO warehouses (uuid, name, is_default, created_at, updated_at) "
      "VALUES ('01JWRH0000000000000000000A', 'Second', 1, 'x', 'x')",
      "INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('01JBRD0000000000000000000B', 'SHELL', 'x', 'x')",
      "INSERT INTO unit_conversions (uuid, from_unit_id, to_unit_id, factor_milli, created_at, updated_at) "
      "SELECT '01JCNV0000000000000000000A', f.id, t.id, 1000000, 'x', 'x' FROM units f, units t "
      "WHERE f.code = 'kg' AND t.code = 'g'",
      "INSERT INTO vehicles (uuid, reg_no, vehicle_key, created_at, updated_at) "
      "VALUES ('01JVEH0000000000000000000B', 'LEA 1234', 'LEA1234', 'x', 'x')",
      "INSERT INTO coupons (uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
      "VALUES ('01JCPN0000000000000000000B', 'EID10', 'EID10', 'amount', 100, 'x', 'x')",
      "INSERT INTO staff (uuid, name, user_id, created_at, updated_at) VALUES ('01JSTF0000000000000000000A', 'X', 99, 'x', 'x')",
  };
  // A user row that something points at cannot be deleted.
  ASSERT_TRUE(conn.exec("INSERT INTO staff (uuid, name, user_id, created_at, updated_at) "
                        "VALUES ('01JSTF0000000000000000000B', 'Ali', 1, 'x', 'x')").ok());
  // The staff row had to be inserted before this loop, or DELETE FROM users would succeed and the
  // test would fail on it.
  for (const char* sql : refused) EXPECT_FALSE(conn.exec(sql).ok()) << sql;

  // After a soft delete the name or key may be used again.
  const char* allowed_after_soft_delete[] = {
      "UPDATE brands SET deleted_at = 'x'",
      "INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('01JBRD0000000000000000000B', 'SHELL', 'x', 'x')",
      "UPDATE vehicles SET deleted_at = 'x'",
      "INSERT INTO vehicles (uuid, reg_no, vehicle_key, created_at, updated_at) "
      "VALUES ('01JVEH0000000000000000000B', 'LEA 1234', 'LEA1234', 'x', 'x')",
      "UPDATE coupons SET deleted_at = 'x'",
      "INSERT INTO coupons (uuid, code, code_key, discount_kind, discount_value, created_at, updated_at) "
      "VALUES ('01JCPN0000000000000000000B', 'EID10', 'EID10', 'amount', 100, 'x', 'x')",
      "UPDATE users SET language = 'ur'",
      "UPDATE users SET language = NULL",
  };
  // The order counts: each soft delete must run before the insert that takes the same name or key
  // again. The two language updates show that the rule which refused 'fr' lets 'ur' and NULL
  // through.
  for (const char* sql : allowed_after_soft_delete) {
    auto r = conn.exec(sql);
    EXPECT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }
}

// Sets up one row of each kind, then tries a duplicate or an invalid value against it, then near
// misses that must be accepted.
TEST_F(SchemaTest, UniqueRulesOnStockSalesAndMoney) {
  auto conn = migrated();
  // Each table's first row gets id 1, which the statements below use. The second loyalty account
  // has an empty card number, so that a third with the same can be tried later.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO products (uuid, name, created_at, updated_at) VALUES ('01JPRD0000000000000000000A', 'Oil', 'x', 'x');
    INSERT INTO product_variants (uuid, product_id, is_default, created_at, updated_at)
      VALUES ('01JVAR0000000000000000000A', 1, 1, 'x', 'x');
    INSERT INTO stock_levels (variant_id, warehouse_id, batch_id, qty_milli, updated_at) VALUES (1, 1, NULL, 0, 'x');
    INSERT INTO serials (uuid, variant_id, serial, serial_key, created_at, updated_at)
      VALUES ('01JSER0000000000000000000A', 1, 'ab-12', 'AB12', 'x', 'x');
    INSERT INTO invoices (uuid, invoice_no, seq, gst_invoice_no, business_date, warehouse_id, created_at, updated_at)
      VALUES ('01JINV0000000000000000000A', 'INV-1', 1, 'INV-GST-00001', '2026-10-09', 1, 'x', 'x');
    INSERT INTO stock_transfers (uuid, transfer_no, kind, file_id, business_date, created_at, updated_at)
      VALUES ('01JTRF0000000000000000000A', 'TR-1', 'branch_in', 'file-1', '2026-10-09', 'x', 'x');
    INSERT INTO staff (uuid, name, created_at, updated_at) VALUES ('01JSTF0000000000000000000A', 'Aslam', 'x', 'x');
    INSERT INTO suppliers (uuid, company_name, created_at, updated_at)
      VALUES ('01JSUP0000000000000000000A', 'Total Parco', 'x', 'x');
    INSERT INTO sales_targets (uuid, staff_id, year, month, quarter, target_paisa, created_at, updated_at)
      VALUES ('01JTGT0000000000000000000A', 1, 2026, 10, 4, 100000, 'x', 'x');
    INSERT INTO customers (uuid, name, created_at, updated_at)
      VALUES ('01JCUS0000000000000000000A', 'A', 'x', 'x'), ('01JCUS0000000000000000000B', 'B', 'x', 'x'),
             ('01JCUS0000000000000000000C', 'C', 'x', 'x');
    INSERT INTO loyalty_accounts (uuid, customer_id, card_no, created_at, updated_at)
      VALUES ('01JLOY0000000000000000000A', 1, 'CARD-7', 'x', 'x'), ('01JLOY0000000000000000000B', 2, '', 'x', 'x');
  )sql").ok());
  // The first case needs a rule of its own: a plain UNIQUE in SQLite treats NULLs as different, so
  // a second level without a batch would otherwise be accepted. The serial 'AB 12' is refused
  // because its key AB12 is already there. Month 13, a tip of 0 and a unit factor of 0 are values
  // out of range, not duplicates.
  const char* refused[] = {
      "INSERT INTO stock_levels (variant_id, warehouse_id, batch_id, qty_milli, updated_at) VALUES (1, 1, NULL, 5, 'x')",
      "INSERT INTO product_variants (uuid, product_id, is_default, created_at, updated_at) "
      "VALUES ('01JVAR0000000000000000000B', 1, 1, 'x', 'x')",
      "INSERT INTO serials (uuid, variant_id, serial, serial_key, created_at, updated_at) "
      "VALUES ('01JSER0000000000000000000B', 1, 'AB 12', 'AB12', 'x', 'x')",
      "INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at) "
      "VALUES ('01JINV0000000000000000000B', 'INV-1', 2, '2026-10-09', 1, 'x', 'x')",
      "INSERT INTO invoices (uuid, invoice_no, seq, gst_invoice_no, business_date, warehouse_id, created_at, updated_at) "
      "VALUES ('01JINV0000000000000000000B', 'INV-2', 2, 'INV-GST-00001', '2026-10-09', 1, 'x', 'x')",
      "INSERT INTO stock_transfers (uuid, transfer_no, kind, file_id, business_date, created_at, updated_at) "
      "VALUES ('01JTRF0000000000000000000B', 'TR-2', 'branch_in', 'file-1', '2026-10-09', 'x', 'x')",
      "INSERT INTO supplier_returns (uuid, return_no, supplier_id, warehouse_id, business_date, total_paisa, reason, "
      "created_at, updated_at) VALUES ('01JSRT0000000000000000000A', 'DN-1', 1, 1, '2026-10-09', 0, 'r', 'x', 'x')",
      "INSERT INTO sales_targets (uuid, staff_id, year, month, quarter, target_paisa, created_at, updated_at) "
      "VALUES ('01JTGT0000000000000000000B', 1, 2026, 10, 4, 5, 'x', 'x')",
      "INSERT INTO sales_targets (uuid, staff_id, year, month, quarter, target_paisa, created_at, updated_at) "
      "VALUES ('01JTGT0000000000000000000C', 1, 2026, 13, 4, 5, 'x', 'x')",
      "INSERT INTO loyalty_accounts (uuid, customer_id, card_no, created_at, updated_at) "
      "VALUES ('01JLOY0000000000000000000C', 3, 'CARD-7', 'x', 'x')",
      "INSERT INTO loyalty_accounts (uuid, customer_id, created_at, updated_at) "
      "VALUES ('01JLOY0000000000000000000D', 1, 'x', 'x')",
      "INSERT INTO tips (uuid, invoice_id, staff_id, amount_paisa, created_at) VALUES ('01JTIP0000000000000000000A', 1, 1, 0, 'x')",
      "INSERT INTO invoice_items (uuid, invoice_id, line_no, description, qty_milli, unit_factor_milli) "
      "VALUES ('01JITM0000000000000000000A', 1, 1, 'x', 1000, 0)",
  };
  for (const char* sql : refused) EXPECT_FALSE(conn.exec(sql).ok()) << sql;
  // The order counts. The batch must exist before the level that names it, the first extra variant
  // gets id 2, which the serial then uses, and the invoice is soft-deleted before its tax number
  // is given again.
  const char* allowed[] = {
      // A level kept by batch beside the one that is not.
      "INSERT INTO batches (uuid, variant_id, created_at, updated_at) VALUES ('01JBAT0000000000000000000A', 1, 'x', 'x')",
      "INSERT INTO stock_levels (variant_id, warehouse_id, batch_id, qty_milli, updated_at) VALUES (1, 1, 1, 5, 'x')",
      // Any number of variants that are not the default.
      "INSERT INTO product_variants (uuid, product_id, created_at, updated_at) VALUES ('01JVAR0000000000000000000B', 1, 'x', 'x')",
      "INSERT INTO product_variants (uuid, product_id, created_at, updated_at) VALUES ('01JVAR0000000000000000000C', 1, 'x', 'x')",
      // The same serial in another variant.
      "INSERT INTO serials (uuid, variant_id, serial, serial_key, created_at, updated_at) "
      "VALUES ('01JSER0000000000000000000B', 2, 'AB 12', 'AB12', 'x', 'x')",
      // A deleted tax invoice's number may be given again.
      "UPDATE invoices SET deleted_at = 'x'",
      "INSERT INTO invoices (uuid, invoice_no, seq, gst_invoice_no, business_date, warehouse_id, created_at, updated_at) "
      "VALUES ('01JINV0000000000000000000B', 'INV-2', 2, 'INV-GST-00001', '2026-10-09', 1, 'x', 'x')",
      // An exported file's id may be the same as an imported one's.
      "INSERT INTO stock_transfers (uuid, transfer_no, kind, file_id, business_date, created_at, updated_at) "
      "VALUES ('01JTRF0000000000000000000B', 'TR-2', 'branch_out', 'file-1', '2026-10-09', 'x', 'x')",
      // Empty card numbers do not collide.
      "INSERT INTO loyalty_accounts (uuid, customer_id, card_no, created_at, updated_at) "
      "VALUES ('01JLOY0000000000000000000C', 3, '', 'x', 'x')",
  };
  // All statements work on the same database, so an unexpected failure of one can make later ones
  // that need its row fail as well.
  for (const char* sql : allowed) {
    auto r = conn.exec(sql);
    EXPECT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }
}

// Shows that the day counts and the search index are filled from bills that existed before them,
// and that triggers then keep both up to date.
TEST_F(SchemaTest, BroughtForwardInvoicesAreCountedByDayAndSearchable) {
  auto conn = fresh();
  // Runs only the nine scripts, so the database has version 9 but not yet the day counts and
  // search index that migrate_schema adds.
  test::run_first_scripts(conn, 9);
  // The first day gets one live and one soft-deleted bill, so that the two counts can be told
  // apart.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO invoices (uuid, invoice_no, seq, business_date, walkin_name, warehouse_id, created_at, updated_at,
                          deleted_at)
      VALUES ('I1', 'INV-0001', 1, '2026-10-01', 'Bashir', 1, 'x', 'x', NULL),
             ('I2', 'INV-0002', 2, '2026-10-01', '', 1, 'x', 'x', 'x'),
             ('I3', 'INV-0003', 3, '2026-09-30', '', 1, 'x', 'x', NULL),
             ('I4', 'INV-0004', 4, '2026-10-02', 'Ali', 1, 'x', 'x', NULL);
  )sql").ok());
  // The speed objects come without a new version; once there, a start writes nothing.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // The version is unchanged, so it cannot tell whether the added objects are present.
  EXPECT_EQ(count(conn, "PRAGMA user_version"), 9);
  // Read after the first call, which did the filling, so only the second call is measured.
  const auto changes = sqlite3_total_changes64(conn.raw());
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(sqlite3_total_changes64(conn.raw()), changes);
  // On 2026-10-01 bill 1 is live and bill 2 deleted, giving 1 and 1. The highest number is 2, so
  // deleted bills count towards max_seq.
  EXPECT_EQ(rows(conn, "SELECT business_date, live, deleted, max_seq FROM invoice_days ORDER BY business_date"),
            (std::vector<std::string>{"2026-09-30|1|0|3", "2026-10-01|1|1|2", "2026-10-02|1|0|4"}));
  // Four letters out of the middle of nowhere are not needed: the beginning of the walk-in name is
  // enough, without a wildcard and without matching case.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM invoices_fts WHERE invoices_fts MATCH '\"bash\"'"), 1);
  // All four are found, the deleted one too, so searches have to filter it out themselves. The
  // inner double quotes make the hyphen part of the text instead of query syntax.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM invoices_fts WHERE invoices_fts MATCH '\"inv-000\"'"), 4);
  // Later bills, deletions and moves keep the counts.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at)
      VALUES ('I5', 'INV-0005', 5, '2026-09-30', 1, 'x', 'x');
    UPDATE invoices SET deleted_at = 'x' WHERE seq = 4;
    UPDATE invoices SET deleted_at = NULL WHERE seq = 2;
    UPDATE invoices SET business_date = '2026-10-02', walkin_name = 'Zafar' WHERE seq = 1;
  )sql").ok());
  // Bills 3 and 5 make two on 2026-09-30. Bill 1 has left 2026-10-01 and bill 2 is live again, so
  // that day has one and its highest number stays 2. On 2026-10-02 bill 1 arrived and bill 4 was
  // deleted, giving 1, 1 and 4.
  EXPECT_EQ(rows(conn, "SELECT business_date, live, deleted, max_seq FROM invoice_days ORDER BY business_date"),
            (std::vector<std::string>{"2026-09-30|2|0|5", "2026-10-01|1|0|2", "2026-10-02|1|1|4"}));
  // The old name must be gone from the index, not just joined by the new one.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM invoices_fts WHERE invoices_fts MATCH '\"bash\"'"), 0);
  EXPECT_EQ(count(conn, "SELECT count(*) FROM invoices_fts WHERE invoices_fts MATCH '\"zafar\"'"), 1);
  // With rank 1 the FTS5 check also compares the index with the table it draws from, and the
  // statement fails if the two differ.
  EXPECT_TRUE(conn.exec("INSERT INTO invoices_fts (invoices_fts, rank) VALUES ('integrity-check', 1)").ok());
}

// Follows products and customers through insert, update and delete, asking the index after each
// step. A trigger that missed a step would leave old words to be found or new ones missing.
TEST_F(SchemaTest, FullTextIndexesFollowTheirTables) {
  auto conn = migrated();
  // The second product has an Urdu second name and a code with a hyphen, so columns other than the
  // name are covered too.
  ASSERT_TRUE(conn.exec(R"sql(
    INSERT INTO products (uuid, name, name_2, code, created_at, updated_at)
      VALUES ('01JPRD0000000000000000000A', 'SHELL HELIX 5W-30', '', 'HX7', 'x', 'x'),
             ('01JPRD0000000000000000000B', 'Air filter', 'ایئر فلٹر', 'AF-COROLLA', 'x', 'x');
    INSERT INTO customers (uuid, name, company_name, phone, created_at, updated_at)
      VALUES ('01JCUS0000000000000000000A', 'Bilal Ahmed', 'Bilal Traders', '03001234567', 'x', 'x');
  )sql").ok());
  // The text is wrapped in double quotes, so spaces and hyphens are searched for as they are. The
  // index row number is the product's id, and the join turns hits into uuids that do not depend on
  // ids.
  auto product_hits = [&](const char* match) {
    return rows(conn, std::string("SELECT p.uuid FROM products_fts f JOIN products p ON p.id = f.rowid "
                                  "WHERE products_fts MATCH '\"") + match + "\"' ORDER BY p.uuid");
  };
  // Three letters from inside a word are enough, and case is ignored.
  EXPECT_EQ(product_hits("hel"), (std::vector<std::string>{"01JPRD0000000000000000000A"}));
  // Found in the middle of the code column, which shows that the index covers more than names.
  EXPECT_EQ(product_hits("orol"), (std::vector<std::string>{"01JPRD0000000000000000000B"}));
  EXPECT_EQ(product_hits("فلٹر"), (std::vector<std::string>{"01JPRD0000000000000000000B"}));
  ASSERT_TRUE(conn.exec("UPDATE products SET name = 'Castrol Magnatec' WHERE uuid = '01JPRD0000000000000000000A'").ok());
  // An update has to take the old words out as well as put the new ones in; this checks the first
  // half and the next line the second.
  EXPECT_TRUE(product_hits("helix").empty());
  EXPECT_EQ(product_hits("magna"), (std::vector<std::string>{"01JPRD0000000000000000000A"}));
  ASSERT_TRUE(conn.exec("DELETE FROM products WHERE uuid = '01JPRD0000000000000000000B'").ok());
  // The word stood only in the deleted product, so a hit would mean that its entry was left
  // behind. The helper's join would hide such an entry, which is why the integrity check follows.
  EXPECT_TRUE(product_hits("filter").empty());
  // The index stays consistent with its content table after all of that.
  EXPECT_TRUE(conn.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").ok());

  // Counts index entries without joining the customers table, so it also sees those of
  // soft-deleted customers.
  auto customer_hits = [&](const char* match) {
    return count(conn, std::string("SELECT count(*) FROM customers_fts WHERE customers_fts MATCH '\"") + match + "\"'");
  };
  // Part of a word in the company name is enough for a hit.
  EXPECT_EQ(customer_hits("trader"), 1);
  ASSERT_TRUE(conn.exec("UPDATE customers SET phone = '03111111111', deleted_at = 'x'").ok());
  EXPECT_EQ(customer_hits("bilal"), 1);  // a soft delete keeps the entry; searches filter it out
  // The customer is already soft-deleted here, yet the index must still follow the change: the old
  // company word goes and the new one can be found.
  ASSERT_TRUE(conn.exec("UPDATE customers SET company_name = 'Ahmed Motors'").ok());
  EXPECT_EQ(customer_hits("trader"), 0);
  EXPECT_EQ(customer_hits("motor"), 1);
  // Compares the customer index with its table in the same way, after a soft delete and two
  // updates.
  EXPECT_TRUE(conn.exec("INSERT INTO customers_fts (customers_fts, rank) VALUES ('integrity-check', 1)").ok());
}

}  // namespace
}  // namespace qalix
