// Serial and batch numbers at every door that brings goods in: a purchase
// order, its receiving, a direct stock-in, a stock adjustment and a
// branch-transfer file. A mark outside the rule (no letter or digit, over 40
// characters, a control character) is refused by each door with its own key
// and nothing is written; the same door takes a good mark.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "purchasing_fixture.h"
#include "services/transfer_file.h"

namespace qalix::test {
namespace {

class StockMarks : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    set_module("serials", true);
    set_module("batches_expiry", true);
    phone = add_product({.name = "Phone", .code = "PH", .is_serialized = true});
    syrup = add_product({.name = "Syrup", .code = "SY", .has_batches = true});
    sup = supplier("Acme");
  }

  // A door and the key it refuses a bad mark with.
  struct Door {
    std::string name;
    std::string key;
    std::function<Answer(const std::string& mark)> call;
  };

  // A branch-transfer file of one line of `code`, with the batch number or
  // the serial, checksummed as a sender would; its path.
  std::string branch_file(const std::string& code, const std::string& batch_no, json serials) {
    services::transfer_file::TransferFile f;
    f.format = "zuq-transfer/1";
    f.fileId = new_ulid();
    f.fromShop = "North";
    services::transfer_file::FileLine l;
    l.code = code;
    l.name = "x";
    l.qtyMilli = 1000;
    l.unitCostPaisa = 10;
    l.batchNo = batch_no;
    if (!batch_no.empty()) l.expiryDate = "2027-12-31";
    for (const auto& s : serials) l.serials.push_back(s.get<std::string>());
    f.lines.push_back(l);
    f.checksum = services::transfer_file::transfer_file_checksum(f);
    const auto path = h.root() / ("branch-" + f.fileId + ".json");
    std::ofstream(path, std::ios::binary) << services::transfer_file::render_transfer_file(f);
    return path.string();
  }

  std::vector<Door> serial_doors() {
    const auto line_with = [this](const std::string& s) {
      return line(phone, 1000, 100, {{"serials", json::array({s})}});
    };
    // The order that receiving receives, saved before any refusal is tried.
    const auto po = ok("save_purchase_order", {{"id", nullptr},
                                               {"input", input(sup, json::array({line(phone, 1000, 100)}))},
                                               {"ordered", true}});
    return {
        {"stock_in", "errors.serialInvalid",
         [=, this](const std::string& s) { return stock_in(input(sup, json::array({line_with(s)}))); }},
        {"receiving", "errors.serialInvalid",
         [=, this](const std::string& s) {
           return receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000, {{"serials", {s}}})}));
         }},
        {"adjust_stock", "errors.serialInvalid",
         [this](const std::string& s) { return h.call("adjust_stock", adjust(phone, "add", 1000, {{"serials", {s}}})); }},
        {"preview_branch_transfer", "errors.transferFile",
         [this](const std::string& s) {
           return h.call("preview_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}});
         }},
        {"import_branch_transfer", "errors.transferFile",
         [this](const std::string& s) {
           return h.call("import_branch_transfer", {{"path", branch_file("PH", "", json::array({s}))}});
         }},
    };
  }

  std::vector<Door> batch_doors() {
    const auto line_with = [this](const std::string& b) { return line(syrup, 1000, 100, {{"batchNo", b}}); };
    const auto po = ok("save_purchase_order", {{"id", nullptr},
                                               {"input", input(sup, json::array({line(syrup, 1000, 100)}))},
                                               {"ordered", true}});
    return {
        {"save_purchase_order", "errors.tooLong",
         [=, this](const std::string& b) { return save(input(sup, json::array({line_with(b)}))); }},
        {"stock_in", "errors.tooLong",
         [=, this](const std::string& b) { return stock_in(input(sup, json::array({line_with(b)}))); }},
        {"receiving", "errors.tooLong",
         [=, this](const std::string& b) {
           return receive_po(po["id"], json::array({recv(po["items"][0]["id"], 1000,
                                                         {{"batchNo", b}, {"expiryDate", "2027-12-31"}})}));
         }},
        {"preview_branch_transfer", "errors.transferFile",
         [this](const std::string& b) {
           return h.call("preview_branch_transfer", {{"path", branch_file("SY", b, json::array())}});
         }},
        {"import_branch_transfer", "errors.transferFile",
         [this](const std::string& b) {
           return h.call("import_branch_transfer", {{"path", branch_file("SY", b, json::array())}});
         }},
    };
  }

  // The stock, serial, batch, order and transfer rows, the order lines'
  // batch numbers and the audit trail.
  std::string written() {
    return footprint() + " transfers=" + std::to_string(scalar("SELECT COUNT(*) FROM stock_transfers")) +
           " batch numbers=" + h.rows("SELECT group_concat(batch_no, '/') FROM purchase_order_items");
  }

  std::int64_t phone = 0, syrup = 0, sup = 0;
};

