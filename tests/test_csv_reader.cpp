// The import file reader: its fixed dialect, the header rules, the line
// numbers the issues quote, the file tests and the integer cells.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <random>

#include "core/csv.h"
#include "services/csv_io/file.h"

namespace qalix::test {
namespace {

using services::csv_io::cell_text;
using services::csv_io::has_cell;
using services::csv_io::ImportRow;
using services::csv_io::parse_int_cell;

// The import reader on a file a person names at `p`.
Result<std::vector<ImportRow>> read_named(const std::filesystem::path& p) {
  auto source = ReadSource::file(p.string(), services::csv_io::kImportSource);
  if (!source) return std::move(source).error();
  return services::csv_io::read_import_file(*source);
}

class CsvReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("qalix-reader-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path file(const std::string& name, const std::string& content) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  // The refusal's message key, or "ok".
  static std::string key_of(const Result<std::vector<ImportRow>>& r) {
    return r.ok() ? "ok" : r.error().detail();
  }
  // The reader on a file holding `text` (the reader takes only a named file).
  Result<std::vector<ImportRow>> read_import_text(std::string_view text) {
    return read_named(file("text-" + std::to_string(++texts_) + ".csv", std::string(text)));
  }
  std::vector<ImportRow> rows(std::string_view text) {
    auto r = read_import_text(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : std::vector<ImportRow>{};
  }

  std::filesystem::path dir_;
  int texts_ = 0;
};

TEST_F(CsvReaderTest, HeaderIsTrimmedLowerCasedAndJoinedByUnderscores) {
  const auto r = rows(" NAME ,Credit Limit,Model Year, Phone 2 \nAli,500,2019,x\n");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(cell_text(r[0], "name"), "Ali");
  EXPECT_EQ(cell_text(r[0], "credit_limit"), "500");
  EXPECT_EQ(cell_text(r[0], "model_year"), "2019");
  EXPECT_EQ(cell_text(r[0], "phone_2"), "x");
  EXPECT_FALSE(has_cell(r[0], "phone2"));

  // Unicode lower case, and a byte-order mark is not part of the first name.
  EXPECT_EQ(rows("\xEF\xBB\xBF\xC3\x84RA,NAME\nx,Ali\n")[0].cells.front().first, "\xC3\xA4ra");
  EXPECT_EQ(key_of(read_import_text("Name ;Phone\nAli;0300\n")), "errors.importNoName");
  EXPECT_EQ(key_of(read_import_text("")), "errors.importNoName");
  EXPECT_EQ(key_of(read_import_text("\xEF\xBB\xBF")), "errors.importNoName");
  EXPECT_EQ(key_of(read_import_text("name\xE9\n")), "errors.importEncoding");
}

TEST_F(CsvReaderTest, LinesCountRecordsNotEmptyLines) {
  struct Case {
    const char* text;
    std::vector<std::int64_t> lines;
  };
  const Case cases[] = {
      {"name\n\nAli\n", {2}},                      // an empty line is no record
      {"name,phone\n,,\nAli\n", {3}},              // a blank record is counted and dropped
      {"name\n   \nAli\n", {3}},                   // blanks only: the same
      {"name\r\nAli\r\nSara", {2, 3}},             // CR LF, last record without an end
      {"name\rAli\rSara\r", {2, 3}},               // CR alone
      {"name\n\"Ali\nRaza\"\nSara\n", {2, 3}},     // a line break inside quotes is one record
      {"name\r\n\r\n\r\nAli\r\n\r\n", {2}},        // empty lines anywhere
      {"name\n\"\"\nAli\n", {3}},                  // a quoted empty cell is a blank record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::int64_t> got;
    for (const auto& r : rows(c.text)) got.push_back(r.line);
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(CsvReaderTest, QuotedCellsFollowTheFixedDialect) {
  const auto r = rows(
      "name,note,city\n"
      "\"Raza, Ali\",\"say \"\"hi\"\"\" and more,Lahore\n"  // comma and doubled quotes; trailing text appended
      "ab\"c\" ,x;y\tz,\"\"\n");                        // a quote not first is ordinary; ; and TAB are text
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(cell_text(r[0], "name"), "Raza, Ali");
  EXPECT_EQ(cell_text(r[0], "note"), "say \"hi\" and more");
  EXPECT_EQ(cell_text(r[0], "city"), "Lahore");
  EXPECT_EQ(cell_text(r[1], "name"), "ab\"c\"");
  EXPECT_EQ(cell_text(r[1], "note"), "x;y\tz");
  EXPECT_TRUE(has_cell(r[1], "city"));
  EXPECT_EQ(cell_text(r[1], "city"), "");
}

TEST_F(CsvReaderTest, MissingColumnIsNotAnEmptyCell) {
  const auto r = rows("name,phone,city,name\nAli\nSara,,Lahore\nA,B,C,D,E,F\n");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_FALSE(has_cell(r[0], "phone"));
  EXPECT_EQ(cell_text(r[0], "phone"), "");
  EXPECT_TRUE(has_cell(r[1], "phone"));
  EXPECT_EQ(cell_text(r[1], "city"), "Lahore");
  EXPECT_EQ(cell_text(r[1], "name"), "Sara");  // the second "name" column is not reached
  EXPECT_EQ(cell_text(r[2], "name"), "D");     // the later column of a name wins
  EXPECT_EQ(r[2].cells.size(), 3u);            // cells beyond the header are ignored
}

TEST_F(CsvReaderTest, OneGuardingApostropheIsDropped) {
  const auto r = rows("name,phone,note\n'=1+1,'+44 20 7946 0958,'plain\n'-5,''x,'@home\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(cell_text(r[0], "name"), "=1+1");
  EXPECT_EQ(cell_text(r[0], "phone"), "+44 20 7946 0958");
  EXPECT_EQ(cell_text(r[0], "note"), "'plain");
  EXPECT_EQ(cell_text(r[1], "name"), "-5");
  EXPECT_EQ(cell_text(r[1], "phone"), "'x");
  EXPECT_EQ(cell_text(r[1], "note"), "@home");
  for (const char* text : {"=1+1", "+44", "-x", "@a", "'q", "plain", "", "007", "0012345678905",
                           "12345678901234567", "0", "'007"})
    EXPECT_EQ(cell_text(rows(std::string("name\n") + guard_csv_code_cell(text) + ",x\n").at(0), "name"), text)
        << text;
}

TEST_F(CsvReaderTest, IntegerCells) {
  struct Case {
    const char* cell;
    std::optional<std::int64_t> value;
    bool bad;
  };
  const Case cases[] = {
      {"1,250", 1250, false}, {"+7", 7, false},   {"-3", -3, false},          {"", std::nullopt, false},
      {",", std::nullopt, true}, {"12.5", std::nullopt, true}, {"1 250", std::nullopt, true},
      {"+", std::nullopt, true}, {"12345678901234567890", std::nullopt, true},
      {"9223372036854775807", INT64_MAX, false}, {"-9223372036854775808", INT64_MIN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const auto r = rows(std::string("name,n\nx,\"") + c.cell + "\"\n");
    const auto got = parse_int_cell(r.at(0), "n");
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.bad, c.bad);
  }
  EXPECT_FALSE(parse_int_cell(rows("name,n\nx\n").at(0), "n").value);
}

TEST_F(CsvReaderTest, FileNameTypeAndSize) {
  const std::string ok = "name\nAli\n";
  EXPECT_EQ(key_of(read_named(file("Customers.CSV", ok))), "ok");
  EXPECT_EQ(key_of(read_named(file("list.TxT", ok))), "ok");
  for (const char* refused : {"customers.csv.bak", "customers.xlsx", "customers", "customers.csvx"})
    EXPECT_EQ(key_of(read_named(file(refused, ok))), "errors.importFile") << refused;
  EXPECT_EQ(key_of(read_named(dir_ / "missing.csv")), "errors.importFile");
  std::filesystem::create_directory(dir_ / "folder.csv");
  EXPECT_EQ(key_of(read_named(dir_ / "folder.csv")), "errors.importFile");
  EXPECT_EQ(key_of(read_named(file("latin1.csv", "name\nJos\xE9\n"))), "errors.importEncoding");

  // A FIFO would block a reader forever (under the database lock): refused
  // at once.
  const auto fifo = dir_ / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] { return key_of(read_named(fifo)); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "errors.importFile");

  // 52,428,799 bytes pass (a header and one long blank record); 52,428,800 fail.
  const std::string head = "name\n";
  const auto under = file("under.csv", head + std::string(52'428'799 - head.size(), ' '));
  ASSERT_EQ(std::filesystem::file_size(under), 52'428'799u);
  EXPECT_EQ(key_of(read_named(under)), "ok");
  const auto at_limit = file("limit.csv", head);
  std::filesystem::resize_file(at_limit, 52'428'800);
  EXPECT_EQ(key_of(read_named(at_limit)), "errors.importFile");
}

}  // namespace
}  // namespace qalix::test
