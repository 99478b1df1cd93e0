// Transfers between warehouses, and branch-transfer files from one shop (one
// harness) to another (a second harness): the file format, the export, the
// preview and the all-or-nothing import.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "purchasing_fixture.h"
#include "services/numbering.h"
#include "services/transfer_file.h"

namespace qalix::test {
namespace {

// The transfer-file reader on a file a person names at `p`.
Result<services::transfer_file::TransferFile> read_named(const std::filesystem::path& p) {
  // Both steps hand back their error through the same Result, so a test can look at
  // error().detail() whether the opening or the parsing failed.
  auto source = ReadSource::file(p.string(), services::transfer_file::kTransferSource);
  if (!source) return std::move(source).error();
  return services::transfer_file::read_transfer_file(*source);
}

// Binary mode keeps the bytes as they are on disk, which the before-and-after comparisons rely on.
// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Old content is cut off first, and the stream closes on return, so the bytes can be read back at
// once. The parent folder must already exist: a failed open writes nothing and reports nothing.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The keys of `extra` are written last, so they can add to a line, as `unitId` or `serials` do, or
// replace its quantity.
json line(std::int64_t variant, std::int64_t qty, json extra = json::object()) {
  json l = {{"variantId", variant}, {"qtyMilli", qty}};
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

// With `to` empty the key is left out altogether rather than sent as null; the refusals test uses
// that to send a transfer with no destination.
json transfer_input(json lines, std::optional<std::int64_t> to = std::nullopt, std::string notes = "") {
  json in = {{"lines", lines}, {"notes", notes}};
  if (to) in["toWarehouseId"] = *to;
  return json{{"input", in}};
}

// Gives the tests a second warehouse, `back`, beside the harness's own `main_wh`, so that there is
// somewhere to move goods to.
class TransferTest : public StockTest {
 protected:
  // The base comes first because the module switch and the new warehouse need its open shop. The
  // module has to be on: with it off transfer_stock answers module_off.
  void SetUp() override {
    StockTest::SetUp();
    set_module("warehouses", true);
    back = add_warehouse("Back");
  }
  std::int64_t back = 0;
};

// One line without a batch is filled from the lots by expiry, earliest first, and the booking is
// made per lot. The test then checks that a refusal uses up no number.
TEST_F(TransferTest, InternalTransfersMoveLotsAndAreNumbered) {
  const auto v = add_product({.name = "Syrup", .code = "S1", .has_batches = true, .cost_paisa = 120});
  const auto a = add_batch(v, "A", "2025-01-01");
  const auto b = add_batch(v, "B", "2025-06-01");
  receive(v, main_wh, 2000, a);
  receive(v, main_wh, 5000, b);
  // 4000 is more than lot A holds, so the line takes all 2000 of A, which expires first, and 2000
  // of B's 5000, leaving 3000 there. That makes two items on one transfer.
  auto row = ok("transfer_stock", transfer_input(json::array({line(v, 4000)}), back, "  to the back  "));
  EXPECT_EQ(row["transferNo"], "TR-2610-00001");
  EXPECT_EQ(row["kind"], "internal");
  EXPECT_EQ(row["fromWarehouse"], "Main");
  EXPECT_EQ(row["toWarehouse"], "Back");
  EXPECT_EQ(row["items"], 2);
  EXPECT_EQ(row["qtyMilli"], 4000);
  EXPECT_EQ(row["notes"], "to the back");
  EXPECT_EQ(level(v, back, a), 2000);
  EXPECT_EQ(level(v, back, b), 2000);
  EXPECT_EQ(level(v, main_wh, b), 3000);
  // Two lots, each with one movement out of Main and one into Back, make four log rows.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_log WHERE source_type = 'transfer'"), 4);

  // A refused transfer leaves nothing, not even its number.
  EXPECT_EQ(refusal("transfer_stock", transfer_input(json::array({line(v, 99000)}), back)), "errors.outOfStock");
  // The month in the number follows the clock, but the sequence does not start again with it: 2610
  // gave 00001 and 2611 goes on with 00002. It is 2 and not 3 because the refused transfer above
  // was given no number.
  h.set_clock("2026-11-02T08:00:00.000Z");
  sign_in(admin_id);
  EXPECT_EQ(ok("transfer_stock", transfer_input(json::array({line(v, 1000)}), back))["transferNo"], "TR-2611-00002");
  // The format is also tried directly: year and month come from the date passed in, and {SEQ:5}
  // pads 42 with zeros to five digits.
  EXPECT_EQ(services::numbering::format_document_number("TR-{YY}{MM}-{SEQ:5}", "",
                                             date::year_month_day{date::year{2024} / 5 / 10}, 42),
            "TR-2405-00042");
  expect_levels_match_log();
}

// The cases share one stock of 5000, and since none of them may move anything, their order does
// not matter.
TEST_F(TransferTest, InternalTransferRefusals) {
  const auto v = add_product({.name = "Bolt", .code = "B1"});
  receive(v, main_wh, 5000);
  const auto closed = add_warehouse("Closed", false);
  const auto rows = log_rows();
  struct Case {
    json args;
    std::string want;
  };
  // A missing destination is answered like the source warehouse itself, and a closed warehouse
  // like an unknown one. 1500 is one and a half pieces of something counted whole. In the last
  // case the first line alone could be met from the 5000 in stock, but the second asks for 9000,
  // so neither moves.
  const Case cases[] = {
      {transfer_input(json::array({line(v, 1000)})), "errors.sameWarehouse"},
      {transfer_input(json::array({line(v, 1000)}), main_wh), "errors.sameWarehouse"},
      {transfer_input(json::array({line(v, 1000)}), closed), "errors.warehouse"},
      {transfer_input(json::array({line(v, 1000)}), 999), "errors.warehouse"},
      {transfer_input(json::array(), back), "errors.noLines"},
      {transfer_input(json::array({line(v, 1500)}), back), "errors.quantity"},
      {transfer_input(json::array({line(v, 1000)}), back, std::string(301, 'n')), "errors.tooLong"},
      {transfer_input({line(v, 1000), line(v, 9000)}, back), "errors.outOfStock"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal("transfer_stock", c.args), c.want) << c.args.dump();
  // Counting log rows as well as transfer headers would catch a refusal that came after the first
  // line had already been booked.
  EXPECT_EQ(log_rows(), rows);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transfers"), 0);
  // This comes last because the cases above need the module on to reach their own refusals.
  set_module("warehouses", false);
  EXPECT_EQ(refusal("transfer_stock", transfer_input(json::array({line(v, 1000)}), back)), "module_off");
}

// A line may be typed in one of the product's packs, as a stock-in line can:
// two boxes of a hundred move two hundred pieces, booked in the base unit
// everywhere. A unit the product is not counted in, or part of a pack
// counted whole, is refused with nothing moved.
TEST_F(TransferTest, ALineTypedInPacksMovesThatManyBaseUnits) {
  const auto tabs = add_product({.name = "Panadol", .code = "PN1"});
  // The factor is in thousandths like the quantities: 100000 means one box is 100 pieces. So 2000
  // of box is 2 x 100 pieces, which is 200000 in the base unit.
  convert(tabs, "box", "pcs", 100000);
  receive(tabs, main_wh, 500000);
  // Sends one line in the named unit and returns the transfer's row, whose qtyMilli is expected in
  // pieces whatever unit was typed.
  const auto moved = [&](std::int64_t qty, const std::string& unit_code) {
    return ok("transfer_stock", transfer_input(json::array({line(tabs, qty, {{"unitId", unit(unit_code)}})}), back));
  };
  EXPECT_EQ(moved(2000, "box")["qtyMilli"], 200000);
  EXPECT_EQ(level(tabs, main_wh), 300000);
  EXPECT_EQ(level(tabs, back), 200000);
  // The stored items are in pieces too. The sum is read before the next two moves, which would add
  // to it.
  EXPECT_EQ(scalar("SELECT SUM(qty_milli) FROM stock_transfer_items"), 200000);
  EXPECT_EQ(moved(2000, "pcs")["qtyMilli"], 2000);   // the product's own unit, named
  EXPECT_EQ(moved(1000, "dozen")["qtyMilli"], 12000);  // a shop-wide conversion
  // 500000 less 200000, 2000 and 12000 leaves 286000, the stock that the last refusal below is
  // measured against.
  EXPECT_EQ(level(tabs, main_wh), 286000);

  // A product without a unit of its own gives a pack nothing to convert into, so naming one is
  // refused even though stock is there.
  const auto loose = add_product({.name = "Loose", .code = "L1", .unit = ""});
  receive(loose, main_wh, 5000);
  const auto rows = log_rows();
  struct Case {
    json line;
    std::string want;
  };
  // One and a half boxes would come to 150 whole pieces and is still refused, so wholeness is
  // judged on the quantity as typed and not after conversion. The drum has no conversion to this
  // product's pieces.
  const Case cases[] = {
      {line(tabs, 1500, {{"unitId", unit("box")}}), "errors.wholeUnits"},
      {line(tabs, 1000, {{"unitId", unit("drum")}}), "errors.transferUnit"},
      {line(loose, 1000, {{"unitId", unit("box")}}), "errors.transferUnit"},
      {line(tabs, 3000, {{"unitId", unit("box")}}), "errors.outOfStock"},  // 300 pieces, 286 there
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal("transfer_stock", transfer_input(json::array({c.line}), back)), c.want) << c.line.dump();
  EXPECT_EQ(log_rows(), rows);
  expect_levels_match_log();
}

// Serials are matched without regard to case or dashes: "s1" and "s-2" find the units stocked as
// S1 and S2.
TEST_F(TransferTest, SerialsTravelBetweenWarehouses) {
  set_module("serials", true);
  const auto phone = add_product({.name = "Phone", .code = "P1", .is_serialized = true});
  // A serialized quantity and its serials must agree, one serial for each 1000; three units are
  // added with three names.
  ok("adjust_stock", adjust(phone, "add", 3000, {{"warehouseId", main_wh}, {"serials", {"S1", "S2", "S3"}}}));
  auto row = ok("transfer_stock", transfer_input(json::array({line(phone, 3000, {{"serials", {"s1", "s-2", "S3"}}})}), back));
  // Serial units are booked one by one, so a single line of three phones gives three items, where
  // a plain lot gives one.
  EXPECT_EQ(row["items"], 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE warehouse_id = " + std::to_string(back) +
                   " AND status = 'in_stock'"),
            3);
  // The pattern asks for a JSON array and the second condition rules out an empty one, so the
  // three item rows must all carry serials.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transfer_items WHERE serials_json LIKE '[%]' AND serials_json <> '[]'"),
            3);
  EXPECT_EQ(level(phone, back), 3000);
  auto list = ok("list_transfers");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], row["id"]);
}

