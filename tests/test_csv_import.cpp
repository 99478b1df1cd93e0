// Customer and product CSV imports and exports through the commands: the
// merge rules, all or nothing, rows checked against each other, and a list
// that reads back unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "catalog_fixture.h"
#include "services/csv_io/file.h"

namespace qalix::test {
namespace {

// Turns the vehicles module on for each test, because the customer import ignores the vehicle
// columns while it is off. Tests that need credit, services, variants or tyre specs switch those
// on themselves, before they save or import rows that depend on them.
class CsvImportTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    set_module("vehicles", true);
  }

  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before a command gets the path. Binary mode leaves the line ends as the test wrote them, and a
  // second call with the same name replaces the file.
  std::string file(const std::string& name, const std::string& content) {
    const auto p = h.root() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  json call_path(std::string_view name, const std::string& path) { return ok(name, {{"path", path}}); }
  std::string refused(std::string_view name, const std::string& path) { return refusal(name, {{"path", path}}); }

  // The issues of a preview as "line column key" texts.
  static std::vector<std::string> issues(const json& preview) {
    // Turns each issue into one short text, so a single comparison checks the number of issues,
    // their order, the line, the column and the message key.
    std::vector<std::string> out;
    for (const auto& i : preview["issues"])
      out.push_back(std::to_string(i["line"].get<std::int64_t>()) + " " + i["column"].get<std::string>() + " " +
                    i["messageKey"].get<std::string>());
    return out;
  }
  // Expected lists read rows, created, updated, vehicles. In the results checked here, rows equals
  // created plus updated plus the number of issues, so it can differ from the number of lines in
  // the file. Product results carry the vehicles count as well, as 0.
  static std::vector<std::int64_t> counts(const json& p) {
    return {p["rows"], p["created"], p["updated"], p["vehicles"]};
  }

  // Sends a complete customer form through save_customer, with `extra` replacing or adding
  // top-level fields. The row thus passes the same checks and gets the same phone key as one typed
  // into the form, which the matching in the import relies on.
  std::int64_t add_customer(const std::string& name, const std::string& phone, const json& extra = json::object()) {
    json c = {{"kind", "individual"}, {"name", name},    {"companyName", ""}, {"phone", phone}, {"phone2", ""},
              {"email", ""},          {"address", ""},   {"area", ""},        {"city", ""},     {"cnic", ""},
              {"ntn", ""},            {"gstNumber", ""}, {"discountKind", "none"}, {"maxDiscountValue", 0},
              {"notes", ""},          {"isActive", true}};
    c.update(extra);
    return ok("save_customer", {{"id", nullptr}, {"input", c}})["id"];
  }
  void add_vehicle(std::int64_t customer, const std::string& plate, const json& extra = json::object()) {
    json v = {{"customerId", customer}, {"regNo", plate}, {"vehicleType", "car"}, {"make", ""}, {"model", ""},
              {"color", ""},            {"notes", ""},    {"isActive", true}};
    v.update(extra);
    ok("save_vehicle", {{"id", nullptr}, {"input", v}});
  }
  std::int64_t add_product(json data) {
    return ok("save_product", {{"id", nullptr}, {"input", {{"data", data}, {"image", {{"kind", "keep"}}}}}})["id"];
  }

  // Everything an import could change, for "nothing was written".
  std::string stored() {
    // The counts show added or removed rows; the latest updated_at of customers and products is
    // there because an edit leaves a count unchanged. Compare two results taken around a refused
    // import: equal texts mean that none of these tables gained a row.
    return h.rows("SELECT COUNT(*), MAX(updated_at) FROM customers") + h.rows("SELECT COUNT(*) FROM vehicles") +
           h.rows("SELECT COUNT(*), MAX(updated_at) FROM products") + h.rows("SELECT COUNT(*) FROM categories") +
           h.rows("SELECT COUNT(*) FROM brands") + h.rows("SELECT COUNT(*) FROM audit_log") +
           h.rows("SELECT COUNT(*) FROM product_prices_history");
  }
};

// ---- customers ----

TEST_F(CsvImportTest, OnePhoneKeyIsOneCustomerWithTheLaterRowsVehicle) {
  const auto path = file("c.csv",
                         "name,phone,reg_no,make\n"
                         "Ali Raza,0300-1234567,,\n"
                         "Someone Else,+92 300 1234567,LEA-1234,Honda\n");
  // Both phone spellings reduce to 03001234567, so the two lines make one customer. The second
  // line's name is dropped and its plate goes to Ali Raza, which gives one row, one created and
  // one vehicle.
  EXPECT_EQ(counts(call_path("preview_customer_import", path)), (std::vector<std::int64_t>{1, 1, 0, 1}));
  const json done = call_path("import_customers", path);
  // The import still reports one created and none updated, which also shows that the preview
  // before it stored nothing.
  EXPECT_EQ(counts(done), (std::vector<std::int64_t>{1, 1, 0, 1}));
  EXPECT_EQ(h.rows("SELECT name, phone FROM customers"), "Ali Raza|03001234567|\n");
  EXPECT_EQ(h.rows("SELECT c.name, v.reg_no, v.make FROM vehicles v JOIN customers c ON c.id = v.customer_id"),
            "Ali Raza|LEA-1234|Honda|\n");
  // The newest audit entry speaks for the whole file, with entity_id 0 and the totals in its JSON,
  // rather than for a single customer.
  EXPECT_EQ(h.rows("SELECT action, entity, entity_id, after_json FROM audit_log ORDER BY id DESC LIMIT 1"),
            "import|customer|0|{\"created\":1,\"file\":\"" + path + "\",\"updated\":0,\"vehicles\":1}|\n");
}

TEST_F(CsvImportTest, PreviewCountsEveryRowAndListsOneIssueEach) {
  std::string text = "name,phone,kind,credit_limit,reg_no,model_year,odometer_km\n";
  for (int i = 0; i < 10; ++i) text += "Customer " + std::to_string(i) + ",0300-12345" + std::to_string(10 + i) + ",,,,,\n";
  text += "Bad Kind,,walkin,,,,\n";           // line 12
  text += "Bad Limit,,company,12.345,,,\n";   // line 13
  // The two bad lines count as rows but not as created: 10 + 2 = 12.
  EXPECT_EQ(counts(call_path("preview_customer_import", file("twelve.csv", text))),
            (std::vector<std::int64_t>{12, 10, 0, 0}));
  text += "Bad Year,0311-1111111,,,LEB-1,abc,5\n";  // line 14: the customer stays, its vehicle does not
  const auto path = file("c.csv", text);
  const json p = call_path("preview_customer_import", path);
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{14, 11, 0, 0}));
  EXPECT_EQ(issues(p), (std::vector<std::string>{"12 kind errors.importKind", "13 credit_limit errors.importMoney",
                                                 "14 odometer_km errors.importNumber"}));
  const auto before = stored();
  EXPECT_EQ(refused("import_customers", path), "errors.importHasErrors");
  EXPECT_EQ(stored(), before);
}

