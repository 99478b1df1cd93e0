// The typed column readers every repo uses: the right storage class reads,
// anything else (NULL included where it is not optional) fails with one
// database error that names the column.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/image.h"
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

TEST_F(StmtReaders, QueryIntAndQueryTextReadTypedAndLenientTextTakesAnyClass) {
  EXPECT_EQ(conn.query_int("SELECT 7").value(), 7);
  EXPECT_EQ(conn.query_int("SELECT NULL").value(), std::nullopt);
  EXPECT_EQ(conn.query_int("SELECT 1 WHERE 0").value(), std::nullopt);
  EXPECT_EQ(conn.query_text("SELECT 'x'").value(), "x");
  EXPECT_EQ(conn.query_text("SELECT NULL").value(), std::nullopt);
  const struct {
    const char* what;
    Status result;
    const char* name;
  } bad[] = {
      {"query_int text", outcome(conn.query_int("SELECT '7' AS t")), "t"},
      {"query_int real", outcome(conn.query_int("SELECT 7.0 AS r")), "r"},
      {"query_text integer", outcome(conn.query_text("SELECT 7 AS n")), "n"},
      {"query_text blob", outcome(conn.query_text("SELECT X'78' AS b")), "b"},
  };
  for (const auto& b : bad) {
    ASSERT_FALSE(b.result.ok()) << b.what;
    EXPECT_EQ(b.result.error().text(), std::string("database: Invalid column type at index: 0, name: ") + b.name)
        << b.what;
  }

  auto st = row();
  EXPECT_EQ(st.lenient_text_at(0), "7");
  EXPECT_EQ(st.lenient_text_at(1), std::nullopt);
  EXPECT_EQ(st.lenient_text_at(2), "x");
  EXPECT_EQ(st.lenient_text_at(3), std::string("\x01\x02"));
  EXPECT_EQ(st.lenient_text_at(4), "2.5");
}

// The chain stays as it was; the engine's refusal of a binding reaches the
// caller when the statement runs, and the statement does not run.
TEST_F(StmtReaders, ARefusedBindingFailsTheStatementWithoutRunningIt) {
  ASSERT_TRUE(conn.exec("CREATE TABLE t (v)").ok());
  sqlite3_limit(conn.raw(), SQLITE_LIMIT_LENGTH, 64);
  const std::string too_long(100, 'x');
  const std::vector<std::uint8_t> too_big(100, 1);
  const struct {
    const char* what;
    std::function<Status(db::Stmt&)> use;
    const char* error;
  } cases[] = {
      {"index past the last parameter", [](db::Stmt& s) { return s.bind(1, 1).bind(2, 2).run(); },
       "database: binding parameter 2: column index out of range"},
      {"index zero", [](db::Stmt& s) { return s.bind(0, 1).bind(1, 1).run(); },
       "database: binding parameter 0: column index out of range"},
      {"text over the length limit", [&](db::Stmt& s) { return s.bind(1, too_long).run(); },
       "database: binding parameter 1: string or blob too big"},
      {"the first refusal is the one answered",
       [&](db::Stmt& s) { return s.bind(3, 1).bind(1, too_long).run(); },
       "database: binding parameter 3: column index out of range"},
      {"a later good binding does not clear it", [](db::Stmt& s) { return s.bind(4, 1).bind(1, 1).run(); },
       "database: binding parameter 4: column index out of range"},
      {"step answers it too", [](db::Stmt& s) { return outcome(s.bind(2, 1).step()); },
       "database: binding parameter 2: column index out of range"},
  };
  for (const auto& c : cases) {
    {
      auto st = conn.prepare("INSERT INTO t (v) VALUES (?1)").value();
      const Status r = c.use(st);
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error().kind(), ErrorKind::Database) << c.what;
      EXPECT_EQ(r.error().text(), c.error) << c.what;
    }
    EXPECT_EQ(conn.query_int("SELECT COUNT(*) FROM t").value(), 0) << c.what << " wrote a row";
  }
  // The image binding reports the refusal itself as well.
  {
    Image big{too_big, "image/png"};
    auto st = conn.prepare("INSERT INTO t (v) VALUES (?1 || ?2)").value();
    EXPECT_FALSE(st.bind_image(1, 2, &big).ok());
    EXPECT_FALSE(st.run().ok());
  }
  // The cached statement is clean again for its next user.
  ASSERT_TRUE(conn.execute("INSERT INTO t (v) VALUES (?1)", 5).ok());
  EXPECT_EQ(conn.query_int("SELECT v FROM t").value(), 5);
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

// What SQLite makes for itself (a sort that outgrows the cache, a temporary
// table) stays in memory on every connection the program opens: on disk it
// would go to the system's temporary folder, where a killed run leaves its
// files. The folder SQLite would use is watched for any file made in it; the
// same work with temporary files on disk shows that the watch sees them.
TEST(SqliteTemporaryFiles, StayInMemoryOnEveryConnection) {
  namespace fs = std::filesystem;
  std::string made = (fs::temp_directory_path() / "qalix-sqlite-temp-XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  const fs::path folder = made;
  char* const before = sqlite3_temp_directory;
  sqlite3_temp_directory = sqlite3_mprintf("%s", folder.c_str());
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
  // Files made in the watched folder since the last look.
  auto files_made = [&] {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t got; (got = read(watch, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) ++n;
    }
    return n;
  };
  // Four megabytes sorted and copied into a temporary table, past the cache.
  auto outgrow_the_cache = [&](db::Connection& c) {
    ASSERT_TRUE(c.exec("PRAGMA cache_size = 16;"
                       "CREATE TABLE IF NOT EXISTS t(x BLOB);"
                       "DELETE FROM t;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000)"
                       " INSERT INTO t SELECT randomblob(1000) FROM n;"
                       "DROP TABLE IF EXISTS temp.copy;"
                       "CREATE TEMP TABLE copy AS SELECT x FROM t ORDER BY x;")
                    .ok());
    auto rows = c.query_int("SELECT COUNT(*) FROM (SELECT x FROM t ORDER BY x DESC)");
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    EXPECT_EQ(rows.value(), 4000);
  };
  {
    // The database and its journal live elsewhere, as the shop's do.
    auto c = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c.ok()) << c.error().text();
    outgrow_the_cache(c.value());
    EXPECT_EQ(files_made(), 0) << "SQLite made a temporary file in " << folder;
    ASSERT_TRUE(c.value().exec("PRAGMA temp_store = FILE").ok());
    outgrow_the_cache(c.value());
    EXPECT_GT(files_made(), 0) << "the watch saw no temporary file on disk either";
  }
  close(watch);
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = before;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qalix
