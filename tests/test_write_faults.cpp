// Every write under a failing disk, as SQLite tests itself: for N = 1, 2, 3,
// … the Nth file write of the command fails (an I/O error once, or a full
// disk from then on) until the command makes fewer than N writes. Each
// failure is answered as an error, leaves every table exactly as it was (read
// back through a fresh connection), leaves no backup file behind, and the
// same command without the fault then succeeds. (The backup, whose writes
// are mostly one page copy after another, takes every N among its first and
// last writes and every ninth between.) For a command that writes a file a
// person named (an export), the program's own writes of that file take their
// turn among the failing writes too: a failure leaves no file behind, whole
// or partial, and a failed write of the file itself is answered as the
// export's refusal, "errors.exportFailed". A write added later is one row of
// the table below.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "app/startup.h"
#include "db/connection.h"
#include "fault_injection.h"
#include "undo_fixture.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

struct Mode {
  const char* name;
  fault::Failure failure;
  bool sticky;
};

class WriteFaultTest;

// One write command: made ready once, then called again and again (each
// call is the same kind of change on the shop as it stands).
struct Writer {
  const char* name;
  std::function<void(WriteFaultTest&)> prepare;
  std::function<Answer(WriteFaultTest&, int attempt)> attempt;
  // 1: every N. A writer whose writes are mostly one repeated step (a
  // backup copies the file page by page) takes every N among its first and
  // last kEdge writes and every `stride`-th between them.
  long stride = 1;
  // true: the command writes a file of its own (an export), whose writes
  // fail in turn with the database's.
  bool program_files = false;
};

constexpr long kEdge = 40;

class WriteFaultTest : public UndoTest, public ::testing::WithParamInterface<std::tuple<Writer, Mode>> {
 public:
  // The writers of the table use the shop's helpers.
  using UndoTest::draft_json;
  using UndoTest::draft_of;
  using UndoTest::give_back;
  using UndoTest::h;
  using UndoTest::item_ids;
  using UndoTest::line;
  using UndoTest::modules;
  using UndoTest::product_line;
  using UndoTest::return_input;
  using UndoTest::type_id;

  void SetUp() override {
    UndoTest::SetUp();
    modules({"credit", "purchase_orders"});
    product(1, "stock", "pcs", 1000, 600);
    product(2, "stock", "pcs", 2500, 1500);
    stock_in(1, 10'000'000);
    stock_in(2, 10'000'000);
    customer(7);
  }

  // Every row of every table (sorted within a table), read through a
  // connection of its own: what a restart would find on disk.
  std::string dump() {
    auto conn = db::Connection::open(h.data_dir() / app::kDatabaseFile, SQLITE_OPEN_READONLY);
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return {};
    std::vector<std::string> tables;
    {
      auto st = conn->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").value();
      while (st.step().value()) tables.emplace_back(st.text_at(0).value());
    }
    std::string out;
    for (const auto& t : tables) {
      auto st = conn->prepare("SELECT * FROM \"" + t + "\"");
      EXPECT_TRUE(st.ok()) << t;
      if (!st.ok()) continue;
      std::vector<std::string> rows;
      while (st->step().value()) {
        std::string row;
        for (int i = 0; i < st->column_count(); ++i) row += std::string(st->lenient_text_at(i).value_or("NULL")) + "|";
        rows.push_back(std::move(row));
      }
      std::sort(rows.begin(), rows.end());
      out += "[" + t + "]\n";
      for (const auto& r : rows) out += r + "\n";
    }
    return out;
  }