// A credit limit below zero is an amount the customer form refuses: the
// row's issue is the form's refusal on "name", as for any other field the
// form refuses, and it comes after the email as the form checks them; a cell
// that is no amount at all stays the cell's own issue.
TEST_F(CsvImportTest, ACreditLimitBelowZeroIsTheFormsRefusalOnTheName) {
  set_module("credit", true);
  add_customer("Ali", "0300-1234567", {{"creditLimitPaisa", 50000}});
  const auto path = file("limits.csv",
                         "name,phone,email,credit_limit\n"
                         "Ali R,0300 1234567,,-500\n"                    // 2: a matched customer
                         "Bilal,0333-1111111,,-500\n"                    // 3: a new one
                         "Chand,0333-2222222,chand,-500\n"               // 4: the email is checked first
                         "Dawood,0333-3333333,,-0.01\n"                  // 5: a paisa below zero
                         "Ejaz,0333-4444444,,abc\n"                      // 6: no amount
                         "Faisal,0333-5555555,,-9999999999999999999\n"   // 7: beyond any amount
                         "Ghani,0333-6666666,,0\n"                       // 8: fine
                         "Ghani again,0333-6666666,,-500\n");            // 9: line 8's phone: its cells are not read
  const json p = call_path("preview_customer_import", path);
  EXPECT_EQ(issues(p), (std::vector<std::string>{"2 name errors.discountLimit", "3 name errors.discountLimit",
                                                 "4 name errors.emailFormat", "5 name errors.discountLimit",
                                                 "6 credit_limit errors.importMoney",
                                                 "7 credit_limit errors.importMoney"}));
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{7, 1, 0, 0}));
  const auto before = stored();
  EXPECT_EQ(refused("import_customers", path), "errors.importHasErrors");
  EXPECT_EQ(stored(), before);
}

TEST_F(CsvImportTest, MergeColumnsKeepWhenMissingAndClearWhenBlank) {
  set_module("credit", true);
  const auto id = add_customer("Ali", "0300-1234567",
                               {{"companyName", "Raza Motors"}, {"city", "Lahore"}, {"notes", "pays late"},
                                {"kind", "company"}, {"creditLimitPaisa", 50000}});
  // This file has no company, city or notes column, so those values must survive. The credit_limit
  // column is present but blank, which also keeps the stored 50000. The phone is spaced
  // differently from the saved one and still finds the customer.
  call_path("import_customers", file("a.csv", "name,phone,credit_limit\nAli R,0300 1234567,\n"));
  json c = ok("get_customer", {{"id", id}})["data"];
  EXPECT_EQ(c["name"], "Ali R");
  EXPECT_EQ(c["companyName"], "Raza Motors");
  EXPECT_EQ(c["city"], "Lahore");
  EXPECT_EQ(c["notes"], "pays late");
  EXPECT_EQ(c["kind"], "individual");  // a missing kind column is individual
  EXPECT_EQ(c["creditLimitPaisa"], 50000);  // a blank limit keeps it

  // Here the company column is present and blank, which clears the company, unlike the missing
  // column in a.csv. A written 0 is a real limit and replaces 50000, where a blank did not.
  const json p = call_path("import_customers", file("b.csv", "name,phone,company,credit_limit\nAli R,03001234567,,0\n"));
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{1, 0, 1, 0}));
  c = ok("get_customer", {{"id", id}})["data"];
  EXPECT_EQ(c["companyName"], "");
  EXPECT_EQ(c["city"], "Lahore");
  EXPECT_EQ(c["creditLimitPaisa"], 0);
}

TEST_F(CsvImportTest, PlatesAreCheckedInTheFileAndTheShop) {
  const auto owner = add_customer("Owner", "0321-7654321");
  add_vehicle(owner, "LEA-1234");
  const auto path = file("c.csv",
                         "name,phone,reg_no\n"
                         "Owner,0321-7654321,lea 1234\n"   // already theirs: nothing, no issue
                         "Bilal,0333-1111111,LEA1234\n"    // the same plate again in the file
                         "Chand,0333-2222222,LEB-77\n"
                         "Dawood,0333-3333333,leb77\n"     // repeated in the file
                         "Ehsan,,A\n");                    // too short
  const json p = call_path("preview_customer_import", path);
  EXPECT_EQ(issues(p), (std::vector<std::string>{"3 reg_no errors.importDuplicatePlate",
                                                 "5 reg_no errors.importDuplicatePlate", "6 reg_no errors.regRequired"}));
  // Five lines give 8 rows: four new customers, the matched Owner and three issues. A refused
  // plate does not stop its customer from counting. The one vehicle is Chand's LEB-77.
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{8, 4, 1, 1}));

  // Another customer's plate.
  const json q = call_path("preview_customer_import", file("d.csv", "name,phone,reg_no\nFaisal,0300-9999999,LEA-1234\n"));
  // Owner does not appear in this file, so the clash can come just from the stored vehicle, and
  // the key differs from the one for a repeat within the file.
  EXPECT_EQ(issues(q), (std::vector<std::string>{"2 reg_no errors.vehicleTaken"}));
  // With the vehicles module off the vehicle columns are ignored.
  set_module("vehicles", false);
  EXPECT_EQ(issues(call_path("preview_customer_import", path)), std::vector<std::string>{});
}