// Pins the exact bytes of a file, because another shop has to read it and compute the same
// checksum. It works on the structure alone and needs no database.
TEST(TransferFileFormat, RendersTheDocumentedLayoutAndChecksum) {
  services::transfer_file::TransferFile f;
  f.format = "zuq-transfer/1";
  f.fileId = "01JTESTFILE000000000000000";
  f.fromShop = "Shop";
  f.toBranch = "North";
  f.transferNo = "TR-2405-00042";
  f.businessDate = "2024-05-10";
  // The name holds a quote, a backslash, a tab, a letter outside ASCII and a control character.
  // The expected text escapes them all but the letter, which stays as plain UTF-8. This line also
  // has both dates absent and no serials, while the next one has everything filled in.
  f.lines.push_back({"C1", "", "Name \"q\" \\ \t é \x1B", 2000, 150, "", std::nullopt, std::nullopt, {}});
  f.lines.push_back({"C2", "89", "N", 1000, 0, "B1", "2024-01-01", "2025-01-01", {"X1"}});
  f.notes = "";
  // Computed after the other fields are set, because it covers their values; a field changed later
  // would leave it stale.
  f.checksum = services::transfer_file::transfer_file_checksum(f);
  // Absent dates are written as null and not left out, an empty serial list stays on one line as
  // [], and there is no newline after the last brace.
  const std::string expected =
      "{\n"
      "  \"format\": \"zuq-transfer/1\",\n"
      "  \"fileId\": \"01JTESTFILE000000000000000\",\n"
      "  \"fromShop\": \"Shop\",\n"
      "  \"toBranch\": \"North\",\n"
      "  \"transferNo\": \"TR-2405-00042\",\n"
      "  \"businessDate\": \"2024-05-10\",\n"
      "  \"lines\": [\n"
      "    {\n"
      "      \"code\": \"C1\",\n"
      "      \"barcode\": \"\",\n"
      "      \"name\": \"Name \\\"q\\\" \\\\ \\t é \\u001b\",\n"
      "      \"qtyMilli\": 2000,\n"
      "      \"unitCostPaisa\": 150,\n"
      "      \"batchNo\": \"\",\n"
      "      \"mfgDate\": null,\n"
      "      \"expiryDate\": null,\n"
      "      \"serials\": []\n"
      "    },\n"
      "    {\n"
      "      \"code\": \"C2\",\n"
      "      \"barcode\": \"89\",\n"
      "      \"name\": \"N\",\n"
      "      \"qtyMilli\": 1000,\n"
      "      \"unitCostPaisa\": 0,\n"
      "      \"batchNo\": \"B1\",\n"
      "      \"mfgDate\": \"2024-01-01\",\n"
      "      \"expiryDate\": \"2025-01-01\",\n"
      "      \"serials\": [\n"
      "        \"X1\"\n"
      "      ]\n"
      "    }\n"
      "  ],\n"
      "  \"notes\": \"\",\n"
      "  \"checksum\": \"" +
      f.checksum +
      "\"\n"
      "}";
  EXPECT_EQ(services::transfer_file::render_transfer_file(f), expected);
  // This is the compact text with the checksum's value blank. The field was already filled in when
  // this was called, so the function empties it itself; otherwise the checksum would depend on
  // itself.
  const std::string canonical = services::transfer_file::canonical_transfer_text(f);
  // The search for a space starts at "notes" because the first line's name holds spaces of its
  // own.
  EXPECT_EQ(canonical.find(' ', canonical.find("\"notes\"")), std::string::npos);
  // The last 15 characters are the comma, the quoted key, the colon, the two quotes of the empty
  // value and the closing brace.
  EXPECT_EQ(canonical.substr(canonical.size() - 15), ",\"checksum\":\"\"}");
  EXPECT_NE(canonical.find("\"lines\":[{\"code\":\"C1\""), std::string::npos);
  // 64 lower-case hex digits; the reading test below changes letter case and expects a refusal.
  EXPECT_EQ(f.checksum.size(), 64u);
  EXPECT_EQ(f.checksum.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The checksum is taken over the values read, so layout may change freely, while a changed value
// is refused. Two refusals are told apart: transferFile for something that cannot be read as a
// transfer, transferChecksum for a readable file whose values do not match.
TEST(TransferFileFormat, ReadingVerifiesTheValuesNotTheLayout) {
  const auto dir = std::filesystem::temp_directory_path() / ("qalix-tf-" + new_ulid());
  std::filesystem::create_directories(dir);
  services::transfer_file::TransferFile f;
  f.format = "zuq-transfer/1";
  f.fileId = "F";
  f.lines.push_back({"C1", "", "N", 2000, 150, "", std::nullopt, std::nullopt, {}});
  f.checksum = services::transfer_file::transfer_file_checksum(f);
  const std::string good = services::transfer_file::render_transfer_file(f);
  // Writes the bytes over the same file and reads them back, giving "ok" or the refusal's detail
  // key, so each variation below is one comparison.
  auto read = [&](const std::string& bytes) -> std::string {
    write_file(dir / "t.json", bytes);
    auto r = read_named(dir / "t.json");
    return r.ok() ? "ok" : r.error().detail();
  };
  EXPECT_EQ(read(good), "ok");
  // Re-indented, keys moved, extra keys, absent dates: the same values.
  json doc = json::parse(good);
  // Rebuilds the document from the checksum and an unknown key, then copies the other keys in. The
  // values that count are unchanged, so the old checksum must still match.
  json moved = {{"checksum", doc["checksum"]}, {"extra", 1}};
  for (auto& [k, v] : doc.items())
    if (k != "checksum") moved[k] = v;
  // This date was null in the good file, and leaving the key out means the same. The batch number
  // further down is different: without its key the file is refused.
  moved["lines"][0].erase("mfgDate");
  moved["lines"][0]["more"] = "x";
  EXPECT_EQ(read(moved.dump(4)), "ok");
  EXPECT_EQ(read("\n " + good + " \n"), "ok");

  // The first "2000" in the text is the line's quantity. 2001 is still a well-formed number, so
  // the checksum is the one thing left to refuse it.
  std::string changed = good;
  changed.replace(changed.find("2000"), 4, "2001");
  EXPECT_EQ(read(changed), "errors.transferChecksum");
  std::string upper = good;
  for (std::size_t i = upper.find(f.checksum); i < upper.find(f.checksum) + 64; ++i)
    upper[i] = static_cast<char>(std::toupper(upper[i]));
  // A checksum made of digits alone has no letter to change; the text would then equal the good
  // one and there would be nothing to test.
  if (upper != good) {
    EXPECT_EQ(read(upper), "errors.transferChecksum");
  }

  // From here on the answer is transferFile and not transferChecksum: these files are turned away
  // for their form, though their values have changed as well.
  json no_batch = doc;
  no_batch["lines"][0].erase("batchNo");
  EXPECT_EQ(read(no_batch.dump()), "errors.transferFile");
  json wrong_tag = doc;
  wrong_tag["format"] = "zuq-transfer/2";
  EXPECT_EQ(read(wrong_tag.dump()), "errors.transferFile");
  json fraction = doc;
  // A quantity has to be an integer already in thousandths; it is neither rounded nor cut to 2000.
  fraction["lines"][0]["qtyMilli"] = 2000.5;
  EXPECT_EQ(read(fraction.dump()), "errors.transferFile");
  // Blank space around the document was accepted above, but a byte order mark before it or a stray
  // letter after it is not.
  EXPECT_EQ(read("\xEF\xBB\xBF" + good), "errors.transferFile");
  EXPECT_EQ(read(good + "x"), "errors.transferFile");
  EXPECT_EQ(read("not json"), "errors.transferFile");
  EXPECT_EQ(read("[1, 2]"), "errors.transferFile");
  // The extra key goes in ahead of the real one. A reader that kept the last of two equal keys
  // would see the original "F" and a matching checksum, so the repetition itself has to be
  // noticed.
  std::string twice = good;
  twice.insert(twice.find("\"fileId\""), "\"fileId\": \"G\",\n  ");
  EXPECT_EQ(read(twice), "errors.transferFile");
  EXPECT_EQ(read_named(dir / "missing.json").error().detail(), "errors.transferFile");
  {
    // Seeking to kMaxFileBytes and writing one byte there makes the file one byte over the limit
    // without filling the space between. The inner block closes the stream, so the full size is on
    // disk before the read.
    std::ofstream big(dir / "big.json", std::ios::binary);
    big << good;
    big.seekp(static_cast<std::streamoff>(services::transfer_file::kMaxFileBytes));
    big << ' ';
  }
  EXPECT_EQ(read_named(dir / "big.json").error().detail(), "errors.transferFile");
  std::filesystem::remove_all(dir);
}

// Two shops: this harness sends, `branch` receives.
class BranchTransferTest : public TransferTest {
 protected:
  // The sending shop is the fixture itself; the receiving one is built after it and goes away with
  // the fixture's member.
  void SetUp() override {
    TransferTest::SetUp();
    branch = std::make_unique<BranchShop>();
  }

  // The receiving shop: its own data directory, catalogue and admin.
  struct BranchShop : StockTest {
    // gtest runs SetUp for the fixture of the running test, not for an object the test makes, so
    // the constructor has to call it.
    BranchShop() { StockTest::SetUp(); }
    // The base class leaves TestBody pure virtual; without an empty body here the shop could not
    // be created as an object.
    void TestBody() override {}
    using StockTest::add_product;
    using StockTest::expect_levels_match_log;
    using StockTest::level;
    using StockTest::log_rows;
    using StockTest::main_wh;
    using StockTest::ok;
    using StockTest::refusal;
    using StockTest::scalar;
    using StockTest::set_module;
  };

  std::unique_ptr<BranchShop> branch;
  // The folder "out" is not there from the start: export_args creates it, so a test that lists the
  // parent folder or writes to this path directly must have called that first.
  std::filesystem::path file() const { return h.root() / "out" / "transfer.json"; }

  // The spaces around the notes are deliberate, as the export is expected to trim them to "sent".
  json export_args(json lines, std::string branch_name = "North") {
    std::filesystem::create_directories(file().parent_path());
    json in = {{"lines", lines}, {"notes", " sent "}};
    return {{"branch", branch_name}, {"input", in}, {"path", file().string()}};
  }
};

// Follows goods through the whole round: out of this shop into a file, previewed and refused while
// a product is missing, imported once, and one serial unit sent home again.
TEST_F(BranchTransferTest, ExportAndImportMoveStockAndSerialsOnce) {
  set_module("serials", true);
  set_module("batches_expiry", true);
  branch->set_module("serials", true);
  branch->set_module("batches_expiry", true);
  h.exec("UPDATE shop_settings SET shop_name = 'Central'");
  const auto oil = add_product({.name = "Oil", .code = "OIL", .cost_paisa = 800});
  const auto syrup = add_product({.name = "Syrup", .code = "SY", .has_batches = true, .cost_paisa = 50});
  // The phone has no code, so its barcode is all that the other shop can recognise it by.
  const auto phone = add_product({.name = "Phone", .code = "", .barcode = "PH-89", .is_serialized = true,
                                  .cost_paisa = 9000});
  const auto lot = add_batch(syrup, "L1", "2027-03-01");
  receive(oil, main_wh, 5000);
  receive(syrup, main_wh, 3000, lot);
  ok("adjust_stock", adjust(phone, "add", 2000, {{"warehouseId", main_wh}, {"serials", {"IMEI-1", "IMEI-2"}}}));

  // Two pairs of oil are four pieces on the file, as in stock.
  auto row = ok("export_branch_transfer",
                export_args({line(oil, 1000), line(oil, 2000, {{"unitId", unit("pair")}}), line(syrup, 1000),
                             line(phone, 2000, {{"serials", {"imei1", "imei 2"}}})}));
  EXPECT_EQ(row["kind"], "branch_out");
  EXPECT_EQ(row["toWarehouse"], nullptr);
  EXPECT_EQ(row["branchName"], "North");
  EXPECT_EQ(row["items"], 5);  // lots: 2 of oil, 1 of syrup, 2 serial units
  // One piece and two pairs, 1000 + 4000, take the whole 5000.
  EXPECT_EQ(level(oil, main_wh), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE status = 'transferred'"), 2);
  ASSERT_TRUE(std::filesystem::exists(file()));
  for (const auto& e : std::filesystem::directory_iterator(file().parent_path()))
    EXPECT_EQ(e.path().filename(), "transfer.json");  // no temporary file left
  auto read = read_named(file());
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read->fromShop, "Central");
  EXPECT_EQ(read->notes, "sent");
  // The file has one line per product and lot, in the order typed, so its three lines stand
  // against five items in the sender's own record.
  ASSERT_EQ(read->lines.size(), 3u);  // the two oil lines merged
  EXPECT_EQ(read->lines[0].qtyMilli, 5000);
  EXPECT_EQ(read->lines[1].batchNo, "L1");
  EXPECT_EQ(read->lines[1].expiryDate, "2027-03-01");
  // The serials were typed as "imei1" and "imei 2"; the file carries the spelling held in stock,
  // so the receiving shop stores the same text.
  EXPECT_EQ(read->lines[2].serials, (std::vector<std::string>{"IMEI-1", "IMEI-2"}));
  // The sender's transfer row keeps the id written in the file, which ties the two together.
  EXPECT_EQ(h.state().db.lock()->query_text("SELECT file_id FROM stock_transfers").value(), read->fileId);
  expect_levels_match_log();

  // The receiving shop: the phone is known by its barcode, oil by code.
  const auto b_oil = branch->add_product({.name = "Motor oil", .code = "oil", .cost_paisa = 0});
  // The phone is left out of the branch's catalogue for now, so that the preview has one missing
  // line to count. The oil is found although its code differs in case.
  const auto b_syrup = branch->add_product({.name = "Syrup", .code = "SY", .has_batches = true});
  auto preview = branch->ok("preview_branch_transfer", {{"path", file().string()}});
  EXPECT_EQ(preview["missing"], 1);
  EXPECT_EQ(preview["lines"][0]["variantId"], b_oil);
  EXPECT_EQ(preview["lines"][0]["localName"], "Motor oil");
  EXPECT_EQ(preview["lines"][0]["unitCode"], "pcs");
  EXPECT_EQ(preview["alreadyImported"], false);
  EXPECT_EQ(branch->refusal("import_branch_transfer", {{"path", file().string()}}), "errors.transferMissing");
  // Oil and syrup could have been received, but a single missing product holds back the whole
  // file.
  EXPECT_EQ(branch->log_rows(), 0);

  const auto b_phone = branch->add_product({.name = "Phone", .code = "", .barcode = "PH-89", .is_serialized = true});
  auto in = branch->ok("import_branch_transfer", {{"path", file().string()}});
  EXPECT_EQ(in["kind"], "branch_in");
  EXPECT_EQ(in["fromWarehouse"], nullptr);
  EXPECT_EQ(in["toWarehouse"], "Main");
  // On the receiving side the branch name is the sender's shop name, read from the file.
  EXPECT_EQ(in["branchName"], "Central");
  // The import counts three items, one per line of the file, serials included; the total is 5000 +
  // 1000 + 2000.
  EXPECT_EQ(in["items"], 3);
  EXPECT_EQ(in["qtyMilli"], 8000);
  EXPECT_EQ(branch->level(b_oil, branch->main_wh), 5000);
  // The branch had no lots of its own, so this one was made by the import from the batch number
  // and expiry in the file.
  const auto b_lot = branch->scalar("SELECT id FROM batches WHERE batch_no = 'L1' AND expiry_date = '2027-03-01'");
  EXPECT_EQ(branch->level(b_syrup, branch->main_wh, b_lot), 1000);
  EXPECT_EQ(branch->level(b_phone, branch->main_wh), 2000);
  EXPECT_EQ(branch->scalar("SELECT COUNT(*) FROM serials WHERE status = 'in_stock' AND serial IN ('IMEI-1', "
                           "'IMEI-2')"),
            2);
  // The branch's oil was set up with a cost of 0 and now has the 800 that came with the goods.
  EXPECT_EQ(branch->scalar("SELECT cost_paisa FROM product_variants WHERE id = " + std::to_string(b_oil)), 800);
  branch->expect_levels_match_log();

  // Once only.
  const auto rows = branch->log_rows();
  EXPECT_EQ(branch->refusal("import_branch_transfer", {{"path", file().string()}}), "errors.transferImported");
  // A preview of an imported file still works and only flags it; it is the import that refuses.
  EXPECT_EQ(branch->ok("preview_branch_transfer", {{"path", file().string()}})["alreadyImported"], true);
  EXPECT_EQ(branch->log_rows(), rows);

  // Serials sent back come home to "in_stock" with their own rows.
  const auto back_file = h.root() / "out" / "back.json";
  auto back_row = branch->ok("export_branch_transfer",
                             {{"branch", "Central"},
                              {"input", {{"lines", json::array({line(b_phone, 1000, {{"serials", {"IMEI-1"}}})})}, {"notes", ""}}},
                              {"path", back_file.string()}});
  EXPECT_EQ(back_row["items"], 1);
  ok("import_branch_transfer", {{"path", back_file.string()}});
  EXPECT_EQ(h.state().db.lock()->query_text("SELECT status FROM serials WHERE serial = 'IMEI-1'").value(), "in_stock");
  // Two phones went out and one has come back. IMEI-1 was still on record here as transferred, and
  // the import has to accept that known serial.
  EXPECT_EQ(level(phone, main_wh), 1000);
  expect_levels_match_log();
}

// The sender's export is genuine; the branch is offered damaged copies of it, written to another
// path so that the original stays whole.
TEST_F(BranchTransferTest, AChangedByteOrABadFileIsRefusedWithNothingWritten) {
  const auto oil = add_product({.name = "Oil", .code = "OIL", .cost_paisa = 800});
  receive(oil, main_wh, 5000);
  ok("export_branch_transfer", export_args(json::array({line(oil, 2000)})));
  branch->add_product({.name = "Oil", .code = "OIL"});
  const std::string good = read_file(file());
  const auto path = h.root() / "out" / "edited.json";
  // Writes the bytes and returns the import's refusal. The same path is used again and again, so a
  // case sees just its own bytes.
  auto import_bytes = [&](const std::string& bytes) {
    write_file(path, bytes);
    return branch->refusal("import_branch_transfer", {{"path", path.string()}});
  };
  std::string one_byte = good;
  // Ten characters into the matched text is the "i" of Oil, so the name becomes "OXl". The file is
  // still valid JSON and the product code is untouched, which leaves the checksum to catch it.
  one_byte[one_byte.find("\"name\": \"Oil\"") + 10] = 'X';
  EXPECT_EQ(import_bytes(one_byte), "errors.transferChecksum");
  // The right format tag is not enough when the other fields are absent.
  EXPECT_EQ(import_bytes("{\"format\": \"zuq-transfer/1\"}"), "errors.transferFile");
  EXPECT_EQ(import_bytes("plain text"), "errors.transferFile");
  EXPECT_EQ(branch->refusal("preview_branch_transfer", {{"path", (h.root() / "none.json").string()}}),
            "errors.transferFile");
  EXPECT_EQ(branch->log_rows(), 0);
  EXPECT_EQ(branch->scalar("SELECT COUNT(*) FROM stock_transfers"), 0);
}

// These files carry a correct checksum, so the refusals have to come from the import's own checks
// on the values. A matching checksum says that a file is unchanged, not that its numbers make
// sense.
TEST_F(BranchTransferTest, ImportRefusesNumbersNoSenderWrites) {
  branch->set_module("batches_expiry", true);
  const auto pcs = branch->add_product({.name = "Bolt", .code = "BOLT"});
  branch->add_product({.name = "Oil", .code = "OIL", .unit = "l"});
  branch->add_product({.name = "Syrup", .code = "SY", .has_batches = true});
  const auto path = h.root() / "crafted.json";
  // Each call gets a fresh file id, so no case can be refused as already imported, and the
  // checksum is computed last, over the values under test.
  auto crafted = [&](std::vector<services::transfer_file::FileLine> lines) {
    services::transfer_file::TransferFile f;
    f.format = "zuq-transfer/1";
    f.fileId = new_ulid();
    f.fromShop = "Elsewhere";
    f.lines = std::move(lines);
    f.checksum = services::transfer_file::transfer_file_checksum(f);
    write_file(path, services::transfer_file::render_transfer_file(f));
    return branch->refusal("import_branch_transfer", {{"path", path.string()}});
  };
  // A batch number is given just when there is an expiry, so the same helper makes lines for
  // products with and without lots.
  auto l = [](std::string code, std::int64_t qty, std::int64_t cost = 10, std::optional<std::string> expiry = {}) {
    // Written as a hostile sender would: the cost unchecked.
    using Cost = decltype(services::transfer_file::FileLine::unitCostPaisa);
    return services::transfer_file::FileLine{
        code, "", "x", test::sent_as_is(qty), Cost::from_stored(
            TestRows::key(), cost), expiry ? "B" : "", std::nullopt, expiry, {}};
  };
  // max - 500 plus 1000 is 500 past the largest 64-bit value, so the two oil lines cannot be added
  // up. Oil is counted in litres, where parts of a unit are allowed, so the odd quantity alone is
  // no reason for a refusal.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(crafted({l("BOLT", 0)}), "errors.transferFile");
  EXPECT_EQ(crafted({l("BOLT", -1000)}), "errors.transferFile");
  EXPECT_EQ(crafted({l("BOLT", 1500)}), "errors.transferFile");  // whole units only
  EXPECT_EQ(crafted({l("BOLT", 1000, -5)}), "errors.transferFile");
  EXPECT_EQ(crafted({l("OIL", max - 500), l("OIL", 1000)}), "errors.transferFile");
  EXPECT_EQ(crafted({l("SY", 1000, 10, "31/12/2027")}), "errors.transferFile");
  // The layout of this date is right but the day does not exist; the case before it has the wrong
  // layout.
  EXPECT_EQ(crafted({l("SY", 1000, 10, "2027-02-30")}), "errors.transferFile");
  EXPECT_EQ(crafted({l("BOLT", 1000), l("NOPE", 1000)}), "errors.transferMissing");
  EXPECT_EQ(branch->log_rows(), 0);
  EXPECT_EQ(branch->scalar("SELECT COUNT(*) FROM stock_transfers"), 0);
  // The refused syrup files named a batch, and none may be left behind by them.
  EXPECT_EQ(branch->scalar("SELECT COUNT(*) FROM batches"), 0);
  // A sane crafted file imports.
  EXPECT_EQ(crafted({l("OIL", 1500), l("SY", 2000, 10, "2027-12-31")}), "ok");
  // The bolt that shared a file with the unknown product was never received.
  EXPECT_EQ(branch->level(pcs, branch->main_wh), 0);
  // The path still holds the file just imported. Being imported already is answered before the
  // unknown warehouse is.
  EXPECT_EQ(branch->refusal("import_branch_transfer", {{"path", path.string()}, {"warehouseId", 999}}),
            "errors.transferImported");
}

TEST_F(BranchTransferTest, ExportRefusalsWriteNoFile) {
  const auto oil = add_product({.name = "Oil", .code = "OIL"});
  // With neither code nor barcode the receiving shop could not match the line, so the export
  // refuses it at the start.
  const auto nameless = add_product({.name = "Nameless", .code = "", .barcode = ""});
  receive(oil, main_wh, 1000);
  receive(nameless, main_wh, 1000);
  EXPECT_EQ(refusal("export_branch_transfer", export_args(json::array({line(nameless, 1000)}))), "errors.transferNeedsCode");
  EXPECT_EQ(refusal("export_branch_transfer", export_args(json::array({line(oil, 1000)}), "   ")), "errors.branchName");
  EXPECT_EQ(refusal("export_branch_transfer", export_args(json::array({line(oil, 1000)}), std::string(81, 'b'))),
            "errors.branchName");
  EXPECT_EQ(refusal("export_branch_transfer", export_args(json::array({line(oil, 2000)}))), "errors.outOfStock");
  auto no_folder = export_args(json::array({line(oil, 1000)}));
  no_folder["path"] = (h.root() / "nowhere" / "t.json").string();
  EXPECT_EQ(refusal("export_branch_transfer", no_folder), "errors.exportFailed");
  EXPECT_FALSE(std::filesystem::exists(file()));
  // export_args created this folder, so being empty means that no temporary file was left in it
  // either.
  EXPECT_TRUE(std::filesystem::is_empty(file().parent_path()));
  EXPECT_EQ(level(oil, main_wh), 1000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transfers"), 0);
  // The counter row does not exist yet, so none of the refused exports used a number.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM app_meta WHERE key = 'seq_transfer'"), 0);

  // An existing file at the path is replaced.
  write_file(file(), "old");
  ok("export_branch_transfer", export_args(json::array({line(oil, 1000)})));
  EXPECT_TRUE(read_named(file()).ok());
}

// Every way the file can fail to land at `path`. The file systems that make
// a target read-only, full or foreign are small tmpfs mounts the test makes
// (it runs as root, for which a folder's mode is no barrier) and takes down
// again in TearDown.
class ExportFailureTest : public BranchTransferTest {
 protected:
  // The rename hook is shared by the whole program and would reach the next test if it stayed set.
  // Mounts come off in reverse order, as a later one may rest on an earlier one, and before the
  // base's TearDown. MNT_DETACH takes a mount away even while something still has it open.
  void TearDown() override {
    services::transfer_file::set_transfer_rename_for_testing({});
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
      EXPECT_EQ(::umount2(it->c_str(), MNT_DETACH), 0) << *it;
    mounts_.clear();
    BranchTransferTest::TearDown();
  }

  // Mounts a tmpfs at a new folder under the test's root; empty with the
  // reason when this machine does not let the test mount.
  std::string mount_tmpfs(const std::string& name, unsigned long flags, const std::string& options) {
    const auto dir = h.root() / name;
    std::filesystem::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", flags, options.c_str()) != 0)
      return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    // Recorded after the mount has succeeded, so TearDown does not try to unmount something that
    // never was.
    mounts_.push_back(dir);
    return {};
  }

  // Makes `from` appear at `onto`, which must already exist as the same kind of thing, here a file
  // over a file. As above, an empty string means success.
  std::string bind(const std::filesystem::path& from, const std::filesystem::path& onto) {
    if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("cannot bind-mount: ") + std::strerror(errno);
    mounts_.push_back(onto);
    return {};
  }

  // Everything an export writes, row by row: levels, movements, serials,
  // transfers, their items, the counters and the audit log.
  std::string footprint() {
    // Ordering by rowid keeps the dump stable, so two equal strings mean that no row was added,
    // removed or altered in these tables.
    std::string out;
    for (const char* t : {"stock_levels", "inventory_log", "serials", "stock_transfers", "stock_transfer_items",
                          "app_meta", "audit_log"})
      out += std::string(t) + ":\n" + h.rows(std::string("SELECT * FROM ") + t + " ORDER BY rowid");
    return out;
  }

  // Every file under the test's root but the database's own folder, with its bytes.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    // A default-made iterator is the end of the walk. The loop is written out because skipping a
    // folder needs the iterator itself.
    for (auto it = std::filesystem::recursive_directory_iterator(h.root()); it != decltype(it)(); ++it) {
      if (it->path() == h.data_dir()) {
        // The database writes in its own folder during a refused export too, so the walk does not
        // go down into it.
        it.disable_recursion_pending();
        continue;
      }
      // Folders are listed with a marker, so that an empty folder left behind would show up as a
      // difference.
      out[it->path().string()] = it->is_regular_file() ? read_file(it->path()) : "<folder>";
    }
    return out;
  }

  // Goes through export_args for the folder and the branch name, then points the export elsewhere.
  // A successful one takes oil from 5000 to 3000 and phones from 2000 to 1000.
  json export_to(const std::filesystem::path& path) {
    auto args = export_args({line(oil, 2000), line(phone, 1000, {{"serials", {"IMEI-1"}}})});
    args["path"] = path.string();
    return args;
  }

  void SetUp() override {
    BranchTransferTest::SetUp();
    set_module("serials", true);
    oil = add_product({.name = "Oil", .code = "OIL", .cost_paisa = 800});
    phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true, .cost_paisa = 9000});
    receive(oil, main_wh, 5000);
    ok("adjust_stock", adjust(phone, "add", 2000, {{"warehouseId", main_wh}, {"serials", {"IMEI-1", "IMEI-2"}}}));
  }

  std::int64_t oil = 0, phone = 0;

 private:
  std::vector<std::filesystem::path> mounts_;
};

