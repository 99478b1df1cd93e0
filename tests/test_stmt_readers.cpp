// The typed column readers every repo uses: the right storage class reads,
// anything else (NULL included where it is not optional) fails with one
// database error that names the column.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/connection.h"

namespace qalix {
namespace {

// A reader's result without its value.
template <class T>
Status outcome(const Result<T>& r) {
  if (r.ok()) return {};
  return r.error();
}

class StmtReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c.ok());
    conn = std::move(c).value();
  }
  // One row: 7 (integer), NULL, 'x' (text), X'0102' (blob), 2.5 (real).
  db::Stmt row() {
    auto st = conn.query_row("SELECT 7 AS n, NULL AS empty, 'x' AS t, X'0102' AS b, 2.5 AS r");
    EXPECT_TRUE(st.ok()) << st.error().text();
    return std::move(st).value();
  }
  db::Connection conn;
};

TEST_F(StmtReaders, EachReaderTakesOnlyItsStorageClass) {
  auto st = row();
  EXPECT_EQ(st.int_at(0).value(), 7);
  EXPECT_EQ(st.opt_int_at(0).value(), 7);
  EXPECT_EQ(st.opt_int_at(1).value(), std::nullopt);
  EXPECT_TRUE(st.flag_at(0).value());
  EXPECT_EQ(st.text_at(2).value(), "x");
  EXPECT_EQ(st.opt_text_at(1).value(), std::nullopt);
  EXPECT_EQ(st.opt_text_at(2).value(), "x");
  EXPECT_EQ(st.blob_at(3).value(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(st.opt_blob_at(1).value(), std::nullopt);

  struct Bad {
    const char* reader;
    Status result;
    int col;
    const char* name;
  };
  const Bad bad[] = {
      {"int_at NULL", outcome(st.int_at(1)), 1, "empty"},
      {"int_at text", outcome(st.int_at(2)), 2, "t"},
      {"int_at real", outcome(st.int_at(4)), 4, "r"},
      {"opt_int_at text", outcome(st.opt_int_at(2)), 2, "t"},
      {"flag_at NULL", outcome(st.flag_at(1)), 1, "empty"},
      {"text_at integer", outcome(st.text_at(0)), 0, "n"},
      {"text_at NULL", outcome(st.text_at(1)), 1, "empty"},
      {"text_at blob", outcome(st.text_at(3)), 3, "b"},
      {"opt_text_at integer", outcome(st.opt_text_at(0)), 0, "n"},
      {"blob_at text", outcome(st.blob_at(2)), 2, "t"},
      {"blob_at NULL", outcome(st.blob_at(1)), 1, "empty"},
      {"opt_blob_at integer", outcome(st.opt_blob_at(0)), 0, "n"},
  };
  for (const auto& b : bad) {
    ASSERT_FALSE(b.result.ok()) << b.reader;
    EXPECT_EQ(b.result.error().kind(), ErrorKind::Database) << b.reader;
    EXPECT_EQ(b.result.error().text(), std::string("database: Invalid column type at index: ") +
                                           std::to_string(b.col) + ", name: " + b.name)
        << b.reader;
  }
}

TEST_F(StmtReaders, QueryRowWithoutARowIsAnError) {
  auto st = conn.query_row("SELECT 1 WHERE 0");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), ErrorKind::Database);
}

// Lists that write their page window into the SQL text prepare a new
// statement per page; the cache stays bounded and a statement in use
// survives the trimming.
TEST_F(StmtReaders, CacheStaysBoundedAndKeepsStatementsInUse) {
  auto held = conn.prepare("SELECT 41 + 1");
  ASSERT_TRUE(held.ok());
  for (int i = 0; i < 3 * static_cast<int>(db::Connection::kMaxCached); ++i) {
    std::string sql = "SELECT ";
    sql += std::to_string(i);
    auto n = conn.query_int(sql);
    ASSERT_TRUE(n.ok()) << n.error().text();
    EXPECT_EQ(n.value(), i);
    EXPECT_LE(conn.cached_statements(), db::Connection::kMaxCached);
  }
  ASSERT_TRUE(held.value().step().value());
  EXPECT_EQ(held.value().int_at(0).value(), 42);
}

}  // namespace
}  // namespace qalix