TEST_F(CsvImportTest, FailedCodeLookupIsAnErrorNotANewProduct) {
  add_product(product("Oil Filter", "OF-1"));
  // A products table without its code column: the look-up fails instead of missing.
  h.exec("CREATE TABLE products_moved AS SELECT * FROM products; PRAGMA foreign_keys = OFF; DROP TABLE products; "
         "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, category_id INTEGER, brand_id INTEGER, is_active "
         "INTEGER, deleted_at TEXT); PRAGMA foreign_keys = ON;");
  // The whole preview must fail. If the failed look-up were taken for "no such code", OF-1 would
  // be shown as a new product and an import would add it a second time.
  EXPECT_EQ(refused("preview_product_import", file("p.csv", "code,name\nOF-1,Oil Filter\n")), "internal");
}

TEST_F(CsvImportTest, FailedPhoneLookupIsAnErrorNotANewCustomer) {
  add_customer("Ali", "0300-1234567");
  // A damaged phone key column: the look-up fails instead of missing.
  h.exec("DROP INDEX idx_customers_phone; ALTER TABLE customers RENAME COLUMN phone_key TO phone_key_gone;");
  const auto before = h.rows("SELECT COUNT(*) FROM customers");
  // As with the product code, a failed look-up must not pass for a miss, or Ali would be previewed
  // as a new customer although he is stored.
  EXPECT_EQ(refused("preview_customer_import", file("c.csv", "name,phone\nAli,0300-1234567\n")), "internal");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM customers"), before);
}

// ---- products ----

TEST_F(CsvImportTest, ProductPreviewAndAllOrNothing) {
  add_product(product("Oil Filter", "OF-1"));
  const auto path = file("p.csv",
                         "code,name,kind,category,brand,retail_price,cost_price\n"
                         "OF-1,Oil Filter,,Filters,Guard,450,300\n"
                         "AF-1,Air Filter,,Filters,Guard,650,\n"
                         "CB-1,Cabin Filter,,filters,Bosch,700,\n"
                         "XX-1,Bad Kind,membership,,,1,\n"
                         "XX-2,Bad Cost,,,,1,12.345\n");
  const json p = call_path("preview_product_import", path);
  // Five rows: AF-1 and CB-1 are new, OF-1 is matched and the two XX lines are refused.
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{5, 2, 1, 0}));
  // A cost of 12.345 has a third decimal and so is no whole number of paisa.
  EXPECT_EQ(issues(p), (std::vector<std::string>{"5 kind errors.importKind", "6 retail_price errors.importMoney"}));
  const auto before = stored();
  EXPECT_EQ(refused("import_products", path), "errors.importHasErrors");
  EXPECT_EQ(stored(), before);

  // Without the bad rows: one category and two brands, made once each.
  const auto good = file("good.csv", read(path).substr(0, read(path).find("XX-1")));
  EXPECT_EQ(counts(call_path("import_products", good)), (std::vector<std::int64_t>{3, 2, 1, 0}));
  EXPECT_EQ(h.rows("SELECT name FROM categories WHERE name = 'Filters' COLLATE NOCASE"), "Filters|\n");
  EXPECT_EQ(h.rows("SELECT p.name, c.name, b.name FROM products p JOIN categories c ON c.id = p.category_id "
                   "JOIN brands b ON b.id = p.brand_id ORDER BY p.id"),
            "Oil Filter|Filters|Guard|\nAir Filter|Filters|Guard|\nCabin Filter|Filters|Bosch|\n");
  // The prices in the file are rupees and the stored ones paisa: 450 becomes 45000 and 300 becomes
  // 30000.
  EXPECT_EQ(h.rows("SELECT retail_price_paisa, cost_paisa FROM product_variants v JOIN products p ON "
                   "p.id = v.product_id WHERE p.code = 'OF-1'"),
            "45000|30000|\n");
  EXPECT_EQ(h.rows("SELECT action, entity, after_json FROM audit_log ORDER BY id DESC LIMIT 1"),
            "import|product|{\"created\":2,\"file\":\"" + good + "\",\"updated\":1}|\n");
}