TEST_F(ExportFailureTest, AFileThatCannotBeWrittenLeavesEverythingAsItWas) {
  // Holds the first reason why a mount failed. Once it is set the later steps are passed over, and
  // the test is skipped instead of failing on a machine that forbids mounting.
  std::string why;
  // A folder at the path, with something in it.
  std::filesystem::create_directories(file() / "kept");
  write_file(file() / "kept" / "note.txt", "mine");
  // A read-only file system.
  if (why.empty()) why = mount_tmpfs("ro", MS_RDONLY, "size=64k");
  // A full one: the filler takes every page there is.
  if (why.empty()) why = mount_tmpfs("full", 0, "size=64k");
  if (why.empty()) {
    // 64 blocks of 4096 bytes are four times what the mount can hold, so the loop ends on a failed
    // write. Flushing each block brings that failure to the stream straight away instead of
    // leaving it in a buffer.
    std::ofstream filler(h.root() / "full" / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
  }
  // A file of another file system mounted over the path.
  if (why.empty()) why = mount_tmpfs("other", 0, "size=64k");
  if (why.empty()) {
    // The file to be covered has to exist before the bind. Afterwards the path is a mount point,
    // and a rename cannot replace one, although its folder can be written to as usual.
    write_file(h.root() / "other" / "t.json", "theirs");
    write_file(h.root() / "out" / "mounted.json", "ours");
    why = bind(h.root() / "other" / "t.json", h.root() / "out" / "mounted.json");
  }
  if (!why.empty()) GTEST_SKIP() << why;

  // Taken once, after the mounts and the filler are in place, so every failure is compared with
  // the same starting state and small leftovers could not add up unseen.
  const auto before = footprint();
  const auto files_before = files();
  for (const auto& path : {file(), h.root() / "ro" / "t.json", h.root() / "full" / "t.json",
                           h.root() / "out" / "mounted.json"}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(refusal("export_branch_transfer", export_to(path)), "errors.exportFailed");
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(files(), files_before);
  }

  // The retry to a good path takes the goods out once.
  const auto good = h.root() / "out" / "good.json";
  // Four failed exports came before this, and it still gets the first number.
  EXPECT_EQ(ok("export_branch_transfer", export_to(good))["transferNo"], "TR-2610-00001");
  EXPECT_EQ(level(oil, main_wh), 3000);
  EXPECT_EQ(level(phone, main_wh), 1000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE status = 'transferred'"), 1);
  EXPECT_TRUE(read_named(good).ok());
  expect_levels_match_log();
}

TEST_F(ExportFailureTest, ARenameThatFailsAfterCommitUndoesTheTransfer) {
  // A folder with a file in it appears at the path between the checks and the rename.
  services::transfer_file::set_transfer_rename_for_testing(
      [](const std::filesystem::path& from, const std::filesystem::path& to) {
        // The hook puts the obstacle in place and then does the real rename, so the error it
        // returns is the system's own.
        std::filesystem::create_directories(to);
        write_file(to / "late.txt", "late");
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        return ec;
      });
  // The full footprint would not do here: the transfer was committed and then undone, so the audit
  // log and the transfer's row do change. What must come back exactly is the stock and the state
  // of the serials.
  const auto levels = h.rows("SELECT variant_id, warehouse_id, batch_id, qty_milli FROM stock_levels ORDER BY id");
  const auto serials = h.rows("SELECT id, status, warehouse_id FROM serials ORDER BY id");
  // The highest id so far marks where the new entries begin; COALESCE gives 0 for an empty log.
  const auto audit = scalar("SELECT COALESCE(MAX(id), 0) FROM audit_log");
  EXPECT_EQ(refusal("export_branch_transfer", export_to(file())), "errors.exportFailed");
  EXPECT_EQ(h.rows("SELECT variant_id, warehouse_id, batch_id, qty_milli FROM stock_levels ORDER BY id"), levels);
  EXPECT_EQ(h.rows("SELECT id, status, warehouse_id FROM serials ORDER BY id"), serials);
  EXPECT_EQ(h.rows("SELECT action, entity_id FROM audit_log WHERE id > " + std::to_string(audit) + " ORDER BY id"),
            "transfer_out|1|\ntransfer_out_undone|1|\n");
  // The row stays as a cancelled transfer rather than being deleted, and the list leaves it out.
  EXPECT_EQ(h.rows("SELECT status FROM stock_transfers"), "cancelled|\n");
  EXPECT_EQ(ok("list_transfers"), json::array());
  EXPECT_EQ(ok("check_integrity")["audit"]["ok"], true);
  expect_levels_match_log();
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(file().parent_path()), {}),
            std::vector<std::filesystem::path>{file()});  // the late folder only, no temporary file

  // Once the path is free the export goes through, under the next number.
  services::transfer_file::set_transfer_rename_for_testing({});
  std::filesystem::remove_all(file());
  // The undone transfer had been committed with 00001 and keeps it, unlike an export refused
  // before the commit.
  EXPECT_EQ(ok("export_branch_transfer", export_to(file()))["transferNo"], "TR-2610-00002");
  EXPECT_EQ(level(oil, main_wh), 3000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE status = 'transferred'"), 1);
  EXPECT_EQ(ok("list_transfers").size(), 1u);
  expect_levels_match_log();
}

TEST_F(ExportFailureTest, AnExportCommittedWhenTheProgramStoppedGetsItsFileOnRestart) {
  // The program stops right after COMMIT: the rename is never made.
  services::transfer_file::set_transfer_rename_for_testing(
      [](const std::filesystem::path&, const std::filesystem::path&) { return std::error_code(); });
  // The hook reports success without renaming, so the export takes its file as delivered and
  // answers with the transfer's row.
  const auto row = ok("export_branch_transfer", export_to(file()));
  // The real rename must be back before the restart, since the start-up finishes the move with it.
  services::transfer_file::set_transfer_rename_for_testing({});
  EXPECT_FALSE(std::filesystem::exists(file()));
  const auto left = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(file().parent_path()), {});
  ASSERT_EQ(left.size(), 1u);  // the temporary file, whole

  h.restart();
  const auto read = read_named(file());
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read->transferNo, row["transferNo"]);
  // The file that turned up is the one this transfer wrote, not a new one under another id.
  EXPECT_EQ(h.rows("SELECT file_id FROM stock_transfers"), read->fileId + "|\n");
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(file().parent_path()), {}),
            std::vector<std::filesystem::path>{file()});
  // The start-up completes the export and does not undo it, so the transfer still counts as done.
  EXPECT_EQ(h.rows("SELECT status FROM stock_transfers"), "done|\n");
  // The record of the move is used once.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM app_meta WHERE key = 'pending_transfer_export'"), 0);

  // The next restart leaves the file alone, and so does one after an export
  // that was undone (its temporary file is gone).
  h.restart();
  sign_in(admin_id);
  EXPECT_TRUE(read_named(file()).ok());
  const auto other = h.root() / "out" / "other.json";
  // This hook fails without touching the disk, so the export is undone and takes away its
  // temporary file. The restart that follows must not bring that file back.
  services::transfer_file::set_transfer_rename_for_testing(
      [](const std::filesystem::path&, const std::filesystem::path&) {
        return std::make_error_code(std::errc::permission_denied);
      });
  auto oil_only = export_args(json::array({line(oil, 1000)}));
  oil_only["path"] = other.string();
  EXPECT_EQ(refusal("export_branch_transfer", oil_only), "errors.exportFailed");
  services::transfer_file::set_transfer_rename_for_testing({});
  h.restart();
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(file().parent_path()), {}),
            std::vector<std::filesystem::path>{file()});
}