  // The files of the backups folder.
  std::vector<std::string> backup_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(h.data_dir() / "backups", ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The folder of the files a person names (exports), outside the data folder.
  fs::path out_dir() { return h.root() / "out"; }
  std::vector<std::string> out_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out_dir(), ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A file the command reads, written before the call.
  fs::path write_file(const std::string& name, const std::string& text) {
    fs::create_directories(h.root() / "in");
    const auto path = h.root() / "in" / name;
    std::ofstream(path) << text;
    return path;
  }

  Answer sell_now() {
    return h.call("save_invoice", {{"draft", draft_json(draft_of({product_line(1, 1000)}))}});
  }

  std::string today;
  std::int64_t invoice_id = 0;
  std::int64_t item_id = 0;
  std::int64_t po_id = 0;
  json po_item;
  std::int64_t vehicle_id = 0;
  std::int64_t job_id = 0;
};

// A card of customer 7's car: a part of product 1 and a line of labour.
json job_card(const WriteFaultTest& t, int attempt) {
  json part = {{"variantId", 1}, {"qtyMilli", 1000 + (attempt % 3) * 1000}, {"pricePaisa", 1000}, {"notes", ""}};
  json labour = {{"description", "Oil change"}, {"mechanicStaffId", nullptr}, {"hoursMilli", 500},
                 {"amountPaisa", 2000 + attempt}};
  return {{"customerId", 7},   {"vehicleId", t.vehicle_id},  {"fuelLevel", "1/2"},  {"complaints", "Noise"},
          {"checklist", json::array()}, {"parts", json::array({part})}, {"labour", json::array({labour})},
          {"notes", ""}};
}

Answer sell(WriteFaultTest& t, int attempt) {
  auto d = WriteFaultTest::draft_of({WriteFaultTest::product_line(1, 1000 + (attempt % 3) * 1000),
                                     WriteFaultTest::product_line(2, 1000)});
  if (attempt % 2 == 1) {  // half on credit
    d.customerId = 7;
    d.payInFull = false;
    d.payments = {{t.type_id("cash"), 500, ""}};
  }
  return t.h.call("save_invoice", {{"draft", WriteFaultTest::draft_json(d)}});
}

const Writer kWriters[] = {
    {"save_invoice", [](WriteFaultTest&) {}, sell},
    {"edit_invoice",
     [](WriteFaultTest& t) {
       auto r = sell(t, 1);
       ASSERT_TRUE(r.ok()) << r;
       t.invoice_id = r.body["invoice"]["id"].get<std::int64_t>();
     },
     [](WriteFaultTest& t, int attempt) {
       auto d = WriteFaultTest::draft_of({WriteFaultTest::product_line(1, 2000 + (attempt % 2) * 1000)});
       d.customerId = 7;
       d.payInFull = false;
       d.payments = {{t.type_id("cash"), 700, ""}};
       return t.h.call("edit_invoice", {{"id", t.invoice_id},
                                        {"draft", WriteFaultTest::draft_json(d)},
                                        {"reason", "wrong quantity"}});
     }},
    {"create_return",
     [](WriteFaultTest& t) {
       auto d = WriteFaultTest::draft_of({WriteFaultTest::product_line(1, 5'000'000)});
       auto r = t.h.call("save_invoice", {{"draft", WriteFaultTest::draft_json(d)}});
       ASSERT_TRUE(r.ok()) << r;
       t.invoice_id = r.body["invoice"]["id"].get<std::int64_t>();
       t.item_id = t.item_ids(t.invoice_id).at(0);
     },
     [](WriteFaultTest& t, int attempt) {
       return t.give_back(WriteFaultTest::return_input(
           t.invoice_id, json::array({WriteFaultTest::line(t.item_id, 1000, attempt % 2 == 0)})));
     }},
    {"receive_purchase_order",
     [](WriteFaultTest& t) {
       auto s = t.h.call("save_supplier", {{"id", nullptr},
                                           {"input",
                                            {{"companyName", "Mill"}, {"contactPerson", ""}, {"phone", ""},
                                             {"phone2", ""}, {"email", ""}, {"address", ""}, {"city", ""},
                                             {"ntn", ""}, {"notes", ""}, {"isActive", true}}}});
       ASSERT_TRUE(s.ok()) << s;
       json line = {{"variantId", 2},     {"unitId", nullptr},           {"qtyMilli", 5'000'000},
                    {"pricePaisa", 1400}, {"retailPricePaisa", nullptr}, {"discountedPricePaisa", nullptr},
                    {"updatePrices", false}, {"batchNo", ""}, {"mfgDate", nullptr}, {"expiryDate", nullptr}};
       json in = {{"supplierId", s.body["id"]}, {"warehouseId", nullptr}, {"supplierInvoiceNo", ""},
                  {"lines", json::array({line})}, {"discountPaisa", 0}, {"otherChargesPaisa", 0},
                  {"notes", ""},                 {"billImage", {{"kind", "keep"}}}};
       auto po = t.h.call("save_purchase_order", {{"id", nullptr}, {"input", in}, {"ordered", true}});
       ASSERT_TRUE(po.ok()) << po;
       t.po_id = po.body["id"].get<std::int64_t>();
       t.po_item = po.body["items"][0]["id"];
     },
     [](WriteFaultTest& t, int attempt) {
       json recv = {{"poItemId", t.po_item}, {"qtyMilli", 1000}, {"batchNo", ""}, {"mfgDate", nullptr},
                    {"expiryDate", nullptr}};
       json pay = {{"amountPaisa", attempt % 2 == 0 ? 0 : 1400}, {"paymentTypeId", nullptr}, {"reference", ""}};
       return t.h.call("receive_purchase_order",
                       {{"id", t.po_id}, {"input", {{"lines", json::array({recv})}, {"close", false}, {"pay", pay}}}});
     }},
    // Each attempt closes another earlier day (a closed day closes once).
    {"close_day",
     [](WriteFaultTest& t) {
       ASSERT_TRUE(t.sell_now().ok());
       auto day = t.h.call("cash_day", {{"date", nullptr}});
       ASSERT_TRUE(day.ok()) << day;
       t.today = day.body["businessDate"].get<std::string>();
     },
     [](WriteFaultTest& t, int attempt) {
       int y = 0;
       unsigned m = 0, d = 0;
       std::sscanf(t.today.c_str(), "%d-%u-%u", &y, &m, &d);
       const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::year{y} / m / d} -
                                             std::chrono::days{attempt}};
       char text[32];
       std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
       return t.h.call("close_day", {{"input",
                                      {{"businessDate", text},
                                       {"countedPaisa", 0},
                                       {"denominations", nullptr},
                                       {"note", "counted"}}}});
     }},
    // Each attempt imports a file of two new products (and, after the first,
    // changes the price of one already there).
    {"import_products", [](WriteFaultTest&) {},
     [](WriteFaultTest& t, int attempt) {
       const auto path = t.h.data_dir() / ("import-" + std::to_string(attempt) + ".csv");
       {
         std::ofstream out(path);
         out << "code,name,retail_price\n"
             << "NEW-" << attempt << "-A,New " << attempt << " A,12.50\n"
             << "NEW-" << attempt << "-B,New " << attempt << " B,40\n";
         if (attempt > 0) out << "NEW-0-A,New 0 A," << 10 + attempt << "\n";
       }
       return t.h.call("import_products", {{"path", path.string()}});
     }},
    {"backup_now", [](WriteFaultTest&) {}, [](WriteFaultTest& t, int) { return t.h.call("backup_now"); }, 9},
    // A customer who owes a credit bill pays some of it, or more (an advance).
    {"receive_payment",
     [](WriteFaultTest& t) {
       auto r = sell(t, 1);
       ASSERT_TRUE(r.ok()) << r;
     },
     [](WriteFaultTest& t, int attempt) {
       return t.h.call("receive_payment", {{"input",
                                            {{"customerId", 7},
                                             {"amountPaisa", attempt % 2 == 0 ? 300 : 5000},
                                             {"paymentTypeId", nullptr},
                                             {"reference", ""},
                                             {"note", "part"}}}});
     }},
    // A new card with a part and labour, or the first card's part changed.
    {"save_job_card",
     [](WriteFaultTest& t) {
       t.modules({"vehicles", "services", "job_cards"});
       auto car = t.h.call("save_vehicle", {{"id", nullptr},
                                            {"input",
                                             {{"customerId", 7}, {"regNo", "LEA-1234"}, {"vehicleType", "car"},
                                              {"make", "Toyota"}, {"model", "Corolla"}, {"color", ""},
                                              {"notes", ""}, {"isActive", true}}}});
       ASSERT_TRUE(car.ok()) << car;
       t.vehicle_id = car.body["vehicles"][0]["id"].get<std::int64_t>();
       auto r = t.h.call("save_job_card", {{"id", nullptr}, {"input", job_card(t, 0)}});
       ASSERT_TRUE(r.ok()) << r;
       t.job_id = r.body["id"].get<std::int64_t>();
     },
     [](WriteFaultTest& t, int attempt) {
       const json id = attempt % 2 == 0 ? json(nullptr) : json(t.job_id);
       return t.h.call("save_job_card", {{"id", id}, {"input", job_card(t, attempt)}});
     }},
    // Money into and out of the drawer.
    {"add_cash_entry", [](WriteFaultTest&) {},
     [](WriteFaultTest& t, int attempt) {
       return t.h.call("add_cash_entry", {{"input",
                                           {{"kind", attempt % 2 == 0 ? "from_owner" : "other_in"},
                                            {"amountPaisa", 1000 + attempt},
                                            {"note", "float"}}}});
     }},
    // Each attempt imports a file of two new customers, one with a car (and,
    // after the first, renames one already there, found by phone).
    {"import_customers", [](WriteFaultTest& t) { t.modules({"vehicles"}); },
     [](WriteFaultTest& t, int attempt) {
       auto phone = [](int n) {
         const std::string digits = std::to_string(1'000'000 + n);
         return "0300" + digits.substr(digits.size() - 7);
       };
       std::string text = "name,phone,reg_no,make\n";
       text += "Buyer " + std::to_string(attempt) + " A," + phone(2 * attempt) + ",LEA-" +
               std::to_string(100 + attempt) + ",Honda\n";
       text += "Buyer " + std::to_string(attempt) + " B," + phone(2 * attempt + 1) + ",,\n";
       if (attempt > 0) text += "Buyer renamed " + std::to_string(attempt) + "," + phone(0) + ",,\n";
       const auto path = t.write_file("customers-" + std::to_string(attempt) + ".csv", text);
       return t.h.call("import_customers", {{"path", path.string()}});
     }},
    // The sales report as a CSV file: it reads the books and writes no row,
    // so only the file's own write fails.
    {"export_report", [](WriteFaultTest& t) { ASSERT_TRUE(t.sell_now().ok()); },
     [](WriteFaultTest& t, int attempt) {
       fs::create_directories(t.out_dir());
       const json headers = {"Date", "Bill", "Customer", "Items", "Discount", "Tax", "Total", "Paid", "Credit", "By"};
       return t.h.call("export_report",
                       {{"id", "sales"},
                        {"filter", {{"dateFrom", "2026-12-01"}, {"dateTo", "2026-12-13"}}},
                        {"format", "csv"},
                        {"labels", {{"title", "Sales"}, {"subtitle", ""}, {"total", "Total"}, {"headers", headers}}},
                        {"path", (t.out_dir() / ("sales-" + std::to_string(attempt) + ".csv")).string()}});
     },
     1, true},
    // Goods sent to another branch: the stock leaves and the file is written,
    // both or neither.
    {"export_branch_transfer", [](WriteFaultTest&) {},
     [](WriteFaultTest& t, int attempt) {
       fs::create_directories(t.out_dir());
       json line = {{"variantId", 1 + attempt % 2}, {"qtyMilli", 1000}};
       return t.h.call("export_branch_transfer",
                       {{"branch", "North"},
                        {"input", {{"lines", json::array({line})}, {"notes", ""}}},
                        {"path", (t.out_dir() / ("transfer-" + std::to_string(attempt) + ".json")).string()}});
     },
     1, true},
};

