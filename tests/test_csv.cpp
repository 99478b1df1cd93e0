/*
 * Pins down the exact bytes of the CSV writer, what it does to the target file on success and on
 * failure, and the text forms of money, quantities and dates in exports. Each CSV test works in a
 * fresh "out" folder: it turns a path into a checked ExportTarget, hands that to the writer, then
 * reads the file back raw. Counting the folder's entries afterwards shows whether a temporary file
 * was left.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/csv.h"
#include "core/export_target.h"
#include "core_fixture.h"

namespace qalix {
namespace {

class CsvTest : public test::CoreDbTest {
 protected:
  void SetUp() override {
    CoreDbTest::SetUp();
    dir_ = root_ / "out";
    std::filesystem::create_directories(dir_);
  }
  // The checked target of `p`; the tests name only good paths here.
  ExportTarget target(const std::filesystem::path& p) {
    auto t = ExportTarget::file(state(), p.string());
    EXPECT_TRUE(t.ok()) << p;
    return std::move(t).value();
  }
  // Binary mode keeps the byte order mark and carriage returns as they are on disk.
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Folders count as entries too, not just files.
  std::size_t files_in_dir() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }
  std::filesystem::path dir_;
};

TEST_F(CsvTest, DialectBytes) {
  const auto path = dir_ / "out.csv";
  // Commas, quotes, line feeds and carriage returns cause quoting; a leading space does not. The
  // returned 3 leaves out the header.
  auto n = write_csv_file(target(path), {"a", "b"}, {{"x,y", "say \"hi\""}, {" lead", "two\nlines"}, {"", "cr\r"}});
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3);
  EXPECT_EQ(read(path),
            "\xEF\xBB\xBF"
            "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n lead,\"two\nlines\"\n,\"cr\r\"\n");
}

TEST_F(CsvTest, HeaderOnly) {
  const auto path = dir_ / "empty.csv";
  auto n = write_csv_file(target(path), {"name"}, {});
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0);
  EXPECT_EQ(read(path), "\xEF\xBB\xBFname\n");
}

TEST_F(CsvTest, FieldCountMismatchWritesNothingAndKeepsTheOldFile) {
  const auto path = dir_ / "keep.csv";
  { std::ofstream(path) << "old content"; }
  // The first row is good, so a writer that wrote straight into the target would already have
  // destroyed the old content.
  auto n = write_csv_file(target(path), {"a", "b"}, {{"1", "2"}, {"only one"}});
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(n.error().detail().rfind("csv: ", 0), 0u) << n.error().detail();
  EXPECT_EQ(read(path), "old content");
  EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(CsvTest, ReplacesAnExistingFileWhole) {
  const auto path = dir_ / "r.csv";
  { std::ofstream(path) << std::string(10000, 'x'); }
  ASSERT_TRUE(write_csv_file(target(path), {"a"}, {{"1"}}).ok());
  // The literal is split because the "a" would otherwise be read as another digit of the \xBF
  // escape.
  EXPECT_EQ(read(path), "\xEF\xBB\xBF" "a\n1\n");
  EXPECT_EQ(files_in_dir(), 1u);  // no temporary file left behind
}

TEST_F(CsvTest, UnwritableTargetIsExportFailedAndLeavesNoTemporaryFile) {
  auto missing = write_csv_file(target(dir_ / "no" / "such" / "dir.csv"), {"a"}, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), AppError::validation("errors.exportFailed"));

  // A folder standing where the file should go: no target can name it, so
  // nothing is written and the folder is left as it was.
  const auto blocked = dir_ / "blocked.csv";
  std::filesystem::create_directories(blocked / "inside");
  auto r = ExportTarget::file(state(), blocked.string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), AppError::validation("errors.exportFailed"));
  // The one entry is the blocking folder itself.
  EXPECT_EQ(files_in_dir(), 1u);
  EXPECT_TRUE(std::filesystem::exists(blocked / "inside"));
}

TEST(ExportText, Formatters) {
  struct Money {
    std::int64_t paisa;
    const char* text;
  };
  // Whole amounts drop the fraction, others keep two digits. INT64_MIN has no positive counterpart
  // in 64 bits, so simply negating it would overflow.
  for (Money m : {Money{12345, "123.45"}, Money{12300, "123"}, Money{10, "0.10"}, Money{-5, "-0.05"},
                  Money{50, "0.50"}, Money{0, "0"}, Money{INT64_MIN, "-92233720368547758.08"}})
    EXPECT_EQ(format_money_plain(m.paisa), m.text) << m.paisa;
  struct Qty {
    std::int64_t milli;
    const char* text;
  };
  for (Qty q : {Qty{1500, "1.5"}, Qty{1005, "1.005"}, Qty{2000, "2"}, Qty{-250, "-0.25"}, Qty{-1, "-0.001"}})
    EXPECT_EQ(format_qty_plain(q.milli), q.text) << q.milli;
  struct Date {
    const char* text;
    const char* format;
    const char* out;
  };
  // An unknown format falls back to DD-MM-YYYY. Text that does not start with a YYYY-MM-DD date
  // comes back unchanged, even "20261-1-05", which has the right length of ten.
  for (Date d : {Date{"2026-03-05", "DD/MM/YYYY", "05/03/2026"}, Date{"2026-03-05T14:07:09+05:00", "MM/DD/YYYY", "03/05/2026"},
                 Date{"2026-03-05", "DD-MM-YYYY", "05-03-2026"}, Date{"2026-03-05", "YYYY-MM-DD", "2026-03-05"},
                 Date{"2026-03-05", "whatever", "05-03-2026"}, Date{"05/03/2026", "DD/MM/YYYY", "05/03/2026"},
                 Date{"2026-3-5", "DD/MM/YYYY", "2026-3-5"}, Date{"20261-1-05", "DD/MM/YYYY", "20261-1-05"},
                 Date{"", "DD/MM/YYYY", ""}})
    EXPECT_EQ(format_shop_date(d.text, d.format), d.out) << d.text << " " << d.format;
}

}  // namespace
}  // namespace qalix