TEST_F(StockMarks, ABadSerialIsRefusedAtEveryDoorThatTakesOne) {
  const std::pair<std::string, std::string> bad[] = {
      {"no letter or digit", "--"},
      {"41 characters", std::string(41, 'S')},
      {"200 characters", std::string(200, 'S')},
      {"41 characters between blanks", "  " + std::string(41, 'S') + "  "},
      {"an escape sequence", "SN\x1b[2J1"},
      {"a C0 control", "S\x01N"},
      {"a C1 control", "SN\xc2\x9b"},
  };
  int n = 0;
  for (const auto& door : serial_doors()) {
    for (const auto& [what, serial] : bad) {
      SCOPED_TRACE(door.name + ": " + what);
      const auto before = written();
      const auto a = door.call(serial);
      EXPECT_EQ(a.message_key(), door.key) << a;
      EXPECT_EQ(written(), before);
    }
    // The same door takes a good serial of 40 characters.
    SCOPED_TRACE(door.name + ": a good serial");
    const std::string good = "SN" + std::to_string(++n) + std::string(37, '0');
    const auto a = door.call(" " + good + " ");
    EXPECT_TRUE(a.ok()) << a;
    if (door.name != "preview_branch_transfer") {
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials WHERE serial = '" + good + "'"), 1);
    }
  }
}

TEST_F(StockMarks, ABlankSerialInABranchFileIsRefused) {
  // Typed at the other doors a blank entry is dropped; a file must carry one
  // serial per unit.
  for (const char* door : {"preview_branch_transfer", "import_branch_transfer"}) {
    SCOPED_TRACE(door);
    EXPECT_EQ(h.call(door, {{"path", branch_file("PH", "", json::array({"   "}))}}).message_key(),
              "errors.transferFile");
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM serials"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_transfers"), 0);
}

TEST_F(StockMarks, ABadBatchNumberIsRefusedAtEveryDoorThatTakesOne) {
  const std::pair<std::string, std::string> bad[] = {
      {"41 characters", std::string(41, 'B')},
      {"an escape and 67 characters", "\x1b" + std::string(67, 'B')},
      {"an escape sequence", "B1\x1b[31m"},
      {"a bell", "B\x07"},
      {"a C1 control", "B\xc2\x85\xc2\x90"},
  };
  int n = 0;
  for (const auto& door : batch_doors()) {
    for (const auto& [what, batch_no] : bad) {
      SCOPED_TRACE(door.name + ": " + what);
      const auto before = written();
      const auto a = door.call(batch_no);
      EXPECT_EQ(a.message_key(), door.key) << a;
      EXPECT_EQ(written(), before);
    }
    // The same door takes a good number of 40 characters, trimmed.
    SCOPED_TRACE(door.name + ": a good number");
    const std::string good = "B" + std::to_string(++n) + std::string(38, '0');
    const auto a = door.call("  " + good + " ");
    EXPECT_TRUE(a.ok()) << a;
  }
  // Each door that stores a batch stored the trimmed number.
  for (const char* good : {"B2", "B3", "B5"})
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM batches WHERE batch_no = '" + std::string(good) + std::string(38, '0') +
                     "'"),
              1)
        << good;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM purchase_order_items WHERE batch_no = 'B1" + std::string(38, '0') + "'"), 1);
}

}  // namespace
}  // namespace qalix::test
