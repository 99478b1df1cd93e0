// The counter's shop: the bill computation's catalogue fixture with an admin
// (1), a manager (2) and a cashier (3), each with the PIN "1234", and the
// sales commands called through the router as the counter calls them.
#pragma once

#include <string>

#include "core/ulid.h"
#include "db/repo/users.h"
#include "invoice_fixture.h"
#include "users_fixture.h"

namespace qalix::test {

class CounterTest : public InvoiceShopTest {
 protected:
  void SetUp() override {
    InvoiceShopTest::SetUp();
    add_user("Owner", "owner", Role::admin);
    add_user("Manager", "manager", Role::manager);
    add_user("Till", "till", Role::cashier);
    h.set_clock("2026-12-13T08:15:00.000Z");
  }

  std::int64_t add_user(const std::string& name, const std::string& username, Role role) {
    auto conn = h.state().db.lock();
    auto tx = WriteTx::begin(*conn, TestTx::key());
    auto id = db::users::insert_user(*conn, db::users::NewUserRow{new_ulid(h.now()), name, username, role,
                                                                  AuthKind::pin, cheap_hash("1234"),
                                                                  format_instant(h.now()), std::nullopt});
    EXPECT_TRUE(id.ok());
    EXPECT_TRUE(tx->commit().ok());
    return id.ok() ? *id : 0;
  }
  void sign_in(std::int64_t id) {
    h.state().session.clear();
    auto r = h.call("login", {{"userId", id}, {"secret", "1234"}});
    ASSERT_TRUE(r.ok()) << r;
  }

  std::int64_t scalar(const std::string& sql) {
    auto db = h.state().db.lock();
    return db.conn().query_int(sql).value().value_or(0);
  }

  static json draft_json(const Draft& d) { return wire::to_json(d); }
  Answer preview(const Draft& d, std::optional<std::int64_t> editing = std::nullopt) {
    return h.call("preview_invoice",
                  {{"draft", draft_json(d)}, {"editingId", editing ? json(*editing) : json(nullptr)}});
  }
};

}  // namespace qalix::test