TEST_F(CsvImportTest, ProductCellsAndRowsAgainstEachOther) {
  add_product(product("Engine Oil", "EO-1", "8961000000017"));
  add_product(product("Brake Pads", "BP-1", "8961000000024"));
  const auto path = file("p.csv",
                         "code,barcode,name,cost_price,reorder_point,active\n"
                         "AB-1,,First,\"1,250.50\",2.5,Haan\n"     // 2
                         "ab-1,,Second,,,\n"                        // 3 duplicate code
                         "N-1,111,Third,,,NAHI\n"                   // 4
                         "N-2,111,Fourth,,,\n"                      // 5 barcode repeated in the file
                         "N-3,8961000000017,Fifth,,,\n"             // 6 barcode of another product
                         "EO-1,8961000000017,Engine Oil,,,\n"       // 7 its own barcode
                         ",,engine oil,,,\n"                        // 8 the same product by name
                         "N-4,,Sixth,,2.5555,\n"                    // 9
                         "N-5,,Seventh,,,maybe\n");                 // 10
  const json p = call_path("preview_product_import", path);
  EXPECT_EQ(issues(p), (std::vector<std::string>{
                           "3 code errors.importDuplicateCode", "5 barcode errors.barcodeTaken",
                           "6 barcode errors.barcodeTaken", "8 name errors.importDuplicateCode",
                           "9 reorder_point errors.importNumber", "10 active errors.importYesNo"}));
  // Nine rows: AB-1 and N-1 are new, EO-1 is matched and six lines are refused.
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{9, 2, 1, 0}));

  const auto clean = file("clean.csv",
                          "code,name,cost_price,reorder_point,active\n"
                          "AB-1,First,\"1,250.50\",2.5,Haan\n"
                          "N-1,Third,,,NAHI\n");
  // Quotes keep the comma inside the amount, so "1,250.50" is stored as 125050 paisa, and a
  // reorder point of 2.5 as 2500 thousandths. "Haan" and "NAHI" are read as yes and no in any
  // case, and N-1's blank cost and reorder point become 0.
  call_path("import_products", clean);
  EXPECT_EQ(h.rows("SELECT p.name, v.cost_paisa, p.reorder_point_milli, p.is_active FROM products p JOIN "
                   "product_variants v ON v.product_id = p.id WHERE p.code IN ('AB-1', 'N-1') ORDER BY p.id"),
            "First|125050|2500|1|\nThird|0|0|0|\n");
}

// A row's issue is its first refused column, in the order the columns are
// read (code, prices, reorder point, kind, unit, active, tyre size), then the
// match and the product form's checks; a refused row claims no product.
TEST_F(CsvImportTest, AProductRowsIssueIsItsFirstRefusedColumn) {
  set_module("tyre_specs", true);
  add_product(product("Engine Oil", "EO-1"));
  const auto path = file("p.csv",
                         "code,name,retail_price,reorder_point,kind,unit,active,tyre_size\n"
                         "T-1,Tyre One,100,,,,,195/65 R15\n"  // 2 width, profile and rim
                         "T-2,Tyre Two,100,,,,,185 R14\n"     // 3 width and rim
                         "t-1,Twice,abc,,,,,\n"               // 4 the code before the prices
                         "N-1,Money,abc,x,,,,\n"              // 5 the prices before the reorder point
                         "N-2,Reorder,,x,bike,,,\n"           // 6 the reorder point before the kind
                         "N-3,Kind,,,bike,crate,,\n"          // 7 the kind before the unit
                         "N-4,Unit,,,,crate,maybe,\n"         // 8 the unit before active
                         "N-5,Active,,,,,maybe,1/2/3/4\n"     // 9 active before the tyre size
                         "N-6,Tyre,,,,,,R15\n"                // 10 one number is no size
                         ",engine oil,,,,,,1/2/3/4\n"         // 11 the tyre size before the match
                         ",Engine Oil,,,,,,\n"                // 12 matched: row 11 claimed nothing
                         "N-7,Service,,,service,,,\n");       // 13 the form's module check
  const json p = call_path("preview_product_import", path);
  EXPECT_EQ(issues(p), (std::vector<std::string>{
                           "4 code errors.importDuplicateCode", "5 retail_price errors.importMoney",
                           "6 reorder_point errors.importNumber", "7 kind errors.importKind",
                           "8 unit errors.unknownUnit", "9 active errors.importYesNo", "10 tyre_size errors.tyreSize",
                           "11 tyre_size errors.tyreSize", "13 kind errors.moduleOff"}));
  EXPECT_EQ(counts(p), (std::vector<std::int64_t>{12, 2, 1, 0}));

  call_path("import_products", file("tyres.csv", read(path).substr(0, read(path).find("t-1,"))));
  EXPECT_EQ(h.rows("SELECT p.code, t.width, t.profile, t.rim FROM tyre_specs t JOIN products p ON p.id = "
                   "t.product_id ORDER BY p.code"),
            "T-1|195|65|15|\nT-2|185|NULL|14|\n");
}

TEST_F(CsvImportTest, MatchedProductTakesWhatTheFileSaysAndKeepsTheRest) {
  // Needed before the save below: a product of kind service is refused while this module is off.
  set_module("services", true);
  // The fields set here differ from what an import without their columns would fill in, so the
  // checks at the end can tell a kept value from a reset one.
  json stored = product("Wheel Balancing", "WB-1");
  stored["kind"] = "service";
  stored["isActive"] = false;
  stored["reorderPointMilli"] = 2500;
  stored["discountedPricePaisa"] = 900;
  stored["oilGrade"] = "5W-30";
  stored["rackLocation"] = "A1";
  stored["details"] = "both wheels";
  const auto id = add_product(stored);

  // No kind, active or reorder-point column: a stock product, active, no
  // reorder point. A blank retail price keeps the price; a present blank
  // discounted price and rack location clear theirs; the missing oil grade stays.
  call_path("import_products", file("p.csv", "code,name,retail_price,discounted_price,rack_location\n"
                                             "wb-1,Wheel Balancing,,,\n"));
  const json d = ok("get_product", {{"id", id}})["data"];
  // The code matches without regard to case, and the product then takes the spelling of the file.
  EXPECT_EQ(d["code"], "wb-1");
  EXPECT_EQ(d["kind"], "stock");
  EXPECT_EQ(d["isActive"], true);
  EXPECT_EQ(d["reorderPointMilli"], 0);
  EXPECT_EQ(d["retailPricePaisa"], 1000);
  EXPECT_EQ(d["discountedPricePaisa"], nullptr);
  EXPECT_EQ(d["rackLocation"], "");
  EXPECT_EQ(d["oilGrade"], "5W-30");
  EXPECT_EQ(d["details"], "both wheels");
  // Retail stays at 1000, but the discounted price went from 900 to none. That is a price change,
  // so the history gets an entry, marked as coming from an import.
  EXPECT_EQ(h.rows("SELECT source_type FROM product_prices_history ORDER BY id DESC LIMIT 1"), "import|\n");
}

