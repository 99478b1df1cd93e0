// A running back end with a signed-in user, for the catalogue and product
// tests: the user rows are written directly and the session is put into the
// slot, as a sign-in would leave it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/session.h"
#include "core/ulid.h"
#include "harness.h"

namespace qalix::test {

class CatalogTest : public HarnessTest {
 protected:
  void SetUp() override {
    admin_id = add_user("admin", Role::admin, true);
    sign_in(admin_id);
  }

  // Inserts a user with its permission row; returns the id.
  std::int64_t add_user(const std::string& username, Role role, bool can_add_inventory) {
    auto db = h.state().db.lock();
    auto& c = db.conn();
    const std::string at = format_instant(h.now());
    EXPECT_TRUE(c.execute("INSERT INTO users (uuid, name, username, role, secret_hash, created_at, updated_at) "
                          "VALUES (?1, ?2, ?2, ?3, 'x', ?4, ?4)",
                          new_ulid(), username, role_text(role), at)
                    .ok());
    const std::int64_t id = c.last_insert_rowid();
    EXPECT_TRUE(c.execute("INSERT INTO user_permissions (user_id, can_add_inventory, updated_at) VALUES (?1, ?2, ?3)",
                          id, can_add_inventory, at)
                    .ok());
    return id;
  }

  void sign_in(std::int64_t user_id) {
    auto db = h.state().db.lock();
    auto st = db->prepare("SELECT id, name, username, role FROM users WHERE id = ?1");
    ASSERT_TRUE(st.ok());
    st->bind(1, user_id);
    ASSERT_TRUE(st->step().value());
    Session s;
    s.user = UserPublic{st->get_int(0), st->get_text(1), st->get_text(2), parse_role(st->get_text(3)), AuthKind::pin};
    s.last_activity = h.now();
    h.state().session.set(s);
  }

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
    h.exec("INSERT INTO business_modules (module, enabled, updated_at) VALUES ('" + name + "', " + (on ? "1" : "0") +
         ", '2026-01-01T00:00:00.000Z') ON CONFLICT(module) DO UPDATE SET enabled = excluded.enabled");
  }

  std::int64_t unit(const std::string& code) { return scalar("SELECT id FROM units WHERE code = '" + code + "'"); }
  std::int64_t audit_count() { return scalar("SELECT COUNT(*) FROM audit_log"); }

  std::int64_t admin_id = 0;
};

}  // namespace qalix::test
