// Shared helpers of the backup tests: a signed-in user (made by the shop
// builder) put straight into the session slot, invoices inserted directly, and the sqlite3 command-line tool
// as an outside reader of the files the program writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/session.h"
#include "core/state.h"
#include "core/ulid.h"
#include "db/connection.h"
#include "harness.h"
#include "shop/shop_builder.h"

namespace qalix::test {

namespace fs = std::filesystem;

// Runs the sqlite3 tool on `db` with one statement; its output without the
// final line feed.
inline std::string sqlite3_cli(const fs::path& db, const std::string& sql) {
  std::string cmd = "sqlite3 '" + db.string() + "' \"" + sql + "\" 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A user made by the shop builder and, when `sign_in`, a session for it.
inline std::int64_t add_user(Harness& h, const std::string& username, Role role, bool sign_in = true) {
  std::int64_t id = 0;
  {
    auto db = h.state().db.lock();
    auto r = in_setup_tx(*db, [&](db::Connection& c) {
      return test::add_user(c, NewUser{username, username, role, AuthKind::pin, "1234", true, std::nullopt,
                                       format_instant(h.now())});
    });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    id = r.ok() ? *r : 0;
  }
  if (sign_in) h.state().session.set(Session{UserPublic{id, username, username, role, AuthKind::pin}, h.now()});
  return id;
}

inline void sign_in_again(Harness& h, std::int64_t id, Role role) {
  h.state().session.set(Session{UserPublic{id, "u", "u", role, AuthKind::pin}, h.now()});
}

// Inserts `n` invoices of `total` paisa each with numbers from `first_seq`.
inline void add_invoices(Harness& h, int first_seq, int n, std::int64_t total, bool deleted = false) {
  auto db = h.state().db.lock();
  auto wh = db->query_int("SELECT id FROM warehouses ORDER BY id LIMIT 1");
  ASSERT_TRUE(wh.ok() && wh->has_value());
  for (int i = 0; i < n; ++i) {
    int seq = first_seq + i;
    auto r = db->execute(
        "INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, total_paisa, created_at, "
        "updated_at, deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8)",
        new_ulid(), "INV-" + std::to_string(seq), seq, "2026-10-0" + std::to_string(1 + seq % 9), **wh, total,
        "2026-10-09T08:15:00.000Z", deleted ? std::optional<std::string>("2026-10-09T09:00:00.000Z") : std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }
}

inline std::int64_t invoice_count(Harness& h) {
  auto db = h.state().db.lock();
  return db->query_int("SELECT COUNT(*) FROM invoices").value().value_or(-1);
}

// The backup tests see every backup in the folder written by the program
// under test, the first start's too.
class BackupTest : public HarnessTest {
 protected:
  BackupTest() : HarnessTest(FirstBackup::written_at_start) {}
  void SetUp() override { admin_ = add_user(h, "admin", Role::admin); }
  fs::path backups() const { return h.data_dir() / "backups"; }
  // Moves the clock and keeps the admin signed in (as if active just now).
  void set_time(std::string_view rfc3339) {
    h.set_clock(rfc3339);
    sign_in_again(h, admin_, Role::admin);
  }
  std::int64_t admin_ = 0;
};

}  // namespace qalix::test