const Mode kModes[] = {
    {"io_error_once", fault::Failure::io_error, false},
    {"disk_full", fault::Failure::disk_full, true},
};

TEST_P(WriteFaultTest, EachFailedWriteLeavesTheDatabaseAsItWas) {
  const auto& [writer, mode] = GetParam();
  ASSERT_NO_FATAL_FAILURE(writer.prepare(*this));
  int attempt = 0;
  long failures = 0;
  // The writes one unfailed call makes, for a writer taken with a stride.
  long total = 0;
  if (writer.stride > 1) {
    fault::arm(1'000'000'000, mode.failure, mode.sticky, writer.program_files);
    const Answer counted = writer.attempt(*this, attempt++);
    total = fault::writes_seen();
    fault::disarm();
    ASSERT_TRUE(counted.ok()) << counted;
  }
  auto next = [&, stride = writer.stride](long n) {
    const bool edge = n < kEdge || n >= total - kEdge;
    return stride == 1 || edge ? n + 1 : n + stride;
  };
  for (long n = 1;; n = next(n)) {
    ASSERT_LT(n, 2000) << "the command never got through";
    SCOPED_TRACE(std::string(writer.name) + " with write " + std::to_string(n) + " failing");
    const std::string before = dump();
    const auto files_before = backup_files();
    const auto out_before = out_files();
    fault::arm(n, mode.failure, mode.sticky, writer.program_files);
    const Answer r = writer.attempt(*this, attempt++);
    fault::disarm();
    if (!fault::fired()) {
      EXPECT_TRUE(r.ok()) << r;
      break;
    }
    if (r.ok()) {
      // A write after COMMIT failed (folding the log into the file): the
      // change stands and the books agree.
      expect_books_consistent("after a failed write past the commit");
      continue;
    }
    ++failures;
    EXPECT_TRUE(r.rejected()) << r;
    if (fault::fired_on_program_file()) {
      // The exported file could not be written: the export's own refusal.
      EXPECT_EQ(r.message_key(), "errors.exportFailed") << r;
    } else {
      // A full disk says so; another failing write is the internal error.
      EXPECT_EQ(r.code(), mode.failure == fault::Failure::disk_full ? "disk_full" : "internal") << r;
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(backup_files(), files_before);
    EXPECT_EQ(out_files(), out_before);
    if (::testing::Test::HasFailure()) return;
    // Without the fault the same change goes through.
    const Answer again = writer.attempt(*this, attempt++);
    ASSERT_TRUE(again.ok()) << again;
  }
  EXPECT_GT(failures, 0);
  RecordProperty("failed_writes", static_cast<int>(failures));
  expect_books_consistent("at the end");
  // And all of it is on disk: a restart finds the same books. (The record of
  // the last branch export's file move is used once, by that restart.)
  const auto without_pending_move = [](std::string text) {
    const auto at = text.find("\npending_transfer_export|");
    if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
    return text;
  };
  const std::string last = without_pending_move(dump());
  h.restart();
  EXPECT_EQ(dump(), last);
  sign_in(1);
  auto check = h.call("check_integrity");
  EXPECT_TRUE(check.ok()) << check;
}

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

std::string row_name(const ::testing::TestParamInfo<std::tuple<Writer, Mode>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kModes)), row_name);

}  // namespace
}  // namespace qalix::test