// The commands that take goods out answer a line whose variant is unknown,
// deleted or not stock alike.
class StockOutTest : public PurchasingTest {
 protected:
  // transfer_stock is one of the commands compared and needs the warehouses module and a second
  // warehouse; without them it would refuse for another reason.
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("warehouses", true);
    back = add_warehouse("Back");
  }
  std::int64_t back = 0;
};

TEST_F(StockOutTest, EveryStockOutCommandAnswersAGoneProductAlike) {
  const auto sup = supplier("Oils Ltd");
  const auto dead = add_product({.name = "Old", .code = "OLD"});
  // The stock is received before the product is deleted, so an answer of productGone cannot be
  // mistaken for a lack of stock.
  receive(dead, main_wh, 1000);
  // The mark is set on the product while the lines name its variant, so a command has to look at
  // both.
  h.exec("UPDATE products SET deleted_at = 'x' WHERE id = " + std::to_string(product_of(dead)));
  const auto wash = add_product({.name = "Wash", .code = "W", .kind = "service"});
  const auto out = h.root() / "t.json";
  // Builds the one-line list that the commands share; `extra` adds what a single command needs, as
  // the supplier return does with its cost.
  auto lines = [](std::int64_t v, json extra = json::object()) {
    json l = {{"variantId", v}, {"batchId", nullptr}, {"qtyMilli", 1000}};
    l.update(extra);
    return json::array({l});
  };
  const std::function<json(std::int64_t)> commands[] = {
      [&](std::int64_t v) {
        const json in = {{"supplierId", sup},
                         {"warehouseId", nullptr},
                         {"lines", lines(v, {{"unitCostPaisa", nullptr}})},
                         {"reason", "bad goods"}};
        return json{{"input", in}};
      },
      [&](std::int64_t v) { return json{{"input", {{"toWarehouseId", back}, {"lines", lines(v)}, {"notes", ""}}}}; },
      [&](std::int64_t v) {
        return json{{"branch", "North"}, {"input", {{"lines", lines(v)}, {"notes", ""}}}, {"path", out.string()}};
      },
  };
  // Names and builders are paired by position, so a command added to one array needs its place in
  // the other.
  const char* names[] = {"return_to_supplier", "transfer_stock", "export_branch_transfer"};
  const auto rows = log_rows();
  // Three commands with three kinds of variant make nine refusals: 999 was never created, `dead`
  // is deleted and `wash` is a service, which has no stock.
  for (std::size_t c = 0; c < 3; ++c)
    for (const std::int64_t v : {std::int64_t{999}, dead, wash})
      EXPECT_EQ(refusal(names[c], commands[c](v)), "errors.productGone") << names[c] << " " << v;
  EXPECT_EQ(log_rows(), rows);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace qalix::test
