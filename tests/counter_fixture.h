// The counter's shop: the bill computation's catalogue fixture with an admin
// (1), a manager (2) and a cashier (3), each with the PIN "1234", and the
// sales commands called through the router as the counter calls them.
#pragma once

#include <string>

#include "core/ulid.h"
#include "db/repo/users.h"
#include "db/repo/settings.h"
#include "services/clock_guard.h"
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
    set_shop_clock("2026-12-13T08:15:00.000Z");
  }

  // Sets the clock and puts the clock mark there too, as if the shop had been
  // open at that time: the tests move between days without the write gate
  // asking for the clock to be confirmed.
  void set_shop_clock(const char* rfc3339) {
    h.set_clock(rfc3339);
    auto conn = h.state().db.lock();
    auto tx = WriteTx::begin(*conn, TestTx::key());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(
        db::settings::set_app_meta(*conn, services::clock_guard::kClockMarkKey, format_instant(h.now())).ok());
    ASSERT_TRUE(tx->commit().ok());
  }

  std::int64_t add_user(const std::string& name, const std::string& username, Role role) {
    auto conn = h.state().db.lock();
    auto id = in_setup_tx(*conn, [&](db::Connection& c) {
      return test::add_user(c, NewUser{name, username, role, AuthKind::pin, "1234", true, std::nullopt,
                                       format_instant(h.now())});
    });
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : 0;
  }
  void sign_in(std::int64_t id) {
    h.state().session.clear();
    auto r = h.call("login", {{"userId", id}, {"secret", "1234"}});
    ASSERT_TRUE(r.ok()) << r;
  }

  // A command's answer, which must succeed.
  json ok(const char* name, const json& args) {
    auto r = h.call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r;
    return r.body;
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