TEST_F(CsvImportTest, ProductSoldThroughOptionVariantsIsNotOverwritten) {
  set_module("variants", true);
  json shirt = product("Shirt", "SH-1");
  shirt["options"] = json::array({{{"name", "Size"}, {"values", {"S", "M"}}}});
  shirt["variants"] = json::array(
      {{{"option1", "S"}, {"option2", ""}, {"sku", ""}, {"barcode", "111"}, {"retailPricePaisa", 1000},
        {"isActive", true}},
       {{"option1", "M"}, {"option2", ""}, {"sku", ""}, {"barcode", "222"}, {"retailPricePaisa", 1200},
        {"isActive", true}}});
  add_product(shirt);
  const auto out = (h.root() / "products.csv").string();
  // A product with options is exported as one row per variant, here S and M, and both rows carry
  // the code SH-1.
  EXPECT_EQ(ok("export_products", {{"path", out}}), 2);
  const json p = call_path("preview_product_import", out);
  // The first row finds the product and is refused because it is sold through variants, since one
  // row's price and barcode cannot stand for all of them. That row still claims the code, so the
  // second is reported as a repeat.
  EXPECT_EQ(issues(p), (std::vector<std::string>{"2 barcode errors.variants", "3 code errors.importDuplicateCode"}));
}

TEST_F(CsvImportTest, RowsTheWritersWouldRefuseShowInThePreview) {
  // A matched customer whose sales person has left.
  const json staff = ok("save_staff", {{"id", nullptr}, {"input", {{"name", "Kamran"}, {"role", "sales_person"},
                                                                      {"phone", ""}, {"cnic", ""}, {"isActive", true}}}});
  const std::int64_t staff_id = staff[0]["id"];
  add_customer("Ali", "0300-1234567", {{"salesPersonId", staff_id}});
  // Set by SQL after the customer was saved, because the customer must first be linked to an
  // active sales person and then be left pointing at an inactive one.
  h.exec("UPDATE staff SET is_active = 0");
  const auto customers = file("c.csv", "name,phone\nAli,0300-1234567\n");
  // The file says nothing about a sales person. The merge keeps the stored one, and the form's
  // check of the merged customer then refuses it, so the issue falls on "name" and not on a column
  // of the file.
  EXPECT_EQ(issues(call_path("preview_customer_import", customers)),
            (std::vector<std::string>{"2 name errors.salesPerson"}));
  EXPECT_EQ(refused("import_customers", customers), "errors.importHasErrors");

  // A matched product whose parent product was deleted.
  const auto parent = add_product(product("Oil 4L", "OIL-4"));
  json child = product("Oil 1L", "OIL-1");
  child["parentProductId"] = parent;
  // The child has to be saved while its parent still exists; the parent is deleted afterwards, so
  // the stored link goes stale.
  add_product(child);
  ok("delete_product", {{"id", parent}, {"reason", "no longer sold"}});
  EXPECT_EQ(issues(call_path("preview_product_import", file("p.csv", "code,name\nOIL-1,Oil 1L\n"))),
            (std::vector<std::string>{"2 name errors.parentProduct"}));
}

// ---- exports ----

TEST_F(CsvImportTest, ExportsGuardFormulasAndRefuseTheProgramsFolders) {
  const auto id = add_customer("=1+1", "+44 20 7946 0958", {{"city", "-Lahore"}});
  add_vehicle(id, "LEA-1234", {{"make", "Honda"}, {"modelYear", 2019}});
  add_vehicle(id, "LEB-5678");
  const auto out = (h.root() / "customers.csv").string();
  // One customer with two vehicles fills two lines, because the export writes a line per vehicle
  // and repeats the customer's cells. The result counts lines, not customers.
  EXPECT_EQ(ok("export_customers", {{"path", out}}), 2);
  // Cells starting with =, + or - get a leading apostrophe, so a spreadsheet shows them as text
  // instead of calculating them. This covers the phone and the city as well as the name.
  EXPECT_EQ(read(out),
            "\xEF\xBB\xBF"
            "name,company,phone,phone2,email,address,area,city,cnic,ntn,kind,credit_limit,reg_no,vehicle_type,make,"
            "model,model_year,odometer_km\n"
            "'=1+1,,'+44 20 7946 0958,,,,,'-Lahore,,,individual,,LEA-1234,car,Honda,,2019,\n"
            "'=1+1,,'+44 20 7946 0958,,,,,'-Lahore,,,individual,,LEB-5678,car,,,,\n");

  EXPECT_EQ(refusal("export_customers", {{"path", (h.data_dir() / "x.csv").string()}}), "errors.exportFailed");
  // The path passes through "backups" and back up again, so it ends in the data folder itself. A
  // check that compared the path without resolving ".." would not see that this is the same place
  // as the line above.
  EXPECT_EQ(refusal("export_products", {{"path", (h.data_dir() / "backups" / ".." / "y.csv").string()}}),
            "errors.exportFailed");
  EXPECT_FALSE(std::filesystem::exists(h.data_dir() / "x.csv"));
}

