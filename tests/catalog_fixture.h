// A running back end with a signed-in user, for the catalogue and product
// tests: the users come from the one user fixture and the session is put into
// the slot, as a sign-in would leave it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/session.h"
#include "core/ulid.h"
#include "users_fixture.h"

namespace qalix::test {

class CatalogTest : public UsersTest {
 protected:
  void SetUp() override {
    admin_id = add_user("admin", Role::admin, true);
    sign_in(admin_id);
  }

  using UsersTest::add_user;
  // A user of the role with the role's default permissions, adding stock only
  // when told; returns the id.
  std::int64_t add_user(const std::string& username, Role role, bool can_add_inventory) {
    auto p = db::users::default_permissions(role);
    p.canAddInventory = can_add_inventory;
    auto conn = h.state().db.lock();
    auto id = in_setup_tx(*conn, [&](db::Connection& c) {
      return test::add_user(c,
                            NewUser{username, username, role, AuthKind::pin, "1234", true, p, format_instant(h.now())});
    });
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error().text());
    return id.ok() ? *id : 0;
  }

  // Signs the user in without the sign-in command, so its audit entry and
  // bookkeeping stay out of the catalogue tests' counts.
  void sign_in(std::int64_t user_id) { open_session(user_id); }

  // The 22 keys a product must carry, with plain values.
  static json product(const std::string& name, const std::string& code = "", const std::string& barcode = "") {
    return {{"kind", "stock"},         {"name", name},           {"name2", ""},
            {"code", code},            {"barcode", barcode},     {"details", ""},
            {"retailPricePaisa", 1000}, {"costPaisa", 700},      {"reorderPointMilli", 0},
            {"autoReorder", false},    {"commissionKind", "inherit"}, {"commissionValue", 0},
            {"isSerialized", false},   {"hasBatches", false},    {"warrantyMonths", 0},
            {"rackLocation", ""},      {"oilGrade", ""},         {"isActive", true},
            {"attributes", json::array()}, {"partNumbers", json::array()}, {"fitments", json::array()},
            {"packagePrices", json::array()}};
  }

  // Calls a command that must succeed and returns its result.
  json ok(std::string_view name, const json& args = json::object()) {
    auto a = h.call(name, args);
    EXPECT_TRUE(a.ok()) << name << ": " << a;
    return a.body;
  }

  // The message key (validation) or code of a refused call.
  std::string refusal(std::string_view name, const json& args) {
    auto a = h.call(name, args);
    if (a.ok()) return "ok";
    if (a.bad_args()) return "bad_args";
    return a.code() == "validation" ? a.message_key() : a.code();
  }

  std::int64_t scalar(const std::string& sql) {
    auto db = h.state().db.lock();
    auto v = db->query_int(sql);
    EXPECT_TRUE(v.ok()) << sql;
    return v.ok() && *v ? **v : -1;
  }


  void set_module(const std::string& name, bool on) {
    auto conn = h.state().db.lock();
    EXPECT_TRUE(in_setup_tx(*conn, [&](db::Connection& c) { return switch_module(c, name, on); }).ok()) << name;
  }

  std::int64_t unit(const std::string& code) { return scalar("SELECT id FROM units WHERE code = '" + code + "'"); }
  std::int64_t audit_count() { return scalar("SELECT COUNT(*) FROM audit_log"); }

  std::int64_t admin_id = 0;
};

}  // namespace qalix::test
