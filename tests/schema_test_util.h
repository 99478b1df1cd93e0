// Small helpers for the schema, start-up and settings tests: a temporary
// folder, a database built by the migration scripts, and reading files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"

namespace qalix::test {

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("qalix-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs `sql` on `conn`; a failure fails the test, naming the statement.
inline void exec(db::Connection& conn, const std::string& sql) {
  auto r = conn.exec(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens (creating) a database file as the program does (write-ahead log,
// foreign keys on), but without waiting for the disk: tests need no durability.
inline db::Connection open_db(const std::filesystem::path& file) {
  auto c = db::Connection::open_main(file);
  EXPECT_TRUE(c.ok()) << c.error().text();
  auto conn = std::move(c).value();
  auto r = conn.exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF;");
  EXPECT_TRUE(r.ok()) << r.error().text();
  return conn;
}

// Runs the first `k` scripts the way an earlier release left its database:
// the scripts in one transaction and the counter set to k.
inline void run_first_scripts(db::Connection& conn, int k) {
  const auto& scripts = db::schema_migrations();
  ASSERT_LE(static_cast<std::size_t>(k), scripts.size());
  ASSERT_TRUE(conn.exec("BEGIN").ok());
  for (int i = 0; i < k; ++i) {
    auto r = conn.exec(scripts[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(r.ok()) << "script " << i + 1 << ": " << r.error().text();
  }
  ASSERT_TRUE(conn.exec("PRAGMA user_version = " + std::to_string(k)).ok());
  ASSERT_TRUE(conn.exec("COMMIT").ok());
}

inline std::int64_t count(db::Connection& conn, std::string_view sql) {
  auto r = conn.query_int(sql);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().text());
  return r.ok() ? r->value_or(-1) : -1;
}

// The first value of a query in SQLite's text form, whatever its storage class.
inline std::string text(db::Connection& conn, std::string_view sql) {
  auto st = conn.prepare(sql);
  EXPECT_TRUE(st.ok()) << sql << ": " << (st.ok() ? "" : st.error().text());
  if (!st.ok()) return "<error>";
  auto row = st->step();
  EXPECT_TRUE(row.ok()) << sql << ": " << (row.ok() ? "" : row.error().text());
  if (!row.ok()) return "<error>";
  if (!*row) return "<null>";
  return std::string(st->lenient_text_at(0).value_or("<null>"));
}

// An optional column value as the tests' row lines show it, "NULL" when absent.
inline std::string opt(const std::optional<std::string>& v) { return v ? *v : "NULL"; }
inline std::string opt(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "NULL"; }

// A parameter of a test query: a text or an integer.
using SqlArg = std::variant<std::string, std::int64_t>;

// Every row of a query with `args` bound in order, columns joined by "|",
// nulls as "NULL".
inline std::vector<std::string> rows(db::Connection& conn, std::string_view sql, const std::vector<SqlArg>& args) {
  std::vector<std::string> out;
  auto st = conn.prepare(sql);
  EXPECT_TRUE(st.ok()) << sql << ": " << (st.ok() ? "" : st.error().text());
  if (!st.ok()) return out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (const auto* text = std::get_if<std::string>(&args[i]))
      st->bind(static_cast<int>(i) + 1, *text);
    else
      st->bind(static_cast<int>(i) + 1, std::get<std::int64_t>(args[i]));
  }
  for (;;) {
    auto more = st->step();
    EXPECT_TRUE(more.ok()) << sql << ": " << (more.ok() ? "" : more.error().text());
    if (!more.ok() || !*more) break;
    std::string line;
    for (int c = 0; c < st->column_count(); ++c) {
      if (c) line += '|';
      line += st->lenient_text_at(c).value_or("NULL");
    }
    out.push_back(line);
  }
  return out;
}

inline std::vector<std::string> rows(db::Connection& conn, std::string_view sql) { return rows(conn, sql, {}); }

// For the tests of speed objects: a database as the last version left it
// (every versioned script, none of the speed objects, which opening it adds)
// in a temporary folder, and a seeded random source.
class OldDatabaseTest : public ::testing::Test {
 protected:
  db::Connection old_database() {
    auto conn = open_db(dir_ / "zuq.db");
    run_first_scripts(conn, static_cast<int>(db::schema_migrations().size()));
    return conn;
  }
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  TempDir dir_;
  std::mt19937 rng_{20261214};
};

}  // namespace qalix::test
