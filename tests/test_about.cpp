// The about figures and the integrity check, driven through the router.
#include <gtest/gtest.h>

#include <string>

#include "catalog_fixture.h"
#include "db/migrations.h"

namespace qalix::test {
namespace {

// Checks two read commands through the harness: about, which returns record counts, the span of
// invoice dates and the database size, and check_integrity, which reports on the database and the
// audit chain. Rows that need a chosen date or a deleted mark are inserted with raw SQL, while
// audit entries come from real commands so that their chain is genuine. Expected figures are
// mostly read back from the same database with scalar or audit_count instead of being fixed
// numbers. The tests start with a signed-in session; those that change user, clear the session or
// restart must sign in again before calling a command that needs one.
class AboutTest : public CatalogTest {
 protected:
  // Takes the warehouse with the lowest id, so one must exist already. Sequence 3 gives the number
  // INV-3, so use a different seq for each invoice in a test.
  void add_invoice(int seq, const std::string& business_date, bool deleted) {
    h.exec("INSERT INTO invoices (uuid, invoice_no, seq, business_date, warehouse_id, created_at, updated_at, deleted_at) "
         "VALUES ('" + new_ulid() + "', 'INV-" + std::to_string(seq) + "', " + std::to_string(seq) + ", '" +
         business_date + "', (SELECT MIN(id) FROM warehouses), '2026-01-01T00:00:00.000Z', "
         "'2026-01-01T00:00:00.000Z', " + (deleted ? "'2026-01-02T00:00:00.000Z'" : "NULL") + ")");
  }
  // The name goes into the SQL text as it stands, so it must hold no single quote.
  void add_customer(const std::string& name, bool deleted) {
    h.exec("INSERT INTO customers (uuid, name, created_at, updated_at, deleted_at) VALUES ('" + new_ulid() + "', '" +
         name + "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', " +
         (deleted ? "'2026-01-02T00:00:00.000Z'" : "NULL") + ")");
  }
  void add_product(const std::string& name, bool deleted) {
    h.exec("INSERT INTO products (uuid, name, created_at, updated_at, deleted_at) VALUES ('" + new_ulid() + "', '" +
         name + "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', " +
         (deleted ? "'2026-01-02T00:00:00.000Z'" : "NULL") + ")");
  }
  // Appends audit entries the way commands do: through a write command.
  void audited_writes(int n) {
    // Names run from Brand 0 to Brand n-1, so a second call in the same test would save the same
    // names again.
    for (int i = 0; i < n; ++i) ok("save_brand", {{"id", nullptr}, {"name", "Brand " + std::to_string(i)}, {"isActive", true}});
  }
};

TEST_F(AboutTest, AnEmptyShopHasNoInvoiceDates) {
  auto a = h.call("about");
  ASSERT_TRUE(a.ok()) << a;
  const json& b = a.body;
  EXPECT_EQ(b["appVersion"], h.state().version);
  EXPECT_FALSE(h.state().version.empty());
  EXPECT_EQ(b["schemaVersion"], db::kSchemaVersion);
  EXPECT_EQ(b["dataDir"], h.data_dir().string());
  const auto page = scalar("PRAGMA page_size");
  // Stops the test before the remainder below could divide by zero.
  ASSERT_GT(page, 0);
  EXPECT_GT(b["dbSizeBytes"].get<std::int64_t>(), 0);
  EXPECT_EQ(b["dbSizeBytes"].get<std::int64_t>() % page, 0);
  EXPECT_EQ(b["dbSizeBytes"], scalar("PRAGMA page_count") * page);
  EXPECT_EQ(b["invoices"], 0);
  EXPECT_TRUE(b["firstDate"].is_null());
  EXPECT_TRUE(b["lastDate"].is_null());
  // The keys travel in the record's order.
  const auto& t = a.text;
  // Order is checked on the raw answer text, since a parsed object may not keep it.
  EXPECT_LT(t.find("\"appVersion\""), t.find("\"schemaVersion\""));
  EXPECT_LT(t.find("\"products\""), t.find("\"firstDate\""));
  EXPECT_LT(t.find("\"firstDate\""), t.find("\"lastDate\""));
}

TEST_F(AboutTest, CountsOnlyLiveRecords) {
  // The shop may start with customers and products of its own, so the expected counts are
  // increases over these.
  const auto customers0 = scalar("SELECT COUNT(*) FROM customers WHERE deleted_at IS NULL");
  const auto products0 = scalar("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL");
  // The deleted dates lie outside the live ones on both sides. Counting them would give 4 invoices
  // from 2026-01-20 to 2026-09-30 instead of 2 from 2026-03-05 to 2026-07-11.
  add_invoice(1, "2026-03-05", false);
  add_invoice(2, "2026-01-20", true);  // earlier, but deleted
  add_invoice(3, "2026-07-11", false);
  add_invoice(4, "2026-09-30", true);  // later, but deleted
  add_customer("Asif", false);
  add_customer("Gone", true);
  add_product("Filter", false);
  add_product("Old", true);
  add_product("Plug", false);

  auto a = h.call("about");
  ASSERT_TRUE(a.ok()) << a;
  EXPECT_EQ(a.body["invoices"], 2);
  EXPECT_EQ(a.body["firstDate"], "2026-03-05");
  EXPECT_EQ(a.body["lastDate"], "2026-07-11");
  EXPECT_EQ(a.body["customers"], customers0 + 1);
  EXPECT_EQ(a.body["products"], products0 + 2);
}

TEST_F(AboutTest, WhoMayCall) {
  sign_in(add_user("till", Role::cashier, false));
  EXPECT_TRUE(h.call("about").ok());
  EXPECT_EQ(refusal("check_integrity", {}), "forbidden");
  sign_in(add_user("boss", Role::manager, true));
  EXPECT_EQ(refusal("check_integrity", {}), "forbidden");

  // With no session even check_integrity answers not_authenticated, so that refusal comes before
  // the one about roles.
  h.state().session.clear();
  EXPECT_EQ(refusal("about", {}), "not_authenticated");
  EXPECT_EQ(refusal("check_integrity", {}), "not_authenticated");
}

TEST_F(AboutTest, SoundDatabaseAndChainPass) {
  auto empty = h.call("check_integrity");
  ASSERT_TRUE(empty.ok()) << empty;
  EXPECT_EQ(empty.body["databaseOk"], true);
  EXPECT_EQ(empty.body["databaseMessage"], "ok");
  EXPECT_EQ(empty.body["audit"]["ok"], true);
  // The count is read after the call, so this also needs the check to add no audit entry itself.
  EXPECT_EQ(empty.body["audit"]["checked"], audit_count());
  EXPECT_TRUE(empty.body["audit"]["firstBadId"].is_null());

  audited_writes(3);
  auto r = h.call("check_integrity");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["audit"]["ok"], true);
  EXPECT_EQ(r.body["audit"]["checked"], audit_count());
  EXPECT_GE(audit_count(), 3);
  // Position 1 is just after the opening brace, so databaseOk must be the first key.
  EXPECT_EQ(r.text.find("\"databaseOk\""), 1u);
}

TEST_F(AboutTest, EmptyAuditLogIsAnIntactChain) {
  // Dropped first so that it cannot act on the DELETE that follows.
  h.exec("DROP TRIGGER audit_log_no_delete");
  h.exec("DELETE FROM audit_log");
  auto r = h.call("check_integrity");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["audit"], (json{{"ok", true}, {"checked", 0}, {"firstBadId", nullptr}}));
}