TEST_F(CsvImportTest, CostOnlyWithThePurchasesDownloadFlag) {
  add_product(product("Engine Oil", "EO-1"));
  const auto manager = add_user("manager", Role::manager, true);
  {
    // The inner block gives the connection back before the export commands run, as they work on
    // the same database.
    auto conn = h.state().db.lock();
    ASSERT_TRUE(conn->execute("UPDATE user_permissions SET can_download_purchases = 0 WHERE user_id = ?1", manager)
                    .ok());
  }
  const auto out = (h.root() / "p.csv").string();
  ok("export_products", {{"path", out}});
  // The retail price of 1000 paisa shows as 10, and the 7 further on is the cost, which the first
  // user may see.
  EXPECT_NE(read(out).find(",10,,7,0,"), std::string::npos) << read(out);
  sign_in(manager);
  ok("export_products", {{"path", out}});
  // It is the same product line, but for the manager without the flag the cost cell is empty. The
  // column stays, so the cells after it do not shift.
  EXPECT_NE(read(out).find(",10,,,0,"), std::string::npos) << read(out);
}

// ---- round trip ----

TEST_F(CsvImportTest, UnchangedExportsReadBackUnchanged) {
  set_module("tyre_specs", true);
  set_module("part_numbers", true);
  // Two categories of one name, the second under a parent.
  const auto cat1 = ok("save_category", {{"id", nullptr}, {"input", {{"name", "Filters"}, {"parentId", nullptr},
                                                                       {"code", ""}, {"name2", ""}, {"color", ""},
                                                                       {"allowPurchase", false},
                                                                       {"commissionKind", "none"},
                                                                       {"commissionValue", 0},
                                                                       {"loyaltyPointsPer100Rupees", 0},
                                                                       {"isActive", true}}}});
  const std::int64_t first_filters = cat1.back()["id"];
  json parent_in = {{"name", "Car Parts"}, {"parentId", nullptr}, {"code", ""}, {"name2", ""}, {"color", ""},
                    {"allowPurchase", false}, {"commissionKind", "none"}, {"commissionValue", 0},
                    {"loyaltyPointsPer100Rupees", 0}, {"isActive", true}};
  std::int64_t parent = 0, second_filters = 0;
  // save_category answers with a list of categories, so the new one has to be picked out by its
  // name.
  for (const auto& c : ok("save_category", {{"id", nullptr}, {"input", parent_in}}))
    if (c["name"] == "Car Parts") parent = c["id"];
  parent_in["name"] = "Filters";
  parent_in["parentId"] = parent;
  // Two categories are now called "Filters", so the name alone is not enough; the one whose id is
  // not the first's is the new one. The ASSERT below stops the test if none was found.
  for (const auto& c : ok("save_category", {{"id", nullptr}, {"input", parent_in}}))
    if (c["name"] == "Filters" && c["id"] != first_filters) second_filters = c["id"];
  ASSERT_NE(second_filters, 0);

  json tyre = product("Tyre 195/65R15", "TY-1", "8961000000031");
  tyre["tyre"] = {{"width", 195}, {"profile", 65}, {"rim", 15}, {"loadIndex", "91"}, {"speedRating", "H"},
                  {"pattern", "Eco"}, {"tyreType", "tubeless"}, {"dotWeek", 12}, {"dotYear", 2026}};
  json part = product("Air Filter", "AF-1");
  // The product sits in the second "Filters". An import that looked a category up by its bare name
  // could move it to the first one, and the snapshot comparison would show that.
  part["categoryId"] = second_filters;
  part["partNumbers"] = json::array({{{"kind", "oem"}, {"number", "17801-0D010"}},
                                     {{"kind", "part"}, {"number", "AF-2207"}},
                                     {{"kind", "alternate"}, {"number", "K-100"}}});
  // This product has no code, so the import must find it by name, which the export writes with an
  // apostrophe in front. The guard has to come off again on reading, or the row would count as a
  // new product.
  json formula = product("=1+1", "");
  formula["name2"] = "+quick";
  formula["discountedPricePaisa"] = 900;
  formula["oilGrade"] = "5W-30";
  json service = product("Wheel Balancing", "WB-1");
  service["kind"] = "service";
  set_module("services", true);
  json off = product("Old Stock", "OS-1");
  off["isActive"] = false;
  off["reorderPointMilli"] = 2500;
  std::vector<std::int64_t> products;
  // Saving waits until here because the service product needs the services module that was
  // switched on above.
  for (const auto& p : {tyre, part, formula, service, off}) products.push_back(add_product(p));

  const auto c1 = add_customer("Ali Raza", "0300-1234567", {{"companyName", "Raza Motors"}, {"city", "Lahore"}});
  add_vehicle(c1, "LEA-1234", {{"make", "Honda"}, {"model", "City"}, {"modelYear", 2019}, {"lastOdometerKm", 42000}});
  add_vehicle(c1, "LEB-5678");
  const auto c2 = add_customer("=SUM(A1)", "+44 20 7946 0958", {{"email", "a@b.co"}, {"kind", "company"}});
  set_module("credit", true);
  const auto c3 = add_customer("Sara", "0321-7654321", {{"creditLimitPaisa", 150000}, {"isActive", false}});
  std::vector<std::int64_t> customers = {c1, c2, c3};

  // Collects what the get commands return for each product and customer. The product's updatedAt
  // is taken out since an import may renew it without changing anything else; customers are
  // compared whole.
  auto snapshot = [&] {
    json s = json::array();
    for (auto id : products) {
      json d = ok("get_product", {{"id", id}});
      d.erase("updatedAt");
      s.push_back(d);
    }
    for (auto id : customers) s.push_back(ok("get_customer", {{"id", id}}));
    return s;
  };
  const json before = snapshot();
  // The price history is counted as well: importing the same prices must not add entries.
  const auto counts_before = h.rows("SELECT COUNT(*) FROM products") + h.rows("SELECT COUNT(*) FROM customers") +
                             h.rows("SELECT COUNT(*) FROM vehicles") + h.rows("SELECT COUNT(*) FROM categories") +
                             h.rows("SELECT COUNT(*) FROM brands") +
                             h.rows("SELECT COUNT(*) FROM product_prices_history");

  const auto pfile = (h.root() / "products.csv").string();
  const auto cfile = (h.root() / "customers.csv").string();
  EXPECT_EQ(ok("export_products", {{"path", pfile}}), 5);
  // Ali Raza's two vehicles take two lines, the other two customers one each, so four lines are
  // written for three customers.
  EXPECT_EQ(ok("export_customers", {{"path", cfile}}), 4);
  EXPECT_EQ(counts(call_path("preview_product_import", pfile)), (std::vector<std::int64_t>{5, 0, 5, 0}));
  EXPECT_EQ(counts(call_path("import_products", pfile)), (std::vector<std::int64_t>{5, 0, 5, 0}));
  // The four lines come back as three rows, all updated. The vehicles count is 0 because both
  // plates already belong to Ali Raza.
  EXPECT_EQ(counts(call_path("import_customers", cfile)), (std::vector<std::int64_t>{3, 0, 3, 0}));

  const json after = snapshot();
  // Both snapshots follow the same id lists, so an index stands for the same record in each, and
  // the printed index tells which record changed.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM products") + h.rows("SELECT COUNT(*) FROM customers") +
                h.rows("SELECT COUNT(*) FROM vehicles") + h.rows("SELECT COUNT(*) FROM categories") +
                h.rows("SELECT COUNT(*) FROM brands") + h.rows("SELECT COUNT(*) FROM product_prices_history"),
            counts_before);
}

