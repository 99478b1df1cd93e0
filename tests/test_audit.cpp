/*
 * Exercises an audit log in which each row stores the hash of the row before it. Tests append
 * entries through the service, read the raw columns, and walk the chain to see where it breaks,
 * after removing the table's triggers when they need to tamper with a row. The fixture's helpers
 * take the database lock themselves, so a test that locks ends that scope before calling one.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "services/audit.h"

namespace qalix::test {
namespace {

using services::audit::AuditEntry;
using wire::json;

// The previous hash of the first row. Parentheses matter: braces would make a string of two
// characters.
const std::string kZeros(64, '0');

class AuditTest : public CoreDbTest {
 protected:
  void append(std::int64_t entity_id, std::optional<json> after = json::object({{"n", 1}}),
              std::optional<std::string> reason = std::nullopt) {
    auto db = state().db.lock();
    AuditEntry e{"create", "invoice", entity_id, std::nullopt, std::move(after), std::move(reason)};
    ASSERT_TRUE(services::audit::append_audit_entry(*db, "2026-03-05T09:07:09.000Z", 1, e).ok());
  }
  services::audit::ChainReport verify() {
    auto db = state().db.lock();
    auto r = services::audit::verify_audit_chain(*db);
    // A failed call is recorded here, and the default report only lets the test carry on.
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : services::audit::ChainReport{};
  }
  std::string column(std::int64_t id, const char* col) {
    auto db = state().db.lock();
    // The column name is joined into the text because SQL cannot bind a name. A NULL reads as an
    // empty string, so this helper cannot tell the two apart.
    return db->query_text(std::string("SELECT ") + col + " FROM audit_log WHERE id = ?1", id).value().value_or("");
  }
  void SetUp() override {
    CoreDbTest::SetUp();
    add_user("boss", "admin");  // user 1
  }
};

TEST(AuditJson, CanonicalFormSortsKeysAndEscapesMinimally) {
  // Keys are sorted at each level but array order is kept. The escaped slash comes out plain, the
  // control character stays escaped, and é stays raw and sorts after z by its bytes.
  json v = json::parse(R"({"z":true,"é":"é","a":[1,{"c":null,"b":"x\"y\n\u0001\\\/"}],"n":-5})");
  EXPECT_EQ(services::audit::canonical_json(v),
            R"({"a":[1,{"b":"x\"y\n\u0001\\/","c":null}],"n":-5,"z":true,"é":"é"})");
}

TEST(AuditHash, MatchesTheDocumentedBytes) {
  // SHA-256 over: 64 "0", time, "1", "create", "invoice", "42", "", {"a":1}, ""
  // each followed by 0x1F, computed independently.
  EXPECT_EQ(services::audit::hash_audit_row(kZeros, "2026-03-05T09:07:09.000Z", 1, "create", "invoice", "42",
                                            std::nullopt, R"({"a":1})", std::nullopt),
            "cd3398c27d7102417e19ddfa671b1b24eaa176c0de265c63f09c8bc194918918");
  // Absent and empty texts hash the same.
  EXPECT_EQ(services::audit::hash_audit_row(kZeros, "t", std::nullopt, "a", "e", std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt),
            services::audit::hash_audit_row(kZeros, "t", std::nullopt, "a", "e", "", "", "", ""));
}

TEST_F(AuditTest, FirstEntryChainsFromZerosAndStoresTheDocumentedHash) {
  // The inputs equal those of the direct hash test above, so the same digest must appear. The
  // numeric id is stored and hashed as text.
  append(42, json::parse(R"({"a":1})"));
  EXPECT_EQ(column(1, "prev_hash"), kZeros);
  EXPECT_EQ(column(1, "hash"), "cd3398c27d7102417e19ddfa671b1b24eaa176c0de265c63f09c8bc194918918");
  EXPECT_EQ(column(1, "entity_id"), "42");
  EXPECT_EQ(column(1, "after_json"), R"({"a":1})");
}

TEST_F(AuditTest, EntriesInOneTransactionChainAndKeysAreOrdered) {
  {
    auto db = state().db.lock();
    auto tx = WriteTx::begin(*db, test::TestTx::key());
    ASSERT_TRUE(tx.ok());
    AuditEntry a{"update", "product", -7, json::parse(R"({"z":1,"a":2})"), std::nullopt, "typo"};
    ASSERT_TRUE(services::audit::append_audit_entry(*db, "2026-03-05T09:07:09.000Z", 1, a).ok());
    // The second entry must chain to the first while that one is still uncommitted.
    ASSERT_TRUE(services::audit::append_audit_entry(*db, "2026-03-05T09:07:10.000Z", 1, a).ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(column(2, "prev_hash"), column(1, "hash"));
  EXPECT_EQ(column(1, "before_json"), R"({"a":2,"z":1})");
  EXPECT_EQ(column(1, "entity_id"), "-7");
  auto r = verify();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.checked, 2);
  EXPECT_FALSE(r.firstBadId.has_value());
  EXPECT_EQ(wire::to_json(r).dump(), R"({"ok":true,"checked":2,"firstBadId":null})");
}

TEST_F(AuditTest, EmptyTableVerifies) {
  auto r = verify();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.checked, 0);
}

TEST_F(AuditTest, AnEditedFieldStopsTheWalkThere) {
  for (int i = 1; i <= 4; ++i) append(i);
  {
    auto db = state().db.lock();
    ASSERT_TRUE(db->exec("DROP TRIGGER audit_log_no_update").ok());
    // A single added space inside the JSON text is enough.
    ASSERT_TRUE(db->execute("UPDATE audit_log SET after_json = '{\"n\": 1}' WHERE id = 3").ok());
  }
  auto r = verify();
  EXPECT_FALSE(r.ok);
  // Rows 1 and 2 pass, and the walk stops at 3 without counting it or reaching 4. The hash covers
  // the stored text, so JSON of equal meaning is not enough.
  EXPECT_EQ(r.checked, 2);
  EXPECT_EQ(r.firstBadId, 3);
}

TEST_F(AuditTest, ADeletedMiddleRowIsReportedAtTheNextId) {
  for (int i = 1; i <= 5; ++i) append(i);
  {
    auto db = state().db.lock();
    ASSERT_TRUE(db->exec("DROP TRIGGER audit_log_no_delete").ok());
    ASSERT_TRUE(db->execute("DELETE FROM audit_log WHERE id = 3").ok());
  }
  auto r = verify();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.checked, 2);
  // Row 4 still holds the hash of the deleted row 3, while the walk arrives with the hash of row
  // 2, so the break shows at 4.
  EXPECT_EQ(r.firstBadId, 4);
}

TEST_F(AuditTest, TheTableRefusesUpdatesAndDeletes) {
  append(1);
  auto db = state().db.lock();
  EXPECT_FALSE(db->execute("UPDATE audit_log SET reason = 'x' WHERE id = 1").ok());
  EXPECT_FALSE(db->execute("DELETE FROM audit_log WHERE id = 1").ok());
}

TEST_F(AuditTest, GeneralRowWithoutUserOrEntityId) {
  {
    auto db = state().db.lock();
    services::audit::AuditRow row;
    row.at = "2026-03-05T09:07:09.000Z";
    row.action = "restore";
    row.entity = "system";
    row.after = json::parse(R"({"file":"b.db"})");
    ASSERT_TRUE(services::audit::append_audit_row(*db, row).ok());
    EXPECT_EQ(db->query_int("SELECT user_id IS NULL AND entity_id IS NULL AND before_json IS NULL FROM audit_log")
                  .value(),
              1);
  }
  // Adds a row with no JSON and an empty reason, so the walk has to rebuild hashes from both NULL
  // and empty columns.
  append(2, std::nullopt, "");
  EXPECT_TRUE(verify().ok);
}

}  // namespace
}  // namespace qalix::test