TEST_F(AboutTest, AlteredAuditRowIsReportedNotFailed) {
  audited_writes(4);
  const auto total = audit_count();
  // OFFSET 2 needs at least three rows to find one.
  ASSERT_GE(total, 4);
  // The third-from-last entry is changed outside the program.
  const auto bad_id = scalar("SELECT id FROM audit_log ORDER BY id DESC LIMIT 1 OFFSET 2");
  // Rows are counted because ids may have gaps. With ids 1 to 4 the altered row is 2, so checked
  // must be 1: the entries before the break, without the bad one.
  const auto before_bad = scalar("SELECT COUNT(*) FROM audit_log WHERE id < " + std::to_string(bad_id));
  h.exec("DROP TRIGGER audit_log_no_update");
  h.exec("UPDATE audit_log SET after_json = '{\"name\":\"Forged\"}' WHERE id = " + std::to_string(bad_id));

  auto r = h.call("check_integrity");
  // A broken chain is a finding in the body, not a failed command.
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["databaseOk"], true);
  EXPECT_EQ(r.body["databaseMessage"], "ok");
  EXPECT_EQ(r.body["audit"]["ok"], false);
  EXPECT_EQ(r.body["audit"]["firstBadId"], bad_id);
  EXPECT_EQ(r.body["audit"]["checked"], before_bad);
}

// The index is built over a, so its entries hold 1 and 2, while the edited definition names b,
// whose values are 10 and 20.
TEST_F(AboutTest, DamagedIndexIsReportedWithSqlitesFirstMessage) {
  // An index whose stored definition no longer matches its entries: the
  // full check finds it (the quick check at start-up does not look).
  h.exec("CREATE TABLE scratch (a INTEGER, b INTEGER); CREATE INDEX scratch_a ON scratch (a);"
       "INSERT INTO scratch VALUES (1, 10), (2, 20);"
       "PRAGMA writable_schema = ON;"
       "UPDATE sqlite_schema SET sql = 'CREATE INDEX scratch_a ON scratch (b)' WHERE name = 'scratch_a';"
       "PRAGMA writable_schema = OFF;");
  // SQLite keeps the parsed schema per connection, so the edited definition counts only once the
  // database is opened afresh.
  h.restart();
  sign_in(admin_id);

  auto r = h.call("check_integrity");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.body["databaseOk"], false);
  const std::string msg = r.body["databaseMessage"];
  EXPECT_NE(msg, "ok");
  EXPECT_NE(msg.find("scratch_a"), std::string::npos) << msg;
  // Both rows disagree with the index, so there may be several problems to report.
  EXPECT_EQ(msg.find('\n'), std::string::npos) << "only the first problem: " << msg;
  EXPECT_EQ(r.body["audit"]["ok"], true);
}

}  // namespace
}  // namespace qalix::test