// ---- size ----

TEST_F(CsvImportTest, TenThousandRowsInOneTransaction) {
  std::string text = "code,name,retail_price,category\n";
  // Codes and names are unique, so each line is a new product, while the seven group names repeat
  // and make later lines use categories that earlier lines introduced.
  for (int i = 0; i < 10'000; ++i)
    text += "P-" + std::to_string(i) + ",Product " + std::to_string(i) + "," + std::to_string(100 + i) +
            ",Group " + std::to_string(i % 7) + "\n";
  const auto bad = text;
  const auto path = file("big.csv", text);
  EXPECT_EQ(counts(call_path("import_products", path)), (std::vector<std::int64_t>{10'000, 10'000, 0, 0}));
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM products"), "10000|\n");
  // One audit entry covers the file, not one for each of the 10,000 products.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM audit_log WHERE action = 'import'"), "1|\n");

  // One bad row at line 9,999 of a new file: nothing at all is stored.
  std::string again = "code,name,retail_price\n";
  for (int i = 0; i < 10'000; ++i)
    again += "Q-" + std::to_string(i) + ",Other " + std::to_string(i) + "," + (i == 9'997 ? "abc" : "100") + "\n";
  const auto before = stored();
  const auto bad_path = file("bad.csv", again);
  EXPECT_EQ(issues(call_path("preview_product_import", bad_path)),
            (std::vector<std::string>{"9999 retail_price errors.importMoney"}));
  EXPECT_EQ(refused("import_products", bad_path), "errors.importHasErrors");
  EXPECT_EQ(stored(), before);
}

// ---- a spreadsheet opens the exports ----

TEST_F(CsvImportTest, LibreOfficeOpensTheExportsOneRowPerLine) {
  // The shell look-up returns non-zero when soffice is not on the path; the test is then skipped,
  // not failed.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "libreoffice is not installed";
  // The values hold the characters that could break a line apart: a comma, quotes and a line break
  // here, and a semicolon in the product's name.
  const auto id = add_customer("Raza, \"Ali\"", "+44 20 7946 0958", {{"address", "House 4\nStreet 9"}});
  add_vehicle(id, "LEA-1234");
  add_customer("=1+1", "0300-1234567");
  add_product(product("Oil; 4L \"Synthetic\"", "EO-1"));
  const auto dir = h.root() / "out";
  std::filesystem::create_directories(dir);
  ok("export_customers", {{"path", (dir / "customers.csv").string()}});
  ok("export_products", {{"path", (dir / "products.csv").string()}});

  // Opened as comma-separated UTF-8 text with the spreadsheet's defaults and
  // saved back as CSV: every row is still one record (the address with a
  // line break stays one cell) and nothing became a formula's result.
  const auto profile = "file://" + (h.root() / "lo-profile").string();
  // In the filter options 44 and 34 are the character codes of the comma and the double quote, 76
  // is LibreOffice's number for UTF-8, and 1 starts at the first line. The result goes to "back",
  // so the exports are not overwritten.
  const std::string cmd = "cd '" + dir.string() + "' && soffice -env:UserInstallation=" + profile +
                          " --headless --infilter=CSV:44,34,76,1 --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1'"
                          " --outdir '" + (dir / "back").string() + "' customers.csv products.csv >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Reads through the import's own reader. An ASSERT cannot be used in a function that returns a
  // value, so a failure is recorded with EXPECT and an empty list returned; the size checks after
  // each call then end the test before anything is indexed.
  auto reread = [&](const char* name) {
    auto source = ReadSource::file((dir / "back" / name).string(), services::csv_io::kImportSource);
    EXPECT_TRUE(source.ok()) << name;
    if (!source.ok()) return std::vector<services::csv_io::ImportRow>{};
    auto rows = services::csv_io::read_import_file(*source);
    EXPECT_TRUE(rows.ok()) << name;
    return rows.ok() ? *rows : std::vector<services::csv_io::ImportRow>{};
  };
  const auto customers = reread("customers.csv");
  ASSERT_EQ(customers.size(), 2u) << read((dir / "back" / "customers.csv").string());
  std::vector<std::string> names, phones, addresses;
  for (const auto& r : customers) {
    names.push_back(services::csv_io::cell_text(r, "name"));
    phones.push_back(services::csv_io::cell_text(r, "phone"));
    addresses.push_back(services::csv_io::cell_text(r, "address"));
  }
  // The names come back without the apostrophe of the export. The list is not in the order of
  // saving: "=1+1" was added last and comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"=1+1", "Raza, \"Ali\""}));
  EXPECT_EQ(phones[1], "+44 20 7946 0958");
  EXPECT_EQ(addresses[1], "House 4\nStreet 9");
  EXPECT_EQ(customers[1].line, 3);
  const auto products = reread("products.csv");
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(services::csv_io::cell_text(products[0], "name"), "Oil; 4L \"Synthetic\"");
}

// Export, open in a spreadsheet, save as a workbook, save that back as CSV,
// import: the codes and phones keep their leading zeros, a formula-like name
// stays text, and the import finds every row it already has.
TEST_F(CsvImportTest, ASpreadsheetRoundTripChangesNothing) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "libreoffice is not installed";
  // Codes, barcodes and phones here start with zero or look like plain numbers. A spreadsheet that
  // took them for numbers would turn 007 into 7, and the import would no longer find the product.
  add_product(product("Bond 7", "007", "0012345678905"));
  add_product(product("=1+1", "0450", "5012345678900"));
  add_customer("Ali", "03001234567");
  add_customer("Bano", "0300-7654321", {{"phone2", "042 35761234"}, {"cnic", "0123456789012"}});
  add_customer("-Cyrus", "+92 321 1234567");
  const auto dir = h.root() / "trip";
  std::filesystem::create_directories(dir);
  ok("export_customers", {{"path", (dir / "customers.csv").string()}});
  ok("export_products", {{"path", (dir / "products.csv").string()}});
  // Kept in memory because the last exports of this test write over the same two files.
  const std::string customers_before = read((dir / "customers.csv").string());
  const std::string products_before = read((dir / "products.csv").string());

  // Its own profile and home, so runs side by side do not share one.
  const std::string env = "HOME='" + (h.root() / "lo-home").string() + "' ";
  const std::string profile = "-env:UserInstallation=file://" + (h.root() / "lo-profile").string();
  const std::string to_xlsx = "cd '" + dir.string() + "' && " + env + "soffice " + profile +
                              " --headless --infilter=CSV:44,34,76,1 --convert-to xlsx --outdir '" +
                              (dir / "xlsx").string() + "' customers.csv products.csv >/dev/null 2>&1";
  ASSERT_EQ(std::system(to_xlsx.c_str()), 0) << to_xlsx;
  // Unlike the first conversion this one names no input filter, as it reads workbooks and not CSV
  // text.
  const std::string to_csv = "cd '" + (dir / "xlsx").string() + "' && " + env + "soffice " + profile +
                             " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir '" +
                             (dir / "back").string() + "' customers.xlsx products.xlsx >/dev/null 2>&1";
  ASSERT_EQ(std::system(to_csv.c_str()), 0) << to_csv;

  const auto customers = (dir / "back" / "customers.csv").string();
  const auto products = (dir / "back" / "products.csv").string();
  const json cp = call_path("preview_customer_import", customers);
  // All three must be updated and none created. A phone that lost its leading zero would give
  // another key and turn up here as a new customer.
  EXPECT_EQ(counts(cp), (std::vector<std::int64_t>{3, 0, 3, 0})) << read(customers);
  EXPECT_EQ(issues(cp), std::vector<std::string>{});
  const json pp = call_path("preview_product_import", products);
  EXPECT_EQ(counts(pp), (std::vector<std::int64_t>{2, 0, 2, 0})) << read(products);
  EXPECT_EQ(issues(pp), std::vector<std::string>{});

  call_path("import_customers", customers);
  call_path("import_products", products);
  ok("export_customers", {{"path", (dir / "customers.csv").string()}});
  ok("export_products", {{"path", (dir / "products.csv").string()}});
  // Comparing the second export with the first, byte for byte, covers every exported column, also
  // those the preview counts cannot speak for.
  EXPECT_EQ(read((dir / "customers.csv").string()), customers_before);
  EXPECT_EQ(read((dir / "products.csv").string()), products_before);
}

// The import reads only its own columns; the preview names every other
// column of the file, as written in its header, so nobody imports a list
// believing a column was taken.
TEST_F(CsvImportTest, ThePreviewNamesTheColumnsItWillIgnore) {
  const json c = call_path("preview_customer_import",
                           file("c.csv", "Name,Mobile,City,mobile, ,Notes\nAli,0300-1234567,Lahore,x,,y\n"));
  // "Mobile" and "mobile" are one name apart from case and appear once, in the first spelling. The
  // blank header is not listed, and Name and City are taken in spite of their capitals. Notes is
  // ignored although a customer has such a field, as the import has no column for it.
  EXPECT_EQ(c["ignoredColumns"], json({"Mobile", "Notes"}));
  EXPECT_EQ(counts(c), (std::vector<std::int64_t>{1, 1, 0, 0}));
  const json p = call_path("preview_product_import", file("p.csv", "code,name,Price,retail_price\nA1,Oil,5,10\n"));
  // "Price" is not taken for retail_price, which the file also has and which is read.
  EXPECT_EQ(p["ignoredColumns"], json({"Price"}));
  const json none = call_path("preview_customer_import", file("n.csv", "name,phone\nAli,0300-1234567\n"));
  // With nothing ignored the key is still there and holds an empty list, so a caller can loop over
  // it without a check.
  EXPECT_EQ(none["ignoredColumns"], json::array());
}

}  // namespace
}  // namespace qalix::test
